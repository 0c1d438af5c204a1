#include "picker/check_wording.h"

#include <algorithm>
#include <cstdint>

#include "common/visible_bytes.h"
#include "picker/day_of_runs.h"
#include "platform/cp437.h"

namespace kelvoma {

std::string percentOfDay(std::uint64_t runs) {
  const double share = 100.0 * static_cast<double>(runs) / kHundredthsPerDay;
  if (runs > 0 && share < 0.05) return "under 0.1%";
  if (runs < kHundredthsPerDay && share >= 99.95) return "over 99.9%";
  return format("%.1f%%", share);
}

std::string numberText(float value) { return format("%.9g", static_cast<double>(value)); }

std::string timeText(const platform::TimeOfDay& time) {
  return format("%02d:%02d:%02d.%02d", time.hour, time.minute, time.second, time.hundredths);
}

std::string errorText(ErrorNumber number) {
  return format("error %d \"", number) + std::string(messageText(number)) + "\"";
}

std::string shownBytes(std::string_view bytes, bool utf8) {
  // Text written in UTF-8 names the files of a UTF-8 system as they are: it
  // is shown as the system shows those names, with its bytes beside it,
  // since a DOS reading of them would be other characters.
  if (utf8 && isUtf8Text(bytes))
    return "\"" + visibleBytes(bytes, true) + "\" (bytes \"" + visibleBytes(bytes, false) + "\")";
  // On a UTF-8 terminal, bytes of 128 and above are shown as the report draws
  // them: as their code page 437 characters.
  std::string drawn;
  if (utf8) {
    for (char c : bytes) {
      auto byte = static_cast<std::uint8_t>(c);
      if (byte < 128)
        drawn += c;
      else
        platform::appendCp437AsUtf8(drawn, byte);
    }
    bytes = drawn;
  }
  return "\"" + visibleBytes(bytes, utf8) + "\"";
}

std::optional<std::string> textAsFound(std::string_view text,
                                       const std::vector<platform::CopyPreview::FoundName>& found) {
  const auto isHigh = [](char c) { return static_cast<std::uint8_t>(c) >= 128; };
  std::string result;
  std::size_t from = 0;  // the names follow one another in the text
  bool replaced = false;
  for (const platform::CopyPreview::FoundName& name : found) {
    if (name.written.empty() || std::none_of(name.written.begin(), name.written.end(), isHigh))
      continue;
    const std::size_t at = text.find(name.written, from);
    if (at == std::string_view::npos) continue;
    result.append(text.substr(from, at - from)).append(name.found);
    from = at + name.written.size();
    replaced = true;
  }
  if (!replaced) return std::nullopt;
  result.append(text.substr(from));
  return result;
}

std::string shownAsFound(std::string_view bytes, const std::optional<std::string>& asFound,
                         bool utf8) {
  if (!asFound) return shownBytes(bytes, utf8);
  const std::string shown = visibleBytes(*asFound, utf8);
  const std::string dos = visibleBytes(bytes, false);
  if (shown == dos) return "\"" + shown + "\"";
  return "\"" + shown + "\" (bytes \"" + dos + "\")";
}

std::string shownSystemName(std::string_view name, bool utf8) {
  return "\"" + visibleBytes(name, utf8) + "\"";
}

}  // namespace kelvoma
