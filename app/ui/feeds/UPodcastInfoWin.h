// TPodcastInfoWin ("Podcast Information"): an episode's feed, title, date and description.
#pragma once

#include <QDialog>

class QLineEdit;
class QTextBrowser;

class TPodcastInfoWin : public QDialog {
  Q_OBJECT

 public:
  explicit TPodcastInfoWin(QWidget* parent = nullptr);
  // Fills the fields from the episode and shows the window.
  void ShowEpisode(int feedTask, int episode);

  QLineEdit* EditPodname = nullptr;
  QLineEdit* EditPodEpisode = nullptr;
  QLineEdit* EditPodpubDate = nullptr;
  QTextBrowser* DescMemo = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
