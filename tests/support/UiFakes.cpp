/*
 * Stands in for the user interface: each hook call is answered from scripted state, stored as a
 * TCall and announced to waiting tests. Scripted answers, clipboard and call list share the one
 * mutex mu_, so the code under test may call from other threads while the test reads. A hook
 * method settles its effect first and then passes the call to Record, which wakes WaitFor.
 */
#include "tests/support/UiFakes.h"

#include <chrono>

namespace testsupport {

// The hooks that were installed before are kept and put back by the destructor, so nested objects
// must be destroyed in reverse order.
TRecordingUi::TRecordingUi() { previous_ = InstallUiHooks(this); }

TRecordingUi::~TRecordingUi() { InstallUiHooks(previous_); }

void TRecordingUi::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(answer);
}

void TRecordingUi::SetDefaultAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mu_);
  defaultAnswer_ = answer;
}

void TRecordingUi::QueueFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  folders_.push_back(folder);
}

std::vector<TRecordingUi::TCall> TRecordingUi::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

std::vector<TRecordingUi::TCall> TRecordingUi::Calls(TCallKind kind) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<TCall> out;
  for (const TCall& c : calls_)
    if (c.Kind == kind) out.push_back(c);
  return out;
}

size_t TRecordingUi::Count(TCallKind kind) const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const TCall& c : calls_)
    if (c.Kind == kind) ++n;
  return n;
}

// Counts all calls since the start or the last Clear, not just those made during the wait, so a
// call that came earlier satisfies it at once.
bool TRecordingUi::WaitFor(TCallKind kind, size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t n = 0;
    for (const TCall& c : calls_)
      if (c.Kind == kind) ++n;
    return n >= count;
  });
}

// Forgets the recorded calls only; queued answers, queued folders and the clipboard stay.
void TRecordingUi::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.clear();
}

std::string TRecordingUi::Clipboard() const {
  std::lock_guard<std::mutex> lock(mu_);
  return clipboard_;
}

// Takes mu_ itself, and the mutex is not recursive, so callers must have released it first.
void TRecordingUi::Record(TCall call) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(std::move(call));
  }
  cv_.notify_all();
}

int TRecordingUi::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  int answer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // With IDYES and IDNO queued, the first box gets IDYES, the second IDNO, and a third falls
    // back to the default. Taking and removing under one lock keeps two threads from getting the
    // same answer.
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else {
      answer = defaultAnswer_ != 0 ? defaultAnswer_ : DefaultMessageBoxButton(flags);
    }
  }
  TCall c;
  c.Kind = TCallKind::MessageBox;
  c.Window = owner;
  c.Text = text;
  c.Caption = caption;
  c.Flags = flags;
  c.Answer = answer;
  Record(std::move(c));
  return answer;
}

void TRecordingUi::ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) {
  TCall c;
  c.Kind = TCallKind::Notice;
  c.Caption = title;
  c.Text = text;
  c.Notice = kind;
  c.Number = seconds;
  Record(std::move(c));
}

std::string TRecordingUi::GetClipboardText() {
  std::string text = Clipboard();
  TCall c;
  c.Kind = TCallKind::GetClipboard;
  c.Text = text;
  Record(std::move(c));
  return text;
}

void TRecordingUi::SetClipboardText(const std::string& text) {
  {
    // Stored before the call is recorded, so a test woken by WaitFor already finds the new text in
    // Clipboard().
    std::lock_guard<std::mutex> lock(mu_);
    clipboard_ = text;
  }
  TCall c;
  c.Kind = TCallKind::SetClipboard;
  c.Text = text;
  Record(std::move(c));
}

void TRecordingUi::Repaint(HWND window) {
  TCall c;
  c.Kind = TCallKind::Repaint;
  c.Window = window;
  Record(std::move(c));
}

void TRecordingUi::RepaintView(const std::string& view, int item) {
  TCall c;
  c.Kind = TCallKind::RepaintView;
  c.Caption = view;
  c.Number = item;
  Record(std::move(c));
}

bool TRecordingUi::ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) {
  TCall c;
  c.Kind = TCallKind::ChooseFolder;
  c.Window = owner;
  // Read before folder is overwritten below, so the record shows where the chooser would have
  // opened. Without a queued folder the caller's string stays as it was.
  c.Text = folder.empty() ? root : folder;
  c.Caption = title;
  bool chosen = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!folders_.empty()) {
      folder = folders_.front();
      folders_.pop_front();
      chosen = true;
    }
  }
  c.Answer = chosen ? IDOK : IDCANCEL;
  Record(std::move(c));
  return chosen;
}

}  // namespace testsupport
