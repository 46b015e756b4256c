/*
 * Shows one entry of PodcastDirectory in a modal window and hands the wish to subscribe to a
 * callback from the opener. ShowEntry stores the entry's number and the callback, then blocks in
 * exec; the button's handler uses both while that loop runs.
 */
#include "app/ui/feeds/UPodcastPropertiesWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/PodcastPublic.h"

TPodcastPropertiesWin::TPodcastPropertiesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("PodcastPropertiesWin");
  setWindowTitle("Podcast");
  auto* root = new QVBoxLayout(this);
  TitleLabel = new QLabel(this);
  RssLink = new QLineEdit(this);
  RssLink->setObjectName("RssLink");
  RssLink->setReadOnly(true);
  PodDesc = new QPlainTextEdit(this);
  PodDesc->setObjectName("PodDesc");
  PodDesc->setReadOnly(true);
  root->addWidget(TitleLabel);
  root->addWidget(RssLink);
  root->addWidget(PodDesc, 1);
  auto* row = new QHBoxLayout;
  ButtPrev = new QPushButton("<< Prev", this);
  ButtNext = new QPushButton("Next >>", this);
  ButtAddSubscribed = new QPushButton("Add to Subscribed Podcast List", this);
  ButtAddSubscribed->setObjectName("ButtAddSubscribed");
  row->addWidget(ButtPrev);
  row->addWidget(ButtNext);
  row->addStretch(1);
  row->addWidget(ButtAddSubscribed);
  root->addLayout(row);
  connect(ButtAddSubscribed, &QPushButton::clicked, this, &TPodcastPropertiesWin::ButtAddSubscribedClick);
}

void TPodcastPropertiesWin::ShowEntry(int index, std::function<bool(int)> subscribe) {
  // Entries count from 1, so index 1 reads PodcastDirectory[0]; an index outside the directory
  // returns without opening the window.
  if (index < 1 || index > static_cast<int>(PodcastDirectory.size())) return;
  index_ = index;
  // Kept until the next ShowEntry replaces it, so it outlives the closing of the window.
  subscribe_ = std::move(subscribe);
  const TPodcastCategory& c = PodcastDirectory[index - 1];
  TitleLabel->setText(QString::fromStdString("Title: " + c.Name));
  RssLink->setText(QString::fromStdString(c.Url));
  PodDesc->setPlainText(QString::fromStdString(c.Description));
  exec();
}

void TPodcastPropertiesWin::ButtAddSubscribedClick() {
  // The window closes only when the callback answers true; after a false answer, or with no
  // callback, it stays open.
  if (subscribe_ && subscribe_(index_)) accept();
}
