# Debian's standard hardening for the Release build, as dpkg-buildflags gives it with
# hardening=+all: fortified libc calls, the stack protector, format checks, and relocations made
# read-only and bound at load. The optimisation and debug flags dpkg-buildflags also names are
# left to the build type. The sanitizer and fuzzing builds go without: they check the code, not ship it.
option(QUILLON_HARDENING "Build Release with Debian's hardening flags" ON)

if(QUILLON_HARDENING AND QUILLON_SANITIZE STREQUAL "" AND NOT QUILLON_FUZZ)
    find_program(QUILLON_DPKG_BUILDFLAGS dpkg-buildflags)

    if(QUILLON_DPKG_BUILDFLAGS)
        foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                    ${QUILLON_DPKG_BUILDFLAGS} --get ${kind}
                            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
            endif()
            separate_arguments(flags UNIX_COMMAND "${flags}")
            list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
            set(quillon_hardening_${kind} ${flags})
        endforeach()
    else()
        # What Debian 12's dpkg-buildflags gives, for a machine without it.
        set(quillon_hardening_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
        set(quillon_hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
        set(quillon_hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
    endif()

    foreach(flag IN LISTS quillon_hardening_CPPFLAGS quillon_hardening_CXXFLAGS)
        add_compile_options("$<$<CONFIG:Release>:${flag}>")
    endforeach()

    foreach(flag IN LISTS quillon_hardening_LDFLAGS)
        add_link_options("$<$<CONFIG:Release>:${flag}>")
    endforeach()

    message(STATUS "Release hardening: ${quillon_hardening_CPPFLAGS} ${quillon_hardening_CXXFLAGS} ${quillon_hardening_LDFLAGS}")
endif()
