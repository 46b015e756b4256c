#include "app/ui/main/TaskListTexts.h"

#include "app/core/InterfaceTexts.h"
#include "app/core/SizeTexts.h"
#include "platform/Strings.h"

namespace {

struct TColumnInfo {
  const char* Header;
  int Width;
  bool Right;
};
constexpr TColumnInfo kColumns[kTaskListColumnCount] = {
    {"File", 130, false},      {"", 10, false},          {"Size", 70, true},       {"Time Length", 80, true},
    {"Rate", 90, true},        {"Streams", 100, false},  {"Speed", 55, true},      {"Used Time", 60, false},
    {"Need Time", 60, false},  {"Threads", 0, false},    {"Resumable", 0, false},  {"Date", 100, false},
    {"URL", 150, false},       {"Comment", 180, false},  {"Priority", 60, false},
};

bool ValidColumn(int c) { return c >= 0 && c < kTaskListColumnCount; }

bool OneOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

}  // namespace

const char* TaskColumnHeader(int column) { return ValidColumn(column) ? kColumns[column].Header : ""; }
int TaskColumnWidth(int column) { return ValidColumn(column) ? kColumns[column].Width : 0; }
bool TaskColumnRightAligned(int column) { return ValidColumn(column) && kColumns[column].Right; }

std::string TaskSizePart(int64_t bytes, const std::string& label, TSizeGap gap) {
  if (bytes == 0) return "";
  return label + ": " + ByteAmountText(bytes, gap == TSizeGap::Total ? "  " : " ");
}

std::string TaskTimePart(int64_t timeLengthMs) {
  // The stream length is kept in milliseconds; the text counts whole seconds.
  const int64_t t = timeLengthMs / 1000;
  if (t <= 0) return "";
  const int64_t h = t / 3600;
  const int64_t m = (t - h * 3600) / 60;
  const int64_t s = t - h * 3600 - m * 60;
  if (t >= 3600) return "Time: " + IntToStr(h) + ":" + IntToStr(m) + ":" + IntToStr(s);
  return "Time: " + IntToStr(m) + ":" + IntToStr(s);
}

std::string TaskFileColumnText(const DownTaskInfo& t) {
  const std::string& name = t.SaveName;
  if (name.size() > 30) return "File:..." + name.substr(name.size() - 27) + " ";
  return "File:" + name + " ";
}

std::string TaskStatusColumnText(const DownTaskInfo& t) {
  const int32_t state = t.State;
  const std::string size = TaskSizePart(t.FileSize, TxtSize, TSizeGap::Total);
  const std::string received = TaskSizePart(t.DownloadedSize, TxtRipped, TSizeGap::Received);
  const std::string percent = " (" + IntToStr(t.Percent) + "%)";
  std::string text;
  if (t.RecordFlag == 0) {
    // A plain task shows no state word here (the tray and the info area show it); its StateText
    // is read as empty, never cleared in the record.
    if (OneOf(state, {tsStopped, tsRunning, tsError, tsWaiting, tsQueued, tsMerging})) {
      text = Trim(" " + size + "   " + received + percent);
    } else if (state == tsFinished) {
      text = Trim(" " + size);
      if (t.AddedLocalFile != 0) text += " " + TaskTimePart(t.TimeLength) + " (Added Local File)";
    } else {
      text = size + "   " + received + percent;
    }
  } else {
    if (OneOf(state, {tsStopped, tsRunning, tsError, tsWaiting, tsQueued})) {
      text = Trim(t.StateText + " " + size + " " + received + percent);
    } else if (state == tsFinished) {
      text = Trim(t.StateText + " " + size);
      if (t.AddedLocalFile != 0) text += " (Added Local File)";
    } else {
      text = size + " " + received + percent;
    }
  }
  if (t.LiveStream == 1) text += " - Live";
  return text;
}

std::string TaskConvertColumnText(const DownTaskInfo& t) {
  switch (t.ConvertState.Load()) {
    case 1:
      if (t.ConvertText.empty()) return "Converting ... ";
      if (t.TimeLength > 0) return "Converting ... (" + FormatFloat("0.00", t.ConvertPercent) + "%)";
      return "Converting ... (" + t.ConvertText + ")";
    case 2:
      return "Convert Finished.";
    case 3:
    case 4:
      // A job that failed (3) or whose source did not open (4) names its reason.
      return t.ConvertText.empty() ? "Convert Error." : "Convert Error. (" + t.ConvertText + ")";
    case 5:
      return "Wait to Convert ...";
    default:
      return "";
  }
}

std::string TaskCellText(const DownTaskInfo& t, int column) {
  switch (column) {
    case tcFile:
      return TaskFileColumnText(t);
    case tcStatus:
      return TaskStatusColumnText(t);
    case tcConvert:
      return TaskConvertColumnText(t);
    default:
      return "";
  }
}

int TaskCellImage(const DownTaskInfo& t, int column) {
  if (column == tcFile) {
    switch (t.State.Load()) {
      case tsStopped: return 0;
      case tsRunning: return 1;
      case tsFinished: return 2;
      case tsError: return 3;
      case tsWaiting:
      case tsQueued: return 4;
      default: return -1;
    }
  }
  if (column == tcConvert) {
    switch (t.ConvertState.Load()) {
      case -1: return 16;
      case 0:
      case 4: return 11;
      case 1: return 12;
      case 2: return 13;
      case 3: return 14;
      case 5: return 15;
      default: return -1;
    }
  }
  return -1;
}

bool TaskTextIsRed(const DownTaskInfo& t) { return t.RecordFlag == 1 && t.State != tsDeleted; }

TTaskDoubleClick TaskDoubleClickAction(const DownTaskInfo& t) {
  const int32_t state = t.State;
  if (state == tsMerging || state == tsDeleted) return TTaskDoubleClick::None;
  if (t.LengthMode == 1) return t.FileSize == 0 ? TTaskDoubleClick::Start : TTaskDoubleClick::ToggleExpanded;
  if (t.LengthMode == 2) return TTaskDoubleClick::ToggleExpanded;
  if (t.LengthMode != 0) return TTaskDoubleClick::None;
  if (OneOf(state, {tsRunning, tsWaiting, tsQueued})) return TTaskDoubleClick::Stop;
  if (state == tsStopped) return TTaskDoubleClick::Start;
  if (t.Percent != 100) return TTaskDoubleClick::None;
  // The engine leaves ResultStreamSet at 0 for a task with one stream set: that set is set 1.
  if (t.ResultStreamSet != 2) {
    if (!OneOf(state, {tsRunning, 8, 9})) return TTaskDoubleClick::OpenLocalFile;
  } else if (!OneOf(t.State2, {tsRunning, 8, 9})) {
    return TTaskDoubleClick::OpenLocalFile2;
  }
  return TTaskDoubleClick::None;
}
