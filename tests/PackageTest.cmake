# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -DVERSION=... -DLV2_URI=... -P PackageTest.cmake
# Builds the Debian package into a scratch folder and checks it as a user and Debian would: its
# metadata and file list (dpkg-deb), lintian (no errors), and, unpacked into the scratch folder (never
# installed), the LV2 through lilv and both plug-ins through the packaged host tool, which finds them
# beside itself. Then `make install`'s script into a scratch home and back out, its host tool finding
# the plug-in installed there. Nothing stays on the machine.
function(run)
    cmake_parse_arguments(RUN "" "OUTPUT;WORKING_DIRECTORY" "COMMAND;ENVIRONMENT" ${ARGN})
    if(RUN_ENVIRONMENT)
        set(RUN_COMMAND ${CMAKE_COMMAND} -E env ${RUN_ENVIRONMENT} ${RUN_COMMAND})
    endif()
    execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY "${RUN_WORKING_DIRECTORY}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${RUN_COMMAND} failed (${result}):\n${out}\n${err}")
    endif()
    if(RUN_OUTPUT)
        set(${RUN_OUTPUT} "${out}${err}" PARENT_SCOPE)
    endif()
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: no match for ${pattern} in\n${text}")
    endif()
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND dpkg-query -W -f=\${Status} amberslope OUTPUT_VARIABLE before ERROR_QUIET)

run(COMMAND cpack -G DEB -B "${SCRATCH}/package" WORKING_DIRECTORY "${BUILD_DIR}")
set(deb "${SCRATCH}/package/amberslope_${VERSION}_amd64.deb")
if(NOT EXISTS "${deb}")
    file(GLOB built "${SCRATCH}/package/*.deb")
    message(FATAL_ERROR "expected ${deb}, found: ${built}")
endif()

run(COMMAND dpkg-deb --info "${deb}" OUTPUT info)
expect("${info}" "Package: amberslope\n" "package name")
expect("${info}" "Version: ${VERSION}\n" "version")
expect("${info}" "Section: sound\n" "section")
expect("${info}" "Maintainer: Hesko <plugins@hesko.audio>\n" "maintainer")
# Dependencies come from the libraries the binaries link. Debian's JUCE links the system's PNG and
# zlib, upstream JUCE compiles its own copies in: each is a dependency exactly when it is linked.
file(GLOB vst3Binary "${BUILD_DIR}/Amberslope_artefacts/*/VST3/Amberslope.vst3/Contents/*/Amberslope.so")
list(GET vst3Binary 0 vst3Binary)
run(COMMAND objdump -p "${vst3Binary}" OUTPUT linked)
# libsndfile is the host tool's: it reads and writes its audio files.
set(libraries libc6 libstdc\\+\\+6 libfreetype6 libasound2 libsndfile1)
foreach(pair "libpng16.so.16=libpng16-16" "libz.so.1=zlib1g")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 soname)
    list(GET pair 1 package)
    if(linked MATCHES "NEEDED +${soname}")
        list(APPEND libraries ${package})
    endif()
endforeach()
foreach(library ${libraries})
    expect("${info}" "Depends: [^\n]*${library} \\(>=" "dependency on ${library}")
endforeach()

run(COMMAND dpkg-deb --contents "${deb}" OUTPUT contents)
foreach(path
        ./usr/lib/vst3/Amberslope.vst3/Contents/x86_64-linux/Amberslope.so
        ./usr/lib/lv2/Amberslope.lv2/manifest.ttl ./usr/lib/lv2/Amberslope.lv2/dsp.ttl
        ./usr/lib/lv2/Amberslope.lv2/ui.ttl ./usr/lib/lv2/Amberslope.lv2/libAmberslope.so
        ./usr/lib/clap/Amberslope.clap
        ./usr/bin/amberslope ./usr/bin/amberslope-host ./usr/bin/amberslope-curve
        ./usr/share/doc/amberslope/copyright ./usr/share/doc/amberslope/README.md
        ./usr/share/doc/amberslope/changelog.gz ./usr/share/man/man1/amberslope.1.gz
        ./usr/share/man/man1/amberslope-host.1.gz ./usr/share/man/man1/amberslope-curve.1.gz)
    string(REPLACE "+" "\\+" pattern "${path}")
    expect("${contents}" " ${pattern}\n" "file list")
endforeach()
# The host tool carries the plug-in's code and JUCE's hosting in itself: no library of its own.
if(contents MATCHES " \\./usr/lib/amberslope/[^\n]*\\.so")
    message(FATAL_ERROR "a private library in the package:\n${contents}")
endif()
if(contents MATCHES " \\./(home|opt|usr/local)/")
    message(FATAL_ERROR "files outside /usr:\n${contents}")
endif()

# lintian reports errors as "E:" lines; warnings are reported, not failed.
execute_process(COMMAND lintian --allow-root "${deb}" OUTPUT_VARIABLE lintian ERROR_VARIABLE lintian_err
    RESULT_VARIABLE lintian_result)
message(STATUS "lintian:\n${lintian}")
if(lintian MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian found errors:\n${lintian}")
endif()

set(root "${SCRATCH}/root")
run(COMMAND dpkg-deb -x "${deb}" "${root}")
run(COMMAND lv2ls ENVIRONMENT "LV2_PATH=${root}/usr/lib/lv2" OUTPUT listed)
expect("${listed}" "${LV2_URI}" "lv2ls on the unpacked package")
# The packaged host tool finds the packaged plug-ins beside itself (../lib/vst3, ../lib/lv2), with no
# --plugin and nothing in the (empty) home folder.
file(MAKE_DIRECTORY "${SCRATCH}/empty-home")
run(COMMAND "${root}/usr/bin/amberslope-host" info
    ENVIRONMENT "HOME=${SCRATCH}/empty-home" "AMBERSLOPE_DATA_DIR=${SCRATCH}/data" OUTPUT hosted)
expect("${hosted}" "Plug-in:   Amberslope\n" "the packaged VST3 through the packaged host tool")
expect("${hosted}" "Version:   ${VERSION}\n" "its version")
string(REPLACE "+" "\\+" rootPattern "${root}")
expect("${hosted}" "Format:    VST3 \\(${rootPattern}/usr/lib/vst3/Amberslope\\.vst3\\)"
    "the packaged VST3 found beside the packaged host tool")
run(COMMAND "${root}/usr/bin/amberslope-host" info --format lv2
    ENVIRONMENT "HOME=${SCRATCH}/empty-home" "AMBERSLOPE_DATA_DIR=${SCRATCH}/data" OUTPUT hostedLv2)
expect("${hostedLv2}" "Format:    LV2 \\(${LV2_URI}\\)" "the packaged LV2 through the packaged host tool")

# make install's script: into a scratch home and out again, leaving no file behind.
set(home "${SCRATCH}/home")
file(MAKE_DIRECTORY "${home}")
run(COMMAND bash "${SOURCE_DIR}/scripts/install.sh" install "${BUILD_DIR}" ENVIRONMENT "HOME=${home}")
foreach(path .vst3/Amberslope.vst3 .lv2/Amberslope.lv2/manifest.ttl .clap/Amberslope.clap .local/bin/amberslope-host
        .local/bin/amberslope)
    if(NOT EXISTS "${home}/${path}")
        message(FATAL_ERROR "make install left out ~/${path}")
    endif()
endforeach()
run(COMMAND "${home}/.local/bin/amberslope-host" info
    ENVIRONMENT "HOME=${home}" "AMBERSLOPE_DATA_DIR=${SCRATCH}/data" OUTPUT installed)
expect("${installed}" "Plug-in:   Amberslope\n" "the installed VST3 through the installed host tool")
string(REPLACE "+" "\\+" homePattern "${home}")
expect("${installed}" "Format:    VST3 \\(${homePattern}/\\.vst3/Amberslope\\.vst3\\)"
    "the installed tool finds the VST3 installed for the user")
run(COMMAND bash "${SOURCE_DIR}/scripts/install.sh" uninstall ENVIRONMENT "HOME=${home}")
file(GLOB_RECURSE left LIST_DIRECTORIES false "${home}/*")
if(left)
    message(FATAL_ERROR "uninstall left: ${left}")
endif()

execute_process(COMMAND dpkg-query -W -f=\${Status} amberslope OUTPUT_VARIABLE after ERROR_QUIET)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "the package's state on this machine changed: '${before}' -> '${after}'")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "package ${VERSION}: metadata, files, lintian, lilv, the host tool and make install all check out")
