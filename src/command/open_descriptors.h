// The names by which a process reaches its own open files (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, ...), opens that never go through such a
// name, and the name under which the kernel knows an open file.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "command/descriptor.h"

namespace kelvoma::command {

/// The descriptor a name of the process's own open files stands for:
/// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
/// /proc/thread-self/fd/N and /proc/PID/fd/N with this process's PID.
std::optional<int> descriptorNamed(std::string_view written);

/// openat by the kernel's rules, refusing (EACCES) a name that goes through a
/// descriptor link of /proc: reopening such a file would write it at the start
/// instead of where its descriptor stands.
int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode);

/// The name of the open descriptor `fd` in /proc ("/proc/self/fd/N"), by
/// which the file it is open on can be reached though it has no name.
std::string descriptorLink(int fd);

/// The path the kernel gives the file open as `fd` (the target of its link
/// in /proc), with `entry` after it when given; none when it cannot tell.
std::optional<std::string> pathOfOpenFile(int fd, std::string_view entry = {});

/// The directory and entry of the regular file open as `fd`, as the kernel
/// names it, checked to be that very file; false when it cannot be found.
bool locateOpenFile(int fd, const struct stat& status, Descriptor& directory, std::string& name);

}  // namespace kelvoma::command
