# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# The CLAP plug-in, Amberslope.clap: our own entry point (source/clap) around the same processor and
# shared code as the VST3 and LV2 builds. JUCE 7 has no CLAP client. Its JUCE-free pieces
# (amberslope_clap_parameters) are built with the engine (source/clap/CMakeLists.txt).

# The plug-in's identity for CLAP hosts, after its bundle id; never change it, saved projects refer to it.
set(AMBERSLOPE_CLAP_ID "audio.hesko.amberslope")

set(AMBERSLOPE_CLAP_DIR ${CMAKE_BINARY_DIR}/Amberslope_artefacts/$<CONFIG>/CLAP)
add_library(Amberslope_CLAP MODULE
    ${PROJECT_SOURCE_DIR}/source/clap/ClapEntry.cpp
    ${PROJECT_SOURCE_DIR}/source/clap/ClapPlugin.cpp
    ${PROJECT_SOURCE_DIR}/source/clap/ClapHostContext.cpp
    ${PROJECT_SOURCE_DIR}/source/clap/ClapPresets.cpp)
# JUCE's headers and definitions as the shared code sees them, and the shared code itself.
target_include_directories(Amberslope_CLAP PRIVATE $<TARGET_PROPERTY:Amberslope,INCLUDE_DIRECTORIES>)
target_compile_definitions(Amberslope_CLAP PRIVATE $<TARGET_PROPERTY:Amberslope,COMPILE_DEFINITIONS>
    AMBERSLOPE_CLAP_ID="${AMBERSLOPE_CLAP_ID}" AMBERSLOPE_VERSION="${PROJECT_VERSION}")
target_link_libraries(Amberslope_CLAP PRIVATE Amberslope amberslope_clap_parameters amberslope_warnings)
# Only the entry point leaves the binary: JUCE and the DSP core stay private to it, as in the other
# formats (a host carrying its own copy of either can never bind the plug-in's calls to it).
# (A Windows DLL exports what is declared for export, clap_entry alone.)
set(AMBERSLOPE_CLAP_EXPORTS ${PROJECT_SOURCE_DIR}/source/clap/ClapExports.map)
target_link_options(Amberslope_CLAP PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
    $<$<NOT:$<PLATFORM_ID:Windows>>:-Wl,--version-script=${AMBERSLOPE_CLAP_EXPORTS}>)
set_target_properties(Amberslope_CLAP PROPERTIES
    OUTPUT_NAME Amberslope
    PREFIX ""
    SUFFIX ".clap"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${AMBERSLOPE_CLAP_DIR}
    LINK_DEPENDS ${AMBERSLOPE_CLAP_EXPORTS})

set(AMBERSLOPE_CLAP_FILE "$<TARGET_FILE:Amberslope_CLAP>")
