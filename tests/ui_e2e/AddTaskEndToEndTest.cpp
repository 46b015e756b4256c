// The road a user takes, offscreen: the program started with an argument (one URL, or a file that
// lists URLs) naming files on a loopback HTTP server, the add-task dialog that the start-up
// opens, a save folder picked with the folder chooser, "Download immediately" and OK, the
// download, the exit path; then the files' bytes on disk and the saved task list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ProgramStart.h"
#include "app/core/TaskList.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/main/QtMessagePump.h"
#include "app/ui/main/StrevantProgram.h"
#include "app/ui/main/TaskInfoTexts.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/GstRtspServer.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/MediaTools.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/DialogStep.h"
#include "tests/ui_main/MainWindowFixture.h"

using testsupport::HttpFixture;
using testsupport::TRecordingUi;

namespace {

constexpr uint32_t kDownloadLimitMs = 15000;
constexpr int kRunLimitMs = 25000;

class AddTaskEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    mwtest::EnsureQtApplication();
    mwtest::ResetRunState();
    folders = std::make_unique<mwtest::TProgramFolders>();
    // The default save folder (the documents folder) lies in the test's folders too, so that a
    // download that misses the chosen folder writes nothing outside them.
    home = std::make_unique<testsupport::TScopedEnv>("HOME", folders->app.path() + "home");
    configHome = std::make_unique<testsupport::TScopedEnv>("XDG_CONFIG_HOME", folders->config.path());
    saveDir = folders->app.path() + "Saved Media/";
  }
  void TearDown() override {
    configHome.reset();
    home.reset();
    folders.reset();
    mwtest::ResetRunState();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }

  // Every task has ended (finished or failed) and no connection thread is left.
  static bool AllTasksEnded() {
    if (TaskCount == 0) return false;
    for (int i = 1; i <= TaskCount; ++i)
      if (Task(i).State != tsFinished && Task(i).State != tsError) return false;
    return DelvorThreads.LiveCount() == 0;
  }

  // Runs the program with args; `fill` sets the dialog up as the user does before OK. After OK
  // the run waits until the downloads have ended, then takes the exit path. Returns the exit code.
  // whileRunning, when given, runs after OK instead of the wait for the downloads' end.
  int RunProgram(const std::vector<std::string>& args, const std::function<void(TAddDownTaskWin&)>& fill,
                 const std::function<void()>& whileRunning = nullptr) {
    mwtest::TDialogStep step([&](TAddDownTaskWin& w) {
      shownMode = w.OpenMode;
      shownUrl = w.DownURL->text().toStdString();
      shownName = w.SaveAsName->text().toStdString();
      shownRows = w.MultiUrlList->topLevelItemCount();
      watchWhileShown = ClipboardWatchEnabled;
      fill(w);
      w.CheckAtOnceDownload->setChecked(true);
      w.ButtOK->click();
      dialogClosed = !w.isVisible();
      QTimer::singleShot(0, Delvoramain, [this, &whileRunning] {
        if (whileRunning)
          whileRunning();
        else
          ended = PumpMessagesUntil(AllTasksEnded, kDownloadLimitMs);
        Delvoramain->DownButExitClick();
      });
    });
    // The bound of the whole run: a dialog left open or a download that never ends still lets
    // the program reach its exit path, and the test fails on what it finds.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      timedOut = true;
      if (AddDownTaskWin && AddDownTaskWin->isVisible()) AddDownTaskWin->reject();
      if (Delvoramain) Delvoramain->DownButExitClick();
    });
    TProgramHooks hooks;
    hooks.BeforeLoop = [&](TDelvoramain&) { guard.start(kRunLimitMs); };
    const int code = ProgramStartup(args, hooks);
    EXPECT_EQ(step.Shown(), 1) << "the start-up opens the add-task dialog once";
    return code;
  }

  std::string Log(int i) const {
    std::string all;
    for (int c = 1; c <= static_cast<int>(Task(i).ConnLogs.size()); ++c)
      for (const std::string& l : ConnLogLines(i, c)) all += IntToStr(c) + ": " + l + "\n";
    return all;
  }

  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<testsupport::TScopedEnv> home, configHome;
  std::string saveDir;
  TRecordingUi ui;
  HttpFixture http{kRunLimitMs};

  int shownMode = -1;
  std::string shownUrl, shownName;
  int shownRows = -1;
  uint8_t watchWhileShown = 9;
  bool dialogClosed = false;
  bool ended = false;
  bool timedOut = false;
};

TEST_F(AddTaskEndToEnd, UrlArgumentIsDownloadedIntoTheChosenFolder) {
  const std::string body = testsupport::PatternBytes(900'000, 1);
  http.AddFile("/media/talk.ogg", body);
  http.Start();
  const std::string url = Url("/media/talk.ogg");
  // The folder chooser answers without the trailing "/": the dialog adds it.
  ui.QueueFolder(saveDir.substr(0, saveDir.size() - 1));

  const int code = RunProgram({url}, [](TAddDownTaskWin& w) { w.ButtSelectFolder->click(); });

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(dialogClosed) << "OK closed the dialog";
  EXPECT_TRUE(ended) << "the download did not end in time";
  // What the dialog showed for the URL of the command line.
  EXPECT_EQ(shownMode, 0);
  EXPECT_EQ(shownUrl, url);
  EXPECT_EQ(shownName, "talk.ogg");
  EXPECT_EQ(watchWhileShown, 0) << "the clipboard monitor rests while the dialog is up";
  EXPECT_EQ(ClipboardWatchEnabled, 1) << "and works again once it is closed";
  const auto chooser = ui.Calls(TRecordingUi::TCallKind::ChooseFolder);
  ASSERT_EQ(chooser.size(), 1u) << "the folder chooser is the user interface's";
  EXPECT_EQ(chooser[0].Caption, "Select the Folder");

  // The file on disk, whole, and the task that made it.
  ASSERT_EQ(static_cast<int>(TaskCount), 1);
  EXPECT_EQ(Task(1).State, tsFinished) << Log(1);
  EXPECT_EQ(Task(1).SaveDir, saveDir);
  EXPECT_EQ(testsupport::ReadWholeFile(saveDir + "talk.ogg"), body);
  // The dialog's values reached the wire.
  const auto requests = http.RequestsFor("/media/talk.ogg");
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) EXPECT_EQ(r.Header("User-Agent"), kDefaultUserAgent);
  for (const auto& box : ui.Calls(TRecordingUi::TCallKind::MessageBox)) ADD_FAILURE() << "asked: " << box.Text;

  // The exit path saved the finished task.
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(folders->TaskList()));
  ASSERT_EQ(static_cast<int>(TaskCount), 1);
  EXPECT_EQ(Task(1).URL, url);
  EXPECT_EQ(Task(1).State, tsFinished);
  EXPECT_EQ(Task(1).SaveName, "talk.ogg");
}

TEST_F(AddTaskEndToEnd, ListFileArgumentDownloadsEveryCheckedRow) {
  const std::string a = testsupport::PatternBytes(300'000, 2);
  const std::string b = testsupport::PatternBytes(1, 3);
  const std::string c = testsupport::PatternBytes(450'000, 4);
  http.AddFile("/a/first.bin", a);
  http.AddFile("/b/second.dat", b);
  http.AddFile("/c/third.bin", c);
  http.Start();
  const std::string listFile = folders->app.path() + "links.txt";
  mwtest::WriteWholeFile(listFile, Url("/a/first.bin") + "\n" + Url("/b/second.dat") + "\n" + Url("/c/third.bin") + "\n");

  const int code = RunProgram({listFile}, [this](TAddDownTaskWin& w) {
    w.MultiDownToPathList->setEditText(QString::fromStdString(saveDir));
    // The second row is left out.
    w.MultiUrlList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  });

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(ended);
  EXPECT_EQ(shownMode, 2);
  EXPECT_EQ(shownRows, 3);
  ASSERT_EQ(static_cast<int>(TaskCount), 2);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(Task(i).State, tsFinished) << Log(i);
  EXPECT_EQ(testsupport::ReadWholeFile(saveDir + "first.bin"), a);
  EXPECT_EQ(testsupport::ReadWholeFile(saveDir + "third.bin"), c);
  EXPECT_FALSE(FileExists(saveDir + "second.dat"));
  EXPECT_TRUE(http.RequestsFor("/b/second.dat").empty()) << "an unchecked row is not fetched";
  EXPECT_TRUE(CmdLineListFile.empty()) << "the dialog took the list file";
}

TEST_F(AddTaskEndToEnd, FailedDownloadShowsTheServersReplyInTheInformationArea) {
  http.Start();  // no route: every request gets 404
  const std::string url = Url("/media/missing.mp4");
  std::string status, lastError;
  std::vector<std::string> logTexts;
  bool failed = false, listed = false;

  const int code = RunProgram(
      {url}, [this](TAddDownTaskWin& w) { w.DownToPathList->setEditText(QString::fromStdString(saveDir)); },
      [&] {
        // The first attempt has failed once the server's reply is in the connection log; the
        // task then waits to try again.
        failed = PumpMessagesUntil([] { return TaskCount == 1 && !LastConnFailureLine(1).empty(); }, kDownloadLimitMs);
        TDelvoramain& w = *Delvoramain;
        const QModelIndex row = w.TaskListModel->IndexOfTask(1);
        listed = row.isValid();
        if (!listed) return;
        w.PelloryTaskVST->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w.StatTimerTimer();
        status = w.InfoListView->topLevelItem(irStatus)->text(1).toStdString();
        lastError = w.InfoListView->topLevelItem(irLastError)->text(1).toStdString();
        w.InfoPageControl->setCurrentWidget(w.LogSheet);
        for (int k = 0; k < w.LogListView->topLevelItemCount(); ++k)
          logTexts.push_back(w.LogListView->topLevelItem(k)->text(1).toStdString());
      });

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(timedOut);
  ASSERT_TRUE(failed) << "no failure was logged in time";
  ASSERT_TRUE(listed) << "the task has no row in the task list";
  EXPECT_FALSE(http.RequestsFor("/media/missing.mp4").empty());
  EXPECT_EQ(lastError, "HTTP/1.1 404 Not Found");
  EXPECT_FALSE(status.empty());
  EXPECT_NE(std::find(logTexts.begin(), logTexts.end(), "HTTP/1.1 404 Not Found"), logTexts.end())
      << "the log sheet lists the connection's lines";
}

// The frame count and codec of one stream of a file as ffprobe reads it: "codec,frames".
std::string ProbeFrames(const std::string& file, const std::string& stream) {
  return testsupport::ProgramOutput("ffprobe", {"-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                                                "stream=codec_name,nb_read_frames", "-of", "csv=p=0", file});
}

// An rtsp:// address of a movie, typed into the add dialog, from GStreamer's RTSP server as it
// comes: the task is a QuickTime recording, and the movie built from it holds every picture of
// the source and its sound.
TEST_F(AddTaskEndToEnd, RtspMovieFromGStreamersServerHasEveryPicture) {
  testsupport::GstRtspServer g;
  if (!g.Available()) GTEST_SKIP() << g.MissingText();
  const std::string source = folders->app.path() + "source.mp4";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi",
                                        "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t", "1", "-c:v",
                                        "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-y",
                                        source});
  const std::string video = ProbeFrames(source, "v");
  ASSERT_EQ(video, "h264,25\n");
  g.Start(source, "rtph264pay", "rtpmp4gpay");
  // The sound is compared with an independent client's copy of the same address: the server
  // sends one AAC frame fewer than the file holds.
  const std::string copy = folders->app.path() + "ffmpeg.mp4";
  testsupport::ProgramOutput("ffmpeg", {"-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", g.Url(), "-c", "copy",
                                        "-y", copy});
  const std::string sound = ProbeFrames(copy, "a");
  ASSERT_EQ(ProbeFrames(copy, "v"), video);
  // The movie building library ships in the program folder.
  std::filesystem::copy_file(testsupport::BinPath("libJointle.so"), folders->app.path() + "libJointle.so");

  const int code = RunProgram({g.Url()}, [this](TAddDownTaskWin& w) {
    w.DownToPathList->setEditText(QString::fromStdString(saveDir));
  });

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(ended) << "the recording did not end in time";
  EXPECT_EQ(shownName, "clip.mp4");
  ASSERT_EQ(static_cast<int>(TaskCount), 1);
  EXPECT_EQ(Task(1).StreamKind, skQuickTime);
  ASSERT_EQ(Task(1).State, tsFinished) << Log(1);
  const std::string movie = saveDir + "clip.mp4";
  EXPECT_EQ(ProbeFrames(movie, "v"), video) << Log(1);
  EXPECT_EQ(ProbeFrames(movie, "a"), sound);
  EXPECT_EQ(testsupport::VideoFrameMd5(movie), testsupport::VideoFrameMd5(source));
}

}  // namespace
