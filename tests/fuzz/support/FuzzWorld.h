// What the fuzz targets that run the program's own handlers share: a scratch folder that the
// process removes when it ends, files written into it, and a task store holding one task.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "platform/Files.h"

namespace fuzz {

// A failed property ends the run as a crash, with the input kept.
inline void Check(bool ok) {
  if (!ok) abort();
}

// A fresh folder below the system's temporary folder ("/" at its end), removed with everything
// in it when the process ends normally (libFuzzer ends by exit, the replay by returning).
class TScratchFolder {
 public:
  explicit TScratchFolder(const char* name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) abort();
    path_ = tmpl + "/";
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Removes what the folder holds, keeping the folder itself.
  void Empty() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  std::fclose(f);
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The program folder in folder, an empty task store, and one task for url (category "30") that
// saves into folder + "save/". Returns the task's index (1).
inline int FreshTaskStore(const TScratchFolder& folder, const std::string& url) {
  SetAppDir(folder.Path());
  ResetTaskStore();
  TAddTaskParams p;
  p.URL = url;
  p.CategoryKey = "30";
  p.SaveDir = folder.Path() + "save/";
  const int task = AddTaskIndex(p);
  Check(task == 1);
  return task;
}

}  // namespace fuzz
