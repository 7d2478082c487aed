# Debian's JUCE 7.0.5 has wrapper faults that real hosts run into; each file in juce-patches/ says which and why.
# The patches are applied at configure time to a copy of the modules in the build tree. Only the wrappers of the
# listed formats and the sources of the listed modules compile from that copy; the rest of the shared code, the
# other targets and the system package stay as Debian ships them.

find_program(PATCH_PROGRAM patch REQUIRED)

set(SORRELIN_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wider-host-buses.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-restart-outside-host-calls.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-maintainer-without-empty-iris.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-parameter-values-for-the-host.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/linux-message-thread-sleeps-when-idle.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/standalone-unmuted-input-on-jack.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-message-loop-outlives-a-removed-view.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-transport-input-without-midi.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/jack-inputs-left-for-the-user.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/jack-active-channels-under-the-callback-lock.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-no-stale-reports-after-restore.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-edits-only-on-the-hosts-thread.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-host-program-change-reaches-the-host.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/apvts-flush-on-its-owners-timer.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-reactivation-forgets-what-was-heard.patch)

# Makes (once per change of the patches) the patched copy and returns the folder that holds its modules.
function(sorrelin_patched_juce_modules result)
    set(copy "${CMAKE_BINARY_DIR}/juce-patched")
    set(stamp "${copy}/applied.txt")

    # The framework's version header changes with every package update: a copy of older modules is made anew.
    file(TIMESTAMP "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" modulesTime UTC)
    set(fingerprint "${JUCE_MODULES_DIR} ${modulesTime}")
    foreach(patch IN LISTS SORRELIN_JUCE_PATCHES)
        file(SHA256 "${patch}" hash)
        string(APPEND fingerprint "\n${patch} ${hash}")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SORRELIN_JUCE_PATCHES})

    set(applied "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" applied)
    endif()
    if(NOT applied STREQUAL fingerprint)
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${JUCE_MODULES_DIR}/" DESTINATION "${copy}/modules")
        # The copy keeps the package's file times, older than the objects built from an earlier copy: without a
        # new time, a file that a patch no longer changes would not be compiled again.
        file(GLOB_RECURSE copied "${copy}/modules/*")
        file(TOUCH_NOCREATE ${copied})
        foreach(patch IN LISTS SORRELIN_JUCE_PATCHES)
            execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --batch --forward --silent -d "${copy}/modules" -i "${patch}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
            if(NOT rc EQUAL 0)
                file(REMOVE_RECURSE "${copy}")
                message(FATAL_ERROR "${patch} does not apply to ${JUCE_MODULES_DIR}:\n${out}")
            endif()
        endforeach()
        file(WRITE "${stamp}" "${fingerprint}")
        message(STATUS "JUCE modules patched in ${copy}/modules")
    endif()

    set(${result} "${copy}/modules" PARENT_SCOPE)
endfunction()

# Compiles the wrappers of `plugin`'s listed formats (targets plugin_FORMAT) from the patched copy.
function(sorrelin_use_patched_juce_wrappers plugin)
    sorrelin_patched_juce_modules(modules)
    foreach(format IN LISTS ARGN)
        set(wrapper juce_audio_plugin_client_${format})
        get_target_property(sources ${wrapper} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/" "${modules}/")
        set_target_properties(${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
        # The wrappers include the framework's headers by module path: find the patched ones first.
        target_include_directories(${plugin}_${format} BEFORE PRIVATE "${modules}")
    endforeach()
endfunction()

# Compiles the listed modules' own sources from the patched copy, in every target that links them. A module is
# one translation unit that includes its own header by a relative path, and no other module's code includes
# that header, so its users keep compiling against the system headers unless they are given the patched ones
# (below).
function(sorrelin_use_patched_juce_modules)
    sorrelin_patched_juce_modules(modules)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/" "${modules}/")
        set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()

# Makes `target` and its users include the listed modules' headers from the patched copy, for a patch that adds
# to a module's interface; the other modules' headers still come from the system. A folder holding only links to
# the listed modules goes first in the include path.
function(sorrelin_include_patched_juce_modules target)
    sorrelin_patched_juce_modules(modules)
    set(headers "${CMAKE_BINARY_DIR}/juce-patched-headers")
    file(REMOVE_RECURSE "${headers}")
    file(MAKE_DIRECTORY "${headers}")
    foreach(module IN LISTS ARGN)
        file(CREATE_LINK "${modules}/${module}" "${headers}/${module}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} BEFORE PUBLIC "${headers}")
endfunction()
