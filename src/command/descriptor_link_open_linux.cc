/*
 * Opens names through openat2 and turns its refusal of a descriptor link into EACCES. A look is
 * such an open with O_PATH, and its descriptor later gives locateOpenFile the path to split into
 * directory and entry.
 */
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "command/descriptor_link_open.h"
#include "command/open_file_path.h"

namespace kelvoma::command {

int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = static_cast<unsigned long long>(flags);
  // openat2 fails with EINVAL on a mode given without a creating flag, where openat ignores it.
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ENOSYS) return openat(directory, name.c_str(), flags, mode);
  if (errno == ELOOP) {
    // A true loop of links fails this way too.
    int probe = openat(directory, name.c_str(), O_PATH | O_CLOEXEC);
    // The plain openat follows descriptor links, so its success shows that the name is no true
    // loop.
    if (probe >= 0) {
      close(probe);
      errno = EACCES;
    } else {
      errno = ELOOP;
    }
  }
  return -1;
}

LookedAt lookWithoutDescriptorLinks(int directory, const std::string& name) {
  LookedAt looked;
  // Opened only as a path: nothing is written, a FIFO's reader sees nothing.
  looked.file = Descriptor(openWithoutDescriptorLinks(directory, name, O_PATH | O_CLOEXEC, 0));
  if (!looked.file.valid()) {
    looked.error = errno;
  } else if (fstat(looked.file.get(), &looked.status) != 0) {
    looked.statFailed = true;
  }
  return looked;
}

bool locateOpenFile(const LookedAt& file, int, const std::string&, Descriptor& located,
                    std::string& entry) {
  std::optional<std::string> found = pathOfOpenFile(file.file.get());
  if (!found || !found->starts_with('/')) return false;
  const std::string& path = *found;
  // "/a/b" splits into "/a" and "b"; "/b" has its slash at 0, which would leave an empty directory
  // name, hence "/".
  std::size_t slash = path.rfind('/');
  entry = path.substr(slash + 1);
  located = Descriptor(
      open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat there;
  // The path may name another file by now, so device and inode must match those looked at.
  return located.valid() && !entry.empty() &&
         fstatat(located.get(), entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(there, file.status);
}

}  // namespace kelvoma::command
