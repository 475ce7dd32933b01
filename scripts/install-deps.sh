#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it runs apt-get; otherwise it
# prints the exact command to run and fails, so nothing half-builds on a machine that lacks them.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    # The host tool's command line (CLI11, header-only) and its audio files (libsndfile).
    libcli11-dev libsndfile1-dev
    # The CLAP headers (DPF's copy of CLAP 1.1.1, used in place; nothing of DPF itself is built).
    dpf-source
    zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libasound2-dev
    # Which installed typeface has a text's characters (the panel's font fallback).
    libfontconfig-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    fonts-dejavu-core
    # A CJK typeface: preset names in Chinese, Japanese or Korean are drawn with it, and tested.
    fonts-wqy-zenhei
    googletest libgtest-dev libbenchmark-dev
    ngspice
    clang-22 libclang-rt-22-dev llvm-22
    # Standalone application: JACK headers (JUCE opens libjack at run time) and ALSA above.
    libjack-jackd2-dev
    # The third-party host tests: LV2 tools, the LV2 reference host, JACK with its dummy backend,
    # a JACK recorder, Ardour (for its headless Lua session tool), and a virtual X display, its
    # window lister, a screenshot tool and a pointer and keyboard of its own for the standalone window.
    lilv-utils jalv jackd2 jack-capture ardour xvfb xauth x11-utils imagemagick xdotool
    # The LV2 in plain file hosts besides lilv's lv2apply: lv2file and ffmpeg's lv2 filter; sox for
    # the README's recipe that lines their output up with the input.
    lv2file ffmpeg sox
    # GStreamer's lv2 element and its command line, playing the LV2 as a pipeline does; lilv's headers
    # for the tests' own LV2 host (the inline display, the state of older releases).
    gstreamer1.0-tools gstreamer1.0-plugins-bad liblilv-dev
    # Qtractor, whose plug-in scanner loads the CLAP plug-in as Qtractor lists it.
    qtractor
    # The LV2 bundle's Turtle checked against LV2's own vocabularies (lv2_validate needs sord_validate).
    lv2-dev sordi
    # The Windows build (make windows): MinGW-w64 with POSIX threads, zlib for it, and Wine to run what it
    # builds in the tests (the libraries Debian has no Windows build of come from Debian's sources:
    # scripts/windows-deps.sh).
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
    # The Debian package: built with CPack, checked with dpkg-deb and lintian.
    dpkg-dev lintian file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
