# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# Finds JUCE 7.0.5 or any later version. JUCE's package accepts only a request for its exact version,
# so the version is checked here instead; -DCMAKE_PREFIX_PATH=/path/to/JUCE/install picks another JUCE.
macro(amberslope_find_juce)
    if(NOT TARGET juce::juce_core)
        # JUCE's modules are sources and its juceaide runs on the build machine: a cross-build takes them
        # from outside its target's root.
        # (Debian keeps it under the build machine's multiarch folder, which a cross-build does not search.)
        file(GLOB amberslope_juce_packages /usr/lib/*/cmake/JUCE-*)
        find_package(JUCE CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH PATHS ${amberslope_juce_packages})
        if(JUCE_VERSION VERSION_LESS 7.0.5)
            message(FATAL_ERROR "Amberslope needs JUCE 7.0.5 or later; found ${JUCE_VERSION} in ${JUCE_DIR}")
        endif()
        message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")
    endif()
endmacro()
