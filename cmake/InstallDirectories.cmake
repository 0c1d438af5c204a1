# Run first when kelvoma is installed (an install(CODE) of
# cmake/Packaging.cmake): finds each directory of KELVOMA_INSTALL_DIRECTORIES
# (relative to the prefix), and each one above it (the prefix itself among
# them), that is not there yet, in KELVOMA_CREATED_DIRECTORIES (with
# DESTDIR), for cmake/InstallRecord.cmake to note at the end of the install.

set(KELVOMA_CREATED_DIRECTORIES)
foreach(relative ${KELVOMA_INSTALL_DIRECTORIES})
  if(IS_ABSOLUTE "${relative}")
    set(directory "$ENV{DESTDIR}${relative}")
  else()
    set(directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  while(NOT EXISTS "${directory}" AND NOT directory STREQUAL "")
    list(APPEND KELVOMA_CREATED_DIRECTORIES "${directory}")
    get_filename_component(directory "${directory}" DIRECTORY)
  endwhile()
endforeach()
