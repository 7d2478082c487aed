# The LV2 build writes its manifest by running JUCE's helper on the freshly linked module, then the preset lister,
# which adds the factory presets. Neither may read the building user's presets or write their settings, so the
# bundle describes the same presets whoever builds it. Run both on a copy of the bundle with a HOME full of user
# presets, a default preset and a synced-folder root, and check that none of it shows up or is touched.
get_filename_component(bundle "${LIBRARY}" DIRECTORY)
get_filename_component(bundleName "${bundle}" NAME)
get_filename_component(libraryName "${LIBRARY}" NAME)
set(copy "${WORK}/${bundleName}")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/cloud")
file(COPY "${bundle}" DESTINATION "${WORK}")
file(REMOVE "${copy}/manifest.ttl" "${copy}/presets.ttl")

set(userPresets "${WORK}/home/.local/share/Sorrelin/userPresets")
file(WRITE "${userPresets}/Mine.json" "{\"version\": 66049, \"Out Gain\": 3.0}")
# What a default would bring into a listed state that the factory files leave alone.
file(WRITE "${userPresets}/SorrelinDefault.json"
     "{\"version\": 66049, \"midi_progr_change_mode\": 2, \"midiSideChan\": 3, \"channel_weights\": [0.5, 0.25]}")

set(failures "")
macro(run_in_users_home)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
                "HOME=${WORK}/home" "SORRELIN_CLOUD_ROOT=${WORK}/cloud" ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        string(APPEND failures "${ARGV0} failed (${rc}): ${out}\n")
    endif()
endmacro()

run_in_users_home("${HELPER}" "${copy}/${libraryName}")
file(READ "${copy}/manifest.ttl" manifest)
# JUCE's helper would list programs by number, which the user's own presets shift.
if(manifest MATCHES "a pset:Preset")
    string(APPEND failures "JUCE's helper listed presets\n")
endif()

# Twice: a second run leaves the manifest as the first one did.
run_in_users_home("${LISTER}" "${FACTORY}" "${copy}")
file(READ "${copy}/manifest.ttl" once)
run_in_users_home("${LISTER}" "${FACTORY}" "${copy}")
file(READ "${copy}/manifest.ttl" manifest)
if(NOT manifest STREQUAL once)
    string(APPEND failures "a second run of the lister changed the manifest\n")
endif()

file(GLOB_RECURSE factoryFiles "${FACTORY}/*.json")
list(LENGTH factoryFiles factoryCount)
string(REGEX MATCHALL "a pset:Preset" listed "${manifest}")
list(LENGTH listed listedCount)
if(NOT listedCount EQUAL factoryCount)
    string(APPEND failures "the manifest lists ${listedCount} presets for ${factoryCount} factory files\n")
endif()
if(manifest MATCHES "Mine")
    string(APPEND failures "the manifest names a user preset\n")
endif()

# The build's own listing, made wherever it was built, is this one.
file(READ "${copy}/presets.ttl" presets)
file(READ "${bundle}/presets.ttl" built)
if(NOT presets STREQUAL built)
    string(APPEND failures "the listed states depend on the home they were made in\n")
endif()

if(EXISTS "${WORK}/home/.config/Sorrelin")
    string(APPEND failures "the helper or the lister wrote settings\n")
endif()
file(GLOB containers "${WORK}/cloud/*")
if(containers)
    string(APPEND failures "a synced container was created: ${containers}\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "LV2 manifest and ${listedCount} listed presets written without the user's presets or settings")
