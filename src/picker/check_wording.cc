#include "picker/check_wording.h"

#include "picker/day_of_runs.h"
#include "platform/cp437.h"

namespace kelvoma {
namespace {

constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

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
  std::string shown = "\"";
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32) {
      shown += std::string("<") + kControlNames[byte] + ">";
    } else if (byte == 127) {
      shown += "<DEL>";
    } else if (byte < 128) {
      shown += c;
    } else if (utf8) {
      platform::appendCp437AsUtf8(shown, byte);
    } else {
      shown += format("<%02X>", byte);
    }
  }
  return shown + "\"";
}

}  // namespace kelvoma
