// Adding a batch of URLs: from a pattern (a start text, a counted piece and an end text) or from
// a pasted list. The window makes no task itself: it hands the URLs to the add-task dialog
// through PendingUrls and WM_USER+17, and that dialog asks for the common settings.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

// True when the text begins, without regard to case, with one of the schemes batches take.
bool BatchUrlSchemeOk(std::string_view url);
// The counted piece: v in decimal, padded on the left with "0" up to digits characters (never cut).
std::string BatchNumberPiece(int64_t v, int digits);
// "k/n (p%)", p the whole percent of k out of n.
std::string BatchRateText(int64_t k, int64_t n);
// The lines of a pasted list that count: each beginning (untrimmed) with a batch scheme.
std::vector<std::string> BatchListUrls(const std::string& text);

class TAddPatchTasksWin : public QDialog {
  Q_OBJECT
 public:
  explicit TAddPatchTasksWin(QWidget* parent = nullptr);

  QRadioButton* RButBatchMode1 = nullptr;
  QRadioButton* RButBatchMode2 = nullptr;
  QWidget* RuleBatchPanel = nullptr;
  QLineEdit* FirstUrl = nullptr;
  QLineEdit* EndUrl = nullptr;
  QRadioButton* RButtNumber = nullptr;
  QSpinBox* StartNumber = nullptr;
  QSpinBox* EndNumber = nullptr;
  QSpinBox* NumberLong = nullptr;
  QRadioButton* RButtChar = nullptr;
  QLineEdit* StartChar = nullptr;
  QLineEdit* EndChar = nullptr;
  QListWidget* BatchUrlList = nullptr;
  QLabel* LabelRate = nullptr;
  QPlainTextEdit* MultiURLs = nullptr;
  QPushButton* ButtStopGene = nullptr;
  QPushButton* ButtGeneUrl = nullptr;
  QPushButton* ButtDeleteUrl = nullptr;
  QPushButton* ButtAddTasks = nullptr;
  QPushButton* ButtCancel = nullptr;

  // True asks a running generation to stop.
  bool StopGenerating = true;

  void FormShow();
  void RButBatchMode1Click();
  void RButBatchMode2Click();
  void FirstUrlChange();
  void ButtGeneUrlClick();
  void ButtStopGeneClick();
  void BatchUrlListSelectItem();
  void ButtDeleteUrlClick();
  void ButtAddTasksClick();
  void ButtCancelClick();
  // The URLs of the list, in order.
  std::vector<std::string> ListedUrls() const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void reject() override;

 private:
  void SetIdle();
  void HandOver(const std::vector<std::string>& urls);
};

extern TAddPatchTasksWin* AddPatchTasksWin;
