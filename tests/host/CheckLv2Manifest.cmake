# The LV2 build writes its manifest by running JUCE's helper on the freshly linked module. The instance the
# helper builds must not read the building user's presets or write their settings, so the manifest lists no
# presets of the building machine. Run the helper on a copy of the bundle with a HOME full of user presets, a
# default preset and a synced-folder root, and check that none of it shows up or is touched.
get_filename_component(bundle "${LIBRARY}" DIRECTORY)
get_filename_component(bundleName "${bundle}" NAME)
get_filename_component(libraryName "${LIBRARY}" NAME)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/cloud")
file(COPY "${bundle}" DESTINATION "${WORK}")
file(REMOVE "${WORK}/${bundleName}/manifest.ttl")

set(userPresets "${WORK}/home/.local/share/Sorrelin/userPresets")
file(WRITE "${userPresets}/Mine.json" "{\"version\": 66049, \"Out Gain\": 3.0}")
file(WRITE "${userPresets}/SorrelinDefault.json" "{\"version\": 66049, \"midi_progr_change_mode\": 2}")

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
            "HOME=${WORK}/home" "SORRELIN_CLOUD_ROOT=${WORK}/cloud"
            "${HELPER}" "${WORK}/${bundleName}/${libraryName}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)

set(failures "")
if(NOT rc EQUAL 0)
    string(APPEND failures "the helper failed (${rc}): ${out}\n")
endif()

file(READ "${WORK}/${bundleName}/manifest.ttl" manifest)
if(manifest MATCHES "a pset:Preset")
    string(APPEND failures "the manifest lists presets\n")
endif()
if(manifest MATCHES "Mine")
    string(APPEND failures "the manifest names a user preset\n")
endif()
if(EXISTS "${WORK}/home/.config/Sorrelin")
    string(APPEND failures "the helper wrote settings\n")
endif()
file(GLOB containers "${WORK}/cloud/*")
if(containers)
    string(APPEND failures "the helper created a synced container: ${containers}\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "LV2 manifest written without the user's presets or settings")
