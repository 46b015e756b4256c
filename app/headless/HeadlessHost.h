// The headless host: the download engine without windows. It loads the settings from a program
// folder of its own (a fresh temporary folder unless one is given), starts from an empty task
// store with the default categories, owns the main window's non-visual half (TMainWindowEngine)
// and runs its handlers on a plain platform message loop on the calling thread, until the engine
// is idle. Tests and benchmarks of the download engine use it; nothing here needs a display.
//
// One host at a time, on one thread, which becomes the program's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/ui/main/MainWindowEngine.h"

struct THeadlessOptions {
  // The program folder (AppDir): "vk.ini" is read from here. Empty: a fresh temporary folder,
  // removed with its contents when the host ends.
  std::string AppDir;
  // Written to AppDir + "vk.ini" before the settings are loaded, when not empty.
  std::string VkIni;
  // The default save folder (DefaultDownToPath). Empty: the folder that the loaded settings
  // name, and when they name none (or the user's documents folder), AppDir + "downloads/".
  std::string SaveDir;
  // Loads the task list file "svdata" of AppDir (or its ".bak") into the store, so that a run
  // can resume what an earlier one saved. Off, or when nothing could be loaded: an empty store.
  bool LoadTasks = false;
};

class THeadlessHost {
 public:
  explicit THeadlessHost(const THeadlessOptions& options = {});
  // Stops what still runs, waits (bounded) for the worker threads to end, removes a temporary
  // program folder.
  ~THeadlessHost();
  THeadlessHost(const THeadlessHost&) = delete;
  THeadlessHost& operator=(const THeadlessHost&) = delete;

  const std::string& AppDir() const { return appDir_; }
  TMainWindowEngine& Engine() { return *engine_; }
  HWND Window() const { return engine_->Handle(); }

  // Adds a task (AddTaskIndex); returns its index, 0 when none was made. With p.Queue set the
  // scheduler starts it once the loop runs.
  int AddTask(const TAddTaskParams& p);

  // Runs the loop until the engine is idle: no worker thread is left, no message waits and a
  // scheduler step starts nothing more. False when timeoutMs passed first.
  bool RunUntilIdle(uint32_t timeoutMs);
  // Runs the loop until done() holds (checked after every message, every worker end and, while
  // nothing comes, at least every 50 ms) or timeoutMs pass; returns done().
  bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs);

 private:
  std::string appDir_;
  bool ownsAppDir_ = false;
  std::unique_ptr<TMainWindowEngine> engine_;
};
