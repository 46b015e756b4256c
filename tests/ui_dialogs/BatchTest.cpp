/*
 * Drives the window that makes many addresses at once and the one that changes many tasks at once,
 * by filling in their fields and calling their click handlers without showing them. Addresses come
 * from a numbered or lettered pattern or from pasted lines. They are handed on through the global
 * PendingUrls with PendingUrlCount, followed by a posted WM_SHOW_ADD_TASK_WIN, so the tests check
 * both the table and the number of posts. FormShow has to run before the fields are used, as it
 * would when the window opens.
 */
#include <QApplication>
#include <QTimer>

#include "app/core/InterfaceTexts.h"
#include "app/core/WindowMessages.h"
#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/dialogs/UBatchUpdateWin.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class BatchTest : public dlgtest::DialogTest {
 protected:
  std::vector<std::string> Pending() const {
    std::vector<std::string> out;
    // PendingUrlCount tells how many entries belong to the latest hand-over, so it bounds the
    // loop.
    for (int i = 0; i < PendingUrlCount; ++i) out.push_back(PendingUrls[i].Text1);
    return out;
  }
};

TEST_F(BatchTest, PatternsMakeZeroPaddedOrLetterPieces) {
  // An empty message marks a case that succeeds and replaces the list; in the refused ones the row
  // "keep" must survive. The number of digits is a minimum: from 98 to 101 with 2 digits gives 98,
  // 99, 100, 101. Letters are compared and written in lower case, so A to c gives a, b, c, and Z
  // to a is refused although 'Z' (90) comes before 'a' (97) by character code.
  struct Case {
    std::string first, end;
    bool number;
    int from, to, digits;
    std::string fromChar, toChar;
    std::vector<std::string> urls;
    std::string rate;
    std::string message;
  } cases[] = {
      {" http://h/a", " .jpg ", true, 8, 11, 3, "", "",
       {"http://h/a008.jpg", "http://h/a009.jpg", "http://h/a010.jpg", "http://h/a011.jpg"}, "4/4 (100%)", ""},
      {"http://h/", "", true, 98, 101, 2, "", "", {"http://h/98", "http://h/99", "http://h/100", "http://h/101"},
       "4/4 (100%)", ""},
      {"FTP://h/", "x", true, 0, 0, 1, "", "", {"FTP://h/0x"}, "1/1 (100%)", ""},
      {"mmsu://h/", "", false, 0, 0, 1, "A", "c", {"mmsu://h/a", "mmsu://h/b", "mmsu://h/c"}, "3/3 (100%)", ""},
      {"http://h/", "", false, 0, 0, 1, "Z", "a", {"keep"}, "", "From can not be bigger than To"},
      {"http://h/", "", true, 5, 4, 1, "", "", {"keep"}, "", "From can not be bigger than To"},
      {"https://h/", "", true, 1, 2, 1, "", "", {"keep"}, "", TxtUrlError},
      {" mms://h/", "", true, 1, 2, 1, "", "", {"mms://h/1", "mms://h/2"}, "2/2 (100%)", ""},
  };
  for (const Case& c : cases) {
    ui.Clear();
    TAddPatchTasksWin w;
    w.FormShow();
    w.BatchUrlList->addItem("keep");
    w.FirstUrl->setText(QString::fromStdString(c.first));
    w.EndUrl->setText(QString::fromStdString(c.end));
    (c.number ? w.RButtNumber : w.RButtChar)->setChecked(true);
    w.StartNumber->setValue(c.from);
    w.EndNumber->setValue(c.to);
    w.NumberLong->setValue(c.digits);
    w.StartChar->setText(QString::fromStdString(c.fromChar));
    w.EndChar->setText(QString::fromStdString(c.toChar));
    w.ButtGeneUrlClick();
    EXPECT_EQ(w.ListedUrls(), c.urls) << c.first;
    EXPECT_EQ(w.LabelRate->text().toStdString(), c.rate) << c.first;
    EXPECT_EQ(Boxes(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // A set StopGenerating is the idle state: it holds after a full run and after a refusal alike,
    // together with the buttons being back in place.
    EXPECT_TRUE(w.StopGenerating);
    EXPECT_TRUE(w.ButtGeneUrl->isEnabled());
    EXPECT_FALSE(w.ButtStopGene->isEnabled());
  }
  EXPECT_EQ(BatchRateText(3, 10), "3/10 (30%)");
  EXPECT_EQ(BatchNumberPiece(12345, 3), "12345");
}

TEST_F(BatchTest, StopKeepsWhatWasMadeSoFar) {
  TAddPatchTasksWin w;
  w.FormShow();
  w.FirstUrl->setText("http://h/");
  w.StartNumber->setValue(1);
  // A range this long cannot be finished by the time the stop arrives.
  w.EndNumber->setValue(1000000);
  // The loop handles the program's events after each label update: the stop comes in there.
  int seen = 0;
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    // Stopping at the third tick and not the first gives the loop time to list some addresses.
    if (++seen == 3) w.ButtStopGeneClick();
  });
  // An interval of 0 makes the timer fire whenever events are handled, which here happens only
  // inside the generating loop.
  stopper.start(0);
  w.ButtGeneUrlClick();
  stopper.stop();
  const size_t n = w.ListedUrls().size();
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 1000000u);
  EXPECT_TRUE(w.ButtAddTasks->isEnabled());
}

TEST_F(BatchTest, DeleteSelectsTheRowThatTakesTheGap) {
  TAddPatchTasksWin w;
  w.FormShow();
  for (const char* u : {"http://1", "http://2", "http://3", "http://4"}) w.BatchUrlList->addItem(u);
  w.BatchUrlList->item(1)->setSelected(true);
  w.BatchUrlList->item(2)->setSelected(true);
  w.ButtDeleteUrlClick();
  EXPECT_EQ(w.ListedUrls(), (std::vector<std::string>{"http://1", "http://4"}));
  EXPECT_EQ(w.BatchUrlList->currentRow(), 1);
}

TEST_F(BatchTest, DownloadHandsTheUrlsToTheAddDialog) {
  TAddPatchTasksWin w;
  w.FormShow();
  w.ButtAddTasksClick();
  // CountPosted adds up over the test, so the later checks expect 1, then 2, then still 2.
  EXPECT_EQ(CountPosted(WM_SHOW_ADD_TASK_WIN), 0) << "an empty list hands nothing over";
  w.BatchUrlList->addItem("http://h/1");
  w.BatchUrlList->addItem("http://h/2");
  w.ButtAddTasksClick();
  EXPECT_EQ(Pending(), (std::vector<std::string>{"http://h/1", "http://h/2"}));
  EXPECT_EQ(CountPosted(WM_SHOW_ADD_TASK_WIN), 1);

  w.FormShow();
  w.RButBatchMode2->setChecked(true);
  w.RButBatchMode2Click();
  // Lines are not trimmed, so the leading space makes the first one fail the scheme check; news is
  // no accepted scheme. Case is ignored in the check but kept in the result.
  w.MultiURLs->setPlainText(" http://skipped\nHtTp://a/1\r\nnews://x\nrtsp://b/2\n\nPNM://c/3");
  w.ButtAddTasksClick();
  EXPECT_EQ(Pending(), (std::vector<std::string>{"HtTp://a/1", "rtsp://b/2", "PNM://c/3"}));
  EXPECT_EQ(CountPosted(WM_SHOW_ADD_TASK_WIN), 2);
  w.MultiURLs->setPlainText("nothing\n");
  w.ButtAddTasksClick();
  // With no usable line the earlier three addresses are dropped from the pending table as well,
  // and nothing is posted.
  EXPECT_EQ(PendingUrlCount, 0);
  EXPECT_EQ(CountPosted(WM_SHOW_ADD_TASK_WIN), 2);
}

TEST_F(BatchTest, BatchUpdatePassesOverRunningAndJoiningTasks) {
  // One task for each state that matters: stopped and waiting ones are changed, running and
  // merging ones are passed over.
  const int stopped = RawTask("ftp://host/dir/a.bin");
  const int running = RawTask("ftp://host/b.bin", "30", tsRunning);
  const int merging = RawTask("ftp://host/c.bin", "30", tsMerging);
  const int waiting = RawTask("mms://host/d.wmv", "30", tsWaiting);
  const int noScheme = RawTask("host/e.bin");
  TBatchUpdateWin w;
  w.Tasks = {stopped, running, merging, waiting, noScheme};
  w.FormShow();
  EXPECT_FALSE(w.ButtOK->isEnabled());
  w.ChkThreads->setChecked(true);
  // setChecked() sends no clicked signal, so the handler is called by hand. OK stays disabled
  // until some field is ticked for change.
  w.ChkThreadsClick();
  EXPECT_TRUE(w.ButtOK->isEnabled());
  w.ThreadsQuan->setValue(12);
  // The field itself limits the value, so 12 becomes 8 before OK is pressed.
  EXPECT_EQ(w.ThreadsQuan->value(), 8);
  w.ChkProtocol->setChecked(true);
  w.ChkProtocolClick();
  w.ButtOKClick();
  // A ticked protocol with none chosen stops the click with a message; the same window can then be
  // completed and confirmed.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Please select Protocol type"});
  w.ProtocolList->setCurrentText("HTTP");
  w.ButtOKClick();
  // Only the scheme is exchanged, in the spelling of the list; host and path stay.
  EXPECT_EQ(Task(stopped).URL, "HTTP://host/dir/a.bin");
  EXPECT_EQ(Task(stopped).ThreadCount, 8);
  // The connection logs are resized along with the thread count, one for each thread.
  EXPECT_EQ(Task(stopped).ConnLogs.size(), 8u);
  EXPECT_EQ(Task(stopped).ProtocolKind, ProtocolOfUrl("http://host/dir/a.bin"));
  EXPECT_EQ(Task(waiting).URL, "HTTP://host/d.wmv");
  EXPECT_EQ(Task(noScheme).URL, "HTTPhost/e.bin");
  for (int i : {running, merging}) {
    EXPECT_EQ(Task(i).URL.substr(0, 6), "ftp://") << i;
    EXPECT_EQ(Task(i).ThreadCount, 1) << i;
  }
}

}  // namespace
