// A user interface for tests: installs itself for the process while it lives, records every call
// and answers message boxes and the folder chooser from queues of scripted answers.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UiHooks.h"

namespace testsupport {

class TRecordingUi : public IUiHooks {
 public:
  enum class TCallKind { MessageBox, Notice, GetClipboard, SetClipboard, Repaint, RepaintView, ChooseFolder };

  struct TCall {
    TCallKind Kind = TCallKind::MessageBox;
    HWND Window = 0;         // MessageBox and ChooseFolder owner, Repaint window
    std::string Text;        // MessageBox text, Notice text, clipboard text, ChooseFolder start
    std::string Caption;     // MessageBox caption, Notice title, RepaintView view, ChooseFolder title
    UINT Flags = 0;          // MessageBox flags
    int Answer = 0;          // MessageBox answer
    TNoticeKind Notice = TNoticeKind::None;
    int Number = 0;          // Notice seconds, RepaintView item
  };

  TRecordingUi();
  ~TRecordingUi() override;

  // Answers for the next message boxes, in order.
  void QueueAnswer(int answer);
  // The answer once the queue is empty: 0 (the default) means the box's default button.
  void SetDefaultAnswer(int answer);
  // The folder the next folder chooser returns, in order; once none is queued it is cancelled.
  void QueueFolder(const std::string& folder);

  std::vector<TCall> Calls() const;
  std::vector<TCall> Calls(TCallKind kind) const;
  size_t Count(TCallKind kind) const;
  // Waits up to timeoutMs until at least count calls of kind were made.
  bool WaitFor(TCallKind kind, size_t count, int timeoutMs) const;
  void Clear();
  std::string Clipboard() const;

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) override;
  std::string GetClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Repaint(HWND window) override;
  void RepaintView(const std::string& view, int item) override;
  bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) override;

 private:
  void Record(TCall call);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<TCall> calls_;
  std::deque<int> answers_;
  std::deque<std::string> folders_;
  int defaultAnswer_ = 0;
  std::string clipboard_;
  IUiHooks* previous_ = nullptr;
};

}  // namespace testsupport
