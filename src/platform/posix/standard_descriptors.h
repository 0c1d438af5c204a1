// The standard descriptors at start: a caller may start kelvoma with some
// of 0, 1 and 2 closed. The next file opened would then take that number and
// be taken for standard input or output, by kelvoma and by the interpreter.
#pragma once

namespace kelvoma::platform {

/// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
/// reading, 1 and 2 for writing). Called first thing, before any other open.
void openClosedStandardDescriptors();

}  // namespace kelvoma::platform
