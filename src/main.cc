// kelvoma: puts a randomly chosen screen file from kelvoma.cfg in place.
// It reads no arguments.
#include "picker/main_sequence.h"
#include "platform/posix/posix_platform.h"

int main(int /*argc*/, char** argv) {
  kelvoma::platform::PosixPlatform system(argv[0]);
  return kelvoma::runKelvoma(system.platform());
}
