// The notification window TNotifyWin ("Message"): a stay-on-top tool window that lists the
// entries of Notifications (time, status, message, zip preview name, task), jumps to an entry's
// task, clears the list, copies the messages and hands those that are URLs to the add-task
// dialog, and keeps the "Always display message windows" setting (NeedDispNotify).
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QTreeWidget;

struct TJWNotify {
  std::string NotifyTime;
  std::string NotifyStatus;
  std::string NotifyMessage;   // a URL for entries that can be downloaded
  std::string ZipPreviewName;
  int32_t NotifyTaskIndex = 0;  // the task the entry is about (0: none)
  std::string NotifyExtra;      // kept, not shown
  int32_t NotifyPicture = 10;   // 10: no picture, else picture v - 1
};

// The list the window shows (main thread); the main window empties it when it is made.
extern std::vector<TJWNotify> Notifications;
extern int32_t NotificationCount;

class TNotifyWin : public QDialog {
 public:
  explicit TNotifyWin(QWidget* parent = nullptr);

  // What Go to calls, set by the main window; each may stay empty.
  std::function<void(int broadcastIndex, int taskIndex)> ShowLiveBroadcastItem;
  std::function<void(int taskIndex)> ShowTaskInPodcastPage;
  std::function<void(int taskIndex)> LocateTask;
  // The window opened (true) or closed (false): the menu item's check mark.
  std::function<void(bool open)> ShownChanged;

  void FormShow();
  void FormClose();
  void NeedDispNotifyClick();
  void PMNotifyPopup();
  void PMClearNotifyClick();
  void NotifyListSelectItem();
  void NotifyListDblClick();
  void ButtGotoClick() { NotifyListDblClick(); }
  void PMCopyNotifyClick();
  void PMDownloadClick();

  QTreeWidget* NotifyList = nullptr;
  QPushButton* ButtGoto = nullptr;
  QPushButton* ButtClose = nullptr;
  QCheckBox* NeedDispNotifyBox = nullptr;  // the check box NeedDispNotify
  QMenu* PMNotify = nullptr;
  QAction* PMDownload = nullptr;
  QAction* PMCopyNotify = nullptr;
  QAction* PMClearNotify = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};
