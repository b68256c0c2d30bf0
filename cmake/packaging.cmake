# What a sysop gets from `cmake --install` besides the programs and their
# manual pages (apps/, man/), and the Debian package made of it all by
# `cpack -G DEB`.

# The documentation, where Debian and the FHS keep it: share/doc/orvanel,
# with the pictures of docs/screens that the README shows.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The systemd units of contrib/, examples to copy to /etc/systemd/system
# (docs/install-under-a-bbs.md), naming the installed orvbbs: the build
# tree's copy (for the tests) has this configuration's prefix, the
# installed copy the prefix it is installed under (/usr for the Debian
# package, which cpack installs under its own prefix).
set(ORV_UNITS ${PROJECT_BINARY_DIR}/contrib/systemd)
set(ORV_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/contrib/systemd/orvanel@.service.in
               ${ORV_UNITS}/orvanel@.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/contrib/systemd/orvanel.socket ${ORV_UNITS}/orvanel.socket
               COPYONLY)
install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/orvanel.socket
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
install(CODE "
    set(ORV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples/systemd/orvanel@.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/contrib/systemd/orvanel@.service.in\" \"\${unit}\" @ONLY)
    file(CHMOD \"\${unit}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_VENDOR "ORVANEL developers")
set(CPACK_PACKAGE_CONTACT "ORVANEL developers <orvanel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "interview door for BBS sysops, with its language file editor")
set(CPACK_PACKAGE_DESCRIPTION
    "ORVANEL asks a BBS caller whose user record lacks information for it (address,\n"
    "birth date, phone, their own BBS and the sysop's own questions), stores the\n"
    "answers in the caller's record and reports to the sysop in the message base.\n"
    "It reads the DOOR32.SYS drop file and speaks ANSI, CP437 and telnet.\n"
    "The package holds the door (orvanel), the editor of its language file\n"
    "(orvcfg) and a demo BBS and sysop tool (orvbbs).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB)
# The binaries go into the package without their debugging symbols.
set(CPACK_STRIP_FILES ON)

# Debian: orvanel_<version>-1_<arch>.deb, installed under /usr, depending on
# the packages of the shared libraries the programs link (found by
# dpkg-shlibdeps, of dpkg-dev).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Checks run by cpack itself, when the package is made.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpackchecks.cmake)

# `cpack --config CPackSourceConfig.cmake` packs the sources, not the builds.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/demo/")

include(CPack)
