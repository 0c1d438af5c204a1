# Run when kelvoma is installed (an install(CODE) of cmake/Packaging.cmake):
# makes the manual pages and the installed README from their sources, naming
# the paths of the prefix installed to, compresses the pages, and installs
# them; file(INSTALL) adds them to the install manifest and honours DESTDIR.
#
# Given: KELVOMA_SOURCE_DIR, KELVOMA_WORK_DIR (where they are made, as files
# named installed-*: an install as root makes no directory there that the
# build tree's owner could not remove),
# KELVOMA_VERSION, KELVOMA_GZIP (empty: no compression) and the directories
# relative to the prefix, KELVOMA_BINDIR, KELVOMA_MANDIR, KELVOMA_DOCDIR,
# KELVOMA_COMPLETIONDIR.

function(kelvoma_installed_path relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# The names the sources use.
set(PROJECT_VERSION "${KELVOMA_VERSION}")
kelvoma_installed_path("${KELVOMA_BINDIR}" KELVOMA_BIN_DIR)
kelvoma_installed_path("${KELVOMA_MANDIR}" KELVOMA_MAN_DIR)
kelvoma_installed_path("${KELVOMA_DOCDIR}" KELVOMA_DOC_DIR)
kelvoma_installed_path("${KELVOMA_COMPLETIONDIR}" KELVOMA_COMPLETION_DIR)
set(KELVOMA_MAN_SUFFIX "")
if(KELVOMA_GZIP)
  set(KELVOMA_MAN_SUFFIX .gz)
endif()

foreach(page kelvoma kelvoma-command)
  set(made "${KELVOMA_WORK_DIR}/installed-${page}.1")
  configure_file("${KELVOMA_SOURCE_DIR}/docs/${page}.1" "${made}" @ONLY)
  if(KELVOMA_GZIP)
    # -n: no name, no time stamp: the same bytes on every install.
    execute_process(COMMAND "${KELVOMA_GZIP}" -9nf "${made}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip failed on ${made}")
    endif()
    set(made "${made}.gz")
  endif()
  file(INSTALL DESTINATION "${KELVOMA_MAN_DIR}/man1" TYPE FILE FILES "${made}"
       RENAME "${page}.1${KELVOMA_MAN_SUFFIX}")
endforeach()

set(made "${KELVOMA_WORK_DIR}/installed-README.md")
configure_file("${KELVOMA_SOURCE_DIR}/docs/README.installed.md" "${made}" @ONLY)
file(INSTALL DESTINATION "${KELVOMA_DOC_DIR}" TYPE FILE FILES "${made}" RENAME README.md)
