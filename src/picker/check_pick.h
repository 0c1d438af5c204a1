// The run at a time of day, as kelvoma --check --at tells it: the draw, the
// entry it picks, the command it builds and what the copy does, or how the
// run ends before the copy.
#pragma once

#include <optional>

#include "picker/check_findings.h"
#include "picker/list_read.h"
#include "platform/clock.h"
#include "platform/copy_preview.h"
#include "runtime/errors.h"

namespace kelvoma {

struct PickServices {
  platform::CopyPreviewer& copies;
  /// Whether the output takes UTF-8.
  bool utf8 = false;
  /// The error a start of the interpreter ends with, 0 when it starts.
  ErrorNumber interpreterError = 0;
};

/// Tells the run at `at` on `list`; returns the error number it ends with
/// (0 when it ends quietly or has the interpreter run its command).
ErrorNumber tellPick(Findings& findings, PickServices services, const platform::TimeOfDay& at,
                     const ReadList& list);

}  // namespace kelvoma
