#!/usr/bin/env bash
# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# The libraries the Windows build links that Debian ships no Windows build of, built from Debian's own
# source packages with MinGW-w64 into PREFIX (static, nothing to ship beside the binaries):
#   libpng and libjpeg, which JUCE's image loaders take from the system (Debian's JUCE carries no copies);
#   libsndfile with libogg, libvorbis, libopus and libFLAC, the host tool's audio files (WAV, AIFF, FLAC,
#   Ogg and the rest, as on Linux).
# zlib is Debian's own Windows build (libz-mingw-w64-dev). Built once: a stamp of this script and the
# toolchain file is kept beside the libraries, and a later run with both unchanged does nothing.
#
# usage: scripts/windows-deps.sh DIR   (sources in DIR/src, libraries and headers in DIR/prefix)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$dir/prefix"
toolchain="$root/cmake/MinGW-w64.cmake"
stamp="$prefix/.built-by"
wanted="$(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && exit 0

# Debian's source packages need a deb-src entry; one is added beside each deb entry of Debian's own
# list (root only: otherwise the exact step is printed).
sources_have_src() { apt-get source --print-uris -qq libpng1.6 libjpeg-turbo libsndfile > /dev/null 2>&1; }
if ! sources_have_src; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Debian's source packages are not listed. Run as root:" >&2
        echo "  sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources" \
            "> /etc/apt/sources.list.d/amberslope-deb-src.sources && apt-get update" >&2
        exit 1
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            > /etc/apt/sources.list.d/amberslope-deb-src.sources
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/amberslope-deb-src.list
    fi
    apt-get update -qq
fi

src="$dir/src"
rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix"
log="$dir/build.log"
: > "$log"
echo "Building libpng, libjpeg, libsndfile and its codecs for Windows from Debian's sources (log: $log)"
(cd "$src" && apt-get source -qq libpng1.6 libjpeg-turbo libogg libvorbis opus flac libsndfile >> "$log" 2>&1) || {
    echo "apt-get source failed:" >&2
    tail -20 "$log" >&2
    exit 1
}

# name, then the options of its own CMake build
build() {
    local name="$1"
    shift
    local source
    source="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -1)"
    cmake -S "$source" -B "$source/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DAMBERSLOPE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >> "$log" 2>&1
    cmake --build "$source/build" --parallel "$(nproc)" >> "$log" 2>&1
    cmake --install "$source/build" >> "$log" 2>&1
}
# Debian's opus source carries its autotools build only. (libFLAC is static: FLAC__NO_DLL where it is used.)
build_opus() {
    local source
    source="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'opus-*' | head -1)"
    # (It builds with _FORTIFY_SOURCE: whatever links it links GCC's libssp too.)
    (cd "$source" && ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
        --prefix="$prefix" && make -j"$(nproc)" && make install) >> "$log" 2>&1
}
if ! {
    build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF &&
        build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF &&
        build libogg -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF &&
        build libvorbis &&
        build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
            -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_OGG=ON &&
        build_opus &&
        build libsndfile -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
            -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
}; then
    echo "Building the Windows libraries failed:" >&2
    tail -30 "$log" >&2
    exit 1
fi

# JUCE's JPEG loader reaches into libjpeg's internals (it defines JPEG_INTERNALS), so the private header
# goes beside the public ones.
jpeg_source="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
cp "$jpeg_source/jpegint.h" "$prefix/include/"
# libjpeg's Windows configuration leaves `boolean` to <rpcndr.h> when that came first; JUCE's loader
# names libjpeg's own (for MinGW), so libjpeg declares it in every case (the same unsigned char).
sed -i 's/^#ifndef __RPCNDR_H__.*/#if 1/' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

# The licences of what is linked in, for the zip.
mkdir -p "$prefix/licences"
cp "$(find "$src" -maxdepth 2 -path '*libpng1.6-*/LICENSE')" "$prefix/licences/libpng.txt"
cp "$jpeg_source/LICENSE.md" "$prefix/licences/libjpeg-turbo.md"
cp "$jpeg_source/README.ijg" "$prefix/licences/libjpeg-turbo-README.ijg"
cp "$(find "$src" -maxdepth 2 -path '*libsndfile-*/COPYING')" "$prefix/licences/libsndfile.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib.txt"
cp "$(find "$src" -maxdepth 2 -path '*libogg-*/COPYING')" "$prefix/licences/libogg.txt"
cp "$(find "$src" -maxdepth 2 -path '*libvorbis-*/COPYING')" "$prefix/licences/libvorbis.txt"
cp "$(find "$src" -maxdepth 2 -path '*opus-*/COPYING')" "$prefix/licences/opus.txt"
cp "$(find "$src" -maxdepth 2 -path '*flac-*/COPYING.Xiph')" "$prefix/licences/flac.txt"
echo "$wanted" > "$stamp"
