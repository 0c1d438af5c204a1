#!/bin/sh
# The build's check of the include rule (cmake/check_layers.cmake) on copies
# of src/: the tree as it stands keeps the rule; each copy with one forbidden
# include planted, one in every layer and across every kind of edge, is
# refused with that file and that include named.
#   tests/layers/planted_includes_test.sh SOURCE_DIR
set -u
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
source=$1
check=$source/cmake/check_layers.cmake
scratch=$(mktemp -d "${TMPDIR:-/tmp}/planted_includes.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0

runCheck() {
  cmake -DSOURCE_DIR="$1" -P "$check" >"$scratch/output" 2>&1
}

cp -R "$source/src" "$scratch/clean"
if ! runCheck "$scratch/clean"; then
  echo "FAIL: the tree as it stands is refused:"
  cat "$scratch/output"
  status=1
fi

# file | line planted at its end | what the refusal says of it
while IFS='|' read -r file line says; do
  [ -n "$file" ] || continue
  copy=$scratch/copy
  rm -rf "$copy"
  cp -R "$source/src" "$copy"
  mkdir -p "$(dirname "$copy/$file")"
  printf '%s\n' "$line" >>"$copy/$file"
  if runCheck "$copy"; then
    echo "FAIL: $file with $line passes the check"
    status=1
  elif ! grep -qF "$file: $says" "$scratch/output"; then
    echo "FAIL: $file with $line: the refusal does not say \"$file: $says\":"
    cat "$scratch/output"
    status=1
  fi
done <<'CASES'
common/path_text.cc|#include "platform/files.h"|"platform/files.h": layer common may not include layer platform
common/visible_bytes.h|#include <unistd.h>|<unistd.h>: layer common includes no system header
common/visible_bytes.cc|#include "../command/interpreter.h"|"../command/interpreter.h": layer common may not include layer command
platform/cp437.cc|#include "runtime/errors.h"|"runtime/errors.h": layer platform may not include layer runtime
platform/files.h|#include "platform/posix/files.h"|"platform/posix/files.h": layer platform may not include layer posix
platform/display.h|#include <sys/types.h>|<sys/types.h>: layer platform includes no system header
platform/posix/clock.cc|#include "picker/report.h"|"picker/report.h": layer posix may not include layer picker
platform/posix/clock.cc|#include <runtime/errors.h>|<runtime/errors.h>: layer posix may not include layer runtime
platform/posix/files.cc|#include "platform/windows/files.h"|"platform/windows/files.h": layer posix may not include layer windows
platform/posix/files.cc|#include "command/copy_plan.h"|"command/copy_plan.h": layer posix may not include layer command
platform/windows/files.cc|#include "runtime/runtime.h"|"runtime/runtime.h": layer windows may not include layer runtime
platform/windows/path_names.cc|#include <windows.h>|<windows.h>: layer windows_parse includes no system header
runtime/errors.cc|#include "picker/report.h"|"picker/report.h": layer runtime may not include layer picker
runtime/errors.cc|#include "platform/posix/terminal.h"|"platform/posix/terminal.h": layer runtime may not include layer posix
runtime/runtime.h|#include <unistd.h>|<unistd.h>: layer runtime includes no system header
runtime/runtime.h|#include <picker/report.h>|<picker/report.h>: layer runtime may not include layer picker
picker/report.cc|#include "command/interpreter.h"|"command/interpreter.h": layer picker may not include layer command
picker/report.h|#include "../platform/windows/console.h"|"../platform/windows/console.h": layer picker may not include layer windows
picker/chunk_scan_sse2.cc|#include <immintrin.h>|<immintrin.h>: layer picker includes no system header
command/interpreter.cc|#include "platform/files.h"|"platform/files.h": layer command may not include layer platform
command/copy_plan.h|#include "runtime/errors.h"|"runtime/errors.h": layer command may not include layer runtime
main.cc|#include "command/interpreter.h"|"command/interpreter.h": layer main may not include layer command
main.cc|#include "../tests/support/fake_platform.h"|"../tests/support/fake_platform.h": not a header of src/
picker/report.cc|#include "picker/no_such_header.h"|"picker/no_such_header.h": not a header of src/
picker/report.cc|#include KELVOMA_HEADER|#include KELVOMA_HEADER: an include the rule cannot place
extra/helper.cc|#include <string>|in no layer of the include rule
CASES
exit $status
