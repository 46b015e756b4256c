// A text view for texts that come from feeds: shown as rich text without scripts, loading
// nothing (no images or style sheets from the net or from local files), and opening a link only
// when it is http or https, and then in the user's own browser.
#pragma once

#include <QTextBrowser>

class TSafeTextBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit TSafeTextBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
  // Hands an http or https address to the user's browser; false for any other.
  static bool OpenInBrowser(const std::string& url);
};
