#include "app/ui/media/VideoSearchPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/media/VideoSearch.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TVideoSearchPage::TVideoSearchPage(QWidget* parent) : QWidget(parent) {
  setObjectName("SearchPanel");
  auto* root = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  SearchKeywordEdit = new QLineEdit(this);
  SearchKeywordEdit->setObjectName("SearchKeywordEdit");
  ButtStartSearchMedia = new QPushButton("Search", this);
  ButtStartSearchMedia->setObjectName("ButtStartSearchMedia");
  ButtStopSearchMedia = new QPushButton("Stop", this);
  ButtStopSearchMedia->setObjectName("ButtStopSearchMedia");
  row->addWidget(new QLabel("Keywords:", this));
  row->addWidget(SearchKeywordEdit, 1);
  row->addWidget(ButtStartSearchMedia);
  row->addWidget(ButtStopSearchMedia);
  root->addLayout(row);
  auto* split = new QSplitter(this);
  SearchSiteVST = new QTreeWidget(split);
  SearchSiteVST->setObjectName("SearchSiteVST");
  SearchSiteVST->setHeaderLabels({"Site", "State"});
  SearchSiteVST->setRootIsDecorated(false);
  SearchResultVST = new QTreeWidget(split);
  SearchResultVST->setObjectName("SearchResultVST");
  SearchResultVST->setRootIsDecorated(false);
  SearchResultVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SearchResultVST->setHeaderLabels({"Title", "Description", "Release Date", "Time", "URL"});
  SearchResultVST->setContextMenuPolicy(Qt::ActionsContextMenu);
  PMenuSearchDownloadSelected = new QAction("Download Selected", SearchResultVST);
  PMenuSearchCopyURLstoClipboard = new QAction("Copy URLs to Clipboard", SearchResultVST);
  SearchResultVST->addAction(PMenuSearchDownloadSelected);
  SearchResultVST->addAction(PMenuSearchCopyURLstoClipboard);
  split->setStretchFactor(1, 1);
  root->addWidget(split, 1);
  connect(ButtStartSearchMedia, &QPushButton::clicked, this, &TVideoSearchPage::ButtStartSearchMediaClick);
  connect(ButtStopSearchMedia, &QPushButton::clicked, this, &TVideoSearchPage::ButtStopSearchMediaClick);
  connect(PMenuSearchDownloadSelected, &QAction::triggered, this, &TVideoSearchPage::PMenuSearchDownloadSelectedClick);
  connect(PMenuSearchCopyURLstoClipboard, &QAction::triggered, this,
          &TVideoSearchPage::PMenuSearchCopyURLstoClipboardClick);
  // The search threads report here; the page redraws on its own thread.
  QPointer<TVideoSearchPage> self(this);
  SearchChanged = [self](int) {
    QMetaObject::invokeMethod(qApp, [self] {
      if (self) self->Refresh();
    }, Qt::QueuedConnection);
  };
  if (SearchSites.empty()) FillDefaultSearchSites();
  FillSearchSiteTree();
}

TVideoSearchPage::~TVideoSearchPage() {
  SearchChanged = nullptr;
  StopSearches();
}

void TVideoSearchPage::FillSearchSiteTree() {
  SearchSiteVST->clear();
  for (int i = 2; i <= SearchSiteCount(); ++i) {
    auto* n = new QTreeWidgetItem(SearchSiteVST, {Q(SearchSite(i).Name), Q(SearchSiteStateText(SearchSite(i)))});
    n->setData(0, Qt::UserRole, i);
    n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
    n->setCheckState(0, Qt::Unchecked);
  }
}

void TVideoSearchPage::Refresh() {
  for (int k = 0; k < SearchSiteVST->topLevelItemCount(); ++k) {
    QTreeWidgetItem* n = SearchSiteVST->topLevelItem(k);
    const int i = n->data(0, Qt::UserRole).toInt();
    if (i >= 1 && i <= SearchSiteCount()) n->setText(1, Q(SearchSiteStateText(SearchSite(i))));
  }
  const std::vector<TSearchResultInfo> results = SearchResultsCopy();
  while (SearchResultVST->topLevelItemCount() > static_cast<int>(results.size()))
    delete SearchResultVST->takeTopLevelItem(SearchResultVST->topLevelItemCount() - 1);
  for (size_t k = SearchResultVST->topLevelItemCount(); k < results.size(); ++k) {
    const TSearchResultInfo& r = results[k];
    new QTreeWidgetItem(SearchResultVST, {Q(r.Title), Q(r.Description), Q(r.ReleaseDate), Q(r.Time), Q(r.URL)});
  }
}

void TVideoSearchPage::ButtStartSearchMediaClick() {
  const std::string keywords = Trim(SearchKeywordEdit->text().toStdString());
  if (keywords.empty()) {
    ShowMessage("Please input keywords");
    return;
  }
  if (!SearchResultsCopy().empty() &&
      MessageBox(0, "Do you want to clear the search result?", "Strevant", MB_YESNO | MB_ICONQUESTION) == IDYES) {
    ClearSearchResults();
    Refresh();
  }
  SearchKeywords = keywords;
  std::vector<int> checked;
  for (int k = 0; k < SearchSiteVST->topLevelItemCount(); ++k) {
    QTreeWidgetItem* n = SearchSiteVST->topLevelItem(k);
    if (n->checkState(0) == Qt::Checked) checked.push_back(n->data(0, Qt::UserRole).toInt());
  }
  QueueSearchSites(checked);
  Refresh();
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_SEARCH, 0, 0);
}

void TVideoSearchPage::ButtStopSearchMediaClick() {
  StopSearches();
  Refresh();
}

void TVideoSearchPage::PMenuSearchDownloadSelectedClick() {
  const std::vector<TSearchResultInfo> results = SearchResultsCopy();
  for (QTreeWidgetItem* n : SearchResultVST->selectedItems()) {
    const int k = SearchResultVST->indexOfTopLevelItem(n);
    if (k < 0 || k >= static_cast<int>(results.size())) continue;
    TAddTaskParams p;
    p.URL = results[k].URL;
    AddTask(p);
  }
}

void TVideoSearchPage::PMenuSearchCopyURLstoClipboardClick() {
  std::string text;
  for (QTreeWidgetItem* n : SearchResultVST->selectedItems()) {
    if (!text.empty()) text += "\r\n";
    text += n->text(4).toStdString();
  }
  SetClipboardText(text);
}
