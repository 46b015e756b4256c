// The live-broadcast manager page offscreen, driven through its events and commands: the tree and
// its texts, drag and drop between groups and onto the favourites, delete with the retiring of the
// recordings, favourites, start record with a rule that fails, the group dialog's checks, the
// search window and the recorded-files list with its two windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastCommands.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskList.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/ULiveBroadcaseGroupWin.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "app/ui/feeds/ULiveRecordWins.h"
#include "app/ui/feeds/USearchLBWin.h"
#include "app/ui/main/TaskCommands.h"
#include "tests/core/CoreFixture.h"
#include "tests/feeds/FeedsApp.h"
#include "tests/support/UiFakes.h"

namespace {

// Fixture for tests that work on the global broadcast and task stores and on one real page. Node,
// Select and DragDrop use the page pointer directly, so a test must call Page() before them.
// Entries are addressed by their index in LiveBroadcasts, while parents are stored as ids; IdOf
// converts between the two.
class LiveManagerPage : public CoreTest {
 protected:
  void SetUp() override {
    // The application object has to exist before a test builds a widget. The built-in groups are
    // made after the base set-up; the tests then count on entry 1 being the manager's root group,
    // with id 1, and entry 2 being the favourites.
    EnsureFeedsApp();
    CoreTest::SetUp();
    MakeBuiltInLiveBroadcasts();
  }
  void TearDown() override {
    // Destroys the page before the base class tears down. Left to the destructor, the page would
    // go only after CoreTest::TearDown had run.
    page.reset();
    CoreTest::TearDown();
  }
  // Returns the store index of the new entry, not its id. parentId is an id, so a group's index
  // must go through IdOf first; 1 is the root group and 0 means no group at all.
  static int AddEntry(uint8_t kind, int32_t parentId, const std::string& name, const std::string& url = "") {
    TLiveBroadcaseInfo e;
    e.Kind = kind;
    e.ParentId = parentId;
    // Taken before the append, so the new entry cannot count itself: one above the highest id in
    // the store keeps ids unique.
    e.Id = MaxLiveBroadcastId() + 1;
    e.Name = name;
    e.URL = url;
    const int i = LiveBroadcasts.Append(std::move(e));
    if (kind == 1) ++LiveItemCount;
    return i;
  }
  static int32_t IdOf(int index) { return LiveBroadcasts.Item(index).Id; }
  // A recording task of broadcast b in a state.
  int AddRecording(int b, int32_t state) {
    TAddTaskParams p;
    p.URL = "http://127.0.0.1:9/live";
    // The exclamation mark followed by the broadcast's id is the category that ties a task to its
    // broadcast. The page uses the same key to list a broadcast's recordings.
    p.CategoryKey = "!" + IntToStr(IdOf(b));
    const int t = AddTaskIndex(p);
    Task(t).State = state;
    // Raised by hand because the task did not come through the page's start command. RunningCount
    // and RunningList are left alone even for a running state, so a test that depends on them
    // fills them itself.
    ++LiveBroadcasts.Item(b).RecordCount;
    ++LiveBroadcasts.Item(b).RecordTally;
    return t;
  }
  // Creates the page on the first call and refills the same page on later ones. Call it again
  // after changing the store directly. The tests look items up through Node again after a refill
  // instead of keeping item pointers.
  TLiveBroadcastPage& Page() {
    if (!page) {
      page = std::make_unique<TLiveBroadcastPage>();
      page->resize(1000, 700);
      page->show();
    }
    page->FillLiveBroadcastTree();
    // DragDrop aims at the rectangle of an item, and an item under a collapsed parent has none, so
    // the whole tree is opened and pending events are handled before a test goes on.
    page->LiveBroadcaseVST->expandAll();
    QCoreApplication::processEvents();
    return *page;
  }
  // A favourite broadcast can appear twice under the same index: as its own node and, with link
  // set, as an entry below the favourites. Returns null when there is no such node, which the
  // tests use to check that something is absent.
  QTreeWidgetItem* Node(int index, bool link = false) {
    for (QTreeWidgetItemIterator it(page->LiveBroadcaseVST); *it; ++it)
      if (TLiveBroadcastPage::NodeData(*it) == TLiveNodeData{index, link}) return *it;
    return nullptr;
  }
  void Select(std::initializer_list<QTreeWidgetItem*> nodes) {
    // Clearing first makes the given nodes the whole selection. The selection change is also what
    // makes the page update its key, buttons and recordings list. A null node would crash here, so
    // a test asserts doubtful ones beforehand.
    page->LiveBroadcaseVST->clearSelection();
    for (QTreeWidgetItem* n : nodes) n->setSelected(true);
  }
  // A drag of the selected nodes dropped on the middle of `target`, as the view delivers it.
  // Returns whether the drag-move was accepted.
  bool DragDrop(QTreeWidgetItem* target, Qt::KeyboardModifiers keys = Qt::NoModifier, const QMimeData* from = nullptr) {
    QTreeWidget* tree = page->LiveBroadcaseVST;
    // The model builds the same data a real drag of the selection would carry and hands it to the
    // caller, hence the unique_ptr. When from is given it is sent instead, while the selection
    // stays as it is.
    std::unique_ptr<QMimeData> own(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
    const QMimeData* data = from ? from : own.get();
    const QPoint pos = tree->visualItemRect(target).center();
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, keys);
    // Item views receive drag events on their viewport, so the three events go there and not to
    // the tree itself.
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(tree->viewport(), &move);
    // Read before the drop is sent. The drop follows even when the move was refused, so the
    // callers also test that the drop handler leaves the store alone.
    const bool accepted = move.isAccepted();
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(tree->viewport(), &drop);
    page->LiveBroadcaseVST->expandAll();
    QCoreApplication::processEvents();
    return accepted;
  }
  // Lists the texts of the message boxes recorded so far, in order. Earlier ones stay in the list
  // until ui.Clear(), so a test clears between steps when it wants to compare a single message.
  std::vector<std::string> Messages() {
    std::vector<std::string> r;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) r.push_back(c.Text);
    return r;
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<TLiveBroadcastPage> page;
};

TEST_F(LiveManagerPage, TreeShowsTheBuiltInGroupsGroupsBroadcastsAndFavouriteLinks) {
  Page();
  // The order on screen differs from the order in the store: the favourites, entry 2, come first
  // and the manager's root, entry 1, second.
  ASSERT_EQ(page->LiveBroadcaseVST->topLevelItemCount(), 2);
  EXPECT_EQ(page->LiveBroadcaseVST->topLevelItem(0)->text(lcName).toStdString(), TxtFavoriteBroadcasts);
  EXPECT_EQ(page->LiveBroadcaseVST->topLevelItem(1)->text(lcName).toStdString(), TxtLiveBroadcastManager);

  const int g = AddEntry(0, 1, "Group");
  const int b = AddEntry(1, IdOf(g), "Radio", "http://127.0.0.1:9/r");
  LiveBroadcasts.Item(b).Favourite = 1;
  const int top = AddEntry(1, 0, "Top", "http://127.0.0.1:9/t");
  LiveBroadcasts.Item(top).Favourite = 1;
  Page();
  ASSERT_TRUE(Node(b));
  EXPECT_EQ(Node(b)->parent(), Node(g));
  EXPECT_EQ(Node(g)->parent(), Node(1));
  // The favourite inside a group has its link; the top-level one has none.
  ASSERT_TRUE(Node(b, true));
  EXPECT_EQ(Node(b, true)->parent(), Node(2));
  EXPECT_FALSE(Node(top, true));
  // "Records": 0 never recorded, 2 after two, 3(1) while one of three runs; groups nothing.
  EXPECT_EQ(Node(b)->text(lcRecords), "0");
  LiveBroadcasts.Item(b).RecordCount = 2;
  // LiveColumnText works from the record, so the changed counters show at once without refilling
  // the tree.
  EXPECT_EQ(LiveColumnText(b, lcRecords), "2");
  LiveBroadcasts.Item(b).RecordCount = 3;
  LiveBroadcasts.Item(b).RunningCount = 1;
  EXPECT_EQ(LiveColumnText(b, lcRecords), "3(1)");
  EXPECT_EQ(LiveColumnText(g, lcRecords), "");
  EXPECT_EQ(LiveNodeHint(b), "Name: Radio\r\nComment: \r\nURL: http://127.0.0.1:9/r");
  EXPECT_EQ(LiveNodeHint(g), "Name: Group\r\nComment: ");
  EXPECT_EQ(LiveImageIndex(2), 9);
  EXPECT_EQ(LiveImageIndex(g), 0);
  LiveBroadcasts.Item(b).StreamKind = 6;
  EXPECT_EQ(LiveImageIndex(b), 12);

  // One broadcast selected: its key and its recordings; a second node empties the list.
  const int t = AddRecording(b, tsFinished);
  Select({Node(b)});
  EXPECT_EQ(LiveCategoryKey, "!" + IntToStr(IdOf(b)));
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 1);
  EXPECT_EQ(page->LBRecordsVST->topLevelItem(0)->data(0, kRecordTaskRole).toInt(), t);
  EXPECT_TRUE(page->TButDeleteLive->isEnabled());
  // Adds to the selection, where Select would have replaced it. The broadcast and its group are
  // now both selected, and with more than one node there is no single broadcast whose recordings
  // could be listed.
  Node(g)->setSelected(true);
  EXPECT_EQ(LiveCategoryKey, "");
  EXPECT_EQ(page->LBRecordsVST->topLevelItemCount(), 0);
  Select({Node(1)});
  EXPECT_FALSE(page->TButDeleteLive->isEnabled());
}

TEST_F(LiveManagerPage, DragAndDropMovesBetweenGroupsAddsFavouritesOnceAndRefusesTheRest) {
  const int g1 = AddEntry(0, 1, "One");
  const int g2 = AddEntry(0, 1, "Two");
  // The starting tree is One with Inner and Radio below it, and Two beside One.
  const int inner = AddEntry(0, IdOf(g1), "Inner");
  const int b = AddEntry(1, IdOf(g1), "Radio", "http://127.0.0.1:9/r");
  Page();

  // A broadcast dropped on another group moves there.
  Select({Node(b)});
  EXPECT_TRUE(DragDrop(Node(g2)));
  EXPECT_EQ(LiveBroadcasts.Item(b).ParentId, IdOf(g2));
  ASSERT_TRUE(Node(b));
  EXPECT_EQ(Node(b)->parent(), Node(g2));
  // The move has marked the broadcasts as needing to be saved.
  EXPECT_EQ(SavePending, 1);

  // With Ctrl alone the drop is a copy: nothing changes.
  Select({Node(b)});
  DragDrop(Node(g1), Qt::ControlModifier);
  EXPECT_EQ(LiveBroadcasts.Item(b).ParentId, IdOf(g2));

  // A group dropped into its own subtree, or on itself, stays where it was.
  Select({Node(g1)});
  // Accepting this would make One the child of Inner while Inner is the child of One, a loop that
  // no longer hangs from the root group.
  DragDrop(Node(inner));
  EXPECT_EQ(LiveBroadcasts.Item(g1).ParentId, 1);
  EXPECT_EQ(LiveBroadcasts.Item(inner).ParentId, IdOf(g1));
  DragDrop(Node(g1));
  EXPECT_EQ(LiveBroadcasts.Item(g1).ParentId, 1);
  ASSERT_TRUE(Node(inner));
  EXPECT_EQ(Node(inner)->parent(), Node(g1));

  // A group into another group moves with its children.
  Select({Node(g1)});
  DragDrop(Node(g2));
  // Only the moved group's ParentId changes. Inner still names One as its parent, so it comes
  // along and its grandparent is now Two.
  EXPECT_EQ(LiveBroadcasts.Item(g1).ParentId, IdOf(g2));
  EXPECT_EQ(Node(inner)->parent()->parent(), Node(g2));

  // Onto a broadcast: refused.
  Select({Node(inner)});
  // Tolerates an accepted drag-move as long as the entry did not end up below the broadcast; the
  // next check holds the parent to its old value exactly.
  EXPECT_FALSE(DragDrop(Node(b)) && LiveBroadcasts.Item(inner).ParentId == IdOf(b));
  EXPECT_EQ(LiveBroadcasts.Item(inner).ParentId, IdOf(g1));

  // Onto the favourites twice: one link. A group dropped there adds nothing.
  Select({Node(b)});
  DragDrop(Node(2));
  // The dragged data is built from the current selection, so the broadcast is selected afresh
  // before the second drop.
  Select({Node(b)});
  DragDrop(Node(2));
  EXPECT_EQ(LiveBroadcasts.Item(b).Favourite, 1);
  EXPECT_EQ(Node(2)->childCount(), 1);
  Select({Node(g2)});
  DragDrop(Node(2));
  EXPECT_EQ(Node(2)->childCount(), 1);

  // A link dropped anywhere changes nothing; the drop target may not be a link.
  Select({Node(b, true)});
  DragDrop(Node(g1));
  EXPECT_EQ(LiveBroadcasts.Item(b).ParentId, IdOf(g2));
  Select({Node(inner)});
  EXPECT_FALSE(DragDrop(Node(b, true)));

  // Data from elsewhere is refused.
  QMimeData foreign;
  // Plain text, not the model's own drag format. Radio is selected all the same, so a drop handler
  // that looked at the selection instead of the data would move it to One and fail the last check.
  foreign.setText("http://127.0.0.1:9/x");
  Select({Node(b)});
  EXPECT_FALSE(DragDrop(Node(g1), Qt::NoModifier, &foreign));
  EXPECT_EQ(LiveBroadcasts.Item(b).ParentId, IdOf(g2));
}

TEST_F(LiveManagerPage, DeleteRetiresTheRecordingsAndKeepsBusyBroadcasts) {
  const int g = AddEntry(0, 1, "Group");
  const int busy = AddEntry(1, IdOf(g), "Busy", "http://127.0.0.1:9/a");
  const int idle = AddEntry(1, 1, "Idle", "http://127.0.0.1:9/b");
  const int other = AddEntry(1, 1, "Other", "http://127.0.0.1:9/c");
  LiveBroadcasts.Item(busy).Favourite = 1;
  const int running = AddRecording(busy, tsRunning);
  const int finished = AddRecording(busy, tsFinished);
  const int untouched = AddRecording(other, tsFinished);
  // The list of running tasks holds task indexes as text.
  RunningList.Add(IntToStr(running));
  // The blanks around the memo are there to show the trimming: the retired recording ends up with
  // "note", a line break and the added text.
  Task(running).Memo = " note ";
  Page();
  const int undeleted = UndeletedTaskCount;

  // The root group alone cannot be deleted.
  Select({Node(1)});
  // With nothing but the root group selected, the command reports that it cannot be deleted and
  // the store is left as it was.
  page->TButDeleteLiveClick();
  EXPECT_EQ(Messages(), std::vector<std::string>{TxtCannotDeleteGroup});
  ui.Clear();

  // No: nothing changes.
  Select({Node(g)});
  // Answers are queued before the click, because the command opens its confirmation box and takes
  // the answer within the call.
  ui.QueueAnswer(IDNO);
  page->TButDeleteLiveClick();
  EXPECT_EQ(LiveBroadcasts.Item(g).Status, 0);

  // A favourites link leaves the favourites, the broadcast stays.
  Select({Node(busy, true)});
  ui.QueueAnswer(IDYES);
  page->TButDeleteLiveClick();
  EXPECT_EQ(LiveBroadcasts.Item(busy).Favourite, 0);
  EXPECT_EQ(LiveBroadcasts.Item(busy).Status, 0);
  Page();

  // A broadcast with a running recording stays; an idle one goes.
  LiveBroadcasts.Item(busy).Status = 1;
  Select({Node(busy), Node(idle)});
  ui.QueueAnswer(IDYES);
  page->TButDeleteLiveClick();
  EXPECT_EQ(LiveBroadcasts.Item(busy).Status, 1);
  // Status 3 marks an entry as deleted. The record itself stays in the store, so indexes held by
  // the test remain valid while the node disappears from the tree.
  EXPECT_EQ(LiveBroadcasts.Item(idle).Status, 3);
  EXPECT_TRUE(Node(busy));
  EXPECT_FALSE(Node(idle));

  // The group goes with the busy broadcast: the running recording moves to "Downloaded" with a
  // note, the finished one is deleted, other broadcasts' tasks stay.
  Page();
  Select({Node(g)});
  ui.QueueAnswer(IDYES);
  page->TButDeleteLiveClick();
  EXPECT_EQ(LiveBroadcasts.Item(g).Status, 3);
  // Selected directly, the busy broadcast was kept; deleted as part of its group it goes too,
  // which is why its running recording needs a new category.
  EXPECT_EQ(LiveBroadcasts.Item(busy).Status, 3);
  EXPECT_EQ(Task(running).State, tsRunning);
  EXPECT_EQ(Task(running).CategoryText, "30");
  EXPECT_EQ(Task(running).Memo, std::string("note\r\n") + kLiveTaskRetiredText);
  EXPECT_EQ(Task(finished).State, tsDeleted);
  EXPECT_EQ(Task(untouched).State, tsFinished);
  // Down by one for the finished recording. The running one was moved to another category, not
  // deleted, so it still counts.
  EXPECT_EQ(UndeletedTaskCount, undeleted - 1);
  EXPECT_FALSE(Node(g));
  EXPECT_TRUE(Node(other));
  EXPECT_TRUE(Node(1)->isExpanded() || Node(2)->isExpanded());
  // The ids of deleted entries are never given again.
  EXPECT_EQ(MaxLiveBroadcastId(), IdOf(other));
}

TEST_F(LiveManagerPage, FavouritesCountOnlyNewOnesAndGoToFindsTheOwnNode) {
  const int a = AddEntry(1, 1, "A", "http://127.0.0.1:9/a");
  const int b = AddEntry(1, 1, "B", "http://127.0.0.1:9/b");
  LiveBroadcasts.Item(a).Favourite = 1;
  Page();
  Select({Node(a), Node(b)});
  page->PMAddtoFavoriteBroadcastsClick();
  // Two broadcasts were selected, but A was a favourite already, so the message counts B alone.
  // Repeating the command finds nothing new and shows no message.
  EXPECT_EQ(Messages(), std::vector<std::string>{"1 " + TxtAddedToFavorites});
  EXPECT_EQ(LiveBroadcasts.Item(b).Favourite, 1);
  ASSERT_TRUE(Node(b, true));
  ui.Clear();
  page->PMAddtoFavoriteBroadcastsClick();
  EXPECT_TRUE(Messages().empty());

  Select({Node(b, true)});
  EXPECT_TRUE(page->PMenuGotoLiveBroadcastNode->isEnabled());
  page->PMenuGotoLiveBroadcastNodeClick();
  const auto s = page->SelectedLiveNodes();
  // The same broadcast index, now without the link flag: the selection went from the entry under
  // the favourites to the broadcast's own node.
  EXPECT_EQ(s, (std::vector<TLiveNodeData>{{b, false}}));
}

TEST_F(LiveManagerPage, StartRecordStopsAtTheFirstRuleThatGivesNoUrl) {
  const int a = AddEntry(1, 1, "A", "http://127.0.0.1:9/a");
  const int r = AddEntry(1, 1, "Rule", "http://127.0.0.1:9/b");
  const int c = AddEntry(1, 1, "C", "http://127.0.0.1:9/c");
  LiveBroadcasts.Item(r).UrlRuleOn = 1;
  LiveBroadcasts.Item(r).UrlRulePrefix = "gopher://x/";
  const int g = AddEntry(0, 1, "G");
  Page();
  Select({Node(a), Node(r), Node(c), Node(g)});
  page->TButtStartRecordClick();
  // The nodes are handled in order: A is started, the rule of the second gives no usable address
  // and ends the run with one message, and C is never reached. What was started before the failure
  // stays started.
  EXPECT_EQ(Messages(), std::vector<std::string>{TxtBadRuleUrl});
  EXPECT_EQ(LiveBroadcasts.Item(a).RecordCount, 1);
  EXPECT_EQ(LiveBroadcasts.Item(a).RunningCount, 1);
  EXPECT_EQ(LiveBroadcasts.Item(r).RecordCount, 0);
  EXPECT_EQ(LiveBroadcasts.Item(c).RecordCount, 0);
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).CategoryText, "!" + IntToStr(IdOf(a)));
  // The new task is merely queued, by its index as text, yet the broadcast's RunningCount is
  // already 1.
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{"1"});

  // A rule that gives an address: the task records the rule's address.
  LiveBroadcasts.Item(r).UrlRulePrefix = "http://127.0.0.1:9/day";
  Select({Node(r)});
  page->TButtStartRecordClick();
  ASSERT_EQ(TaskCount, 2);
  // Finding the prefix at position 0 is a starts-with test; whatever the rule appends after it is
  // left open.
  EXPECT_EQ(Task(2).URL.rfind("http://127.0.0.1:9/day", 0), 0u) << Task(2).URL;
  // The broadcast shown gets the new recording's row.
  page->AddLiveRecordRow(2);
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 1);
  EXPECT_EQ(page->LBRecordsVST->topLevelItem(0)->data(0, kRecordTaskRole).toInt(), 2);
}

TEST_F(LiveManagerPage, PlayersGetTheUrlAsOneArgumentOrOfferTheOptions) {
  // The address holds quotes, blanks and a semicolon, so it would fall apart if it were pasted
  // into a command line. The check at the end wants it back unchanged as a single argument.
  const int b = AddEntry(1, 1, "B", "http://127.0.0.1:9/a\" ; rm -rf x \"");
  Page();
  Select({Node(b)});
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::vector<int> optionPages;
  TaskCommandHooks.StartProgram = [&](const std::string& p, const std::vector<std::string>& a) {
    started.emplace_back(p, a);
    return true;
  };
  TaskCommandHooks.ShowOptionsDialog = [&](int openPage) { optionPages.push_back(openPage); };
  ui.QueueAnswer(IDNO);
  page->PMenuLBRealPlayerClick();
  // No player has been set, so the command asks whether to choose one. Answering No ends it there;
  // Yes, for the next player, opens the options dialog on the page for programs.
  EXPECT_EQ(Messages(), std::vector<std::string>{TxtSelectProgram});
  EXPECT_TRUE(optionPages.empty());
  ui.QueueAnswer(IDYES);
  page->PMenuLBQuickTimeClick();
  EXPECT_EQ(optionPages, std::vector<int>{27});
  EXPECT_TRUE(started.empty());
  Winampprogram = "/usr/bin/player";
  // The menu captions are renewed when the menu opens, so the changed program path appears only
  // after this call.
  page->PMLiveBroadcastPopup();
  EXPECT_EQ(page->PMenuLBWinamp->text().toStdString(), "WinAmp(/usr/bin/player)");
  EXPECT_EQ(page->PMenuLBQuickTime->text().toStdString(), "QuickTime(" + TxtHaveNotSelected + ")");
  page->PMenuLBWinampClick();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "/usr/bin/player");
  EXPECT_EQ(started[0].second, std::vector<std::string>{LiveBroadcasts.Item(b).URL});
  // The hooks refer to this test's local vectors, so they are replaced by empty ones before those
  // vectors go out of scope.
  TaskCommandHooks = TTaskCommandHooks{};
}

TEST_F(LiveManagerPage, GroupDialogChecksAndWrites) {
  const int g = AddEntry(0, 1, "Group");
  const int b = AddEntry(1, IdOf(g), "Radio", "http://127.0.0.1:9/r");
  TLiveBroadcaseGroupWin w;
  w.EditMode = 0;
  w.SelectedIndex = b;  // a broadcast selected: its own group is the parent
  w.FormShow();
  EXPECT_TRUE(w.LiveBroadcaseGroup->text().isEmpty());
  w.LiveBroadcaseGroup->setText("   ");
  EXPECT_FALSE(w.ButtOKClick());
  EXPECT_EQ(Messages(), std::vector<std::string>{TxtPleaseInputName});
  ui.Clear();
  w.LiveBroadcaseGroup->setText(" News ");
  w.LiveBroadcaseGroupMemo->setPlainText(" memo ");
  w.TreeHasNodes = false;
  // The name is valid by now, so this refusal comes from the missing tree nodes alone.
  EXPECT_FALSE(w.ButtOKClick());
  EXPECT_EQ(Messages(), std::vector<std::string>{kCannotCreateGroupText});
  ui.Clear();
  w.TreeHasNodes = true;
  const int before = LiveBroadcastCount;
  ASSERT_TRUE(w.ButtOKClick());
  ASSERT_EQ(LiveBroadcastCount, before + 1);
  const TLiveBroadcaseInfo& n = LiveBroadcasts.Item(w.AddedIndex);
  EXPECT_EQ(n.Kind, 0);
  EXPECT_EQ(n.Name, "News");
  EXPECT_EQ(n.Comment, "memo");
  EXPECT_EQ(n.ParentId, IdOf(g));
  // Radio was added last and holds the highest id, so the new group gets the one after it.
  EXPECT_EQ(n.Id, IdOf(b) + 1);
  // A favourites link or no selection: the root group.
  w.SelectedIndex = b;
  w.SelectedIsLink = true;
  w.FormShow();
  w.LiveBroadcaseGroup->setText("Second");
  ASSERT_TRUE(w.ButtOKClick());
  EXPECT_EQ(LiveBroadcasts.Item(w.AddedIndex).ParentId, 1);
  // No id is left.
  LiveBroadcasts.Item(b).Id = INT32_MAX;
  // An entry now has the largest 32-bit id, so the highest id plus one would overflow. The dialog
  // refuses to create the group and the store stays unchanged.
  w.FormShow();
  w.LiveBroadcaseGroup->setText("Third");
  EXPECT_FALSE(w.ButtOKClick());
  EXPECT_EQ(Messages(), std::vector<std::string>{kCannotCreateGroupText});
  // Edit mode shows and renames.
  w.EditMode = 1;
  w.EntryIndex = g;
  LiveBroadcasts.Item(g).Comment = "old";
  w.FormShow();
  EXPECT_EQ(w.LiveBroadcaseGroup->text(), "Group");
  EXPECT_EQ(w.LiveBroadcaseGroupMemo->toPlainText(), "old");
  w.LiveBroadcaseGroup->setText(" Renamed ");
  // Taken after the groups added above; editing must change the entry in place and append nothing.
  const int count = LiveBroadcastCount;
  ASSERT_TRUE(w.ButtOKClick());
  EXPECT_EQ(LiveBroadcasts.Item(g).Name, "Renamed");
  EXPECT_EQ(LiveBroadcastCount, count);
}

TEST_F(LiveManagerPage, SearchMatchesCaseSensitivelyStopsAndJumpsToTheNode) {
  const int jazz = AddEntry(1, 1, "Jazz Radio", "http://127.0.0.1:9/jazz");
  const int news = AddEntry(1, 1, "News", "http://127.0.0.1:9/news");
  LiveBroadcasts.Item(news).Comment = "radio talk";
  const int gone = AddEntry(1, 1, "Old Radio", "http://127.0.0.1:9/old");
  LiveBroadcasts.Item(gone).Status = 3;
  Page();
  TSearchLBWin& w = page->SearchWin();
  auto found = [&] {
    std::vector<int> r;
    for (int k = 0; k < w.FindBroadcastVST->topLevelItemCount(); ++k)
      r.push_back(w.FindBroadcastVST->topLevelItem(k)->data(0, kFoundBroadcastIndexRole).toInt());
    return r;
  };
  // "radio" in lower case misses "Radio" in the names, but finds the comment; deleted entries
  // are found too.
  w.FindBroadcastName->setText("radio");
  // One matching field is enough: the name "News" does not contain the text, but its comment
  // "radio talk" does.
  w.BroadcastComment->setText("radio");
  w.SearchBroadcasts();
  EXPECT_EQ(found(), std::vector<int>{news});
  w.BroadcastComment->clear();
  // The surrounding blanks must be trimmed: "Jazz Radio" has none after its last word and would
  // not match otherwise.
  w.FindBroadcastName->setText(" Radio ");
  w.SearchBroadcasts();
  EXPECT_EQ(found(), (std::vector<int>{jazz, gone}));
  EXPECT_EQ(BroadcastSearchResults.Count(), 2);
  EXPECT_EQ(w.FindBroadcastResultCount->text(), " Find: 2");
  EXPECT_TRUE(w.ButtStartSearchLB->isEnabled());
  EXPECT_FALSE(w.ButtStopSearchLB->isEnabled());
  EXPECT_EQ(w.FindBroadcastVST->topLevelItem(0)->text(6), "0");
  // All criteria empty: nothing.
  w.FindBroadcastName->clear();
  // Without this rule an empty text would be contained in every name and the search would list the
  // whole store.
  w.SearchBroadcasts();
  EXPECT_TRUE(found().empty());

  // Stop during the search keeps what was found; Clear does nothing while it runs.
  w.FindBroadcastName->setText("Radio");
  bool clearedWhileRunning = false;
  // A timer of zero fires when the search next lets events through, so the lambda runs in the
  // middle of SearchBroadcasts. It tries Clear first, notes whether the field was emptied, then
  // presses Stop.
  QTimer::singleShot(0, &w, [&] {
    w.ButtClearClick();
    clearedWhileRunning = w.FindBroadcastName->text().isEmpty();
    w.ButtStopSearchLB->click();
  });
  w.SearchBroadcasts();
  EXPECT_FALSE(clearedWhileRunning);
  // Old Radio would match as well; its absence shows that the stop took effect after the first
  // hit.
  EXPECT_EQ(found(), std::vector<int>{jazz});
  EXPECT_EQ(w.FindBroadcastResultCount->text(), " Find: 1");
  w.ButtClearClick();
  EXPECT_TRUE(w.FindBroadcastName->text().isEmpty());
  EXPECT_TRUE(found().empty());

  // A double click selects the entry's node in the manager.
  w.FindBroadcastName->setText("News");
  w.SearchBroadcasts();
  w.FindBroadcastVST->topLevelItem(0)->setSelected(true);
  w.FindBroadcastVSTDblClick();
  EXPECT_EQ(page->SelectedLiveNodes(), (std::vector<TLiveNodeData>{{news, false}}));
}

TEST_F(LiveManagerPage, RecordedFilesTextsDeleteAndStop) {
  DownTaskInfo t;
  t.LocalFile = "/x/rec.asf";
  t.FileSize = 1536;
  t.ProtocolKind = pkRtsp;
  t.TimeLength = 90000;
  t.ElapsedTime = 59;
  t.RemainingTime = 3600;
  // The values trace as follows: 1536 bytes / 1024 = 1.5K, 90000 ms = 90 s, 59 s = 0:0:59 and 3600
  // s = 1:0:0. Hours, minutes and seconds are not padded with zeros, so 3725 = 3600 + 2 * 60 + 5
  // gives 1:2:5.
  EXPECT_EQ(RecordedFileColumnText(t, 1), "rec.asf");
  EXPECT_EQ(RecordedFileColumnText(t, 2), "1.5K");
  EXPECT_EQ(RecordedFileColumnText(t, 3), "90 s");
  EXPECT_EQ(RecordedFileColumnText(t, 7), "0:0:59");
  EXPECT_EQ(RecordedFileColumnText(t, 8), "1:0:0");
  EXPECT_EQ(HmsText(3725), "1:2:5");
  t.ProtocolKind = pkFtp;
  EXPECT_EQ(RecordedFileColumnText(t, 3), "----");
  t.FileSize = 0;
  EXPECT_EQ(RecordedFileColumnText(t, 2), "0");
  DispSizeUnit = 1;
  // With this unit sizes are shown as plain bytes, and an unknown size of 0 is left blank instead
  // of being written as "0".
  EXPECT_EQ(RecordedFileColumnText(t, 2), "");
  t.FileSize = 1536;
  EXPECT_EQ(RecordedFileColumnText(t, 2), "1536");
  // The unit is a global setting, so it is put back before the remaining checks.
  DispSizeUnit = 0;
  t.LiveStream = 1;
  EXPECT_EQ(RecordedFileColumnText(t, 4), "Live Broadcast");
  EXPECT_EQ(RecordedFileImage(t, false), 9);
  t.ScheduleText = "20110307";
  // The task is still a live stream; a schedule text takes precedence when the image is chosen.
  EXPECT_EQ(RecordedFileImage(t, false), 6);

  // Delete keeps a running recording's task; a finished one is deleted and counted out.
  const int b = AddEntry(1, 1, "B", "http://127.0.0.1:9/b");
  const int run = AddRecording(b, tsRunning);
  const int done = AddRecording(b, tsFinished);
  Page();
  Select({Node(b)});
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 2);
  page->LBRecordsVST->selectAll();
  const int undeleted = UndeletedTaskCount;
  ui.QueueAnswer(IDYES);
  page->PMLBRecordsVST_DeleteClick();
  EXPECT_EQ(Task(run).State, tsRunning);
  EXPECT_EQ(Task(done).State, tsDeleted);
  EXPECT_EQ(LiveBroadcasts.Item(b).RecordCount, 1);
  EXPECT_EQ(LiveBroadcasts.Item(b).RecordTally, 1);
  EXPECT_EQ(UndeletedTaskCount, undeleted - 1);
  // Both rows leave the list, although the running recording keeps its task and still counts in
  // RecordCount, which went from 2 to 1.
  EXPECT_EQ(page->LBRecordsVST->topLevelItemCount(), 0);

  // Stop asks the window to stop every connection of the running one only.
  EXPECT_EQ(StopRecordedFile({done, run}), run);
  // The call returns the index of the task it stopped, and 0 when none of the given tasks is
  // running. The finished task in the list is passed over and posts no message.
  EXPECT_EQ(Task(run).StopRequested, 1);
  EXPECT_EQ(CountPosted(WM_USER + 11), 1);
  EXPECT_EQ(StopRecordedFile({done}), 0);
}

TEST_F(LiveManagerPage, RecordingPropertiesAndLogWindows) {
  const int b = AddEntry(1, 1, "B", "mms://127.0.0.1:9/b");
  const int t = AddRecording(b, tsFinished);
  Task(t).URL = "mms://127.0.0.1:9/b";
  Task(t).StreamKind = 1;
  Task(t).ThreadCount = 2;
  TUpdateLBRecordedFilesMemo w;
  w.TaskIndex = t;
  w.FormShow();
  EXPECT_EQ(w.DownloadStreamFlag->currentIndex(), 1);
  // A refused kind shows its message and puts the box back to the kind it had, so the index is
  // still 1 after both attempts.
  w.DownloadStreamFlagChange(0);
  w.DownloadStreamFlagChange(4);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: This URL can not select <General File Download>",
                                                  "You can not select the <SHOUTcast Streaming audio> in current version"}));
  EXPECT_EQ(w.DownloadStreamFlag->currentIndex(), 1);
  // An empty text means the kind is allowed: general file download is refused for the mms address
  // but not for an http one.
  EXPECT_EQ(RecordedFileModeRefusal("http://127.0.0.1/x", 0), "");
  w.DownloadStreamFlagChange(2);
  w.LBThreads->setValue(0);
  // The thread count is held between 1 and 10: 0 becomes 1 and 30 becomes 10, and the value that
  // was limited is the one OK writes to the task.
  EXPECT_EQ(w.LBThreads->value(), 1);
  w.LBThreads->setValue(30);
  EXPECT_EQ(w.LBThreads->value(), 10);
  w.Memo1->setPlainText("m");
  w.ButtOKClick();
  EXPECT_EQ(Task(t).StreamKind, 2);
  EXPECT_EQ(Task(t).ThreadCount, 10);
  EXPECT_EQ(Task(t).Memo, "m");
  EXPECT_EQ(Task(t).URL, "mms://127.0.0.1:9/b");

  TShowLiveBroadcastLogWin log;
  for (const char* text : {"one", "two", "three", "four"})
    new QTreeWidgetItem(log.LogList, {"12:00:00", text});
  // Leaves out the second line, so the copy has to follow the selection and not a continuous
  // range. The lines go to the clipboard in one call, each with four blanks between time and text
  // and a line break at its end.
  for (int k : {0, 2, 3}) log.LogList->topLevelItem(k)->setSelected(true);
  log.ButtCopyLogClick();
  const auto copies = ui.Calls(testsupport::TRecordingUi::TCallKind::SetClipboard);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].Text, "12:00:00    one\r\n12:00:00    three\r\n12:00:00    four\r\n");
  EXPECT_EQ(ClipboardWatchEnabled, 1);
}

}  // namespace

namespace {

TEST_F(LiveManagerPage, CtrlFAndCtrlNReachTheWindowsCommandsAndACollapseSelectsTheGroup) {
  const int g = AddEntry(0, 1, "Group");
  const int b = AddEntry(1, IdOf(g), "Radio", "http://127.0.0.1:9/r");
  Page();
  int finds = 0, adds = 0;
  page->FindCommand = [&] { ++finds; };
  page->AddCommand = [&] { ++adds; };
  auto press = [&](QWidget* w, int key, Qt::KeyboardModifiers mods) {
    // Sent straight to the widget, so the key press reaches its event handling without a window
    // that has the keyboard focus.
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
  };
  press(page->LiveBroadcaseVST, Qt::Key_F, Qt::ControlModifier);
  press(page->LiveBroadcaseVST, Qt::Key_F, Qt::NoModifier);
  press(page->LiveBroadcaseVST, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  press(page->LBRecordsVST, Qt::Key_N, Qt::ControlModifier);
  // Of the three F presses only the one with Ctrl alone counts; no modifier and Ctrl with Shift
  // are ignored. The N press shows that the recordings list forwards its keys too.
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(adds, 1);

  // Collapsing a group while something is selected leaves the group alone selected.
  Select({Node(b)});
  // Page() had expanded the group, so this is a real collapse. It hides the selected broadcast,
  // and the selection moves up to the group.
  Node(g)->setExpanded(false);
  EXPECT_EQ(page->SelectedLiveNodes(), (std::vector<TLiveNodeData>{{g, false}}));
  // The hint of a node names the entry.
  EXPECT_EQ(Node(g)->toolTip(0).toStdString(), LiveNodeHint(g));
}

}  // namespace
