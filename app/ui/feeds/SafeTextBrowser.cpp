/*
 * Switches off Qt's own link following and sends a clicked link through OpenInBrowser, while
 * loadResource answers each request for an image or style sheet with nothing.
 */
#include "app/ui/feeds/SafeTextBrowser.h"

#include <QUrl>

#include "platform/Process.h"
#include "platform/Strings.h"

TSafeTextBrowser::TSafeTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  setReadOnly(true);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    OpenInBrowser(url.toString().toStdString());
  });
}

QVariant TSafeTextBrowser::loadResource(int, const QUrl&) { return QVariant(); }

bool TSafeTextBrowser::OpenInBrowser(const std::string& url) {
  const std::string u = Trim(url);
  if (!StartsText("http://", u) && !StartsText("https://", u)) return false;
  const QUrl parsed(QString::fromStdString(u), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  return ShellOpen(parsed.toString(QUrl::FullyEncoded).toStdString());
}
