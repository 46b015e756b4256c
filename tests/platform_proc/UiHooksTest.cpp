/*
 * Checks the layer that message boxes, tray notices, clipboard calls and repaint requests pass
 * through, both with no user interface installed and with a recording fake. Without one, a box
 * answers with its default button and its text goes to standard error. The fake installs itself
 * when built and puts back the earlier hooks when destroyed, so its scope decides who receives the
 * calls. The installed hooks are shared by the whole process, so a test must leave none behind for
 * the next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/UiHooks.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::TRecordingUi;
using Kind = TRecordingUi::TCallKind;

// The flags combine a button set with the position of the default button. MB_YESNOCANCEL with
// MB_DEFBUTTON3 gives the third button, IDCANCEL; a position beyond the set falls back to the
// first, so MB_OK with MB_DEFBUTTON2 gives IDOK.
TEST(UiHooks, DefaultButtonFollowsTheFlags) {
  struct {
    UINT flags;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONINFORMATION, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first one
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON2, IDOK},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultMessageBoxButton(c.flags), c.answer) << std::hex << c.flags;
}

TEST(UiHooks, WithoutAUiBoxesTakeTheirDefaultButton) {
  // Install returns the hooks that were there before, so this also proves that no earlier test
  // left its own installed.
  ASSERT_EQ(InstallUiHooks(nullptr), nullptr);
  testing::internal::CaptureStderr();
  int a = MessageBox(0, "Are you sure to stop all?", "Strevant", MB_YESNO | MB_DEFBUTTON2);
  int b = MessageBox(0, "Failed to add the URL for downloading.", "Strevant", MB_OK);
  ShowTrayNotice("Download Finished", "FileName: a.flv", TNoticeKind::Info, 10);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a, IDNO);
  EXPECT_EQ(b, IDOK);
  EXPECT_NE(err.find("Are you sure to stop all?"), std::string::npos);
  EXPECT_NE(err.find("Failed to add the URL for downloading."), std::string::npos);
  EXPECT_NE(err.find("Download Finished"), std::string::npos);
  // The clipboard is a text in memory; repaints do nothing.
  SetClipboardText("http://127.0.0.1/a");
  EXPECT_EQ(GetClipboardText(), "http://127.0.0.1/a");
  RequestRepaint(1);
  RequestRepaintView("TaskTree", 3);
}

TEST(UiHooks, FakeAnswersFromItsScriptThenTheDefault) {
  TRecordingUi ui;
  ui.QueueAnswer(IDNO);
  ui.QueueAnswer(IDYES);
  // Queued answers are used in the order they were added and win over the box's flags: IDYES would
  // be the default here.
  EXPECT_EQ(MessageBox(7, "Are you sure to delete?", "Strevant", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox(0, "Are you sure to download all?", "", MB_YESNO), IDYES);
  // Queue empty: the box's default button.
  EXPECT_EQ(MessageBox(0, "Delete these?", "Playlist", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // From here this answer replaces the box's own default, which would be IDOK for MB_OKCANCEL.
  ui.SetDefaultAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(0, "x", "y", MB_OKCANCEL), IDCANCEL);
  ShowMessage("Done");

  auto boxes = ui.Calls(Kind::MessageBox);
  // Four direct boxes plus ShowMessage, which is recorded as a box with only an OK button.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].Window, 7u);
  EXPECT_EQ(boxes[0].Text, "Are you sure to delete?");
  EXPECT_EQ(boxes[0].Caption, "Strevant");
  EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[0].Answer, IDNO);
  EXPECT_EQ(boxes[2].Caption, "Playlist");
  EXPECT_EQ(boxes[2].Answer, IDNO);
  EXPECT_EQ(boxes[4].Text, "Done");
  EXPECT_EQ(boxes[4].Flags & MB_TYPEMASK, MB_OK);
}

TEST(UiHooks, FakeRecordsNoticesClipboardAndRepaintsFromAnyThread) {
  TRecordingUi ui;
  std::thread worker([] {
    ShowTrayNotice("Download Finished", "FileName: a.mp3\rURL: http://127.0.0.1/a.mp3", TNoticeKind::Info, 10);
    RequestRepaintView("TaskTree", 12);
  });
  // The worker asks for the repaint after its notice, so once the repaint is recorded the notice
  // is too.
  ASSERT_TRUE(ui.WaitFor(Kind::RepaintView, 1, 5000));
  worker.join();
  RequestRepaint(99);
  SetClipboardText("copied");
  EXPECT_EQ(GetClipboardText(), "copied");
  EXPECT_EQ(ui.Clipboard(), "copied");

  auto notices = ui.Calls(Kind::Notice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Caption, "Download Finished");
  EXPECT_EQ(notices[0].Text, "FileName: a.mp3\rURL: http://127.0.0.1/a.mp3");
  EXPECT_EQ(notices[0].Notice, TNoticeKind::Info);
  // Number carries the last argument of the call: 10 for the notice here, 12 for the view repaint
  // below.
  EXPECT_EQ(notices[0].Number, 10);
  auto views = ui.Calls(Kind::RepaintView);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].Caption, "TaskTree");
  EXPECT_EQ(views[0].Number, 12);
  auto repaints = ui.Calls(Kind::Repaint);
  ASSERT_EQ(repaints.size(), 1u);
  EXPECT_EQ(repaints[0].Window, 99u);
  EXPECT_EQ(ui.Count(Kind::SetClipboard), 1u);
  // Only GetClipboardText went through the hooks; ui.Clipboard() reads the fake directly and is
  // not counted.
  EXPECT_EQ(ui.Count(Kind::GetClipboard), 1u);
  // No box was shown, so this wait must run out; it is kept short because it lasts its full time.
  EXPECT_FALSE(ui.WaitFor(Kind::MessageBox, 1, 10));
}

TEST(UiHooks, FakesNestAndRestoreWhatWasInstalled) {
  {
    TRecordingUi outer;
    {
      TRecordingUi inner;
      EXPECT_EQ(&UiHooks(), static_cast<IUiHooks*>(&inner));
      MessageBox(0, "inner", "", MB_OK);
    }
    EXPECT_EQ(&UiHooks(), static_cast<IUiHooks*>(&outer));
    MessageBox(0, "outer", "", MB_OK);
    auto boxes = outer.Calls(Kind::MessageBox);
    // The outer fake sees only its own box, so the inner one does not pass calls on.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "outer");
  }
  // Nothing was installed before the outer fake, and that is what it must have put back.
  EXPECT_EQ(InstallUiHooks(nullptr), nullptr);
}

}  // namespace
