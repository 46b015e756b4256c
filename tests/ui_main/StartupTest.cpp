// Start-up of the main program in a program folder of the test's own: with and without the
// language file, with a task list, without one and with a damaged one, the command-line argument,
// the single-instance lock (in this process and between two processes), and a whole run from the
// program block to the exit path.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/Categories.h"
#include "app/core/PodcastPublic.h"
#include "app/core/TaskList.h"
#include "app/engine/WorkerHooks.h"
#include "app/ui/main/StrevantProgram.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/WindowClassSocket.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

using testsupport::TRecordingUi;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { mwtest::ResetRunState(); }
  void TearDown() override { mwtest::ResetRunState(); }

  // Writes a task list with one task of the given URL and one podcast feed whose episode names
  // that task, then empties the store again.
  void WriteTaskList(const std::string& path) {
    CreateDefaultCategories();
    DownTaskInfo plain;
    plain.TaskId = 7;
    plain.URL = "http://example.com/saved.mp3";
    plain.CategoryText = "30";
    plain.State = tsStopped;
    Tasks.Append(plain);
    DownTaskInfo feed;
    feed.TaskId = 8;
    feed.URL = "http://example.com/feed.xml";
    feed.CategoryText = "16";
    TPodcastItemInfo episode;
    episode.ItemTaskId = 7;
    episode.ItemTaskIndex = 99;  // stale: start-up recomputes it
    feed.Episodes.push_back(episode);
    feed.EpisodeCount = 1;
    Tasks.Append(feed);
    RecountTaskCounters();
    ASSERT_TRUE(SaveTaskList(path, false));
    ResetTaskStoreForTest();
  }

  TRecordingUi ui;
};

std::vector<std::string> MessageTexts(const TRecordingUi& ui) {
  std::vector<std::string> out;
  for (const auto& c : ui.Calls(TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
  return out;
}

TEST_F(Startup, WithoutTaskListStartsWithTheDefaultTreeAndNoTasks) {
  mwtest::TProgramFolders folders;
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(static_cast<int>(TaskCount), 0);
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0);
  EXPECT_GT(CategoryIndexById(ciUnfinished), 0);
  EXPECT_EQ(TaskListFile, folders.TaskList());
  EXPECT_EQ(ProgramFolder, folders.app.path());
  EXPECT_TRUE(MessageTexts(ui).empty()) << "a first start says nothing";
}

TEST_F(Startup, FixesTheProgramFormats) {
  mwtest::TProgramFolders folders;
  FormatSettings.ThousandSeparator = '.';
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ShortDateFormat = "dd/mm/yy";
  FormatSettings.ShortTimeFormat = "hh:mm";
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(FormatSettings.ThousandSeparator, ',');
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings.DateSeparator, '-');
  EXPECT_EQ(FormatSettings.TimeSeparator, ':');
  EXPECT_EQ(FormatSettings.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(FormatSettings.ShortTimeFormat, "hh:mm:ss");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
}

TEST_F(Startup, ReadsTheTaskListAndLinksPodcastEpisodes) {
  mwtest::TProgramFolders folders;
  WriteTaskList(folders.TaskList());
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  ASSERT_EQ(static_cast<int>(TaskCount), 2);
  EXPECT_EQ(Task(1).URL, "http://example.com/saved.mp3");
  ASSERT_EQ(Task(2).Episodes.size(), 1u);
  EXPECT_EQ(Task(2).Episodes[0].ItemTaskIndex, 1) << "the episode's task id 7 is task 1";
  EXPECT_TRUE(MessageTexts(ui).empty());
}

TEST_F(Startup, DamagedTaskListIsKeptAndTheUserIsTold) {
  mwtest::TProgramFolders folders;
  mwtest::WriteWholeFile(folders.TaskList(), ".QRX this is no task list");
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(static_cast<int>(TaskCount), 0);
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0) << "the default tree is built";
  EXPECT_TRUE(FileExists(folders.TaskList() + ".bad")) << "the unreadable file is not lost";
  const auto texts = MessageTexts(ui);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("could not be read"), std::string::npos) << texts[0];
}

TEST_F(Startup, LanguageFileReplacesTheInterfaceTexts) {
  mwtest::TProgramFolders folders(false);
  folders.InstallLanguage("[info]\nLanguage=Test\n[AllStrings]\nString_56=Really leave?\n");
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(String_56, "Really leave?");
}

TEST_F(Startup, WithoutLanguageFileTellsTheUserAndLoadsNoTaskList) {
  mwtest::TProgramFolders folders(false);
  WriteTaskList(folders.TaskList());
  EXPECT_EQ(PrepareProgram({}), TStartupResult::NoLanguageFile);
  EXPECT_EQ(MessageTexts(ui), std::vector<std::string>{"Language file can not be found, please reinstall."});
  EXPECT_EQ(static_cast<int>(TaskCount), 0);
}

TEST_F(Startup, LanguageFileNamedBySettingsMustExist) {
  // The settings name another language whose file is not installed: the start ends as without
  // any language file.
  mwtest::TProgramFolders folders;
  mwtest::WriteWholeFile(folders.app.path() + "vk.ini", "[Language]\nLanguage=svdeu.ini\n");
  EXPECT_EQ(PrepareProgram({}), TStartupResult::NoLanguageFile);
  folders.InstallLanguage("[AllStrings]\nString_56=Verlassen?\n", "svdeu.ini");
  ReleaseSingleInstance();
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(String_56, "Verlassen?");
}

TEST_F(Startup, SecondInstanceEndsAtOnceAndSilently) {
  mwtest::TProgramFolders folders;
  WriteTaskList(folders.TaskList());
  TNamedMutex first("STREVANT");
  ASSERT_TRUE(first.Owned());
  EXPECT_EQ(PrepareProgram({"http://example.com/x.mp3"}), TStartupResult::SecondInstance);
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_EQ(static_cast<int>(TaskCount), 0) << "nothing is loaded";
  EXPECT_EQ(PendingUrlCount, 0) << "nothing is taken from the command line";
}

TEST_F(Startup, CommandLineArgument) {
  mwtest::TProgramFolders folders;
  const std::string listFile = folders.app.path() + "urls.txt";
  mwtest::WriteWholeFile(listFile, "http://example.com/a\n");
  struct TCase {
    std::vector<std::string> Args;
    std::string File;  // expected CmdLineListFile
    int Urls;          // expected PendingUrlCount
    std::string Url;   // its first text
  };
  const TCase cases[] = {
      {{}, "", 0, ""},
      {{listFile}, listFile, 0, ""},
      {{" http://example.com/a b.mp3 ", "second", "third"}, "", 1, " http://example.com/a b.mp3 "},
      {{"not-a-file.txt"}, "", 1, "not-a-file.txt"},
  };
  for (const TCase& c : cases) {
    CmdLineListFile.clear();
    PendingUrls.clear();
    PendingUrlCount = 0;
    TakeCommandLine(c.Args);
    const std::string what = c.Args.empty() ? "(none)" : c.Args[0];
    EXPECT_EQ(CmdLineListFile, c.File) << what;
    EXPECT_EQ(PendingUrlCount, c.Urls) << what;
    ASSERT_EQ(static_cast<int>(PendingUrls.size()), c.Urls) << what;
    if (c.Urls == 1) {
      EXPECT_EQ(PendingUrls[0].Text1, c.Url);
      EXPECT_EQ(PendingUrls[0].Text4, "");
    }
  }
}

// --- The program block --------------------------------------------------------------------------

TEST_F(Startup, ProgramRunsUntilTheExitPathAndSavesTheTaskList) {
  mwtest::EnsureQtApplication();
  mwtest::TProgramFolders folders;
  WriteTaskList(folders.TaskList());
  const std::string before = testsupport::ReadWholeFile(folders.TaskList());
  bool shown = false, existedBeforeLoop = false;
  TProgramHooks hooks;
  hooks.BeforeLoop = [&](TDelvoramain& main) {
    existedBeforeLoop = Delvoramain == &main;
    shown = main.isVisible() && ShowHandlerDone == 1;
    // A URL added during the run must survive the exit.
    Task(1).URL = "http://example.com/changed.mp3";
    QTimer::singleShot(0, &main, [&main] { main.DownButExitClick(); });
  };
  EXPECT_EQ(ProgramStartup({}, hooks), 0);
  EXPECT_TRUE(existedBeforeLoop);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Delvoramain, nullptr) << "the main window is gone after the loop";
  EXPECT_EQ(LiveWorkerObjects(), 0) << "no worker thread outlives the run (the update check ran)";
  EXPECT_TRUE(ProgramExiting);
  EXPECT_TRUE(ui.Calls(TRecordingUi::TCallKind::MessageBox).empty()) << "nothing ran: no question";
  // The saved file holds the change, and the previous one was kept as ".bak".
  EXPECT_EQ(testsupport::ReadWholeFile(folders.TaskList() + ".bak"), before);
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(folders.TaskList()));
  EXPECT_EQ(Task(1).URL, "http://example.com/changed.mp3");
}

TEST_F(Startup, ProgramWithoutLanguageFileCreatesNoWindow) {
  mwtest::EnsureQtApplication();
  mwtest::TProgramFolders folders(false);
  bool loopReached = false;
  TProgramHooks hooks;
  hooks.BeforeLoop = [&](TDelvoramain&) { loopReached = true; };
  EXPECT_EQ(ProgramStartup({}, hooks), 1);
  EXPECT_FALSE(loopReached);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  EXPECT_EQ(MessageTexts(ui), std::vector<std::string>{"Language file can not be found, please reinstall."});
  EXPECT_FALSE(FileExists(folders.TaskList())) << "nothing is written";
}

TEST_F(Startup, ProgramSecondInstanceCreatesNoWindow) {
  mwtest::EnsureQtApplication();
  mwtest::TProgramFolders folders;
  TNamedMutex first("STREVANT");
  bool loopReached = false;
  TProgramHooks hooks;
  hooks.BeforeLoop = [&](TDelvoramain&) { loopReached = true; };
  EXPECT_EQ(ProgramStartup({"http://example.com/a.mp3"}, hooks), 0);
  EXPECT_FALSE(loopReached);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  EXPECT_TRUE(ui.Calls().empty());
}

// --- Two processes --------------------------------------------------------------------------------

// Reads lines from fd until one equals want or the time is up.
bool WaitForLine(int fd, const std::string& want, int timeoutMs, std::string& seen) {
  const uint64_t end = GetTickCount64() + timeoutMs;
  std::string pending;
  while (GetTickCount64() < end) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int left = static_cast<int>(end - GetTickCount64());
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    seen.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      if (pending.substr(0, nl) == want) return true;
      pending.erase(0, nl + 1);
    }
  }
  return false;
}

// The test host in the program folders, with their runtime and configuration folders.
class THostRuns {
 public:
  explicit THostRuns(mwtest::TProgramFolders& f)
      : folders_(f), runtime_("XDG_RUNTIME_DIR", f.runtime.path()), config_("XDG_CONFIG_HOME", f.config.path()) {}
  static std::string Program() { return mwtest::TestProgramDir() + "strevant_test_host"; }
  // Starts a host that keeps running; true once it said READY (else it is killed).
  bool StartReady(TProcessResult& run, std::string& output) {
    TProcessOptions keepRunning;
    keepRunning.Output = TProcessOutput::Capture;
    run = StartProcess(Program(), {folders_.app.path()}, keepRunning);
    if (!run.Started) {
      output = run.Error;
      return false;
    }
    if (WaitForLine(run.OutputFd, "READY", 10000, output)) return true;
    End(run, SIGKILL);
    return false;
  }
  // Runs a host with these arguments after the program folder until it ends.
  TProcessResult RunToEnd(const std::vector<std::string>& args) {
    TProcessOptions wait;
    wait.Output = TProcessOutput::Capture;
    wait.Wait = true;
    wait.WaitTimeoutMs = 10000;
    std::vector<std::string> all{folders_.app.path()};
    all.insert(all.end(), args.begin(), args.end());
    return StartProcess(Program(), all, wait);
  }
  // Ends a host that StartReady started.
  static void End(TProcessResult& run, int signal = SIGTERM) {
    KillProcess(run.Pid, signal);
    int code = 0, sig = 0;
    EXPECT_TRUE(WaitForProcess(run.Pid, 10000, &code, &sig));
    close(run.OutputFd);
  }

 private:
  mwtest::TProgramFolders& folders_;
  testsupport::TScopedEnv runtime_, config_;
};

TEST_F(Startup, SecondProcessEndsAtOnceAndLeavesTheFirstRunning) {
  mwtest::TProgramFolders folders;
  THostRuns hosts(folders);
  ASSERT_TRUE(FileExists(THostRuns::Program())) << THostRuns::Program();
  EXPECT_FALSE(PostToWindowClass("STREVANT", WM_USER + 6, 1, 1)) << "no main window yet";
  TProcessResult first;
  std::string firstOutput;
  ASSERT_TRUE(hosts.StartReady(first, firstOutput)) << firstOutput;
  // Other programs find the running copy's main window by its class; the browser plug-in's
  // notice reaches it and changes nothing there.
  EXPECT_TRUE(PostToWindowClass("STREVANT", WM_USER + 6, 0x1234, 0x1234));

  TProcessResult second = hosts.RunToEnd({"http://example.com/handed.mp3"});
  EXPECT_TRUE(second.Finished);
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(second.Output.find("READY"), std::string::npos) << second.Output;
  EXPECT_EQ(second.Output.find("MESSAGE"), std::string::npos) << second.Output;
  EXPECT_TRUE(IsProcessRunning(first.Pid)) << "the first copy is left alone";
  THostRuns::End(first);
}

TEST_F(Startup, HostExitsThroughTheExitPathWithTheTaskListSaved) {
  mwtest::TProgramFolders folders;
  THostRuns hosts(folders);
  TProcessResult r = hosts.RunToEnd({"--exit-after-show"});
  ASSERT_TRUE(r.Finished) << r.Output;
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("READY"), std::string::npos) << r.Output;
  EXPECT_TRUE(FileExists(folders.TaskList())) << r.Output;
  // What it wrote is a task list of the default tree.
  ASSERT_TRUE(LoadTaskList(folders.TaskList()));
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0);
}

// CPU time (user + system) that the process pid has used so far, in seconds; -1 when unreadable.
double ProcessCpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The command name is in parentheses and may hold spaces: the fields are counted after it.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string f;
  long long utime = -1, stime = -1;
  // Fields 3 .. 15 of the line; utime is field 14, stime field 15.
  for (int k = 3; k <= 15 && (fields >> f); ++k) {
    if (k == 14) utime = std::atoll(f.c_str());
    if (k == 15) stime = std::atoll(f.c_str());
  }
  if (utime < 0 || stime < 0) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST_F(Startup, IdleProgramSleepsInItsLoop) {
  // The program with no task at all waits in its loop: its timers have periods of their own, so
  // the process uses next to no CPU time. A timer without a period fires on every loop turn and
  // keeps a whole core busy.
  mwtest::TProgramFolders folders;
  THostRuns hosts(folders);
  TProcessResult run;
  std::string output;
  ASSERT_TRUE(hosts.StartReady(run, output)) << output;

  // The show handler and the first loop turns run right after READY; the window is measured
  // once they are over, for a few seconds, with a bound generous enough for a loaded machine
  // and the sanitizers' own work.
  std::string ignored;
  WaitForLine(run.OutputFd, "never printed", 1000, ignored);
  const double before = ProcessCpuSeconds(run.Pid);
  const uint64_t start = GetTickCount64();
  WaitForLine(run.OutputFd, "never printed", 3000, ignored);
  const double after = ProcessCpuSeconds(run.Pid);
  const double wall = static_cast<double>(GetTickCount64() - start) / 1000.0;
  THostRuns::End(run);

  ASSERT_GE(before, 0);
  ASSERT_GE(after, before);
  EXPECT_LT(after - before, 0.25 * wall) << "CPU seconds " << (after - before) << " in " << wall << " s";
}

// True when this machine lets a child have a mount namespace of its own.
bool MountNamespacesWork() {
  TProcessOptions probe;
  probe.Wait = true;
  probe.WaitTimeoutMs = 10000;
  const TProcessResult can = StartProcess("unshare", {"-m", "true"}, probe);
  return can.Finished && can.ExitCode == 0;
}

// Runs a host (with hostArgs after the program folder) that sees the program folder as a
// read-only mount, in a mount namespace of the child's own: a copy installed for all users.
TProcessResult RunOverReadOnlyProgramFolder(const mwtest::TProgramFolders& folders, const std::string& hostArgs) {
  TProcessOptions wait;
  wait.Output = TProcessOutput::Capture;
  wait.Wait = true;
  wait.WaitTimeoutMs = 20000;
  const std::string app = ExcludeTrailingPathDelimiter(folders.app.path());
  return StartProcess("unshare",
                      {"-m", "sh", "-c", "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" \"$1\" " + hostArgs, "sh",
                       app, THostRuns::Program()},
                      wait);
}

TEST_F(Startup, ReadOnlyProgramFolderKeepsTheWritableFilesInTheUsersDataFolder) {
  // The task list goes to $XDG_DATA_HOME/Strevant/, and nothing is said about files that could
  // not be renamed.
  if (!MountNamespacesWork()) GTEST_SKIP() << "no mount namespace can be made here";
  mwtest::TProgramFolders folders;
  testsupport::TempDir data;
  THostRuns hosts(folders);
  testsupport::TScopedEnv dataHome("XDG_DATA_HOME", data.path());
  TProcessResult r = RunOverReadOnlyProgramFolder(folders, "--exit-after-show");
  ASSERT_TRUE(r.Finished) << r.Output;
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("READY"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("MESSAGE"), std::string::npos) << r.Output;
  EXPECT_FALSE(FileExists(folders.TaskList()));
  const std::string saved = data.path() + "Strevant/svdata";
  ASSERT_TRUE(FileExists(saved)) << r.Output;
  ASSERT_TRUE(LoadTaskList(saved));
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0);
}

TEST_F(Startup, ALanguageChosenInAReadOnlyProgramFolderIsTheOneTheNextStartTakes) {
  if (!MountNamespacesWork()) GTEST_SKIP() << "no mount namespace can be made here";
  mwtest::TProgramFolders folders;
  folders.InstallLanguage("[info]\nLanguage=Deutsch\n[AllStrings]\n", "svdeu.ini");
  testsupport::TempDir data;
  THostRuns hosts(folders);
  testsupport::TScopedEnv dataHome("XDG_DATA_HOME", data.path());
  // The rows are in file order: "svdeu" first.
  TProcessResult first = RunOverReadOnlyProgramFolder(folders, "--choose-language 0 --exit-after-show");
  ASSERT_TRUE(first.Finished) << first.Output;
  EXPECT_EQ(first.Output.find("MESSAGE"), std::string::npos) << first.Output;
  EXPECT_FALSE(FileExists(folders.app.path() + "vk.ini"));
  TProcessResult second = RunOverReadOnlyProgramFolder(folders, "--exit-after-show");
  ASSERT_TRUE(second.Finished) << second.Output;
  EXPECT_NE(second.Output.find("LANGUAGE svdeu\n"), std::string::npos) << second.Output;
}

TEST_F(Startup, WritableProgramFolderKeepsItsFilesThere) {
  mwtest::TProgramFolders folders;
  testsupport::TempDir data;
  testsupport::TScopedEnv dataHome("XDG_DATA_HOME", data.path());
  EXPECT_EQ(DataDir(), folders.app.path());
  ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
  EXPECT_EQ(TaskListFile, folders.app.path() + "svdata");
  EXPECT_EQ(SettingsIniPath(), folders.app.path() + "vk.ini");
  EXPECT_FALSE(DirectoryExists(data.path() + "Strevant"));
}

}  // namespace
