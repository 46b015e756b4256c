#include "sniffer/app/SnifferUiHooks.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/Messages.h"

namespace sniffer {

namespace {
template <typename Fn>
void OnMainThread(Fn fn) {
  if (IsMainThread() || MainThreadId() == 0)
    fn();
  else
    SendCall(MainThreadId(), fn);
}
}  // namespace

void TSnifferUiHooks::ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) {
  OnMainThread([&] {
    if (tray_) tray_->ShowNotice(title, text, kind, seconds);
  });
}

int TSnifferUiHooks::MessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) {
  int answer = IDOK;
  OnMainThread([&] {
    QMessageBox box(main_);
    box.setWindowTitle(QString::fromStdString(caption.empty() ? "Strevant" : caption));
    box.setText(QString::fromStdString(text));
    switch (flags & MB_ICONMASK) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    const UINT type = flags & MB_TYPEMASK;
    if (type == MB_YESNO || type == MB_YESNOCANCEL) {
      box.addButton(QMessageBox::Yes);
      box.addButton(QMessageBox::No);
      if (type == MB_YESNOCANCEL) box.addButton(QMessageBox::Cancel);
      box.setDefaultButton((flags & MB_DEFMASK) == MB_DEFBUTTON2 ? QMessageBox::No : QMessageBox::Yes);
    } else if (type == MB_OKCANCEL) {
      box.addButton(QMessageBox::Ok);
      box.addButton(QMessageBox::Cancel);
    } else {
      box.addButton(QMessageBox::Ok);
    }
    const int r = box.exec();
    answer = r == QMessageBox::Yes ? IDYES : r == QMessageBox::No ? IDNO : r == QMessageBox::Cancel ? IDCANCEL : IDOK;
  });
  return answer;
}

std::string TSnifferUiHooks::GetClipboardText() {
  std::string t;
  OnMainThread([&] { t = QApplication::clipboard()->text().toStdString(); });
  return t;
}

void TSnifferUiHooks::SetClipboardText(const std::string& text) {
  OnMainThread([&] { QApplication::clipboard()->setText(QString::fromStdString(text)); });
}

bool TSnifferUiHooks::ChooseFolder(HWND, std::string& folder, const std::string& title, const std::string& root) {
  bool ok = false;
  OnMainThread([&] {
    const QString start = QString::fromStdString(folder.empty() ? root : folder);
    const QString chosen = QFileDialog::getExistingDirectory(main_, QString::fromStdString(title), start);
    if (!chosen.isEmpty()) {
      folder = chosen.toStdString();
      ok = true;
    }
  });
  return ok;
}

}  // namespace sniffer
