# What an LV2 host reads from the bundle: lv2info must find the plug-in under its absolute URI, with its audio,
# side-chain, MIDI, transport and control ports, the maker and its web page, and the 42 parameters as writable patch
# properties.
get_filename_component(searchPath "${BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${searchPath}")
set(description "${CMAKE_CURRENT_BINARY_DIR}/sorrelin-lv2info.ttl")
file(REMOVE "${description}")

execute_process(COMMAND "${LV2INFO}" "${URI}" OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${rc}):\n${info}")
endif()

execute_process(COMMAND "${LV2INFO}" -p "${description}" "${URI}" OUTPUT_QUIET RESULT_VARIABLE rc)
file(READ "${description}" turtle)

set(failures "")
macro(expect_match what pattern text)
    if(NOT "${text}" MATCHES "${pattern}")
        string(APPEND failures "missing ${what}\n")
    endif()
endmacro()

expect_match("the URI as first line" "^${URI}" "${info}")
expect_match("the name" "Name:[ \t]+Sorrelin" "${info}")
expect_match("the maker" "Author:[ \t]+Calderwick" "${info}")
expect_match("the maker's web page" "Author Homepage:[ \t]+${HOMEPAGE}\n" "${info}")
# An empty IRI in the description resolves to a file of the bundle; no author field may read as one.
string(REGEX MATCHALL "Author[^:\n]*:[^\n]*" authorLines "${info}")
foreach(line IN LISTS authorLines)
    if(line MATCHES "file:")
        string(APPEND failures "author data names a file: ${line}\n")
    endif()
endforeach()
expect_match("the latency port" "Symbol:[ \t]+latency" "${info}")
expect_match("the MIDI input" "Symbol:[ \t]+in\n" "${info}")
expect_match("the transport input" "Symbol:[ \t]+time\n" "${info}")
foreach(port audio_in_1 audio_in_2 audio_in_3 audio_in_4 audio_out_1 audio_out_2)
    expect_match("port ${port}" "Symbol:[ \t]+${port}\n" "${info}")
endforeach()

string(REGEX MATCHALL "Port [0-9]+:" ports "${info}")
list(LENGTH ports portCount)
if(NOT portCount EQUAL 12)
    string(APPEND failures "expected 12 ports, found ${portCount}\n")
endif()

string(REGEX MATCH "ext/patch#writable>[^;]*" writable "${turtle}")
string(REGEX MATCHALL "<${URI}:[^>]+>" parameters "${writable}")
list(LENGTH parameters parameterCount)
if(NOT parameterCount EQUAL 42)
    string(APPEND failures "expected 42 writable parameters, found ${parameterCount}\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}\n--- lv2info said:\n${info}")
endif()
message(STATUS "lv2info: ${portCount} ports, ${parameterCount} parameters")
