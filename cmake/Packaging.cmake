# Installation and the Debian package.
#
# `cmake --install BUILD --component kelvoma` (or `make install`) puts both
# programs side by side in bin/ (kelvoma runs the kelvoma-command found in its
# own directory), the manual pages in man1/, the bash completion of both in
# bash-completion's directory, and the installed README (docs/README.installed.md),
# the copyright notice with the licence, docs/platform.md and the example list
# in share/doc/kelvoma/. The manual pages and the README name the paths they
# are installed to: they are made when they are installed, for the prefix of
# that install (CMAKE_INSTALL_PREFIX as configured, `--prefix`, or cpack's
# /usr). What an install puts in place, the directories it creates included,
# is noted in the build tree (cmake/InstallRecord.cmake), so that
# `make uninstall` (cmake/Uninstall.cmake) removes it all.
# `cpack -G DEB` (or `make package`) builds kelvoma_<version>_<arch>.deb from
# the same rules.

include(GNUInstallDirs)

set(KELVOMA_COMPONENT kelvoma)
set(KELVOMA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvoma)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KELVOMA_PACKAGE_MAINTAINER "kelvoma developers <kelvoma@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
# The date of the release, for the changelog.
set(KELVOMA_RELEASE_DATE_RFC2822 "Thu, 24 Dec 2026 00:00:00 +0000")

# bash-completion's directory, relative to its own prefix, so that it follows
# the prefix installed to (share/bash-completion/completions where the
# package is not there to ask).
set(KELVOMA_COMPLETION_DIR share/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(KELVOMA_FOUND_COMPLETIONS bash-completion completionsdir)
  pkg_get_variable(KELVOMA_COMPLETION_PREFIX bash-completion prefix)
  if(KELVOMA_FOUND_COMPLETIONS AND KELVOMA_COMPLETION_PREFIX)
    string(LENGTH "${KELVOMA_COMPLETION_PREFIX}/" prefix_length)
    string(SUBSTRING "${KELVOMA_FOUND_COMPLETIONS}" 0 ${prefix_length} found_start)
    if(found_start STREQUAL "${KELVOMA_COMPLETION_PREFIX}/")
      string(SUBSTRING "${KELVOMA_FOUND_COMPLETIONS}" ${prefix_length} -1 KELVOMA_COMPLETION_DIR)
    endif()
  endif()
endif()

# Every directory an install puts a file in, relative to the prefix: those of
# them that are not there yet are noted for the uninstall.
set(KELVOMA_INSTALL_DIRECTORIES ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
    ${KELVOMA_DOC_DIR} ${KELVOMA_DOC_DIR}/docs ${KELVOMA_DOC_DIR}/examples
    ${KELVOMA_COMPLETION_DIR})
file(GLOB_RECURSE KELVOMA_EXAMPLE_DIRECTORIES LIST_DIRECTORIES true
     RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*)
foreach(entry ${KELVOMA_EXAMPLE_DIRECTORIES})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${entry})
    list(APPEND KELVOMA_INSTALL_DIRECTORIES ${KELVOMA_DOC_DIR}/examples/${entry})
  endif()
endforeach()
install(CODE "
set(KELVOMA_INSTALL_DIRECTORIES \"${KELVOMA_INSTALL_DIRECTORIES}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDirectories.cmake\")
" COMPONENT ${KELVOMA_COMPONENT})

install(TARGETS kelvoma kelvoma-command
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KELVOMA_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/completion/kelvoma.bash DESTINATION ${KELVOMA_COMPLETION_DIR}
        RENAME kelvoma COMPONENT ${KELVOMA_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/completion/kelvoma.bash DESTINATION ${KELVOMA_COMPLETION_DIR}
        RENAME kelvoma-command COMPONENT ${KELVOMA_COMPONENT})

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

# The manual pages carry the version in their footer and name the installed
# paths. The build tree's copies, for `man -l build/packaging/kelvoma.1`, name
# those of the configured prefix; the installed ones, made at install time by
# cmake/InstallNamedPaths.cmake, those of the prefix installed to.
set(KELVOMA_DOC_DIR_RELATIVE ${KELVOMA_DOC_DIR})
set(KELVOMA_BIN_DIR ${CMAKE_INSTALL_FULL_BINDIR})
set(KELVOMA_MAN_DIR ${CMAKE_INSTALL_FULL_MANDIR})
set(KELVOMA_DOC_DIR ${CMAKE_INSTALL_PREFIX}/${KELVOMA_DOC_DIR_RELATIVE})
set(KELVOMA_COMPLETION_DIR_RELATIVE ${KELVOMA_COMPLETION_DIR})
set(KELVOMA_COMPLETION_DIR ${CMAKE_INSTALL_PREFIX}/${KELVOMA_COMPLETION_DIR_RELATIVE})
set(KELVOMA_MAN_SUFFIX "")
if(KELVOMA_GZIP)
  set(KELVOMA_MAN_SUFFIX .gz)
endif()
foreach(page kelvoma kelvoma-command)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${KELVOMA_GENERATED_DIR}/${page}.1 @ONLY)
endforeach()
install(CODE "
set(KELVOMA_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(KELVOMA_WORK_DIR \"${KELVOMA_GENERATED_DIR}\")
set(KELVOMA_VERSION \"${PROJECT_VERSION}\")
set(KELVOMA_GZIP \"${KELVOMA_GZIP}\")
set(KELVOMA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(KELVOMA_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(KELVOMA_DOCDIR \"${KELVOMA_DOC_DIR_RELATIVE}\")
set(KELVOMA_COMPLETIONDIR \"${KELVOMA_COMPLETION_DIR_RELATIVE}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/InstallNamedPaths.cmake\")
" COMPONENT ${KELVOMA_COMPONENT})
set(KELVOMA_DOC_DIR ${KELVOMA_DOC_DIR_RELATIVE})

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

install(FILES ${PROJECT_SOURCE_DIR}/docs/platform.md
        DESTINATION ${KELVOMA_DOC_DIR}/docs COMPONENT ${KELVOMA_COMPONENT})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${KELVOMA_DOC_DIR}/examples COMPONENT ${KELVOMA_COMPONENT})

# Last: what this install put in place, for `make uninstall`.
install(CODE "
set(KELVOMA_RECORD \"${CMAKE_BINARY_DIR}/uninstall_${KELVOMA_COMPONENT}.txt\")
include(\"${PROJECT_SOURCE_DIR}/cmake/InstallRecord.cmake\")
" COMPONENT ${KELVOMA_COMPONENT})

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
