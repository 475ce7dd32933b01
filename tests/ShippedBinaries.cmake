# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# cmake -DSHIPPED="a;b;c" -DHOSTING=lib.so -P ShippedBinaries.cmake
# The shipped plug-ins and application hold no plug-in hosting and no modal loops, and export nothing
# of JUCE or of ours; the tools' hosting library, which has both, shows the check can see them.
set(hosting_marks "4juce18VST3PluginInstance|4juce15VST3HostContext|4juce16VST3PluginFormat|4juce15LV2PluginFormat|4juce8lv2_host|runModalLoop")

file(STRINGS "${HOSTING}" found REGEX "${hosting_marks}")
if(NOT found)
    message(FATAL_ERROR "the check finds no hosting code even in ${HOSTING}: it would see none anywhere")
endif()

set(failed FALSE)
foreach(binary IN LISTS SHIPPED)
    file(SIZE "${binary}" size)
    file(STRINGS "${binary}" found REGEX "${hosting_marks}")
    list(LENGTH found count)
    if(count GREATER 0)
        list(GET found 0 first)
        message(SEND_ERROR "${binary} holds plug-in hosting or modal loops (${count} marks, e.g. ${first})")
        set(failed TRUE)
    endif()
    execute_process(COMMAND nm -D -C --defined-only "${binary}" OUTPUT_VARIABLE exported RESULT_VARIABLE nm_result)
    if(NOT nm_result EQUAL 0)
        message(SEND_ERROR "nm cannot read ${binary}")
        set(failed TRUE)
    endif()
    string(REGEX MATCHALL "[^\n]*(juce::|hesko::)[^\n]*" ours "${exported}")
    if(ours)
        list(GET ours 0 first)
        message(SEND_ERROR "${binary} exports its internals, e.g. ${first}")
        set(failed TRUE)
    endif()
    message(STATUS "${binary}: ${size} bytes, no hosting, exports no internals")
endforeach()
if(failed)
    message(FATAL_ERROR "shipped binaries are not clean")
endif()
