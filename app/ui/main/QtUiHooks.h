// The user interface that the non-visual code reaches through platform/UiHooks.h, on Qt: message
// boxes are QMessageBoxes over the main window, notices are balloons of the main window's tray
// icon, the clipboard is the system clipboard and repaints update the named widgets. Calls from
// worker threads are carried to the main thread.
#pragma once

#include "platform/UiHooks.h"

class QtUiHooks final : public IUiHooks {
 public:
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) override;
  std::string GetClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Repaint(HWND window) override;
  void RepaintView(const std::string& view, int item) override;
};
