// The connection thread end to end through the headless host: fake protocol entries that
// succeed, fail, stop, retry and hand over drive every way a connection ends; afterwards the event
// log, the files, the counters, the queue and the notices are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/EventLog.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/ConnectionThread.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "app/headless/HeadlessHost.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::ReadWholeFile;

constexpr uint32_t kWaitMs = 5000;

class RecordingEngineView : public IMainEngineView {
 public:
  void StopTrayAnimation() override { ++idleCalls; }
  int idleCalls = 0;
};

// What a fake entry does with a connection.
using TFake = std::function<void(TDelvorThread&)>;

class ConnectionThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<THeadlessHost>();
    host->Engine().SetView(&view);
    MaxDownTaskQuan = MaxDownTaskLimit;
    DisableBalloon = 0;
    LastFinishedTask = 0;
    TDriverHooks h;
    h.HttpDownloadRun = [this](TDelvorThread& th) {
      Entered(th, "http");
      Fake()(th);
      return true;
    };
    h.FtpDownloadRun = [this](TDelvorThread& th) {
      Entered(th, "ftp");
      Fake()(th);
      return true;
    };
    h.SetCheckButtonCaption = [this](const std::string& c) {
      std::lock_guard<std::mutex> g(mu);
      captions.push_back(c);
    };
    InstallDriverHooks(h);
  }
  void TearDown() override {
    host.reset();
    InstallDriverHooks({});
    ResetSettingToStart(SettingInfo(SettingId::MusicHost));
  }

  void SetFake(TFake f) {
    std::lock_guard<std::mutex> g(mu);
    fake = std::move(f);
  }
  TFake Fake() {
    std::lock_guard<std::mutex> g(mu);
    return fake;
  }
  void Entered(TDelvorThread& th, const char* entry) {
    std::lock_guard<std::mutex> g(mu);
    entries.push_back(std::string(entry) + " " + std::to_string(th.TaskIndex) + "/" + std::to_string(th.ConnectionNo));
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> g(mu);
    return entries;
  }

  int AddTask(const std::string& url, bool queue = true, const std::string& key = "30", int connections = 1) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = key;
    p.Queue = queue;
    p.ThreadCount = connections;
    return host->AddTask(p);
  }
  bool Idle() { return host->RunUntilIdle(kWaitMs); }
  std::vector<std::string> EventTexts(int task) {
    std::vector<std::string> out;
    for (const auto& e : EventLogEntries())
      if (e.TaskIndex == task) out.push_back(e.EventText);
    return out;
  }
  std::vector<testsupport::TRecordingUi::TCall> Notices() { return ui.Calls(testsupport::TRecordingUi::TCallKind::Notice); }

  // Checks what every ended task run leaves: nothing counted as running, no connection left.
  void ExpectNothingRunning() {
    EXPECT_EQ(RunningTaskCount, 0);
    EXPECT_TRUE(RunningList.Empty());
    EXPECT_TRUE(RunningConnectionList.Empty());
    EXPECT_EQ(DelvorThreads.LiveCount(), 0);
    for (const auto& t : Tasks) EXPECT_EQ(t.ActiveConnCount, 0);
  }

  testsupport::TRecordingUi ui;
  RecordingEngineView view;
  std::unique_ptr<THeadlessHost> host;
  std::mutex mu;
  TFake fake;
  std::vector<std::string> entries;
  std::vector<std::string> captions;
};

// --- Fake transfers -------------------------------------------------------------------------------

SavePellDownLog& Conn(TDelvorThread& th) { return Task(th.TaskIndex).ConnLogs[th.ConnectionNo - 1]; }

// Writes bytes into the task's partial file at pos, as the data handler does.
void WriteAt(DownTaskInfo& t, int64_t pos, const std::string& bytes) {
  TLockGuard g(EngineLock);
  TFileStream f(t.LocalFile + ".sv@", fmOpenReadWrite | fmShareDenyNone);
  f.Seek(pos, soBeginning);
  f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The reply announced the size: the partial file is made at full size with one range over it,
// and the ranges are planned for connections connections (what the document start does).
void AnnounceFile(TDelvorThread& th, int64_t size, int connections) {
  DownTaskInfo& t = Task(th.TaskIndex);
  Conn(th).ConnState = csRunning;
  t.FileSize = size;
  ASSERT_TRUE(CreateSizedLocalFile(th, 1, t.LocalFile + ".sv@", size));
  {
    TLockGuard g(EngineLock);
    t.AllocatedSize = size;
    const int k = AppendRange(t.Ranges, t.RangeCount);
    t.Ranges[k - 1].RangeEnd = size - 1;
  }
  PlanHttpFtpRanges(th, connections);
}

// The whole file over one connection: size announced, partial file made, every byte received.
void ReceiveWholeFile(TDelvorThread& th, const std::string& body) {
  DownTaskInfo& t = Task(th.TaskIndex);
  AnnounceFile(th, static_cast<int64_t>(body.size()), 1);
  WriteAt(t, 0, body);
  t.Ranges[0].RangeReceived = t.FileSize.Load();
  t.DownloadedSize = t.FileSize.Load();
  Conn(th).ConnState = csDone;
}

// --- One connection ---------------------------------------------------------------------------------

TEST_F(ConnectionThreadTest, FinishedDownloadGetsItsNameAndEveryNotice) {
  TVKSiteInfo site;
  site.Host = "http://127.0.0.1:9";
  Sites.Append(site);
  SetFake([](TDelvorThread& th) { ReceiveWholeFile(th, "0123456789"); });
  const std::string url = "http://127.0.0.1:9/dir/song.mp3";
  const int i = AddTask(url);
  ASSERT_TRUE(Idle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsFinished);
  EXPECT_EQ(t.StateText, TaskStateText(i));
  EXPECT_EQ(t.Percent, 100);
  EXPECT_EQ(t.OrderNo, 0);
  EXPECT_EQ(ReadWholeFile(t.LocalFile), "0123456789");
  EXPECT_FALSE(FileExists(t.LocalFile + ".sv@"));
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Finished"}));
  EXPECT_EQ(Sites.Item(1).RunningCount, 0);  // raised by the start, lowered once
  EXPECT_EQ(LastFinishedTask, i);
  const auto n = Notices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].Caption, "Download Finished");
  EXPECT_EQ(n[0].Text, "FileName: song.mp3\rURL: " + url);
  EXPECT_EQ(n[0].Notice, TNoticeKind::Info);
  EXPECT_EQ(n[0].Number, 10);
  EXPECT_GE(view.idleCalls, 1);  // WM_USER+8 reported that nothing runs any more
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, FailedConnectionEndsTheTaskInErrorAndKeepsWhatArrived) {
  SetFake([](TDelvorThread& th) {
    ReceiveWholeFile(th, "abcdef");
    Task(th.TaskIndex).Ranges[0].RangeReceived = 3;  // half of it arrived
    Conn(th).ConnState = csFailed;
  });
  const int i = AddTask("http://127.0.0.1:9/f.bin");
  ASSERT_TRUE(Idle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsError);
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Error"}));
  EXPECT_TRUE(FileExists(t.LocalFile + ".sv@"));
  EXPECT_FALSE(FileExists(t.LocalFile));
  // The unfinished range stays for a resume.
  ASSERT_EQ(t.RangeCount, 1);
  EXPECT_EQ(t.Ranges[0].RangeEnd, 5);
  EXPECT_TRUE(Notices().empty());
  EXPECT_NE(LastFinishedTask, i);
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, StoppedConnectionEndsTheTaskStopped) {
  RetryWaitTime = 30;  // far longer than the test: only the stop ends the wait
  NoLimitRetryQuan = 0;
  std::atomic<int> waiting{0};
  SetFake([&](TDelvorThread& th) {
    Conn(th).ConnState = csRunning;
    ++waiting;
    PostMessage(MainWindowHandle, WM_NULL, 0, 0);
    int attempts = 1;
    while (WaitBeforeRetry(th, attempts)) ++attempts;
  });
  const int i = AddTask("http://127.0.0.1:9/f.bin");
  PostMessage(host->Window(), WM_START_QUEUED_TASKS, 0, 0);
  ASSERT_TRUE(host->RunUntil([&] { return waiting == 1; }, kWaitMs));
  RequestStopTask(i);
  // Idle within its bound, far below the 30 s wait: the stop ended the wait.
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).State, tsStopped);
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Stop"}));
  EXPECT_TRUE(Notices().empty());
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, RetriesAreCountedAndEndAtTheLimit) {
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 3;
  RetryWaitTime = 0;
  std::atomic<int> attemptsMade{0};
  int succeedAt = 2;
  SetFake([&](TDelvorThread& th) {
    for (int attempt = 1;; ++attempt) {
      ++attemptsMade;
      if (attempt == succeedAt) {
        ReceiveWholeFile(th, "retried");
        return;
      }
      Conn(th).ConnState = csFailed;
      if (!WaitBeforeRetry(th, attempt)) return;
    }
  });
  const int ok = AddTask("http://127.0.0.1:9/ok.bin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(ok).State, tsFinished);
  EXPECT_EQ(attemptsMade, 2);
  // A transfer that always fails gives up after MaxReConnQuan attempts.
  attemptsMade = 0;
  succeedAt = 0;
  const int bad = AddTask("http://127.0.0.1:9/bad.bin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(bad).State, tsError);
  EXPECT_EQ(attemptsMade, 3);
  EXPECT_EQ(EventTexts(bad), (std::vector<std::string>{"Download Error"}));
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, UnlimitedRetriesWaitBetweenAttempts) {
  NoLimitRetryQuan = 0;
  RetryWaitTime = 0;  // still one second between two attempts
  testsupport::FakeRetryClock clock;
  std::atomic<uint64_t> firstEnd{0}, secondStart{0};
  SetFake([&](TDelvorThread& th) {
    Conn(th).ConnState = csFailed;
    firstEnd = clock.Ticks();
    if (!WaitBeforeRetry(th, 1)) return;
    secondStart = clock.Ticks();
  });
  AddTask("http://127.0.0.1:9/f.bin");
  ASSERT_TRUE(Idle());
  ASSERT_NE(secondStart.load(), 0u);
  EXPECT_EQ(secondStart - firstEnd, 1000u);
  // With a wait set, that many seconds.
  RetryWaitTime = 7;
  secondStart = 0;
  AddTask("http://127.0.0.1:9/g.bin");
  ASSERT_TRUE(Idle());
  ASSERT_NE(secondStart.load(), 0u);
  EXPECT_EQ(secondStart - firstEnd, 7000u);
}

TEST_F(ConnectionThreadTest, HandOverStartsConnectionOneOnTheNewProtocol) {
  SetFake([](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    if (t.CurrentURL.empty()) {
      // The HTTP server redirects to an FTP address: a fresh connection 1 goes on.
      t.CurrentURL = "ftp://127.0.0.1:9/f.bin";
      Conn(th).ConnState = csStopped;
      HandOverConnection(th, th.StartMode);
      return;
    }
    ReceiveWholeFile(th, "over ftp");
  });
  const int i = AddTask("http://127.0.0.1:9/f.bin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"http " + std::to_string(i) + "/1", "ftp " + std::to_string(i) + "/1"}));
  EXPECT_EQ(Task(i).State, tsFinished);
  EXPECT_EQ(Task(i).ProtocolVariant, 5);
  // One entry for the whole run, not one for the hand-over.
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Finished"}));
  EXPECT_EQ(Notices().size(), 1u);
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, NoEntryForTheAddressFailsTheTask) {
  InstallDriverHooks({});
  testing::internal::CaptureStderr();
  const int i = AddTask("http://127.0.0.1:9/f.bin");
  ASSERT_TRUE(Idle());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Task(i).State, tsError);
  const auto log = ConnLogLines(i, 1);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("no download engine is installed"), std::string::npos);
  ExpectNothingRunning();
}

// --- Queue and slots ----------------------------------------------------------------------------------

TEST_F(ConnectionThreadTest, EndingConnectionStartsTheNextQueuedTask) {
  MaxDownTaskQuan = 1;
  SetFake([](TDelvorThread& th) { ReceiveWholeFile(th, "x"); });
  const int a = AddTask("http://127.0.0.1:9/a.bin", false);
  const int b = AddTask("http://127.0.0.1:9/b.bin");
  ASSERT_TRUE(StartTask(a));
  // Task b waits in the queue; only the message of a's ending thread starts it.
  ASSERT_TRUE(host->RunUntil([&] { return Task(b).State == tsFinished && DelvorThreads.LiveCount() == 0; }, kWaitMs));
  EXPECT_EQ(Task(a).State, tsFinished);
  EXPECT_TRUE(WaitingQueue.Empty());
  ASSERT_TRUE(Idle());
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, ThreeConnectionsEndTheTaskOnce) {
  TVKSiteInfo site;
  site.Host = "http://127.0.0.1:9";
  Sites.Append(site);
  MinDataBlock = 1;
  const int64_t size = 3 * 40000;
  // Connection 1 plans three ranges, asks for the other two and finishes its own range before
  // they start; each connection writes its own letter.
  std::mutex startMu;
  std::vector<std::pair<WPARAM, LPARAM>> starts;
  // The other connections start only once connection 1's thread is over (it has left the task's
  // count then): it ends first.
  SetConnectionBody([&](TDelvorThread& th) {
    const bool first = th.StartMode != kStartAddedRange;
    RunConnectionThread(th);
    if (!first) return;
    std::lock_guard<std::mutex> g(startMu);
    for (const auto& s : starts) PostMessage(MainWindowHandle, WM_START_CONNECTION, s.first, s.second);
  });
  SetFake([&](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    Conn(th).ConnState = csRunning;
    if (th.StartMode != kStartAddedRange) {
      AnnounceFile(th, size, t.ThreadCount);
      // As the document start does: every range after the first with an owner gets its connection.
      std::lock_guard<std::mutex> g(startMu);
      for (int k = 2; k <= t.RangeCount; ++k)
        starts.emplace_back(static_cast<WPARAM>(th.TaskIndex),
                            MakeConnectionParam(t.Ranges[k - 1].RangeOwner, kStartAddedRange));
    }
    const int k = Conn(th).RangeNo;
    if (k < 1 || k > t.RangeCount) {
      ADD_FAILURE() << "connection " << th.ConnectionNo << " has no range";
      return;
    }
    TRangeInfo& r = t.Ranges[k - 1];
    WriteAt(t, r.RangeStart, std::string(r.RangeEnd - r.RangeStart + 1, static_cast<char>('a' + th.ConnectionNo - 1)));
    r.RangeReceived = r.RangeEnd - r.RangeStart + 1;
    Conn(th).ConnState = csDone;
  });
  const int i = AddTask("http://127.0.0.1:9/three.bin", true, "30", 3);
  const bool idle = Idle();
  InstallConnectionThread();
  ASSERT_TRUE(idle);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsFinished);
  EXPECT_EQ(Entries().size(), 3u);
  const std::string body = ReadWholeFile(t.LocalFile);
  ASSERT_EQ(static_cast<int64_t>(body.size()), size);
  // [0, 29999] connection 1, [60000, 119999] connection 2, [30000, 59999] connection 3.
  EXPECT_EQ(body.substr(0, 30000), std::string(30000, 'a'));
  EXPECT_EQ(body.substr(30000, 30000), std::string(30000, 'c'));
  EXPECT_EQ(body.substr(60000), std::string(60000, 'b'));
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Finished"}));
  EXPECT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Sites.Item(1).RunningCount, 0);
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, StopBeforeAnAddedConnectionStartsEndsTheTaskStopped) {
  MinDataBlock = 1;
  SetFake([&](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    if (th.StartMode == kStartAddedRange) {
      ADD_FAILURE() << "an added connection ran after the stop";
      return;
    }
    AnnounceFile(th, 100000, 2);
    t.StopRequested = 1;  // the user stops the task before connection 2 runs
    RequestAddedConnection(th, 2);
    Conn(th).ConnState = csStopped;
  });
  const int i = AddTask("http://127.0.0.1:9/two.bin", true, "30", 2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).State, tsStopped);
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Stop"}));
  ExpectNothingRunning();
}

// --- Page resolution --------------------------------------------------------------------------------

TEST_F(ConnectionThreadTest, ResolvedMusicPageIsFetchedOnce) {
  KnownSites.MusicHost = "127.0.0.1:9";
  SetFake([](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    if (t.MediaUrl.empty()) {
      ReceiveWholeFile(th, "{\"name\":\"Tune\",\"streamurl\":\"http://127.0.0.1:9/media/tune.mp3\"}\n");
      return;
    }
    ReceiveWholeFile(th, "MP3DATA");
  });
  const int i = AddTask("HTTP://127.0.0.1:9/Page/Song");  // upper case still matches the site
  ASSERT_TRUE(Idle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.MediaUrl, "http://127.0.0.1:9/media/tune.mp3");
  EXPECT_EQ(t.ResolveCount, 1);
  EXPECT_EQ(t.State, tsFinished);
  EXPECT_EQ(t.SaveName, "Tune.mp3");
  EXPECT_EQ(ReadWholeFile(t.LocalFile), "MP3DATA");
  EXPECT_EQ(Entries().size(), 2u);
  // The first pass was prepared for repetition when it was logged.
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download ??? code 1", "Download Finished"}));
  ExpectNothingRunning();
}

TEST_F(ConnectionThreadTest, FlashPageResolvingToNoUsableAddressReleasesItsSlot) {
  // The page names only an address of the secure scheme: no repetition follows, and the slot the
  // driver kept for one goes back.
  SetFake([](TDelvorThread& th) {
    Task(th.TaskIndex).StreamKind = skFlash;
    ReceiveWholeFile(th, "<title>clip</title>url_encoded_fmt_stream_map=url%3Dhttps%253A%252F%252Fv.example%252Fx\n");
  });
  const int i = AddTask("http://127.0.0.1:9/watch?v=abc");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).ResolveCount, 1);
  EXPECT_EQ(Entries().size(), 1u);
  // The task did not get its video: it is in error, and the page it got is kept.
  EXPECT_EQ(Task(i).State, tsError);
  EXPECT_EQ(EventTexts(i), (std::vector<std::string>{"Download Error"}));
  EXPECT_NE(ReadWholeFile(Task(i).LocalFile).find("url_encoded_fmt_stream_map="), std::string::npos);
  ExpectNothingRunning();
}

// --- Restart as a stream --------------------------------------------------------------------------

TEST_F(ConnectionThreadTest, ShoutcastPageRestartsTheTaskAsAStreamOnce) {
  std::atomic<int> passes{0};
  SetFake([&](TDelvorThread& th) {
    ++passes;
    Task(th.TaskIndex).ContentType = "text/html";
    ReceiveWholeFile(th, "<html><title>SHOUTcast Administrator</title></html>\n");
  });
  const int i = AddTask("http://127.0.0.1:9/");
  ASSERT_TRUE(Idle());
  const DownTaskInfo& t = Task(i);
  // The stream answered with the page again: the second pass is the last.
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(t.StreamKind, skShoutcast);
  EXPECT_EQ(t.CurrentURL, t.URL);
  EXPECT_EQ(t.State, tsFinished);
  const auto log = ConnLogLines(i, 1);
  int changes = 0;
  for (const auto& l : log)
    if (l.find("Change <General File Download> to <mp3 stream>, continue to download...") != std::string::npos)
      ++changes;
  EXPECT_EQ(changes, 1);
  ExpectNothingRunning();
}

// --- Live recordings ---------------------------------------------------------------------------------

class LiveFollowUpTest : public ConnectionThreadTest {
 protected:
  int AddBroadcast(uint8_t scheduleMode, const std::string& endTime, uint8_t continueLive) {
    TLiveBroadcaseInfo b;
    b.Kind = 1;
    b.Id = 7;
    b.URL = "  http://127.0.0.1:9/live  ";
    b.ScheduleMode = scheduleMode;
    b.EndTime = endTime;
    b.ContinueUntilStopped = continueLive;
    b.SizeLimit = 5000;
    b.TimeLimit = 60;
    b.TimeDone = 11;
    b.SizeDone = 22;
    return LiveBroadcasts.Append(b);
  }
};

TEST_F(LiveFollowUpTest, BrokenRecordingIsContinuedAtTheFrontOfTheQueue) {
  const int b = AddBroadcast(0, "", 1);
  std::atomic<int> runs{0};
  SetFake([&](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    if (++runs == 1) {
      t.LiveStream = 1;  // it was recording when the connection broke
      Conn(th).ConnState = csFailed;
      return;
    }
    Conn(th).ConnState = csStopped;  // the follow-up ends quietly
  });
  MaxDownTaskQuan = 1;
  const int other = AddTask("http://127.0.0.1:9/other.bin", false);
  const int rec = AddTask("http://127.0.0.1:9/live", false, "!7");
  WaitingQueue.Add(std::to_string(other));
  Task(other).State = tsQueued;
  ASSERT_TRUE(StartTask(rec));
  // The follow-up runs before the task that was queued first.
  ASSERT_TRUE(host->RunUntil([&] { return runs == 2; }, kWaitMs));
  ASSERT_EQ(TaskCount, 3);
  const int follow = TaskCount;
  EXPECT_EQ(Entries()[1], "http " + std::to_string(follow) + "/1");
  const DownTaskInfo& f = Task(follow);
  EXPECT_EQ(f.URL, "http://127.0.0.1:9/live");
  EXPECT_EQ(f.CategoryText, "!7");
  EXPECT_EQ(f.StopAtBroadcastEnd, 1);
  EXPECT_EQ(f.RecordSizeLimit, 5000);
  const TLiveBroadcaseInfo& lb = LiveBroadcasts.Item(b);
  EXPECT_EQ(lb.TimeDone, 0);
  EXPECT_EQ(lb.SizeDone, 0);
  EXPECT_EQ(lb.RecordCount, 1);
  EXPECT_EQ(lb.RecordTally, 1);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(TaskCount, 3);  // a quiet end adds nothing
  EXPECT_EQ(Task(rec).State, tsError);
  ExpectNothingRunning();
}

TEST_F(LiveFollowUpTest, RecordingsThatBreakBeforeAnyDataStopBeingContinued) {
  AddBroadcast(0, "", 1);
  // Every recording breaks at once; the ones marked get some data before they break.
  std::atomic<int> runs{0};
  std::atomic<int> withData{0};
  SetFake([&](TDelvorThread& th) {
    DownTaskInfo& t = Task(th.TaskIndex);
    t.LiveStream = 1;
    if (++runs <= 2) {
      t.DownloadedSize = 100;
      ++withData;
    }
    Conn(th).ConnState = csFailed;
  });
  AddTask("http://127.0.0.1:9/live", true, "!7");
  ASSERT_TRUE(Idle());
  // Two recordings with data, then five empty follow-ups are tried, and the chain ends.
  EXPECT_EQ(withData, 2);
  EXPECT_EQ(runs, 2 + 5 + 1);
  EXPECT_EQ(TaskCount, 2 + 5 + 1);
  EXPECT_EQ(Task(TaskCount).State, tsError);
  ExpectNothingRunning();
}

TEST_F(LiveFollowUpTest, StoppedRecordingIsNotContinued) {
  AddBroadcast(0, "", 1);
  SetFake([](TDelvorThread& th) {
    Task(th.TaskIndex).LiveStream = 1;
    Task(th.TaskIndex).StopRequested = 1;
    Conn(th).ConnState = csStopped;
  });
  const int rec = AddTask("http://127.0.0.1:9/live", true, "!7");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(rec).State, tsStopped);
}

TEST(LiveRecording, ContinuesUntilTheEndTimeOfItsSchedule) {
  TLiveBroadcaseInfo b;
  b.ContinueUntilStopped = 1;
  b.ScheduleMode = 1;
  b.EndTime = "21:30:00";
  const TDateTime day = EncodeDate(2024, 5, 1);
  EXPECT_TRUE(LiveRecordingContinues(b, day + EncodeTime(21, 29, 0, 0)));
  EXPECT_TRUE(LiveRecordingContinues(b, day + EncodeTime(21, 30, 0, 0)));
  EXPECT_FALSE(LiveRecordingContinues(b, day + EncodeTime(21, 31, 0, 0)));
  b.ScheduleMode = 0;
  EXPECT_TRUE(LiveRecordingContinues(b, day + EncodeTime(23, 0, 0, 0)));
  b.ContinueUntilStopped = 0;
  EXPECT_FALSE(LiveRecordingContinues(b, day + EncodeTime(1, 0, 0, 0)));
  b.ContinueUntilStopped = 1;
  b.ScheduleMode = 2;
  b.EndTime = "late";
  EXPECT_FALSE(LiveRecordingContinues(b, day + EncodeTime(1, 0, 0, 0)));
}

// --- Texts ---------------------------------------------------------------------------------------------

TEST(ConnectionTexts, EndTextsAndNotice) {
  EXPECT_EQ(ConnectionEndText(2), "Download Finished");
  EXPECT_EQ(ConnectionEndText(0), "Download Stop");
  EXPECT_EQ(ConnectionEndText(3), "Download Error");
  EXPECT_EQ(ConnectionEndText(1), "Download ??? code 1");
  EXPECT_EQ(ConnectionEndText(10), "Download ??? code 10");
  const std::string fifty = "http://example.com/" + std::string(31, 'a');
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(FinishNoticeText("a.mp3", fifty), "FileName: a.mp3\rURL: " + fifty);
  EXPECT_EQ(FinishNoticeText("a.mp3", fifty + "b"), "FileName: a.mp3\rURL: " + fifty);
  // A password in the address is not shown.
  EXPECT_EQ(FinishNoticeText("f", "ftp://joe:secret@h/f").find("secret"), std::string::npos);
}

// --- Probe, group and virus check ---------------------------------------------------------------------

TEST_F(ConnectionThreadTest, ProbeEndsWithoutNoticeOrIdleMessage) {
  SetFake([](TDelvorThread& th) { ReceiveWholeFile(th, "probe"); });
  TAddTaskParams p;
  p.URL = "http://127.0.0.1:9/probe.wmv";
  p.CheckMode = 2;
  const int i = host->AddTask(p);
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(ProbeTaskIndex, 0);
  EXPECT_EQ(captions, (std::vector<std::string>{"Check"}));
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(view.idleCalls, 0);
}

TEST_F(ConnectionThreadTest, GroupTaskGivesNoNoticeAndFinishedFilesGoToTheScanner) {
  // The scanner writes the file it is given into a pipe that the test reads.
  const std::string fifo = host->AppDir() + "scanned";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string scanner = host->AppDir() + "scan.sh";
  {
    std::ofstream sh(scanner);
    sh << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << fifo << "\"\n";
  }
  chmod(scanner.c_str(), 0700);
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ScanProgram = scanner;
  VirusCheckFiles = 1;
  VirusCheckFilesExtName = ".exe .zip";
  SetFake([](TDelvorThread& th) { ReceiveWholeFile(th, "MZ"); });
  // A group task first: it is neither announced nor scanned.
  const int group = AddTask("http://127.0.0.1:9/group.exe", false);
  Task(group).LengthMode = 1;
  ASSERT_TRUE(StartTask(group));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(group).State, tsFinished);
  EXPECT_TRUE(Notices().empty());
  EXPECT_NE(LastFinishedTask, group);
  // A file of a listed type is scanned; one of another type is not.
  const int text = AddTask("http://127.0.0.1:9/readme.txt");
  ASSERT_TRUE(Idle());
  const int setup = AddTask("http://127.0.0.1:9/setup.exe");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Notices().size(), 2u);
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n <= 0 || (!got.empty() && got.back() == '|')) break;
  }
  close(fd);
  EXPECT_EQ(got, Task(setup).LocalFile + "|");
  EXPECT_EQ(Task(text).State, tsFinished);
}

}  // namespace
