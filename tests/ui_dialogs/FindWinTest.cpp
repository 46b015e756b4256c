#include "app/ui/dialogs/UFindWin.h"

#include <QTreeView>

#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class FindWinTest : public dlgtest::DialogTest {};

std::vector<int> TaskIndexes(const std::vector<TFindHit>& hits) {
  std::vector<int> out;
  for (const auto& h : hits) out.push_back(h.Task);
  return out;
}

TEST_F(FindWinTest, TaskModeMatchesTheCheckedFieldsOnly) {
  const int a = RawTask("http://Host/MusicFile.mp3");
  const int b = RawTask("http://other/x.bin");
  Task(b).SaveDir = "/data/musicbox/";
  const int c = RawTask("http://third/y.bin");
  Task(c).Memo = "some MUSIC here";
  RawTask("http://h/music-deleted", "30", tsDeleted);
  RawTask("http://h/music-feed", "16");
  const int live = RawTask("http://h/music-live", "!3");
  struct Case {
    TFindFields fields;
    std::string text;
    std::vector<int> found;
  } cases[] = {
      {{true, false, false}, "  MUSIC ", {a, live}},
      {{false, true, false}, "music", {b}},
      {{false, false, true}, "music", {c}},
      {{true, true, true}, "music", {a, b, c, live}},
      {{false, false, false}, "music", {}},
      {{true, true, true}, "   ", {}},
      {{true, false, false}, "nothing-like-it", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(TaskIndexes(FindTasks(k.text, k.fields, false)), k.found) << k.text;
}

TEST_F(FindWinTest, PodcastModeListsTheFeedThenItsEpisodes) {
  RawTask("http://h/jazz-plain");
  const int feed = RawTask("http://feeds/jazz.xml", "16");
  Task(feed).PodcastTitle = "Jazz Hour";
  for (const char* title : {"jazz one", "rock", "more JAZZ"}) {
    TPodcastItemInfo e;
    e.ItemTitle = title;
    e.ItemUrl = "http://feeds/ep.mp3";
    Task(feed).Episodes.push_back(e);
  }
  const int episodeTask = RawTask("http://feeds/jazz-ep.mp3", "16");
  Task(episodeTask).SourceTaskId = 7;
  const std::vector<TFindHit> hits = FindTasks("jazz", {false, true, false}, true);
  EXPECT_EQ(hits, (std::vector<TFindHit>{{feed, 0}, {feed, 1}, {feed, 3}}));

  TFindResultModel m;
  Task(feed).PodcastTitle.clear();
  m.SetHits(hits, true);
  EXPECT_EQ(m.index(0, 2).data().toString().toStdString(), "[Empty]");
  EXPECT_EQ(m.index(2, 2).data().toString().toStdString(), "more JAZZ");
}

TEST_F(FindWinTest, SearchesTenThousandTasksWithProgress) {
  for (int i = 1; i <= 10000; ++i) RawTask("http://host/file" + std::to_string(i) + (i % 100 == 0 ? "-HIT" : ""));
  int calls = 0;
  std::string last;
  const auto hits = FindTasks("-hit", {}, false, [&](int visited, int total, int found) {
    ++calls;
    last = FindProgressText(visited, total, found);
  });
  EXPECT_EQ(hits.size(), 100u);
  EXPECT_EQ(calls, 10000);
  EXPECT_EQ(last, "100 % Find: 100");
  EXPECT_EQ(FindProgressText(1, 3, 0), "33 % Find: 0");

  TFindWin w;
  w.Mode = 0;
  w.FormShow();
  w.SearchVKTaskBy->setEditText("-HIT");
  w.ButtOKClick();
  EXPECT_EQ(FoundCount, 100);
  EXPECT_EQ(w.FindResultModel->rowCount(), 100);
  EXPECT_EQ(w.FindProgress->text().toStdString(), "100 % Find: 100");
}

TEST_F(FindWinTest, EmptyTextKeepsTheOldHitsAndSaysSo) {
  RawTask("http://h/abc");
  TFindWin w;
  w.FormShow();
  w.SearchVKTaskBy->setEditText("abc");
  w.ButtOKClick();
  ASSERT_EQ(w.FindResultModel->rowCount(), 1);
  w.SearchVKTaskBy->setEditText("  ");
  w.ButtOKClick();
  EXPECT_EQ(w.FindProgress->text().toStdString(), "Please input search keywords");
  EXPECT_EQ(w.FindResultModel->rowCount(), 1);
}

TEST_F(FindWinTest, CopyNeverCarriesALogin) {
  const int plain = RawTask("http://host/a.mp3");
  const int inUrl = RawTask("ftp://bob:secret@host:2121/dir/b.bin?x=1");
  const int auth = RawTask("http://host/c.mp3");
  Task(auth).UseAuthentication = 1;
  Task(auth).AuthName = "alice";
  Task(auth).AuthPassword = "pw";
  EXPECT_EQ(FindCopyText({plain, inUrl, auth}),
            "http://host/a.mp3\r\nftp://host:2121/dir/b.bin?x=1\r\nhttp://host/c.mp3\r\n");

  TFindWin w;
  w.FormShow();
  w.SearchVKTaskBy->setEditText("host");
  w.ButtOKClick();
  w.FindResultVST->selectAll();
  MonitorClip = 1;
  w.Copy1Click();
  EXPECT_EQ(ui.Clipboard(), FindCopyText({plain, inUrl, auth}));
  EXPECT_EQ(MonitorClip, 1);
  EXPECT_EQ(ClipboardWatchEnabled, 1);
}

}  // namespace
