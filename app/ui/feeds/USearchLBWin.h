// TSearchLBWin ("Search"): finds broadcasts and groups of the live-broadcast manager by name,
// comment or URL, and shows a found entry in the manager's tree on a double click.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "platform/StringList.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// 1 while a search runs; the Stop button sets it to 0.
extern uint8_t BroadcastSearchRunning;
// The indexes found by the last search, as decimal texts.
extern TStringList BroadcastSearchResults;

class TSearchLBWin : public QDialog {
  Q_OBJECT

 public:
  explicit TSearchLBWin(QWidget* parent = nullptr);

  // Selects the node of an entry in the manager's tree (set by the manager page).
  std::function<void(int index)> SelectInManager;

  void FormCreate();
  void ButtStartSearchLBClick();
  // The search itself: visits the entries from index 2 on while BroadcastSearchRunning is 1,
  // letting the window handle its events after each match.
  void SearchBroadcasts();
  void ButtStopSearchLBClick();
  void ButtClearClick();
  void FindBroadcastVSTDblClick();

  QLineEdit* FindBroadcastName = nullptr;
  QLineEdit* BroadcastComment = nullptr;
  QLineEdit* BroadcastURL = nullptr;
  QLineEdit* BroadcastCountry = nullptr;  // hidden: no operation fills a country
  QPushButton* ButtStartSearchLB = nullptr;
  QPushButton* ButtStopSearchLB = nullptr;
  QPushButton* ButtClear = nullptr;
  QTreeWidget* FindBroadcastVST = nullptr;
  QLabel* FindBroadcastResultCount = nullptr;
};

// The role under which a result node keeps its 1-based index into LiveBroadcasts.
constexpr int kFoundBroadcastIndexRole = Qt::UserRole;
