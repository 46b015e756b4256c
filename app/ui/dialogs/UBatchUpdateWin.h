// Changes the connection count and the scheme of every selected task at once. Tasks that run or
// are being joined (states 1, 8, 9 and 10) are passed over.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include <string>
#include <vector>

// The scheme before the first "://" replaced by scheme (a URL without one gets it in front).
std::string ReplaceUrlScheme(const std::string& url, const std::string& scheme);
// The update of the tasks (1-based indexes): threads <= 0 leaves the connections alone, an empty
// scheme the URL. Returns the number of tasks changed.
int BatchUpdateTasks(const std::vector<int>& tasks, int threads, const std::string& scheme);

class TBatchUpdateWin : public QDialog {
  Q_OBJECT
 public:
  explicit TBatchUpdateWin(QWidget* parent = nullptr);

  QCheckBox* ChkThreads = nullptr;
  QSpinBox* ThreadsQuan = nullptr;
  QCheckBox* ChkProtocol = nullptr;
  QComboBox* ProtocolList = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtClose = nullptr;

  // The selected tasks in tree order; set by the opener.
  std::vector<int> Tasks;

  void FormShow();
  void ChkThreadsClick();
  void ChkProtocolClick();
  void ThreadsQuanChange();
  void ButtOKClick();
  void ButtCloseClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void UpdateOk();
};

extern TBatchUpdateWin* BatchUpdateWin;
