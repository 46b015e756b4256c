// The texts, icons and colour of a task list row, and what a double click does, as tables over
// task states and sizes. Every case builds a record and compares the exact text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/InterfaceTexts.h"
#include "app/ui/main/TaskListTexts.h"

namespace {

struct TRow {
  int32_t State = tsStopped;
  uint8_t RecordFlag = 0;
  int64_t FileSize = 0;
  int64_t Downloaded = 0;
  int32_t Percent = 0;
  uint8_t Live = 0;
  uint8_t AddedLocal = 0;
  int64_t TimeLengthMs = 0;
  std::string StateText;
};

DownTaskInfo Make(const TRow& r) {
  DownTaskInfo t;
  t.State = r.State;
  t.RecordFlag = r.RecordFlag;
  t.FileSize = r.FileSize;
  t.DownloadedSize = r.Downloaded;
  t.Percent = r.Percent;
  t.LiveStream = r.Live;
  t.AddedLocalFile = r.AddedLocal;
  t.TimeLength = r.TimeLengthMs;
  t.StateText = r.StateText;
  return t;
}

class TaskTexts : public ::testing::Test {
 protected:
  void SetUp() override { ResetInterfaceTexts(); }
};

TEST_F(TaskTexts, SizePartsByMagnitude) {
  struct {
    int64_t n;
    TSizeGap gap;
    const char* text;
  } cases[] = {
      {0, TSizeGap::Total, ""},
      {1, TSizeGap::Total, "Size: 1  Bytes"},
      {1023, TSizeGap::Total, "Size: 1023  Bytes"},
      {1023, TSizeGap::Received, "Size: 1023 Bytes"},
      {-5, TSizeGap::Received, "Size: -5 Bytes"},
      {1024, TSizeGap::Total, "Size: 1.00K"},
      {1536, TSizeGap::Total, "Size: 1.50K"},
      {1048575, TSizeGap::Total, "Size: 1024.00K"},
      {1048576, TSizeGap::Total, "Size: 1.00M"},
      {1073741823, TSizeGap::Total, "Size: 1024.00M"},
      {1073741824, TSizeGap::Total, "Size: 1.00G"},
      {5LL * 1073741824 + 536870912, TSizeGap::Received, "Size: 5.50G"},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskSizePart(c.n, "Size", c.gap), c.text) << c.n;
}

TEST_F(TaskTexts, LabelsComeFromTheLanguageTexts) {
  TxtSize = "Grootte";
  TxtBytes = "B";
  DownTaskInfo t = Make({.State = tsStopped, .FileSize = 10});
  EXPECT_EQ(TaskStatusColumnText(t), "Grootte: 10  B    (0%)");
}

TEST_F(TaskTexts, TimePartCountsWholeSecondsOfTheLength) {
  struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, ""},         {999, ""},          {1000, "Time: 0:1"},        {61000, "Time: 1:1"},
      {3599999, "Time: 59:59"}, {3600000, "Time: 1:0:0"}, {3723000, "Time: 1:2:3"}, {-5000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskTimePart(c.ms), c.text) << c.ms;
}

TEST_F(TaskTexts, FileColumnShortensLongNames) {
  DownTaskInfo t;
  t.SaveName = std::string(30, 'a');
  EXPECT_EQ(TaskFileColumnText(t), "File:" + std::string(30, 'a') + " ");
  t.SaveName = "b" + std::string(29, 'a') + "Z";  // 31 characters
  EXPECT_EQ(TaskFileColumnText(t), "File:..." + std::string(26, 'a') + "Z ");
  t.SaveName = "";
  EXPECT_EQ(TaskFileColumnText(t), "File: ");
}

TEST_F(TaskTexts, StatusColumnOverStatesAndSizes) {
  struct {
    TRow row;
    const char* text;
  } cases[] = {
      // Plain tasks: no state word, even when the record holds one.
      {{.State = tsRunning, .FileSize = 2048, .Downloaded = 1024, .Percent = 50, .StateText = "Ripping ... "},
       "Size: 2.00K   Ripped: 1.00K (50%)"},
      {{.State = tsStopped, .FileSize = 1023, .Downloaded = 0, .Percent = 0}, "Size: 1023  Bytes    (0%)"},
      {{.State = tsWaiting, .FileSize = 0, .Downloaded = 0, .StateText = "Waiting ... "}, "(0%)"},
      {{.State = tsQueued, .FileSize = 0, .Downloaded = 10}, "Ripped: 10 Bytes (0%)"},
      {{.State = tsError, .FileSize = 1048576, .Downloaded = 1048576, .Percent = 100}, "Size: 1.00M   Ripped: 1.00M (100%)"},
      {{.State = tsMerging, .FileSize = 100, .Downloaded = 100, .Percent = 99}, "Size: 100  Bytes   Ripped: 100 Bytes (99%)"},
      {{.State = tsFinished, .FileSize = 4096, .Downloaded = 4096, .Percent = 100, .StateText = "Rip Finished. "},
       "Size: 4.00K"},
      {{.State = tsFinished, .FileSize = 4096, .AddedLocal = 1, .TimeLengthMs = 125000},
       "Size: 4.00K Time: 2:5 (Added Local File)"},
      // Any other state: not trimmed.
      {{.State = tsDeleted, .FileSize = 0, .Downloaded = 0}, "    (0%)"},
      {{.State = 7, .FileSize = 1, .Downloaded = 1, .Percent = 1}, "Size: 1  Bytes   Ripped: 1 Bytes (1%)"},
      // Recordings of the capture library: their state word, one blank between the parts.
      {{.State = tsRunning, .RecordFlag = 1, .FileSize = 2048, .Downloaded = 1024, .Percent = 50,
        .StateText = "Recording ... "},
       "Recording ...  Size: 2.00K Ripped: 1.00K (50%)"},
      {{.State = tsFinished, .RecordFlag = 1, .FileSize = 2048, .AddedLocal = 1, .TimeLengthMs = 9000,
        .StateText = "Rip Finished. "},
       "Rip Finished.  Size: 2.00K (Added Local File)"},
      {{.State = tsMerging, .RecordFlag = 1, .FileSize = 0, .Downloaded = 0, .Percent = 3, .StateText = "x"}, "  (3%)"},
      // Live streams.
      {{.State = tsRunning, .Downloaded = 2048, .Live = 1}, "Ripped: 2.00K (0%) - Live"},
      {{.State = tsRunning, .RecordFlag = 1, .Downloaded = 0, .Live = 1, .StateText = "Recording ... "},
       "Recording ...    (0%) - Live"},
  };
  for (const auto& c : cases) {
    DownTaskInfo t = Make(c.row);
    const std::string before = t.StateText;
    EXPECT_EQ(TaskStatusColumnText(t), c.text) << "state " << c.row.State << " flag " << int(c.row.RecordFlag);
    // Painting never writes the record.
    EXPECT_EQ(t.StateText, before);
  }
}

TEST_F(TaskTexts, ConvertColumnAndItsImages) {
  struct {
    int32_t state;
    std::string text;
    double percent;
    int64_t length;
    const char* expect;
    int image;
  } cases[] = {
      {-1, "", 0, 0, "", 16},
      {0, "", 0, 0, "", 11},
      {1, "", 0, 0, "Converting ... ", 12},
      {1, "00:01:02", 42.346, 5000, "Converting ... (42.35%)", 12},
      {1, "00:01:02", 42.346, 0, "Converting ... (00:01:02)", 12},
      {2, "", 0, 0, "Convert Finished.", 13},
      {3, "", 0, 0, "Convert Error.", 14},
      {3, "Unknown encoder 'x'", 0, 0, "Convert Error. (Unknown encoder 'x')", 14},
      // A source that does not open is an error with its reason, never "User Canceled.".
      {4, "", 0, 0, "Convert Error.", 11},
      {4, "Cannot open the source file: Invalid data", 0, 0, "Convert Error. (Cannot open the source file: Invalid data)", 11},
      {5, "", 0, 0, "Wait to Convert ...", 15},
      {9, "x", 0, 0, "", -1},
  };
  for (const auto& c : cases) {
    DownTaskInfo t;
    t.ConvertState = c.state;
    t.ConvertText = c.text;
    t.ConvertPercent = c.percent;
    t.TimeLength = c.length;
    EXPECT_EQ(TaskConvertColumnText(t), c.expect) << c.state;
    EXPECT_EQ(TaskCellText(t, tcConvert), c.expect) << c.state;
    EXPECT_EQ(TaskCellImage(t, tcConvert), c.image) << c.state;
  }
}

TEST_F(TaskTexts, StateImagesRedTextAndEmptyColumns) {
  struct {
    int32_t state;
    int image;
  } images[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {5, 4}, {6, 4}, {10, -1}};
  for (const auto& c : images) {
    DownTaskInfo t;
    t.State = c.state;
    EXPECT_EQ(TaskCellImage(t, tcFile), c.image) << c.state;
    EXPECT_EQ(TaskCellImage(t, tcStatus), -1);
  }
  DownTaskInfo t;
  t.SaveName = "a.mp3";
  t.RecordFlag = 1;
  t.State = tsRunning;
  EXPECT_TRUE(TaskTextIsRed(t));
  t.State = tsDeleted;
  EXPECT_FALSE(TaskTextIsRed(t));
  t.RecordFlag = 2;
  t.State = tsRunning;
  EXPECT_FALSE(TaskTextIsRed(t));
  for (int c = tcTimeLength; c < kTaskListColumnCount; ++c) EXPECT_EQ(TaskCellText(t, c), "") << c;
  EXPECT_EQ(TaskCellText(t, tcFile), "File:a.mp3 ");
}

TEST_F(TaskTexts, DoubleClickMatrix) {
  struct {
    int32_t state;
    int32_t lengthMode;
    int64_t fileSize;
    int32_t percent;
    int32_t resultSet;
    int32_t state2;
    TTaskDoubleClick action;
  } cases[] = {
      {tsMerging, 0, 0, 100, 1, 0, TTaskDoubleClick::None},
      {tsDeleted, 0, 0, 100, 1, 0, TTaskDoubleClick::None},
      {tsStopped, 1, 0, 0, 0, 0, TTaskDoubleClick::Start},
      {tsFinished, 1, 10, 100, 0, 0, TTaskDoubleClick::ToggleExpanded},
      {tsRunning, 2, 0, 0, 0, 0, TTaskDoubleClick::ToggleExpanded},
      {tsRunning, 0, 10, 5, 0, 0, TTaskDoubleClick::Stop},
      {tsWaiting, 0, 10, 5, 0, 0, TTaskDoubleClick::Stop},
      {tsQueued, 0, 10, 5, 0, 0, TTaskDoubleClick::Stop},
      {tsStopped, 0, 10, 5, 0, 0, TTaskDoubleClick::Start},
      {tsFinished, 0, 10, 100, 1, 0, TTaskDoubleClick::OpenLocalFile},
      {tsFinished, 0, 10, 100, 0, 0, TTaskDoubleClick::OpenLocalFile},
      {tsFinished, 0, 10, 99, 1, 0, TTaskDoubleClick::None},
      {tsError, 0, 10, 100, 1, 0, TTaskDoubleClick::OpenLocalFile},
      {8, 0, 10, 100, 1, 0, TTaskDoubleClick::None},
      {tsFinished, 0, 10, 100, 2, 0, TTaskDoubleClick::OpenLocalFile2},
      {tsFinished, 0, 10, 100, 2, 9, TTaskDoubleClick::None},
      {tsFinished, 3, 10, 100, 1, 0, TTaskDoubleClick::None},
  };
  for (const auto& c : cases) {
    DownTaskInfo t;
    t.State = c.state;
    t.LengthMode = c.lengthMode;
    t.FileSize = c.fileSize;
    t.Percent = c.percent;
    t.ResultStreamSet = c.resultSet;
    t.State2 = c.state2;
    EXPECT_EQ(TaskDoubleClickAction(t), c.action) << "state " << c.state << " mode " << c.lengthMode << " set "
                                                  << c.resultSet;
  }
}

}  // namespace
