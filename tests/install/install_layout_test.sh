#!/usr/bin/env bash
# An install into a scratch prefix puts exactly the expected files there, the
# licence as it is in the source; the pkg-config file names that prefix; the libraries hold the engine and the
# string library but not the demo application; the installed program runs.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"

PREFIX=$WORK/prefix
install_into "$PREFIX"
expect_installed_files "$PREFIX"

cmp -s "$SOURCE_DIR/LICENSE" "$PREFIX/share/doc/valikko/LICENSE" || die "the installed LICENSE is not the source's"

pc=$PREFIX/$LIBDIR/pkgconfig/valikko.pc
grep -qx "prefix=$PREFIX" "$pc" || die "valikko.pc does not name the prefix $PREFIX: $(cat "$pc")"
grep -qx "Version: $VERSION" "$pc" || die "valikko.pc does not give the version $VERSION"

# Symbols a library defines (T, D, R, B ...), demangled without parameters.
defines() { nm -C --defined-only --no-sort "$1" 2>/dev/null | awk 'NF >= 3 { print $3 }' | sed 's/(.*//'; }
expect_defined() {
    defines "$1" | grep -qx -- "$2" || die "${1##*/} does not define $2"
}
expect_undefined() {
    if defines "$1" | grep -qx -- "$2"; then die "${1##*/} defines $2"; fi
}

engine=$PREFIX/$LIBDIR/libvalikko.a
strings=$PREFIX/$LIBDIR/libmjonot.a
for name in run_menu_program run_menu_file message message6 set_var get_var_int edit_field request_exit; do
    expect_defined "$engine" "$name"
done
# An application brings its own table and main.
for name in main demo_app_funcs; do
    expect_undefined "$engine" "$name"
    expect_undefined "$strings" "$name"
done
for name in kopioi_jono jono_isoksi wildmat; do
    expect_defined "$strings" "$name"
    expect_undefined "$engine" "$name"
done

version=$("$PREFIX/bin/valikko" --version) || die "the installed valikko --version failed"
[[ $version == "valikko $VERSION" ]] || die "the installed valikko --version printed: $version"
echo "PASS"
