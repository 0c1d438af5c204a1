// cmd.exe's operators in a command line: separators, the pipe and the
// redirections found outside double quotes, a caret taking the byte after
// it as itself, each with what it applies to.
#include "common/cmd_operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoma {
namespace {

using Kind = CmdOperator::Kind;

/// The operators of a line, each as "TEXT[HANDLE]=OPERAND".
std::vector<std::string> summary(std::string_view line) {
  std::vector<std::string> said;
  for (const CmdOperator& found : cmdOperatorsOf(line)) {
    std::string kind;
    switch (found.kind) {
      case Kind::separator:
        kind = "then";
        break;
      case Kind::pipe:
        kind = "pipe";
        break;
      case Kind::input:
        kind = "in";
        break;
      case Kind::output:
        kind = "out";
        break;
      case Kind::append:
        kind = "add";
        break;
      case Kind::handleCopy:
        kind = "dup";
        break;
    }
    said.push_back(kind + " " + found.text + std::to_string(found.handle) + "=" + found.operand);
  }
  return said;
}

TEST(CmdOperators, FoundOutsideQuotesWithWhatTheyApplyTo) {
  const struct {
    const char* line;
    std::vector<std::string> said;
    bool separator;
  } cases[] = {
      {"copy A.SCR SCREEN.DAT", {}, false},
      {"copy NEW.SCR DEST & echo INJECTED> PWNED.TXT & rem ",
       {"then &1=echo INJECTED", "out >1=PWNED.TXT", "then &1=rem"},
       true},
      {"copy A B && del C", {"then &&1=del C"}, true},
      {"copy A B || del C", {"then ||1=del C"}, true},
      {"copy A B | more", {"pipe |1=more"}, false},
      {"copy A SCREEN.DAT >NUL", {"out >1=NUL"}, false},
      {"copy A B >> LOG.TXT", {"add >>1=LOG.TXT"}, false},
      {"copy A B 2>NUL", {"out 2>2=NUL"}, false},
      {"copy A B2>NUL", {"out >1=NUL"}, false},  // a digit inside a word is no handle
      {"copy A B > NUL 2>&1", {"out >1=NUL", "dup 2>2=&1"}, false},
      {"copy A B <IN.TXT", {"in <0=IN.TXT"}, false},
      {"copy A B >\"MY LOG.TXT\"", {"out >1=MY LOG.TXT"}, false},
      {"copy \"A&B.SCR\" \"C|D\" \"<>\"", {}, false},  // inside quotes
      {"copy A^&B C^|D", {}, false},                   // a caret takes the next byte as itself
      {"copy A B & echo a^&b | more", {"then &1=echo a^&b", "pipe |1=more"}, true},
      {"2>NUL copy A B", {"out 2>2=NUL"}, false},     // a handle at the line's start
      {"copy A B\t2>\tNUL", {"out 2>2=NUL"}, false},  // tabs are blanks
      {"copy A B 2>>ERR.TXT", {"add 2>>2=ERR.TXT"}, false},
      {"copy A B <&3", {"dup <0=&3"}, false},
      {"copy A B >LOG^&X.TXT", {"out >1=LOG&X.TXT"}, false},
      {"copy A B >\"A B\"C", {"out >1=A BC"}, false},
      // The handle digit of a redirection after a separator is not part of
      // the second command's words.
      {"copy A B & more 2>NUL", {"then &1=more", "out 2>2=NUL"}, true},
      {"copy A B >", {"out >1="}, false},
      {"copy A B &", {"then &1="}, true},
      {"copy A B ^", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(summary(c.line), c.said);
    EXPECT_EQ(holdsCmdSeparator(c.line), c.separator);
  }
}

}  // namespace
}  // namespace kelvoma
