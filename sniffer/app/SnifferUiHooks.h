// Message boxes and the folder chooser of the sniffer on Qt, over its main dialog; calls from
// worker threads are carried to the main thread.
#pragma once

#include <QWidget>

#include "platform/UiHooks.h"

namespace sniffer {

class TSnifferUiHooks final : public IUiHooks {
 public:
  void SetMainWindow(QWidget* w) { main_ = w; }
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) override {}
  std::string GetClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Repaint(HWND window) override {}
  void RepaintView(const std::string& view, int item) override {}
  bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) override;

 private:
  QWidget* main_ = nullptr;
};

}  // namespace sniffer
