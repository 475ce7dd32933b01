# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix): POSIX threads,
# so that std::thread and std::mutex work as on Linux, and the GCC and C++ runtimes linked in, so that no
# DLL of the compiler's must be found beside the binaries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# JUCE's GUI module compiles to more sections than a COFF object holds by default.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

# The libraries built for Windows from Debian's sources (scripts/windows-deps.sh), found as the target's.
set(AMBERSLOPE_WINDOWS_DEPS "" CACHE PATH "Where scripts/windows-deps.sh installed the Windows libraries")
if(AMBERSLOPE_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${AMBERSLOPE_WINDOWS_DEPS})
    set(ENV{PKG_CONFIG_LIBDIR} "${AMBERSLOPE_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
