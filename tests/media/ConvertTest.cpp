// Conversions on the FFmpeg libraries, end to end: the convert message, the conversion thread,
// the encoder and the task record, checked with ffprobe. Each test makes its own short clip in a
// folder of its own.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/headless/HeadlessHost.h"
#include "app/media/ConvertCommands.h"
#include "app/media/ConvertEncoder.h"
#include "app/media/ConvertProfiles.h"
#include "app/media/ConvertThread.h"
#include "app/media/MediaSource.h"
#include "app/ui/main/TaskListTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/media/MediaTools.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

namespace {

using mediatest::MakeClip;
using mediatest::Probe;

// An upper limit, not a delay: waiting ends as soon as its condition holds. When the limit is
// reached the state checks that follow fail, so a stuck conversion cannot hang the run.
constexpr uint32_t kConvertWaitMs = 30000;

// The names in a folder.
std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, which no test here expects, so it shows up
  // as a failed comparison.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so the names are sorted to be comparable with fixed lists. Expected
  // lists must therefore be in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own folder and its own headless host, and drives a conversion the way the
// program does: a task in the list, a message to the host's window, and the message loop until the
// task's ConvertState shows the end. In these tests 5 is queued, 1 running, 2 converted, 3 stopped
// or failed on the output, and 4 failed on the source.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<THeadlessHost>();
    // These settings are globals, and tests below change them (NeedConvert off, an output folder
    // that does not exist), so each test has to start from known values.
    ConvertJobOptions = TConvertOptions();
    NeedConvert = true;
    ConvID = 1;
    ConvertOutputFolder = "<same as input>";
  }
  // The host goes explicitly here, before the members are destroyed, so it is gone by the time the
  // folder is removed.
  void TearDown() override { host.reset(); }

  // A finished task whose local file is path (any content).
  int AddFinishedTask(const std::string& path) {
    // Nothing is downloaded: the path and the finished state are simply written into the task. The
    // file need not exist, which the tests with a missing source rely on.
    TAddTaskParams p;
    p.URL = "file://" + path;
    p.SaveDir = ExtractFilePath(path);
    const int i = host->AddTask(p);
    Task(i).LocalFile = path;
    Task(i).State = tsFinished;
    return i;
  }
  // Sends the convert message and runs the loop until the job has ended.
  int Convert(int i) {
    // The task is marked as queued before the message goes out, as AutoConvertFinishedTask leaves
    // it. It also wipes the end state of an earlier conversion, which would otherwise satisfy the
    // wait below at once.
    Task(i).ConvertState = 5;
    SendMessage(host->Window(), WM_CONVERT_TASK, static_cast<WPARAM>(i), 0);
    host->RunUntil(
        [&] {
          const int32_t s = Task(i).ConvertState;
          // State 2 alone is not taken as the end: the task must also point at the output file
          // already, because callers check LocalFile right after this returns. In a second
          // conversion the two paths still match from the first, and the state alone keeps the
          // loop waiting.
          return s == 3 || s == 4 || (s == 2 && Task(i).LocalFile == Task(i).ConvertOutputFile);
        },
        kConvertWaitMs);
    // On a time-out this is whatever state the task is in, so callers must compare it and not
    // assume an end state.
    return Task(i).ConvertState;
  }

  testsupport::TempDir dir;
  std::unique_ptr<THeadlessHost> host;
};

// One row of expectations per profile. A null VideoCodec means that the output must have no video,
// and Size and Rate are then not looked at. Rates and channel counts are text because they are
// compared with ffprobe's text as it stands.
struct TProfileExpect {
  int Profile;
  const char* Output;  // name in the clip's folder
  const char* VideoCodec;
  const char* Size;
  const char* Rate;
  const char* AudioCodec;
  const char* SampleRate;
  const char* Channels;
};

class ProfileConversion : public Conversion, public ::testing::WithParamInterface<TProfileExpect> {};

TEST_P(ProfileConversion, ConvertsAShortClip) {
  const TProfileExpect& x = GetParam();
  ConvID = x.Profile;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 1.0);
  // The bytes are kept so that the source can be compared after the conversion, not just checked
  // for existence.
  const std::string picked = testsupport::ReadWholeFile(clip);
  // The clip is added as a file the user picked, not through AddFinishedTask. That matters for
  // what happens to the source: a picked file stays, while the source of a finished download is
  // removed after a successful conversion, as ConvertingTwiceConvertsTheConvertedFile shows.
  const int i = AddLocalFileToConvert(clip);
  ASSERT_GT(i, 0);
  ASSERT_EQ(Convert(i), 2) << Task(i).ConvertText;
  const std::string out = dir / x.Output;
  EXPECT_EQ(Task(i).ConvertText, "100%");
  EXPECT_EQ(Task(i).ConvertPercent, 100.0);
  EXPECT_EQ(Task(i).ConvertOutputFile, out);
  EXPECT_EQ(Task(i).LocalFile, out);
  EXPECT_EQ(Task(i).SaveName, x.Output);
  EXPECT_EQ(Task(i).SaveDir, dir.path());
  // The file the user picked stays as it was beside the output; the task shows the output's size.
  std::vector<std::string> names{"clip.mp4", x.Output};
  // The place of the output among the names varies: "clip (1).mp4" and "clip.avi" sort before
  // "clip.mp4", "clip.wmv" after it. Comparing the whole folder also proves that no temporary file
  // stayed behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FolderNames(dir.path()), names);
  EXPECT_EQ(testsupport::ReadWholeFile(clip), picked);
  EXPECT_EQ(Task(i).FileSize, GetFileSize(out));
  EXPECT_EQ(Task(i).DownloadedSize, GetFileSize(out));
  EXPECT_EQ(TaskConvertColumnText(Task(i)), "Convert Finished.");

  const mediatest::TProbe p = Probe(out);
  // The length is compared loosely since encoders work in whole frames and may add padding, so a
  // one second clip does not come out at exactly one second.
  EXPECT_NEAR(p.Duration, 1.0, 0.25) << x.Output;
  if (x.VideoCodec) {
    ASSERT_TRUE(p.HasVideo()) << x.Output;
    EXPECT_EQ(p.Video.at("codec_name"), x.VideoCodec);
    EXPECT_EQ(p.Video.at("width") + "x" + p.Video.at("height"), x.Size);
    EXPECT_EQ(p.Video.at("r_frame_rate"), x.Rate);
  } else {
    EXPECT_FALSE(p.HasVideo()) << x.Output;
  }
  ASSERT_TRUE(p.HasAudio()) << x.Output;
  EXPECT_EQ(p.Audio.at("codec_name"), x.AudioCodec);
  EXPECT_EQ(p.Audio.at("sample_rate"), x.SampleRate);
  EXPECT_EQ(p.Audio.at("channels"), x.Channels);
}

// Expected codecs are the names ffprobe reports, not those of the encoders: profile 11 encodes
// with libxvid and shows up as mpeg4. Its options name no audio encoder, so the mp3 there is the
// default for AVI. The generated test names, such as Profile5, let a single profile be run by
// filter.
INSTANTIATE_TEST_SUITE_P(
    EveryProfile, ProfileConversion,
    ::testing::Values(TProfileExpect{1, "clip.mp3", nullptr, "", "", "mp3", "44100", "2"},
                      TProfileExpect{2, "clip.mp3", nullptr, "", "", "mp3", "44100", "2"},
                      TProfileExpect{3, "clip.mp3", nullptr, "", "", "mp3", "44100", "2"},
                      TProfileExpect{4, "clip.ac3", nullptr, "", "", "ac3", "44100", "2"},
                      // MP4 from MP4: the output takes a name of its own.
                      TProfileExpect{5, "clip (1).mp4", "mpeg4", "640x360", "30/1", "aac", "44100", "2"},
                      TProfileExpect{6, "clip (1).mp4", "mpeg4", "768x576", "30/1", "aac", "44100", "2"},
                      TProfileExpect{7, "clip.mov", "mpeg4", "320x180", "30/1", "aac", "44100", "2"},
                      TProfileExpect{8, "clip_psp.mp4", "mpeg4", "320x240", "15000/1001", "aac", "24000", "2"},
                      TProfileExpect{9, "clip.3gp", "mpeg4", "128x96", "30/1", "aac", "8000", "1"},
                      TProfileExpect{10, "clip.wmv", "wmv2", "320x240", "30/1", "wmav2", "44100", "2"},
                      TProfileExpect{11, "clip.avi", "mpeg4", "640x360", "30/1", "mp3", "44100", "2"}),
    [](const ::testing::TestParamInfo<TProfileExpect>& info) { return "Profile" + std::to_string(info.param.Profile); });

TEST_F(Conversion, ProgressRunsUpTo100AndTheOutputAppearsOnlyAtTheEnd) {
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 1.5);
  TConvertEncoder enc;
  // The reports may arrive on another thread than the test's, so the list is filled under a lock.
  // It is read without one only after Wait has returned.
  std::mutex mu;
  std::vector<int64_t> percents;
  bool outputSeenEarly = false;
  const std::string out = dir / "clip.mp3";
  enc.OnProgress = [&](TConvertEncoder&, const TConvertProgressInfo& p) {
    std::lock_guard<std::mutex> g(mu);
    // Whole percents: 750000 of 1500000 microseconds gives 50. An unknown total is recorded as -1,
    // which also avoids a division by zero.
    percents.push_back(p.TotalDurationUs > 0 ? p.ProcessedUs * 100 / p.TotalDurationUs : -1);
    // The report of 100 is left out on purpose, as the finished file may already be in place by
    // then. Any earlier sighting means that the output was written under its final name.
    if (percents.back() < 100 && FileExists(out)) outputSeenEarly = true;
  };
  TConvertTerminateInfo end;
  enc.OnTerminate = [&](TConvertEncoder&, const TConvertTerminateInfo& r) { end = r; };
  std::string e;
  const int input = enc.AddInput(clip, " -vn", e);
  ASSERT_GE(input, 0) << e;
  ASSERT_TRUE(enc.AddOutput(input, out, "-b:a 128k -ac 2 -ar 44100 -c:a libmp3lame -sn", e)) << e;
  // The callbacks, the input and the output all have to be set before this, and the results may be
  // read only after Wait.
  enc.Start(1);
  enc.Wait();
  EXPECT_TRUE(end.Valid);
  EXPECT_TRUE(end.Completed) << end.Error;
  // With fewer reports the check for rising values would prove next to nothing.
  ASSERT_GE(percents.size(), 3u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_FALSE(outputSeenEarly);
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"clip.mp3", "clip.mp4"}));
}

TEST_F(Conversion, StoppedMidwayLeavesNoPartialOutput) {
  const std::string clip = dir / "clip.mp4";
  // The clip is longer and larger than in most other tests, so that work is still left when the
  // first report comes in.
  MakeClip(clip, 2.0, "640x360");
  TConvertEncoder enc;
  std::atomic<int> reports{0};
  int64_t stoppedAt = -1;
  enc.OnProgress = [&](TConvertEncoder& self, const TConvertProgressInfo& p) {
    // Stop is called once, from inside the callback, so it has to work while the encoder is in the
    // middle of reporting. The position is noted first, to show below that the job was really cut
    // short.
    if (reports++ == 0) {
      stoppedAt = p.ProcessedUs;
      self.Stop();
    }
  };
  TConvertTerminateInfo end;
  enc.OnTerminate = [&](TConvertEncoder&, const TConvertTerminateInfo& r) { end = r; };
  std::string e;
  const std::string out = dir / "clip.avi";
  const int input = enc.AddInput(clip, "", e);
  ASSERT_GE(input, 0) << e;
  ASSERT_TRUE(enc.AddOutput(input, out, "-b:v 3000k -r 30 -c:v libxvid -sn", e)) << e;
  enc.Start(1);
  enc.Wait();
  ASSERT_GT(stoppedAt, 0);
  EXPECT_LT(stoppedAt, 2000000);
  // A stopped job still reports its end: OnTerminate runs, with Completed false and the reason in
  // Error.
  EXPECT_TRUE(end.Valid);
  EXPECT_FALSE(end.Completed);
  EXPECT_EQ(end.Error, "Stopped");
  // Neither the output nor its temporary file is left.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(Conversion, StopAllConversionsEndsARunningJobWithoutOutput) {
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 2.0, "640x360");
  ConvID = 11;
  const int i = AddFinishedTask(clip);
  Task(i).ConvertState = 5;
  SendMessage(host->Window(), WM_CONVERT_TASK, static_cast<WPARAM>(i), 0);
  // Waiting for a text as well as for state 1 makes sure that the job has reported something, so
  // the stop hits a conversion under way and not one that is still waiting to begin.
  ASSERT_TRUE(host->RunUntil([&] { return Task(i).ConvertState == 1 && !Task(i).ConvertText.empty(); }, kConvertWaitMs));
  StopAllConversions();
  // The message loop has to run on after the request, until the task itself shows the stop.
  host->RunUntil([&] { return Task(i).ConvertState == 3; }, kConvertWaitMs);
  EXPECT_EQ(Task(i).ConvertState, 3);
  EXPECT_EQ(Task(i).ConvertText, "Stopped");
  EXPECT_EQ(Task(i).LocalFile, clip);
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(Conversion, SourcesThatDoNotOpenEndInAnErrorWithTheirReason) {
  const std::string broken = dir / "broken.mp4";
  // The content is no media but can be produced again from the same arguments, which is how the
  // end of the test checks that the file was not touched.
  testsupport::WriteWholeFile(broken, testsupport::PatternBytes(4096, 7));
  struct {
    std::string file;
  } cases[] = {{broken}, {dir / "missing.mp4"}};
  for (const auto& c : cases) {
    const int i = AddFinishedTask(c.file);
    // A source that does not open ends in state 4, unlike the state 3 of a stop or an output that
    // cannot be written. The list column shows the reason in brackets.
    EXPECT_EQ(Convert(i), 4) << c.file;
    EXPECT_NE(Task(i).ConvertText.find("Cannot open the source file"), std::string::npos) << Task(i).ConvertText;
    EXPECT_EQ(TaskConvertColumnText(Task(i)), "Convert Error. (" + Task(i).ConvertText + ")");
  }
  // The broken file is left as it was.
  EXPECT_EQ(testsupport::ReadWholeFile(broken), testsupport::PatternBytes(4096, 7));
}

TEST_F(Conversion, AnOutputThatCannotBeWrittenEndsInAnErrorAndKeepsTheSource) {
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 0.5);
  // The folder is never created, so the failure comes from the output while the source is good.
  // The task must then keep pointing at its source.
  ConvertOutputFolder = dir / "no/such/folder/";
  const int i = AddFinishedTask(clip);
  EXPECT_EQ(Convert(i), 3);
  EXPECT_NE(Task(i).ConvertText.find("Cannot write the output file"), std::string::npos) << Task(i).ConvertText;
  EXPECT_EQ(Task(i).LocalFile, clip);
  EXPECT_TRUE(FileExists(clip));
}

TEST_F(Conversion, RefusedOutputsAreNotAdded) {
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 0.5);
  // An empty error stands for the message about the output format. It contains the full path in
  // the temporary folder, so it is put together in the loop instead of being written here. The
  // mpeg4 row names a real encoder, but one for video, and asking for it as audio is refused like
  // an unknown name.
  struct {
    const char* out;
    const char* options;
    const char* error;
  } cases[] = {
      {"clip.mp3", "-c:a nosuchencoder", "Unknown encoder 'nosuchencoder'"},
      {"clip.mp3", "-c:a mpeg4", "Unknown encoder 'mpeg4'"},
      {"clip.xyz", "-b:a 64k", ""},
      {"clip.mp3", "-qscale 2", "Unrecognized option 'qscale'"},
      {"clip.mp4", "-b:a 64k", "The output file cannot be the source file"},
  };
  for (const auto& c : cases) {
    TConvertEncoder enc;
    std::string e;
    const int input = enc.AddInput(clip, "", e);
    ASSERT_GE(input, 0) << e;
    EXPECT_FALSE(enc.AddOutput(input, dir / c.out, c.options, e)) << c.options;
    if (c.error[0] != '\0')
      EXPECT_EQ(e, c.error);
    else
      EXPECT_EQ(e, "Unable to find a suitable output format for '" + (dir / c.out) + "'");
    // A refused output must leave nothing behind that Start would run later.
    EXPECT_EQ(enc.JobCount(), 0);
  }
  TConvertEncoder enc;
  std::string e;
  // Inputs are numbered from 0, so a failure is a negative number and callers must not treat 0 as
  // an error.
  EXPECT_LT(enc.AddInput(dir / "missing.mp4", "", e), 0);
  EXPECT_NE(e.find("Cannot open the source file"), std::string::npos);
}

TEST_F(Conversion, WithoutNeedConvertTheUsersCommandConvertsToTheProfileShown) {
  // "Convert to below format" unticked only keeps finished downloads from converting by
  // themselves: the conversion the user starts takes the profile the window shows (MP4 here,
  // not the options' own MP3 defaults).
  NeedConvert = false;
  ConvID = 5;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 0.5);
  const int i = AddFinishedTask(clip);
  ASSERT_EQ(Convert(i), 2) << Task(i).ConvertText;
  EXPECT_EQ(Task(i).LocalFile, dir / "clip (1).mp4");
  const mediatest::TProbe p = Probe(dir / "clip (1).mp4");
  ASSERT_TRUE(p.HasVideo());
  EXPECT_EQ(p.Video.at("codec_name"), "mpeg4");
  EXPECT_EQ(p.Video.at("width") + "x" + p.Video.at("height"), "640x360");
  ASSERT_TRUE(p.HasAudio());
  EXPECT_EQ(p.Audio.at("codec_name"), "aac");
}

TEST_F(Conversion, ConvertingTwiceConvertsTheConvertedFile) {
  ConvID = 1;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 0.5);
  const int i = AddFinishedTask(clip);
  ASSERT_EQ(Convert(i), 2);
  ASSERT_EQ(Convert(i), 2) << Task(i).ConvertText;
  // MP3 to MP3: a name of its own, and the first output goes as the source.
  EXPECT_EQ(Task(i).LocalFile, dir / "clip (1).mp3");
  // Neither clip.mp4 nor clip.mp3 is left: each conversion removed its own source once the output
  // was in place. The number in the name was chosen while clip.mp3 still existed, and it stays
  // after that file is gone.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"clip (1).mp3"});
}

TEST_F(Conversion, FinishedDownloadsConvertOnlyWhenSetTo) {
  // A window of its own records what the rule sends.
  std::vector<std::pair<UINT, WPARAM>> sent;
  const HWND w = AllocateHWnd([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    sent.push_back({m, wp});
    return 0;
  });
  const HWND saved = MainWindowHandle;
  // The rule sends to this global handle, so it points at the recording window for the duration of
  // the test. It is put back before that window is destroyed, so that it never names a dead
  // window.
  MainWindowHandle = w;
  struct {
    bool need;
    int conv;
    int32_t state;
  } cases[] = {{true, 3, 5}, {true, 0, 0}, {false, 3, 0}, {true, -1, 0}};
  for (const auto& c : cases) {
    NeedConvert = c.need;
    ConvID = c.conv;
    const int i = AddFinishedTask(dir / "x.flv");
    // Cleared after the task is added, so that only what the rule itself sends is counted.
    sent.clear();
    AutoConvertFinishedTask(i);
    EXPECT_EQ(Task(i).ConvertState, c.state);
    if (c.state == 5) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].first, WM_CONVERT_TASK);
      EXPECT_EQ(sent[0].second, static_cast<WPARAM>(i));
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
  MainWindowHandle = saved;
  DeallocateHWnd(w);
}

TEST_F(Conversion, ConvertSelectedFilesCommand) {
  testsupport::TRecordingUi ui;
  std::vector<WPARAM> sent;
  const HWND w = AllocateHWnd([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    // Other messages to the window are ignored, since only conversion requests matter for the
    // order checked below.
    if (m == WM_CONVERT_TASK) sent.push_back(wp);
    return 0;
  });
  const HWND saved = MainWindowHandle;
  MainWindowHandle = w;
  const int done1 = AddFinishedTask(dir / "a.flv");
  const int running = AddFinishedTask(dir / "b.flv");
  Task(running).State = tsRunning;
  const int converting = AddFinishedTask(dir / "c.flv");
  Task(converting).ConvertState = 1;
  const int waiting = AddFinishedTask(dir / "d.flv");
  Task(waiting).ConvertState = 5;
  const int done2 = AddFinishedTask(dir / "e.flv");
  Task(done2).ConvertState = 2;

  // Without a chosen format the command must ask for one and queue nothing, so done1 is still free
  // for the second call.
  ConvID = 0;
  EXPECT_EQ(ConvertSelectedFilesCommand({done1}), 0);
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "Select the target format");
  EXPECT_TRUE(sent.empty());

  ui.Clear();
  ConvID = 2;
  // Of six entries two qualify: done1, and done2, which was converted before and may be converted
  // again. Tasks that are downloading, converting or already queued are passed over, and so is 0,
  // which is no task number. Messages go out in the order of the selection, not of the list.
  EXPECT_EQ(ConvertSelectedFilesCommand({done2, running, converting, waiting, done1, 0}), 2);
  EXPECT_EQ(sent, (std::vector<WPARAM>{static_cast<WPARAM>(done2), static_cast<WPARAM>(done1)}));
  EXPECT_EQ(Task(done1).ConvertState, 5);
  // A skipped task keeps its ConvertState; -1 is the value it had from the start, as
  // AddFinishedTask does not set it.
  EXPECT_EQ(Task(running).ConvertState, -1);
  EXPECT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 0u);

  EXPECT_EQ(ConvertSelectedFilesCommand({running, converting}), 0);
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "No files need to be converted");
  MainWindowHandle = saved;
  DeallocateHWnd(w);
}

TEST_F(Conversion, LocalFilesBecomeFinishedTasks) {
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 1.0);
  // Read before the file is added, since the new task must get the next id after the highest one
  // in use.
  const int before = MaxTaskId();
  const int i = AddLocalFileToConvert(clip);
  ASSERT_GT(i, 0);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.URL, "file://" + clip);
  EXPECT_EQ(t.TaskId, before + 1);
  EXPECT_EQ(t.State, tsFinished);
  EXPECT_EQ(t.LocalFile, clip);
  EXPECT_EQ(t.AddedLocalFile, 1);
  // The size is read back from "File Size:" (two decimals of KB), the length from "Duration:".
  EXPECT_NEAR(static_cast<double>(t.FileSize), static_cast<double>(GetFileSize(clip)), 6.0);
  // TimeLength is in milliseconds, so a one second clip gives about 1000. The 6 bytes allowed for
  // the size above cover the rounding in the text: 0.01 KB is 10.24 bytes, so a rounded value is
  // off by at most 5.12.
  EXPECT_NEAR(static_cast<double>(t.TimeLength), 1000.0, 100.0);
  // A file that is no media adds nothing.
  testsupport::WriteWholeFile(dir / "notes.txt", "plain words");
  const int count = TaskCount;
  EXPECT_EQ(AddLocalFileToConvert(dir / "notes.txt"), 0);
  EXPECT_EQ(static_cast<int>(TaskCount), count);
}

// "Select local files to convert": the media files become tasks; those that do not open are
// refused in one message that names each file with its reason.
TEST_F(Conversion, PickedFilesThatDoNotOpenAreRefusedByName) {
  testsupport::TRecordingUi ui;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 0.5);
  testsupport::WriteWholeFile(dir / "notes.txt", "plain words");
  const int count = TaskCount;
  // The good file stands between two bad ones, so a refusal must not end the loop over the rest.
  // The result counts the tasks added, not the files given.
  EXPECT_EQ(ConvertLocalFilesCommand({dir / "notes.txt", clip, dir / "gone.mp4"}), 1);
  EXPECT_EQ(static_cast<int>(TaskCount), count + 1);
  // Tasks are numbered from 1, so the number of the newest one equals the count.
  EXPECT_EQ(Task(TaskCount).LocalFile, clip);
  const auto boxes = ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].Text;
  // rfind with position 0 looks only at the start of the text, so this is a test for the prefix.
  EXPECT_EQ(text.rfind("These files can not be converted:\n", 0), 0u) << text;
  for (const std::string& f : {dir / "notes.txt", dir / "gone.mp4"}) {
    // The newline before and the colon after tie the match to a line of its own for this file, so
    // a name that merely occurs inside a reason does not count.
    const size_t at = text.find("\n" + f + ": ");
    ASSERT_NE(at, std::string::npos) << text;
    // The reason follows the name.
    EXPECT_GT(text.find('\n', at + 1) == std::string::npos ? text.size() : text.find('\n', at + 1),
              at + f.size() + 4) << text;
  }
  EXPECT_EQ(text.find(clip), std::string::npos) << text;
  // Nothing refused: no message.
  ui.Clear();
  // The same clip is already in the list from the call above; adding it again still makes a task
  // and is no reason for a refusal.
  EXPECT_EQ(ConvertLocalFilesCommand({clip}), 1);
  EXPECT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 0u);
}

TEST(MediaInfo, TextAndItsValues) {
  testsupport::TempDir dir;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 1.0);
  const std::string info = GetMediaFileInfoText(clip);
  EXPECT_EQ(InfoTextValue(info, "File Name:"), "clip.mp4");
  EXPECT_NE(info.find("File Size: "), std::string::npos);
  EXPECT_NE(info.find("Video: h264, 320x240"), std::string::npos) << info;
  EXPECT_NE(info.find("Audio: aac, 48000 Hz, 2 channels"), std::string::npos) << info;
  EXPECT_NEAR(static_cast<double>(ParseInfoDuration(InfoTextValue(info, "Duration:"))), 1000.0, 100.0);
  EXPECT_EQ(GetMediaFileInfoText(dir / "missing.mp4"), "");

  struct {
    const char* text;
    int64_t bytes;
  } sizes[] = {{"1.50 KB", 1536}, {"2.00 MB", 2097152}, {"1 GB", 1073741824}, {"12 B", 12}, {"x KB", -1}, {"3 TB", -1}};
  for (const auto& s : sizes) EXPECT_EQ(ParseInfoSize(s.text), s.bytes) << s.text;
  struct {
    const char* text;
    int64_t ms;
  } durations[] = {{"00:01:02.500", 62500}, {"01:00:00.000", 3600000}, {"3.25", 3250}, {"a:b", -1}, {"", -1}};
  for (const auto& d : durations) EXPECT_EQ(ParseInfoDuration(d.text), d.ms) << d.text;
  // The value may also stand on the line after its label.
  EXPECT_EQ(InfoTextValue("Duration:\n00:00:01.000\n", "Duration:"), "00:00:01.000");
}

}  // namespace

namespace {

// Options the profiles do not use, run through the libraries: each job must complete and ffprobe
// must see what the options asked for.
struct TRuntimeCase {
  const char* What;
  const char* Input;
  const char* Output;  // file name
  const char* Options;
  const char* VideoCodec;  // nullptr: no video expected
  const char* Size;
  const char* AudioCodec;
  double Duration;
  // The default lets the rows leave this field out; only the case that sets an aspect ratio gives
  // one.
  const char* Aspect = nullptr;  // display aspect ratio, when the case sets one
};

// These cases need neither the host nor a task: they hand option strings straight to the encoder,
// so a failure here lies in the options or the encoder and not in the handling of tasks.
class RuntimeOptions : public ::testing::TestWithParam<TRuntimeCase> {};

TEST_P(RuntimeOptions, ConvertAsAsked) {
  const TRuntimeCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string clip = dir / "clip.mp4";
  MakeClip(clip, 1.0);
  TConvertEncoder enc;
  TConvertTerminateInfo end;
  enc.OnTerminate = [&](TConvertEncoder&, const TConvertTerminateInfo& r) { end = r; };
  std::string e;
  const int input = enc.AddInput(clip, c.Input, e);
  ASSERT_GE(input, 0) << e;
  ASSERT_TRUE(enc.AddOutput(input, dir / c.Output, c.Options, e)) << e;
  enc.Start(1);
  enc.Wait();
  // Asserted before probing, so that a failed job shows its own error text and not a puzzling
  // result from ffprobe.
  ASSERT_TRUE(end.Completed) << c.What << ": " << end.Error;
  const mediatest::TProbe p = Probe(dir / c.Output);
  EXPECT_NEAR(p.Duration, c.Duration, 0.3) << c.What;
  if (c.VideoCodec) {
    ASSERT_TRUE(p.HasVideo()) << c.What;
    EXPECT_EQ(p.Video.at("codec_name"), c.VideoCodec) << c.What;
    EXPECT_EQ(p.Video.at("width") + "x" + p.Video.at("height"), c.Size) << c.What;
    if (c.Aspect) EXPECT_EQ(p.Video.at("display_aspect_ratio"), c.Aspect) << c.What;
  } else {
    EXPECT_FALSE(p.HasVideo()) << c.What;
  }
  ASSERT_TRUE(p.HasAudio()) << c.What;
  EXPECT_EQ(p.Audio.at("codec_name"), c.AudioCodec) << c.What;
}

// The cut case reads from 0.25 s for 0.5 s, so 0.5 s must remain of the one second clip; its 16:9
// changes only the display ratio, and the frame stays 320x240. In the filter case a 320x240
// picture is cropped to 306x234 and padded to 312x236 before scale makes it 320x200. Names are
// built from the index because the What texts contain spaces, which GoogleTest does not accept in
// test names.
INSTANTIATE_TEST_SUITE_P(
    Converter, RuntimeOptions,
    ::testing::Values(
        TRuntimeCase{"VCD target", "", "clip.mpg", "-b:a 64k -b:v 200k -target pal-vcd -sn", "mpeg1video", "352x288",
                     "mp2", 1.0},
        TRuntimeCase{"every filter", "", "clip.avi",
                     "-c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001 -vf \"crop=iw-14:ih-6:6:2,"
                     "pad=iw+6:ih+2:3:1,scale=320:200,vflip,hflip,yadif,negate,rotate=45,nativeeq=20:-10,"
                     "nativehue=0:50\" -sn",
                     "mpeg4", "320x200", "mp3", 1.0},
        TRuntimeCase{"a cut clip", " -ss 0.25", "clip.mkv",
                     "-t 0.5 -vol 512 -aspect 16:9 -c:v libx264 -threads 0 -sn", "h264", "320x240", "vorbis", 0.5, "16:9"},
        TRuntimeCase{"audio only from the input side", " -vn", "clip.wma", "-b:a 64k -vn -c:a wmav2 -sn", nullptr, "",
                     "wmav2", 1.0},
        TRuntimeCase{"Ogg", "", "clip.ogg", "-b:a 64k -b:v 200k -c:a libvorbis -c:v libtheora -sn", "theora",
                     "320x240", "vorbis", 1.0}),
    [](const ::testing::TestParamInfo<TRuntimeCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
