// kelvoma: puts a randomly chosen screen file from kelvoma.cfg in place.
// It reads no arguments.
#include "picker/main_sequence.h"
#ifdef _WIN32
#include "platform/windows/windows_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

int main(int /*argc*/, char** argv) {
#ifdef _WIN32
  (void)argv;
  kelvoma::platform::WindowsPlatform system;
#else
  kelvoma::platform::PosixPlatform system(argv[0]);
#endif
  return kelvoma::runKelvoma(system.platform());
}
