// The rebuild worker: turns every finished recording (state 6) into its media file in the
// output folder, one task after the other, and tells the notify window. HTTP bodies are joined
// in TCP order; RTMP sessions are joined and converted to FLV (FlvRebuild.h).
#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "libs/rtmprecord/Recorder.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace ravelin {

void TRecorder::StartRebuildWorker() {
  std::lock_guard<std::mutex> g(workerLock_);
  if (workerBusy_) return;
  if (worker_.joinable()) worker_.join();  // the last run has ended (its busy flag is clear)
  workerBusy_ = true;
  worker_ = std::thread([this] { RunRebuildWorker(); });
}

void TRecorder::WaitForRebuildWorker() {
  std::lock_guard<std::mutex> g(workerLock_);
  if (worker_.joinable()) worker_.join();
}

void TRecorder::RunRebuildWorker() {
  for (;;) {
    int i;
    {
      // Tasks become ready under the library lock; taking the next one under it too means a task
      // that becomes ready while the worker ends is not left behind.
      std::lock_guard<std::mutex> g(lock_);
      i = FindFirstFinishedTask();
      if (!i) {
        workerBusy_ = false;
        return;
      }
      Task(i).State = 7;
    }
    TRecordTask& t = Task(i);
    t.BuiltBytes = 0;
    const HWND notify = notify_;
    const std::string folder = t.OutputFolder;
    const std::string data = folder + "Temp/" + t.TempName, index = folder + "Temp/" + t.IndexName;
    if (!FileExists(data)) {
      t.State = 3;
      continue;
    }
    const int kind = DataFileKind(data);
    const auto entries = ReadSortedIndex(index);
    auto fail = [&](const std::string& why) {
      t.State = 3;
      SendCopyData(notify, kCopyTraceText, kCopyTraceText, why.c_str(), DWORD(why.size() + 1));
      SendMessage(notify, WM_RECORD_FAILED, WPARAM(i), 0);
    };
    if (kind < 0 || entries.size() < 2) {
      fail("recording " + std::string(t.TempName) + " has no usable data");
      continue;
    }
    // A result never replaces an earlier file: the output takes a free name.
    std::string out = FreeFileName(folder + t.LocalName);
    bool ok = false, gap = false;
    if (kind == 0) {
      const TJoinResult r = RebuildHttpBody(data, entries, out);
      ok = r.Ok;
      gap = r.Gap;
      t.BuiltBytes = int32_t(r.Written);
    } else if (kind == 1) {
      const TRecordingResult r = RebuildRtmpRecording(data, index, out);
      ok = r.Ok;
      gap = r.Gap;
      t.BuiltBytes = int32_t(r.Flv.Bytes);
      if (!ok) {
        std::remove(out.c_str());
        fail(r.Error);
        continue;
      }
    }
    if (!ok) {
      std::remove(out.c_str());
      fail("recording " + std::string(t.TempName) + " could not be written to " + out);
      continue;
    }
    if (gap) {
      const std::string text = "recording " + std::string(t.TempName) + " lost data: " + out + " is cut";
      SendCopyData(notify, kCopyTraceText, kCopyTraceText, text.c_str(), DWORD(text.size() + 1));
    }
    // The file takes the name from the URL (a free one beside it).
    std::string final = out;
    if (t.FileNameLength > 0) {
      const std::string named = FreeFileName(folder + t.FileName);
      if (RenameFile(out, named)) final = named;
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      const size_t slash = final.rfind('/');
      CopyField(t.LocalName, sizeof t.LocalName, final.substr(slash + 1));
      t.Renamed = true;
    }
    t.State = 2;
    PostMessage(notify, WM_RECORD_FINISHED, WPARAM(t.TaskId.load()), 2);
    std::remove(data.c_str());
    std::remove(index.c_str());
  }
}

}  // namespace ravelin
