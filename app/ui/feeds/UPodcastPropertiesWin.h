// TPodcastPropertiesWin: a feed of the podcast directory, with "Add to Subscribed Podcast List".
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TPodcastPropertiesWin : public QDialog {
  Q_OBJECT

 public:
  explicit TPodcastPropertiesWin(QWidget* parent = nullptr);
  // Shows directory entry index (1-based); subscribe opens the subscription dialog with the
  // entry's values and answers whether it was accepted.
  void ShowEntry(int index, std::function<bool(int index)> subscribe);
  void ButtAddSubscribedClick();

  QLabel* TitleLabel = nullptr;
  QLineEdit* RssLink = nullptr;
  QPlainTextEdit* PodDesc = nullptr;
  QPushButton* ButtAddSubscribed = nullptr;
  QPushButton* ButtPrev = nullptr;
  QPushButton* ButtNext = nullptr;

 private:
  int index_ = 0;
  std::function<bool(int)> subscribe_;
};
