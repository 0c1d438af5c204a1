// What kelvoma --check found, gathered in the order it is written: the lines
// that describe the list, its problems and its notes; problems of one kind
// found entry by entry, of which the first few are listed and the rest
// counted; and the faults every entry can meet, told once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvoma {

/// Problems of one kind listed one by one; the rest are counted.
inline constexpr std::size_t kListedPerKind = 10;

/// The problems found, in the order they are written, and the lines that
/// describe the list.
class Findings {
 public:
  void say(const std::string& line) { text_ += line + "\n"; }
  void problem(const std::string& line) {
    ++problems_;
    say("problem: " + line);
  }
  /// Something harmless that no run suffers from: not a problem.
  void note(const std::string& line) { say("note: " + line); }
  std::size_t problems() const { return problems_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t problems_ = 0;
};

/// Problems (or notes) of one kind, found entry by entry: the first few are
/// written, the rest counted.
class ProblemGroup {
 public:
  explicit ProblemGroup(Findings& findings, bool notes = false)
      : findings_(findings), notes_(notes) {}
  void add(const std::string& line) {
    if (++count_ > kListedPerKind) return;
    if (notes_)
      findings_.note(line);
    else
      findings_.problem(line);
  }
  /// Writes how many more entries `kind` ("make copies ... refuses"), when
  /// some were not listed.
  void close(const std::string& kind);

 private:
  Findings& findings_;
  bool notes_;
  std::size_t count_ = 0;
};

/// What a fault that every entry can meet is about: two faults are one when
/// their kind and their subject (a message, a file's name) are the same.
enum class SharedKind : std::uint8_t {
  destinationLine,  ///< a word of the destination line, by its message
  destinationName,  ///< the destination an entry's command gives, by its message
  writtenFile,      ///< the file the copy writes (a FIFO, a device, ...), by its name
  printer,          ///< the print spooler
};

/// Faults that every entry can meet: each told once, in the order they were
/// first met, with how many more entries meet it. It is told in the words of
/// one entry: the one the run at the --at time picks, when that run meets
/// this fault first; else the first entry whose run meets it first; else
/// the first entry that has it behind another fault.
class SharedFaults {
 public:
  /// The entry the run at the time asked about picks, and that run in words
  /// ("the run at 01:00:00.00").
  void pickedAt(std::size_t entry, std::string run);
  /// `entry` has the fault, in the words `text`; `leads`: it is the first
  /// fault its run meets. A fault of the destination line itself, whose
  /// words name no entry, is told with the entry it is told for.
  void add(SharedKind kind, const std::string& subject, std::size_t entry, std::string text,
           bool leads);
  /// Writes each as a problem.
  void tell(Findings& findings) const;

 private:
  struct Seen {
    std::size_t entry = 0;  ///< 0: none seen
    std::string text;
  };
  struct Shared {
    SharedKind kind;
    std::string subject;
    Seen any, leading, picked;
    std::size_t entries = 0;
  };
  std::vector<Shared> shared_;
  std::size_t pickedEntry_ = 0;
  std::string pickedRun_;
};

}  // namespace kelvoma
