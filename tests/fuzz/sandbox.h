// The wall a fuzz target that writes files builds around itself before it
// fuzzes: in a mount namespace of its own (a user namespace too when it is
// not run as root) every mount is read-only and opens no device, except the
// directories libFuzzer writes to (the corpus and artifact directories, the
// current and the temporary directory), the directories the target names,
// and /dev/null, /dev/zero, /dev/full, /dev/urandom. A command that names a
// path outside those (an absolute one among them) then writes nothing. Where
// no namespace can be had the target stops with a message instead of
// fuzzing.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma::fuzz {

[[noreturn]] inline void refuse(const std::string& what) {
  std::fprintf(stderr, "%s (%s); not fuzzing outside a sandbox\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

inline void setMountAttributes(const std::string& path, std::uint64_t set, std::uint64_t clear) {
  mount_attr attributes{};
  attributes.attr_set = set;
  attributes.attr_clr = clear;
  if (mount_setattr(AT_FDCWD, path.c_str(), AT_RECURSIVE, &attributes, sizeof attributes) != 0)
    refuse("mount_setattr " + path);
}

/// A mount of its own for `path`, writable again.
inline void keepWritable(const std::string& path) {
  if (path.empty() || path == "/") refuse("will not keep the root writable");
  if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
    refuse("bind " + path);
  setMountAttributes(path, 0, MOUNT_ATTR_RDONLY);
}

/// Walls the process in; `alsoWritable` are further directories kept
/// writable. Returns the temporary directory. The current directory is
/// entered again, on its writable mount.
inline std::string enterSandbox(int argc, char** argv,
                                const std::vector<std::string>& alsoWritable = {}) {
  namespace fs = std::filesystem;
  const std::string start = fs::current_path().string();
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const auto writeProc = [](const char* path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refuse("unshare");
    writeProc("/proc/self/setgroups", "deny");
    writeProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    writeProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refuse("private mounts");

  std::set<std::string> writable;
  auto add = [&](const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (!error && fs::is_directory(real, error)) writable.insert(real.string());
  };
  const char* tmp = std::getenv("TMPDIR");
  const std::string temporary = tmp && *tmp ? tmp : "/tmp";
  add(temporary);
  add(fs::current_path());
  for (const std::string& path : alsoWritable) add(path);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("-")) {
      add(std::string(arg));
      continue;
    }
    for (std::string_view flag :
         {"-artifact_prefix=", "-exact_artifact_path=", "-merge_control_file=", "-features_dir="}) {
      if (!arg.starts_with(flag)) continue;
      fs::path value(std::string(arg.substr(flag.size())));
      add(value);
      add(value.parent_path().empty() ? fs::path(".") : value.parent_path());
    }
  }

  setMountAttributes("/", MOUNT_ATTR_RDONLY | MOUNT_ATTR_NODEV, 0);
  for (const std::string& path : writable) keepWritable(path);
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/urandom"}) {
    if (access(device, F_OK) != 0) continue;
    if (mount(device, device, nullptr, MS_BIND, nullptr) != 0)
      refuse(std::string("bind ") + device);
    setMountAttributes(device, 0, MOUNT_ATTR_NODEV);
  }
  if (chdir(start.c_str()) != 0) refuse("chdir " + start);
  return temporary;
}

}  // namespace kelvoma::fuzz
