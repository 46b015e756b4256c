// RTMP tasks recorded through the outside library stand-ins, against real peers on 127.0.0.1:
// nginx with its RTMP module serving files that ffmpeg made at test time, and ffmpeg itself as a
// live source; rtmpdump fetches the same stream as the reference and ffprobe compares the files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/InterfaceTexts.h"
#include "app/core/WindowMessages.h"
#include "app/engine/RtmpLibraryEntries.h"
#include "app/protocols/rtmp/RtmpDllDownload.h"
#include "app/ui/main/TaskCommands.h"
#include "app/ui/main/TaskInfoTexts.h"
#include "libs/flv/FlvTags.h"
#include "platform/Process.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/NginxServer.h"

namespace {

using testsupport::NginxServer;

bool HaveProgram(const char* name) {
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 5000;
  return StartProcess("sh", {"-c", std::string("command -v ") + name}, o).ExitCode == 0;
}

// Runs a program to its end (bounded) and returns its output.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args, int* code = nullptr) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 20000;
  const TProcessResult r = StartProcess(program, args, o);
  if (code) *code = r.ExitCode;
  return r.Output;
}

// A few seconds of test video and audio (H.264 with a keyframe every second, AAC).
void MakeClip(const std::string& path, int seconds) {
  int code = -1;
  const std::string out =
      RunProgram("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                     "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a",
                     "aac", "-flvflags", "add_keyframe_index", path},
          &code);
  ASSERT_EQ(code, 0) << out;
}

// A minute of 720p video at 30 pictures a second with its sound, made quickly: two seconds are
// encoded, and copied thirty times over.
void MakeLongClip(const std::string& dir, const std::string& name) {
  int code = -1;
  std::string out = RunProgram("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-g", "30", "-c:a", "aac", dir + "two.mp4"},
                               &code);
  ASSERT_EQ(code, 0) << out;
  out = RunProgram("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "29", "-i", dir + "two.mp4",
                              "-c", "copy", dir + name},
                   &code);
  ASSERT_EQ(code, 0) << out;
}

// "video=n audio=m duration=s": the packets of each stream of the file and its duration, as
// ffprobe reads them (without decoding).
std::string PacketCounts(const std::string& path) {
  const std::string out =
      RunProgram("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                             "stream=codec_type,nb_read_packets:format=duration", "-of", "csv=p=0", path});
  std::string counts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    counts += (counts.empty() ? "" : " ") +
              (comma == std::string::npos ? "duration=" + line : line.substr(0, comma) + "=" + line.substr(comma + 1));
  }
  return counts;
}

// Streams, frame counts and duration as ffprobe reads them from the file.
std::string Probe(const std::string& path) {
  return RunProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,codec_name,nb_read_frames:format=duration", "-of", "compact", path});
}

// A listening TCP socket on 127.0.0.1:port (from /proc/net/tcp, without connecting to it).
bool Listening(uint16_t port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  char want[16];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string sl, local, remote, state;
    ss >> sl >> local >> remote >> state;
    if (local.size() > 5 && local.substr(local.size() - 5) == want && state == "0A") return true;
  }
  return false;
}

class RtmpDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    if (!NginxServer::RtmpAvailable()) GTEST_SKIP() << NginxServer::kRtmpMissingText;
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe") || !HaveProgram("rtmpdump"))
      GTEST_SKIP() << "ffmpeg, ffprobe or rtmpdump is missing (scripts/install-deps.sh installs them)";
    EngineTest::SetUp();
    NoLimitRetryQuan = 1;
    MaxReConnQuan = 0;
  }
  void TearDown() override {
    if (source_ > 0) {
      KillProcess(source_, SIGKILL);
      WaitForProcess(source_, 5000);
    }
    EngineTest::TearDown();
  }

  // The outside libraries in the program folder, as the program ships them.
  void InstallLibraries() {
    for (const char* name : {"Keplin", "Vostrel", "Keplina", "Keplinb", "Keplinc", "Keplind", "Kepline", "Keplinf"}) {
      const std::string file = std::string("lib") + name + ".so";
      std::filesystem::copy_file(testsupport::BinPath(file), host->AppDir() + file,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  int AddRtmp(const std::string& url, bool live, const std::string& name) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.StreamKind = skFlashRtmp;
    p.LiveFlag = live ? 1 : 0;
    p.SaveDir = saveDir;
    p.SaveName = name;
    return AddTaskIndex(p);
  }

  void ServeClip() {
    ng.Rtmp = true;
    std::filesystem::create_directories(ng.root() + "vod");
    MakeClip(ng.root() + "vod/clip.flv", 3);
    ng.Start();
  }

  // ffmpeg sends a live stream in real time (H.264 and AAC) to output, given as its FLV output
  // options and address; its messages go to ffmpeg.log. Ended by the fixture.
  void StartLiveSource(const std::vector<std::string>& output) {
    TProcessOptions o;
    o.Output = TProcessOutput::ToFile;
    o.OutputFile = tmp.path() + "ffmpeg.log";
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
                                     "-t", "30", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a",
                                     "aac", "-f", "flv"};
    args.insert(args.end(), output.begin(), output.end());
    const TProcessResult src = StartProcess("ffmpeg", args, o);
    ASSERT_TRUE(src.Started) << src.Error;
    source_ = src.Pid;
  }
  // ffmpeg publishes a live stream "live/x" to nginx, which serves it to every player that comes.
  void PublishLive() {
    ng.Rtmp = true;
    ng.Start();
    StartLiveSource({ng.RtmpUrl("live/x")});
  }
  // Runs until the task has recorded more than ms of media, as the statistics timer reads it.
  bool RecordedMoreThan(int i, int64_t ms) {
    return RunUntil(
        [i, ms] {
          PollRtmpLibraryProgress(i);
          return Task(i).StreamPosition > ms;
        },
        15000);
  }

  // Read as the statistics timer reads them: under the lock the run clears them under.
  static bool EntriesCleared(const DownTaskInfo& t) {
    TLockGuard g(RtmpEntryLock);
    return !t.RtmpLibHandle && !t.GetRtmpProc && !t.StopRtmpProc && !t.GetReceivedSizeProc &&
           !t.GetReceivedTimestampProc && !t.GetPercentProc && !t.GetRTMPRecvDataStatusProc &&
           !t.GetTotalDurationProc;
  }

  NginxServer ng;
  pid_t source_ = 0;
};

TEST_F(RtmpDownloadTest, OnDemandStreamIsRecordedAsRtmpdumpRecordsIt) {
  ServeClip();
  InstallLibraries();
  const std::string ref = tmp.path() + "ref.flv";
  int code = -1;
  const std::string out =
      RunProgram("rtmpdump", {"-q", "-r", ng.RtmpUrl("vod"), "-a", "vod", "-y", "clip.flv", "-o", ref}, &code);
  // rtmpdump calls a stream that nginx ends without a complete message "incomplete" (2).
  ASSERT_TRUE(code == 0 || code == 2) << out;

  const int i = AddRtmp(ng.RtmpUrl("vod") +
                           "<playpath>clip.flv <swfUrl>http://127.0.0.1/player.swf <pageUrl>http://127.0.0.1/page.html "
                           "<objectEncoding>0",
                       false, "clip.flv");
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  // The server saw the address's parts as the task gave them (it logs a session when it ends).
  const std::string seen =
      "PLAY vod clip.flv " + ng.RtmpUrl("vod") + " http://127.0.0.1/page.html http://127.0.0.1/player.swf";
  EXPECT_TRUE(RunUntil([&] { return ng.RtmpAccessLog().find(seen) != std::string::npos; }, 10000))
      << ng.RtmpAccessLog();
  const std::string mine = Task(i).LocalFile;
  const std::string probe = Probe(mine);
  EXPECT_NE(probe.find("codec_name=h264|codec_type=video|nb_read_frames=75"), std::string::npos) << probe;
  EXPECT_EQ(probe, Probe(ref));
  EXPECT_EQ(Task(i).Percent, 100);
  EXPECT_EQ(Task(i).DownloadedSize, static_cast<int64_t>(std::filesystem::file_size(mine)));
  EXPECT_GT(Task(i).TimeLength, 2900);
  // The library is unloaded and the task holds none of its entry points.
  EXPECT_TRUE(EntriesCleared(Task(i)));
  PollRtmpLibraryProgress(i);
  PostMessage(host->Window(), WM_STOP_TASK, i, 0);
  EXPECT_TRUE(host->RunUntilIdle(2000));
}

// A minute of 720p from nginx in its default vod configuration: the recording holds every
// picture and every sound frame of the file to the last one. (A server told of a long client
// buffer queues the whole file at once, and nginx drops what does not fit its queue when the
// reader falls behind for a moment.)
TEST_F(RtmpDownloadTest, LongOnDemandStreamKeepsEveryFrameToTheEnd) {
  ng.Rtmp = true;
  std::filesystem::create_directories(ng.root() + "vod");
  MakeLongClip(ng.root() + "vod/", "clip.flv");
  const std::string source = PacketCounts(ng.root() + "vod/clip.flv");
  ASSERT_EQ(source.substr(0, source.find(' ')), "video=1800") << source;
  ng.Start();
  InstallLibraries();
  const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>clip.flv", false, "");
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(PacketCounts(Task(i).LocalFile), source);
  EXPECT_EQ(Task(i).Percent, 100);
  // What the recording of an MP4 file is called: it holds FLV data all the same.
  EXPECT_EQ(Task(AddRtmp(ng.RtmpUrl("vod") + "<playpath>mp4:clip.mp4", false, "")).SaveName, "mp4clip.flv");
}

// A live stream added as any address is added (nothing tells the program it is live): the
// library finds it live, so the task has no percent although the stream's metadata gives a
// duration, and its file is an FLV file named after the stream.
TEST_F(RtmpDownloadTest, LiveStreamNotMarkedLiveIsRecordedAsLive) {
  PublishLive();
  InstallLibraries();
  const int i = AddRtmp(ng.RtmpUrl("live/x"), false, "");
  EXPECT_EQ(Task(i).SaveName, "x.flv");
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RecordedMoreThan(i, 1000)) << LogOf(i) << testsupport::ReadWholeFile(tmp.path() + "ffmpeg.log");
  EXPECT_EQ(Task(i).LiveStream, 1);
  StopTasksCommand({i});
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
  EXPECT_EQ(Task(i).State, tsStopped) << LogOf(i);
  const TTaskInfoValues v = TaskInfoValues(Task(i), "");
  EXPECT_FALSE(v[irRipped].empty());
  EXPECT_EQ(v[irRipped].find('%'), std::string::npos) << v[irRipped];
  EXPECT_NE(Probe(Task(i).LocalFile).find("codec_name=h264"), std::string::npos);
}

TEST_F(RtmpDownloadTest, ResumeAppendsWhatTheFileLacks) {
  ServeClip();
  InstallLibraries();
  const int whole = AddRtmp(ng.RtmpUrl("vod") + "<playpath>clip.flv", false, "whole.flv");
  ASSERT_EQ(RunTask(whole), tsFinished) << LogOf(whole);
  const std::string full = ReadFile(Task(whole).LocalFile);
  ASSERT_GT(full.size(), 20000u);

  // A task whose file was cut off midway (inside a tag): the run keeps what is whole and asks the
  // server for the rest.
  for (size_t cut : {full.size() / 3, full.size() * 2 / 3 + 5}) {
    const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>clip.flv", false, "part" + std::to_string(cut) + ".flv");
    ASSERT_TRUE(PrepareLocalFile(i, TPrepareMode::Resume));
    testsupport::WriteWholeFile(Task(i).LocalFile, full.substr(0, cut));
    Task(i).FileSize = static_cast<int64_t>(cut);
    Task(i).DownloadedSize = static_cast<int64_t>(cut);
    ASSERT_TRUE(StartTask(i));
    ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 20000));
    ASSERT_EQ(Task(i).State, tsFinished) << LogOf(i);
    EXPECT_TRUE(ReadFile(Task(i).LocalFile) == full) << "cut at " << cut << ": the resumed file differs";
  }
}

TEST_F(RtmpDownloadTest, RefusedPlaypathEndsInErrorWithTheServersReason) {
  ServeClip();
  InstallLibraries();
  const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>missing.flv", false, "missing.flv");
  ASSERT_EQ(RunTask(i), tsError);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("NetStream.Play.StreamNotFound"), std::string::npos) << log;
  EXPECT_TRUE(EntriesCleared(Task(i)));
  EXPECT_FALSE(FileExists(Task(i).LocalFile));  // nothing came, so no file was made
}

TEST_F(RtmpDownloadTest, FreshRecordingKeepsAFileThatHasItsName) {
  ServeClip();
  InstallLibraries();
  const std::string other = saveDir + "media.flv";
  ForceDirectories(saveDir);
  testsupport::WriteWholeFile(other, "an earlier recording");
  const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>clip.flv", false, "media.flv");
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(other), "an earlier recording");
  EXPECT_EQ(Task(i).LocalFile, saveDir + "media[1].flv");
  EXPECT_NE(Probe(Task(i).LocalFile).find("codec_name=h264"), std::string::npos);
}

TEST_F(RtmpDownloadTest, LiveStreamIsRecordedUntilStoppedFromTheTaskList) {
  ng.Rtmp = false;
  InstallLibraries();
  // ffmpeg serves one live stream itself, on a port that was free a moment ago.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const uint16_t port = ntohs(a.sin_port);
  close(fd);
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live";
  StartLiveSource({"-listen", "1", url + "/x"});
  // Listening, and by this ffmpeg: a port that another program took meanwhile ends it at once.
  ASSERT_TRUE(RunUntil([&] { return IsProcessRunning(source_) && Listening(port); }, 10000) &&
              IsProcessRunning(source_))
      << testsupport::ReadWholeFile(tmp.path() + "ffmpeg.log");

  const int i = AddRtmp(url + "<playpath>x", true, "live.flv");
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  // About a second of the stream arrives, as the statistics timer reads it from the library, then
  // the task list's Stop ends the recording.
  const std::string file = Task(i).LocalFile;
  ASSERT_TRUE(RunUntil(
      [&] {
        PollRtmpLibraryProgress(i);
        return Task(i).StreamPosition > 1000 && Task(i).DownloadedSize > 10000;
      },
      15000))
      << LogOf(i) << testsupport::ReadWholeFile(tmp.path() + "ffmpeg.log");
  EXPECT_GT(Task(i).TimeLength, 1000);  // a live stream's length is its recorded time
  StopTasksCommand({i});
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
  EXPECT_EQ(Task(i).State, tsStopped) << LogOf(i);
  EXPECT_NE(LogOf(i).find(kRtmpCancelledText), std::string::npos) << LogOf(i);
  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  const std::string bytes = ReadFile(file);
  const flv::TScan s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(s.GoodLength, static_cast<int64_t>(bytes.size()));  // ends with a whole tag
  EXPECT_GT(Task(i).TimeLength, 500);
  EXPECT_TRUE(EntriesCleared(Task(i)));
}

TEST_F(RtmpDownloadTest, StopDuringTheRetryWaitReachesNoUnloadedLibrary) {
  ServeClip();
  InstallLibraries();
  // Unlimited retries with a long wait: the refused attempt is followed by a wait, during which
  // the library is unloaded. The statistics timer and a stop must not reach into it.
  NoLimitRetryQuan = 0;
  RetryWaitTime = 30;
  const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>missing.flv", false, "missing.flv");
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  auto waiting = [i] {
    const DownTaskInfo& t = Task(i);
    if (t.ConnLogs.empty()) return false;
    TDelvorThread* th = DelvorThreads.Thread(t.ConnLogs[0].ThreadSlot);
    return th && th->WaitingOnEvent == 1;
  };
  ASSERT_TRUE(RunUntil(waiting, 8000)) << LogOf(i);
  EXPECT_TRUE(EntriesCleared(Task(i)));
  PollRtmpLibraryProgress(i);
  const uint64_t stopAt = GetTickCount64();
  StopTasksCommand({i});
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
  EXPECT_LT(GetTickCount64() - stopAt, 5000u);
  EXPECT_EQ(Task(i).State, tsStopped);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("NetStream.Play.StreamNotFound"), std::string::npos) << log;
  EXPECT_NE(log.find("Download rtmp stream failed 30 seconds, reconnect"), std::string::npos) << log;
}

TEST_F(RtmpDownloadTest, ResumedLiveRecordingGoesOnAfterTheFileEnd) {
  PublishLive();
  InstallLibraries();
  const int i = AddRtmp(ng.RtmpUrl("live") + "<playpath>x", true, "live.flv");
  ASSERT_TRUE(PrepareLocalFile(i));
  const std::string file = Task(i).LocalFile;
  uint32_t lastTime = 0;
  int64_t recorded = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    ASSERT_TRUE(StartTask(i)) << pass;
    ASSERT_TRUE(RecordedMoreThan(i, recorded + 700))
        << pass << "\n" << LogOf(i) << testsupport::ReadWholeFile(tmp.path() + "ffmpeg.log");
    StopTasksCommand({i});
    ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
    ASSERT_EQ(Task(i).State, tsStopped) << LogOf(i);
    const std::string bytes = ReadFile(file);
    const flv::TScan s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(s.GoodLength, static_cast<int64_t>(bytes.size())) << pass;
    // The second pass was appended after the first one's times, not over them (a new player of
    // a live stream gets video from the next keyframe on, so the latest time of either kind counts).
    const uint32_t latest = std::max(s.LastAudioTs, s.LastVideoTs);
    EXPECT_GT(latest, lastTime + 500) << pass << "\n" << LogOf(i);
    lastTime = latest;
    recorded = Task(i).StreamPosition;
  }
  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
}

TEST_F(RtmpDownloadTest, ConcurrentRecordingsEachHaveTheirOwnLibraryCopy) {
  PublishLive();
  InstallLibraries();
  const int a = AddRtmp(ng.RtmpUrl("live") + "<playpath>x", true, "a.flv");
  const int b = AddRtmp(ng.RtmpUrl("live") + "<playpath>x", true, "b.flv");
  for (int i : {a, b}) {
    ASSERT_TRUE(PrepareLocalFile(i));
    ASSERT_TRUE(StartTask(i));
  }
  ASSERT_TRUE(RecordedMoreThan(a, 500)) << LogOf(a);
  ASSERT_TRUE(RecordedMoreThan(b, 500)) << LogOf(b);
  // Each runs in a file of the library table of its own (Keplin, Vostrel ...).
  EXPECT_GE(Task(a).RtmpLibVariant, 1);
  EXPECT_GE(Task(b).RtmpLibVariant, 1);
  EXPECT_NE(Task(a).RtmpLibVariant, Task(b).RtmpLibVariant);
  // Stopping one leaves the other recording.
  StopTasksCommand({a});
  ASSERT_TRUE(RunUntil([a] { return Task(a).State != tsRunning; }, 5000));
  const int64_t atStop = Task(b).StreamPosition;
  ASSERT_TRUE(RecordedMoreThan(b, atStop + 300)) << LogOf(b);
  EXPECT_EQ(Task(b).State, tsRunning);
  StopTasksCommand({b});
  ASSERT_TRUE(RunUntil([b] { return Task(b).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
  for (int i : {a, b}) {
    EXPECT_EQ(Task(i).State, tsStopped) << LogOf(i);
    EXPECT_NE(Probe(Task(i).LocalFile).find("codec_name=aac"), std::string::npos);
  }
}

TEST_F(RtmpDownloadTest, MissingLibraryFailsEachAttemptAndRetriesAfterAWait) {
  ServeClip();
  // No library in the program folder: every attempt fails with the specified line. A retry waits
  // (a second even when the setting says none) and counts against the limit.
  struct TCase {
    int32_t wait, limit;
    uint64_t waitedMs;
    const char* retryLine;
  };
  for (const TCase& c : {TCase{0, 1, 1000, "Download rtmp stream failed 1 seconds, reconnect"},
                         TCase{3, 2, 6000, "Download rtmp stream failed 3 seconds, reconnect"}}) {
    testsupport::FakeRetryClock clock;
    RetryWaitTime = c.wait;
    MaxReConnQuan = c.limit;
    const int i = AddRtmp(ng.RtmpUrl("vod") + "<playpath>clip.flv", false, "clip" + std::to_string(c.wait) + ".flv");
    ASSERT_EQ(RunTask(i), tsError);
    EXPECT_EQ(clock.Waited(), c.waitedMs);
    const std::string log = LogOf(i);
    auto count = [&log](const std::string& what) {
      int n = 0;
      for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; ++at) ++n;
      return n;
    };
    EXPECT_EQ(count("Failed to download rtmp stream"), c.limit + 1) << log;
    EXPECT_EQ(count(c.retryLine), c.limit) << log;
    EXPECT_TRUE(EntriesCleared(Task(i)));
  }
}

}  // namespace
