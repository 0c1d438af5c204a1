// kelvoma: puts a randomly chosen screen file from kelvoma.cfg in place.
// It reads no arguments.
#include "picker/main_sequence.h"
#include "platform/posix/foreground.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/standard_descriptors.h"

int main(int /*argc*/, char** argv) {
  // Before anything opens a file: a closed standard descriptor would be
  // taken by it.
  kelvoma::platform::openClosedStandardDescriptors();
  kelvoma::platform::PosixPlatform system(argv[0]);
  // The terminal's foreground for kelvoma's own process group while it
  // runs, taken once the end guard is in place; handed back when
  // `foreground` goes, after the run has ended and put the terminal back.
  kelvoma::platform::ForegroundHold foreground;
  return kelvoma::runKelvoma(system.platform());
}
