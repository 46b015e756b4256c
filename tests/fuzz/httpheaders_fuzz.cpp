// Reply header lines of an HTTP download, one per input line, through the rules that turn them
// into task and connection fields (each line under a start mode chosen by its first byte).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/StoreReset.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/http/HttpDownload.h"
#include "platform/Files.h"

namespace {

struct World {
  World() {
    SetAppDir(GetTempPath());
    ResetTaskStore();
    DownTaskInfo t;
    t.URL = "http://fuzz.example/dir/file.bin";
    t.SaveDir = GetTempPath() + "strevant-fuzz-none/";
    t.ConnLogs.resize(1);
    task = Tasks.Append(std::move(t));
    th = std::make_unique<TDelvorThread>();
    th->TaskIndex = task;
    th->ConnectionNo = 1;
  }
  int task = 0;
  std::unique_ptr<TDelvorThread> th;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  DownTaskInfo& t = Task(w.task);
  t.StreamKind = 0;
  t.IcyReply = 0;
  t.CategoryText = size > 0 && (data[0] & 1) ? "16" : "30";
  THttpDownload run(*w.th);
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    w.th->StartMode = 1 + (line.empty() ? 0 : static_cast<uint8_t>(line[0]) % 3);
    t.ConnLogs[0].ConnState = csConnecting;
    run.HandleHeaderLine(line);
    at = end + 1;
  }
  ClearConnLog(w.task, 1);
  return 0;
}
