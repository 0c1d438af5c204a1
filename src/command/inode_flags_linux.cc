#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "command/descriptor.h"
#include "command/inode_flags.h"
#include "command/proc_descriptor_link.h"

namespace kelvoma::command {

unsigned ownerInodeFlags() {
  return FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
         FS_NOCOMP_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_DAX_FL;
}

// CAP_SYS_RESOURCE.
unsigned privilegedInodeFlags() { return FS_JOURNAL_DATA_FL; }

// The encryption comes from the directory the file is made in.
unsigned fileSystemInodeFlags() {
  return FS_EXTENT_FL | FS_INLINE_DATA_FL | FS_HUGE_FILE_FL | FS_EOFBLOCKS_FL | FS_ENCRYPT_FL |
         FS_COMPRBLK_FL | FS_DIRTY_FL;
}

unsigned lockingInodeFlags() { return FS_IMMUTABLE_FL | FS_APPEND_FL; }

bool inodeFlags(int fd, unsigned& flags) {
  int value = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &value) == 0) {
    flags = static_cast<unsigned>(value);
    return true;
  }
  flags = 0;
  return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
}

bool inodeFlagsOfLookedAt(int file, unsigned& flags) {
  // An O_PATH descriptor cannot be asked: the flags are read through one
  // that may read the file, and one that cannot be read keeps flags no one
  // can tell.
  Descriptor reader(
      ::open(descriptorLink(file).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  flags = 0;
  return reader.valid() && inodeFlags(reader.get(), flags);
}

int setInodeFlags(int fd, unsigned flags) {
  int value = static_cast<int>(flags);
  return ioctl(fd, FS_IOC_SETFLAGS, &value);
}

}  // namespace kelvoma::command
