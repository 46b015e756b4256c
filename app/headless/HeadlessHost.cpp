#include "app/headless/HeadlessHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/EngineSetup.h"
#include "app/media/MediaSetup.h"
#include "app/protocols/Protocols.h"
#include "app/engine/WorkerHooks.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

std::string MakeTempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "strevant-host-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("headless host: no temporary folder could be made");
  return tmpl + "/";
}

}  // namespace

THeadlessHost::THeadlessHost(const THeadlessOptions& o) {
  if (LiveWorkerObjects() != 0) throw std::logic_error("headless host: worker threads of an earlier run still exist");
  SetMainThread();
  ownsAppDir_ = o.AppDir.empty();
  appDir_ = ownsAppDir_ ? MakeTempFolder() : IncludeTrailingPathDelimiter(o.AppDir);
  std::error_code ec;
  std::filesystem::create_directories(appDir_, ec);
  SetAppDir(appDir_);
  // The registry store of the run lives in the program folder, never in the user's.
  SetConfigDir(appDir_ + "config/");
  if (!o.VkIni.empty()) {
    std::ofstream ini(appDir_ + "vk.ini", std::ios::binary | std::ios::trunc);
    ini << o.VkIni;
  }
  ProgramExiting = false;
  LoadSettings();
  if (!o.SaveDir.empty())
    DefaultDownToPath = IncludeTrailingPathDelimiter(o.SaveDir);
  else if (DefaultDownToPath.empty() || DefaultDownToPath == DefaultSaveFolder())
    DefaultDownToPath = appDir_ + "downloads/";
  ResetTaskStore();
  if (o.LoadTasks && !LoadTaskList(TaskListFile)) ResetTaskStore();
  InstallDownloadEngine();
  InstallProtocols();
  InstallMediaTools();
  engine_ = std::make_unique<TMainWindowEngine>();
  // A worker that ends wakes the loop, which then looks whether the engine is idle.
  const HWND wnd = engine_->Handle();
  SetWorkerEndListener([wnd] { PostMessage(wnd, WM_NULL, 0, 0); });
}

THeadlessHost::~THeadlessHost() {
  if (LiveWorkerObjects() != 0) {
    ProgramExiting = true;
    StopAllTasks(ssAll);
    RunUntil([] { return LiveWorkerObjects() == 0; }, 5000);
    ProgramExiting = false;
  }
  SetWorkerEndListener(nullptr);
  engine_.reset();
  if (!WaitForNoWorkerObjects(2000)) fprintf(stderr, "headless host: worker threads still run at the end\n");
  if (ownsAppDir_) {
    std::error_code ec;
    std::filesystem::remove_all(appDir_, ec);
  }
}

int THeadlessHost::AddTask(const TAddTaskParams& p) { return AddTaskIndex(p); }

bool THeadlessHost::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  const uint64_t deadline = GetTickCount64() + timeoutMs;
  // A condition may turn true without any message (a field that a worker writes): the wait is
  // cut into slices after which done() is looked at again. They start short and grow while
  // nothing happens, so that a quick change is seen at once and a long wait costs next to no CPU.
  constexpr DWORD kFirstSliceMs = 1;
  constexpr DWORD kLongestSliceMs = 50;
  DWORD slice = kFirstSliceMs;
  for (;;) {
    MSG m;
    bool handled = false;
    while (PeekMessage(m, true)) {
      if (m.message == WM_QUIT) return done();
      DispatchMessage(m);
      handled = true;
      if (done()) return true;
    }
    if (done()) return true;
    const uint64_t now = GetTickCount64();
    if (now >= deadline) return false;
    if (handled) slice = kFirstSliceMs;
    // Wakes on a message (a worker's end posts one) or when the last worker object is gone. The
    // last one may go between the test above and this look: then nothing would wake the wait.
    TEvent* lastGone = LiveWorkerObjects() > 0 ? &NoWorkerObjectsEvent() : nullptr;
    if (lastGone == nullptr && done()) return true;
    MsgWaitForEvent(lastGone, static_cast<DWORD>(std::min<uint64_t>(deadline - now, slice)));
    slice = std::min(slice * 2, kLongestSliceMs);
  }
}

bool THeadlessHost::RunUntilIdle(uint32_t timeoutMs) {
  PostMessage(Window(), WM_START_QUEUED_TASKS, 0, 0);
  return RunUntil(
      [this] {
        MSG m;
        if (LiveWorkerObjects() > 0 || PeekMessage(m, false)) return false;
        // Nothing runs: one more scheduler step either starts something or proves the rest of
        // the queue cannot start now.
        if (!WaitingQueue.Empty() || !RobotQueue.Empty()) {
          engine_->WMStartQueuedTasks();
          if (LiveWorkerObjects() > 0 || PeekMessage(m, false)) return false;
        }
        return true;
      },
      timeoutMs);
}
