// Where /proc/self/exe cannot be read (a system without /proc, or one that
// refuses the link), kelvoma finds its own file, and the kelvoma-command
// beside it, from argv[0]: a path as it stands, a relative one against the
// directory kelvoma started in, a bare name through PATH in order, an empty
// entry of PATH being the current directory. The call shim fails every
// readlink kelvoma makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kelvoma::e2e {
namespace {

#ifdef KELVOMA_CALL_SHIM
constexpr const char* kCallShim = KELVOMA_CALL_SHIM;
#else
constexpr const char* kCallShim = nullptr;
#endif

TEST(OwnPath, WithoutProcTheInterpreterBesideKelvomaIsFoundFromItsName) {
  if (kCallShim == nullptr)
    GTEST_SKIP() << "no call shim in this build (a sanitized runtime must be loaded first)";
  const struct {
    const char* name;
    std::string argv0;  ///< "DIR" stands for the scratch directory
    std::string path;   ///< PATH; "DIR" as in argv0
    bool startsInBin;   ///< kelvoma starts in DIR/bin, with -C DIR
  } kCases[] = {
      {"a bare name, on the third entry of PATH", "kelvoma", "/nonexistent:DIR/empty:DIR/bin",
       false},
      {"a bare name, on an empty entry of PATH", "kelvoma", "/nonexistent:", true},
      {"a relative path", "./kelvoma", "/nonexistent", true},
      {"an absolute path", "DIR/bin/kelvoma", "/nonexistent", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const auto inScratch = [&](std::string text) {
      for (std::size_t at; (at = text.find("DIR")) != std::string::npos;)
        text.replace(at, 3, scratch.path());
      return text;
    };
    scratch.write("kelvoma.cfg", "1\r\nA.SCR \r\nSCREEN.DAT\r\n");
    scratch.write("A.SCR", "new screen");
    scratch.write("SCREEN.DAT", "old screen");
    ASSERT_EQ(::mkdir(scratch.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scratch.file("empty").c_str(), 0755), 0);
    // A copy of kelvoma in bin/ (a link would lead back to the build's,
    // links being followed), and beside it an interpreter that only
    // records what it is given: the real one stays where the build put it.
    scratch.write("bin/kelvoma", readFile(KELVOMA_BIN), true);
    ASSERT_EQ(::symlink(scratch.recorder().c_str(), scratch.file("bin/kelvoma-command").c_str()),
              0);
    Options options = kelvomaOptions(
        scratch, {std::string("LD_PRELOAD=") + kCallShim, "KELVOMA_FAIL=kelvoma:readlink:1+:EACCES",
                  "PATH=" + inScratch(c.path)});
    options.fakeTime.clear();
    options.argv = {inScratch(c.argv0)};
    if (c.startsInBin) {
      options.workingDirectory = scratch.file("bin");
      options.argv.insert(options.argv.end(), {"-C", scratch.path()});
    }
    options.stdinPath = "/dev/null";
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), 0) << scratch.read("out");
    EXPECT_EQ(scratch.read("args"), "/C\ncopy A.SCR SCREEN.DAT\n");
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
  }
}

}  // namespace
}  // namespace kelvoma::e2e
