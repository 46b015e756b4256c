// A folder of the working directory (the build tree) for the files a fuzz target's code writes,
// named after the target and the process, made once and removed with its contents at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

inline const std::string& ScratchFolder(const char* name) {
  // Kept to the end of the process: the exit handler that removes the folder still reads it.
  static const std::string* f = [name] {
    auto* d = new std::string(
        (std::filesystem::current_path() / (std::string(name) + "-" + std::to_string(getpid()))).string() + "/");
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*f, ec);
    });
    return d;
  }();
  return *f;
}

}  // namespace fuzzsupport
