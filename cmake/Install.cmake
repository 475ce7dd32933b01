# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# What `cmake --install` puts where, relative to the prefix (/usr for the Debian package): the
# plug-ins in lib/vst3, lib/lv2 and lib/clap, the standalone application and the tools in bin, the
# tools' hosting library privately in lib/amberslope, the documents in share/doc/amberslope.
get_target_property(amberslope_lv2_dir Amberslope_LV2 LIBRARY_OUTPUT_DIRECTORY)
install(DIRECTORY "${AMBERSLOPE_VST3_BUNDLE}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(DIRECTORY "${amberslope_lv2_dir}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(TARGETS Amberslope_CLAP LIBRARY DESTINATION lib/clap COMPONENT plugins)
install(PROGRAMS "$<TARGET_FILE:Amberslope_Standalone>" DESTINATION bin RENAME amberslope COMPONENT plugins)
# Copied as files, so stripped here when an install strips (the package does).
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        file(GLOB binaries \"\${root}/bin/amberslope\" \"\${root}/lib/lv2/Amberslope.lv2/*.so\"
            \"\${root}/lib/vst3/Amberslope.vst3/Contents/*/Amberslope.so\")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND strip --strip-unneeded \"\${binary}\")
        endforeach()
    endif()" COMPONENT plugins)

install(TARGETS amberslope-host amberslope-curve RUNTIME DESTINATION bin COMPONENT plugins)

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
set(amberslope_manual_pages)
# The tools' pages list the parameters from the parameter table.
foreach(page amberslope amberslope-host amberslope-curve)
    set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
    if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in)
        set(written ${CMAKE_BINARY_DIR}/packaging/${page}.1)
        add_custom_command(OUTPUT ${written}
            COMMAND amberslope-manual ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in ${written}
            DEPENDS amberslope-manual ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in)
    else()
        set(written ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1)
    endif()
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9nc ${written} > ${compressed}
        DEPENDS ${written})
    list(APPEND amberslope_manual_pages ${compressed})
endforeach()
add_custom_target(amberslope_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    ${amberslope_manual_pages})
install(FILES ${amberslope_manual_pages} DESTINATION share/man/man1 COMPONENT plugins)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION share/doc/amberslope COMPONENT plugins)

# `make deb`: a Debian package of all of the above under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME amberslope)
set(CPACK_PACKAGE_VENDOR Hesko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Hesko <plugins@hesko.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "passive program equalizer simulated at circuit level")
set(CPACK_PACKAGE_DESCRIPTION
    "Amberslope simulates a passive resistor/inductor/capacitor program\n"
    "equalizer at circuit level, with a valve make-up amplifier, as a VST3,\n"
    "an LV2 and a CLAP plug-in and a standalone application. The package also\n"
    "holds amberslope-host, a headless host that renders audio through the\n"
    "plug-in, and amberslope-curve, which prints the network's exact\n"
    "frequency response.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://hesko.audio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools' private library is found where it was built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
