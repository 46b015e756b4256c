// The search page: keywords, the tree of search sites with check boxes and their progress, and
// the result list from which results become download tasks.
#pragma once

#include <QWidget>

class QAction;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TVideoSearchPage : public QWidget {
  Q_OBJECT
 public:
  explicit TVideoSearchPage(QWidget* parent = nullptr);
  ~TVideoSearchPage() override;

  // Empties the tree and adds one check-box node per site from row 2 on.
  void FillSearchSiteTree();
  void ButtStartSearchMediaClick();
  void ButtStopSearchMediaClick();
  void PMenuSearchDownloadSelectedClick();
  void PMenuSearchCopyURLstoClipboardClick();
  // Re-reads the site texts and the result list.
  void Refresh();

  QLineEdit* SearchKeywordEdit = nullptr;
  QPushButton* ButtStartSearchMedia = nullptr;
  QPushButton* ButtStopSearchMedia = nullptr;
  QTreeWidget* SearchSiteVST = nullptr;
  QTreeWidget* SearchResultVST = nullptr;
  QAction* PMenuSearchDownloadSelected = nullptr;
  QAction* PMenuSearchCopyURLstoClipboard = nullptr;
};
