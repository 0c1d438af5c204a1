// The preview of a copy on a real directory, as kelvoma-command's own plan
// of it: sources found as it finds them (backslashes, any case), the
// commands it refuses with its own messages, and what a copy writes.
#include "platform/posix/copy_preview.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

// Creates a one-byte file. A failed ASSERT here records the failure but returns only from this
// function, so the calling test goes on.
void writeFile(const std::string& name, mode_t mode = 0644) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

TEST(CopyPreview, FindsNamesAsTheInterpreterDoes) {
  ScratchDirectory scratch("kelvoma-preview");
  ASSERT_EQ(::mkdir("screens", 0755), 0);
  writeFile("screens/noon.scr");
  writeFile("screens/high noon.scr");
  writeFile("SCREEN.DAT");
  // Drive Q is the scratch directory; drive Z is mapped by nothing.
  const std::string here = std::filesystem::current_path();
  ASSERT_EQ(::setenv("KELVOMA_DRIVE_Q", here.c_str(), 1), 0);
  ASSERT_EQ(::unsetenv("KELVOMA_DRIVE_Z"), 0);
  ASSERT_EQ(::mkdir("OUT", 0755), 0);
  ASSERT_EQ(::mkdir("RO", 0755), 0);
  writeFile("RO/SCREEN.DAT");
  writeFile("LOCKED.DAT", 0444);
  ASSERT_EQ(::chmod("RO", 0555), 0);
  const bool root = ::geteuid() == 0;  // root passes every permission check

  using Writes = CopyPreview::Writes;
  // The first fault's message as kelvoma-command prints it ("" for none),
  // and what a copy that runs writes.
  const struct {
    const char* command;
    const char* message;
    Writes writes;
    const char* writesName;  ///< how the written file's path ends
  } kCases[] = {
      {"copy SCREENS\\NOON.SCR SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR", "", Writes::newFile, "/noon.scr"},
      {"copy SCREENS\\NOON.SCR OUT\\", "", Writes::newFile, "/OUT/noon.scr"},
      {"copy SCREENS\\NOON.SCR OUT", "", Writes::newFile, "/OUT/noon.scr"},
      {"copy SCREENS\\GONE.SCR SCREEN.DAT", "File not found - SCREENS\\GONE.SCR",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS SCREEN.DAT", "File not found - SCREENS", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NONE\\SCREEN.DAT", "Path not found", Writes::unknown, ""},
      {"copy screens\\NOON.SCR NONE\\", "Path not found", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR /dev/null", "", Writes::device, "/dev/null"},
      {"copy SCREENS\\NOON.SCR PIPE", "", Writes::fifo, "/PIPE"},
      {"copy SCREENS\\NOON.SCR RO\\SCREEN.DAT", root ? "" : "Access denied",
       root ? Writes::replacesFile : Writes::unknown, root ? "/RO/SCREEN.DAT" : ""},
      {"copy SCREENS\\NOON.SCR LOCKED.DAT", root ? "" : "Access denied",
       root ? Writes::replacesFile : Writes::unknown, root ? "/LOCKED.DAT" : ""},
      {"copy \"SCREENS\\HIGH NOON.SCR\" SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy /b SCREENS\\NOON.SCR SCREEN.DAT /V /Y", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR+SCREENS\\GONE.SCR SCREEN.DAT", "File not found - SCREENS\\GONE.SCR",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREEN.DAT+SCREENS\\NOON.SCR", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy Q:\\SCREENS\\NOON.SCR Q:SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy Z:\\SCREENS\\NOON.SCR SCREEN.DAT", "Invalid drive specification", Writes::replacesFile,
       "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR Z:\\SCREEN.DAT", "Invalid drive specification", Writes::unknown, ""},
      // The same file by any name.
      {"copy SCREEN.DAT screen.dat", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy TWIN.DAT HARD.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      // A file with a second name is written in place.
      {"copy SCREENS\\NOON.SCR HARD.DAT", "", Writes::overwritesFile, "/HARD.DAT"},
      {"copy SCREENS\\NOON.SCR NUL", "", Writes::discards, ""},
      {"copy SCREENS\\NOON.SCR sub\\nul.dat", "", Writes::discards, ""},
      {"copy SCREENS\\NOON.SCR con", "", Writes::standardOutput, ""},
      {"copy SCREENS\\NOON.SCR COM2", "Not ready writing device - COM2", Writes::unknown, ""},
      {"copy NUL SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy CON SCREEN.DAT", "Cannot copy from a device - CON", Writes::replacesFile,
       "/SCREEN.DAT"},
      {"copy /proc/self/status SCREEN.DAT", "Cannot copy from a device - /proc/self/status",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREEN.DAT LINK.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREEN.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR SCREENS", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREEN.DAT /dev/stdout", "", Writes::openDescriptor, "descriptor 1"},
      // A join onto its first part by another of its names adds to it in place.
      {"copy TWIN.DAT+SCREEN.DAT HARD.DAT", "", Writes::overwritesFile, "/HARD.DAT"},
      {"copy SCREEN.DAT+TWIN.DAT HARD.DAT", "File cannot be copied onto itself", Writes::unknown,
       ""},
      // The file a link to no file makes is where the link leads.
      {"copy SCREEN.DAT DANGLING.DAT", "", Writes::newFile, "/NOWHERE.DAT"},
      {"copy ", "Required parameter missing", Writes::unknown, ""},
      {"copy A B C", "Too many parameters - C", Writes::unknown, ""},
      {"copy A B /Q", "Invalid switch - /Q", Writes::unknown, ""},
      // A line end inside the command is refused whole, as kelvoma-command refuses it.
      {"copy SCREENS\\NOON.SCR \nSCREEN.DAT", "Syntax error", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR \rSCREEN.DAT", "Syntax error", Writes::unknown, ""},
  };
  ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
  writeFile("TWIN.DAT");
  ASSERT_EQ(::link("TWIN.DAT", "HARD.DAT"), 0);
  ASSERT_EQ(::symlink("SCREEN.DAT", "LINK.DAT"), 0);
  ASSERT_EQ(::symlink("NOWHERE.DAT", "DANGLING.DAT"), 0);
  PosixCopyPreviewer previewer;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.faults.empty() ? "" : preview.faults.front().message, c.message);
    EXPECT_EQ(preview.writes, c.writes);
    EXPECT_TRUE(preview.writesName.ends_with(c.writesName)) << preview.writesName;
  }
  // What the copy ends with should the FIFO have no reader, named as the
  // interpreter names it.
  EXPECT_EQ(previewer.preview("copy SCREENS\\NOON.SCR PIPE").notTakenMessage,
            "Not ready writing device - PIPE");
  EXPECT_TRUE(std::filesystem::is_fifo("PIPE")) << "the preview opened nothing";
  EXPECT_FALSE(std::filesystem::exists("NOWHERE.DAT")) << "the preview made nothing";
  ::unsetenv("KELVOMA_DRIVE_Q");
}

/// The first fault of the preview of `command`: its reason and the path it
/// names. With `unprivileged`, and when the tests run as root, the preview
/// runs in a child as the user nobody (65534), for whom the rights are
/// checked; none when that user cannot be taken.
std::optional<std::pair<Refusal, std::string>> firstReason(const std::string& command,
                                                           bool unprivileged) {
  auto reasonOf = [&command] {
    PosixCopyPreviewer previewer;
    CopyPreview preview = previewer.preview(command);
    if (preview.faults.empty()) return std::pair(Refusal::none, std::string("no fault"));
    return std::pair(preview.faults.front().reason, preview.faults.front().reasonPath);
  };
  if (!unprivileged || ::geteuid() != 0) return reasonOf();
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    const auto [reason, path] = reasonOf();
    const std::string said = std::to_string(static_cast<int>(reason)) + " " + path;
    _exit(::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.find(' ') == std::string::npos)
    return std::nullopt;
  return std::pair(static_cast<Refusal>(std::stoi(said.substr(0, said.find(' ')))),
                   said.substr(said.find(' ') + 1));
}

/// Sets the inode flag `flag` on `name` while it lives (false when the file
/// system or the process cannot), and takes it off again.
class InodeFlag {
 public:
  InodeFlag(const char* name, int flag) : fd_(::open(name, O_RDONLY | O_CLOEXEC)), flag_(flag) {
    int flags = 0;
    set_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= flag_, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~InodeFlag() {
    int flags = 0;
    if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~flag_;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;
  bool set() const { return set_; }

 private:
  int fd_;
  int flag_;
  bool set_ = false;
};

// The reason the plan gives for each destination it refuses, and the file or
// directory it names: the words of the check follow from it.
TEST(CopyPreview, NamesWhyTheDestinationIsRefused) {
  ScratchDirectory scratch("kelvoma-preview-reasons");
  const bool root = ::geteuid() == 0;
  // Open to the user a root run checks the rights of.
  ASSERT_EQ(::chmod(".", 0755), 0);
  ASSERT_EQ(::mkdir("screens", 0755), 0);
  writeFile("screens/noon.scr");
  ASSERT_EQ(::mkdir("RO", 0555), 0);
  writeFile("LOCKED.DAT", 0444);
  ASSERT_EQ(::mkdir("OUT", 0755), 0);
  ASSERT_EQ(::mkdir("OUT/noon.scr", 0755), 0);
  ASSERT_EQ(::mkdir("STICKY", 01777), 0);
  ASSERT_EQ(::chmod("STICKY", 01777), 0);
  writeFile("STICKY/THEIRS.DAT", 0666);
  const bool othersFile = root && ::chown("STICKY/THEIRS.DAT", 65534, 65534) == 0;
  const struct {
    const char* command;
    bool unprivileged;  ///< the rights of a user who is not root
    bool applies;
    Refusal reason;
    const char* path;  ///< how the path it names ends
  } kCases[] = {
      {"copy SCREENS\\NOON.SCR RO\\NEW.DAT", true, true, Refusal::directoryNotWritable, "/RO"},
      {"copy SCREENS\\NOON.SCR LOCKED.DAT", true, true, Refusal::fileNotWritable, "/LOCKED.DAT"},
      {"copy SCREENS\\NOON.SCR OUT", false, true, Refusal::isDirectory, "/OUT/noon.scr"},
      {"copy SCREENS\\NOON.SCR STICKY\\THEIRS.DAT", false, othersFile, Refusal::stickyDirectory,
       "/STICKY/THEIRS.DAT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    if (!c.applies) continue;
    std::optional<std::pair<Refusal, std::string>> found = firstReason(c.command, c.unprivileged);
    if (!found) {
      ADD_FAILURE() << "the preview could not run as another user";
      continue;
    }
    EXPECT_EQ(found->first, c.reason);
    EXPECT_TRUE(found->second.ends_with(c.path)) << found->second;
  }
}

// The guarantees only Linux's forms keep: the portable build reads what
// POSIX gives, and Linux gives it no more.
#ifdef KELVOMA_PORTABLE
constexpr bool kPortable = true;
#else
constexpr bool kPortable = false;
#endif

// An append-only destination (chattr +a) cannot be replaced or written over.
TEST(CopyPreview, AnAppendOnlyDestinationIsLocked) {
  if (kPortable)
    GTEST_SKIP() << "chattr's inode flags are read with Linux's ioctl; the portable form reads "
                    "st_flags, which Linux does not have";
  ScratchDirectory scratch("kelvoma-preview-append");
  ASSERT_EQ(::mkdir("screens", 0755), 0);
  writeFile("screens/noon.scr");
  writeFile("APPENDS.DAT");
  InodeFlag appendOnly("APPENDS.DAT", FS_APPEND_FL);
  if (!appendOnly.set()) GTEST_SKIP() << "no append-only flag here (file system or rights)";
  std::optional<std::pair<Refusal, std::string>> found =
      firstReason("copy SCREENS\\NOON.SCR APPENDS.DAT", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, Refusal::fileLocked);
  EXPECT_TRUE(found->second.ends_with("/APPENDS.DAT")) << found->second;
}

// `kelvoma > D1`: the interpreter the run starts has kelvoma's standard
// output and error, so the check, which has them too, says what the copy
// says of a destination that is one of them, by any of its names.
TEST(CopyPreview, StandardStreamThatIsTheDestinationIsTheCopyOntoItself) {
  ScratchDirectory scratch("kelvoma-preview-streams");
  writeFile("SOURCE.SCR");
  writeFile("D1");
  ASSERT_EQ(::link("D1", "D1L"), 0);
  PosixCopyPreviewer previewer;
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(stream);
    std::fflush(nullptr);
    const int saved = ::dup(stream);
    const int file = ::open("D1L", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, stream), stream);
    CopyPreview preview = previewer.preview("copy SOURCE.SCR d1");
    ASSERT_EQ(::dup2(saved, stream), stream);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(preview.faults.empty() ? "" : preview.faults.front().message,
              "File cannot be copied onto itself");
  }
  CopyPreview elsewhere = previewer.preview("copy SOURCE.SCR d1");
  EXPECT_TRUE(elsewhere.faults.empty());
}

// A copy that cannot fit is foretold: the process's file size limit below
// the sources' binary length is "Insufficient disk space" for a file
// replaced, written in place or made, and a text part (which may end early)
// does not count.
TEST(CopyPreview, CopyPastTheFileSizeLimitIsInsufficientDiskSpace) {
  ScratchDirectory scratch("kelvoma-preview-room");
  {
    const std::string big(4096, 'b');
    int fd = ::open("BIG.SCR", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
    ::close(fd);
  }
  writeFile("D1");
  writeFile("D2");
  ASSERT_EQ(::link("D2", "D2L"), 0);
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit lowered = saved;
  lowered.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  PosixCopyPreviewer previewer;
  const struct {
    const char* command;
    const char* message;
  } kCases[] = {
      {"copy BIG.SCR D1", "Insufficient disk space"},
      {"copy BIG.SCR D2", "Insufficient disk space"},
      {"copy BIG.SCR NEW.DAT", "Insufficient disk space"},
      {"copy /A BIG.SCR D1", ""},
      {"copy BIG.SCR NUL", ""},
  };
  std::vector<std::string> seen;
  for (const auto& c : kCases) {
    CopyPreview preview = previewer.preview(c.command);
    seen.push_back(preview.faults.empty() ? "" : preview.faults.front().message);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(seen[i], kCases[i].message) << kCases[i].command;
  }
}

/// Writes `size` bytes to `name`; false when it cannot.
bool writeBytes(const char* name, std::size_t size) {
  const std::string bytes(size, 'b');
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(size);
  return ::close(fd) == 0 && written;
}

// On a small file system of a mount namespace of its own: a copy larger
// than its free room is foretold as "Insufficient disk space" for a file
// made or replaced (the old file stays until the new one is whole), and not
// for one written in place whose old blocks make the room.
TEST(CopyPreview, CopyLargerThanTheFreeRoomIsInsufficientDiskSpace) {
  ScratchDirectory scratch("kelvoma-preview-full");
  ASSERT_EQ(::mkdir("small", 0755), 0);
  ASSERT_TRUE(writeBytes("BIG.SCR", 40 * 1024));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: no mount namespace here; 1: a preview not as foretold.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kelvoma-full", "small", "tmpfs", 0, "size=64k") != 0)
      ::_exit(77);
    if (!writeBytes("small/LINKED.DAT", 36 * 1024) ||
        ::link("small/LINKED.DAT", "small/TWIN.DAT") != 0 ||
        !writeBytes("small/ALONE.DAT", 8 * 1024))
      ::_exit(77);
    PosixCopyPreviewer previewer;
    auto says = [&](const char* command) {
      CopyPreview preview = previewer.preview(command);
      return preview.faults.empty() ? std::string() : preview.faults.front().message;
    };
    const bool foretold = says("copy BIG.SCR SMALL\\NEW.DAT") == "Insufficient disk space" &&
                          says("copy BIG.SCR SMALL\\ALONE.DAT") == "Insufficient disk space" &&
                          says("copy BIG.SCR SMALL\\LINKED.DAT").empty();
    ::_exit(foretold ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small tmpfs in a mount namespace of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a preview on the small file system is not as foretold";
}

TEST(CopyPreview, TellsEveryFaultWithTheBytesItComesFrom) {
  ScratchDirectory scratch("kelvoma-preview-faults");
  ASSERT_EQ(::setenv("KELVOMA_DRIVE_Y", "../elsewhere", 1), 0);
  PosixCopyPreviewer previewer;
  const std::string command = "copy GONE.SCR+ALSO.SCR Y:\\OUT.DAT";
  CopyPreview preview = previewer.preview(command);
  ASSERT_EQ(preview.faults.size(), 3u);
  // The drive stops the copy first, as kelvoma-command meets it.
  EXPECT_EQ(preview.faults[0].message, "Invalid drive specification");
  EXPECT_EQ(preview.faults[0].part, CopyFault::Part::destination);
  EXPECT_EQ(preview.faults[0].drive, 'Y');
  EXPECT_EQ(preview.faults[0].driveMap, CopyFault::Drive::notAbsolute);
  EXPECT_EQ(preview.faults[0].driveValue, "../elsewhere");
  EXPECT_EQ(
      command.substr(preview.faults[0].start, preview.faults[0].end - preview.faults[0].start),
      "Y:\\OUT.DAT");
  EXPECT_EQ(preview.faults[1].message, "File not found - GONE.SCR");
  EXPECT_EQ(preview.faults[2].message, "File not found - ALSO.SCR");
  EXPECT_EQ(preview.faults[2].part, CopyFault::Part::source);
  ::unsetenv("KELVOMA_DRIVE_Y");
}

}  // namespace
}  // namespace kelvoma::platform
