// What the HTTP download shows in the main window's information pane while it runs: the rows of
// a task's mirror list and of its split stream files. The connection threads never touch the
// pane: each notice is carried to the main thread, where the window (which alone knows which task
// and page its pane shows) adds or changes the row. Without a hook set nothing is shown.
#pragma once

#include <functional>
#include <string>

// One row of the split-file list: caption = title; columns size, folder, file name, track number.
struct TSplitTrackRow {
  int TaskIndex = 0;
  int TrackNo = 0;        // 1-based
  std::string Title;
  std::string SizeText;   // TrackSizeText of the track's size
  std::string Folder;     // ends in "/"
  std::string FileName;
  int Image = 1;          // 1 recording, 2 finished
};

struct THttpPaneHooks {
  // The task's mirror list was emptied (a SHOUTcast playlist is about to fill it).
  std::function<void(int taskIndex)> MirrorsCleared;
  std::function<void(int taskIndex, const std::string& url)> MirrorAdded;
  // A new split track was registered (a row to add).
  std::function<void(const TSplitTrackRow& row)> TrackAdded;
  // A track was finished and named (its row gets image 2, folder and name).
  std::function<void(const TSplitTrackRow& row)> TrackFinished;
  // The size of the track being recorded changed (its row's size column).
  std::function<void(const TSplitTrackRow& row)> TrackSizeChanged;
};

// Installs the hooks (main thread, at start).
void SetHttpPaneHooks(THttpPaneHooks hooks);

// Called by the download on any thread; the hook runs later on the main thread.
void NotifyMirrorsCleared(int taskIndex);
void NotifyMirrorAdded(int taskIndex, const std::string& url);
void NotifyTrackAdded(const TSplitTrackRow& row);
void NotifyTrackFinished(const TSplitTrackRow& row);
void NotifyTrackSizeChanged(const TSplitTrackRow& row);
