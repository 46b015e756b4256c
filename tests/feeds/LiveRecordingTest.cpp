// Recordings started from the live-broadcast manager page run through the real engine of the
// headless host against loopback servers: an endless HTTP stream is recorded, stopped from the
// recorded-files list and ends there with its file; an address that turns out to be a playlist
// turns the broadcast into a group of the streams it lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>

#include "app/core/LiveBroadcastCommands.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/DelvorThread.h"
#include "app/headless/HeadlessHost.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/support/HttpFixture.h"
#include "tests/feeds/FeedsApp.h"
#include "tests/support/TestSupport.h"

namespace {

// The window's part of the display bridge that the page needs: new recordings get their rows.
class PageView : public ITaskView {
 public:
  TLiveBroadcastPage* Page = nullptr;
  void AddLiveRecordRow(int taskIndex) override {
    if (Page) Page->AddLiveRecordRow(taskIndex);
  }
};

class LiveRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFeedsApp();
    THeadlessOptions o;
    o.AppDir = tmp.path() + "app/";
    o.SaveDir = tmp.path() + "save/";
    host = std::make_unique<THeadlessHost>(o);
    MakeBuiltInLiveBroadcasts();
    // Binary, as a broadcast is: a recording that ends is looked at for a playlist, and one of
    // text bytes is read to its end, which takes seconds once a slow run has let it grow.
    std::string audio(256, '\0');
    for (size_t k = 0; k < audio.size(); ++k) audio[k] = static_cast<char>(k);
    http.AddEndless("/live", "application/octet-stream", audio);
    http.Start();
    page = std::make_unique<TLiveBroadcastPage>();
    view.Page = page.get();
    SetTaskView(&view);
  }
  void TearDown() override {
    SetTaskView(nullptr);
    host.reset();
    page.reset();
    http.Stop();
    ResetTaskStore();
    ResetSettingsToStart();
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }
  int AddBroadcast(const std::string& name, const std::string& path) {
    TLiveBroadcaseInfo e;
    e.Kind = 1;
    e.ParentId = 1;
    e.Id = MaxLiveBroadcastId() + 1;
    e.Name = name;
    e.URL = Url(path);
    e.SaveFolder = tmp.path() + "save/rec/";
    e.ThreadCount = 1;
    ++LiveItemCount;
    return LiveBroadcasts.Append(std::move(e));
  }
  void SelectOnly(int index) {
    page->FillLiveBroadcastTree();
    ASSERT_TRUE(page->SelectEntryNode(index));
  }
  QTreeWidgetItem* Row(int k) { return page->LBRecordsVST->topLevelItem(k); }

  testsupport::TempDir tmp;
  testsupport::HttpFixture http;
  std::unique_ptr<THeadlessHost> host;
  std::unique_ptr<TLiveBroadcastPage> page;
  PageView view;
};

TEST_F(LiveRecording, StartedFromThePageStoppedFromTheListEndsWithItsFile) {
  const int b = AddBroadcast("Loop", "/live");
  SelectOnly(b);
  page->TButtStartRecordClick();
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 1);
  const int t = Row(0)->data(0, kRecordTaskRole).toInt();
  ASSERT_GT(t, 0);
  EXPECT_EQ(Task(t).CategoryText, "!" + IntToStr(LiveBroadcasts.Item(b).Id));
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  EXPECT_EQ(e.Status, 5);

  ASSERT_TRUE(host->RunUntil([&] {
    return Task(t).State == tsRunning && !Task(t).ConnLogs.empty() && Task(t).ConnLogs[0].ConnState == csRunning &&
           http.RequestsFor("/live").size() == 1;
  }, 10000)) << Task(t).StateText;
  // Bytes of the stream are on disk before it is stopped.
  auto written = [&] {
    const std::string f = Task(t).LocalFile;
    return (FileExists(f) && GetFileSize(f) > 0) || (FileExists(f + ".sv@") && GetFileSize(f + ".sv@") > 0);
  };
  ASSERT_TRUE(host->RunUntil(written, 10000)) << Task(t).LocalFile << " " << LastConnFailureLine(t);
  EXPECT_EQ(e.Status, 1);
  page->RefreshRecordRows();
  EXPECT_EQ(Row(0)->text(10).toStdString(), "1/1");

  // Stop from the list: the engine ends the connection.
  Row(0)->setSelected(true);
  page->ButtLiveStopClick();
  ASSERT_TRUE(host->RunUntil([&] { return Task(t).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  EXPECT_EQ(e.Status, 0);
  EXPECT_EQ(e.RunningCount, 0);
  EXPECT_EQ(e.RecordCount, 1);
  EXPECT_EQ(LiveColumnText(b, lcRecords), "1");

  // The row shows the recorded file, which holds what was received.
  page->RefreshRecordRows();
  std::string file = Task(t).LocalFile;
  if (!FileExists(file)) file += ".sv@";
  ASSERT_TRUE(FileExists(file)) << Task(t).LocalFile;
  EXPECT_GT(GetFileSize(file), 0);
  EXPECT_EQ(Task(t).LocalFile.rfind(tmp.path() + "save/rec/", 0), 0u) << Task(t).LocalFile;
  EXPECT_EQ(Row(0)->text(1).toStdString(), ExtractFileName(Task(t).LocalFile));
  EXPECT_NE(Row(0)->text(2).toStdString(), "0");
  EXPECT_EQ(http.RequestsFor("/live").size(), 1u);
}

TEST_F(LiveRecording, AnAddressThatIsAPlaylistBecomesAGroupOfItsStreams) {
  http.AddFile("/list.asx",
               "<ASX version=\"3.0\">\r\n<Entry><Ref href=\"" + Url("/live") +
                   "\"/></Entry>\r\n<Entry><Ref href=\"mms://127.0.0.1/b\"/></Entry>\r\n</ASX>\r\n",
               "text/plain");
  http.AddFile("/list.pls", "[playlist]\r\nNumberOfEntries=2\r\nFile1=" + Url("/live") +
                                "\r\nTitle1=One\r\nFile2=mms://127.0.0.1/b\r\n",
               "audio/x-scpls");
  for (const char* path : {"/list.asx", "/list.pls"}) {
    SCOPED_TRACE(path);
    const int b = AddBroadcast("List", path);
    SelectOnly(b);
    const int items = LiveItemCount;
    page->TButtStartRecordClick();
    ASSERT_TRUE(host->RunUntil([&] { return LiveBroadcasts.Item(b).Kind == 0; }, 10000));
    ASSERT_TRUE(host->RunUntil([&] { return DelvorThreads.LiveCount() == 0; }, 10000));
    const int32_t id = LiveBroadcasts.Item(b).Id;
    const int first = FindStreamEntry(Url("/live"), id), second = FindStreamEntry("mms://127.0.0.1/b", id);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(LiveBroadcasts.Item(first).Kind, 1);
    EXPECT_EQ(LiveBroadcasts.Item(first).SaveFolder, tmp.path() + "save/rec/");
    EXPECT_GT(LiveBroadcasts.Item(second).Id, LiveBroadcasts.Item(first).Id);
    EXPECT_EQ(LiveItemCount, items - 1 + 2);
    // The tree was rebuilt: the streams are the former broadcast's children.
    QTreeWidgetItem* group = page->FindLiveNode(b, false);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(TLiveBroadcastPage::NodeData(group->child(0)).Index, first);
  }
  EXPECT_EQ(http.RequestsFor("/live").size(), 0u);  // listed streams are not recorded by themselves
}

}  // namespace
