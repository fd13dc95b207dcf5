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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its debugging information; the installed programs need none.
set(CPACK_STRIP_FILES ON)

# The package's file name, for the test that installs it: what DEB-DEFAULT makes of the above.
find_program(PARTYFORGE_DPKG dpkg)
if(PARTYFORGE_DPKG)
    execute_process(COMMAND ${PARTYFORGE_DPKG} --print-architecture
        OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(PARTYFORGE_DEB_FILE
        ${PROJECT_BINARY_DIR}/partyforge_${CPACK_PACKAGE_VERSION}_${deb_architecture}.deb)
endif()

include(CPack)
