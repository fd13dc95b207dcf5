# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on:
# fortified functions, the stack protector, read-only relocations and binding at load time.
# The build type keeps choosing optimisation and debugging information. The sanitizer and
# fuzzing builds go without: fortified functions hide calls from the sanitizers' interceptors.
if(PARTYFORGE_SANITIZE OR PARTYFORGE_FUZZ)
    set(harden_default OFF)
else()
    set(harden_default ON)
endif()
option(PARTYFORGE_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ${harden_default})

if(PARTYFORGE_HARDEN)
    find_program(PARTYFORGE_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT PARTYFORGE_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "PARTYFORGE_HARDEN needs dpkg-buildflags (dpkg-dev; ./scripts/setup.sh "
                            "installs it), or configure with -DPARTYFORGE_HARDEN=OFF")
    endif()
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${PARTYFORGE_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(g|O).*")
        set(harden_${kind} ${flags})
    endforeach()
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:C,CXX>:${harden_CPPFLAGS}>"
        "$<$<COMPILE_LANGUAGE:C>:${harden_CFLAGS}>"
        "$<$<COMPILE_LANGUAGE:CXX>:${harden_CXXFLAGS}>")
    add_link_options(${harden_LDFLAGS})
    list(JOIN harden_CXXFLAGS " " shown)
    message(STATUS "Hardening: ${harden_CPPFLAGS} ${shown} ${harden_LDFLAGS}")
endif()
