# Run last when kelvoma is installed (an install(CODE) of
# cmake/Packaging.cmake): notes in KELVOMA_RECORD what this install put in
# place, for `make uninstall` (cmake/Uninstall.cmake): each file installed
# and each directory it created, with DESTDIR, added to what earlier installs
# from this build tree noted. A package build (cpack's staging, whose files
# are the package's) notes nothing, so that no uninstall ever removes the
# files of an installed package.

# KELVOMA_INSTALL_RECORD in the environment notes it elsewhere (the install
# test's own record).
if(DEFINED ENV{KELVOMA_INSTALL_RECORD})
  set(KELVOMA_RECORD "$ENV{KELVOMA_INSTALL_RECORD}")
endif()
if(NOT "$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
  set(lines)
  if(EXISTS "${KELVOMA_RECORD}")
    file(STRINGS "${KELVOMA_RECORD}" lines)
  endif()
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${CMAKE_INSTALL_PREFIX}/${file}")
    endif()
    list(APPEND lines "file $ENV{DESTDIR}${file}")
  endforeach()
  foreach(directory ${KELVOMA_CREATED_DIRECTORIES})
    list(APPEND lines "directory ${directory}")
  endforeach()
  list(REMOVE_DUPLICATES lines)
  string(REPLACE ";" "\n" text "${lines}")
  # Written anew and renamed over the old record, which an install as root
  # may have left owned by root in the build tree of another user.
  file(WRITE "${KELVOMA_RECORD}.new" "${text}\n")
  file(RENAME "${KELVOMA_RECORD}.new" "${KELVOMA_RECORD}")
endif()
