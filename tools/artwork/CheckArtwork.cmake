cmake_policy(SET CMP0057 NEW)
# Paints the artwork afresh into WORK and fails when any picture differs from the committed one in COMMITTED,
# or when a picture is committed that the generator no longer paints.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the artwork generator failed (${result})")
endif()

file(GLOB painted RELATIVE "${WORK}" "${WORK}/*.png")
file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.png")
list(LENGTH painted paintedCount)
if(paintedCount EQUAL 0)
    message(FATAL_ERROR "the generator painted nothing")
endif()

set(differences "")
foreach(name IN LISTS painted)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${COMMITTED}/${name}"
                    RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        list(APPEND differences "${name}")
    endif()
endforeach()
foreach(name IN LISTS committed)
    if(NOT name IN_LIST painted)
        list(APPEND differences "${name} (no longer painted)")
    endif()
endforeach()

if(differences)
    message(FATAL_ERROR "committed artwork differs from the generator's: ${differences}\n"
                        "run scripts/make-artwork.sh and commit the result")
endif()
message(STATUS "${paintedCount} pictures match")
