// The words of kelvoma --check: numbers, times, shares of a day, error
// numbers and the bytes of the list, as the check writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/copy_preview.h"
#include "runtime/errors.h"

namespace kelvoma {

/// `pattern` filled in as by snprintf, up to 255 bytes.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

/// The share of a day's runs, to a tenth of a percent; a share that rounds
/// to 0% or 100% but is not is said so, so that "0.0%" never hides a run
/// that fails.
std::string percentOfDay(std::uint64_t runs);

/// A count as read, with every digit a float holds.
std::string numberText(float value);

/// HH:MM:SS.cc
std::string timeText(const platform::TimeOfDay& time);

/// error N "MESSAGE"
std::string errorText(ErrorNumber number);

/// `bytes` of the list for a message, between double quotes: bytes below 32
/// and 127 by their ASCII names (<CR>, <LF>, <TAB>, <ESC>, ...), bytes of 128
/// and above as code page 437 characters in UTF-8 when `utf8` is set, and as
/// <HH> (hex) otherwise. Bytes that are UTF-8 text (isUtf8Text) are shown,
/// when `utf8` is set, as their UTF-8 characters, which is how the system
/// names the files they find, followed by ` (bytes "...")` in the <HH> form.
std::string shownBytes(std::string_view bytes, bool utf8);

/// `text` of the list (an entry, a command) with each name in it that holds
/// a byte of 128 and above and that the copy's preview found (`found`, in
/// the order of the command) replaced by the name as found; none when no
/// such name is in it.
std::optional<std::string> textAsFound(std::string_view text,
                                       const std::vector<platform::CopyPreview::FoundName>& found);

/// `bytes` of the list as the files they find are named: `asFound` (from
/// textAsFound) in the locale's form, followed by ` (bytes "...")`, the
/// list's own bytes in the <HH> form, where the two differ; without
/// `asFound`, as shownBytes.
std::string shownAsFound(std::string_view bytes, const std::optional<std::string>& asFound,
                         bool utf8);

/// A name the system gives (a path as found, not a byte of the list), in
/// double quotes: in a UTF-8 locale its UTF-8 characters stay as they are.
std::string shownSystemName(std::string_view name, bool utf8);

}  // namespace kelvoma
