// kelvoma-command where other users share the directories: open files and
// special files written in place, nothing a replaced file carried lost or
// widened, and no control byte of a name on the terminal. (Planted links and
// names: copy_planted_test.cc.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

constexpr uid_t kCopier = 65534;  ///< the user the hostile cases run as
constexpr uid_t kOther = 65533;   ///< another user

struct stat statOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

void giveTo(const std::string& path, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path << ": " << std::strerror(errno);
}

/// The text a shell command prints, and whether it ran; the tools used here
/// (getfacl, setfacl) come with the test packages.
bool shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[512];
  std::size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ------------------------------------------------ open files and pipes

class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir_ / "a.txt", "alpha"); }
  ScratchDir dir_;
};

// As `cat a.txt >> out.txt` would: appended, the file itself kept.
TEST_F(OpenFileTest, StandardOutputOpenForAppendingIsAppendedTo) {
  writeFile(dir_ / "out.txt", "before\n");
  const ino_t inode = statOf(dir_ / "out.txt").st_ino;
  int out = open((dir_ / "out.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(out, 0);
  std::vector<const char*> names = {"/dev/stdout", "\\DEV\\STDOUT", "/dev/fd/1", "//dev//stdout",
                                    "/DEV/FD/01"};
  // linux_only::kDescriptorLinks: Linux's own names of a descriptor.
  if (!kPortable) names.insert(names.end(), {"/proc/self/fd/1", "/proc/thread-self/fd/1"});
  std::string expected = "before\n";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    int status = runWithDescriptors(std::string("copy a.txt ") + name, dir_.path(), {{1, out}});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expected += std::string("alpha") + kOneCopied;
  }
  close(out);
  EXPECT_EQ(readFile(dir_ / "out.txt"), expected);
  EXPECT_EQ(statOf(dir_ / "out.txt").st_ino, inode);
  EXPECT_EQ(entriesOf(dir_.path()), (std::vector<std::string>{"a.txt", "out.txt"}));
}

// Standard output or error that is the destination's file, by its name or
// another hard link, replaced or written in place: the copy's messages would
// go into its data (or into a file no name shows any more), so it is refused
// and the file holds what it held and the messages.
TEST_F(OpenFileTest, StandardStreamThatIsTheDestinationIsRefused) {
  struct StreamCase {
    int stream;
    const char* destination;
    bool secondLink;  ///< out.txt has a second name, and is written in place
  };
  for (const StreamCase& c : {StreamCase{1, "out.txt", false}, StreamCase{1, "out.txt", true},
                              StreamCase{1, "link.txt", true}, StreamCase{2, "OUT.TXT", false},
                              StreamCase{2, "link.txt", true}}) {
    SCOPED_TRACE(std::to_string(c.stream) + " " + c.destination + (c.secondLink ? " linked" : ""));
    writeFile(dir_ / "out.txt", "before\n");
    unlink((dir_ / "link.txt").c_str());
    if (c.secondLink) {
      ASSERT_EQ(link((dir_ / "out.txt").c_str(), (dir_ / "link.txt").c_str()), 0);
    }
    const ino_t inode = statOf(dir_ / "out.txt").st_ino;
    int out = open((dir_ / "out.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    int status = runWithDescriptors(std::string("copy a.txt ") + c.destination, dir_.path(),
                                    {{c.stream, out}});
    close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(readFile(dir_ / "out.txt"),
              c.stream == 1
                  ? std::string("before\nFile cannot be copied onto itself\n") + kNoneCopied
                  : std::string("before\n"));
    EXPECT_EQ(statOf(dir_ / "out.txt").st_ino, inode);
  }
}

// A descriptor's own offset, and a file that has no name any more.
TEST_F(OpenFileTest, DescriptorIsWrittenAtItsOffset) {
  writeFile(dir_ / "dead.txt", "0123456789");
  int fd = open((dir_ / "dead.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
  ASSERT_EQ(unlink((dir_ / "dead.txt").c_str()), 0);
  int status = runWithDescriptors("copy a.txt /dev/fd/7", dir_.path(), {{7, fd}});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char content[16] = {};
  EXPECT_EQ(pread(fd, content, sizeof content - 1, 0), 10);
  EXPECT_STREQ(content, "012alpha89");
  close(fd);
  EXPECT_EQ(entriesOf(dir_.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(OpenFileTest, PipeReceivesTheData) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  int status = runWithDescriptors("copy a.txt /dev/stdout", dir_.path(), {{1, pipeEnds[1]}});
  close(pipeEnds[1]);
  std::string received = readToEnd(pipeEnds[0]);
  close(pipeEnds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(received, std::string("alpha") + kOneCopied);
  EXPECT_EQ(entriesOf(dir_.path()), std::vector<std::string>{"a.txt"});
}

// Reopening an open file by a link to it would write it from the start; a
// descriptor the process does not hold, or holds only for reading, is refused.
TEST_F(OpenFileTest, OtherWaysToOpenFilesAreRefused) {
  ASSERT_EQ(symlink("/dev/stdout", (dir_ / "out.lnk").c_str()), 0);
  // A link to a descriptor's link in /proc, which the kernel makes up.
  ASSERT_EQ(symlink("/proc/self/fd/8", (dir_ / "fd.lnk").c_str()), 0);
  writeFile(dir_ / "read.txt", "kept");
  int readOnly = open((dir_ / "read.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  struct Case {
    const char* line;
    const char* output;
    bool withDescriptor8;  ///< started with read.txt open as descriptor 8
  };
  const Case cases[] = {
      {"copy a.txt out.lnk", "Access denied\n", false},
      {"copy a.txt /dev/fd/8", "Access denied\n", true},
      {"copy a.txt fd.lnk", "Access denied\n", true},
      {"copy a.txt /dev/fd/9", "Path not found\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult result = runCommand({"/C", c.line}, RunOptions(dir_.path()));
    // runCommand gives no descriptor 8: start it with one.
    if (c.withDescriptor8) {
      int out[2];
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      int status = runWithDescriptors(c.line, dir_.path(), {{1, out[1]}, {8, readOnly}});
      close(out[1]);
      result.output = readToEnd(out[0]);
      close(out[0]);
      result.waitStatus = status;
    }
    EXPECT_EQ(result.output, std::string(c.output) + kNoneCopied);
    EXPECT_EQ(result.exitCode(), 1);
  }
  close(readOnly);
  EXPECT_EQ(readFile(dir_ / "read.txt"), "kept");
  EXPECT_EQ(entriesOf(dir_.path()),
            (std::vector<std::string>{"a.txt", "fd.lnk", "out.lnk", "read.txt"}));
}

// ------------------------------------------------ special files

// Nothing waits on a FIFO and nothing reads a device: each run answers at
// once (runWithDescriptors gives up after 10 s), and nothing is written.
TEST(SpecialFileTest, RefusesSpecialSourcesAndReaderlessFifo) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "alpha");
  writeFile(dir / "SCREEN.DAT", "old screen");
  ASSERT_EQ(mkfifo((dir / "feed").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "sock";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::vector<std::string> before = treeOf(dir.path());

  struct Case {
    const char* line;
    const char* output;
  };
  const Case cases[] = {
      {"copy feed SCREEN.DAT", "Cannot copy from a device - feed\n"},
      {"copy FEED", "Cannot copy from a device - FEED\n"},
      {"copy /dev/zero SCREEN.DAT", "Cannot copy from a device - /dev/zero\n"},
      {"copy \\dev\\null SCREEN.DAT", "Cannot copy from a device - \\dev\\null\n"},
      {"copy sock SCREEN.DAT", "Cannot copy from a device - sock\n"},
      {"copy a.txt pipe", "Not ready writing device - pipe\n"},
      {"copy a.txt sock", "Not ready writing device - sock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    int status = runWithDescriptors(c.line, dir.path(), {{1, out[1]}});
    close(out[1]);
    std::string output = readToEnd(out[0]);
    close(out[0]);
    ASSERT_NE(status, -1) << "the copy hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(output, std::string(c.output) + kNoneCopied);
    EXPECT_EQ(readFile(dir / "SCREEN.DAT"), "old screen");
    EXPECT_EQ(treeOf(dir.path()), before);
  }
  close(listener);
}

// ------------------------------------------------ what a replaced file keeps

/// getfacl's listing of `path`, numeric, without the comment with its name.
std::string aclOf(const std::string& path) {
  std::string text;
  EXPECT_TRUE(shell("getfacl -cn '" + path + "' 2>/dev/null", &text)) << "getfacl " << path;
  return text;
}

bool haveAclTools() {
  return shell("command -v setfacl >/dev/null && command -v getfacl >/dev/null");
}

// The copying user owns the directory and the file, as in his home; the
// copy runs as that user, who may set every bit and attribute of his own.
class KeptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    if (!canRunUnprivileged(dir_.path())) GTEST_SKIP() << "cannot run as user 65534";
    ASSERT_EQ(mkdir((dir_ / "home").c_str(), 0755), 0);
    giveTo(dir_ / "home", kCopier, kCopier);
    writeFile(dir_ / "home/new.scr", "new screen");
    giveTo(dir_ / "home/new.scr", kCopier, kCopier);
    writeFile(dir_ / "home/SCREEN.DAT", "old screen", 0640);
    giveTo(dir_ / "home/SCREEN.DAT", kCopier, kCopier);
  }
  RunResult copy() {
    return runLine("copy new.scr SCREEN.DAT", RunOptions(dir_ / "home").asUnprivileged());
  }
  std::string screen() const { return dir_ / "home/SCREEN.DAT"; }

  ScratchDir dir_;
};

TEST_F(KeptTest, SetIdBitsAreKept) {
  int round = 0;
  for (mode_t mode : {04755, 02750, 06711, 01644}) {
    SCOPED_TRACE(mode);
    const std::string content = "screen " + std::to_string(++round);
    writeFile(dir_ / "home/new.scr", content);
    giveTo(dir_ / "home/new.scr", kCopier, kCopier);
    ASSERT_EQ(chmod(screen().c_str(), mode), 0);
    EXPECT_EQ(copy().output, kOneCopied);
    EXPECT_EQ(readFile(screen()), content);
    EXPECT_EQ(statOf(screen()).st_mode & 07777, mode);
    EXPECT_EQ(statOf(screen()).st_uid, kCopier);
  }
}

TEST_F(KeptTest, AclIsKeptAndGroupGetsNoMore) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kExtendedAttributes;
#endif
  if (!haveAclTools()) GTEST_SKIP() << "setfacl/getfacl missing (Debian package acl)";
  // The owning group has nothing; the mask (shown as the group bits) is rw.
  if (!shell("setfacl -m u:65533:rw,g::-,o::- '" + screen() + "' 2>/dev/null")) {
    GTEST_SKIP() << "the file system of " << screen() << " has no ACLs";
  }
  const std::string before = aclOf(screen());
  EXPECT_EQ(copy().output, kOneCopied);
  EXPECT_EQ(readFile(screen()), "new screen");
  EXPECT_EQ(aclOf(screen()), before);
  EXPECT_NE(before.find("group::---"), std::string::npos) << before;
}

// A default ACL of the directory would give the new file entries that the
// old one did not have; they are taken away again.
TEST_F(KeptTest, DirectoryDefaultAclGivesNothing) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kExtendedAttributes;
#endif
  if (!haveAclTools()) GTEST_SKIP() << "setfacl/getfacl missing (Debian package acl)";
  if (!shell("setfacl -d -m u:65533:rwx '" + dir_.path() + "/home' 2>/dev/null")) {
    GTEST_SKIP() << "the file system of " << dir_.path() << " has no ACLs";
  }
  const std::string before = aclOf(screen());
  EXPECT_EQ(before.find("user:65533"), std::string::npos) << before;
  EXPECT_EQ(copy().output, kOneCopied);
  EXPECT_EQ(aclOf(screen()), before);
  EXPECT_EQ(statOf(screen()).st_mode & 07777, 0640u);
}

TEST_F(KeptTest, ExtendedAttributesAreKept) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kExtendedAttributes;
#endif
  const std::string binary("\x00\x01\xff value", 9);
  if (setxattr(screen().c_str(), "user.comment", "noon", 4, 0) != 0) {
    GTEST_SKIP() << "no user.* attributes on " << dir_.path() << ": " << std::strerror(errno);
  }
  ASSERT_EQ(setxattr(screen().c_str(), "user.binary", binary.data(), binary.size(), 0), 0);
  ASSERT_EQ(setxattr((dir_ / "home/new.scr").c_str(), "user.source", "x", 1, 0), 0);
  EXPECT_EQ(copy().output, kOneCopied);
  EXPECT_EQ(readFile(screen()), "new screen");
  char value[64] = {};
  EXPECT_EQ(getxattr(screen().c_str(), "user.comment", value, sizeof value), 4);
  EXPECT_STREQ(value, "noon");
  EXPECT_EQ(getxattr(screen().c_str(), "user.binary", value, sizeof value),
            static_cast<ssize_t>(binary.size()));
  EXPECT_EQ(std::string(value, binary.size()), binary);
  EXPECT_LT(getxattr(screen().c_str(), "user.source", value, sizeof value), 0);
}

// A file whose owner or group a new file could not be given (another owner,
// a group the copying user is not in) is written in place, as cp writes it:
// it keeps its owner, group and mode, and no other file appears.
TEST_F(KeptTest, OwnerOrGroupThatCannotBeKeptIsWrittenInPlace) {
  struct Case {
    uid_t owner;
    gid_t group;
  };
  for (Case c : {Case{kOther, kOther}, Case{kCopier, kOther}}) {
    SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group));
    giveTo(screen(), c.owner, c.group);
    ASSERT_EQ(chmod(screen().c_str(), 0662), 0);
    const std::vector<std::string> before = treeOf(dir_.path());
    const ino_t inode = statOf(screen()).st_ino;
    RunResult result = copy();
    EXPECT_EQ(result.output, kOneCopied);
    EXPECT_EQ(readFile(screen()), "new screen");
    EXPECT_EQ(statOf(screen()).st_ino, inode);
    EXPECT_EQ(statOf(screen()).st_uid, c.owner);
    EXPECT_EQ(statOf(screen()).st_gid, c.group);
    EXPECT_EQ(statOf(screen()).st_mode & 07777, 0662u);
    EXPECT_EQ(treeOf(dir_.path()), before);
  }
}

// An extended attribute a new file could not be given (one of the system's,
// which only root sets; a user one of a file its owner may not read) keeps
// the file where it is: it is written in place, and keeps the attribute.
TEST_F(KeptTest, AttributesThatCannotBeKeptAreWrittenInPlace) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kExtendedAttributes;
#endif
  const struct {
    const char* attribute;
    mode_t mode;
  } kCases[] = {{"security.kelvoma", 0640}, {"user.comment", 0200}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.attribute);
    writeFile(screen(), "old screen", c.mode);
    giveTo(screen(), kCopier, kCopier);
    ASSERT_EQ(chmod(screen().c_str(), c.mode), 0);
    if (setxattr(screen().c_str(), c.attribute, "noon", 4, 0) != 0)
      GTEST_SKIP() << "no " << c.attribute << " on " << dir_.path() << ": " << std::strerror(errno);
    const ino_t inode = statOf(screen()).st_ino;
    EXPECT_EQ(copy().output, kOneCopied);
    EXPECT_EQ(readFile(screen()), "new screen");
    EXPECT_EQ(statOf(screen()).st_ino, inode);
    char value[8] = {};
    EXPECT_EQ(getxattr(screen().c_str(), c.attribute, value, sizeof value), 4);
    ASSERT_EQ(unlink(screen().c_str()), 0);
  }
}

/// The inode flags of `path` that chattr sets (FS_IOC_GETFLAGS).
unsigned flagsOf(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path << ": " << std::strerror(errno);
  close(fd);
  return static_cast<unsigned>(flags) & (FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL);
}

/// Sets those flags of `path` (keeping the file system's own); false where
/// its file system has no such flags.
bool setFlags(const std::string& path, unsigned flags) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int value = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &value) == 0;
  value = static_cast<int>(
      (static_cast<unsigned>(value) & ~unsigned{FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL}) |
      flags);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &value) == 0;
  close(fd);
  return done;
}

// lsattr's +d +A +S are kept by the replace (a new file, which gets them
// while it is empty), and those a new file would get from its directory but
// the old one lacked are not added.
TEST_F(KeptTest, InodeFlagsAreKept) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kInodeFlags;
#endif
  struct Case {
    const char* what;
    unsigned file;
    unsigned directory;
  };
  const Case cases[] = {
      {"+d +A +S", FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL, 0},
      {"+A, in a directory of +d +S", FS_NOATIME_FL, FS_NODUMP_FL | FS_SYNC_FL},
      {"none, in a directory of +d +A +S", 0, FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!setFlags(screen(), c.file) || !setFlags(dir_ / "home", c.directory)) {
      GTEST_SKIP() << "no inode flags on the file system of " << dir_.path();
    }
    const ino_t inode = statOf(screen()).st_ino;
    EXPECT_EQ(copy().output, kOneCopied);
    EXPECT_EQ(readFile(screen()), "new screen");
    EXPECT_NE(statOf(screen()).st_ino, inode) << "written in place, not replaced";
    EXPECT_EQ(flagsOf(screen()), c.file);
    EXPECT_EQ(entriesOf(dir_ / "home"), (std::vector<std::string>{"SCREEN.DAT", "new.scr"}));
  }
}

// Inside a user namespace that maps no id (`unshare -U`) every owner shows as
// the overflow id, the copying user's own too: no file is taken for the
// user's, so none is given a new owner, nor written when it is a stranger's
// in a sticky directory, nor read when a stranger's case variant stands
// there for a source.
TEST(UnmappedOwnerTest, IsNeverTakenForTheUser) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kIdMaps;
#endif
  ScratchDir dir;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (!canRunUnprivileged(dir.path())) GTEST_SKIP() << "cannot run as user 65534";
  struct Case {
    const char* what;
    mode_t directoryMode;
    const char* line;
    uid_t owner;  ///< of SCREEN.DAT, mode 0666
    gid_t group;
    bool asRoot;  ///< the copying user is the namespace's root (`unshare -r`)
    const char* output;
    bool written;  ///< in place
  };
  const char* denied = "Access denied\n        0 file(s) copied\n";
  const Case cases[] = {
      {"another user's file", 0777, "copy new.scr SCREEN.DAT", kOther, kOther, false, kOneCopied,
       true},
      {"the user's own file", 0777, "copy new.scr SCREEN.DAT", kCopier, kCopier, false, kOneCopied,
       true},
      // Root there may give a file any owner the namespace maps, and no other.
      {"another user's file of the user's group, copied as root", 0777, "copy new.scr SCREEN.DAT",
       kOther, kCopier, true, kOneCopied, true},
      {"another user's file in a sticky directory", 01777, "copy new.scr SCREEN.DAT", kOther,
       kOther, false, denied, false},
      {"another user's source variant in a sticky directory", 01777, "copy NEW.SCR OUT.DAT",
       kCopier, kCopier, false, denied, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir place;
    ASSERT_EQ(chmod(place.path().c_str(), c.directoryMode), 0);
    writeFile(place / "new.scr", "new screen");
    giveTo(place / "new.scr", kOther, kOther);
    writeFile(place / "SCREEN.DAT", "old screen", 0666);
    giveTo(place / "SCREEN.DAT", c.owner, c.group);
    ASSERT_EQ(chmod((place / "SCREEN.DAT").c_str(), 0666), 0);
    const ino_t inode = statOf(place / "SCREEN.DAT").st_ino;
    RunOptions options = RunOptions(place.path()).asUnprivileged().inUnmappedUserNamespace();
    if (c.asRoot) options.asRootOfUserNamespace();
    RunResult result = runLine(c.line, options);
    if (result.exitCode() == 126) GTEST_SKIP() << "no user namespace for user 65534";
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(readFile(place / "SCREEN.DAT"), c.written ? "new screen" : "old screen");
    EXPECT_EQ(statOf(place / "SCREEN.DAT").st_ino, inode);
    EXPECT_EQ(statOf(place / "SCREEN.DAT").st_uid, c.owner);
    EXPECT_EQ(statOf(place / "SCREEN.DAT").st_gid, c.group);
    EXPECT_EQ(statOf(place / "SCREEN.DAT").st_mode & 07777, 0666u);
    EXPECT_EQ(entriesOf(place.path()), (std::vector<std::string>{"SCREEN.DAT", "new.scr"}));
  }
}

// A link to no file makes its file where it leads, as `echo x > LINK` does:
// the copy is judged by the directory the file is made in, not by the
// link's own.
TEST(LinkToNoFileTest, IsJudgedByTheDirectoryItLeadsTo) {
  ScratchDir dir;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (!canRunUnprivileged(dir.path())) GTEST_SKIP() << "cannot run as user 65534";
  struct Case {
    const char* what;
    const char* target;  ///< of links/DANGLE, a directory 0755 of root's
    const char* output;
    const char* made;  ///< the file that then holds the copy, or nullptr
  };
  const Case cases[] = {
      {"into a directory the user may write", "../open/NEW", kOneCopied, "open/NEW"},
      {"through a second link", "CHAIN", kOneCopied, "open/CHAINED"},
      {"into a directory the user may not write", "../closed/NEW",
       "Access denied\n        0 file(s) copied\n", nullptr},
      {"into a directory that is not there", "../open/missing/NEW",
       "Path not found\n        0 file(s) copied\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir place;
    ASSERT_EQ(mkdir((place / "links").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((place / "open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((place / "open").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((place / "closed").c_str(), 0755), 0);
    ASSERT_EQ(symlink(c.target, (place / "links/DANGLE").c_str()), 0);
    ASSERT_EQ(symlink("../open/CHAINED", (place / "links/CHAIN").c_str()), 0);
    writeFile(place / "S.SCR", "new screen", 0640);
    giveTo(place / "S.SCR", kCopier, kCopier);
    const std::vector<std::string> before = treeOf(place.path());
    RunResult result = runLine("copy S.SCR LINKS\\DANGLE",
                               RunOptions(place.path()).asUnprivileged().withUmask(022));
    EXPECT_EQ(result.output, c.output);
    if (c.made == nullptr) {
      EXPECT_EQ(treeOf(place.path()), before);
      continue;
    }
    EXPECT_EQ(treeOf(place.path()), withName(before, c.made));
    EXPECT_EQ(readFile(place / c.made), "new screen");
    EXPECT_EQ(statOf(place / c.made).st_uid, kCopier);
    EXPECT_EQ(statOf(place / c.made).st_mode & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(statOf(place / "links/DANGLE").st_mode));
  }
}

// The write open of a running program fails (ETXTBSY) after the kernel has
// granted it; the file is replaced by a new one as any other.
TEST(RunningProgramTest, IsReplaced) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "alpha");
  writeFile(dir / "prog", readFile("/bin/sleep"), 0755);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl((dir / "prog").c_str(), "prog", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the program runs, its file is open for writing nowhere; wait for the exec.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (readFile("/proc/" + std::to_string(pid) + "/comm") != "prog\n" &&
         std::chrono::steady_clock::now() < giveUp) {
    usleep(1000);
  }
  RunResult result = runLine("copy a.txt PROG", RunOptions(dir.path()));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(readFile(dir / "prog"), "alpha");
  EXPECT_EQ(statOf(dir / "prog").st_mode & 07777, 0755u);
}

// ------------------------------------------------ a file mounted over

// A file mounted over another name is written in place: both names show the copy.
TEST(MountedFileTest, BindMountedDestinationIsWrittenInPlace) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << linux_only::kBindMounts;
#endif
  ScratchDir dir;
  writeFile(dir / "new.scr", "new screen");
  writeFile(dir / "SCREEN.DAT", "under");
  writeFile(dir / "other.dat", "old screen");
  std::string text = reportOfChild([&] {
    if (!enterOwnMountNamespace() ||
        mount((dir / "other.dat").c_str(), (dir / "SCREEN.DAT").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
      return std::string("skip");
    }
    RunResult result = runLine("copy new.scr SCREEN.DAT", RunOptions(dir.path()));
    std::string seen = result.output + "|" + readFile(dir / "SCREEN.DAT") + "|" +
                       readFile(dir / "other.dat") + "|";
    for (const std::string& name : entriesOf(dir.path())) seen += name + " ";
    return seen;
  });
  if (text == "skip") GTEST_SKIP() << "cannot bind-mount in a mount namespace of its own";
  EXPECT_EQ(text, std::string(kOneCopied) + "|new screen|new screen|SCREEN.DAT new.scr other.dat ");
}

// ------------------------------------------------ names on the terminal

struct EchoCase {
  std::string line;
  std::string output;
  std::string locale = "C.UTF-8";
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << printable(c.line); }

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

// The names come back with every control byte visible, and nothing else changed.
TEST_P(EchoTest, ControlBytesOfNamesAreShownVisibly) {
  const EchoCase& c = GetParam();
  ScratchDir dir;
  writeFile(dir / "a.txt", "alpha");
  writeFile(dir / "Twin\x1b[1m", "1");
  writeFile(dir / "TWIN\x1b[1m", "2");
  RunResult result = runLine(c.line, RunOptions(dir.path()).withEnv("LC_ALL=" + c.locale));
  EXPECT_EQ(result.output, c.output + "\n" + kNoneCopied);
  for (char byte : result.output) {
    auto value = static_cast<unsigned char>(byte);
    EXPECT_TRUE(byte == '\n' || (value >= 0x20 && value != 0x7f && (value < 0x80 || value > 0x9f)))
        << "byte " << static_cast<int>(value);
  }
  EXPECT_EQ(result.output.find("\xc2\x9b"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EchoTest,
    ::testing::Values(EchoCase{"copy \x1b]2;owned\x07 x", "File not found - <ESC>]2;owned<BEL>"},
                      EchoCase{"copy \x1b[2J\x1b[31mred", "File not found - <ESC>[2J<ESC>[31mred"},
                      EchoCase{"copy \x9b"
                               "2J\x9d"
                               "0;t\x9c",
                               "File not found - <9B>2J<9D>0;t<9C>"},
                      EchoCase{"copy \xc2\x9b"
                               "2J\xc2\x85",
                               "File not found - <C2><9B>2J<C2><85>"},
                      EchoCase{"copy caf\xc3\xa9\x7f", "File not found - caf\xc3\xa9<DEL>"},
                      // Outside a UTF-8 locale no byte of 128 or above goes out as it is.
                      EchoCase{"copy caf\xc3\xa9\x7f", "File not found - caf<C3><A9><DEL>", "C"},
                      EchoCase{"copy a.txt b \x1b[?1049h", "Too many parameters - <ESC>[?1049h"},
                      EchoCase{"copy twin\x1b[1M", "Ambiguous file name - twin<ESC>[1M"},
                      EchoCase{"copy a.txt twin\x1b[1M", "Ambiguous file name - twin<ESC>[1M"}),
    [](const auto& info) { return caseName(info.index, info.param.line); });

}  // namespace
}  // namespace kelvoma::command::testing
