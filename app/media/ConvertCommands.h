// The converter commands of the main window, without the window: "Convert selected files"
// and "Select local files to convert" (one finished task per file). Main thread only.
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
// file is no media file the libraries open (nothing is added; why, when asked, names the reason).
int AddLocalFileToConvert(const std::string& path, std::string* why = nullptr);
// "Select local files to convert" with the files the user picked: a task for each media file;
// the files that do not open are refused in one message that names each with its reason.
// Returns how many tasks were added.
int ConvertLocalFilesCommand(const std::vector<std::string>& files);
