# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# cmake -P script: stages the Windows build's files in STAGE and zips the folder into ZIP (see
# cmake/WindowsZip.cmake for the arguments).
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/licences)
file(COPY ${VST3} DESTINATION ${STAGE})
file(COPY ${CLAP} ${APP} ${TOOLS} DESTINATION ${STAGE})

get_filename_component(vst3_name ${VST3} NAME)
get_filename_component(clap_name ${CLAP} NAME)
get_filename_component(app_name ${APP} NAME)
set(binaries ${STAGE}/${vst3_name}/Contents/x86_64-win/${vst3_name} ${STAGE}/${clap_name} ${STAGE}/${app_name})
foreach(tool IN LISTS TOOLS)
    get_filename_component(tool_name ${tool} NAME)
    list(APPEND binaries ${STAGE}/${tool_name})
endforeach()
foreach(binary IN LISTS binaries)
    if(NOT EXISTS ${binary})
        message(FATAL_ERROR "missing from the Windows build: ${binary}")
    endif()
    execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "cannot strip ${binary}")
    endif()
endforeach()

# The README's section "Windows", up to the next section of its level.
file(READ ${README} readme)
string(FIND "${readme}" "\n## Windows\n" start)
if(start LESS 0)
    message(FATAL_ERROR "README.md has no section \"Windows\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
if(end GREATER 0)
    string(SUBSTRING "${section}" 0 ${end} section)
endif()
# (without its picture, which stays with the project's README)
string(REGEX REPLACE "\n!\\[[^\n]*" "" section "${section}")
file(WRITE ${STAGE}/README.txt "${section}\n")

configure_file(${LICENCE} ${STAGE}/LICENSE.txt COPYONLY)
# What is linked in: the libraries built from Debian's sources, JUCE (with the VST3 SDK it carries), and
# MinGW-w64's and GCC's runtimes.
file(GLOB built_licences ${LICENCES}/*)
file(COPY ${built_licences} DESTINATION ${STAGE}/licences)
configure_file(/usr/share/doc/juce-modules-source/copyright ${STAGE}/licences/juce.txt COPYONLY)
configure_file(/usr/share/doc/mingw-w64-x86-64-dev/copyright ${STAGE}/licences/mingw-w64.txt COPYONLY)
configure_file(/usr/share/doc/gcc-mingw-w64-base/copyright ${STAGE}/licences/gcc-runtime.txt
    COPYONLY)

get_filename_component(stage_parent ${STAGE} DIRECTORY)
get_filename_component(stage_name ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${stage_name}
    WORKING_DIRECTORY ${stage_parent} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "cannot write ${ZIP}")
endif()
