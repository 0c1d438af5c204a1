#include "e2e_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kelvoma::e2e {

Scratch::Scratch() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kelvoma-e2e-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void Scratch::write(const std::string& name, const std::string& bytes, bool executable) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (executable) ::chmod(file(name).c_str(), 0755);
}

bool Scratch::exists(const std::string& name) const {
  return std::filesystem::exists(file(name));
}

std::string Scratch::recorder() const {
  write("recorder.sh", "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" + file("args") + "'\n",
        true);
  return file("recorder.sh");
}

Options kelvomaOptions(const Scratch& scratch, std::vector<std::string> env) {
  Options options({KELVOMA_BIN});
  options.workingDirectory = scratch.path();
  options.fakeTime = kNoon;
  options.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  bool comspec = false;
  for (const std::string& entry : env) comspec = comspec || entry.starts_with("COMSPEC=");
  if (!comspec) options.unsetEnv = {"COMSPEC"};
  return options;
}

}  // namespace kelvoma::e2e
