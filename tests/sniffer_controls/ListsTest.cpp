// The grabbing list and the playlist: row texts, menus, commands to the main dialog, double
// clicks and the bytes of "playlist.dat".
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <filesystem>
#include <map>

#include "sniffer/controls/GrabbingListCtrl.h"
#include "sniffer/controls/PlaylistCtrl.h"
#include "sniffer/controls/SkinControls.h"
#include "tests/sniffer_controls/ControlsTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

using namespace sniffer;
using testsupport::TRecordingUi;

namespace {

// Records what the controls would hand to the desktop.
struct RecordingOpener {
  RecordingOpener() {
    previous = SetShellOpener([this](const std::string& t) {
      opened.push_back(t);
      return true;
    });
  }
  ~RecordingOpener() { SetShellOpener(previous); }
  std::vector<std::string> opened;
  ShellOpener previous;
};

struct Message {
  UINT msg;
  LPARAM row;
  bool operator==(const Message& o) const { return msg == o.msg && row == o.row; }
};

std::string TempDir() {
  std::string d = std::filesystem::temp_directory_path() / ("sniffer_controls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d + "/";
}

std::vector<std::string> Actions(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) out.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (grayed)"));
  return out;
}

}  // namespace

// --- Grabbing list ---

class GrabbingListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Create(QRect(0, 0, 545, 305), nullptr, 1);
    list.show();
    list.SetStreamSource([this](int index, GrabStreamInfo& info) {
      auto it = streams.find(index);
      if (it == streams.end()) return false;
      info = it->second;
      return true;
    });
    QObject::connect(&list, &CGrabbingListCtrl::ParentMessage,
                     [this](UINT m, WPARAM, LPARAM l) { messages.push_back({m, l}); });
  }
  GrabStreamInfo Stream(int state, int64_t stored, int64_t expected, int64_t written = 0) {
    GrabStreamInfo s;
    s.state = state;
    s.storedBytes = stored;
    s.expectedSize = expected;
    s.writtenBytes = written;
    s.outputName = "20261231_1.flv";
    s.outputFolder = "/tmp/grab dir/";
    return s;
  }
  CGrabbingListCtrl list;
  std::map<int, GrabStreamInfo> streams;
  std::vector<Message> messages;
};

TEST(GrabbingSizes, AsTheListWritesThem) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {1023, "1023"}, {1024, "1.00 K"}, {1536, "1.50 K"}, {1048575, "1024.00 K"},
      {1048576, "1.00 M"}, {1073741823, "1024.00 M"}, {1073741824, "1.00 G"}, {5368709120LL, "5.00 G"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(CGrabbingListCtrl::SizeText(bytes), text) << bytes;
}

TEST_F(GrabbingListTest, RowTextsFollowTheStreamState) {
  struct Case {
    GrabStreamInfo info;
    std::string grabbed;
  };
  const Case cases[] = {
      {Stream(1, 1536, 3072), "1.50 K (50.00%)"},
      {Stream(1, 1536, 0), "1.50 K"},
      {Stream(1, 4096, 3072), "4.00 K (100.00%)"},       // more than expected: 100
      {Stream(7, 1536, 3072, 768), "1.50 K (25.00%)"},   // rebuilding: written bytes count
      {Stream(7, 1536, 3072, 9999), "1.50 K (100.00%)"},
      {Stream(7, 1536, 0, 768), "1.50 K"},
      {Stream(2, 1536, 3072, 3072), "1.50 K"},           // rebuilt: no percentage
      {Stream(3, 1073741824, 0), "1.00 G"},
  };
  for (const Case& c : cases) {
    streams[1] = c.info;
    EXPECT_EQ(list.StreamItemText(1), "<b>File: </b>20261231_1.flv <b>Grabbed: </b>" + c.grabbed + "  <b>Total: </b>" +
                                          CGrabbingListCtrl::SizeText(c.info.expectedSize))
        << "state " << c.info.state;
  }
  streams[1] = Stream(1, 1536, 3072);
  streams[1].title = "My clip.flv";
  streams[1].titleLength = 11;
  EXPECT_EQ(list.StreamItemText(1), "<b>File: </b>My clip.flv <b>Grabbed: </b>1.50 K (50.00%)  <b>Total: </b>3.00 K");
}

TEST_F(GrabbingListTest, AddAndUpdateRows) {
  streams[1] = Stream(1, 0, 0);
  const int row = list.AddStreamItem(list.GetItemCount(), GrabItemRecord{1, 0, 1});
  EXPECT_EQ(row, 0);
  EXPECT_EQ(list.GetItemText(0), "<b>File: </b>20261231_1.flv <b>Grabbed: </b>0     <b>Rate: </b>0B/S");
  ASSERT_NE(list.RowRecord(0), nullptr);
  EXPECT_EQ(list.RowRecord(0)->streamIndex, 1);
  streams[1] = Stream(1, 1536, 3072);
  const int height = list.GetItemHeight(0);
  list.UpdateStreamItem(0, 1);
  EXPECT_EQ(list.GetItemText(0), list.StreamItemText(1));
  EXPECT_EQ(list.GetItemHeight(0), height);  // not re-measured
  list.UpdateStreamItem(0, 0);               // an index below 1 changes nothing
  EXPECT_EQ(list.GetItemText(0), list.StreamItemText(1));
  list.AddStreamItem(1, GrabItemRecord{3, 0, 0});
  EXPECT_EQ(list.RowRecord(1), nullptr);  // kind 3: no item data
}

TEST_F(GrabbingListTest, MenuKeepsAddToPlaylistAndGraysOffRows) {
  streams[1] = Stream(1, 0, 0);
  list.AddStreamItem(0, GrabItemRecord{1, 0, 1});
  std::unique_ptr<QMenu> onRow(list.BuildContextMenu(list.GetItemRect(0).center()));
  EXPECT_EQ(Actions(onRow.get()), (std::vector<std::string>{"Stop the grabbing item(s)", "Delete the selected item(s)",
                                                            "Properties", "Rename Local File", "Add to Playlist"}));
  std::unique_ptr<QMenu> off(list.BuildContextMenu(QPoint(5, 300)));
  for (const std::string& a : Actions(off.get())) EXPECT_NE(a.find("(grayed)"), std::string::npos) << a;
  // Choosing an item runs its command.
  onRow->actions()[2]->trigger();
  EXPECT_EQ(messages, (std::vector<Message>{{MSG_GRAB_PROPERTIES, -1}}));
}

TEST_F(GrabbingListTest, CommandsSendOneMessagePerRowInTheirOrder) {
  for (int i = 1; i <= 4; ++i) {
    streams[i] = Stream(1, 0, 0);
    list.AddStreamItem(list.GetItemCount(), GrabItemRecord{1, 0, i});
  }
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.GetItemRect(3).center());
  struct Case {
    int command;
    std::vector<Message> sent;
  };
  const Case cases[] = {
      {ID_GRAB_STOP, {{MSG_GRAB_STOP_ITEM, 1}, {MSG_GRAB_STOP_ITEM, 3}}},
      {ID_GRAB_DELETE, {{MSG_GRAB_DELETE_ITEM, 3}, {MSG_GRAB_DELETE_ITEM, 1}}},  // descending
      {ID_GRAB_ADD_TO_PLAYLIST, {{MSG_GRAB_ADD_TO_PLAYLIST, 1}, {MSG_GRAB_ADD_TO_PLAYLIST, 3}}},
      {ID_GRAB_PROPERTIES, {{MSG_GRAB_PROPERTIES, 3}}},  // the focus row
      {ID_GRAB_RENAME, {{MSG_GRAB_RENAME, 3}}},
      {ID_GRAB_OPEN_FOLDER, {{MSG_GRAB_OPEN_FOLDER, 3}}},
  };
  for (const Case& c : cases) {
    messages.clear();
    list.OnCommand(c.command);
    EXPECT_EQ(messages, c.sent) << c.command;
  }
}

TEST_F(GrabbingListTest, DoubleClickPlaysOnlyRebuiltStreams) {
  TRecordingUi ui;
  RecordingOpener opener;
  std::vector<NmHtmlList> notes;
  QObject::connect(&list, &CHTMLListCtrl::Notify, [&](const NmHtmlList& n) { notes.push_back(n); });
  const int states[] = {1, 6, 7, 2, 3};
  for (int i = 0; i < 5; ++i) {
    streams[i + 1] = Stream(states[i], 10, 10);
    list.AddStreamItem(i, GrabItemRecord{1, 0, i + 1});
  }
  for (int row = 0; row < 5; ++row) QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(row).center());
  // Capturing, stopped and rebuilding streams: the message box; the rebuilt one opens; a failed one nothing.
  const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& b : boxes) EXPECT_EQ(b.Text, "Cannot play the grabbing item.");
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"file:///tmp/grab%20dir/20261231_1.flv"}));
  // The base list's double-click notification follows each time.
  int doubles = 0;
  for (const auto& n : notes) doubles += n.code == HLN_DBLCLK;
  EXPECT_EQ(doubles, 5);
}

// --- playlist.dat ---

TEST(PlaylistFile, OneEntryOfTenCharactersIs27Bytes) {
  PlaylistEntry e{"/a/b/c.flv", 0x01020304, 0x0A0B0C0D, 1};
  ASSERT_EQ(e.path.size(), 10u);
  const std::string bytes = EncodePlaylist({e});
  const std::string expected = std::string("\x1B\x00\x00\x00", 4) + std::string("\x15\x00", 2) + "\x01" +
                               std::string("\x04\x03\x02\x01", 4) + std::string("\x0D\x0C\x0B\x0A", 4) +
                               std::string("\x0A\x00", 2) + "/a/b/c.flv";
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(EncodePlaylist({}), std::string("\x04\x00\x00\x00", 4));
}

TEST(PlaylistFile, RoundTripAndDamagedFiles) {
  const std::vector<PlaylistEntry> entries = {
      {"/home/u/Strevant/clip one.flv", 123456, 1767225600, 0},
      {"/x.flv", 13, 0, 1},
      {std::string("/\xE6\x96\x87\xE4\xBB\xB6.mp4"), -1, -5, 0},
  };
  bool ok = false;
  const std::string bytes = EncodePlaylist(entries);
  const auto back = DecodePlaylist(bytes, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].path, entries[i].path);
    EXPECT_EQ(back[i].size, entries[i].size);
    EXPECT_EQ(back[i].modified, entries[i].modified);
    EXPECT_EQ(back[i].unplayable, entries[i].unplayable);
  }
  // Damage: cut inside the last entry, a wrong total, an entry length past the end, a path length
  // that disagrees with the entry length. The entries before the damage survive.
  const size_t firstEnd = 4 + 2 + 11 + entries[0].path.size();
  struct Case {
    const char* what;
    std::string bytes;
    size_t kept;
  };
  std::string badTotal = bytes;
  badTotal[0] ^= 1;
  std::string longEntry = bytes;
  longEntry[firstEnd] = '\x7F';  // the second entry's length
  std::string badPathLength = bytes;
  badPathLength[firstEnd + 2 + 9] = '\x05';
  const Case cases[] = {
      {"empty", "", 0},
      {"short header", std::string("\x04\x00", 2), 0},
      {"wrong total", badTotal, 0},
      {"cut", bytes.substr(0, bytes.size() - 3), 2},
      {"entry past the end", longEntry, 1},
      {"path length", badPathLength, 1},
  };
  for (const Case& c : cases) {
    std::string b = c.bytes;
    if (std::string(c.what) != "wrong total" && b.size() >= 4) {
      // Keep the total right so that the entry damage itself is what is found.
      const uint32_t n = static_cast<uint32_t>(b.size());
      b[0] = static_cast<char>(n & 0xFF);
      b[1] = static_cast<char>((n >> 8) & 0xFF);
      b[2] = b[3] = 0;
    }
    bool good = true;
    const auto got = DecodePlaylist(b, &good);
    EXPECT_FALSE(good) << c.what;
    EXPECT_EQ(got.size(), c.kept) << c.what;
  }
}

// --- The playlist control ---

class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir();
    list.Create(QRect(0, 0, 545, 305), nullptr, 2);
    list.show();
    list.SetPlaylistPath(dir + "playlist.dat");
    list.SetPlayer([this](const std::string& p) { played.push_back(p); });
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    testsupport::WriteWholeFile(dir + name, bytes);
    return dir + name;
  }
  std::string Flv(const std::string& name) { return MakeFile(name, std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + std::string(100, '\0')); }
  std::string dir;
  CPlaylistCtrl list;
  std::vector<std::string> played;
  TRecordingUi ui;
  RecordingOpener opener;
};

TEST_F(PlaylistTest, RowsShowTheFileAndItsSize) {
  const std::string path = Flv("a.flv");
  const int row = list.AddFile(path);
  EXPECT_EQ(list.GetItemText(row), "<b>File:</b> " + path + "<br>\t\t\t\t\t<b>Size:</b> 113B");
  EXPECT_EQ(list.GetItemImage(row), kPlaylistImage);
}

TEST_F(PlaylistTest, ThirteenByteFilesAreUnplayableAndIgnoreDoubleClicks) {
  const std::string tiny = MakeFile("tiny.flv", std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13));
  const int row = list.AddFile(tiny);
  EXPECT_EQ(list.Entry(row)->unplayable, 1);
  EXPECT_EQ(list.GetItemImage(row), kPlaylistUnplayableImage);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(row).center());
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 0u);
  EXPECT_EQ(MakePlaylistEntry(Flv("ok.flv")).unplayable, 0);
}

TEST_F(PlaylistTest, PlayingMovesTheMarkAndRefusesOtherFiles) {
  const int a = list.AddFile(Flv("a.flv"));
  const int b = list.AddFile(MakeFile("b.mp4", std::string("\0\0\0\x20" "ftypisom", 12) + std::string(40, '\0')));
  const int c = list.AddFile(MakeFile("c.txt", std::string(100, 'x')));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(a).center());
  EXPECT_EQ(list.PlayingRow(), a);
  EXPECT_EQ(list.GetItemImage(a), kPlaylistPlayingImage);
  list.PlayItem(b);
  EXPECT_EQ(list.GetItemImage(a), kPlaylistImage);
  EXPECT_EQ(list.GetItemImage(b), kPlaylistPlayingImage);
  list.PlayItem(c);
  EXPECT_EQ(list.PlayingRow(), b);
  ASSERT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls(TRecordingUi::TCallKind::MessageBox)[0].Text, "The file is not flv file, failed to play.");
  list.PlayItem(-1);
  EXPECT_EQ(played, (std::vector<std::string>{dir + "a.flv", dir + "b.mp4"}));
}

TEST_F(PlaylistTest, DeleteAsksAndSavesAndDropsThePlayingMark) {
  for (const char* n : {"a.flv", "b.flv", "c.flv"}) list.AddFile(Flv(n));
  list.SavePlaylist();
  list.PlayItem(1);
  list.setFocus();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
  ui.QueueAnswer(IDNO);
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(list.GetItemCount(), 3);
  ui.QueueAnswer(IDYES);
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.PlayingRow(), -1);
  const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "Delete these?");
  EXPECT_EQ(boxes[0].Caption, "Playlist");
  EXPECT_EQ(boxes[0].Flags, MB_ICONWARNING | MB_YESNO);
  // The file holds the two that are left.
  const auto saved = DecodePlaylist(testsupport::ReadWholeFile(dir + "playlist.dat"));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].path, dir + "c.flv");
  // Nothing selected: no question.
  list.ClearSelection();
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 2u);
  // Ctrl+A and clean all.
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list.GetSelectedCount(), 2);
  ui.QueueAnswer(IDYES);
  list.OnCommand(ID_PL_CLEAN);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(testsupport::ReadWholeFile(dir + "playlist.dat"), std::string("\x04\0\0\0", 4));
}

TEST_F(PlaylistTest, MenuCommandsAndReorderSaving) {
  list.AddFile(Flv("a.flv"));
  list.AddFile(Flv("b.flv"));
  std::unique_ptr<QMenu> off(list.BuildContextMenu(QPoint(5, 300)));
  EXPECT_EQ(Actions(off.get()), (std::vector<std::string>{"Play the file (grayed)", "Open Folder (grayed)", "Add Files",
                                                          "Delete Selected Files (grayed)", "Clean all items"}));
  std::vector<int> commands;
  QObject::connect(&list, &CPlaylistCtrl::ParentCommand, [&](int id) { commands.push_back(id); });
  list.OnCommand(ID_PL_ADD_FILES);
  EXPECT_EQ(commands, (std::vector<int>{ID_MAIN_ADD_FILES}));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
  list.OnCommand(ID_PL_OPEN_FOLDER);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{FileUrl(dir)}));
  // Dragging row 1 above row 0 writes the new order.
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
  QTest::mouseMove(list.viewport(), list.GetItemRect(0).center() + QPoint(0, 2));
  QTest::mouseMove(list.viewport(), list.GetItemRect(0).center());
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(0).center());
  const auto saved = DecodePlaylist(testsupport::ReadWholeFile(dir + "playlist.dat"));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].path, dir + "b.flv");
}

TEST_F(PlaylistTest, LoadKeepsGoodEntriesAndAnUnwritableFileStaysAsItWas) {
  list.AddFile(Flv("a.flv"));
  list.AddFile(Flv("b.flv"));
  ASSERT_TRUE(list.SavePlaylist());
  CPlaylistCtrl other;
  other.Create(QRect(0, 0, 545, 305), nullptr, 3);
  EXPECT_TRUE(other.LoadPlaylist(dir + "playlist.dat"));
  EXPECT_EQ(other.Entries().size(), 2u);
  std::string damaged = testsupport::ReadWholeFile(dir + "playlist.dat");
  damaged.resize(damaged.size() - 1);
  damaged[0] = static_cast<char>(damaged.size());
  testsupport::WriteWholeFile(dir + "damaged.dat", damaged);
  EXPECT_FALSE(other.LoadPlaylist(dir + "damaged.dat"));
  EXPECT_EQ(other.Entries().size(), 1u);
  EXPECT_FALSE(other.LoadPlaylist(dir + "missing.dat"));
  // Writing into a folder that does not exist fails and changes nothing in memory.
  EXPECT_FALSE(list.SavePlaylist(dir + "no/such/playlist.dat"));
  EXPECT_EQ(list.GetItemCount(), 2);
}

TEST(PlayUrlDialog, OkOnlyWithAnAddress) {
  CPlayUrlDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Play URL");
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.show();
  QTest::keyClicks(dlg.UrlField(), "http://127.0.0.1/a.flv");
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Url(), "http://127.0.0.1/a.flv");
  dlg.UrlField()->clear();
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
}
