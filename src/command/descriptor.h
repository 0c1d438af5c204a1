// A file descriptor owned by one object: closed when the object goes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvoma::command {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) {
      int saved = errno;
      close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }
  /// Closes the descriptor; false with errno set when the close reports an error.
  bool closeChecked() {
    int fd = release();
    return fd < 0 || close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_ = -1;
};

/// True when the two statuses are of one file (any of its names).
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace kelvoma::command
