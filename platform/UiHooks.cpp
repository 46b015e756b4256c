#include "platform/UiHooks.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The stand-in without a display.
class TDefaultUi final : public IUiHooks {
 public:
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) override {
    int answer = DefaultMessageBoxButton(flags);
    std::fprintf(stderr, "[%s] %s (answered %d)\n", caption.c_str(), text.c_str(), answer);
    return answer;
  }
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind, int) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
  std::string GetClipboardText() override {
    std::lock_guard<std::mutex> lock(mu_);
    return clip_;
  }
  void SetClipboardText(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mu_);
    clip_ = text;
  }
  void Repaint(HWND) override {}
  void RepaintView(const std::string&, int) override {}

 private:
  std::mutex mu_;
  std::string clip_;
};

TDefaultUi& DefaultUi() {
  static TDefaultUi* ui = new TDefaultUi;  // in use until the very end of the process
  return *ui;
}

std::atomic<IUiHooks*> g_hooks{nullptr};

}  // namespace

int DefaultMessageBoxButton(UINT flags) {
  static const int buttons[][3] = {
      {IDOK, 0, 0},                     // MB_OK
      {IDOK, IDCANCEL, 0},              // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                 // MB_YESNO
      {IDRETRY, IDCANCEL, 0},           // MB_RETRYCANCEL
  };
  UINT type = flags & MB_TYPEMASK;
  if (type > MB_RETRYCANCEL) type = MB_OK;
  UINT def = (flags & MB_DEFMASK) >> 8;
  if (def > 2 || buttons[type][def] == 0) def = 0;
  return buttons[type][def];
}

IUiHooks* InstallUiHooks(IUiHooks* hooks) { return g_hooks.exchange(hooks); }

IUiHooks& UiHooks() {
  IUiHooks* h = g_hooks.load();
  return h ? *h : DefaultUi();
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return UiHooks().MessageBox(owner, text, caption, flags);
}

void ShowMessage(const std::string& text) { MessageBox(0, text, "", MB_OK); }

void ShowTrayNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) {
  UiHooks().ShowNotice(title, text, kind, seconds);
}

std::string GetClipboardText() { return UiHooks().GetClipboardText(); }
void SetClipboardText(const std::string& text) { UiHooks().SetClipboardText(text); }
void RequestRepaint(HWND window) { UiHooks().Repaint(window); }
void RequestRepaintView(const std::string& view, int item) { UiHooks().RepaintView(view, item); }
bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) {
  return UiHooks().ChooseFolder(owner, folder, title, root);
}
