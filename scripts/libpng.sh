# Sourced by setup.sh: libpng, built from Debian's source package (with Debian's patches) by our own
# toolchain into the build folder, as a static library the program links. Nothing of it enters the
# repository. The source package comes through apt (scripts/debian-source.sh), from the machine's
# own archives, in private lists so the system's stay untouched.

source "$ZEL_ROOT/scripts/debian-source.sh"

ZEL_LIBPNG_PACKAGE=libpng1.6
ZEL_LIBPNG_DIR=${ZEL_LIBPNG_DIR:-$ZEL_BUILD/libpng}

# Builds the static library once per build folder: $ZEL_LIBPNG_DIR/install/{include,lib}.
zel_build_libpng() {
    local work=$ZEL_LIBPNG_DIR
    [ -f "$work/install/lib/libpng16.a" ] && return 0
    echo "Building libpng from Debian's source package (once per build folder)..."
    rm -rf "$work/fetch" "$work/src"
    mkdir -p "$work"
    zel_fetch_debian_source "$ZEL_LIBPNG_PACKAGE" "$work/fetch" "$work/src" >/dev/null ||
        { echo "libpng: the source package could not be downloaded" >&2; return 1; }
    cmake -S "$work/src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ZEL_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_BUILD_TYPE=Release \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/install" >/dev/null
    cmake --build "$work/build" -j "$ZEL_JOBS" >/dev/null
    cmake --install "$work/build" >/dev/null
}
