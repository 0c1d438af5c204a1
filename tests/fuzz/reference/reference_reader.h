// A plain model of the list file reader, written for the tests and kept
// simple: one byte at a time from an in-memory copy of the file, no blocks,
// no searching ahead, nothing taken from the program. The fuzz targets and
// the unit tests compare the program's reader with it.
//
// The bytes: CR ends a line or the count field (with an LF directly after
// it), except directly after an LF; an LF is an ordinary byte; NUL is
// dropped; byte 26 is the end of the data; a value holds at most 32,766
// bytes. "Directly after" means the very next byte of the file: in LF NUL CR
// the CR ends the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference/reference_number.h"

namespace kelvoma::reference {

/// A line read, or the error that ended the read (62 or 5).
struct LineResult {
  int error = 0;
  std::string value;
};

/// The list file open on a channel: the file's bytes and a read position.
class ReferenceReader {
 public:
  /// The longest value of a line or of the count field's text.
  static constexpr std::size_t kMaxValue = 32766;

  explicit ReferenceReader(std::string_view file);

  /// The count field and its terminator: a value, or 62, 5, 6 or 13.
  NumberResult readNumber();
  /// One line without its line end.
  LineResult readLine();
  /// True at the end of data; moves nothing.
  bool endOfFile() const;
  /// How many bytes have been taken so far.
  std::size_t position() const { return at_; }

 private:
  /// The next byte, or -1 at the end of data.
  int next();
  /// Puts back the byte next() returned last (not the end of data).
  void putBack() { --at_; }
  /// After a CR that ends something: takes an LF directly after it.
  void takeLineFeedAfterCr();

  std::string_view data_;  ///< up to the first byte 26
  std::size_t at_ = 0;
};

/// Everything the main sequence's way of reading gives for a file: the count,
/// then endOfFile() and readLine() in turn until an error ends it (62 at
/// the latest, after endOfFile() is true).
struct ListTrace {
  bool countRead = false;
  std::uint32_t countBits = 0;  ///< 0 for a zero of either sign
  std::vector<std::string> lines;
  std::vector<bool> endBefore;  ///< endOfFile() before each readLine
  int error = 0;                ///< the error that ended the reading
  bool operator==(const ListTrace&) const = default;
};

ListTrace referenceTrace(std::string_view file);

/// The count as the reader gives it, as an outcomeCode().
std::uint64_t referenceCount(std::string_view file);

/// "" when the two traces agree, else where they first part, for a report.
std::string describeDifference(const ListTrace& fast, const ListTrace& reference);

/// `bytes` with everything but printable ASCII written as \xNN, cut short
/// around `around` when long.
std::string shown(std::string_view bytes, std::size_t around = 0);

}  // namespace kelvoma::reference
