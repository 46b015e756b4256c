// The sniffer program's start-up and main dialog, offscreen: the single-instance hand-over, the
// built-in files, the start texts, the idle timer and the exit question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QEventLoop>

#include <cstring>
#include <functional>

#include "app/ui/main/QtMessagePump.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/WindowClassSocket.h"
#include "sniffer/app/InstanceMap.h"
#include "sniffer/app/SnifferMainDlg.h"
#include "sniffer/app/SnifferProgram.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "sniffer/core/SnifferTexts.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "sniffer/app/SnifferDialogs.h"
#include "sniffer/app/SnifferSettings.h"
#include "sniffer/controls/MpvPlayerEngine.h"
#include "sniffer/controls/PlayerPanel.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/NginxServer.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

using namespace sniffer;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_sniffer_app";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // As in the program, which ends its loop by the dialog's exit alone: a test window that
    // closes must not leave a quit behind for the tests after it.
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

class SnifferApp : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetMainThread();
    SetRuntimeDir(dir / "run");
    ForceDirectories(dir / "run");
    SetProgramFolder(dir.path());
    TSnifferSettings s;
    s.SaveFolder = dir / "save/";
    engine.SetSettings(s);
  }
  void TearDown() override { RecordLibrary = nullptr; }
  testsupport::TempDir dir;
  testsupport::TRecordingUi ui;
  TSnifferEngine engine;
};

// Runs a command of the dialog inside the application's loop, as the program runs it: the dialog's
// exit ends QApplication::exec. (Outside the loop the exit would stay pending and end every later
// modal loop of the process at once.) A command that leaves the program running has the loop ended
// here. Returns exec's code: 0 when the dialog's exit ended the program, 1 when it went on.
int RunInProgramLoop(const std::function<void()>& command) {
  QTimer goOn;
  goOn.setSingleShot(true);
  QObject::connect(&goOn, &QTimer::timeout, [] { QApplication::exit(1); });
  QTimer::singleShot(0, qApp, [&] {
    command();
    goOn.start(0);
  });
  const int code = QApplication::exec();
  goOn.stop();
  return code;
}

// Right-clicks a row of a list as the user does and chooses the popup's item of that text; false
// when the popup or the item is missing (or grayed).
bool ChooseFromPopup(CHTMLListCtrl* list, int row, const QString& item) {
  const QPoint at = list->GetItemRect(row).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &press);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(list->viewport(), &menuEvent);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  QAction* chosen = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == item && a->isEnabled()) chosen = a;
  menu->close();
  if (chosen) chosen->trigger();
  return chosen != nullptr;
}

// Answers each modal dialog that shows, inside its modal loop, as the user would: answer acts on
// it; a dialog it leaves open is cancelled. Shown() names the last one shown.
class TModalAnswer : public QObject {
 public:
  explicit TModalAnswer(std::function<void(QDialog&)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
  }
  ~TModalAnswer() override { qApp->removeEventFilter(this); }
  const std::string& Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* d = qobject_cast<QDialog*>(watched);
    if (e->type() == QEvent::Show && d && d->isModal()) {
      shown_ = d->windowTitle().toStdString();
      QTimer::singleShot(0, d, [this, d] {
        answer_(*d);
        if (d->isVisible()) d->reject();
      });
    }
    return false;
  }

 private:
  std::function<void(QDialog&)> answer_;
  std::string shown_;
};

// Clicks the row that shows text (in any column), as the user picks it.
template <class TView>
void ClickRow(TView* view, const QString& text) {
  for (int column = 0; column < view->model()->columnCount(); ++column) {
    const QModelIndexList found = view->model()->match(view->model()->index(0, column), Qt::DisplayRole, text, 1,
                                                       Qt::MatchExactly);
    if (found.isEmpty()) continue;
    view->scrollTo(found[0]);
    const QPoint at = view->visualRect(found[0]).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view->viewport(), &e);
    }
    return;
  }
  ADD_FAILURE() << "no row " << text.toStdString();
}

void DoubleClick(CHTMLListCtrl* list, int row) {
  const QPoint at = list->GetItemRect(row).center();
  const QPoint global = list->viewport()->mapToGlobal(at);
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, at, global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &e);
  }
}

}  // namespace

TEST(SnifferTexts, SizesDurationsExtensionsAndTitles) {
  EXPECT_EQ(FormatSize(1024), "1024B");
  EXPECT_EQ(FormatSize(1025), "1.00KB");
  EXPECT_EQ(FormatSize(1048576), "1024.00KB");
  EXPECT_EQ(FormatSize(1048577), "1.00MB");
  EXPECT_EQ(FormatDuration(3661), "01:01:01");
  EXPECT_EQ(UrlExtension("http://h/a/b.mp4?x=1.flv  "), ".mp4");
  EXPECT_EQ(UrlExtension("http://h.example/path/noext"), "");
  EXPECT_EQ(ContentTypeExtension("Content-Type: video/mp4; codecs=avc1", false), ".MP4");
  EXPECT_EQ(ContentTypeExtension("content-type: video/mp4", false), "");
  EXPECT_EQ(ContentTypeExtension("Content-Type: application/x-shockwave-flash", false), "");
  EXPECT_EQ(ContentTypeExtension("Content-Type: application/x-shockwave-flash", true), ".SWF");
  // Codes are decoded first: a coded "?" or "/" cuts the title.
  EXPECT_EQ(MakeTitleFromUrl("http://h/dir/a%20b%3Fc.flv?x=1"), "a b");
  EXPECT_EQ(MakeTitleFromUrl("http://h/dir/a%20b%26c.flv"), "a b&c.flv");
  EXPECT_EQ(MakeTitleFromUrl("http://h/x/%2F..%2F..%2Fetc"), "etc");
  EXPECT_EQ(MakeTitleFromUrl("http://h/x/a:b*c|d.flv"), "a b c d.flv");
  EXPECT_EQ(MakeTitleFromUrl("http://h/x/.."), "");
  EXPECT_EQ(MakeTitleFromUrl("http://h/" + std::string(40, 'a') + ".flv").size(), 30u);
}

TEST_F(SnifferApp, LanguageAndSettingsFilesAreWrittenWhenMissingAndKeptOtherwise) {
  SelectLanguage("");
  EXPECT_EQ(LanguageFilePath, dir / "Language/sv_eng.ini");
  EXPECT_EQ(TIniFile(LanguageFilePath).ReadString("Normal", "Language", ""), "English");
  EXPECT_EQ(TIniFile(SettingsIniPath).ReadString("Normal", "Language", ""), "English");
  // A second language file is found by its name.
  testsupport::WriteWholeFile(dir / "Language/sv_de.ini", "[Normal]\nLanguage=Deutsch\n");
  SelectLanguage("Deutsch");
  EXPECT_EQ(LanguageFilePath, dir / "Language/sv_de.ini");
  EXPECT_EQ(TIniFile(SettingsIniPath).ReadString("Normal", "Language", ""), "Deutsch");
  EXPECT_TRUE(ExtractResourceFile(kResourceSettings, dir / "fresh.ini"));
  EXPECT_EQ(TIniFile(dir / "fresh.ini").ReadString("Normal", "LimitativeSpace", ""), "20");
  EXPECT_FALSE(ExtractResourceFile(999, dir / "none.ini"));
}

TEST_F(SnifferApp, ASecondCopyHandsItsFileToTheRunningOneAndEnds) {
  TNamedMutex first(kSnifferMutexName);  // the running copy
  ASSERT_TRUE(first.Owned());
  testsupport::TNoticeWindow win;
  TWindowClassListener listener(kSnifferWindowClass, win.Handle(), {WM_SECOND_INSTANCE});
  ASSERT_TRUE(listener.Listening()) << listener.Error();
  TSharedMemory map(kInstanceMapName, sizeof(TInstanceMapRecord));
  TInstanceMapRecord record;
  record.Present = 1;
  record.MainWindow = 77;
  ASSERT_TRUE(map.Write(&record, sizeof record));
  EXPECT_TRUE(HandOverToRunningCopy({"/tmp/some file.flv"}));
  EXPECT_TRUE(win.PumpUntil([&] { return !win.Of(WM_SECOND_INSTANCE).empty(); }, 2000));
  TInstanceMapRecord seen;
  ASSERT_TRUE(map.Read(&seen, sizeof seen));
  EXPECT_EQ(seen.Present, 1);
  EXPECT_EQ(seen.MainWindow, 77);
  EXPECT_STREQ(seen.FileName, "/tmp/some file.flv");
  // The main program's mutex is another one.
  TNamedMutex mainProgram("STREVANT");
  EXPECT_TRUE(mainProgram.Owned());
}

TEST_F(SnifferApp, StartWithoutTheRecordingLibraryTellsSoAndStartsNothing) {
  TSnifferMainDlg dlg(&engine);
  EXPECT_EQ(dlg.size(), QSize(560, 390));
  EXPECT_EQ(dlg.windowTitle(), "Strevant");
  EXPECT_TRUE(dlg.StartEnabled());
  EXPECT_FALSE(dlg.StopEnabled());
  dlg.OnCommand(kCmdStart);
  ProcessMessages();
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "can not find Ravelin.dll file");
  EXPECT_TRUE(dlg.StartEnabled());
  EXPECT_EQ(engine.CaptureRunning, 0);
  // While the adapter stops, Start only asks to wait.
  engine.AdapterStopping = 1;
  dlg.OnCommand(kCmdStart);
  ProcessMessages();
  EXPECT_EQ(ui.Calls().back().Text, "Stopping the adapter, please wait.");
}

TEST_F(SnifferApp, AnIdleStreamIsStoppedAfter121TicksAndRebuilt) {
  TSnifferMainDlg dlg(&engine);
  ForceDirectories(engine.TempFolder());
  const uint8_t server[4] = {10, 0, 0, 1}, client[4] = {10, 0, 0, 2};
  const int index = engine.Streams.Append([&](TStreamRecord& r, int) {
    r.State = kStreamCapturing;
    std::memcpy(r.ServerAddress, server, 4);
    std::memcpy(r.ClientAddress, client, 4);
    std::strcpy(r.OutputName, "idle.MP3");
    std::strcpy(r.DataFileName, "idle.svd");
    std::strcpy(r.IndexFileName, "idle.svd.idx");
  });
  dlg.WindowProc(WM_STREAM_FOUND, WPARAM(index), 0);
  ASSERT_EQ(dlg.GrabbingRows().size(), 1u);
  for (int i = 0; i < 120; ++i) dlg.OnTimer();
  EXPECT_EQ(engine.Streams.Record(index).State, kStreamCapturing);
  dlg.OnTimer();
  EXPECT_TRUE(dlg.WaitForWorkers(5000));
  // No segment files were ever written: the rebuild finds nothing and the record fails.
  EXPECT_EQ(engine.Streams.Record(index).State, kStreamFailed);
  EXPECT_EQ(engine.RebuildRunning, 0);
}

TEST_F(SnifferApp, ExitAsksWhileGrabbingAndSwitchNeedsTheMainProgram) {
  TSnifferMainDlg dlg(&engine);
  // Without the main program in the folder the switch says it failed.
  ui.QueueAnswer(IDYES);
  dlg.OnCommand(kCmdSwitch);
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 2u);
  EXPECT_EQ(ui.Calls()[0].Text, "Are you sure to switch to <DOWNLOAD> mode?");
  EXPECT_EQ(ui.Calls()[1].Text, "Error occured, failed to switch to <DOWNLOAD> Mode");
  ui.Clear();
  // Idle: exit asks nothing and writes the counters.
  engine.RecordSerial = 4;
  EXPECT_EQ(RunInProgramLoop([&] { dlg.OnCommand(kCmdExit); }), 0);
  EXPECT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 0u);
  EXPECT_EQ(TIniFile(SettingsIniPath).ReadString("Normal", "TotalRecordCount", ""), "4");
  EXPECT_EQ(TIniFile(SettingsIniPath).ReadString("Normal", "PrevDate", ""), engine.DatePrefix);
}

// Start on the adapters of the test's own namespace, as the usable (connected) addresses decide:
// one is taken without a question, two ask which address, none (loopback and an unplugged
// adapter only) open the adapter list. Each choice is answered as the user answers it.
TEST_F(SnifferApp, StartTakesTheAdapterOfTheConnectedAddressAndAsksOnlyWhenThereIsAChoice) {
  struct TCase {
    int Connected;       // veth pairs with carrier: sv0/sv1 10.47.0.1, sv2/sv3 10.47.1.1
    const char* Dialog;  // the dialog Start shows ("" none)
    std::string Adapter;
  };
  if (!testsupport::HaveProgram("ip")) GTEST_SKIP() << "iproute2's ip is missing (scripts/install-deps.sh installs it)";
  RecordLibrary = LoadLibrary(testsupport::BinPath("libRavelin.so"));
  ASSERT_NE(RecordLibrary, nullptr) << ModuleError();
  for (const TCase& c : {TCase{2, "IP Address", "sv2"}, TCase{0, "Select adapter", "lo"}, TCase{1, "", "sv0"}}) {
    SCOPED_TRACE(c.Connected);
    SKIP_WITHOUT_NETWORK_NAMESPACE();
    std::string why;
    ASSERT_TRUE(testsupport::AddVethPair("sv8", "sv9", "10.47.9.1/24", false, why)) << why;
    for (int i = 0; i < c.Connected; ++i) {
      const std::string a = "sv" + std::to_string(2 * i), b = "sv" + std::to_string(2 * i + 1);
      ASSERT_TRUE(testsupport::AddVethPair(a, b, "10.47." + std::to_string(i) + ".1/24", true, why)) << why;
      ASSERT_TRUE(testsupport::WaitForLinkRunning(a, true, 3000)) << a;
    }
    QStringList rows;
    TModalAnswer answer([&](QDialog& d) {
      if (auto* ip = qobject_cast<TIpAddressDlg*>(&d)) {
        for (int i = 0; i < ip->List->count(); ++i) rows << ip->List->item(i)->text();
        ClickRow(ip->List, "10.47.1.1");
        ip->SelectButton->click();
      } else if (auto* adapters = qobject_cast<TAdapterDlg*>(&d)) {
        for (int i = 0; i < adapters->List->topLevelItemCount(); ++i) rows << adapters->List->topLevelItem(i)->text(3);
        ClickRow(adapters->List, "lo");
        adapters->OkButton->click();
      }
    });
    TSnifferMainDlg dlg(&engine);
    dlg.show();
    dlg.OnCommand(kCmdStart);
    ProcessMessages();
    EXPECT_EQ(answer.Shown(), c.Dialog);
    if (c.Connected == 2) EXPECT_EQ(rows, QStringList({"10.47.1.1", "10.47.0.1"}));  // the later first
    if (c.Connected == 0) EXPECT_TRUE(rows.contains("lo") && rows.contains("sv8")) << rows.join(",").toStdString();
    EXPECT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 0u) << ui.Calls()[0].Text;
    EXPECT_EQ(engine.Settings().Adapter, c.Adapter);
    EXPECT_FALSE(dlg.StartEnabled());
    EXPECT_TRUE(dlg.StopEnabled());
    EXPECT_TRUE(DirectoryExists(engine.TempFolder()));
    ASSERT_TRUE(testsupport::TNoticeWindow().PumpUntil([&] { return engine.CaptureReading(); }, 3000))
        << engine.CaptureError();
    if (c.Connected == 1) {
      ui.QueueAnswer(IDNO);
      EXPECT_EQ(RunInProgramLoop([&] { dlg.OnCommand(kCmdExit); }), 1);
      ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
      EXPECT_EQ(ui.Calls()[0].Text, "Grabbing, want to exit?");
      EXPECT_EQ(engine.CaptureRunning, 1);
      ui.QueueAnswer(IDYES);
      EXPECT_EQ(RunInProgramLoop([&] { dlg.OnCommand(kCmdExit); }), 0);
      ui.Clear();
    } else {
      dlg.OnCommand(kCmdStop);
      ProcessMessages();
    }
    EXPECT_TRUE(dlg.StartEnabled());
    EXPECT_EQ(engine.CaptureRunning, 0);
    // The capture thread ends at once on a quiet adapter and tells the dialog.
    EXPECT_TRUE(dlg.WaitForWorkers(3000));
    ProcessMessages();
    EXPECT_EQ(engine.AdapterStopping, 0);
  }
}

TEST_F(SnifferApp, SettingsComeFromTheSharedStoreWithTheirDefaults) {
  struct TCase {
    const char* Stored;  // nullptr: no value
    std::string Expected;
  } cases[] = {{nullptr, DefaultSaveFolder()}, {"", DefaultSaveFolder()}, {"/", DefaultSaveFolder()},
               {"/media/grab", "/media/grab/"}, {"/media/grab/", "/media/grab/"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.DeleteKey(kSettingsKey);
    ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
    if (c.Stored) reg.WriteString("SaveTo", c.Stored);
    reg.WriteInteger("AllowRipswf", 1);
    LoadSettings();
    EXPECT_EQ(Sniffer().SaveFolder(), c.Expected);
    EXPECT_EQ(Sniffer().Settings().AllowRipswf, 1);
  }
  // The settings dialog stores both values; "Clear IE Cache" deletes nothing and says so.
  TSettingsDlg dlg(Sniffer(), false);
  dlg.SaveFolderEdit->setText(QString::fromStdString(dir / "chosen"));
  dlg.SwfCheck->setChecked(false);
  dlg.OnClearCache();
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_NE(ui.Calls()[0].Text.find("nothing was cleared"), std::string::npos);
  dlg.OnOK();
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kSettingsKey, false));
  EXPECT_EQ(reg.ReadString("SaveTo"), dir / "chosen/");
  EXPECT_EQ(reg.ReadInteger("AllowRipswf"), 0);
}

TEST_F(SnifferApp, RenamingMovesTheRebuiltFileAndKeepsTheNameInsideTheFolder) {
  TSnifferMainDlg dlg(&engine);
  ForceDirectories(engine.SaveFolder());
  testsupport::WriteWholeFile(engine.SaveFolder() + "clip.flv", "media");
  const int index = engine.Streams.Append([&](TStreamRecord& r, int) {
    r.State = kStreamRebuilt;
    std::strcpy(r.OutputFolder, engine.SaveFolder().c_str());
    std::strcpy(r.Title, "clip.flv");
    r.TitleLength = 8;
  });
  {
    TRenameDlg rename(engine, index, dlg.Handle());
    rename.NameEdit->setText("../../elsewhere.flv");
    rename.OnOK();
  }
  EXPECT_FALSE(FileExists(engine.SaveFolder() + "clip.flv"));
  const std::string title = engine.Streams.Record(index).Title;
  EXPECT_EQ(title.find('/'), std::string::npos);
  EXPECT_EQ(testsupport::ReadWholeFile(engine.SaveFolder() + title), "media");
  EXPECT_EQ(engine.Streams.Record(index).TitleLength, int32_t(title.size()));
  // A name that is taken is not replaced: the rename fails and says so.
  testsupport::WriteWholeFile(engine.SaveFolder() + "taken.flv", "other");
  {
    TRenameDlg rename(engine, index, dlg.Handle());
    rename.NameEdit->setText("taken.flv");
    rename.OnOK();
  }
  EXPECT_EQ(ui.Calls().back().Text, "Failed to rename local file");
  EXPECT_EQ(testsupport::ReadWholeFile(engine.SaveFolder() + "taken.flv"), "other");
  EXPECT_EQ(std::string(engine.Streams.Record(index).Title), title);
}

TEST_F(SnifferApp, AnAdapterThatCannotBeOpenedEndsGrabbingWithAMessage) {
  TSnifferMainDlg dlg(&engine);
  TSnifferSettings s = engine.Settings();
  s.Adapter = "file:" + dir / "missing.pcap";
  engine.SetSettings(s);
  ASSERT_TRUE(engine.StartCaptureThread(dlg.Handle()));
  EXPECT_TRUE(testsupport::TNoticeWindow().PumpUntil(
      [&] { return ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox) > 0; }, 3000));
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text.rfind("Failed to open the network adapter: ", 0), 0u);
  EXPECT_TRUE(dlg.StartEnabled());
  EXPECT_EQ(engine.CaptureRunning, 0);
}

TEST_F(SnifferApp, ARebuiltStreamGoesFromTheGrabbingListsPopupToThePlaylistAndPlaysThere) {
  TSnifferMainDlg dlg(&engine);
  dlg.show();
  EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));  // the skin's shape
  ASSERT_NE(dlg.Button(kCmdStart), nullptr);
  EXPECT_EQ(dlg.Button(kCmdStart)->ShownImage(), 'n');
  EXPECT_EQ(dlg.Button(kCmdStop)->ShownImage(), 'x');  // disabled until grabbing
  ForceDirectories(dir / "save/");
  testsupport::WriteWholeFile(dir / "save/clip.flv", std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + std::string(64, '\0'));
  const int index = engine.Streams.Append([&](TStreamRecord& r, int) {
    r.State = kStreamCapturing;
    r.StoredBytes = 1536;
    r.ExpectedSize = 3072;
    std::strcpy(r.OutputName, "clip.flv");
    std::strcpy(r.Url, "http://h.example/media/clip.flv");
  });
  dlg.WindowProc(WM_STREAM_FOUND, WPARAM(index), 0);
  ASSERT_EQ(dlg.GrabbingList()->GetItemCount(), 1);
  dlg.OnTimer();
  EXPECT_EQ(dlg.GrabbingList()->GetItemText(0),
            "<b>File: </b>clip.flv <b>Grabbed: </b>1.50 K (50.00%)  <b>Total: </b>3.00 K");

  // "Properties" shows the stream's Information: the file's full path, its expected size, its URL.
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    auto* info = qobject_cast<CStreamPropertiesDlg*>(QApplication::activeModalWidget());
    if (!info) return;
    seen = {info->windowTitle().toStdString(), info->FileField->text().toStdString(),
            info->SizeField->text().toStdString(), info->UrlField->text().toStdString()};
    info->accept();
  });
  ASSERT_TRUE(ChooseFromPopup(dlg.GrabbingList(), 0, "Properties"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Information", dir / "save/clip.flv", "3072", "http://h.example/media/clip.flv"}));

  // A stream still capturing is not added; a rebuilt one goes to the playlist (and its file).
  ASSERT_TRUE(ChooseFromPopup(dlg.GrabbingList(), 0, "Add to Playlist"));
  EXPECT_EQ(dlg.Playlist()->GetItemCount(), 0);
  engine.Streams.Record(index).State = kStreamRebuilt;
  ASSERT_TRUE(ChooseFromPopup(dlg.GrabbingList(), 0, "Add to Playlist"));
  ASSERT_EQ(dlg.Playlist()->GetItemCount(), 1);
  EXPECT_EQ(dlg.Playlist()->Entry(0)->path, dir / "save/clip.flv");
  EXPECT_TRUE(FileExists(PlaylistPath));

  // The tabs below the lists switch between them; both lie inside the window.
  CSkinButton* playlistTab = dlg.Button(kCmdShowPlaylist);
  CSkinButton* grabbingTab = dlg.Button(kCmdShowGrabbingList);
  for (CSkinButton* tab : {playlistTab, grabbingTab}) {
    EXPECT_TRUE(tab->isVisible());
    EXPECT_TRUE(dlg.rect().contains(tab->geometry()));
    EXPECT_TRUE(dlg.mask().contains(tab->geometry().center()));
  }
  EXPECT_FALSE(dlg.Playlist()->isVisible());
  EXPECT_FALSE(grabbingTab->isEnabled());
  playlistTab->click();
  EXPECT_TRUE(dlg.Playlist()->isVisible());
  EXPECT_FALSE(dlg.GrabbingList()->isVisible());
  EXPECT_FALSE(playlistTab->isEnabled());

  // A double click on the playlist's row shows the player beside the dialog and plays the file.
  EXPECT_FALSE(dlg.PlayerPanel()->isVisible());
  DoubleClick(dlg.Playlist(), 0);
  EXPECT_TRUE(dlg.PlayerPanel()->isVisible());
  EXPECT_EQ(dlg.PlayerPanel()->TargetFile(), dir / "save/clip.flv");
  EXPECT_EQ(dlg.PlayerPanel()->pos(), dlg.pos() + QPoint(560, 0));
  EXPECT_EQ(dlg.Playlist()->PlayingRow(), 0);

  grabbingTab->click();
  EXPECT_TRUE(dlg.GrabbingList()->isVisible());
  // The grabbing list's delete command reaches the dialog as its message.
  ASSERT_TRUE(ChooseFromPopup(dlg.GrabbingList(), 0, "Delete the selected item(s)"));
  EXPECT_EQ(dlg.GrabbingList()->GetItemCount(), 0);
  EXPECT_EQ(engine.Streams.Record(index).State, kStreamDeleted);
}

// The whole road of a user on a machine without a connected adapter: Start asks for the adapter
// (loopback is picked), curl fetches an FLV from nginx, Stop rebuilds it, the grabbing list's
// popup adds it to the playlist, and a double click there plays it in the player panel through
// libmpv to its end (under Xvfb its picture goes into the panel's window).
TEST_F(SnifferApp, AGrabbedFlvGoesToThePlaylistAndPlaysToItsEndInThePanel) {
  if (!testsupport::NginxServer::Available() || !testsupport::HaveProgram("curl") ||
      !testsupport::HaveProgram("ffmpeg"))
    GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  RecordLibrary = LoadLibrary(testsupport::BinPath("libRavelin.so"));
  ASSERT_NE(RecordLibrary, nullptr) << ModuleError();
  testsupport::NginxServer ng;
  ASSERT_TRUE(testsupport::MakeFlvClip(ng.root() + "clip.flv", 1));
  ng.Start();
  TModalAnswer answer([&](QDialog& d) {
    if (auto* adapters = qobject_cast<TAdapterDlg*>(&d)) {
      ClickRow(adapters->List, "lo");
      adapters->OkButton->click();
    }
  });
  // The panel's libmpv draws as in the program (into the panel's window on a display); its sound
  // goes nowhere, whatever sound system the machine has or lacks.
  TSnifferMainDlg dlg(&engine, nullptr, MpvPlayerEngine::Factory({"", "null"}));
  dlg.show();
  dlg.Button(kCmdStart)->click();
  ASSERT_TRUE(PumpMessagesUntil([&] { return engine.CaptureReading(); }, 3000)) << engine.CaptureError();
  EXPECT_EQ(answer.Shown(), "Select adapter");

  const TProcessResult curl = StartProcess("curl", {"-s", "-o", "/dev/null", ng.Url("/clip.flv")}, {});
  ASSERT_TRUE(curl.Started);
  bool ended = false;
  EXPECT_TRUE(PumpMessagesUntil([&] { return ended = ended || WaitForProcess(curl.Pid, 0); }, 10000));
  const int64_t size = GetFileSize(ng.root() + "clip.flv");
  ASSERT_TRUE(PumpMessagesUntil([&] { return dlg.GrabbingList()->GetItemCount() == 1 && engine.Streams.Record(1).StoredBytes >= size; }, 10000));

  dlg.Button(kCmdStop)->click();
  ASSERT_TRUE(PumpMessagesUntil([&] { return engine.Streams.Record(1).State == kStreamRebuilt; }, 10000));
  ASSERT_TRUE(ChooseFromPopup(dlg.GrabbingList(), 0, "Add to Playlist"));
  ASSERT_EQ(dlg.Playlist()->GetItemCount(), 1);
  const std::string saved = dlg.Playlist()->Entry(0)->path;
  EXPECT_EQ(saved, engine.SaveFolder() + "clip.flv");
  EXPECT_TRUE(testsupport::ReadWholeFile(saved) == testsupport::ReadWholeFile(ng.root() + "clip.flv"));

  dlg.Button(kCmdShowPlaylist)->click();
  DoubleClick(dlg.Playlist(), 0);
  CPlayerPanel* panel = dlg.PlayerPanel();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->TargetFile(), saved);
  bool played = false;
  ASSERT_TRUE(PumpMessagesUntil([&] {
    played = played || panel->Playing();
    return panel->StatusText() == "STOPPED" || panel->StatusText() == "CONNECTIONERROR";
  }, 15000)) << panel->StatusText();
  EXPECT_TRUE(played);
  EXPECT_EQ(panel->StatusText(), "STOPPED");
  EXPECT_EQ(panel->TotalTimeText(), "/00:00:01");
  EXPECT_EQ(panel->CurrentTimeText(), "00:00:01");
  EXPECT_FALSE(panel->Playing());
  EXPECT_EQ(dlg.Playlist()->PlayingRow(), 0);
}
