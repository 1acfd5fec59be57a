#!/usr/bin/env bash
# The Debian package: cpack builds valikko_<version>_<arch>.deb; its control
# fields are set; it holds exactly the files of an install under /usr and
# Debian's copyright file, made from LICENSE; it installs into a scratch root with dpkg --root, where the program runs and
# its manual page is found; and removing it leaves nothing behind.
# Skipped (status 77) where dpkg is missing.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"
for tool in dpkg dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# Into a directory of its own, so that the build's _CPack_Packages and a
# package made by `make package` are not touched.
(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/package") >"$WORK/cpack.log" 2>&1 ||
    die "cpack failed: $(cat "$WORK/cpack.log")"
ARCH=$(dpkg --print-architecture)
DEB=$WORK/package/valikko_${VERSION}_${ARCH}.deb
[[ -f $DEB ]] || die "no $DEB; cpack made: $(ls "$WORK/package")"

# --- Control fields -----------------------------------------------------------

field() { dpkg-deb -f "$DEB" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    [[ $value =~ $2 ]] || die "the field $1 is '$value', not like '$2'"
}
expect_field Package '^valikko$'
expect_field Version "^${VERSION//./\\.}$"
expect_field Architecture "^$ARCH$"
expect_field Maintainer '^[^<>]+ <[^<> ]+@[^<> ]+>$'
expect_field Section '^[a-z]+$'
expect_field Priority '^optional$'
# A summary line and a longer text after it.
expect_field Description $'^[^\n]+\n .+'

# Depends: what an application needs to link the engine, the package that
# holds the libtinfo archive the build linked (as dpkg knows its real path);
# and, for a program linked dynamically, the C library's package. A program
# linked statically needs no package at run time.
tar_root=$WORK/contents
mkdir -p "$tar_root"
dpkg-deb -x "$DEB" "$tar_root"
depends=$(field Depends)
depends_on() { tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -qx -- "$1"; }
needed=()
dynamic=
if [[ -n $(cache_value VALIKKO_TINFO_LINKS) ]]; then
    archive=$(realpath "$(cache_value VALIKKO_TINFO_ARCHIVE)")
    owner=$(dpkg-query -S "$archive" 2>/dev/null | sed -n '1s/[:,].*//p')
    [[ -n $owner ]] || owner=libncurses-dev
    [[ $owner == libncurses-dev || $owner == libtinfo-dev ]] ||
        die "$archive is in the package $owner, not in libncurses-dev or libtinfo-dev"
    needed+=("$owner")
fi
if readelf -l "$tar_root/usr/bin/valikko" | grep -q 'Requesting program interpreter'; then
    needed+=(libc6)
    dynamic=yes
fi
for package in "${needed[@]}"; do
    depends_on "$package" || die "Depends is '$depends', without $package"
done
if [[ -z $dynamic ]]; then
    listed=$(tr ',' '\n' <<<"$depends" | grep -c .)
    [[ $listed -eq ${#needed[@]} ]] || die "Depends is '$depends', not only '${needed[*]}'"
fi

# --- Contents -------------------------------------------------------------------

dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort >"$WORK/listed"
diff <({ expected_files; echo share/doc/valikko/copyright; } | LC_ALL=C sort) "$WORK/listed" >"$WORK/files.diff" ||
    die "the package does not hold the expected files under /usr (< expected, > packaged):
$(cat "$WORK/files.diff")"
if dpkg-deb -c "$DEB" | awk '{ print $6 }' | grep -v '^\./usr/' | grep -qv '^\./$'; then
    die "the package holds files outside /usr: $(dpkg-deb -c "$DEB" | awk '{ print $6 }' | grep -v '^\./usr/')"
fi
grep -qx 'prefix=/usr' "$tar_root/usr/$LIBDIR/pkgconfig/valikko.pc" ||
    die "the packaged valikko.pc does not name /usr: $(cat "$tar_root/usr/$LIBDIR/pkgconfig/valikko.pc")"

# --- The copyright file ---------------------------------------------------------
# Debian's machine-readable format: one paragraph for all files, with the
# holders of LICENSE's copyright line and, as the licence's text (its lines
# indented by a blank, an empty one as " ."), all of LICENSE after that line.

copyright=$tar_root/usr/share/doc/valikko/copyright
licence=$SOURCE_DIR/LICENSE
expect_copyright_line() {
    grep -qxF -- "$1" "$copyright" || die "the copyright file has no line '$1':
$(cat "$copyright")"
}
[[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    die "the copyright file does not start with the format's line: $(head -1 "$copyright")"
holders=$(sed -n 's/^Copyright (c) //p' "$licence")
[[ -n $holders ]] || die "LICENSE has no line 'Copyright (c) ...'"
expect_copyright_line "Upstream-Name: valikko"
expect_copyright_line "Files: *"
expect_copyright_line "Copyright: $holders"
expect_copyright_line "License: Expat"
sed -n '/^License: /,/^$/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//' >"$WORK/copyright-terms"
sed '1,/^Copyright (c) /d' "$licence" | sed '/./,$!d' >"$WORK/licence-terms"
diff "$WORK/licence-terms" "$WORK/copyright-terms" >"$WORK/terms.diff" ||
    die "the copyright file's licence text is not LICENSE's (< LICENSE, > copyright):
$(cat "$WORK/terms.diff")"
cmp -s "$licence" "$tar_root/usr/share/doc/valikko/LICENSE" || die "the packaged LICENSE is not the source's"

# --- Install, run, remove in a scratch root -------------------------------------

ROOT=$WORK/root
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
touch "$ROOT/var/lib/dpkg/status" "$ROOT/var/lib/dpkg/available"
# The scratch root has no other packages, so dependencies cannot be met there;
# the Depends field is checked above.
dpkg_root() { dpkg --root="$ROOT" --log="$WORK/dpkg.log" --force-depends "$@"; }

dpkg_root -i "$DEB" >"$WORK/dpkg-install.log" 2>&1 ||
    die "dpkg -i failed: $(cat "$WORK/dpkg-install.log")"
dpkg-query --admindir="$ROOT/var/lib/dpkg" -W -f='${db:Status-Status}' valikko | grep -qx installed ||
    die "dpkg does not list valikko as installed"
version=$("$ROOT/usr/bin/valikko" --version) || die "the installed valikko --version failed"
[[ $version == "valikko $VERSION" ]] || die "the installed valikko --version printed: $version"
if [[ -e $SOURCE_DIR/docs/valikko.1 ]] && command -v man >/dev/null; then
    page=$(man --manpath="$ROOT/usr/share/man" -w valikko 2>&1)
    [[ $page == "$ROOT/usr/share/man/man1/valikko.1.gz" ]] || die "man -w valikko gives: $page"
    MANPAGER=cat MANWIDTH=80 man --manpath="$ROOT/usr/share/man" valikko 2>/dev/null | grep -q . ||
        die "man valikko shows nothing"
fi

dpkg_root -r valikko >"$WORK/dpkg-remove.log" 2>&1 || die "dpkg -r failed: $(cat "$WORK/dpkg-remove.log")"
left=$(cd "$ROOT" && find . -mindepth 1 -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' \
    -not -path './var/lib' -not -path './var')
[[ -z $left ]] || die "dpkg -r left: $left"
left=$(find "$ROOT/var/lib/dpkg/info" -name 'valikko.*')
[[ -z $left ]] || die "dpkg -r left its records: $left"
status=$(dpkg-query --admindir="$ROOT/var/lib/dpkg" -W -f='${db:Status-Status}' valikko 2>/dev/null)
[[ -z $status || $status == not-installed ]] || die "after dpkg -r valikko is: $status"
echo "PASS"
