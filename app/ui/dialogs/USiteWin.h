// The site dialog: adds one entry to the site table or edits one. The options dialog's site page
// opens it (and lists the entries); the add-task dialog's site button opens it for a new entry
// with the host of its URL. The password is kept in the entry as typed; the task list file
// stores it through the secret store, and the lists show "*******" for it.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>

class QTreeWidget;

// The checks of OK, without a window. Returns the message of the first failed check, empty when
// the entry may be stored. editIndex: the 1-based entry edited (0 for a new one), which the
// duplicate test skips. focus receives 0 for the host, 1 for the thread count.
std::string CheckSiteEntry(const std::string& host, int maxThreads, int editIndex, int& focus);

// The site part of a URL: the text before the first "/" after "://" (scheme, host and port).
std::string SiteOfUrl(const std::string& url);

class TSiteWin : public QDialog {
  Q_OBJECT
 public:
  explicit TSiteWin(QWidget* parent = nullptr);

  int EditMode = 0;   // 0 new entry, else edit EditIndex
  int EditIndex = 0;  // 1-based entry
  // The options dialog's site list that receives the new or changed row (nullptr: none).
  QTreeWidget* SiteListView = nullptr;

  QLineEdit* SiteURL = nullptr;
  QCheckBox* SiteEnabled = nullptr;  // "Enabled the settings of site"
  QLineEdit* SiteUsername = nullptr;
  QLineEdit* SitePassword = nullptr;
  QCheckBox* SiteUnlimitedTasks = nullptr;
  QSpinBox* SiteNumberOfSimuTasks = nullptr;
  QCheckBox* SiteUnlimitedThrds = nullptr;  // "Limit maximum threads in downloading a file"
  QSpinBox* SiteNumberOfThrdsEachFile = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  void FormShow();
  void FormClose();
  void ButtOKClick();
  void ButtCancelClick();
  void SiteUnlimitedTasksClick();
  void SiteUnlimitedThrdsClick();

 protected:
  void showEvent(QShowEvent* e) override;

 public:
  void done(int r) override;
};

extern TSiteWin* SiteWin;
TSiteWin* EnsureSiteWin();
void FreeSiteWin();
// Opens the dialog modally for a new entry (host from SiteToAdd) or for the 1-based entry,
// rows going to list.
void ShowSiteDialog(int editIndex, QTreeWidget* list);
