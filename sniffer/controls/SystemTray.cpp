#include "sniffer/controls/SystemTray.h"

#include <QAction>
#include <QWidget>

#include "sniffer/controls/ControlMessages.h"

namespace sniffer {

CSystemTray::CSystemTray(QObject* parent) : QObject(parent) {
  menu_ = std::make_unique<QMenu>();
  const std::pair<int, const char*> items[] = {
      {ID_TRAY_SHOWHIDE, "Show/Hide Strevant"}, {ID_TRAY_START, "Startup Grabber"}, {ID_TRAY_STOP, "Stop Grabber"},
      {ID_TRAY_ABOUT, "About Grabber"},         {ID_TRAY_EXIT, "Exit"},
  };
  for (const auto& [id, text] : items) {
    QAction* a = menu_->addAction(QString::fromUtf8(text));
    a->setData(id);
  }
  // The default item (position 0) is drawn bold.
  menu_->setDefaultAction(menu_->actions().front());
  connect(menu_.get(), &QMenu::triggered, this, [this](QAction* a) { emit Command(a->data().toInt()); });
}

CSystemTray::~CSystemTray() { RemoveIcon(); }

bool CSystemTray::Create(QWidget* target, const std::string& tip, const QIcon& icon, int id, bool hidden) {
  target_ = target;
  icon_ = std::make_unique<QSystemTrayIcon>(icon);
  icon_->setContextMenu(menu_.get());
  SetTooltipText(tip);
  connect(icon_.get(), &QSystemTrayIcon::activated, this, &CSystemTray::OnActivated);
  hidden_ = hidden;
  removed_ = false;
  if (!hidden) icon_->show();
  return true;
}

void CSystemTray::RemoveIcon() {
  if (icon_) icon_->hide();
  hidden_ = true;
  removed_ = true;
}

void CSystemTray::SetIcon(const QIcon& icon) {
  if (icon_ && !hidden_) icon_->setIcon(icon);
}

void CSystemTray::SetTooltipText(const std::string& tip) {
  if (icon_) icon_->setToolTip(QString::fromStdString(tip).left(63));
}

std::string CSystemTray::TooltipText() const { return icon_ ? icon_->toolTip().toStdString() : std::string(); }

int CSystemTray::DefaultCommand() const { return menu_->defaultAction() ? menu_->defaultAction()->data().toInt() : 0; }

void CSystemTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick) {
    if (target_) {
      target_->raise();
      target_->activateWindow();
    }
    emit Command(DefaultCommand());
  }
}

void CSystemTray::MinimiseToTray(QWidget* window, bool force) {
  // The window is hidden: a hidden top-level window has no taskbar entry.
  if (window) window->hide();
}

void CSystemTray::MaximiseFromTray(QWidget* window, bool force) {
  if (!window) return;
  window->showNormal();
  window->update();
  window->raise();
  window->activateWindow();
}

void CSystemTray::ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) {
  if (!icon_ || hidden_) return;
  QSystemTrayIcon::MessageIcon i = QSystemTrayIcon::NoIcon;
  switch (kind) {
    case TNoticeKind::Info: i = QSystemTrayIcon::Information; break;
    case TNoticeKind::Warning: i = QSystemTrayIcon::Warning; break;
    case TNoticeKind::Error: i = QSystemTrayIcon::Critical; break;
    case TNoticeKind::None: break;
  }
  icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text), i, std::max(1, seconds) * 1000);
}

}  // namespace sniffer
