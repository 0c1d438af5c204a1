// A fresh directory under the temporary directory, made the current one
// for the life of the test and removed afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kelvoma::testing {

// Makes a directory of its own current for a test, so relative names land there. The destructor
// changes back before it deletes, because Windows does not remove a directory that a process has
// as its current one. write and read use binary mode, so line ends and 0x1a pass unchanged.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id keeps test programs running side by side apart, the counter the directories
    // within one process: process 4711 gets kelvoma-test-4711-0, then kelvoma-test-4711-1.
    path_ = base / ("kelvoma-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(next_++));
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int next_ = 0;
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace kelvoma::testing
