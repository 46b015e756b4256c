// A user interface for tests: installs itself for the process while it lives, records every call
// and answers message boxes from a queue of scripted answers.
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
  enum class TCallKind { MessageBox, Notice, GetClipboard, SetClipboard, Repaint, RepaintView };

  struct TCall {
    TCallKind Kind = TCallKind::MessageBox;
    HWND Window = 0;         // MessageBox owner, Repaint window
    std::string Text;        // MessageBox text, Notice text, clipboard text
    std::string Caption;     // MessageBox caption, Notice title, RepaintView view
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

 private:
  void Record(TCall call);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<TCall> calls_;
  std::deque<int> answers_;
  int defaultAnswer_ = 0;
  std::string clipboard_;
  IUiHooks* previous_ = nullptr;
};

}  // namespace testsupport
