/*
 * Shows one podcast episode in a read-only window that can be filled again and again: ShowEpisode
 * checks both indexes, copies the texts into the controls and brings the window up without
 * blocking the caller.
 */
#include "app/ui/feeds/UPodcastInfoWin.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/core/InterfaceTexts.h"
#include "app/core/TaskStore.h"
#include "app/ui/feeds/SafeTextBrowser.h"

TPodcastInfoWin::TPodcastInfoWin(QWidget* parent) : QDialog(parent) {
  setObjectName("PodcastInfoWin");
  setWindowTitle("Podcast Information");
  setMinimumSize(300, 200);
  resize(420, 320);
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EditPodname = new QLineEdit(this);
  EditPodEpisode = new QLineEdit(this);
  EditPodpubDate = new QLineEdit(this);
  for (QLineEdit* e : {EditPodname, EditPodEpisode, EditPodpubDate}) e->setReadOnly(true);
  form->addRow("Podcast", EditPodname);
  form->addRow("Episode", EditPodEpisode);
  form->addRow("pubDate", EditPodpubDate);
  root->addLayout(form);
  DescMemo = new TSafeTextBrowser(this);
  DescMemo->setObjectName("DescMemo");
  root->addWidget(DescMemo, 1);
}

// Both numbers are checked before any control changes, so a bad one leaves the window as it was.
// Episodes count from 1: episode 1 reads Episodes[0].
void TPodcastInfoWin::ShowEpisode(int feedTask, int episode) {
  if (!ValidTaskIndex(feedTask)) return;
  const DownTaskInfo& t = Task(feedTask);
  if (episode < 1 || episode > static_cast<int>(t.Episodes.size())) return;
  const TPodcastItemInfo& e = t.Episodes[episode - 1];
  EditPodname->setText(QString::fromStdString(t.PodcastTitle));
  EditPodEpisode->setText(QString::fromStdString(e.ItemTitle));
  EditPodpubDate->setText(QString::fromStdString(e.ItemPubDate));
  DescMemo->setHtml(QString::fromStdString(e.ItemDescription));
  show();
  // show does nothing for a window already open, so raise brings it to the front.
  raise();
}

void TPodcastInfoWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes to the description, so the keyboard scrolls it at once.
  DescMemo->setFocus();
}
