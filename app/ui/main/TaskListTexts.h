// What a row of the task list (`PelloryTaskVST`) shows, computed from the task record each time
// the view asks: the cell texts, the icons, the text colour, and what a double click does. These
// are plain functions over a const record, so that painting can never change a task.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/TaskTypes.h"

// Columns of the task list.
enum : int {
  tcFile = 0,
  tcStatus = 1,
  tcConvert = 2,
  tcTimeLength = 3,
  tcRate = 4,
  tcStreams = 5,
  tcSpeed = 6,
  tcUsedTime = 7,
  tcNeedTime = 8,
  tcThreads = 9,
  tcResumable = 10,
  tcDate = 11,
  tcUrl = 12,
  tcComment = 13,
  tcPriority = 14,
  kTaskListColumnCount = 15,
};

// The header text of a column as the form declares it.
const char* TaskColumnHeader(int column);
// The width of a column as the form declares it (0: the view's default).
int TaskColumnWidth(int column);
// True for the columns whose text is right-aligned (2, 3, 4, 6).
bool TaskColumnRightAligned(int column);

// The gap between a byte count below 1024 and "Bytes".
enum class TSizeGap { Total, Received };  // two blanks, one blank
// A size part: empty for 0; else label + ": " + the amount (ByteAmountText).
std::string TaskSizePart(int64_t bytes, const std::string& label, TSizeGap gap);
// "Time: h:m:s" (an hour or more) or "Time: m:s" from a stream length in milliseconds; empty
// for a length below one second.
std::string TaskTimePart(int64_t timeLengthMs);

// Column 0: "File:" + SaveName + " ", or "File:..." + its last 27 characters + " " when the name is
// longer than 30 characters.
std::string TaskFileColumnText(const DownTaskInfo& t);
// Column 1: state word (only for recordings of the capture library), sizes, percent, " - Live".
std::string TaskStatusColumnText(const DownTaskInfo& t);
// Column 2: the conversion state.
std::string TaskConvertColumnText(const DownTaskInfo& t);
// The text of any column (columns 3 to 14 show nothing).
std::string TaskCellText(const DownTaskInfo& t, int column);

// Image index of a cell: column 0 by State, column 2 by ConvertState; -1 where the cell keeps
// the view's default (no image).
int TaskCellImage(const DownTaskInfo& t, int column);
// True when the row's text is painted pure red: a recording of the capture library that is not
// deleted.
bool TaskTextIsRed(const DownTaskInfo& t);

// What a double click on a row does.
enum class TTaskDoubleClick {
  None,
  Start,           // the Start command on the selection
  Stop,            // the Stop command on the selection
  ToggleExpanded,  // a group row opens or closes
  OpenLocalFile,   // opens LocalFile
  OpenLocalFile2,  // opens LocalFile2
};
TTaskDoubleClick TaskDoubleClickAction(const DownTaskInfo& t);
