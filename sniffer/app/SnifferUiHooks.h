// Message boxes and the folder chooser of the sniffer on Qt, over its main dialog; calls from
// worker threads are carried to the main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/UiHooks.h"
#include "sniffer/controls/SystemTray.h"

namespace sniffer {

class TSnifferUiHooks final : public IUiHooks {
 public:
  void SetMainWindow(QWidget* w) { main_ = w; }
  // The tray icon that shows notices (none: notices are dropped).
  void SetTray(CSystemTray* tray) { tray_ = tray; }
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) override;
  std::string GetClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Repaint(HWND window) override {}
  void RepaintView(const std::string& view, int item) override {}
  bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) override;

 private:
  QWidget* main_ = nullptr;
  QPointer<CSystemTray> tray_;
};

}  // namespace sniffer
