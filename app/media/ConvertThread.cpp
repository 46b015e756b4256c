#include "app/media/ConvertThread.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/media/ConvertEncoder.h"
#include "app/media/ConvertProfiles.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

TCriticalSection ConvertLock;
TConvertOptions ConvertJobOptions;
std::vector<ThreadId> ConvertThreads;

namespace {

// A started encoder with the outputs its thread added (DoAddFile's lists).
struct TRunningConversion {
  std::unique_ptr<TConvertEncoder> Encoder;
  TStringList OutputFolders;
  TStringList OutputFiles;
};

std::mutex runningMu;
std::vector<std::unique_ptr<TRunningConversion>> running;
bool conversionsStopped = false;

// Task fields are written on the main thread, where the task list reads them.
void OnTask(int taskIndex, std::function<void(DownTaskInfo&)> fn) {
  if (taskIndex <= 0) return;
  RunOnMainThread([taskIndex, fn = std::move(fn)] {
    if (!ValidTaskIndex(taskIndex)) return;
    fn(Task(taskIndex));
    RefreshTaskInList(taskIndex);
  });
}

void EndWithState(int taskIndex, int32_t state, const std::string& reason) {
  OnTask(taskIndex, [state, reason](DownTaskInfo& t) {
    t.ConvertState = state;
    t.ConvertText = reason;
  });
}

void OnConvertProgress(TConvertEncoder& enc, const TConvertProgressInfo& p) {
  const int i = enc.Tag;
  OnTask(i, [p](DownTaskInfo& t) {
    // A late report never undoes the end of the job.
    if (t.ConvertState != 1) return;
    if (p.TotalDurationUs > 0) {
      const int64_t percent = p.ProcessedUs * 100 / p.TotalDurationUs;
      t.ConvertText = IntToStr(percent) + "%";
      t.ConvertPercent = static_cast<double>(percent);
      if (percent == 100) t.ConvertState = 2;
    } else {
      t.ConvertText = "N/A (" + IntToStr(p.ProcessedUs / 1000000) + ", " + IntToStr(p.Seconds) + ")";
    }
  });
}

void OnConvertTerminate(TConvertEncoder& enc, const TConvertTerminateInfo& r) {
  const int i = enc.Tag;
  if (i <= 0 || !r.Valid) return;
  if (!r.Completed) {
    {
      std::lock_guard<std::mutex> g(runningMu);
      for (auto& c : running)
        if (c->Encoder.get() == &enc) {
          const int k = c->OutputFiles.IndexOf(r.OutputFile);
          if (k >= 0) c->OutputFiles.Delete(k);
        }
    }
    EndWithState(i, 3, r.Error);
    return;
  }
  const std::string output = r.OutputFile;
  OnTask(i, [output](DownTaskInfo& t) {
    t.ConvertText = "100%";
    t.ConvertPercent = 100.0;
    t.ConvertState = 2;
    // The task names the converted file from now on. A file the program downloaded goes; a file
    // the user picked is the user's own and stays as it is. A source that is the output itself is
    // never deleted.
    if (!t.LocalFile.empty() && t.LocalFile != output && !IsUsersOwnFile(t)) DeleteFile(t.LocalFile);
    t.LocalFile = output;
    t.SaveName = ExtractFileName(output);
    t.SaveDir = IncludeTrailingPathDelimiter(ExtractFilePath(output));
    const int64_t size = GetFileSize(output);
    if (size >= 0) {
      t.FileSize = size;
      t.DownloadedSize = size;
    }
    SavePending = 1;
  });
}

// A conversion thread has ended: the host may look whether the engine is idle.
void ConvertThreadEnded(TThread*) { NotifyWorkerEnded(); }

// Ended encoders are joined and freed (main thread).
void ReapEndedConversions() {
  std::vector<std::unique_ptr<TRunningConversion>> ended;
  {
    std::lock_guard<std::mutex> g(runningMu);
    auto it = std::stable_partition(running.begin(), running.end(), [](const auto& c) { return c->Encoder->Running(); });
    for (auto k = it; k != running.end(); ++k) ended.push_back(std::move(*k));
    running.erase(it, running.end());
  }
  for (auto& c : ended) c->Encoder->Wait();
}

}  // namespace

void TNewConvertThread::Execute() {
  Flag = 0;
  const int i = ConvertTask;
  if (i <= 0 || !ValidTaskIndex(i)) return;
  auto conv = std::make_unique<TRunningConversion>();
  bool added = false;
  {
    TLockGuard g(ConvertLock);
    const std::string source = Task(i).LocalFile;
    conv->Encoder = std::make_unique<TConvertEncoder>();
    TConvertEncoder& enc = *conv->Encoder;
    enc.OnProgress = OnConvertProgress;
    enc.OnTerminate = OnConvertTerminate;
    Task(i).ConvertState = 1;
    OnTask(i, [](DownTaskInfo& t) {
      t.ConvertText.clear();
      t.ConvertPercent = 0.0;
    });

    // The source must open; one that does not ends the job with its reason.
    std::string error;
    if (source.empty() || !enc.Decoder().Open(source, error)) {
      EndWithState(i, 4, source.empty() ? "The task has no local file" : error);
      return;
    }
    // The profile the user sees chosen is the one the job converts to, whether the job started
    // by itself (NeedConvert) or by the user's command.
    const TConvertFmtInfo* profile = ConvertProfile(ConvID);
    if (ConvID >= 1 && profile) {
      ConvertJobOptions.LoadSourceFile(enc.Decoder().InfoText(), enc.Decoder().DurationUs());
      ConvertJobOptions.LoadProfile(*profile);
      ConvertJobOptions.OutPath = ConvertOutputFolder;
    }
    enc.Tag = i;
    std::string outFile, outOptions, inFile, inOptions;
    ConvertJobOptions.BuildOutputOptions(source, outFile, outOptions);
    ConvertJobOptions.BuildInputOptions(source, inFile, inOptions);
    // DoAddFile: the input, then its output; a refused one ends the job with the reason.
    const int input = enc.AddInput(inFile, inOptions, error);
    if (input >= 0 && !enc.AddOutput(input, outFile, outOptions, error)) {
      enc.RemoveInput(input);
    } else if (input >= 0) {
      conv->OutputFolders.Add(ExtractFilePath(outFile));
      conv->OutputFiles.Add(outFile);
      OnTask(i, [outFile](DownTaskInfo& t) { t.ConvertOutputFile = outFile; });
      added = true;
    }
    enc.Decoder().Close();
    if (!added) EndWithState(i, 3, error);
  }
  if (!added) return;
  std::lock_guard<std::mutex> g(runningMu);
  if (conversionsStopped) {
    EndWithState(i, 3, "Stopped");
    return;
  }
  conv->Encoder->ClearStop();
  conv->Encoder->Start(1);
  running.push_back(std::move(conv));
}

void WMConvertTask(int taskIndex) {
  if (taskIndex <= 0) return;
  ReapEndedConversions();
  LaunchWorker<TNewConvertThread>(ConvertThreadEnded, [&](TNewConvertThread& th) {
    th.ConvertTask = taskIndex;
    ConvertThreads.push_back(th.ThreadID());
  });
}

void EnableConversions() {
  // The profiles exist from the first message on, with or without a window that fills its
  // selector with them.
  if (ConvertFmts.empty()) {
    InitConvertFmtGroups();
    InitConvertFmtInfos();
  }
  std::lock_guard<std::mutex> g(runningMu);
  conversionsStopped = false;
}

bool IsUsersOwnFile(const DownTaskInfo& t) {
  return t.AddedLocalFile != 0 && !t.LocalFile.empty() && t.URL == "file://" + t.LocalFile;
}

void AutoConvertFinishedTask(int taskIndex) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  // A feed document is the program's own work file, read and deleted: nothing to convert.
  if (NeedConvert && ConvID > 0 && !IsFeedDocumentTask(t)) {
    t.ConvertState = 5;
    if (MainWindowHandle != 0) SendMessage(MainWindowHandle, WM_CONVERT_TASK, static_cast<WPARAM>(taskIndex), 0);
  } else {
    t.ConvertState = 0;
  }
}

void StopAllConversions() {
  std::vector<std::unique_ptr<TRunningConversion>> all;
  {
    std::lock_guard<std::mutex> g(runningMu);
    conversionsStopped = true;
    all.swap(running);
  }
  for (auto& c : all) c->Encoder->Stop();
  for (auto& c : all) c->Encoder->Wait();
}

int RunningConversions() {
  std::lock_guard<std::mutex> g(runningMu);
  int n = 0;
  for (const auto& c : running) n += c->Encoder->Running() ? 1 : 0;
  return n;
}
