/*
 * Takes a level from the first byte of its /proc setting, read anew on each call; a setting that
 * cannot be read counts as 0.
 */
#include <fcntl.h>
#include <unistd.h>

#include "command/descriptor.h"
#include "command/sticky_protection.h"

namespace kelvoma::command {

namespace {

int protectionLevel(const char* setting) {
  Descriptor file(::open(setting, O_RDONLY | O_CLOEXEC));
  char value = '0';
  if (!file.valid() || read(file.get(), &value, 1) != 1) return 0;
  // The character '2' gives 2.
  return value - '0';
}

}  // namespace

int protectedRegularLevel() { return protectionLevel("/proc/sys/fs/protected_regular"); }
int protectedFifosLevel() { return protectionLevel("/proc/sys/fs/protected_fifos"); }

}  // namespace kelvoma::command
