/*
 * Feeds the converter from two sides: tasks that are already downloaded, and local files that are
 * first turned into tasks. AddLocalFileToConvert leaves its task finished with ConvertState 0,
 * which is just what ConvertSelectedFilesCommand lets through, so both kinds take the same way.
 * The task store carries the state between the two, and the handler of WM_CONVERT_TASK takes over
 * from there.
 */
#include "app/media/ConvertCommands.h"

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/media/MediaSource.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

int ConvertSelectedFilesCommand(const std::vector<int>& tasksInListOrder) {
  if (ConvID <= 0) {
    MessageBox(MainWindowHandle, "Select the target format", "", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  int sent = 0;
  for (int i : tasksInListOrder) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    DownTaskInfo& t = Task(i);
    if (t.State != tsFinished || t.ConvertState == 1 || t.ConvertState == 5) continue;
    // Set before the refresh and the send, so that the row is redrawn as waiting and the handler
    // finds the mark in place.
    t.ConvertState = 5;
    ++sent;
    RefreshTaskInList(i);
    // Sent: the task's thread exists before the next task is looked at.
    SendMessage(MainWindowHandle, WM_CONVERT_TASK, static_cast<WPARAM>(i), 0);
  }
  if (sent == 0) MessageBox(MainWindowHandle, "No files need to be converted", "", MB_OK | MB_ICONINFORMATION);
  return sent;
}

int AddLocalFileToConvert(const std::string& path, std::string* why) {
  TMediaSource source;
  std::string error;
  // Opened before any task is made, so a refused file leaves no trace in the store.
  if (!source.Open(path, error)) {
    if (why) *why = error;
    return 0;
  }
  const std::string info = source.InfoText();
  source.Close();
  TAddTaskParams p;
  p.URL = "file://" + path;
  p.SaveDir = ExtractFilePath(path);
  p.SaveName = ExtractFileName(path);
  const int i = AddTaskIndex(p);
  if (i <= 0) return 0;
  DownTaskInfo& t = Task(i);
  // Written on the task itself as well, so that these fields name the source whatever AddTaskIndex
  // made of the parameters.
  t.SaveDir = ExtractFilePath(path);
  t.SaveName = ExtractFileName(path);
  t.LocalFile = path;
  t.AddedLocalFile = 1;
  // A negative size counts as unknown and leaves both fields alone; zero is taken.
  const int64_t size = ParseInfoSize(InfoTextValue(info, "File Size:"));
  if (size >= 0) {
    t.FileSize = size;
    t.DownloadedSize = size;
  }
  const int64_t ms = ParseInfoDuration(InfoTextValue(info, "Duration:"));
  if (ms > 0) t.TimeLength = ms;
  t.Percent = 100;
  t.State = tsFinished;
  // TaskStateText gets only the index, so State must be set by now.
  t.StateText = TaskStateText(i);
  t.ConvertState = 0;
  SavePending = 1;
  RecountTaskCounters();
  AddTaskNode(i);
  RepaintCategoryTree();
  return i;
}

int ConvertLocalFilesCommand(const std::vector<std::string>& files) {
  int added = 0;
  std::string refused;
  for (const std::string& f : files) {
    std::string why;
    if (AddLocalFileToConvert(f, &why) > 0)
      ++added;
    else
      refused += "\n" + f + ": " + why;
  }
  if (!refused.empty())
    MessageBox(MainWindowHandle, "These files can not be converted:" + refused, "", MB_OK | MB_ICONWARNING);
  return added;
}
