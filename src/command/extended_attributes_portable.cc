#include "command/extended_attributes.h"

namespace kelvoma::command {

bool keepExtendedAttributes(int, int) { return true; }

bool extendedAttributesKept(int) { return true; }

}  // namespace kelvoma::command
