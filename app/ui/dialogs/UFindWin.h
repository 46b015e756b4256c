// The find window: searches the task records for a text and lists the hits. In task mode
// (every category but Podcast) it compares the URL, the target folder and the comment of the
// ordinary tasks; in podcast mode (Mode 16) the feeds and their episodes. A double-click shows
// the hit in the main window; the popup copies the hits' URLs, never with a login in them.
#pragma once

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <QIcon>

#include <functional>
#include <string>
#include <vector>

struct DownTaskInfo;

// One hit: the 1-based task index and, in podcast mode, the 1-based episode (0: the feed).
struct TFindHit {
  int32_t Task = 0;
  int32_t Episode = 0;
  bool operator==(const TFindHit&) const = default;
};

struct TFindFields {
  bool Url = true;       // URL / Podcast URL
  bool FileName = false; // File Name (the target folder) / Podcast Name
  bool Memo = false;     // Comment / Description
};

// The search over every task record in index order. progress(visited, total, found) runs after
// each record, visited or skipped; found counts the hits that FoundCount counts: every task row,
// and in podcast mode the episode rows only (a feed's own row is listed, not counted). The text is compared lower-cased (ASCII letters only) as a
// substring; an empty text finds nothing.
std::vector<TFindHit> FindTasks(const std::string& text, const TFindFields& fields, bool podcastMode,
                                const std::function<void(int, int, int)>& progress = {});
// The hits that FoundCount counts.
int CountedFindHits(const std::vector<TFindHit>& hits);
// The picture (an index of the main window's image list) of a task-mode row's column, or -1 for
// none: column 0 by the task's kind, schedule and state, column 1 the zip picture for an entry
// of a zip file. Rows are never expanded.
int FindRowImage(const DownTaskInfo& t, int column);
// The progress text after visited of total records with found hits: "p % Find: n".
std::string FindProgressText(int visited, int total, int found);
// One line per task ("\r\n" after each): its URL without any user name or password.
std::string FindCopyText(const std::vector<int>& tasks);

class TFindResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void SetHits(std::vector<TFindHit> hits, bool podcastMode);
  const std::vector<TFindHit>& Hits() const { return hits_; }
  // The main window's image list, which the rows' pictures index (none while unset).
  const std::vector<QIcon>* Images = nullptr;

 private:
  std::vector<TFindHit> hits_;
  bool podcast_ = false;
};

class TFindWin : public QDialog {
  Q_OBJECT
 public:
  explicit TFindWin(QWidget* parent = nullptr);

  QComboBox* SearchVKTaskBy = nullptr;
  QGroupBox* GBoxSearchFields = nullptr;
  QCheckBox* RButURL = nullptr;
  QCheckBox* RButFileName = nullptr;
  QCheckBox* RButMemo = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
  QLabel* FindProgress = nullptr;
  QTreeView* FindResultVST = nullptr;
  TFindResultModel* FindResultModel = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Copy1 = nullptr;

  // 16: podcast mode; any other value: task mode. Set by the opener before each showing.
  int32_t Mode = 0;
  // Shows a feed on the podcast page. Empty: a podcast hit's double-click does nothing.
  std::function<void(int feedTaskIndex)> ShowTaskInPodcastPage;

  void FormShow();
  void ButtOKClick();
  void ButtCancelClick();
  void FindResultVSTDblClick();
  void Copy1Click();
  // The hits of the rows selected, in list order.
  std::vector<TFindHit> SelectedHits() const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

extern int32_t FoundCount;
extern TFindWin* FindWin;
