// The converter commands of the main window, without the window: "Convert selected files",
// "Select local files to convert" (one finished task per file) and "Merge RealMedia Data". Each
// takes the task indexes its nodes carry. Main thread only.
#pragma once

#include <string>
#include <vector>

// "Convert selected files": asks for a profile when none is chosen ("Select the target format");
// every finished task that is not converting or waiting to convert is set waiting (5) and sent
// WM_USER+56, in the order given; "No files need to be converted" when none was. Returns how
// many were sent.
int ConvertSelectedFilesCommand(const std::vector<int>& tasksInListOrder);

// One finished task for a local media file (URL "file://" + path, a new task id, the size and
// length from its information text), so that it can be converted. Returns its index, 0 when the
// file is no media file the libraries open (nothing is added).
int AddLocalFileToConvert(const std::string& path);

// "Merge RealMedia Data": asks "Do you want to merge files?"; unless the answer is No, the first
// selected task (above 0) joins the merge queue and WM_USER+5 (wParam 2, lParam the task) is
// posted. True when posted.
bool MergeRealMediaDataCommand(int firstSelectedTask);
