/*
 * Reports level 0, no kernel rule, for both kinds of file.
 */
#include "command/sticky_protection.h"

namespace kelvoma::command {

int protectedRegularLevel() { return 0; }
int protectedFifosLevel() { return 0; }

}  // namespace kelvoma::command
