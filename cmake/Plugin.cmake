# The plug-in: one shared-code static library (our code and JUCE's modules, compiled once, hosting
# nothing) under JUCE's VST3 and Standalone wrappers and our own LV2 and CLAP entries, and linked as it is
# by the tools and the tests; JUCE's VST3 and LV2 hosting, for them, is a library of its own.
include(${PROJECT_SOURCE_DIR}/cmake/Juce.cmake)
amberslope_find_juce()
find_package(PkgConfig REQUIRED)
if(WIN32)
    # Static archives only: no DLL beside the binaries for a user to find (zlib's among them).
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
# Debian's JUCE leaves out the bundled codecs and image libraries: use the system ones.
# fontconfig says which installed typeface has a text's characters (the panel's font fallback).
# (Windows has no fontconfig: JUCE draws there with the typefaces Windows lists.)
set(amberslope_system_packages zlib libpng libjpeg)
if(NOT WIN32)
    list(APPEND amberslope_system_packages fontconfig)
endif()
pkg_check_modules(AMBERSLOPE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET ${amberslope_system_packages})

# The plug-in's identity for LV2 hosts; never change it, saved sessions refer to it.
set(AMBERSLOPE_LV2_URI "https://hesko.audio/plugins/amberslope")

juce_add_plugin(Amberslope
    PRODUCT_NAME "Amberslope"
    COMPANY_NAME "Hesko"
    COMPANY_WEBSITE "https://hesko.audio"
    COMPANY_EMAIL "plugins@hesko.audio"
    BUNDLE_ID "audio.hesko.amberslope"
    PLUGIN_MANUFACTURER_CODE Hsko
    PLUGIN_CODE HskP
    VERSION ${PROJECT_VERSION}
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx EQ
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Room by room: the plug-in shell, the signal path, the session's state and presets, the panel's parts.
set(AMBERSLOPE_PLUGIN_SOURCES
    ${PROJECT_SOURCE_DIR}/source/plugin/PluginProcessor.cpp
    ${PROJECT_SOURCE_DIR}/source/plugin/PluginEditor.cpp
    ${PROJECT_SOURCE_DIR}/source/plugin/OwnedTimer.cpp
    ${PROJECT_SOURCE_DIR}/source/plugin/Vst3HostLink.cpp
    ${PROJECT_SOURCE_DIR}/source/plugin/PanelConnection.cpp
    ${PROJECT_SOURCE_DIR}/source/state/ParameterLayout.cpp
    ${PROJECT_SOURCE_DIR}/source/state/ControlLabels.cpp
    ${PROJECT_SOURCE_DIR}/source/state/StateValidation.cpp
    ${PROJECT_SOURCE_DIR}/source/state/SessionSetting.cpp
    ${PROJECT_SOURCE_DIR}/source/state/SettingStore.cpp
    ${PROJECT_SOURCE_DIR}/source/state/InstanceSeeds.cpp
    ${PROJECT_SOURCE_DIR}/source/state/FactoryPresets.cpp
    ${PROJECT_SOURCE_DIR}/source/state/PresetLibrary.cpp
    ${PROJECT_SOURCE_DIR}/source/state/UserDefaults.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/VintageLookAndFeel.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/DialScale.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ValueEntry.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/PresetBar.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/UndoHistory.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/PanelStyle.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/PanelFrames.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ChannelsRow.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ControlStrip.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/PanelControls.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/CompareButtons.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ValueReadout.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/StatusLine.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ZoomLevels.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/PresetDialogs.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/NoticeLine.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ResponseModel.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/ResponseView.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/StatusDisplay.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/TypefaceFallback.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/LevelMeterView.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/DriveLamp.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/SettingSelector.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/SettingAttachment.cpp
    ${PROJECT_SOURCE_DIR}/source/ui/SpectrumAnalyser.cpp)
target_sources(Amberslope PRIVATE ${AMBERSLOPE_PLUGIN_SOURCES})
set_source_files_properties(${AMBERSLOPE_PLUGIN_SOURCES} PROPERTIES COMPILE_OPTIONS "${AMBERSLOPE_OWN_WARNING_FLAGS}")

# What every build of the shared code sets in JUCE.
set(AMBERSLOPE_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    # The system's PNG, JPEG and zlib libraries (linked below), never copies compiled in: Debian's JUCE
    # does this already, an upstream JUCE would otherwise embed its own.
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0)
set(AMBERSLOPE_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_devices
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_basics)

# What ships: no plug-in hosting, no modal loops.
target_compile_definitions(Amberslope PUBLIC
    ${AMBERSLOPE_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    # The standalone application plays through ALSA or JACK on Linux (WASAPI or DirectSound on Windows,
    # JUCE's own choice there).
    $<$<PLATFORM_ID:Linux>:JUCE_ALSA=1>
    $<$<PLATFORM_ID:Linux>:JUCE_JACK=1>)

# JUCE's modules compiled into `target`, with the engine (signal path, DSP core, parameter table) and
# the system libraries.
function(amberslope_link_juce target)
    target_link_libraries(${target}
        PRIVATE
            ${AMBERSLOPE_JUCE_MODULES}
        PUBLIC
            amberslope_engine
            PkgConfig::AMBERSLOPE_SYSTEM_LIBS
            juce::juce_recommended_config_flags)
endfunction()
amberslope_link_juce(Amberslope)

# The tools and the tests link the plug-in's library itself. What they see of JUCE is what the
# plug-in sees, but for JUCE's hosting switches, which the hosting library below sets for itself.
set(amberslope_plugin_definitions
    "$<FILTER:$<TARGET_PROPERTY:Amberslope,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_PLUGINHOST_>")
add_library(amberslope_plugin INTERFACE)
target_include_directories(amberslope_plugin INTERFACE $<TARGET_PROPERTY:Amberslope,INCLUDE_DIRECTORIES>)
target_compile_definitions(amberslope_plugin INTERFACE ${amberslope_plugin_definitions})
target_link_libraries(amberslope_plugin INTERFACE $<LINK_ONLY:Amberslope>)

# JUCE's VST3 and LV2 hosting in a library of its own, for the host tool and the tests: compiled from
# JUCE's own format sources beside the plug-in's library, whose JUCE it uses for everything else, so
# that what ships hosts nothing and the plug-in's code is compiled once.
add_library(amberslope_juce_hosting STATIC ${PROJECT_SOURCE_DIR}/tools/hosting/JuceHostingFormats.cpp
    ${PROJECT_SOURCE_DIR}/tools/hosting/JuceHostingEditors.cpp
    ${PROJECT_SOURCE_DIR}/tools/hosting/JuceHostingLibs.cpp)
target_include_directories(amberslope_juce_hosting PUBLIC $<TARGET_PROPERTY:Amberslope,INCLUDE_DIRECTORIES>)
target_compile_definitions(amberslope_juce_hosting PUBLIC ${amberslope_plugin_definitions}
    JUCE_PLUGINHOST_VST3=1 $<IF:$<PLATFORM_ID:Linux>,JUCE_PLUGINHOST_LV2=1,JUCE_PLUGINHOST_LV2=0>)
target_link_libraries(amberslope_juce_hosting INTERFACE $<LINK_ONLY:Amberslope>)

# A plug-in exports its entry points and nothing else: the DSP core and JUCE stay private to it, so a
# host that carries its own copy of either (our tools do) can never bind the plug-in's calls to it.
target_link_options(Amberslope_VST3 PRIVATE -Wl,--exclude-libs,ALL)

if(NOT WIN32)
    # The LV2 plug-in, Amberslope.lv2: our own entry points (source/lv2/Lv2Entry.cpp, JUCE-free) around the
    # shared code's processor and panel (source/lv2/JuceLv2Processing.cpp). The port bridge's logic is a
    # JUCE-free library built with the engine (source/lv2/CMakeLists.txt).
    set(AMBERSLOPE_LV2_DIR ${CMAKE_BINARY_DIR}/Amberslope_artefacts/$<CONFIG>/LV2/Amberslope.lv2)
    add_library(amberslope_lv2_entry OBJECT ${PROJECT_SOURCE_DIR}/source/lv2/Lv2Entry.cpp)
    target_compile_definitions(amberslope_lv2_entry PRIVATE AMBERSLOPE_LV2_URI="${AMBERSLOPE_LV2_URI}")
    target_link_libraries(amberslope_lv2_entry PRIVATE amberslope_lv2_bridge amberslope_dsp amberslope_warnings)
    set_target_properties(amberslope_lv2_entry PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_library(Amberslope_LV2 MODULE $<TARGET_OBJECTS:amberslope_lv2_entry>
        ${PROJECT_SOURCE_DIR}/source/lv2/JuceLv2Processing.cpp)
    target_include_directories(Amberslope_LV2 PRIVATE $<TARGET_PROPERTY:Amberslope,INCLUDE_DIRECTORIES>)
    target_compile_definitions(Amberslope_LV2 PRIVATE $<TARGET_PROPERTY:Amberslope,COMPILE_DEFINITIONS>)
    target_link_libraries(Amberslope_LV2 PRIVATE Amberslope amberslope_lv2_bridge amberslope_warnings)
    # Only the two entry points leave the binary: JUCE and the DSP core stay private to it.
    set(AMBERSLOPE_LV2_EXPORTS ${PROJECT_SOURCE_DIR}/source/lv2/Lv2Exports.map)
    target_link_options(Amberslope_LV2 PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${AMBERSLOPE_LV2_EXPORTS}
        -Wl,--no-undefined)
    set_target_properties(Amberslope_LV2 PROPERTIES
        OUTPUT_NAME Amberslope
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${AMBERSLOPE_LV2_DIR}
        LINK_DEPENDS ${AMBERSLOPE_LV2_EXPORTS})

    # The bundle's Turtle, written from the parameter table and the factory programs whenever they change.
    set(amberslope_lv2_binary ${CMAKE_SHARED_MODULE_PREFIX}Amberslope${CMAKE_SHARED_MODULE_SUFFIX})
    add_executable(amberslope-lv2-turtle ${PROJECT_SOURCE_DIR}/tools/amberslope_lv2_turtle/main.cpp
        ${PROJECT_SOURCE_DIR}/source/state/FactoryPresets.cpp)
    target_link_libraries(amberslope-lv2-turtle PRIVATE amberslope_lv2_turtle amberslope_warnings)
    add_custom_command(OUTPUT ${AMBERSLOPE_LV2_DIR}/manifest.ttl ${AMBERSLOPE_LV2_DIR}/dsp.ttl
            ${AMBERSLOPE_LV2_DIR}/ui.ttl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${AMBERSLOPE_LV2_DIR}
        COMMAND amberslope-lv2-turtle ${AMBERSLOPE_LV2_DIR} ${AMBERSLOPE_LV2_URI} ${amberslope_lv2_binary}
            ${PROJECT_VERSION}
        DEPENDS amberslope-lv2-turtle
        VERBATIM)
    add_custom_target(amberslope_lv2_bundle_turtle DEPENDS ${AMBERSLOPE_LV2_DIR}/manifest.ttl
        ${AMBERSLOPE_LV2_DIR}/dsp.ttl ${AMBERSLOPE_LV2_DIR}/ui.ttl)
    add_dependencies(Amberslope_LV2 amberslope_lv2_bundle_turtle)
endif()

# Beside JUCE's VST3 wrapper alone: what it cannot say of its program parameter.
target_sources(Amberslope_VST3 PRIVATE ${PROJECT_SOURCE_DIR}/source/plugin/Vst3ProgramList.cpp)
# Our own warnings for our code; the SDK's headers as the system's (JUCE 8 keeps them in its headless
# module).
set(amberslope_vst3_sdk_flags)
foreach(module juce_audio_processors juce_audio_processors_headless)
    if(EXISTS ${JUCE_MODULES_DIR}/${module}/format_types/VST3_SDK)
        list(APPEND amberslope_vst3_sdk_flags -isystem ${JUCE_MODULES_DIR}/${module}/format_types/VST3_SDK)
    endif()
endforeach()
set_source_files_properties(${PROJECT_SOURCE_DIR}/source/plugin/Vst3ProgramList.cpp PROPERTIES
    COMPILE_OPTIONS "${AMBERSLOPE_OWN_WARNING_FLAGS};${amberslope_vst3_sdk_flags}")

get_target_property(AMBERSLOPE_VST3_BUNDLE Amberslope_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
if(TARGET Amberslope_LV2)
    set(AMBERSLOPE_LV2_BUNDLE "$<TARGET_FILE_DIR:Amberslope_LV2>")
endif()
get_target_property(AMBERSLOPE_STANDALONE_APP Amberslope_Standalone JUCE_PLUGIN_ARTEFACT_FILE)

include(${PROJECT_SOURCE_DIR}/cmake/Clap.cmake)
