#!/usr/bin/env bash
# Uninstalling removes exactly what was installed: every installed file and
# the project's own directories, while files of others in the same
# directories, and the shared directories themselves, stay. Cases: `make
# install` and `make uninstall` with DESTDIR and PREFIX; cmake --install and
# the uninstall script with install_manifest.txt and DESTDIR; and a wrong
# DESTDIR, which removes nothing, fails and keeps the list.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"

PREFIX=/opt/valikko-test
OTHERS=(share/man/man1/other.1 "$LIBDIR/pkgconfig/other.pc" include/other.h share/doc/other/README bin/other)

# A scratch root with files of other packages where the install goes.
new_root() {
    local root=$1 file
    for file in "${OTHERS[@]}"; do
        mkdir -p "$(dirname "$root$PREFIX/$file")"
        echo other >"$root$PREFIX/$file"
    done
}

# After an uninstall only the others' files are left, in their directories.
expect_only_others() {
    local root=$1 case=$2 left
    left=$(files_under "$root$PREFIX" | tr '\n' ' ')
    [[ $left == "$(printf '%s\n' "${OTHERS[@]}" | LC_ALL=C sort | tr '\n' ' ')" ]] ||
        die "$case: after the uninstall the prefix holds: $left"
    for dir in include/valikko "$LIBDIR/cmake/valikko" share/doc/valikko; do
        [[ ! -e $root$PREFIX/$dir ]] || die "$case: $dir is left"
    done
}

# make install, make uninstall: the list of installed files holds the paths
# with DESTDIR, so uninstall needs none.
root=$WORK/make-root
new_root "$root"
list=$WORK/installed_files.txt
make -s -C "$SOURCE_DIR" install BUILD="$BUILD_DIR" JOBS=2 PREFIX="$PREFIX" DESTDIR="$root" \
    INSTALLED="$list" >"$WORK/make-install.log" 2>&1 || die "make install failed: $(cat "$WORK/make-install.log")"
diff <({ expected_files; printf '%s\n' "${OTHERS[@]}"; } | LC_ALL=C sort) <(files_under "$root$PREFIX") \
    >"$WORK/files.diff" || die "make install: unexpected files (< expected, > found): $(cat "$WORK/files.diff")"
grep -qx "prefix=$PREFIX" "$root$PREFIX/$LIBDIR/pkgconfig/valikko.pc" ||
    die "make install: valikko.pc does not name $PREFIX without DESTDIR"
make -s -C "$SOURCE_DIR" uninstall BUILD="$BUILD_DIR" INSTALLED="$list" >"$WORK/make-uninstall.log" 2>&1 ||
    die "make uninstall failed: $(cat "$WORK/make-uninstall.log")"
expect_only_others "$root" "make uninstall"
[[ ! -e $list ]] || die "make uninstall kept the list of the files it removed"

# cmake --install and the script, given install_manifest.txt and DESTDIR.
root=$WORK/cmake-root
new_root "$root"
install_into "$PREFIX" "$root"
manifest=$WORK/install_manifest.txt
cp "$BUILD_DIR/install_manifest.txt" "$manifest"
DESTDIR=$root cmake -DMANIFEST="$manifest" -P "$SOURCE_DIR/cmake/uninstall.cmake" >"$WORK/uninstall.log" 2>&1 ||
    die "the uninstall script failed: $(cat "$WORK/uninstall.log")"
expect_only_others "$root" "cmake -P uninstall.cmake"

# The wrong DESTDIR: nothing is there to remove, which is an error.
install_into "$PREFIX" "$root"
cp "$BUILD_DIR/install_manifest.txt" "$manifest"
if DESTDIR=$WORK/elsewhere cmake -DMANIFEST="$manifest" -P "$SOURCE_DIR/cmake/uninstall.cmake" \
    >"$WORK/uninstall.log" 2>&1; then
    die "the uninstall script succeeded with a DESTDIR where nothing is installed"
fi
grep -q "none of the files" "$WORK/uninstall.log" || die "the wrong DESTDIR is not explained: $(cat "$WORK/uninstall.log")"
[[ -e $manifest ]] || die "a failed uninstall removed its list"
[[ -e $root$PREFIX/bin/valikko ]] || die "a failed uninstall removed files"
echo "PASS"
