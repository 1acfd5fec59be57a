# shellcheck shell=bash
# Helpers shared by the install and package tests. A test is run as
#   bash tests/install/NAME_test.sh BUILD_DIR SOURCE_DIR
# and calls install_start first: it gets the build and source directories,
# the project's version and library directory from the build, and a scratch
# directory WORK that is removed however the test ends.

install_start() {
    BUILD_DIR=$(cd "${1:?usage: $0 BUILD_DIR SOURCE_DIR}" && pwd)
    SOURCE_DIR=$(cd "${2:?usage: $0 BUILD_DIR SOURCE_DIR}" && pwd)
    VERSION=$(cache_value CMAKE_PROJECT_VERSION)
    LIBDIR=$(cache_value CMAKE_INSTALL_LIBDIR)
    BUILD_TYPE=$(cache_value CMAKE_BUILD_TYPE)
    [[ -n $VERSION && -n $LIBDIR ]] || die "no project version or library directory in $BUILD_DIR/CMakeCache.txt"
    WORK=$(mktemp -d)
    trap install_cleanup EXIT
    # Nothing from the caller's environment may point the compiler, the
    # linker, CMake or pkg-config at another copy of the headers or libraries.
    unset CPATH CPLUS_INCLUDE_PATH C_INCLUDE_PATH LIBRARY_PATH CMAKE_PREFIX_PATH \
        PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR DESTDIR
}

install_cleanup() {
    [[ -v SOCKET ]] && tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    rm -rf "$WORK"
}

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"
}

die() {
    echo "FAIL: $*"
    exit 1
}

# Installs the build into PREFIX (under DESTDIR when it is given).
install_into() {
    local prefix=$1 destdir=${2:-}
    DESTDIR=$destdir cmake --install "$BUILD_DIR" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
        die "install into $destdir$prefix failed: $(cat "$WORK/install.log")"
}

# The files an install puts under its prefix, one relative path a line, sorted.
expected_files() {
    local build_type page name
    build_type=$(tr '[:upper:]' '[:lower:]' <<<"$BUILD_TYPE")
    {
        echo bin/valikko
        echo include/valikko/mjonot.h
        echo include/valikko/valikko.h
        echo "$LIBDIR/libvalikko.a"
        echo "$LIBDIR/libmjonot.a"
        echo "$LIBDIR/cmake/valikko/valikkoConfig.cmake"
        echo "$LIBDIR/cmake/valikko/valikkoConfigVersion.cmake"
        echo "$LIBDIR/cmake/valikko/valikkoTargets.cmake"
        echo "$LIBDIR/cmake/valikko/valikkoTargets-${build_type:-noconfig}.cmake"
        echo "$LIBDIR/pkgconfig/valikko.pc"
        echo share/doc/valikko/LICENSE
        echo share/doc/valikko/script-language.md
        echo share/doc/valikko/valikko.mnu
        echo share/nano/valikko.nanorc
        echo share/vim/vimfiles/ftdetect/valikko.vim
        echo share/vim/vimfiles/syntax/valikko.vim
        for name in CMakeLists.txt README.md laskuri.cpp laskuri.mnu; do
            echo "share/doc/valikko/examples/app/$name"
        done
        for page in "$SOURCE_DIR"/examples/*.mnu; do
            [[ -e $page ]] && echo "share/doc/valikko/examples/${page##*/}"
        done
        # Manual pages, docs/NAME.N, are installed compressed.
        for page in "$SOURCE_DIR"/docs/*.[1-9]; do
            [[ -e $page ]] && echo "share/man/man${page##*.}/${page##*/}.gz"
        done
    } | LC_ALL=C sort
}

# The files under a directory, relative to it, sorted.
files_under() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

# Fails with the difference when the files under DIR are not the expected ones.
expect_installed_files() {
    local dir=$1
    diff <(expected_files) <(files_under "$dir") >"$WORK/files.diff" ||
        die "the files under $dir are not the expected ones (< expected, > found):
$(cat "$WORK/files.diff")"
}
