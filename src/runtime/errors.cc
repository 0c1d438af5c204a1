#include "runtime/errors.h"

#include <array>
#include <cstdio>

namespace kelvoma {
namespace {

struct Message {
  ErrorNumber number;
  std::string_view text;
};

constexpr std::array kMessages{
    Message{5, "Illegal function call"},   Message{6, "Overflow"},
    Message{7, "Out of memory"},           Message{11, "Division by zero"},
    Message{13, "Type mismatch"},          Message{14, "Out of string space"},
    Message{24, "Device timeout"},         Message{25, "Device fault"},
    Message{27, "Out of paper"},           Message{52, "Bad file name or number"},
    Message{53, "File not found"},         Message{55, "File already open"},
    Message{57, "Device I/O error"},       Message{62, "Input past end of file"},
    Message{68, "Device unavailable"},     Message{70, "Permission denied"},
    Message{71, "Disk not ready"},         Message{72, "Disk-media error"},
    Message{75, "Path/File access error"}, Message{76, "Path not found"},
};

}  // namespace

[[noreturn]] void raiseError(ErrorNumber number) { throw EndOfRun{EndOfRun::Kind::error, number}; }

[[noreturn]] void endProgram() { throw EndOfRun{EndOfRun::Kind::normal}; }

std::string_view messageText(ErrorNumber number) {
  for (const Message& message : kMessages)
    if (message.number == number) return message.text;
  return "Unprintable error";
}

std::string visibleText(std::string_view text) {
  std::string shown;
  char hex[16];
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else if (byte >= 0x80 && byte <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\xC2\\x%02X", next);
      shown += hex;
      ++at;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

std::string errorReportLine(ErrorNumber number, std::uint16_t codeGroup, std::uint16_t pointGroup) {
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", codeGroup, pointGroup);
  std::string line(messageText(number));
  line += " in line No line number in module KELVOMA  at address ";
  line += location;
  return line;
}

}  // namespace kelvoma
