# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# The Windows zip (`make windows`): the VST3 bundle, the CLAP, the standalone application and the tools,
# stripped, side by side in one folder (the host tool finds the plug-ins beside itself), with the
# README's section "Windows" as README.txt, the licence, and the licences of what is linked in.
set(AMBERSLOPE_WINDOWS_ZIP_NAME Amberslope-${PROJECT_VERSION}-windows-x64)
set(AMBERSLOPE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${AMBERSLOPE_WINDOWS_ZIP_NAME}.zip)
add_custom_target(windows_zip
    COMMAND ${CMAKE_COMMAND}
        -DSTAGE=${CMAKE_BINARY_DIR}/zip/${AMBERSLOPE_WINDOWS_ZIP_NAME}
        -DZIP=${AMBERSLOPE_WINDOWS_ZIP}
        -DVST3=${AMBERSLOPE_VST3_BUNDLE}
        -DCLAP=$<TARGET_FILE:Amberslope_CLAP>
        -DAPP=$<TARGET_FILE:Amberslope_Standalone>
        -DTOOLS=$<TARGET_FILE:amberslope-host>$<SEMICOLON>$<TARGET_FILE:amberslope-curve>
        -DSTRIP=${CMAKE_STRIP}
        -DREADME=${PROJECT_SOURCE_DIR}/README.md
        -DLICENCE=${PROJECT_SOURCE_DIR}/LICENSE
        -DLICENCES=${AMBERSLOPE_WINDOWS_DEPS}/licences
        -P ${PROJECT_SOURCE_DIR}/packaging/WindowsZip.cmake
    DEPENDS Amberslope_VST3 Amberslope_CLAP Amberslope_Standalone amberslope-host amberslope-curve
    COMMENT "Zipping ${AMBERSLOPE_WINDOWS_ZIP_NAME}.zip"
    VERBATIM)
