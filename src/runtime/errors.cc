/*
 * Turns error numbers into the exception that ends a run and into the text that reports it.
 * Raising only throws an EndOfRun; the lookup and the report line are separate, so the catcher
 * decides when and where the message is written.
 */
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

// Unwinds to the catcher of EndOfRun, running destructors on the way.
[[noreturn]] void raiseError(ErrorNumber number) { throw EndOfRun{EndOfRun::Kind::error, number}; }

[[noreturn]] void endProgram() { throw EndOfRun{EndOfRun::Kind::normal}; }

// A linear search, so the table's order does not matter: 11 gives "Division by zero", while 54 has
// no entry and falls through to the default text.
std::string_view messageText(ErrorNumber number) {
  for (const Message& message : kMessages)
    if (message.number == number) return message.text;
  return "Unprintable error";
}

std::string errorReportLine(ErrorNumber number, std::uint16_t codeGroup, std::uint16_t pointGroup) {
  // Exactly large enough: four hex digits, a colon, four digits and the terminator. Both groups
  // are 16-bit, so 0x1000 and 0xA3 give "1000:00A3" and no value needs more digits.
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", codeGroup, pointGroup);
  std::string line(messageText(number));
  line += " in line No line number in module KELVOMA  at address ";
  line += location;
  return line;
}

}  // namespace kelvoma
