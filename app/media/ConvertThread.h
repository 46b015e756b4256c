// The conversion of one task's local file to the selected output profile: the main window's
// convert message (WM_USER+56) starts one TNewConvertThread per task; the thread prepares the job
// under ConvertLock and hands it to an encoder component (ConvertEncoder.h), whose events bring
// progress and the end into the task record (on the main thread, where the task list reads it).
//
// ConvertState of a task: 5 waiting, 1 converting, 2 finished, 3 error (ConvertText names the
// reason), 4 the source does not open (ConvertText names it), 0 none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/WorkerHooks.h"
#include "app/media/ConvertOptions.h"
#include "platform/StringList.h"
#include "platform/Sync.h"
#include "platform/Types.h"

struct DownTaskInfo;

// Serialises the preparation of jobs and the shared options.
extern TCriticalSection ConvertLock;
// The options of the job being prepared; a job started without a selected profile (ConvID 0)
// keeps the values of the previous one. Guarded by ConvertLock.
extern TConvertOptions ConvertJobOptions;
// The queue ids of every conversion thread started (appended, read by nothing).
extern std::vector<ThreadId> ConvertThreads;

class TNewConvertThread : public TWorkerThread {
 public:
  int32_t ConvertTask = 0;  // 1-based task index, set before the thread starts
  int32_t Flag = 0;

 protected:
  void Execute() override;
};

// WM_USER+56 (sent): a task index above 0 gets its conversion thread.
void WMConvertTask(int taskIndex);
// Conversions may start from here on (again, after StopAllConversions), with the profiles made
// when there are none yet. The main window calls it when it takes WM_USER+56 into its table.
void EnableConversions();

// True when the task's local file is a file the user picked to convert ("Select local files to
// convert"): the converter never deletes or replaces it.
bool IsUsersOwnFile(const DownTaskInfo& t);

// The rule a finished download or recording follows: with NeedConvert set and a profile chosen
// (ConvID above 0) the task waits to convert (5) and WM_USER+56 is sent for it; otherwise its
// ConvertState becomes 0. Any thread.
void AutoConvertFinishedTask(int taskIndex);

// Stops every running conversion and waits for the encoders to end; their outputs are not kept.
// Main thread (the window's close and the engine's end).
void StopAllConversions();
// Conversions whose encoder still runs.
int RunningConversions();
