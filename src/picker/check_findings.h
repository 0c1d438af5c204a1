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

/// Problems of one kind, found entry by entry: the first few are written,
/// the rest counted.
class ProblemGroup {
 public:
  explicit ProblemGroup(Findings& findings) : findings_(findings) {}
  void add(const std::string& line) {
    if (++count_ <= kListedPerKind) findings_.problem(line);
  }
  /// Writes how many more entries `kind` ("make copies ... refuses"), when
  /// some were not listed.
  void close(const std::string& kind);

 private:
  Findings& findings_;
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

/// Faults that every entry can meet: each told once, with the first entry
/// that meets it and how many more do, in the order they were first met.
class SharedFaults {
 public:
  void add(SharedKind kind, const std::string& subject, std::size_t entry, std::string text);
  /// Writes each as a problem.
  void tell(Findings& findings) const;

 private:
  struct Shared {
    SharedKind kind;
    std::string subject;
    std::size_t firstEntry = 0;
    std::string firstText;
    std::size_t more = 0;
  };
  std::vector<Shared> shared_;
};

}  // namespace kelvoma
