// FTP downloads through the whole engine (the headless host: scheduler, connection threads, the
// driver and the FTP run) against the loopback FTP fixture and Debian's vsftpd.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/ConnectionThread.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/PageParsers.h"
#include "app/headless/HeadlessHost.h"
#include "app/engine/TaskDriver.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/support/FtpFixture.h"
#include "tests/support/PortFixtures.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/SocksFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VsftpdServer.h"

namespace {

using testsupport::ReadWholeFile;

using testsupport::FtpFixture;
using testsupport::PyftpdlibServer;
using testsupport::VsftpdServer;

constexpr uint32_t kWaitMs = 30000;

// Bytes that differ at every position, so that a misplaced range shows.
std::string Pattern(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t k = 0; k < n; ++k) {
    x = x * 1103515245u + 12345u;
    s[k] = static_cast<char>(x >> 24);
  }
  return s;
}

// Compares file contents without printing them: the first differing offset tells the fault.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                       << k;
}

// Steps of connections that a test puts in order: one thread marks a step, another waits for
// it (bounded).
class TStepOrder {
 public:
  void Mark(int step) {
    std::lock_guard<std::mutex> lk(mu_);
    done_.insert(step);
    cv_.notify_all();
  }
  bool Wait(int step) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return done_.count(step) > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<int> done_;
};

class FtpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<THeadlessHost>();
    RetryWaitTime = 0;  // the retry waits themselves are the connection thread's concern
    NoLimitRetryQuan = 1;
    MaxReConnQuan = 2;
    MaxDownTaskQuan = MaxDownTaskLimit;
    MinDataBlock = 200;
  }
  void TearDown() override { host.reset(); }

  int AddFtp(const std::string& url, int threads, bool queue = true) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.ThreadCount = threads;
    p.Queue = queue;
    return host->AddTask(p);
  }
  std::string Url(uint16_t port, const std::string& path, const std::string& login = "") {
    return "ftp://" + login + "127.0.0.1:" + std::to_string(port) + path;
  }
  bool RunIdle() { return host->RunUntilIdle(kWaitMs); }
  // Runs the loop until done() holds (the host looks again by itself while the connection
  // threads work without posting anything).
  bool RunUntil(const std::function<bool()>& done) { return host->RunUntil(done, kWaitMs); }
  static std::string LogText(int task) {
    std::string all;
    const DownTaskInfo& t = Task(task);
    for (int c = 1; c <= static_cast<int>(t.ConnLogs.size()); ++c)
      for (const auto& l : ConnLogLines(task, c)) all += l + "\n";
    return all;
  }
  static bool EndsStr(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  static int CountOf(const std::vector<std::string>& cmds, const std::string& prefix) {
    int n = 0;
    for (const auto& c : cmds)
      if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

  std::unique_ptr<THeadlessHost> host;
};

TEST_F(FtpDownloadTest, OneConnectionFetchesTheFileAndMasksThePassword) {
  FtpFixture ftp;
  ftp.AddUser("bob", "s3cretpw");
  const std::string data = Pattern(300000);
  ftp.AddFile("/pub/a.bin", data);
  ftp.Start();
  const int i = AddFtp(Url(ftp.port(), "/pub/a.bin", "bob:s3cretpw@"), 1);
  ASSERT_TRUE(RunIdle());

  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsFinished) << LogText(i);
  EXPECT_EQ(t.Percent, 100);
  EXPECT_EQ(t.FileSize, 300000);
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  EXPECT_FALSE(FileExists(t.LocalFile + ".sv@"));
  EXPECT_FALSE(FileExists(FtpListFileName(i, 1)));
  const std::string log = LogText(i);
  EXPECT_NE(log.find("PASS ********"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cretpw"), std::string::npos) << log;
  EXPECT_NE(log.find("Download complete"), std::string::npos);
  // A new download of unknown size: TYPE A, LIST, TYPE I, SIZE only when the listing gave none.
  const auto cmds = ftp.Commands();
  EXPECT_EQ(CountOf(cmds, "TYPE A"), 1);
  EXPECT_EQ(CountOf(cmds, "LIST"), 1);
  EXPECT_EQ(CountOf(cmds, "SIZE"), 0);  // the one-line listing named the file with its size
  EXPECT_EQ(CountOf(cmds, "REST"), 0);  // a transfer from byte 0 sends no REST
}

TEST_F(FtpDownloadTest, FourConnectionsOnVsftpdGiveTheSameBytes) {
  if (!VsftpdServer::Installed()) GTEST_SKIP() << "vsftpd is not installed";
  testsupport::TempDir root;
  const std::string data = Pattern(3 * 1024 * 1024 + 17);
  ForceDirectories(root.path() + "pub");
  {
    std::ofstream f(root / "pub/big.bin", std::ios::binary);
    f << data;
  }
  chmod((root / "pub/big.bin").c_str(), 0644);
  VsftpdServer ftp(root.path());
  ftp.Start();
  // The path of the address is taken from the login folder (the server runs without a change of
  // root: "/pub/big.bin" as an absolute path would be another file).
  const int i = AddFtp(Url(ftp.port(), "/pub/big.bin"), 4);
  ASSERT_TRUE(RunIdle());
  const DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.State, tsFinished) << LogText(i) << ftp.ErrorOutput();
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  // Every connection logged in and fetched a range of its own, unless another connection had
  // taken the whole range over before it began (on a busy machine the first connection may run
  // through the whole file first): it then did not log in at all.
  for (int c = 1; c <= 4; ++c) {
    bool receiving = false, connected = false;
    for (const auto& l : ConnLogLines(i, c)) {
      receiving |= l.find("Start receiving data...") != std::string::npos;
      connected |= l.find("Connecting Download object") != std::string::npos;
    }
    EXPECT_EQ(receiving, connected) << "connection " << c << "\n" << LogText(i);
  }
}

// Files of a folder tree for the real servers (they serve only what everyone may read).
void WriteServedFile(const testsupport::TempDir& root, const std::string& rel, const std::string& data) {
  const std::string path = root / rel;
  ForceDirectories(ExtractFilePath(path));
  testsupport::WriteWholeFile(path, data);
  chmod(path.c_str(), 0644);
}

// The path of an address as both real servers read it: escapes decoded, and taken from the folder
// the login starts in. vsftpd runs without a change of root, so its login folder is a folder of
// this machine and "/tree/..." as an absolute path would not exist; pyftpdlib shows each login its
// folder as "/".
TEST_F(FtpDownloadTest, AddressPathsAreDecodedAndTakenFromTheLoginFolder) {
  testsupport::TempDir root;
  const std::string spaced = Pattern(70000, 21), nested = Pattern(50000, 22), marked = Pattern(30000, 23);
  WriteServedFile(root, "tree/sp ace.bin", spaced);
  WriteServedFile(root, "tree/sub/b.bin", nested);
  WriteServedFile(root, "tree/100% #1.bin", marked);
  struct Case {
    const char* path;
    const std::string* data;
    int connections;
  } cases[] = {
      {"/tree/sp%20ace.bin", &spaced, 1},
      {"/tree/sp%20ace.bin", &spaced, 3},
      {"/tree/sub/b.bin", &nested, 2},
      {"/tree/100%25%20%231.bin", &marked, 1},
  };
  const bool haveVsftpd = VsftpdServer::Installed(), havePyftpdlib = PyftpdlibServer::Installed();
  if (!haveVsftpd && !havePyftpdlib) GTEST_SKIP() << "neither vsftpd nor pyftpdlib is installed";
  for (const char* server : {"vsftpd", "pyftpdlib"}) {
    const bool vs = std::string(server) == "vsftpd";
    if (!(vs ? haveVsftpd : havePyftpdlib)) {
      ADD_FAILURE() << server << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    VsftpdServer vsftpd(root.path());
    PyftpdlibServer pyftpd(root.path(), "carol", "pw9");
    uint16_t port;
    if (vs) {
      vsftpd.Start();
      port = vsftpd.port();
    } else {
      pyftpd.Start();
      port = pyftpd.port();
    }
    for (const auto& c : cases) {
      const std::string what = std::string(server) + " " + c.path + " over " + std::to_string(c.connections);
      const int i = AddFtp(Url(port, c.path, vs ? "" : "carol:pw9@"), c.connections);
      ASSERT_TRUE(RunIdle()) << what;
      const DownTaskInfo& t = Task(i);
      ASSERT_EQ(t.State, tsFinished) << what << "\n" << LogText(i) << (vs ? vsftpd.ErrorOutput() : pyftpd.Log());
      EXPECT_EQ(t.FileSize, static_cast<int64_t>(c.data->size())) << what;
      EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), *c.data)) << what;
      EXPECT_EQ(t.LengthMode, 0) << what;  // a file, not a folder
    }
  }
}

TEST_F(FtpDownloadTest, OneAndFourConnectionsOnTheFixtureAgree) {
  FtpFixture ftp;
  const std::string data = Pattern(2 * 1024 * 1024 + 5, 3);
  ftp.AddFile("/d/x.bin", data);
  ftp.Start();
  const int one = AddFtp(Url(ftp.port(), "/d/x.bin"), 1);
  ASSERT_TRUE(RunIdle());
  const int four = AddFtp(Url(ftp.port(), "/d/x.bin"), 4);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(one).State, tsFinished) << LogText(one);
  ASSERT_EQ(Task(four).State, tsFinished) << LogText(four);
  EXPECT_NE(Task(one).LocalFile, Task(four).LocalFile);  // the second one took a free name
  EXPECT_EQ(ReadWholeFile(Task(one).LocalFile), data);
  EXPECT_EQ(ReadWholeFile(Task(four).LocalFile), data);
  // The ranges were asked for at positions of their own: the first from byte 0 (no REST), every
  // other connection that logged in at one that no other took. On a busy machine the first
  // connections may take the later ranges over whole before their own connection began, which
  // then never logs in.
  std::set<std::string> rests;
  for (const auto& c : ftp.Commands())
    if (c.compare(0, 5, "REST ") == 0) rests.insert(c);
  size_t others = 0;
  for (int c = 2; c <= 4; ++c) {
    bool connected = false;
    for (const auto& l : ConnLogLines(four, c)) connected |= l.find("Connecting Download object") != std::string::npos;
    others += connected ? 1 : 0;
  }
  EXPECT_GE(rests.size(), others) << LogText(four);
}

// The range table, the connections' states and every connection's log.
std::string TableAndLogs(int i) {
  std::string out;
  const DownTaskInfo& t = Task(i);
  for (const TRangeInfo& r : t.Ranges)
    out += "range " + std::to_string(r.RangeStart) + "-" + std::to_string(r.RangeEnd) + " received " +
           std::to_string(r.RangeReceived) + " owner " + std::to_string(r.RangeOwner) + " state " +
           std::to_string(r.RangeState) + "\n";
  for (size_t c = 0; c < t.ConnLogs.size(); ++c) {
    out += "connection " + std::to_string(c + 1) + " state " + std::to_string(t.ConnLogs[c].ConnState.Load()) +
           " range " + std::to_string(t.ConnLogs[c].RangeNo.Load()) + "\n";
    for (const auto& l : ConnLogLines(i, static_cast<int>(c + 1))) out += "  " + l + "\n";
  }
  return out;
}

// Many connections on a small file with a small split size, on the fixture and on vsftpd:
// connections finish their ranges within a few blocks and continue into, take over and split each
// other's ranges all the time, also while the other connection is still logging in or asking for
// its range. Every run must end finished with the file's bytes, each byte counted once, and
// without any connection waiting to retry (the wait is longer than the whole test may take).
class FtpRangeRace : public FtpDownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpRangeRace, RangesTakenOverBackAndForthEndWithTheWholeFile) {
  const bool onVsftpd = GetParam();
  if (onVsftpd && !VsftpdServer::Installed()) GTEST_SKIP() << "vsftpd is not installed";
  constexpr int kRuns = 3;
  const std::string data = Pattern(3 * 1024 * 1024 + 11, 5);
  MinDataBlock = 8;
  RetryWaitTime = 60;
  testsupport::TempDir root;
  std::string path = "/race.bin";
  if (onVsftpd) {
    {
      std::ofstream f(root / "race.bin", std::ios::binary);
      f << data;
    }
    chmod((root / "race.bin").c_str(), 0644);
  }
  const int64_t before = TotalBytesReceived.load();
  for (int run = 0; run < kRuns; ++run) {
    // A server per run: every hand-over logs in anew, and a server takes a bounded number of
    // connections.
    std::unique_ptr<testsupport::LoopbackServer> server;
    if (onVsftpd) {
      server = std::make_unique<VsftpdServer>(root.path());
    } else {
      auto ftp = std::make_unique<FtpFixture>();
      ftp->AddFile(path, data);
      server = std::move(ftp);
    }
    server->Start();
    const int i = AddFtp(Url(server->port(), path), 8);
    ASSERT_TRUE(RunIdle()) << "run " << run << ": a connection waited to retry\n" << TableAndLogs(i);
    const DownTaskInfo& t = Task(i);
    ASSERT_EQ(t.State, tsFinished) << "run " << run << "\n" << TableAndLogs(i);
    EXPECT_EQ(t.DownloadedSize, static_cast<int64_t>(data.size())) << "run " << run << "\n" << TableAndLogs(i);
    EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data)) << "run " << run;
    ASSERT_LT(server->connections(), testsupport::LoopbackServer::kMaxConnections);
  }
  // What arrives after a range's end until its transfer is aborted is received twice; a
  // connection that read on from past an empty range to the end of the file would add far more.
  EXPECT_LT(TotalBytesReceived.load() - before, static_cast<int64_t>(data.size()) * kRuns * 8 / 5);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpRangeRace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Vsftpd" : "Fixture"; });

TEST_F(FtpDownloadTest, ConnectionWhoseRangeWasTakenWholeBeforeItBeganDoesNotLogIn) {
  // Two ranges of 150000 bytes, below MinDataBlock: connection 2 is held at the start of its run
  // until connection 1's run is over. Connection 1 runs on into range 2 and takes it whole (and
  // stops connection 2); connection 2, with nothing left, must not log in and read on from past
  // its empty range.
  FtpFixture ftp;
  const std::string data = Pattern(300000, 13);
  ftp.AddFile("/t/w.bin", data);
  ftp.Start();
  RetryWaitTime = 60;
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool firstDone = false;
  };
  auto gate = std::make_shared<Gate>();
  const TDriverHooks real = DriverHooks();
  TDriverHooks held = real;
  held.FtpDownloadRun = [gate, run = real.FtpDownloadRun](TDelvorThread& th) {
    if (th.ConnectionNo == 2) {
      std::unique_lock<std::mutex> lk(gate->mu);
      gate->cv.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return gate->firstDone; });
    }
    const bool result = run(th);
    if (th.ConnectionNo == 1) {
      std::lock_guard<std::mutex> lk(gate->mu);
      gate->firstDone = true;
      gate->cv.notify_all();
    }
    return result;
  };
  InstallDriverHooks(held);
  const int i = AddFtp(Url(ftp.port(), "/t/w.bin"), 2);
  const bool idle = RunIdle();
  InstallDriverHooks(real);
  ASSERT_TRUE(idle) << TableAndLogs(i);
  const DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.State, tsFinished) << TableAndLogs(i);
  EXPECT_EQ(t.DownloadedSize, static_cast<int64_t>(data.size()));
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  EXPECT_EQ(ftp.connections(), 1) << TableAndLogs(i);
  EXPECT_EQ(CountOf(ftp.Commands(), "RETR"), 1);
}

TEST_F(FtpDownloadTest, StoppedDownloadResumesOnVsftpdAfterTheBytesItHad) {
  const std::string data = Pattern(1000000, 11);
  // First part: the fixture sends 400000 bytes and then keeps silent; the task is stopped.
  FtpFixture ftp;
  ftp.AddFile("/pub/r.bin", data);
  ftp.StallTransfersAfter(400000);
  ftp.Start();
  const int i = AddFtp(Url(ftp.port(), "/pub/r.bin"), 1);
  ASSERT_TRUE(RunUntil([&] { return Task(i).DownloadedSize >= 400000; })) << LogText(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunIdle());
  DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.State, tsStopped) << LogText(i);
  ASSERT_EQ(t.RangeCount, 1);
  EXPECT_EQ(t.Ranges[0].RangeStart, 400000);  // the received bytes were committed
  EXPECT_NE(LogText(i).find("Download canceled, 400000Bytes"), std::string::npos) << LogText(i);
  ftp.Stop();

  // Second part: the same file on vsftpd; the task resumes there with REST.
  if (!VsftpdServer::Installed()) GTEST_SKIP() << "vsftpd is not installed";
  testsupport::TempDir root;
  ForceDirectories(root.path() + "pub");
  {
    std::ofstream f(root / "pub/r.bin", std::ios::binary);
    f << data;
  }
  chmod((root / "pub/r.bin").c_str(), 0644);
  VsftpdServer real(root.path());
  real.Start();
  t.URL = Url(real.port(), "/pub/r.bin");
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(t.State, tsFinished) << LogText(i) << real.ErrorOutput();
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  EXPECT_EQ(t.DownloadedSize, 1000000);
}

TEST_F(FtpDownloadTest, FolderOfThreeFilesAndASubFolderIsFetchedAsGroupAndChildren) {
  FtpFixture ftp;
  const std::string a = Pattern(1000, 1), b = Pattern(2000, 2), c = Pattern(3000, 3), d = Pattern(4000, 4);
  ftp.AddFile("/music/a.mp3", a);
  ftp.AddFile("/music/b.mp3", b);
  ftp.AddFile("/music/c.mp3", c);
  ftp.AddFile("/music/live/d.mp3", d);
  ftp.Start();
  const int g = AddFtp(Url(ftp.port(), "/music/"), 2);
  ASSERT_TRUE(RunIdle());

  const DownTaskInfo& group = Task(g);
  EXPECT_EQ(group.LengthMode, 1);
  EXPECT_EQ(group.FileSize, 4);  // three files and a folder
  ASSERT_EQ(TaskCount, g + 5) << LogText(g);  // + the entry of the sub-folder
  std::map<std::string, std::string> want = {
      {"a.mp3", a}, {"b.mp3", b}, {"c.mp3", c}, {"d.mp3", d}};
  int folders = 0;
  for (int k = g + 1; k <= TaskCount; ++k) {
    const DownTaskInfo& t = Task(k);
    EXPECT_EQ(t.State, tsFinished) << t.URL << "\n" << LogText(k);
    if (t.LengthMode == 1) {
      ++folders;
      EXPECT_EQ(t.ParentId, group.TaskId);
      EXPECT_EQ(t.FolderLink, "../live/");
      continue;
    }
    ASSERT_TRUE(want.count(t.SaveName)) << t.SaveName;
    EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), want[t.SaveName])) << t.LocalFile;
    EXPECT_TRUE(IsPathInside(group.SaveDir, t.LocalFile));
    EXPECT_EQ(t.LocalFile, group.SaveDir + UrlDirToLocalPath(t.URL) + t.SaveName);
  }
  EXPECT_EQ(folders, 1);
  // All children are done: the group counts as finished.
  EXPECT_EQ(group.State, tsFinished);
}

// A folder address with a password: the folder task keeps the address it was listed from and
// its entries theirs. No file the program writes holds the password in clear, and the task list
// reads back whole.
TEST_F(FtpDownloadTest, PasswordOfAFolderAddressIsInNoFileInClear) {
  const std::string password = "Fo1derSecret";
  FtpFixture ftp;
  ftp.AddUser("erin", password);
  ftp.AddFile("/pub/a.bin", Pattern(4000, 1));
  ftp.AddFile("/pub/sub/b.bin", Pattern(3000, 2));
  ftp.Start();
  const int g = AddFtp(Url(ftp.port(), "/pub/", "erin:" + password + "@"), 1);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(g).LengthMode, 1) << LogText(g);
  const std::string link = Task(g).FolderLink;
  ASSERT_NE(link.find(password), std::string::npos) << link;  // the folder task knows its address
  // Saved twice with a change between, as the program does while it runs: the first file is
  // kept as svdata.bak.
  ASSERT_TRUE(SaveTaskList(TaskListFile, false));
  Task(g).Memo = "saved again";
  ASSERT_TRUE(SaveTaskList(TaskListFile, false));
  ASSERT_TRUE(FileExists(TaskListFile + ".bak"));
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(host->AppDir())) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(ReadWholeFile(e.path().string()).find(password), std::string::npos) << e.path();
  }
  EXPECT_GE(files, 4);  // the list, its copy, the settings and the downloaded files at least

  const int count = TaskCount;
  ASSERT_TRUE(LoadTaskList(TaskListFile));
  ASSERT_EQ(TaskCount, count);
  EXPECT_EQ(Task(g).FolderLink, link);
}

TEST_F(FtpDownloadTest, ServerRefusingRestStillGivesTheWholeFile) {
  FtpFixture ftp;
  const std::string data = Pattern(1500000, 5);
  ftp.AddFile("/x/n.bin", data);
  FtpFixture::Action refuse;
  refuse.reply = "502 REST not implemented.";
  for (int k = 0; k < 8; ++k) ftp.Script("REST", refuse);
  ftp.Start();
  const int i = AddFtp(Url(ftp.port(), "/x/n.bin"), 3);
  ASSERT_TRUE(RunIdle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsFinished) << LogText(i);
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  EXPECT_EQ(t.DownloadedSize, 1500000);
}

TEST_F(FtpDownloadTest, ResumeOnAServerThatRefusesRestReadsFromTheStart) {
  FtpFixture ftp;
  const std::string data = Pattern(1000000, 9);
  ftp.AddFile("/x/r.bin", data);
  ftp.StallTransfersAfter(400000);
  ftp.Start();
  const int i = AddFtp(Url(ftp.port(), "/x/r.bin"), 1);
  ASSERT_TRUE(RunUntil([&] { return Task(i).DownloadedSize >= 400000; })) << LogText(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(i).State, tsStopped) << LogText(i);

  ftp.StallTransfersAfter(-1);
  FtpFixture::Action refuse;
  refuse.reply = "502 REST not implemented.";
  ftp.Script("REST", refuse);
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunIdle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsFinished) << LogText(i);
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
  EXPECT_EQ(t.DownloadedSize, 1000000);
  EXPECT_EQ(t.ResumeSupported, 0);
  const std::string log = LogText(i);
  EXPECT_NE(log.find("The server refuses to resume at 400000, receiving from the start of the file"), std::string::npos)
      << log;
  // One refused REST, then a transfer from the start: no endless retries.
  EXPECT_EQ(CountOf(ftp.Commands(), "REST"), 1);
  EXPECT_EQ(CountOf(ftp.Commands(), "RETR"), 2);
}

TEST_F(FtpDownloadTest, NextTaskOfTheSameLoginGoesOnOverTheSession) {
  FtpFixture ftp;
  ftp.AddUser("bob", "pw");
  ftp.AddUser("eve", "pw2");
  const std::string a = Pattern(50000, 1), b = Pattern(60000, 2), c = Pattern(70000, 3);
  ftp.AddFile("/p/a.bin", a);
  ftp.AddFile("/p/b.bin", b);
  ftp.AddFile("/p/c.bin", c);
  ftp.Start();
  MaxDownTaskQuan = 1;  // the others wait while the first runs
  const int first = AddFtp(Url(ftp.port(), "/p/a.bin", "bob:pw@"), 1);
  // Another user on the same server waits first in the queue: it must get a session of its own.
  const int other = AddFtp(Url(ftp.port(), "/p/c.bin", "eve:pw2@"), 1);
  const int same = AddFtp(Url(ftp.port(), "/p/b.bin", "bob:pw@"), 1);
  ASSERT_TRUE(RunIdle());
  for (int k : {first, same, other}) EXPECT_EQ(Task(k).State, tsFinished) << LogText(k);
  EXPECT_TRUE(SameBytes(ReadWholeFile(Task(first).LocalFile), a));
  EXPECT_TRUE(SameBytes(ReadWholeFile(Task(same).LocalFile), b));
  EXPECT_TRUE(SameBytes(ReadWholeFile(Task(other).LocalFile), c));
  // bob's two tasks shared one login; eve logged in on her own.
  const auto cmds = ftp.Commands();
  EXPECT_EQ(CountOf(cmds, "USER bob"), 1);
  EXPECT_EQ(CountOf(cmds, "USER eve"), 1);
  EXPECT_EQ(ftp.connections(), 2);
  EXPECT_EQ(LogText(same).find("Connecting Download object"), std::string::npos) << LogText(same);
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_TRUE(RunningConnectionList.Empty());
  EXPECT_EQ(RunningTaskCount, 0);
  for (int k : {first, same, other}) EXPECT_EQ(Task(k).ActiveConnCount, 0);
}

// A waiting task that has run before (its file was missing then) goes on over another task's
// session: its new run is settled at its end as a fresh one is.
TEST_F(FtpDownloadTest, ATaskThatRanBeforeEndsWhenItGoesOnOverTheSession) {
  FtpFixture ftp;
  ftp.AddUser("bob", "pw");
  const std::string a = Pattern(50000, 4), b = Pattern(60000, 5);
  ftp.AddFile("/p/a.bin", a);
  ftp.Start();
  const int again = AddFtp(Url(ftp.port(), "/p/b.bin", "bob:pw@"), 1);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(again).State, tsError) << LogText(again);
  ftp.AddFile("/p/b.bin", b);
  MaxDownTaskQuan = 1;  // the task run again waits while the first runs
  const int first = AddFtp(Url(ftp.port(), "/p/a.bin", "bob:pw@"), 1);
  QueueTask(again, tsQueued);
  ASSERT_TRUE(RunIdle());
  for (int k : {first, again}) EXPECT_EQ(Task(k).State, tsFinished) << LogText(k);
  EXPECT_TRUE(SameBytes(ReadWholeFile(Task(again).LocalFile), b));
  // The second run of the task went on over the first task's session.
  EXPECT_EQ(ftp.connections(), 2);
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_EQ(RunningTaskCount, 0);
  for (int k : {first, again}) EXPECT_EQ(Task(k).ActiveConnCount, 0);
}

// The first task's last range ends at the end of the file and its connection goes on with the
// waiting task over its session while the run is not over: connection 1 failed before, and
// connection 3 has not begun yet (its thread is held before it joins the run). Connection 3 ends
// the first task's run later. The site's running count is lowered once per run: while connection
// 3 still fetches for the first task, that task still counts; at the end nothing counts.
TEST_F(FtpDownloadTest, SiteCountIsLoweredOnceWhenTheSessionGoesOnBeforeTheRunEnds) {
  FtpFixture ftp;
  // Ranges of 150000 (connection 1), 300000 (connection 2, to the end) and 150000 bytes
  // (connection 3, the second quarter): the quarters are below MinDataBlock, so connection 2 takes
  // no part of them when it is done.
  const std::string a = Pattern(600000, 8), b = Pattern(40000, 9);
  ftp.AddFile("/p/a.bin", a);
  ftp.AddFile("/p/b.bin", b);
  // Connection 1's transfer is refused, and so is its next login: it fails for good with its
  // range untouched, and every later login is accepted.
  FtpFixture::Action user, refuseRetr, refuseUser;
  user.reply = "331 Please specify the password.";
  refuseRetr.reply = "550 Failed to open file.";
  refuseUser.reply = "530 Login incorrect.";
  ftp.Script("USER", user);
  ftp.Script("RETR", refuseRetr);
  ftp.Script("USER", refuseUser);
  ftp.Start();
  TVKSiteInfo site;
  site.Host = "ftp://127.0.0.1:" + std::to_string(ftp.port());
  site.MaxTasks = 1;
  const int s = Sites.Append(site);
  MaxDownTaskQuan = 1;  // the second task waits while the first runs

  enum { kFirstEnded, kSecondEnded };  // connection 1's run, connection 2's thread are over
  auto order = std::make_shared<TStepOrder>();
  auto countAtThird = std::make_shared<std::atomic<int>>(-1);  // the site's count when connection 3 begins
  int first = 0;
  const TDriverHooks real = DriverHooks();
  TDriverHooks held = real;
  held.FtpDownloadRun = [order, countAtThird, &first, s, run = real.FtpDownloadRun](TDelvorThread& th) {
    const bool mine = th.TaskIndex == first;
    const int conn = th.ConnectionNo;
    if (mine && conn == 2) EXPECT_TRUE(order->Wait(kFirstEnded)) << "connection 1 did not end";
    if (mine && conn == 3) *countAtThird = Sites.Item(s).RunningCount;
    const bool result = run(th);
    if (mine && conn == 1) order->Mark(kFirstEnded);
    return result;
  };
  InstallDriverHooks(held);
  SetConnectionBody([order, &first](TDelvorThread& th) {
    const bool mine = th.TaskIndex == first;
    const int conn = th.ConnectionNo;
    if (mine && conn == 3) EXPECT_TRUE(order->Wait(kSecondEnded)) << "connection 2 did not end";
    RunConnectionThread(th);
    if (mine && conn == 2) order->Mark(kSecondEnded);
  });
  first = AddFtp(Url(ftp.port(), "/p/a.bin"), 3);
  const int second = AddFtp(Url(ftp.port(), "/p/b.bin"), 1);
  const bool idle = RunIdle();
  InstallDriverHooks(real);
  InstallConnectionThread();
  ASSERT_TRUE(idle) << TableAndLogs(first);
  EXPECT_EQ(Task(second).State, tsFinished) << LogText(second);
  EXPECT_TRUE(SameBytes(ReadWholeFile(Task(second).LocalFile), b));
  // The second task went on over connection 2's session.
  EXPECT_EQ(ftp.connections(), 4) << TableAndLogs(first);
  // Connection 1 took none of the file: the first task ends in error with what the others got.
  EXPECT_EQ(Task(first).State, tsError) << TableAndLogs(first);
  EXPECT_EQ(Task(first).DownloadedSize, 450000) << TableAndLogs(first);
  EXPECT_EQ(countAtThird->load(), 1) << TableAndLogs(first);
  EXPECT_EQ(Sites.Item(s).RunningCount, 0);
  EXPECT_TRUE(RunningList.Empty());
  for (int k : {first, second}) EXPECT_EQ(Task(k).ActiveConnCount, 0);
}

// The server lists 600000 bytes but sends only 100000: every connection sees its transfer end
// before its range is complete. Connection 2 ends while connection 3 is running; its thread is
// held after its run, before the driver has looked at it, until connection 3, the last, has
// ended too. The run is still settled: the task ends in error with what came, and the site is
// given back.
TEST_F(FtpDownloadTest, RunIsSettledWhenAnotherConnectionHasJustEndedUnfinished) {
  FtpFixture ftp;
  const std::string a = Pattern(100000, 10);
  ftp.AddFile("/p/a.bin", a);
  ftp.AnnounceSize("/p/a.bin", 600000);
  ftp.Start();
  TVKSiteInfo site;
  site.Host = "ftp://127.0.0.1:" + std::to_string(ftp.port());
  const int s = Sites.Append(site);

  enum { kThirdBegun, kSecondEnded, kThirdEnded };  // connection 3 has joined the run; runs over
  auto order = std::make_shared<TStepOrder>();
  const TDriverHooks real = DriverHooks();
  TDriverHooks held = real;
  held.FtpDownloadRun = [order, run = real.FtpDownloadRun](TDelvorThread& th) {
    const int conn = th.ConnectionNo;
    if (conn == 2) EXPECT_TRUE(order->Wait(kThirdBegun)) << "connection 3 did not begin";
    if (conn == 3) {
      order->Mark(kThirdBegun);
      EXPECT_TRUE(order->Wait(kSecondEnded)) << "connection 2 did not end";
    }
    const bool result = run(th);
    if (conn == 2) {
      order->Mark(kSecondEnded);
      EXPECT_TRUE(order->Wait(kThirdEnded)) << "connection 3 did not end";
    }
    if (conn == 3) order->Mark(kThirdEnded);
    return result;
  };
  InstallDriverHooks(held);
  const int i = AddFtp(Url(ftp.port(), "/p/a.bin"), 3);
  const bool idle = RunIdle();
  InstallDriverHooks(real);
  ASSERT_TRUE(idle) << TableAndLogs(i);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsError) << TableAndLogs(i);
  EXPECT_EQ(t.DownloadedSize, 100000) << TableAndLogs(i);
  EXPECT_EQ(t.ActiveConnCount, 0);
  EXPECT_EQ(Sites.Item(s).RunningCount, 0);
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_EQ(RunningTaskCount, 0);
}

TEST_F(FtpDownloadTest, ProxySettingsTakeBothConnectionsThroughSocks) {
  FtpFixture ftp;
  const std::string data = Pattern(120000, 8);
  ftp.AddFile("/s/p.bin", data);
  ftp.Start();
  struct Case {
    const char* user;
    int version;
  } cases[] = {{"", 4}, {"proxyuser", 5}};
  for (const auto& c : cases) {
    testsupport::SocksFixture socks;
    if (*c.user) socks.RequireLogin(c.user, "proxysecret");
    socks.Start();
    UseProxyInFTP = 1;
    FTPProxyServer = "127.0.0.1";
    FTPProxyPort = std::to_string(socks.port());
    FTPProxyUser = c.user;
    FTPProxyPass = *c.user ? "proxysecret" : "";
    const int i = AddFtp(Url(ftp.port(), "/s/p.bin"), 1);
    ASSERT_TRUE(RunIdle());
    const DownTaskInfo& t = Task(i);
    EXPECT_EQ(t.State, tsFinished) << LogText(i);
    EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile), data));
    const std::string log = LogText(i);
    EXPECT_NE(log.find("Connecting proxy server(127.0.0.1:" + FTPProxyPort + ")"), std::string::npos) << log;
    EXPECT_EQ(log.find("proxysecret"), std::string::npos);
    // The control connection and the (passive) data connection both went through the proxy.
    const auto requests = socks.Requests();
    ASSERT_GE(requests.size(), 2u);
    for (const auto& r : requests) {
      EXPECT_EQ(r.version, c.version);
      EXPECT_TRUE(r.granted);
      if (c.version == 5) EXPECT_TRUE(r.authenticated);
    }
  }
  UseProxyInFTP = 0;
}

// A step that fails for good ends the task in error, and the information area shows the reply of
// the server that made it fail (not the run's own words about it).
TEST_F(FtpDownloadTest, ServerRepliesAtEachStepDecideHowTheConnectionGoesOn) {
  struct Script {
    const char* verb;
    const char* reply;
    int times;
    bool closeAfter;
  };
  struct Case {
    const char* name;
    std::vector<Script> scripts;
    int32_t state;            // the task's state at the end
    const char* logText;      // a line the log must hold
    const char* command;      // a command ...
    int commandCount;         // ... sent this many times
    const char* lastError;    // the task's last error ends with this ("" none)
  } cases[] = {
      {"USER answered 230 still sends PASS", {{"USER", "230 Already in.", 1, false}}, tsFinished, "Download complete",
       "PASS", 1, ""},
      {"no welcome", {{"WELCOME", "421 Too many users.", 2, true}}, tsError,
       "Failed to connect host, wait 0 seconds, reconnect", "USER", 0, "|421 Too many users."},
      {"LIST refused, the size comes from SIZE", {{"LIST", "550 Permission denied.", 1, false}}, tsFinished,
       "Download complete", "SIZE", 1, ""},
      {"LIST and TYPE refused for good",
       {{"LIST", "500 No.", 2, false}, {"TYPE", "200 Type set.", 1, false}, {"TYPE", "500 No.", 2, false}},
       tsError, "Connection refused by server, the thread closed", "RETR", 0, "|500 No."},
      {"control connection lost at LIST", {{"LIST", "421 Service closing.", 1, true}}, tsError, "421 Service closing.",
       "RETR", 0, "|421 Service closing."},
      {"SIZE never answered 213",
       {{"LIST", "550 No listing.", 1, false}, {"SIZE", "550 Could not get file size.", 2, false}}, tsError,
       "SIZE error, wait 0 seconds, retry", "RETR", 0, "|550 Could not get file size."},
      {"USER refused", {{"USER", "530 This FTP server is anonymous only.", 1, false}}, tsError,
       "Failed to connect download object", "PASS", 0, "|530 This FTP server is anonymous only."},
  };
  for (const auto& c : cases) {
    FtpFixture ftp;
    ftp.AddFile("/f/a.bin", Pattern(5000));
    for (const auto& sc : c.scripts) {
      FtpFixture::Action a;
      a.reply = sc.reply;
      a.closeAfter = sc.closeAfter;
      for (int k = 0; k < sc.times; ++k) ftp.Script(sc.verb, a);
    }
    ftp.Start();
    const int i = AddFtp(Url(ftp.port(), "/f/a.bin"), 1);
    ASSERT_TRUE(RunIdle()) << c.name;
    const std::string log = LogText(i);
    EXPECT_EQ(Task(i).State, c.state) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.logText), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(CountOf(ftp.Commands(), c.command), c.commandCount) << c.name;
    if (*c.lastError) {
      EXPECT_TRUE(EndsStr(LastConnFailureLine(i), c.lastError)) << c.name << ": " << LastConnFailureLine(i);
      EXPECT_EQ(Task(i).StateText, "Error.") << c.name;
    }
  }
}

// A step's failure announces a wait and a retry only when they follow: the last attempt the limit
// allows ends the step at once, its line naming the failure alone.
TEST_F(FtpDownloadTest, OnlyAFailureThatIsRetriedAnnouncesTheWait) {
  struct Case {
    const char* name;
    const char* verb;
    const char* reply;
    bool closeAfter;
    const char* reason;  // the failure's line without the wait
  } cases[] = {
      {"no welcome", "WELCOME", "421 Too many users.", true, "Failed to connect host"},
      {"USER not accepted", "USER", "431 Busy.", false, "User error"},
      {"TYPE not accepted", "TYPE", "451 Try later.", false, "Type A error"},
      {"SIZE never answered 213", "SIZE", "550 Could not get file size.", false, "SIZE error"},
  };
  struct Limit {
    int attempts;
    int waitSeconds;  // a wait after the last attempt would outlast the run's deadline
    int waitLines;
  } limits[] = {{1, 60, 0}, {2, 0, 1}, {3, 0, 2}};
  for (const auto& c : cases)
    for (const auto& l : limits) {
      const std::string name = std::string(c.name) + ", " + std::to_string(l.attempts) + " attempts";
      MaxReConnQuan = l.attempts;
      RetryWaitTime = l.waitSeconds;
      FtpFixture ftp;
      ftp.AddFile("/f/a.bin", Pattern(5000));
      FtpFixture::Action a;
      a.reply = c.reply;
      a.closeAfter = c.closeAfter;
      for (int k = 0; k < l.attempts; ++k) {
        // The listing fails, so that the size is asked by SIZE.
        if (std::string(c.verb) == "SIZE") {
          FtpFixture::Action none;
          none.reply = "550 No listing.";
          ftp.Script("LIST", none);
        }
        ftp.Script(c.verb, a);
      }
      ftp.Start();
      const int i = AddFtp(Url(ftp.port(), "/f/a.bin"), 1);
      ASSERT_TRUE(RunIdle()) << name;
      const std::string log = LogText(i);
      EXPECT_EQ(Task(i).State, tsError) << name << "\n" << log;
      const std::string waitLine = std::string(c.reason) + ", wait " + std::to_string(l.waitSeconds) + " seconds";
      int waits = 0;
      for (size_t at = log.find(waitLine); at != std::string::npos; at = log.find(waitLine, at + 1)) ++waits;
      EXPECT_EQ(waits, l.waitLines) << name << "\n" << log;
      EXPECT_NE(log.find(std::string(c.reason) + "\n"), std::string::npos) << name << "\n" << log;
      EXPECT_NE(log.find("Failed to connect download object"), std::string::npos) << name << "\n" << log;
    }
}

TEST_F(FtpDownloadTest, FailedFinalRenameIsAnErrorAndKeepsTheData) {
  FtpFixture ftp;
  const std::string data = Pattern(30000, 6);
  ftp.AddFile("/pub/a.bin", data);
  ftp.Start();
  const int i = AddFtp(Url(ftp.port(), "/pub/a.bin"), 1, false);
  // Something that is not a file stands where the finished file must go.
  ASSERT_TRUE(ForceDirectories(Task(i).LocalFile + "/in-the-way"));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunIdle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsError) << LogText(i);
  EXPECT_NE(LogText(i).find("Failed to rename filename"), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadWholeFile(t.LocalFile + ".sv@"), data));
}

// A login the server refuses is not asked again: the task ends in error at once, with the
// server's reply as its last error.
TEST_F(FtpDownloadTest, WrongPasswordEndsTheTaskAtOnceInError) {
  FtpFixture ftp;
  ftp.AddUser("bob", "right");
  ftp.AddFile("/pub/a.bin", Pattern(1000));
  ftp.Start();
  RetryWaitTime = 60;  // a retry would wait a minute: the run must not wait at all
  const int i = AddFtp(Url(ftp.port(), "/pub/a.bin", "bob:wrong@"), 1);
  ASSERT_TRUE(RunIdle());
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsError);
  EXPECT_EQ(t.StateText, "Error.");
  const std::string log = LogText(i);
  EXPECT_EQ(log.find("Password error"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to connect download object"), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong"), std::string::npos) << log;
  EXPECT_EQ(CountOf(ftp.Commands(), "PASS"), 1);
  EXPECT_TRUE(EndsStr(LastConnFailureLine(i), "|530 Login incorrect.")) << LastConnFailureLine(i);
  EXPECT_FALSE(FileExists(t.LocalFile + ".sv@"));
  EXPECT_FALSE(FileExists(t.LocalFile));
}

// The same failures on a real server: a wrong password ends at once, a missing file after its
// retries, both in error with the server's own reply as the task's last error.
TEST_F(FtpDownloadTest, RealServerRefusalsEndInErrorWithTheirReply) {
  if (!PyftpdlibServer::Installed()) GTEST_SKIP() << PyftpdlibServer::kMissingText;
  testsupport::TempDir root;
  WriteServedFile(root, "pub/a.bin", Pattern(5000));
  PyftpdlibServer ftp(root.path(), "dave", "right");
  ftp.Start();
  struct Case {
    const char* login;
    const char* path;
    const char* reply;  // the last error starts with this reply code
  } cases[] = {
      {"dave:wrong@", "/pub/a.bin", "530"},
      {"dave:right@", "/pub/missing.bin", "550"},
  };
  for (const auto& c : cases) {
    const int i = AddFtp(Url(ftp.port(), c.path, c.login), 1);
    ASSERT_TRUE(RunIdle()) << c.path;
    const DownTaskInfo& t = Task(i);
    EXPECT_EQ(t.State, tsError) << c.login << c.path << "\n" << LogText(i);
    EXPECT_EQ(t.StateText, "Error.") << c.login << c.path;
    const std::string last = LastConnFailureLine(i);
    const size_t bar = last.rfind('|');
    ASSERT_NE(bar, std::string::npos) << last;
    EXPECT_EQ(last.compare(bar + 1, 3, c.reply), 0) << c.login << c.path << ": " << last;
    EXPECT_FALSE(FileExists(t.LocalFile + ".sv@"));
  }
}

TEST_F(FtpDownloadTest, RefusedConnectionLogsTheSocketError) {
  testsupport::RefusedPort closed;
  const int i = AddFtp(Url(closed.port(), "/pub/a.bin"), 1);
  ASSERT_TRUE(RunIdle());
  const std::string log = LogText(i);
  EXPECT_NE(log.find("Socket Error #10061, Connection refused by server"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to connect host, wait 0 seconds, reconnect"), std::string::npos) << log;
}

}  // namespace
