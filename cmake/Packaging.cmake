# Installation and the Debian package.
#
# `cmake --install BUILD --component kelvoma` (or `make install`) puts both
# programs side by side in bin/ (kelvoma runs the kelvoma-command found in its
# own directory), the manual pages in man1/, and the README, the copyright
# notice with the licence, docs/platform.md and the example list in
# share/doc/kelvoma/, where the README's pointers find them. `cpack -G DEB` (or
# `make package`) builds kelvoma_<version>_<arch>.deb from the same rules.

include(GNUInstallDirs)

set(KELVOMA_COMPONENT kelvoma)
set(KELVOMA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvoma)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KELVOMA_PACKAGE_MAINTAINER "kelvoma developers <kelvoma@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
# The date of the release, for the changelog.
set(KELVOMA_RELEASE_DATE_RFC2822 "Thu, 24 Dec 2026 00:00:00 +0000")

install(TARGETS kelvoma RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KELVOMA_COMPONENT})
if(TARGET kelvoma-command)
  install(TARGETS kelvoma-command
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KELVOMA_COMPONENT})
endif()

# A file of the build tree in share/doc/kelvoma/ or man1/, compressed with
# `gzip -9n` (no name, no time stamp: the same bytes on every build) when
# `compress` is set and gzip is there.
find_program(KELVOMA_GZIP gzip)
set(KELVOMA_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KELVOMA_COMPRESSED_FILES)
function(kelvoma_install_generated file destination compress)
  if(compress AND KELVOMA_GZIP)
    add_custom_command(
      OUTPUT ${file}.gz
      COMMAND ${KELVOMA_GZIP} -9nc ${file} > ${file}.gz
      DEPENDS ${file}
      VERBATIM)
    set(KELVOMA_COMPRESSED_FILES ${KELVOMA_COMPRESSED_FILES} ${file}.gz PARENT_SCOPE)
    set(file ${file}.gz)
  endif()
  install(FILES ${file} DESTINATION ${destination} COMPONENT ${KELVOMA_COMPONENT})
endfunction()

# The manual pages carry the version in their footer.
foreach(page kelvoma kelvoma-command)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${KELVOMA_GENERATED_DIR}/${page}.1 @ONLY)
  kelvoma_install_generated(${KELVOMA_GENERATED_DIR}/${page}.1 ${CMAKE_INSTALL_MANDIR}/man1 ON)
endforeach()

# kelvoma's version has no Debian revision, so it is a native package: its
# changelog is changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${KELVOMA_GENERATED_DIR}/changelog @ONLY)
kelvoma_install_generated(${KELVOMA_GENERATED_DIR}/changelog ${KELVOMA_DOC_DIR} ON)
# The copyright file, in Debian's machine-readable form, carries the licence
# of LICENSE; the package ships it in place of LICENSE.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright
               ${KELVOMA_GENERATED_DIR}/copyright COPYONLY)
kelvoma_install_generated(${KELVOMA_GENERATED_DIR}/copyright ${KELVOMA_DOC_DIR} OFF)

add_custom_target(kelvoma_packaging_files ALL DEPENDS ${KELVOMA_COMPRESSED_FILES})

install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${KELVOMA_DOC_DIR} COMPONENT ${KELVOMA_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/docs/platform.md
        DESTINATION ${KELVOMA_DOC_DIR}/docs COMPONENT ${KELVOMA_COMPONENT})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${KELVOMA_DOC_DIR}/examples COMPONENT ${KELVOMA_COMPONENT})

# The Debian package: only the kelvoma component, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvoma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kelvoma developers")
set(CPACK_PACKAGE_CONTACT "${KELVOMA_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puts a randomly chosen screen file in place")
set(CPACK_PACKAGE_DESCRIPTION [[
kelvoma reads the list file kelvoma.cfg in the current directory, picks
one of the screen files it names at random, seeded from the time of day,
prints a short coloured report of the choice, and has a command
interpreter copy the chosen file over the destination named on the
list's last line.

List files written for the DOS program it comes from work unchanged and
give the same choice, the same report and the same errors. The package
includes kelvoma-command, the small interpreter that makes the copy.]])
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KELVOMA_COMPONENT};/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
