# The Debian package quillon-vx3_<version>_<arch>.deb (scripts/build-package.sh):
# the plug-in bundles where every Linux host looks (/usr/lib/vst3, /usr/lib/lv2), the Standalone
# and the renderer in /usr/bin with their manual pages, a desktop entry with icons and AppStream
# metadata, and the user manual (registered with doc-base) with the copyright and changelog in
# /usr/share/doc/quillon-vx3.

set(QUILLON_DOC_DIR share/doc/${QUILLON_PACKAGE_NAME})
set(packaged "${CMAKE_BINARY_DIR}/packaged")

get_target_property(quillon_vst3_bundle QuillonVX3_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(quillon_lv2_bundle QuillonVX3_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(quillon_standalone QuillonVX3_Standalone JUCE_PLUGIN_ARTEFACT_FILE)

# Files made for the package only: the icons drawn by the artwork generator, and the changelog
# and manual pages compressed the way Debian wants them (gzip -9n: no name, no time stamp).
find_program(QUILLON_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_custom_command(OUTPUT ${packaged}/icons.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${packaged}/icons
    COMMAND ${QUILLON_PYTHON} ${PROJECT_SOURCE_DIR}/tools/artwork/generate_artwork.py --icons ${packaged}/icons
    COMMAND ${CMAKE_COMMAND} -E touch ${packaged}/icons.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/artwork/icon.py ${PROJECT_SOURCE_DIR}/tools/artwork/generate_artwork.py
    VERBATIM)

# The changelog's newest entry must be this version: it is the package's history, not a copy.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newestEntry LIMIT_COUNT 1)
if(NOT newestEntry MATCHES "^${QUILLON_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${newestEntry}', not an entry for ${PROJECT_VERSION}")
endif()

# The manual pages name the version the project has.
foreach(page QuillonVX3.1 quillon-render.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${packaged}/${page} @ONLY)
endforeach()

set(compressed)
foreach(source ${PROJECT_SOURCE_DIR}/packaging/changelog ${packaged}/QuillonVX3.1 ${packaged}/quillon-render.1)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${packaged}/${name}.gz
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${packaged}/${name}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND compressed ${packaged}/${name}.gz)
endforeach()

add_custom_target(quillon_package_files DEPENDS ${packaged}/icons.stamp ${compressed})

# What the package holds.
install(DIRECTORY "${quillon_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${quillon_lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${quillon_standalone}" DESTINATION bin)
install(TARGETS quillon-render RUNTIME DESTINATION bin)
install(FILES "${CMAKE_BINARY_DIR}/manual/Quillon VX-3.pdf" ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${packaged}/changelog.gz
        DESTINATION ${QUILLON_DOC_DIR})
install(FILES ${packaged}/QuillonVX3.1.gz ${packaged}/quillon-render.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.tarnwickaudio.QuillonVX3.desktop DESTINATION share/applications)
# Software centres list the program from its AppStream metadata; doc-base registers the manual
# with documentation browsers.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.tarnwickaudio.QuillonVX3.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillon-vx3.doc-base DESTINATION share/doc-base RENAME ${QUILLON_PACKAGE_NAME})
install(DIRECTORY ${packaged}/icons/hicolor DESTINATION share/icons)

# The programs and plug-ins go in without their symbol tables, as in Debian's own packages (the
# bundles are copied as folders, so CMake's own stripping would not reach them).
# The VST3 bundle names its machine folder as JUCE does; a cross build strips with the target's strip.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(quillon_vst3_machine aarch64-linux)
else()
    set(quillon_vst3_machine x86_64-linux)
endif()
set(quillon_strip "${CMAKE_STRIP}")
if(NOT quillon_strip)
    set(quillon_strip strip)
endif()
install(CODE "set(quillon_vst3_machine \"${quillon_vst3_machine}\")\nset(quillon_strip \"${quillon_strip}\")")
install(CODE [[
    foreach(binary bin/QuillonVX3 bin/quillon-render lib/vst3/QuillonVX3.vst3/Contents/${quillon_vst3_machine}/QuillonVX3.so
                   lib/lv2/QuillonVX3.lv2/libQuillonVX3.so)
        set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${binary}")
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${path} is missing from the install")
        endif()
        execute_process(COMMAND "${quillon_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${path}"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "could not strip ${path}")
        endif()
    endforeach()
]])

# The package's architecture is the build's target's, which a cross build does not share with
# the machine dpkg runs on.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(QUILLON_DEB_ARCH arm64)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QUILLON_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
endif()
if(NOT QUILLON_DEB_ARCH)
    set(QUILLON_DEB_ARCH amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUILLON_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick Audio")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUILLON_PACKAGE_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analogue-modelled feedback compressor (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DESCRIPTION "Quillon VX-3 by Tarnwick Audio models an analogue feedback compressor circuit:
a VCA driven by a rectifying detector and a two-capacitor timing network, an
output stage and a soft saturator, oversampled, with an external side-chain
input, seven factory presets and a panel with film-strip knobs and meters.
.
This package holds the VST3 and LV2 plug-ins, a standalone program for ALSA
and JACK, the offline renderer quillon-render and the user manual.")
set(CPACK_DEBIAN_FILE_NAME ${QUILLON_PACKAGE_NAME}_${PROJECT_VERSION}_${QUILLON_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLON_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnwick Audio <support@tarnwickaudio.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnwickaudio.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system libraries are opened at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
# JACK is opened at run time too, and only when the user picks it; the manual and the maker's
# web pages open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
