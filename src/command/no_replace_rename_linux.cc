#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "command/no_replace_rename.h"

namespace kelvoma::command {

int renameWithoutReplacing(int directory, const char* from, const char* to) {
  int renamed = renameat2(directory, from, directory, to, RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) {
    // A file system without RENAME_NOREPLACE: a second name, then the first one goes.
    renamed = linkat(directory, from, directory, to, 0);
    if (renamed == 0) unlinkat(directory, from, 0);
  }
  return renamed;
}

}  // namespace kelvoma::command
