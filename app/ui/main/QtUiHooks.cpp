/*
 * Carries out user-interface requests in Qt from whichever thread makes them, since widgets, the
 * tray icon and the clipboard may be touched only on the main thread. Requests that return
 * something, and notices, go through a waiting call, so their lambdas can write into the caller's
 * locals. Repaints are queued instead, carry copies, and look the window up again when they run.
 * The main window may be absent, and each path that uses it checks for that.
 */
#include "app/ui/main/QtUiHooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <cstdio>

#include "app/ui/main/UDelvoraMain.h"
#include "platform/Messages.h"

namespace {

// Runs fn on the main thread and waits for it.
template <typename Fn>
void OnMainThread(Fn fn) {
  // With no main thread registered yet there is no queue to send to, so fn runs on the caller's
  // thread.
  if (IsMainThread() || MainThreadId() == 0)
    fn();
  else
    SendCall(MainThreadId(), fn);
}

// Runs fn now on the main thread, else queues it there without waiting.
template <typename Fn>
void SoonOnMainThread(Fn fn) {
  // When queued, fn runs after the caller has returned, so it must capture by value.
  if (IsMainThread())
    fn();
  else
    PostCall(MainThreadId(), fn);
}

QString ToDisplay(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

QWidget* MainWindowWidget() { return Delvoramain; }

// Must run on the main thread. The table ties each Qt button to the ID the caller expects, in
// display order.
int ShowBox(const std::string& text, const std::string& caption, UINT flags) {
  struct TButtonSpec {
    QMessageBox::StandardButton Button;
    int Result;
  };
  std::vector<TButtonSpec> buttons;
  // Type and icon are separate bit groups of flags: MB_YESNO | MB_ICONQUESTION gives Yes and No
  // here and the question icon below. An unlisted type gets a lone OK.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  QWidget* owner = MainWindowWidget();
  // A hidden main window is not used as parent; the box then stands on its own.
  if (owner && !owner->isVisible()) owner = nullptr;
  QMessageBox box(icon, QString::fromStdString(caption.empty() ? std::string("Strevant") : caption),
                  ToDisplay(text), QMessageBox::NoButton, owner);
  QMessageBox::StandardButtons set;
  for (const TButtonSpec& b : buttons) set |= b.Button;
  box.setStandardButtons(set);
  const int def = DefaultMessageBoxButton(flags);
  for (const TButtonSpec& b : buttons)
    if (b.Result == def) box.setDefaultButton(b.Button);
  // Closing the box by its close button gives the answer of the cancelling button, as the
  // original message box does; a box without one answers its default button.
  const int shown = box.exec();
  // exec() reports Qt's button value, not an ID, so it is translated back through the table.
  for (const TButtonSpec& b : buttons)
    if (b.Button == shown) return b.Result;
  for (const TButtonSpec& b : buttons)
    if (b.Result == IDCANCEL || b.Result == IDNO) return b.Result;
  return def;
}

}  // namespace

// The window argument is ignored. While the box is open its nested loop keeps handling messages,
// so program state may have changed by the time the answer returns.
int QtUiHooks::MessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) {
  int answer = 0;
  OnMainThread([&] { answer = ShowBox(text, caption, flags); });
  return answer;
}

void QtUiHooks::ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) {
  OnMainThread([&] {
    QSystemTrayIcon* tray = Delvoramain ? Delvoramain->JWTrayIcon : nullptr;
    // Without a usable tray the notice goes to standard error, so its text is not lost.
    if (!tray || !tray->isVisible() || !QSystemTrayIcon::supportsMessages()) {
      std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
      return;
    }
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    if (kind == TNoticeKind::Info) icon = QSystemTrayIcon::Information;
    if (kind == TNoticeKind::Warning) icon = QSystemTrayIcon::Warning;
    if (kind == TNoticeKind::Error) icon = QSystemTrayIcon::Critical;
    // Qt takes milliseconds: 5 seconds becomes 5000.
    tray->showMessage(QString::fromStdString(title), ToDisplay(text), icon, seconds * 1000);
  });
}

std::string QtUiHooks::GetClipboardText() {
  std::string text;
  OnMainThread([&] { text = QGuiApplication::clipboard()->text().toStdString(); });
  return text;
}

void QtUiHooks::SetClipboardText(const std::string& text) {
  OnMainThread([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

void QtUiHooks::Repaint(HWND window) {
  SoonOnMainThread([window] {
    // A request for any other window, or one that runs after the main window is gone, is dropped.
    if (Delvoramain && Delvoramain->Handle() == window) Delvoramain->update();
  });
}

// The view is found by its Qt object name; the number is ignored and the whole view is repainted.
void QtUiHooks::RepaintView(const std::string& view, int) {
  SoonOnMainThread([view] {
    if (!Delvoramain) return;
    QWidget* w = Delvoramain->findChild<QWidget*>(QString::fromStdString(view));
    if (!w) return;
    // Item views draw their rows on the viewport, so updating the outer widget would not refresh
    // them.
    if (auto* v = qobject_cast<QAbstractItemView*>(w))
      v->viewport()->update();
    else
      w->update();
  });
}

// folder is both the starting point and the result; cancelling leaves it unchanged and returns
// false.
bool QtUiHooks::ChooseFolder(HWND, std::string& folder, const std::string& title, const std::string& root) {
  bool chosen = false;
  OnMainThread([&] {
    // Over the modal window that asked (the add-task dialog), else over the main window.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = MainWindowWidget();
    const std::string start = folder.empty() ? root : folder;
    const QString dir = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title),
                                                          QString::fromStdString(start));
    if (dir.isEmpty()) return;
    folder = dir.toStdString();
    chosen = true;
  });
  return chosen;
}
