// The texts of the media information windows: the properties memo of a task, the rows of a
// split SHOUTcast recording's tracks and the information text of a task's file.
#pragma once

#include <string>
#include <vector>

struct DownTaskInfo;

// Five lines joined by CR LF: "URL: ", "Folder: ", "FileName: ", "Size: ", "Time Length: ".
// The size is the byte amount of the file ("" when unknown), the time length "h:mm:ss" ("" when
// the task has none).
std::string MediaPropertiesText(const DownTaskInfo& t);
// "h:mm:ss" of a length in milliseconds; "" for a length below one second.
std::string TimeLengthText(int64_t ms);

// "Broadcaster: " + the task's station name.
std::string Mp3StreamsCaption(const DownTaskInfo& t);
struct TMp3StreamRow {
  std::string Title, Size, Folder, File;
  int TrackIndex = 0;  // index in the task's track array
};
// One row per track whose state is not 4 (deleted). Sizes below 1024 show as "n Byte", larger
// ones with two decimals and K, M or G.
std::vector<TMp3StreamRow> Mp3StreamRows(const DownTaskInfo& t);

// The file information text of a task's file (its container, duration, bit rate and streams as
// the FFmpeg libraries read them); a one-line reason when there is no file or it does not open.
std::string TaskFileInfoText(const DownTaskInfo& t);
