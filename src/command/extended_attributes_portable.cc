#include <unistd.h>

#include <initializer_list>

#include "command/extended_attributes.h"

namespace kelvoma::command {

bool extendedAttributesSeen([[maybe_unused]] int file) {
  // The names by which a system tells that a file system holds ACLs; a
  // system with none of them cannot tell, and its files are taken to carry
  // nothing beyond their status.
  for ([[maybe_unused]] int name : {
#ifdef _PC_ACL_EXTENDED
           _PC_ACL_EXTENDED,
#endif
#ifdef _PC_ACL_NFS4
           _PC_ACL_NFS4,
#endif
#ifdef _PC_EXTENDED_SECURITY_NP
           _PC_EXTENDED_SECURITY_NP,
#endif
           -1}) {
    if (name >= 0 && fpathconf(file, name) > 0) return false;
  }
  return true;
}

bool keepExtendedAttributes(int, int) { return true; }

bool extendedAttributesKept(int) { return true; }

}  // namespace kelvoma::command
