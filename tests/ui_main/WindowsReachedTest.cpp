// The small windows of the main program, each opened from the place of the main window where a
// user opens it, and what each shows there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <fstream>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/core/Categories.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/dialogs/UFindWin.h"
#include "app/ui/dialogs/UInfoWins.h"
#include "app/ui/dialogs/UProductWins.h"
#include "app/ui/dialogs/USmallForms.h"
#include "app/core/EventLog.h"
#include "app/core/ProgramStart.h"
#include "app/core/WindowMessages.h"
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
  Task(finished).ZipMemberName = "inside.txt";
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

// View > Clipvane and the Help menu's about boxes of the other brands and the windows of the
// other products, each with its texts.
TEST_F(WindowsReached, OtherBrandsAndProductsOpenFromTheMenus) {
  const struct {
    const char* item;
    const char* caption;
    const char* label;  // a label of the window with this text
  } cases[] = {
      {"Clipvane1", "Clipvane", nullptr},
      {"MM_AboutMoravel", "About Moravel", "Moravel - Version 2.3"},
      {"MM_AboutPirrow", "About Pirrow", "Pirrow - Version: 1.1"},
      {"MM_AboutCandeoOstrevo", "About Candeo Ostrevo", "Candeo Ostrevo - Version: 1.8"},
      {"MM_Trevisk", "Trevisk", "<b>Trevisk</b>"},
      {"MM_Sondrel", "Sondrel", "<b>Sondrel</b>"},
      {"MM_Taskell", "Taskell", "<b>Taskell</b>"},
      {"MM_Kestrum", "Kestrum", "<b>Kestrum</b>"},
      {"MM_YarrowVideoConverter", "Yarrow Video Converter", "<b>Yarrow Video Converter</b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    WithModal(c.item, [&](QWidget& w) {
      EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
      if (!c.label) return;
      bool found = false;
      for (QLabel* l : w.findChildren<QLabel*>()) found = found || l->text().toStdString() == c.label;
      EXPECT_TRUE(found) << c.label;
    });
  }
  // A product's download button hands its installer to the main window, which takes no action on
  // it, and closes.
  const int tasks = TaskCount;
  WithModal("MM_Kestrum", [](QWidget& w) {
    auto* p = dynamic_cast<TProductInfoWin*>(&w);
    ASSERT_NE(p, nullptr);
    p->ButtDownload->click();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(TaskCount, tasks);
}

// Help > Other Products > What is ...: the product's caption and download button, its
// description file as text, and where the text comes from while the file is missing.
TEST_F(WindowsReached, WhatIsWindowShowsTheProductsDescriptionFile) {
  WithModal("MM_WhatIs1", [](QWidget& w) {
    auto* what = dynamic_cast<TWhatIsSebrinMediaConverterWin*>(&w);
    ASSERT_NE(what, nullptr);
    EXPECT_EQ(w.windowTitle().toStdString(), "What is Sebrin Media Converter");
    EXPECT_EQ(what->ButtDownload->text().toStdString(), "Download <Sebrin Media Converter>");
    EXPECT_TRUE(what->DescriptionView->toPlainText().isEmpty());
    EXPECT_TRUE(what->SourceNote->isVisible());
    EXPECT_NE(what->SourceNote->text().toStdString().find(AppDir() + "SebrinMediaConverter.rtf"), std::string::npos);
  });
  std::ofstream(AppDir() + "YarrowVideoConverter.rtf")
      << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Converts \\b videos\\b0 .\\par Fast.}";
  WithModal("MM_WhatIs6", [](QWidget& w) {
    auto* what = dynamic_cast<TWhatIsSebrinMediaConverterWin*>(&w);
    ASSERT_NE(what, nullptr);
    EXPECT_EQ(w.windowTitle().toStdString(), "What is Yarrow Video Converter");
    EXPECT_EQ(what->DescriptionView->toPlainText().toStdString(), "Converts videos.\nFast.");
    EXPECT_FALSE(what->SourceNote->isVisible());
  });
}

// Help > News and Version History say where their texts come from while the files are missing.
TEST_F(WindowsReached, NewsAndVersionHistorySayWhereTheirTextComesFrom) {
  WithModal("MM_News", [](QWidget& w) {
    auto* news = dynamic_cast<TOrlentiDirectWin*>(&w);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->NewsTree->topLevelItemCount(), 0);
    EXPECT_TRUE(news->NewsSourceNote->isVisible());
    EXPECT_NE(news->NewsSourceNote->text().toStdString().find(AppDir() + "news.ini"), std::string::npos);
  });
  WithModal("MM_VersionHistory", [](QWidget& w) {
    auto* about = dynamic_cast<TVKAboutWin*>(&w);
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->HistorySourceNote->isVisible());
    EXPECT_NE(about->HistorySourceNote->text().toStdString().find("VKVersionHistory_"), std::string::npos);
  });
  std::ofstream(AppDir() + "news.ini") << "[one]\nTitle=First news\nText=<p>hello</p>\n";
  std::ofstream(AppDir() + "VKVersionHistory_EN.txt") << "3.29: the first version here\n";
  std::ofstream(AppDir() + "VKVersionHistory_CN.txt") << "3.29\n";
  WithModal("MM_News", [](QWidget& w) {
    auto* news = dynamic_cast<TOrlentiDirectWin*>(&w);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->NewsTree->topLevelItemCount(), 1);
    EXPECT_FALSE(news->NewsSourceNote->isVisible());
  });
  WithModal("MM_VersionHistory", [](QWidget& w) {
    auto* about = dynamic_cast<TVKAboutWin*>(&w);
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->HistorySourceNote->isVisible());
  });
}

// The History page: an entry's Properties show its task.
TEST_F(WindowsReached, HistoryEntryPropertiesShowItsTask) {
  TAddTaskParams p;
  p.URL = "http://user:secret@127.0.0.1/hist.mp3";
  p.CategoryKey = "1";
  p.SaveDir = folders->app.path() + "save/";
  p.SaveName = "hist.mp3";
  const int i = AddTaskIndex(p);
  Task(i).Memo = "a comment";
  Task(i).FileSize = 4096;
  Task(i).TimeLength = 61000;
  AddEventLogEntry(i, Task(i).URL, "Finished");
  main->ButtSelHistoryClick();
  ASSERT_EQ(main->HistoryListView->topLevelItemCount(), 1);
  main->HistoryListView->topLevelItem(0)->setSelected(true);
  WithModal("HistoryProperties", [&](QWidget& w) {
    auto* props = dynamic_cast<THistoryPropertiesWin*>(&w);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->EditFileName->text().toStdString(), "hist.mp3");
    EXPECT_EQ(props->EditFolder->text().toStdString(), Task(i).SaveDir);
    EXPECT_EQ(props->EditDate->text().toStdString(), Task(i).AddedTime);
    EXPECT_EQ(props->EditSize->text().toStdString(), "4096");
    EXPECT_EQ(props->EditTimeLength->text().toStdString(), "61000");
    EXPECT_EQ(props->EditComment->toPlainText().toStdString(), "a comment");
    EXPECT_EQ(props->EditURL->text().toStdString().find("secret"), std::string::npos);
  });
  // Nothing chosen: the fields stay empty.
  main->HistoryListView->clearSelection();
  WithModal("HistoryProperties", [](QWidget& w) {
    EXPECT_TRUE(dynamic_cast<THistoryPropertiesWin*>(&w)->EditFileName->text().isEmpty());
  });
}

// The forms the window makes at start: the exit window asks the window to stop the robot's
// parse when it shows.
TEST_F(WindowsReached, FormsMadeAtStart) {
  for (const char* name : {"HistoryPropertiesWin", "SchedulerWin", "ReleaseResourceWin", "ClipvaneWin",
                           "ReadFileInformationWin", "InformationWin"})
    EXPECT_NE(main->findChild<QDialog*>(name), nullptr) << name;
  EXPECT_EQ(main->SchedulerWin->windowTitle().toStdString(), "Scheduler");
  EXPECT_EQ(main->ReadFileInformationWin->windowTitle().toStdString(), "Read File Information");
  EXPECT_EQ(main->InformationWin->windowTitle().toStdString(), "Information");
  main->ReleaseResourceWin->show();
  QApplication::processEvents();
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_STOP_HARVO_PARSE), 1);
  main->ReleaseResourceWin->Button1->click();
  EXPECT_FALSE(main->ReleaseResourceWin->isVisible());
}

}  // namespace
