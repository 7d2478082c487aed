# Runs pluginval at its highest strictness on one built plug-in, in a HOME of its own so the machine's plug-ins,
# presets and settings stay out of it. An LV2 plug-in is named by its URI and found through its bundle, linked
# into that HOME's ~/.lv2. The seed is fixed so a failure repeats; the log stays in WORK/logs.
#   cmake -DPLUGINVAL=... -DWORK=... -DPLUGIN=<bundle or URI> [-DLV2_BUNDLE=...] -DSEED=... -P RunPluginval.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/logs")
if(LV2_BUNDLE)
    get_filename_component(bundleName "${LV2_BUNDLE}" NAME)
    file(MAKE_DIRECTORY "${WORK}/home/.lv2")
    file(CREATE_LINK "${LV2_BUNDLE}" "${WORK}/home/.lv2/${bundleName}" SYMBOLIC)
endif()

# The editor is opened too, so a display is needed: the test command runs ctest under Xvfb.
if(NOT DEFINED ENV{DISPLAY})
    message(FATAL_ERROR "pluginval opens the plug-in's editor: run it with a display (xvfb-run)")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=LV2_PATH --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME
            --unset=SORRELIN_CLOUD_ROOT "HOME=${WORK}/home"
            "${PLUGINVAL}" --strictness-level 10 --random-seed ${SEED} --timeout-ms 120000
            --output-dir "${WORK}/logs" --validate "${PLUGIN}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "[^\n]*(!!!|FAILED)[^\n]*" problems "${out}")

if(NOT rc EQUAL 0)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "pluginval failed (${rc}) on ${PLUGIN}:\n${problems}\n--- log:\n${out}")
endif()
list(LENGTH problems warnings)
message(STATUS "pluginval passed on ${PLUGIN} (seed ${SEED}, ${warnings} warnings; log in ${WORK}/logs)")
foreach(line IN LISTS problems)
    message(STATUS "  ${line}")
endforeach()
