// The small windows of the main program, each opened from the place of the main window where a
// user opens it, and what each shows there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/core/Categories.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/dialogs/UFindWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class WindowsReached : public mwtest::TShownWindowTest<> {
 protected:
  // Triggers the main window's item of that name and runs step inside the modal window it
  // opens (the active modal widget), then closes that window.
  void WithModal(const char* item, const std::function<void(QWidget&)>& step) {
    auto* a = main->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr) << item << " opened no window";
      ran = true;
      step(*w);
      w->close();
    });
    a->trigger();
    EXPECT_TRUE(ran) << item;
  }
};

TEST_F(WindowsReached, BatchAddingGivesBothHalvesOfThePatternRoomToType) {
  WithModal("PMenuAddBatch", [](QWidget& w) {
    auto* batch = qobject_cast<TAddPatchTasksWin*>(&w);
    ASSERT_NE(batch, nullptr);
    // Room for an address: most of the window for the part before the number, a good part
    // for the one after it.
    EXPECT_GT(batch->FirstUrl->width(), w.width() / 2);
    EXPECT_GT(batch->EndUrl->width(), w.width() / 8);
  });
}

// File > Search: the hits show the pictures of their state in the window's image list, and the
// count of a podcast search is its episodes (a feed's own row is listed, not counted).
TEST_F(WindowsReached, SearchShowsRowPicturesAndCountsEpisodes) {
  auto add = [&](const std::string& url, const std::string& category) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = category;
    p.SaveDir = folders->app.path() + "save/";
    return AddTaskIndex(p);
  };
  const int stopped = add("http://127.0.0.1/find-a.zip", "1");
  const int finished = add("http://127.0.0.1/find-b.zip", "1");
  Task(finished).State = tsFinished;
  Task(finished).ZipEntryField = "inside.txt";
  const int scheduled = add("http://127.0.0.1/find-c.zip", "1");
  Task(scheduled).ScheduleText = "20991231";
  const int feed = add("http://127.0.0.1/find-feed.xml", "16");
  Task(feed).PodcastTitle = "find show";
  for (const char* title : {"find one", "other", "find two"}) {
    TPodcastItemInfo e;
    e.ItemTitle = title;
    e.ItemUrl = "http://127.0.0.1/ep.mp3";
    Task(feed).Episodes.push_back(e);
  }
  auto picture = [](const QModelIndex& ix) { return ix.data(Qt::DecorationRole).value<QIcon>().cacheKey(); };

  WithModal("PMenuFind", [&](QWidget& w) {
    auto* find = qobject_cast<TFindWin*>(&w);
    ASSERT_NE(find, nullptr);
    find->SearchVKTaskBy->setEditText("find-");
    find->ButtOKClick();
    const TFindResultModel& m = *find->FindResultModel;
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(FoundCount, 3);
    const struct {
      int row, column, image;
    } cases[] = {{0, 0, 9}, {1, 0, 8}, {1, 1, 24}, {2, 0, 6}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.row * 10 + c.column);
      EXPECT_EQ(picture(m.index(c.row, c.column)), main->ImageList2[static_cast<size_t>(c.image)].cacheKey());
    }
    EXPECT_TRUE(m.index(0, 1).data(Qt::DecorationRole).isNull());
  });
  ASSERT_GT(stopped, 0);

  // With the Podcasts category chosen the search is over the feeds.
  main->DownTaskTreeByFileTypeVSTChange(CategoryIndexById(ciPodcast));
  WithModal("PMenuFind", [&](QWidget& w) {
    auto* find = qobject_cast<TFindWin*>(&w);
    ASSERT_NE(find, nullptr);
    find->RButFileName->setChecked(true);
    find->SearchVKTaskBy->setEditText("find");
    find->ButtOKClick();
    EXPECT_EQ(find->FindResultModel->rowCount(), 3);  // the feed, then its two episodes
    EXPECT_EQ(FoundCount, 2);
    EXPECT_EQ(find->FindProgress->text().toStdString(), "100 % Find: 2");
    EXPECT_TRUE(find->FindResultModel->index(0, 0).data(Qt::DecorationRole).isNull());
  });
}

}  // namespace
