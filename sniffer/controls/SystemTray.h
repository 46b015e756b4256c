// CSystemTray: the sniffer's notification-area icon with its menu (show/hide, start and stop
// grabbing, about, exit) and its notices, and hiding the main dialog into the tray and back.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>
#include <string>

#include "platform/UiHooks.h"

namespace sniffer {

class CSystemTray : public QObject {
  Q_OBJECT
 public:
  explicit CSystemTray(QObject* parent = nullptr);
  ~CSystemTray() override;

  // Sets up the icon (shown unless hidden) with a tip of at most 63 characters; id names the menu.
  bool Create(QWidget* target, const std::string& tip, const QIcon& icon, int id, bool hidden);
  void RemoveIcon();
  void SetIcon(const QIcon& icon);
  void SetTooltipText(const std::string& tip);
  std::string TooltipText() const;
  bool Visible() const { return !hidden_; }
  bool Removed() const { return removed_; }
  // Hides the window into the tray (its taskbar entry goes) and brings it back to the front.
  void MinimiseToTray(QWidget* window, bool force = false);
  void MaximiseFromTray(QWidget* window, bool force = false);
  // A balloon of the icon.
  void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds);
  QMenu* Menu() const { return menu_.get(); }
  int DefaultCommand() const;
  // What the icon does for a click kind (double click: the default command).
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

 signals:
  // A menu command for the main dialog (32771 show/hide, 32774 start, 32773 stop, 32772 about,
  // 32775 exit).
  void Command(int id);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  QWidget* target_ = nullptr;
  bool hidden_ = true, removed_ = false;
};

}  // namespace sniffer
