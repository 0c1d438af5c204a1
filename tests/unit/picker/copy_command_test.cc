// The copy command on the in-memory platform: the two joins, the bytes they
// keep, and the limit and call site of each.
#include "picker/copy_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "picker/sites.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

/// A runtime on fakes with the screen cleared, as the main sequence leaves it
/// before the command is built.
struct Bench {
  Bench() : platform(system.platform()), runtime(platform) { runtime.console().clearScreen(); }
  /// The error number and call site that `action` ends with; 0 when it returns.
  std::pair<ErrorNumber, std::uint16_t> outcome(const std::function<void()>& action) {
    try {
      action();
    } catch (const EndOfRun& end) {
      return {end.error, runtime.site()};
    }
    return {0, 0};
  }

  testing::FakePlatform system;
  platform::Platform platform;
  Runtime runtime;
};

TEST(CopyCommand, JoinsVerbEntryAndDestinationAsTheyAre) {
  const struct {
    std::string entry, destination, command;
  } cases[] = {
      {"A.SCR ", "C:\\SCREEN.DAT", "copy A.SCR C:\\SCREEN.DAT"},
      {"A.SCR", "DEST", "copy A.SCRDEST"},  // no blank is put between them
      {"", " DEST", "copy  DEST"},
      {" A ", "", "copy  A "},
      {"", "", "copy "},
      {"A\tB\n\x80\xcd ", "\x01\xff", "copy A\tB\n\x80\xcd \x01\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Bench bench;
    Text verb, command;
    buildCopyCommand(bench.runtime, c.entry, c.destination, verb, command);
    EXPECT_EQ(verb, "copy ");
    EXPECT_EQ(command, c.command);
  }
}

TEST(CopyCommand, EachJoinHasTheTextLimit) {
  const struct {
    std::size_t entry, destination;
    ErrorNumber error;
    std::uint16_t site;
  } cases[] = {
      {32762, 0, 0, 0},
      {32763, 0, 5, site::joinEntry},
      {32767, 32767, 5, site::joinEntry},
      {32762, 1, 5, site::joinDestination},
      {100, 32662, 0, 0},
      {100, 32663, 5, site::joinDestination},
      {0, 32762, 0, 0},
      {0, 32763, 5, site::joinDestination},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + " + " + std::to_string(c.destination));
    Bench bench;
    Text verb, command;
    auto [error, site] = bench.outcome([&] {
      buildCopyCommand(bench.runtime, repeat('e', c.entry), repeat('d', c.destination), verb,
                       command);
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(site, c.site);
    EXPECT_EQ(command.size(), c.error ? 0 : 5 + c.entry + c.destination);
    // Nothing is printed before the command is built.
    EXPECT_EQ(bench.system.display.rowText(1), "");
  }
}

}  // namespace
}  // namespace kelvoma
