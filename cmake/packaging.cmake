# The Debian package: `cmake --build build --target package` makes
# build/partyforge_<version>_<architecture>.deb from the install rules, under /usr.
# Its dependencies come from the programs' shared libraries (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME partyforge)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Partyforge developers")
set(CPACK_PACKAGE_CONTACT "The Partyforge developers <partyforge@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Party editor for Arkhaven in Snes9x save states")
# The lines of the long description as they stand in the package's control file.
set(CPACK_PACKAGE_DESCRIPTION [=[
Partyforge changes the party of the role-playing game Arkhaven inside the
save states of the Snes9x emulator: names, levels, classes, experience, hit
and magic points, statistics and the party's money, each held to the game's
limits. It comes with Packrelay, the converter that unpacks and packs states.]=])
set(CPACK_PACKAGE_HOMEPAGE_URL "https://partyforge.example.org/")
# Whatever prefix the build was configured for, the package installs under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_NAME partyforge)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# An editor of save states, not a game.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own words (standard buttons, the command line's help) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The build keeps its debugging information; the installed programs need none (the install
# rules also drop the sections that dh_strip drops).
set(CPACK_STRIP_FILES ON)
# Folders 0755 and the control files 0644 or 0755, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The package's copyright (machine-readable, naming the bundled faces' licence too) and its
# changelog, whose newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^partyforge \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}': give version "
                        "${PROJECT_VERSION} an entry on top")
endif()
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog_gz}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog_gz}
    COMMAND ${PARTYFORGE_GZIP} -9nf ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
add_custom_target(partyforge_changelog ALL DEPENDS ${changelog_gz}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz}.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/partyforge)
# The reasons for lintian's informational tags go into the package only, not into an install
# by cmake --install: a component of their own that only the package adds to everything else.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME partyforge
    COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ALL /
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)

# The package's file name, for the test that installs it: what DEB-DEFAULT makes of the above.
find_program(PARTYFORGE_DPKG dpkg)
if(PARTYFORGE_DPKG)
    execute_process(COMMAND ${PARTYFORGE_DPKG} --print-architecture
        OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(PARTYFORGE_DEB_FILE
        ${PROJECT_BINARY_DIR}/partyforge_${CPACK_PACKAGE_VERSION}_${deb_architecture}.deb)
endif()

include(CPack)
