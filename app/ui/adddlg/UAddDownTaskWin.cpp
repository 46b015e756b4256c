/*
 * Runs the add-task dialog: it builds the form in code, fills it for a new task, a task being
 * edited or a list of URLs, and hands a snapshot of the controls to AcceptAddDialog on OK. One
 * window object is kept in AddDownTaskWin and reused. An opener first writes the mode and start
 * values into it with a Prepare function, then exec() shows it; showEvent calls FormShow to fill
 * the pages, and done() calls FormClose to clear that state before the dialog closes. Many
 * handlers also run when the code itself sets a control, so the order of the assignments in the
 * fill methods matters. Settings, folder history and pending URLs are shared with the rest of the
 * program through globals.
 */
#include "app/ui/adddlg/UAddDownTaskWin.h"

#include <QApplication>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTime>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <span>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/UrlKinds.h"
#include "app/ui/dialogs/UPleaseWaitWin.h"
#include "app/ui/dialogs/UPromptWin.h"
#include "app/ui/dialogs/MediaCheckerLogic.h"
#include "app/ui/dialogs/UFilterWin.h"
#include "app/ui/dialogs/UMediaCheckerWin.h"
#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/dialogs/UUrlRowWins.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

// The one dialog instance, made on demand by EnsureAddDownTaskWin and null before that and after
// FreeAddDownTaskWin.
TAddDownTaskWin* AddDownTaskWin = nullptr;

namespace {

// Columns of MultiUrlList.
enum { colStreams = 0, colUrl, colExtension, colInformation, colName, colZipName };
// Data roles of a list row (on column 0).
constexpr int kImageRole = Qt::UserRole;
// The byte range has no column of its own. It rides along in these roles so that ListRows can give
// it back unchanged at OK.
constexpr int kHasRangeRole = Qt::UserRole + 1;
constexpr int kRangeStartRole = Qt::UserRole + 2;
constexpr int kRangeEndRole = Qt::UserRole + 3;

// Pages of AddParamPage, in tab order.
enum { pgAllUrls = 0, pgGeneral, pgMultiGeneral, pgAdvance, pgScheduler, pgMirror, pgMediaClip };

// Qt texts are UTF-16 and the program's strings are UTF-8; these two convert at the border between
// them.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Window colour (white) for an editable control, button face for a greyed one.
void SetWhite(QWidget* w, bool white) {
  // palette() gives a copy, so the changed colour takes effect only through setPalette. The
  // colours come from the application palette and not from the widget, whose Base may already be
  // the grey one set by an earlier call.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, white ? QApplication::palette().color(QPalette::Base)
                                   : QApplication::palette().color(QPalette::Button));
  w->setPalette(p);
}

// Enabled and white, or greyed with the button face.
void SetEditable(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* w : widgets) {
    w->setEnabled(on);
    SetWhite(w, on);
  }
}

void FillCategoryCombo(QComboBox* combo) {
  // FolderOfCategory later looks up CategoryComboMap by combo item index, so the items must go in
  // exactly in the order returned here, without sorting or additions.
  const std::vector<std::string> items = FillCategoryComboMap();
  combo->clear();
  for (const std::string& s : items) combo->addItem(Q(s));
}

// The first category, then the default category when the list holds it.
void SelectDefaultCategory(QComboBox* combo) {
  // An empty combo gets -1, no selection. Setting the index in code does not emit activated, so
  // the folder box is not changed by this.
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  const int item = ComboItemOfCategoryKey(DefaultCategoryTree);
  if (item >= 0) combo->setCurrentIndex(item);
}

// Goes through text: 3723000 ms is 3723 s, written "1:2:3" and parsed with "H:m:s", which takes
// numbers without leading zeros. A text with an hour above 23 does not parse; ok is then false and
// the caller leaves the picker as it was.
QTime TimeOfMs(int64_t ms, bool& ok) {
  const QTime t = QTime::fromString(Q(ClipMsText(ms)), "H:m:s");
  ok = t.isValid();
  return t;
}

// Whole seconds only: 01:02:03 gives 3723000, and a fraction of a second in the picker is dropped.
int64_t MsOfTime(const QTime& t) { return ClipTimeMs(t.hour(), t.minute(), t.second()); }

}  // namespace

// BuildForm must come first, since InstallKeyPreview looks for the controls among the children
// that exist at that moment.
TAddDownTaskWin::TAddDownTaskWin(QWidget* parent) : QDialog(parent) {
  BuildForm();
  InstallKeyPreview();
}

// --- The form -------------------------------------------------------------------------------------

void TAddDownTaskWin::BuildForm() {
  setObjectName("AddDownTaskWin");
  setWindowTitle("Properties");
  setFixedSize(541, 386);
  setModal(true);

  // Takes any widget type and returns the same pointer with its type kept, so a control can be
  // created, named and stored in its member in one expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  // A folder box (typed text is never added as an item) with its "..." and "Default" buttons.
  auto folderBox = [&named](QWidget* page, QComboBox*& box, const char* boxName, QPushButton*& browse,
                            const char* browseName, QPushButton*& byCategory, const char* byCategoryName) {
    // The three controls are stored through the reference parameters; the caller gets the row
    // layout and puts it in its form. The box must stay editable, because its lineEdit() is
    // connected further down and would be null otherwise.
    box = named(new QComboBox(page), boxName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    browse = named(new QPushButton("...", page), browseName);
    browse->setFixedWidth(32);
    byCategory = named(new QPushButton("Default", page), byCategoryName);
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(browse);
    row->addWidget(byCategory);
    return row;
  };

  // URL panel above the pages.
  UrlPanel = named(new QWidget(this), "UrlPanel");
  // Fixed coordinates in a window of fixed size. FormShow moves AddParamPage over this strip when
  // a URL list is shown and the panel is hidden.
  UrlPanel->setGeometry(8, 4, 525, 52);
  auto* urlLayout = new QHBoxLayout(UrlPanel);
  LabelURL = named(new QLabel("URL", UrlPanel), "LabelURL");
  DownURL = named(new QLineEdit(UrlPanel), "DownURL");
  ButtAddSiteManager = named(new QPushButton("Add to site manager", UrlPanel), "ButtAddSiteManager");
  urlLayout->addWidget(LabelURL);
  urlLayout->addWidget(DownURL, 1);
  urlLayout->addWidget(ButtAddSiteManager);

  // Tabs are shown and hidden by the pg... numbers, so the addTab calls below must stay in the
  // order of that enum. A new page put in the middle needs its enum entry in the same place.
  AddParamPage = named(new QTabWidget(this), "AddParamPage");
  AddParamPage->setGeometry(8, 60, 525, 290);

  // "All Urls".
  AllUrlsSheet = named(new QWidget, "AllUrlsSheet");
  {
    auto* l = new QVBoxLayout(AllUrlsSheet);
    MultiUrlList = named(new QTreeWidget(AllUrlsSheet), "MultiUrlList");
    // Six columns, matching the col... enum by position; the header labels follow the same order.
    MultiUrlList->setColumnCount(6);
    MultiUrlList->setHeaderLabels({"Streams", "Url", "Extension", "Information", "Name", "File Name in Zip File"});
    MultiUrlList->setRootIsDecorated(false);
    MultiUrlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the list emits customContextMenuRequested, which the handler below answers
    // by opening PMAddMultiUrls.
    MultiUrlList->setContextMenuPolicy(Qt::CustomContextMenu);
    PMAddMultiUrls = named(new QMenu(MultiUrlList), "PMAddMultiUrls");
    ButtSelectAll = PMAddMultiUrls->addAction("Select All");
    ButtUnselectAll = PMAddMultiUrls->addAction("Unselect All");
    ButtUpdate = PMAddMultiUrls->addAction("Update");
    ButtSelectAll->setObjectName("ButtSelectAll");
    ButtUnselectAll->setObjectName("ButtUnselectAll");
    ButtUpdate->setObjectName("ButtUpdate");
    auto* bottom = new QHBoxLayout;
    LabelSelectedCount = named(new QLabel(AllUrlsSheet), "LabelSelectedCount");
    ButtFilter = named(new QPushButton("Filter", AllUrlsSheet), "ButtFilter");
    bottom->addWidget(LabelSelectedCount, 1);
    bottom->addWidget(ButtFilter);
    l->addWidget(MultiUrlList, 1);
    l->addLayout(bottom);
  }
  AddParamPage->addTab(AllUrlsSheet, "All Urls");

  // "General" of a single task.
  AddCommonParamWin = named(new QWidget, "AddCommonParamWin");
  {
    auto* f = new QFormLayout(AddCommonParamWin);
    DownloadStreamFlag = named(new QComboBox(AddCommonParamWin), "DownloadStreamFlag");
    DownloadStreamFlag->setMaxVisibleItems(20);
    CategoryComboBox = named(new QComboBox(AddCommonParamWin), "CategoryComboBox");
    QHBoxLayout* folderRow = folderBox(AddCommonParamWin, DownToPathList, "DownToPathList", ButtSelectFolder,
                                       "ButtSelectFolder", DefaultDir, "DefaultDir");
    LabelFreeSpace = named(new QLabel(AddCommonParamWin), "LabelFreeSpace");
    SaveAsName = named(new QLineEdit(AddCommonParamWin), "SaveAsName");
    DownMemo = named(new QPlainTextEdit(AddCommonParamWin), "DownMemo");
    f->addRow("Streams", DownloadStreamFlag);
    f->addRow("Category", CategoryComboBox);
    f->addRow("Save to", folderRow);
    f->addRow("", LabelFreeSpace);
    f->addRow("Rename", SaveAsName);
    f->addRow("Comment", DownMemo);
  }
  // Two tabs carry the title "General", one for a single task and one for a list. FormShow makes
  // only the fitting one visible.
  AddParamPage->addTab(AddCommonParamWin, "General");

  // "General" of a URL list.
  MultiUrlDownloadSheet = named(new QWidget, "MultiUrlDownloadSheet");
  {
    auto* f = new QFormLayout(MultiUrlDownloadSheet);
    MultiURLsCategoryComboBox = named(new QComboBox(MultiUrlDownloadSheet), "MultiURLsCategoryComboBox");
    QHBoxLayout* folderRow =
        folderBox(MultiUrlDownloadSheet, MultiDownToPathList, "MultiDownToPathList", MultiButtSelectFolderList,
                  "MultiButtSelectFolderList", MultiGetDirOfCategory, "MultiGetDirOfCategory");
    MultiLabelFreeSpace = named(new QLabel(MultiUrlDownloadSheet), "MultiLabelFreeSpace");
    f->addRow("Category", MultiURLsCategoryComboBox);
    f->addRow("Save to", folderRow);
    f->addRow("", MultiLabelFreeSpace);
  }
  AddParamPage->addTab(MultiUrlDownloadSheet, "General");

  // "Advance".
  AdvanceSheet = named(new QWidget, "AdvanceSheet");
  {
    auto* f = new QFormLayout(AdvanceSheet);
    authentication = named(new QCheckBox("Login Server", AdvanceSheet), "authentication");
    AuthName = named(new QLineEdit(AdvanceSheet), "AuthName");
    AuthPassword = named(new QLineEdit(AdvanceSheet), "AuthPassword");
    AuthPassword->setEchoMode(QLineEdit::Password);
    AgentList = named(new QComboBox(AdvanceSheet), "AgentList");
    AgentList->setEditable(true);
    AgentList->setInsertPolicy(QComboBox::NoInsert);
    AgentList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    AgentList->setMinimumContentsLength(20);
    // Item 0 is the agent that new tasks start with, so the default has to be added before the
    // Winamp entry.
    AgentList->addItem(kDefaultUserAgent);
    AgentList->addItem(kWinampAgent);
    Referer = named(new QLineEdit(AdvanceSheet), "Referer");
    LabelPellsQuan = named(new QLabel("Threads", AdvanceSheet), "LabelPellsQuan");
    PellsQuan = named(new QSpinBox(AdvanceSheet), "PellsQuan");
    // The box itself accepts up to 100, but PellsQuanExit brings the value down to 8 as soon as it
    // changes.
    PellsQuan->setRange(1, 100);
    PellsQuan->setValue(2);
    AutoDownloadUrls = named(new QCheckBox("Download all links in streaming media script files", AdvanceSheet),
                             "AutoDownloadUrls");
    CBoxRealMediaStreamingResponse =
        named(new QCheckBox("RealMedia Streaming Response", AdvanceSheet), "CBoxRealMediaStreamingResponse");
    CheckSplitTagSongs = named(
        new QCheckBox("Split and tag songs for Shoutcast compatible mp3 streams ", AdvanceSheet), "CheckSplitTagSongs");
    CheckSplitTagSongs->setChecked(true);
    CheckOptimalImageQuality = named(
        new QCheckBox("Window Media Streaming (Optimal Image Quality)", AdvanceSheet), "CheckOptimalImageQuality");
    f->addRow(authentication);
    f->addRow("User", AuthName);
    f->addRow("Password", AuthPassword);
    f->addRow("User-Agent", AgentList);
    f->addRow("Referer", Referer);
    f->addRow(LabelPellsQuan, PellsQuan);
    f->addRow(AutoDownloadUrls);
    f->addRow(CBoxRealMediaStreamingResponse);
    f->addRow(CheckSplitTagSongs);
    f->addRow(CheckOptimalImageQuality);
  }
  AddParamPage->addTab(AdvanceSheet, "Advance");

  // "Scheduler".
  SchedulerSheet = named(new QWidget, "SchedulerSheet");
  {
    auto* l = new QVBoxLayout(SchedulerSheet);
    CheckDownloadScheduler = named(new QCheckBox("Scheduler", SchedulerSheet), "CheckDownloadScheduler");
    auto* row = new QHBoxLayout;
    PlanDownYear = named(new QSpinBox(SchedulerSheet), "PlanDownYear");
    // A lower bound of 1900 and an upper one of 9999 keep the year at four digits, as the
    // "yyyymmdd" schedule text needs.
    PlanDownYear->setRange(1900, 9999);
    PlanDownMonth = named(new QSpinBox(SchedulerSheet), "PlanDownMonth");
    PlanDownMonth->setRange(1, 12);
    PlanDownDay = named(new QSpinBox(SchedulerSheet), "PlanDownDay");
    // The three boxes are independent, so a day the month does not have can be entered. Code that
    // builds a QDate from them gets an invalid date in that case.
    PlanDownDay->setRange(1, 31);
    PlanDownTime = named(new QTimeEdit(SchedulerSheet), "PlanDownTime");
    PlanDownTime->setDisplayFormat("HH:mm:ss");
    row->addWidget(PlanDownYear);
    row->addWidget(PlanDownMonth);
    row->addWidget(PlanDownDay);
    row->addWidget(PlanDownTime);
    GBoxZipPreview = named(new QGroupBox("Zip Preview", SchedulerSheet), "GBoxZipPreview");
    auto* zl = new QHBoxLayout(GBoxZipPreview);
    ZipPassword = named(new QLineEdit(GBoxZipPreview), "ZipPassword");
    ZipPassword->setEchoMode(QLineEdit::Password);
    zl->addWidget(ZipPassword);
    // Hidden, yet in use: ZipPassword is filled when the dialog opens and read again at OK, so the
    // password passes through unseen.
    GBoxZipPreview->hide();
    GBoxProxy = named(new QGroupBox("Proxy", SchedulerSheet), "GBoxProxy");
    auto* pl = new QHBoxLayout(GBoxProxy);
    CheckUseMultiProxyServer = named(new QCheckBox(GBoxProxy), "CheckUseMultiProxyServer");
    CheckUseMultiProxyServer->hide();
    pl->addWidget(CheckUseMultiProxyServer);
    // The hidden check box inside still carries a setting: ApplyStartDefaults loads it and
    // SaveToDefaultClick writes it back.
    GBoxProxy->hide();
    l->addWidget(CheckDownloadScheduler);
    l->addLayout(row);
    l->addWidget(GBoxZipPreview);
    l->addWidget(GBoxProxy);
    l->addStretch(1);
  }
  AddParamPage->addTab(SchedulerSheet, "Scheduler");

  // "Mirror URLs".
  MirrorSheet = named(new QWidget, "MirrorSheet");
  {
    auto* l = new QVBoxLayout(MirrorSheet);
    MirrorURLList = named(new QTreeWidget(MirrorSheet), "MirrorURLList");
    MirrorURLList->setColumnCount(1);
    MirrorURLList->setHeaderLabels({"URL"});
    MirrorURLList->setRootIsDecorated(false);
    auto* row = new QHBoxLayout;
    ButtAddMirrorURL = named(new QPushButton("Add", MirrorSheet), "ButtAddMirrorURL");
    ButtUpdateMirrorURL = named(new QPushButton("Update", MirrorSheet), "ButtUpdateMirrorURL");
    ButtDeleteMirrorURL = named(new QPushButton("Delete", MirrorSheet), "ButtDeleteMirrorURL");
    row->addStretch(1);
    row->addWidget(ButtAddMirrorURL);
    row->addWidget(ButtUpdateMirrorURL);
    row->addWidget(ButtDeleteMirrorURL);
    l->addWidget(MirrorURLList, 1);
    l->addLayout(row);
  }
  AddParamPage->addTab(MirrorSheet, "Mirror URLs");

  // "Media Clip".
  MediaClipSheet = named(new QWidget, "MediaClipSheet");
  {
    auto* f = new QFormLayout(MediaClipSheet);
    CBoxtSaveFractionMedia = named(new QCheckBox("Download media clip of range", MediaClipSheet), "CBoxtSaveFractionMedia");
    DownloadFrom = named(new QTimeEdit(MediaClipSheet), "DownloadFrom");
    DownloadTo = named(new QTimeEdit(MediaClipSheet), "DownloadTo");
    DownloadFrom->setDisplayFormat("HH:mm:ss");
    DownloadTo->setDisplayFormat("HH:mm:ss");
    Button1 = named(new QPushButton("Check the Streaming Media Information", MediaClipSheet), "Button1");
    f->addRow(CBoxtSaveFractionMedia);
    f->addRow("Start time", DownloadFrom);
    f->addRow("End time", DownloadTo);
    f->addRow(Button1);
  }
  AddParamPage->addTab(MediaClipSheet, "Media Clip");

  // Below the pages.
  CheckAtOnceDownload = named(new QCheckBox("Download immediately", this), "CheckAtOnceDownload");
  CheckAtOnceDownload->setGeometry(8, 356, 170, 24);
  SaveToDefault = named(new QPushButton("Save as default", this), "SaveToDefault");
  SaveToDefault->setGeometry(180, 356, 110, 24);
  // An invisible flag of the task. ShowTaskProperties loads it and GatherInput reads it, so an
  // edit keeps the stored value.
  CBoxFromTrevisk = named(new QCheckBox(this), "CBoxFromTrevisk");
  CBoxFromTrevisk->hide();
  ButtOnlineHelp = named(new QPushButton("Help", this), "ButtOnlineHelp");
  ButtOnlineHelp->setGeometry(294, 356, 70, 24);
  ButtOK = named(new QPushButton("OK", this), "ButtOK");
  ButtOK->setGeometry(372, 356, 76, 24);
  // Return typed in a field does not reach this default button, because eventFilter turns it into
  // a move to the next control.
  ButtOK->setDefault(true);
  ButtCancel = named(new QPushButton(Q(TxtCancel), this), "ButtCancel");
  ButtCancel->setGeometry(456, 356, 76, 24);

  // The product's help pages have no address on this platform: the help button stays disabled.
  ButtOnlineHelp->setEnabled(false);
  // Update, and the mirror page's Update and Delete, follow the selection.
  ButtUpdate->setEnabled(false);
  ButtUpdateMirrorURL->setEnabled(false);
  ButtDeleteMirrorURL->setEnabled(false);

  // Handlers.
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
  // textChanged fires for setText as well as for typing. ShowNewSingleTask counts on this to get
  // the name and stream kind of the start URL.
  connect(DownURL, &QLineEdit::textChanged, this, [this] { DownURLChange(); });
  // activated comes from a choice by the user and not from setCurrentIndex, so selecting a kind in
  // code skips the check and its messages.
  connect(DownloadStreamFlag, qOverload<int>(&QComboBox::activated), this, [this] { DownloadStreamFlagChange(); });
  connect(ButtSelectFolder, &QPushButton::clicked, this, [this] { ButtSelectFolderClick(); });
  connect(MultiButtSelectFolderList, &QPushButton::clicked, this, [this] { MultiButtSelectFolderListClick(); });
  connect(DownToPathList, &QComboBox::editTextChanged, this, [this] { DownToPathListChange(); });
  connect(MultiDownToPathList, &QComboBox::editTextChanged, this, [this] { MultiDownToPathListChange(); });
  // editingFinished belongs to the line edit inside the combo box. It fires when the focus leaves,
  // so the text is cleaned after typing and not between keystrokes.
  connect(DownToPathList->lineEdit(), &QLineEdit::editingFinished, this, [this] { DownToPathListExit(); });
  connect(MultiDownToPathList->lineEdit(), &QLineEdit::editingFinished, this, [this] { MultiDownToPathListExit(); });
  connect(SaveAsName, &QLineEdit::editingFinished, this, [this] { SaveAsNameExit(); });
  // Two signals on purpose: textChanged marks any change, also one made by setText, while
  // textEdited below fires for the user's typing alone. NameTyped therefore stays 0 when the name
  // was derived from the URL.
  connect(SaveAsName, &QLineEdit::textChanged, this, [this] { Modified = 1; });
  connect(SaveAsName, &QLineEdit::textEdited, this, [this] { NameTyped = 1; });
  connect(CategoryComboBox, qOverload<int>(&QComboBox::activated), this, [this] { CategoryComboBoxChange(); });
  connect(MultiURLsCategoryComboBox, qOverload<int>(&QComboBox::activated), this,
          [this] { MultiURLsCategoryComboBoxChange(); });
  connect(DefaultDir, &QPushButton::clicked, this, [this] { DefaultDirClick(); });
  connect(MultiGetDirOfCategory, &QPushButton::clicked, this, [this] { MultiGetDirOfCategoryClick(); });
  connect(authentication, &QCheckBox::toggled, this, [this] { authenticationClick(); });
  connect(PellsQuan, qOverload<int>(&QSpinBox::valueChanged), this, [this] { PellsQuanChange(); });
  connect(PellsQuan, &QSpinBox::editingFinished, this, [this] { PellsQuanExit(); });
  connect(CheckDownloadScheduler, &QCheckBox::toggled, this, [this] { CheckDownloadSchedulerClick(); });
  connect(CheckAtOnceDownload, &QCheckBox::toggled, this, [this] { CheckAtOnceDownloadClick(); });
  connect(SaveToDefault, &QPushButton::clicked, this, [this] { SaveToDefaultClick(); });
  connect(ButtAddSiteManager, &QPushButton::clicked, this, [this] { ButtAddSiteManagerClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(CBoxtSaveFractionMedia, &QCheckBox::toggled, this, [this] { CBoxtSaveFractionMediaClick(); });
  // These boxes have no other work to do on a change, so they only raise Modified. Filling them in
  // code raises it too, which is why FormShow clears the flag at its end.
  for (QLineEdit* e : {AuthName, AuthPassword, ZipPassword})
    connect(e, &QLineEdit::textChanged, this, [this] { Modified = 1; });
  connect(DownMemo, &QPlainTextEdit::textChanged, this, [this] { Modified = 1; });
  // The advanced sheet's boxes are edits too: a running task refuses them with a message.
  for (QCheckBox* b : {AutoDownloadUrls, CBoxRealMediaStreamingResponse, CheckSplitTagSongs, CheckOptimalImageQuality})
    connect(b, &QCheckBox::toggled, this, [this] { Modified = 1; });
  for (QTimeEdit* t : {PlanDownTime, DownloadFrom, DownloadTo})
    connect(t, &QTimeEdit::timeChanged, this, [this] { Modified = 1; });
  // itemChanged fires for any column of a row, so the edits of ButtUpdateClick lead to a recount
  // as well as a tick does.
  connect(MultiUrlList, &QTreeWidget::itemChanged, this, [this] { MultiUrlListClick(); });
  connect(MultiUrlList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PMAddMultiUrls->popup(MultiUrlList->viewport()->mapToGlobal(p)); });
  // Only rows whose state really changes emit itemChanged, and each of those refreshes the
  // selected count through MultiUrlListClick.
  auto checkAll = [this](Qt::CheckState state) {
    for (int k = 0; k < MultiUrlList->topLevelItemCount(); ++k)
      MultiUrlList->topLevelItem(k)->setCheckState(colStreams, state);
  };
  connect(ButtSelectAll, &QAction::triggered, this, [checkAll] { checkAll(Qt::Checked); });
  connect(ButtUnselectAll, &QAction::triggered, this, [checkAll] { checkAll(Qt::Unchecked); });
  connect(MultiUrlList, &QTreeWidget::itemSelectionChanged, this, [this] { MultiUrlListChange(); });
  // A double click may also come after the selection was taken away, for example with Ctrl held;
  // then nothing is opened.
  connect(MultiUrlList, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!MultiUrlList->selectedItems().isEmpty()) ButtUpdateClick();
  });
  connect(ButtUpdate, &QAction::triggered, this, [this] { ButtUpdateClick(); });
  connect(ButtFilter, &QPushButton::clicked, this, [this] { ButtFilterClick(); });
  connect(MirrorURLList, &QTreeWidget::itemSelectionChanged, this, [this] { MirrorURLListChange(); });
  connect(ButtAddMirrorURL, &QPushButton::clicked, this, [this] { ButtAddMirrorURLClick(); });
  connect(ButtUpdateMirrorURL, &QPushButton::clicked, this, [this] { ButtUpdateMirrorURLClick(); });
  // Delete of the mirror page has no action of its own: it is enabled with a selection only.
}

// Enter moves on to the next control, except in the comment memo and on buttons.
void TAddDownTaskWin::InstallKeyPreview() {
  // The search is recursive and also finds the line edits inside combo and spin boxes, which are
  // the widgets that really receive the keys. Controls created later would not be covered.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QCheckBox*>(w) || qobject_cast<QTreeWidget*>(w))
      w->installEventFilter(this);
  }
  // The box already got the filter in the loop if it is a combo box. Qt does not run a filter
  // twice for one object; a repeated install only moves it to the front. Here it matters for the
  // FocusIn event, not for keys.
  DownloadStreamFlag->installEventFilter(this);
}

bool TAddDownTaskWin::eventFilter(QObject* watched, QEvent* e) {
  // Focus events are only observed and go on to the widget. The kind shown at this moment is kept
  // in case the next choice is refused.
  if (e->type() == QEvent::FocusIn && watched == DownloadStreamFlag) DownloadStreamFlagEnter();
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
      // Returning true swallows the key, so neither the field nor the dialog's default button sees
      // it. Moving the focus makes a text field emit editingFinished, so its cleaning still runs.
      // With Shift or Ctrl held the key takes the normal way.
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TAddDownTaskWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, such as when a minimized window is
  // restored. Filling the form again then would overwrite what the user has typed.
  if (!e->spontaneous()) FormShow();
}

void TAddDownTaskWin::done(int r) {
  // accept(), reject(), Escape and the window's close button all end in done(), so the state is
  // cleared here whichever way the dialog closes. It is already gone when exec() returns, so an
  // opener can't read the input afterwards.
  FormClose();
  QDialog::done(r);
}

// --- Helpers ------------------------------------------------------------------------------------

void TAddDownTaskWin::SetStreamKindIndex(int index) {
  // LastStreamKind follows the selection, except for -1: it is unsigned and could not hold "none",
  // so it keeps the previous kind.
  DownloadStreamFlag->setCurrentIndex(index);
  if (index >= 0) LastStreamKind = static_cast<uint8_t>(index);
}

void TAddDownTaskWin::FillStreamKinds() {
  // Undoes the editable state that ShowTaskProperties gives the box for a feed task, as the window
  // is reused for the next task. The row image travels as item data, which ButtUpdateClick copies
  // into its editor.
  DownloadStreamFlag->setEditable(false);
  DownloadStreamFlag->clear();
  for (int k = 0; k < 7; ++k) DownloadStreamFlag->addItem(kStreamKindCaptions[k], kStreamKindImages[k]);
}

void TAddDownTaskWin::SetLoginState(bool on, const std::string& name, const std::string& password) {
  // With the signal blocked authenticationClick does not run, so this method does the read-only
  // state and colours itself. Unlike that handler it also empties both fields when the login is
  // off.
  const QSignalBlocker block(authentication);
  authentication->setChecked(on);
  AuthName->setText(on ? Q(name) : QString());
  AuthPassword->setText(on ? Q(password) : QString());
  for (QLineEdit* e : {AuthName, AuthPassword}) {
    e->setReadOnly(!on);
    SetWhite(e, on);
  }
}

void TAddDownTaskWin::SetScheduleEnabled(bool on) {
  SetEditable({PlanDownYear, PlanDownMonth, PlanDownDay, PlanDownTime}, on);
}

void TAddDownTaskWin::SetScheduleDay(const QDate& day, const QTime& at) {
  PlanDownYear->setValue(day.year());
  PlanDownMonth->setValue(day.month());
  PlanDownDay->setValue(day.day());
  PlanDownTime->setTime(at);
}

void TAddDownTaskWin::SetClipEnabled(bool on) { SetEditable({DownloadFrom, DownloadTo}, on); }

void TAddDownTaskWin::SetNameAndFolderEnabled(bool on) {
  // The two buttons write into the folder box, so they must be locked together with it.
  SetEditable({DownToPathList, SaveAsName}, on);
  ButtSelectFolder->setEnabled(on);
  DefaultDir->setEnabled(on);
}

void TAddDownTaskWin::ShowFreeSpace(QComboBox* folder, QLabel* label) {
  std::string text;
  // When no label text is given, the label keeps the amount shown before.
  if (FreeSpaceLabelOf(S(folder->currentText()), text)) label->setText(Q(text));
}

// --- FormShow --------------------------------------------------------------------------------------

void TAddDownTaskWin::FormShow() {
  filling_ = true;
  // 1. Pages and the stream kinds.
  AddParamPage->setTabVisible(pgScheduler, false);
  AddParamPage->setTabVisible(pgMirror, false);
  FillStreamKinds();

  // 2. Mode.
  try {
    // A list file wins over everything else. Otherwise exactly one pending URL means a single
    // task, even if the opener asked for a list: its first and fourth texts become the URL and the
    // memo. A set ZipEntryName prevents that, so one entry of an archive keeps the mode it was
    // opened with.
    if (!CmdLineListFile.empty()) {
      OpenMode = 2;
    } else if (PendingUrlCount == 1 && ZipEntryName.empty() && !PendingUrls.empty()) {
      OpenMode = 0;
      InitialUrl = PendingUrls[0].Text1;
      InitialMemo = PendingUrls[0].Text4;
    }
  } catch (...) {
  }

  // 3 - 5. Folder history, layout, clipboard monitor.
  try {
    // Clearing and refilling changes the edit text, since the first item added becomes the current
    // one. The mode's own method below therefore has to set the folder text after this.
    DownToPathList->clear();
    MultiDownToPathList->clear();
    for (const std::string& f : FolderHistory) {
      DownToPathList->addItem(Q(f));
      MultiDownToPathList->addItem(Q(f));
    }
    if (OpenMode == 0) {
      AddParamPage->setTabVisible(pgAllUrls, false);
      UrlPanel->show();
      AddParamPage->setGeometry(8, 60, 525, 290);
    } else if (OpenMode == 2) {
      AddParamPage->setTabVisible(pgAllUrls, true);
      UrlPanel->hide();
      // With the URL panel hidden the pages start at 8 instead of 60 and are 340 high instead of
      // 290. They end at 348, against 350 in the single layout, and so stay above the buttons at
      // 356.
      AddParamPage->setGeometry(8, 8, 525, 340);
    }
    // Off for as long as the dialog is open. FormClose switches it on again, so the two calls must
    // stay paired.
    if (AddDialogHooks.SetClipboardWatch) AddDialogHooks.SetClipboardWatch(false);
    PellsQuan->setEnabled(true);
    SetStreamKindIndex(0);
  } catch (...) {
    ShowMessage("Error Occued.");
  }

  // 6. Schedule pickers at today and now; kind and category enabled.
  SetScheduleDay(QDate::currentDate(), QTime::currentTime());
  // An earlier edit may have greyed these two for a feed or a task with a parent, and the window
  // object is the same one.
  SetEditable({DownloadStreamFlag, CategoryComboBox}, true);

  if (OpenMode == 0) {
    // 7.
    FillCategoryCombo(CategoryComboBox);
    AddParamPage->setTabVisible(pgGeneral, true);
    AddParamPage->setTabVisible(pgMultiGeneral, false);
    AddParamPage->setCurrentWidget(AddCommonParamWin);
    if (EditMode == 1) {
      // Task indexes are 1-based here, so 0 means that no task was given.
      if (EditTaskIndex > 0 && ValidTaskIndex(EditTaskIndex)) ShowTaskProperties(EditTaskIndex);
    } else {
      ShowNewSingleTask();
    }
  } else if (OpenMode == 2) {
    ShowUrlList();
  }
  // 12.
  FolderTyped = 0;
  Modified = 0;
  filling_ = false;
}

void TAddDownTaskWin::ShowTaskProperties(int i) {
  const DownTaskInfo& t = Task(i);
  const bool feed = t.CategoryText == "16";
  // A feed has none of the seven stream kinds. The box becomes editable just so that it can show a
  // text which is not an item; its index stays -1, and that is what GatherInput passes on as the
  // stream kind.
  if (feed) {
    DownloadStreamFlag->setEditable(true);
    DownloadStreamFlag->setCurrentIndex(-1);
    DownloadStreamFlag->setEditText(Q(TxtPodcastFeed));
    DownloadStreamFlag->setEnabled(false);
    SetWhite(DownloadStreamFlag, false);
    CategoryComboBox->setEnabled(false);
  }

  // Folder and name are locked once a task has received bytes and is not finished: with 500 bytes
  // loaded they are grey, with 0 bytes or after the end they can be edited.
  SetNameAndFolderEnabled(t.State == tsFinished || t.DownloadedSize <= 0);

  // This runs DownURLChange, which stops right after setting Modified because EditMode is 1. The
  // task's own name, kind and agent are therefore not replaced by values guessed from the URL.
  DownURL->setText(Q(t.URL));
  AutoDownloadUrls->setChecked(t.AutoDownloadUrls != 0);
  CheckSplitTagSongs->setChecked(t.SplitTagSongs != 0);
  CheckOptimalImageQuality->setChecked(t.OptimalImageQuality != 0);

  CBoxtSaveFractionMedia->setChecked(t.SaveClip != 0);
  // Set explicitly, since toggled fires only when the box really changes. If it was already in
  // this state, the pickers would otherwise keep the look left by the previous task.
  SetClipEnabled(t.SaveClip != 0);
  bool ok = false;
  QTime from = TimeOfMs(t.ClipStartMs, ok);
  if (ok) DownloadFrom->setTime(from);
  QTime to = TimeOfMs(t.ClipEndMs, ok);
  if (ok) DownloadTo->setTime(to);

  // A category the list does not hold gives -1 and shows an empty box. The folder is not touched,
  // because it follows only a choice made by the user.
  CategoryComboBox->setCurrentIndex(ComboItemOfCategoryKey(t.CategoryText));
  if (t.ParentId != 0) SetEditable({CategoryComboBox}, false);
  AgentList->setEditText(Q(Trim(t.UserAgent)));
  Referer->setText(Q(Trim(t.Referer)));
  // A stored kind above 6 has no entry in the list and is shown as kind 0. Feeds are left out, or
  // their caption would be replaced by an item.
  if (!feed) SetStreamKindIndex(t.StreamKind <= 6 ? t.StreamKind : 0);

  DownToPathList->setEditText(Q(t.SaveDir));
  // The change handler does this too, but only if the text differs from the one already in the
  // box.
  ShowFreeSpace(DownToPathList, LabelFreeSpace);
  SaveAsName->setText(Q(t.SaveName));
  DownMemo->setPlainText(Q(t.Memo));
  // A stored count above 8 is cut by the change handler: 12 is shown as 8, and 8 is then what OK
  // reads.
  PellsQuan->setValue(t.ThreadCount);
  ZipPassword->setText(Q(t.ZipPassword));
  CBoxFromTrevisk->setChecked(t.FromTrevisk != 0);
  SetLoginState(t.UseAuthentication != 0, t.AuthName, t.AuthPassword);

  DownURL->setReadOnly(false);
  SetWhite(DownURL, true);
  setWindowTitle(ZipEntryName.empty() ? Q(TxtTaskProperties)
                                      : Q(TxtTaskProperties + " (" + TxtZipPreview + ": " + ZipEntryName + ")"));

  // A finished task is shown without its schedule, even if the schedule text is still stored.
  if (t.Percent == 100 || t.ScheduleText.empty()) {
    CheckAtOnceDownload->setChecked(false);
    CheckDownloadScheduler->setChecked(false);
    SetScheduleEnabled(false);
  } else {
    CheckDownloadScheduler->setChecked(true);
    SetScheduleEnabled(true);
    const std::string& s = t.ScheduleText;
    int y = 0, m = 0, d = 0;
    // Eight characters are cut into 4, 2 and 2 for year, month and day. Digits alone are not
    // enough: month 02 with day 31 fails QDate's check, and the picker then shows today instead.
    const bool dated = s.size() == 8 && TryStrToInt(s.substr(0, 4), y) && TryStrToInt(s.substr(4, 2), m) &&
                       TryStrToInt(s.substr(6, 2), d) && QDate(y, m, d).isValid();
    const QTime at = s.size() >= 14 ? QTime::fromString(Q(s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2)),
                                                        "HH:mm:ss")
                                    : QTime();
    SetScheduleDay(dated ? QDate(y, m, d) : QDate::currentDate(), at.isValid() ? at : QTime::currentTime());
  }

  MirrorURLList->clear();
  for (const TMirrorInfo& m : t.Mirrors) MirrorURLList->addTopLevelItem(new QTreeWidgetItem({Q(m.MirrorUrl)}));
  CBoxRealMediaStreamingResponse->setChecked(t.RealMediaStreamingResponse != 0);
}

void TAddDownTaskWin::ApplyStartDefaults() {
  // Login.
  SetLoginState(Defaultauthentication != 0, DefaultAuthName, DefaultAuthPassword);
  // Start.
  switch (RButDefaultDown) {
    case 1:
      CheckDownloadScheduler->setChecked(false);
      CheckAtOnceDownload->setChecked(true);
      SetScheduleEnabled(false);
      break;
    case 2: {
      CheckAtOnceDownload->setChecked(false);
      CheckDownloadScheduler->setChecked(true);
      SetScheduleEnabled(true);
      SetScheduleDay(QDate::currentDate(), QTime::currentTime());
      break;
    }
    default:
      CheckAtOnceDownload->setChecked(false);
      CheckDownloadScheduler->setChecked(false);
      SetScheduleEnabled(false);
      break;
  }
  // The box is hidden; it is loaded so that saving the defaults writes back the same value.
  CheckUseMultiProxyServer->setChecked(DefaultDownUseMultiProxyServer != 0);
}

void TAddDownTaskWin::ShowNewSingleTask() {
  SetNameAndFolderEnabled(true);
  CheckOptimalImageQuality->setChecked(true);
  Referer->clear();
  // Must come before the URL is set: for a Shoutcast address DownURLChange puts the Winamp agent
  // here, and a later default would overwrite it.
  AgentList->setEditText(AgentList->count() > 0 ? AgentList->itemText(0) : QString(kDefaultUserAgent));

  // Opened with no URL, the dialog offers what the clipboard holds. OpenedByClipboard means that
  // the opener has already delivered that text, so an empty one is not read a second time.
  if (OpenedByClipboard == 0 && InitialUrl.empty()) {
    try {
      InitialUrl = Trim(GetClipboardText());
    } catch (...) {
      InitialUrl.clear();
    }
  }

  SelectDefaultCategory(CategoryComboBox);

  // The old name is removed first, as the next line derives a new one through DownURLChange.
  // Clearing afterwards would lose it. With an empty URL no change signal comes and the name stays
  // empty.
  SaveAsName->clear();
  DownURL->setText(Q(InitialUrl));
  // Needed besides DownURLChange for the empty URL, where the text does not change and the handler
  // does not run.
  SetStreamKindIndex(StreamKindOfUrl(Trim(InitialUrl)));
  DownToPathList->setEditText(Q(DefaultDownToPath));
  ShowFreeSpace(DownToPathList, LabelFreeSpace);

  CBoxFromTrevisk->setChecked(false);
  DownMemo->setPlainText(Q(InitialMemo));
  ZipPassword->clear();
  AutoDownloadUrls->setChecked(AutoDownloadRAMURLs != 0);
  CheckSplitTagSongs->setChecked(SplitTagSongs != 0);
  // These values belong to one task and may be left over from an edited one, so a new task starts
  // without a clip range.
  CBoxtSaveFractionMedia->setChecked(false);
  DownloadFrom->setTime(QTime(0, 0, 0));
  DownloadTo->setTime(QTime(0, 0, 0));
  SetClipEnabled(false);

  ApplyStartDefaults();

  const std::string url = Trim(InitialUrl);
  // The comparison is exact, after trimming. A match sets the connection box to 1 instead of the
  // user's default; an empty converter address matches nothing, so an empty URL is not caught by
  // it.
  FixedConnCount = !ConverterDownloadUrl.empty() && url == ConverterDownloadUrl ? 1 : 0;
  PellsQuan->setValue(FixedConnCount != 0 ? FixedConnCount : DefaultPellsQuan);

  DownURL->setReadOnly(false);
  SetWhite(DownURL, true);
  setWindowTitle(Q(TxtAddUrls));
  CBoxRealMediaStreamingResponse->setChecked(false);
  MirrorURLList->clear();
}

void TAddDownTaskWin::AddListRow(const TUrlListRow& row) {
  auto* item = new QTreeWidgetItem;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(colStreams, row.Checked ? Qt::Checked : Qt::Unchecked);
  // Finds the caption for the row's image number. An image of -1 or one that is not in the table
  // leaves the Streams column empty.
  for (int k = 0; k < 7; ++k)
    if (row.Image >= 0 && kStreamKindImages[k] == row.Image) {
      item->setText(colStreams, kStreamKindCaptions[k]);
      break;
    }
  item->setText(colUrl, Q(row.Url));
  item->setText(colExtension, Q(row.Extension));
  item->setText(colInformation, Q(row.Information));
  item->setText(colName, Q(row.Name));
  item->setText(colZipName, Q(row.ZipName));
  // The number is kept as data because the column holds only the caption, and ListRows needs the
  // image itself.
  item->setData(colStreams, kImageRole, row.Image);
  item->setData(colStreams, kHasRangeRole, row.HasRange);
  // Stored as 64-bit values and read back with toLongLong, so offsets beyond 4 GiB survive the
  // trip through the item.
  item->setData(colStreams, kRangeStartRole, QVariant::fromValue<qlonglong>(row.RangeStart));
  item->setData(colStreams, kRangeEndRole, QVariant::fromValue<qlonglong>(row.RangeEnd));
  // Added last: an item outside a list emits no itemChanged, so setting up the texts and roles
  // triggers no recount. From here on the list owns the item.
  MultiUrlList->addTopLevelItem(item);
}

void TAddDownTaskWin::ShowUrlList() {
  Referer->clear();
  AgentList->setEditText(AgentList->count() > 0 ? AgentList->itemText(0) : QString(kDefaultUserAgent));
  FillCategoryCombo(MultiURLsCategoryComboBox);
  setWindowTitle(ZipEntryList == 1 ? Q(TxtAddUrls + "(" + TxtZipPreview + ")") : Q(TxtAddUrls));
  AddParamPage->setTabVisible(pgGeneral, false);
  AddParamPage->setTabVisible(pgMultiGeneral, true);
  AddParamPage->setCurrentWidget(AllUrlsSheet);
  // The selection signal is blocked while the list is rebuilt below, so the action would not be
  // disabled by itself.
  ButtUpdate->setEnabled(false);

  SelectDefaultCategory(MultiURLsCategoryComboBox);

  {
    // Without this block a change during the rebuild could start a recount of a half-filled list.
    // The count is made once, by MultiUrlListClick at the end.
    const QSignalBlocker block(MultiUrlList);
    MultiUrlList->clear();
    std::vector<TUrlListRow> rows;
    if (!CmdLineListFile.empty()) {
      std::string message;
      // A list file that can't be read is reported, and the dialog still opens so that the user
      // can close it.
      if (!UrlRowsFromFile(CmdLineListFile, rows, message)) ShowMessage(message);
    } else {
      rows = UrlRowsFromPending();
    }
    for (const TUrlListRow& r : rows) AddListRow(r);
  }

  // Set after the folder history was loaded in FormShow, which had put the newest text of its own
  // into the box.
  MultiDownToPathList->setEditText(Q(DefaultDownToPath));
  ShowFreeSpace(MultiDownToPathList, MultiLabelFreeSpace);
  ZipPassword->setText(Q(ZipEntryPassword));
  PellsQuan->setValue(DefaultPellsQuan);
  AutoDownloadUrls->setChecked(AutoDownloadRAMURLs != 0);
  CheckSplitTagSongs->setChecked(SplitTagSongs != 0);
  ApplyStartDefaults();
  MultiUrlListClick();
}

// --- Closing ---------------------------------------------------------------------------------------

void TAddDownTaskWin::FormClose() {
  {
    // The block keeps DownURLChange from deriving a name and kind from the empty text. Emptying
    // the field also makes sure that the same URL, offered again next time, counts as a change and
    // fills in the name.
    const QSignalBlocker block(DownURL);
    DownURL->clear();
  }
  OpenMode = 0;
  EditMode = 0;
  EditTaskIndex = 0;
  InitialUrl.clear();
  InitialMemo.clear();
  OpenedByClipboard = 0;
  ZipEntryList = 0;
  ZipEntryName.clear();
  ZipEntryPassword.clear();
  ZipRangeStart = 0;
  ZipRangeEnd = 0;
  CmdLineListFile.clear();
  Modified = 0;
  NameTyped = 0;
  FolderTyped = 0;
  FixedConnCount = 0;
  // 0 is the value that lets OK use the captured headers, so the resting value is -1 and the texts
  // are emptied with it. Otherwise headers caught for one URL could go into the next task.
  CapturedHeaderState = -1;
  for (std::string* s : {&CapturedUserAgent, &CapturedAccept, &CapturedAcceptLanguage, &CapturedAcceptEncoding,
                         &CapturedAcceptCharset, &CapturedKeepAlive, &CapturedCookie, &CapturedConnection,
                         &CapturedReferer})
    s->clear();
  // If a count of 1 were left here, FormShow would take the next opening for that pending URL. The
  // entries themselves stay in PendingUrls.
  PendingUrlCount = 0;
  if (AddDialogHooks.SetClipboardWatch) AddDialogHooks.SetClipboardWatch(true);
}

void TAddDownTaskWin::ButtCancelClick() {
  OpenedByClipboard = 0;
  reject();
}

// --- OK --------------------------------------------------------------------------------------------

std::vector<TUrlListRow> TAddDownTaskWin::ListRows() const {
  // The reverse of AddListRow: a value that a row must keep has to be added in both. The order is
  // that of the list, on which ButtFilterClick relies.
  std::vector<TUrlListRow> rows;
  for (int k = 0; k < MultiUrlList->topLevelItemCount(); ++k) {
    const QTreeWidgetItem* item = MultiUrlList->topLevelItem(k);
    TUrlListRow r;
    r.Checked = item->checkState(colStreams) == Qt::Checked;
    r.Url = S(item->text(colUrl));
    r.Extension = S(item->text(colExtension));
    r.Information = S(item->text(colInformation));
    r.Name = S(item->text(colName));
    r.ZipName = S(item->text(colZipName));
    r.Image = item->data(colStreams, kImageRole).toInt();
    r.HasRange = item->data(colStreams, kHasRangeRole).toBool();
    r.RangeStart = item->data(colStreams, kRangeStartRole).toLongLong();
    r.RangeEnd = item->data(colStreams, kRangeEndRole).toLongLong();
    rows.push_back(std::move(r));
  }
  return rows;
}

TAddDialogInput TAddDownTaskWin::GatherInput() const {
  TAddDialogInput in;
  in.OpenMode = OpenMode;
  in.EditMode = EditMode;
  in.EditTaskIndex = EditTaskIndex;
  in.Modified = Modified != 0;
  in.NameTyped = NameTyped != 0;
  // -1 for a feed, whose box shows a caption that is not an item.
  in.StreamKind = DownloadStreamFlag->currentIndex();
  in.Url = S(DownURL->text());
  // The two modes have their own category and folder boxes, so the mode decides which pair is
  // read. The other controls are shared by both.
  const bool single = OpenMode == 0;
  in.CategoryItem = single ? CategoryComboBox->currentIndex() : MultiURLsCategoryComboBox->currentIndex();
  in.Folder = S(single ? DownToPathList->currentText() : MultiDownToPathList->currentText());
  in.SaveAsName = S(SaveAsName->text());
  in.Memo = S(DownMemo->toPlainText());
  in.PellsQuan = PellsQuan->value();
  in.Authentication = authentication->isChecked();
  in.AuthName = S(AuthName->text());
  in.AuthPassword = S(AuthPassword->text());
  in.Scheduler = CheckDownloadScheduler->isChecked();
  in.PlanYear = PlanDownYear->value();
  in.PlanMonth = PlanDownMonth->value();
  in.PlanDay = PlanDownDay->value();
  in.Referer = S(Referer->text());
  in.UserAgent = S(AgentList->currentText());
  in.SaveClip = CBoxtSaveFractionMedia->isChecked();
  in.ClipStartMs = MsOfTime(DownloadFrom->time());
  in.ClipEndMs = MsOfTime(DownloadTo->time());
  in.ZipPassword = S(ZipPassword->text());
  in.FromTrevisk = CBoxFromTrevisk->isChecked();
  in.AtOnce = CheckAtOnceDownload->isChecked();
  in.AutoDownloadUrls = AutoDownloadUrls->isChecked();
  in.SplitTagSongs = CheckSplitTagSongs->isChecked();
  in.OptimalImageQuality = CheckOptimalImageQuality->isChecked();
  in.RealMediaStreamingResponse = CBoxRealMediaStreamingResponse->isChecked();
  for (int k = 0; k < MirrorURLList->topLevelItemCount(); ++k)
    in.Mirrors.push_back(S(MirrorURLList->topLevelItem(k)->text(0)));
  in.CapturedHeaderState = CapturedHeaderState;
  in.CapturedUserAgent = CapturedUserAgent;
  in.CapturedAccept = CapturedAccept;
  in.CapturedAcceptLanguage = CapturedAcceptLanguage;
  in.CapturedAcceptEncoding = CapturedAcceptEncoding;
  in.CapturedAcceptCharset = CapturedAcceptCharset;
  in.CapturedKeepAlive = CapturedKeepAlive;
  in.CapturedCookie = CapturedCookie;
  in.CapturedConnection = CapturedConnection;
  in.CapturedReferer = CapturedReferer;
  in.Rows = ListRows();
  in.ZipRangeStart = ZipRangeStart;
  in.ZipRangeEnd = ZipRangeEnd;
  return in;
}

void TAddDownTaskWin::ButtOKClick() {
  // A copy is taken before any work starts. Progress.ProcessMessages lets events run in between
  // and the dialog gets hidden, but the values being worked on can no longer change.
  const TAddDialogInput in = GatherInput();
  std::unique_ptr<TPleaseWaitWin> wait;
  TListProgress progress;
  progress.HideDialog = [this] { hide(); };
  // The window is created only when this hook is called. The other hooks must therefore cope with
  // an empty pointer, which is the case for a short list.
  progress.Show = [&wait] {
    wait = std::make_unique<TPleaseWaitWin>();
    wait->show();
  };
  progress.Position = [&wait](int percent) {
    if (wait) wait->PrecentGauge->setValue(percent);
  };
  progress.Close = [&wait] {
    if (wait) wait->close();
    wait.reset();
  };
  // The list is worked through on the main thread, so without this the progress window would
  // neither repaint nor react until the end.
  progress.ProcessMessages = [] { QCoreApplication::processEvents(); };

  const TOkResult r = AcceptAddDialog(in, progress);
  // When OK refuses the input, the result names the place to correct and the dialog stays open
  // with everything typed.
  if (r.Focus == TOkFocus::ClipPage) AddParamPage->setCurrentWidget(MediaClipSheet);
  if (r.Focus == TOkFocus::Url) DownURL->setFocus();
  if (r.Close) accept();
}

// --- Field handlers ------------------------------------------------------------------------------

void TAddDownTaskWin::PellsQuanExit() {
  // The working range is 1 to 8. Changing the value here calls PellsQuanChange again: 12 becomes
  // 8, the second call finds 8 within the limits, and it ends there.
  if (PellsQuan->value() < 1) PellsQuan->setValue(1);
  if (PellsQuan->value() > 8) PellsQuan->setValue(8);
}

void TAddDownTaskWin::PellsQuanChange() {
  Modified = 1;
  PellsQuanExit();
}

void TAddDownTaskWin::DownURLChange() {
  Modified = 1;
  // In an edited task the URL may be corrected without losing the stored name, stream kind and
  // agent. For a new task all that follows is derived again at every change of the address.
  if (EditMode != 0) return;
  const std::string url = Trim(S(DownURL->text()));
  SaveAsName->setText(Q(MakeFileNameFromUrl(url)));
  const int kind = StreamKindOfUrl(url);
  // The box is editable only while it shows a feed caption, and an index set then would replace
  // that caption.
  if (!DownloadStreamFlag->isEditable()) SetStreamKindIndex(kind);
  if (kind == skShoutcast) AgentList->setEditText(kWinampAgent);
}

void TAddDownTaskWin::DownloadStreamFlagEnter() {
  // Called when the box gets the focus, before a choice can be made. The signal for a choice comes
  // after the index has changed, too late to ask for the old kind.
  if (DownloadStreamFlag->currentIndex() >= 0) LastStreamKind = static_cast<uint8_t>(DownloadStreamFlag->currentIndex());
}

void TAddDownTaskWin::DownloadStreamFlagChange() {
  Modified = 1;
  const int kind = DownloadStreamFlag->currentIndex();
  const TKindCheckResult r = CheckStreamKindChoice(kind, S(DownURL->text()));
  if (r.Result == TKindCheck::FlvPrompt) {
    TPromptWin prompt(this);
    prompt.PromptMemo->setPlainText(Q(r.Text));
    prompt.HelpUrl = FlvHelpUrl;
    prompt.ButtHelp->setEnabled(!FlvHelpUrl.empty());
    prompt.exec();
    // Puts back the remembered kind. Setting the index in code does not emit activated, so the
    // refused choice is not checked again.
    SetStreamKindIndex(LastStreamKind);
    return;
  }
  if (r.Result == TKindCheck::Message) {
    ShowMessage(r.Text);
    SetStreamKindIndex(LastStreamKind);
    return;
  }
  if (r.SetWinampAgent) AgentList->setEditText(kWinampAgent);
  // Only an accepted kind is remembered, so it becomes the one to return to after a later refusal.
  LastStreamKind = static_cast<uint8_t>(kind);
}

void TAddDownTaskWin::SelectFolder(QComboBox* folder, QLabel* label) {
  std::string start = Trim(S(folder->currentText()));
  // A blank box opens the chooser at the default folder. The chosen path is stored with a trailing
  // delimiter, so "/home/u" becomes "/home/u/"; cancelling leaves the box untouched.
  if (start.empty()) start = DefaultDownToPath;
  std::string chosen = start;
  if (!BrowseForFolder(this, chosen, TxtSelectFolder, "", 0)) return;
  folder->setEditText(Q(IncludeTrailingPathDelimiter(chosen)));
  ShowFreeSpace(folder, label);
}

void TAddDownTaskWin::ButtSelectFolderClick() { SelectFolder(DownToPathList, LabelFreeSpace); }
void TAddDownTaskWin::MultiButtSelectFolderListClick() { SelectFolder(MultiDownToPathList, MultiLabelFreeSpace); }

void TAddDownTaskWin::DownToPathListChange() {
  Modified = 1;
  // Set by any change of the text, including a folder put in by a category choice or a button, and
  // not by typing alone. FormShow resets it after its own filling.
  FolderTyped = 1;
  ShowFreeSpace(DownToPathList, LabelFreeSpace);
}

void TAddDownTaskWin::MultiDownToPathListChange() {
  Modified = 1;
  FolderTyped = 1;
  ShowFreeSpace(MultiDownToPathList, MultiLabelFreeSpace);
}

void TAddDownTaskWin::CleanFolderBox(QComboBox* folder) {
  const std::string text = S(folder->currentText());
  // A blank box is left blank; cleaning it is not allowed to turn it into a path.
  if (Trim(text).empty()) return;
  const std::string cleaned = CleanFolderText(text);
  // A text such as "/home/u//dl" comes back as "/home/u/dl/" and marks the dialog as modified. A
  // clean text is not set again, as that would move the cursor to the end.
  if (cleaned != text) folder->setEditText(Q(cleaned));
}

void TAddDownTaskWin::DownToPathListExit() { CleanFolderBox(DownToPathList); }
void TAddDownTaskWin::MultiDownToPathListExit() { CleanFolderBox(MultiDownToPathList); }

void TAddDownTaskWin::SaveAsNameExit() {
  const std::string text = S(SaveAsName->text());
  // Forbidden characters are dropped and not replaced: "a:b?.mp3" becomes "ab.mp3".
  const std::string cleaned = CleanSaveAsName(text);
  if (cleaned != text) SaveAsName->setText(Q(cleaned));
}

void TAddDownTaskWin::FolderOfCategory(QComboBox* combo, QComboBox* folder, bool guarded) {
  const int item = combo->currentIndex();
  if (item < 0) return;
  // guarded is true for a change of the category and false for the "Default" buttons. While a task
  // is edited, a new category leaves its folder alone; the button still fetches the category's
  // folder.
  if (guarded && EditMode != 0) return;
  try {
    // The first item stands for the general default folder and does not go through the map.
    if (item == 0) {
      folder->setEditText(Q(DefaultDownToPath));
      return;
    }
    // The map turns an item index into a 1-based category id: if item 3 maps to 5, the folder is
    // that of FileCategories[4]. Both bounds are tested because the map and the categories are
    // separate lists. Without a match the button falls back to the default folder, while a
    // category change leaves the box as it is.
    if (item < static_cast<int>(CategoryComboMap.size()) && CategoryComboMap[item] > 0 &&
        CategoryComboMap[item] <= static_cast<int>(FileCategories.size())) {
      folder->setEditText(Q(FileCategories[CategoryComboMap[item] - 1].FolderPath));
    } else if (!guarded) {
      folder->setEditText(Q(DefaultDownToPath));
    }
  } catch (...) {
    if (!guarded) folder->setEditText(Q(DefaultDownToPath));
  }
}

void TAddDownTaskWin::CategoryComboBoxChange() {
  Modified = 1;
  FolderOfCategory(CategoryComboBox, DownToPathList, true);
}

void TAddDownTaskWin::MultiURLsCategoryComboBoxChange() {
  Modified = 1;
  FolderOfCategory(MultiURLsCategoryComboBox, MultiDownToPathList, true);
}

void TAddDownTaskWin::DefaultDirClick() { FolderOfCategory(CategoryComboBox, DownToPathList, false); }
void TAddDownTaskWin::MultiGetDirOfCategoryClick() {
  FolderOfCategory(MultiURLsCategoryComboBox, MultiDownToPathList, false);
}

void TAddDownTaskWin::authenticationClick() {
  Modified = 1;
  const bool on = authentication->isChecked();
  for (QLineEdit* e : {AuthName, AuthPassword}) {
    // Switching the login off locks the fields but keeps their text, so a tick removed by mistake
    // costs nothing.
    e->setReadOnly(!on);
    SetWhite(e, on);
  }
}

void TAddDownTaskWin::CheckDownloadSchedulerClick() {
  Modified = 1;
  if (CheckDownloadScheduler->isChecked()) {
    // Scheduling and starting at once exclude each other. Unticking the other box runs its
    // handler, which then finds it off and does nothing more, so the two do not call each other
    // endlessly. Both may be off together.
    CheckAtOnceDownload->setChecked(false);
    SetScheduleEnabled(true);
  } else {
    SetScheduleEnabled(false);
  }
}

void TAddDownTaskWin::CheckAtOnceDownloadClick() {
  Modified = 1;
  if (CheckAtOnceDownload->isChecked()) {
    CheckDownloadScheduler->setChecked(false);
    SetScheduleEnabled(false);
  }
}

void TAddDownTaskWin::CBoxtSaveFractionMediaClick() {
  Modified = 1;
  SetClipEnabled(CBoxtSaveFractionMedia->isChecked());
}

void TAddDownTaskWin::MultiUrlListClick() {
  LabelSelectedCount->setText(Q("Selected: " + IntToStr(CheckedUrlCount(ListRows()))));
}

// --- Openers ----------------------------------------------------------------------------------------

TAddDownTaskWin* EnsureAddDownTaskWin() {
  // Made without a parent, so no other window deletes it; FreeAddDownTaskWin has to do that.
  if (AddDownTaskWin == nullptr) AddDownTaskWin = new TAddDownTaskWin;
  return AddDownTaskWin;
}

void FreeAddDownTaskWin() {
  delete AddDownTaskWin;
  // The null lets a later EnsureAddDownTaskWin build a new dialog instead of using the deleted
  // one.
  AddDownTaskWin = nullptr;
}

void PrepareAddTaskDialog(TAddDownTaskWin& w) {
  // InitialUrl is not set here. FormClose left it empty, which makes ShowNewSingleTask look at the
  // clipboard.
  w.OpenMode = 0;
  w.EditMode = 0;
  w.ZipEntryList = 0;
  w.ZipEntryName.clear();
  w.ZipEntryPassword.clear();
  w.ZipRangeStart = 0;
  w.ZipRangeEnd = 0;
  w.Modified = 0;
  w.CapturedHeaderState = -1;
}

void ShowAddTaskDialog() {
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  // An open dialog is only brought to the front. Preparing it again would change its mode under
  // the user's input, and exec() is not meant to be entered twice.
  if (w.isVisible()) {
    w.raise();
    w.activateWindow();
    return;
  }
  PrepareAddTaskDialog(w);
  w.exec();
}

void PrepareTaskProperties(TAddDownTaskWin& w, int taskIndex) {
  const DownTaskInfo& t = Task(taskIndex);
  w.OpenMode = 0;
  w.EditMode = 1;
  w.EditTaskIndex = taskIndex;
  w.InitialUrl = t.URL;
  // A task made from an archive entry names that entry here; it appears in the window title and
  // keeps FormShow from taking a pending URL in its place.
  w.ZipEntryName = t.ZipMemberName;
  // The whole 64-bit range: an archive past 4 GiB keeps its entries' offsets.
  w.ZipRangeStart = t.ClipStartMs;
  w.ZipRangeEnd = t.ClipEndMs;
  w.ZipEntryList = 0;
  w.CapturedHeaderState = -1;
}

void ShowTaskPropertiesDialog(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  // Returns without a message. EditMode and EditTaskIndex are read again at OK, so changing them
  // in an open dialog would send its input to another task.
  if (w.isVisible()) return;
  PrepareTaskProperties(w, taskIndex);
  w.exec();
}

void PrepareUrlListDialog(TAddDownTaskWin& w, uint8_t zipEntryList) {
  // The rows are not given here: ShowUrlList takes them from PendingUrls, or from CmdLineListFile
  // when that is set, so the caller has to fill one of them first.
  w.OpenMode = 2;
  w.EditMode = 0;
  w.EditTaskIndex = 0;
  w.ZipEntryList = zipEntryList;
  w.CapturedHeaderState = -1;
}

void ShowUrlListDialog(uint8_t zipEntryList) {
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  if (w.isVisible()) return;
  PrepareUrlListDialog(w, zipEntryList);
  w.exec();
}

void PrepareCaughtUrlDialog(TAddDownTaskWin& w, const std::string& url, const std::string& text) {
  NotifyWinInfo e;
  e.Text1 = url;
  e.Text4 = text;
  // The caught URL takes the same road as other pending ones: FormShow sees a count of 1 and
  // copies both texts into InitialUrl and InitialMemo. What was pending before is replaced.
  PendingUrls.assign(1, e);
  PendingUrlCount = 1;
  w.OpenMode = 0;
  w.EditMode = 0;
  w.EditTaskIndex = 0;
  w.ZipEntryList = 0;
  // FormShow ignores the pending URL while an entry name is set, so it must be empty here.
  w.ZipEntryName.clear();
  w.CapturedHeaderState = -1;
}

void ShowCaughtUrlDialog(const std::string& url, const std::string& text) {
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  if (w.isVisible()) return;
  PrepareCaughtUrlDialog(w, url, text);
  w.exec();
}

void PrepareClipboardDialog(TAddDownTaskWin& w, const std::string& clipboardText) {
  w.OpenMode = 0;
  w.EditMode = 0;
  w.EditTaskIndex = 0;
  w.ZipEntryList = 0;
  w.InitialUrl = Trim(clipboardText);
  w.InitialMemo.clear();
  // Tells ShowNewSingleTask not to read the clipboard itself; the text was already handed over,
  // even if it is empty.
  w.OpenedByClipboard = 1;
  w.CapturedHeaderState = -1;
}

void ShowClipboardDialog(const std::string& clipboardText) {
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  if (w.isVisible()) {
    // A dialog already open only receives the new URL.
    w.DownURL->setText(QString::fromStdString(Trim(clipboardText)));
    return;
  }
  PrepareClipboardDialog(w, clipboardText);
  w.exec();
}

void PrepareZipEntriesDialog(TAddDownTaskWin& w, const std::string& entryName, const std::string& password,
                             int64_t rangeStart, int64_t rangeEnd) {
  // Called first for the list mode and its resets; the entry's own values are added after it. A
  // name that is not empty keeps the list page even when just one URL is pending.
  PrepareUrlListDialog(w, 1);
  w.ZipEntryName = entryName;
  w.ZipEntryPassword = password;
  w.ZipRangeStart = rangeStart;
  w.ZipRangeEnd = rangeEnd;
}

void ShowZipEntriesDialog(const std::string& entryName, const std::string& password, int64_t rangeStart,
                          int64_t rangeEnd) {
  TAddDownTaskWin& w = *EnsureAddDownTaskWin();
  if (w.isVisible()) return;
  PrepareZipEntriesDialog(w, entryName, password, rangeStart, rangeEnd);
  w.exec();
}

// --- Presets and the site manager ----------------------------------------------------------------

void TAddDownTaskWin::SaveToDefaultClick() {
  const bool single = OpenMode == 0;
  QComboBox* folderBox = single ? DownToPathList : MultiDownToPathList;
  QComboBox* categoryBox = single ? CategoryComboBox : MultiURLsCategoryComboBox;
  const std::string folder = folderBox->currentText().toStdString();
  const bool login = authentication->isChecked();
  const bool scheduled = CheckDownloadScheduler->isChecked();
  // Built from three independent boxes, so it may be invalid, for example for day 31 in month 2.
  const QDate day(PlanDownYear->value(), PlanDownMonth->value(), PlanDownDay->value());
  const QTime at = PlanDownTime->time();
  // Each preset is set together with its key; the file is made when it is missing.
  std::vector<std::pair<SettingId, std::function<void()>>> steps = {
      {SettingId::DefaultCategoryTree,
       [&] { DefaultCategoryTree = std::to_string(CategoryIdOfComboItem(categoryBox->currentIndex())); }},
      {SettingId::DefaultDownToPath,
       [&] {
         const std::string trimmed = Trim(folder);
         DefaultDownToPath = !trimmed.empty() && trimmed.back() == '/' ? trimmed : folder + "/";
       }},
      {SettingId::DefaultPellsQuan, [&] { DefaultPellsQuan = PellsQuan->value(); }},
  };
  // Saving from the list mode leaves these two presets as they are.
  if (single) {
    steps.push_back({SettingId::SplitTagSongs, [&] { SplitTagSongs = CheckSplitTagSongs->isChecked() ? 1 : 0; }});
    steps.push_back(
        {SettingId::AutoDownloadRAMURLs, [&] { AutoDownloadRAMURLs = AutoDownloadUrls->isChecked() ? 1 : 0; }});
  }
  steps.push_back({SettingId::Defaultauthentication, [&] { Defaultauthentication = login ? 1 : 0; }});
  // Without a login the stored name and password are emptied, also when the greyed fields still
  // show some text.
  steps.push_back({SettingId::DefaultAuthName, [&] { DefaultAuthName = login ? AuthName->text().toStdString() : ""; }});
  steps.push_back(
      {SettingId::DefaultAuthPassword, [&] { DefaultAuthPassword = login ? AuthPassword->text().toStdString() : ""; }});
  // 2 for the scheduler, 1 for starting at once, 0 for neither; ApplyStartDefaults reads the same
  // numbers.
  steps.push_back({SettingId::RButDefaultDown,
                   [&] { RButDefaultDown = scheduled ? 2 : (CheckAtOnceDownload->isChecked() ? 1 : 0); }});
  // An invalid day gives an empty text from toString, the same as no schedule.
  steps.push_back({SettingId::DefaultPlanDownDate,
                   [&] { DefaultPlanDownDate = scheduled ? day.toString("yyyyMMdd").toStdString() : ""; }});
  steps.push_back({SettingId::DefaultPlanDownTime, [&] {
                     std::string text;
                     if (scheduled) {
                       text = day.toString("yyyy-MM-dd").toStdString();
                       // Midnight is written as the date alone, without a time part.
                       if (at != QTime(0, 0, 0)) text += " " + at.toString("HH:mm:ss").toStdString();
                     }
                     DefaultPlanDownTime = text;
                   }});
  steps.push_back({SettingId::DefaultDownUseMultiProxyServer,
                   [&] { DefaultDownUseMultiProxyServer = CheckUseMultiProxyServer->isChecked() ? 1 : 0; }});
  // A settings file that cannot be written is reported; the dialog stays as it is.
  SetAndWriteSettings(steps);
}

void TAddDownTaskWin::ButtAddSiteManagerClick() {
  const std::string url = Trim(DownURL->text().toStdString());
  // Refused before the options window is created, so a wrong address costs only the message.
  if (!SiteButtonAcceptsUrl(url)) {
    ShowMessage(TxtUrlError);
    return;
  }
  EnsureVKPropertiesWin();
  // The site is handed over in this global, as the call that opens the options has no parameter
  // for it.
  SiteToAdd = SiteOfUrl(url);
  ShowOptionsDialog(3, true);
}

void TAddDownTaskWin::Button1Click() {
  const std::string url = Trim(DownURL->text().toStdString());
  const std::string refusal = CheckerUrlRefusal(url, false);
  // An empty refusal means that the address is accepted; otherwise the text is the message to
  // show.
  if (!refusal.empty()) {
    ShowMessage(refusal);
    return;
  }
  ShowMediaChecker(this, url);
}

// --- The URL-list page's editors ------------------------------------------------------------------

void TAddDownTaskWin::MultiUrlListChange() { ButtUpdate->setEnabled(!MultiUrlList->selectedItems().isEmpty()); }

void TAddDownTaskWin::ButtFilterClick() {
  TFilterWin filter(this);
  filter.Rows = ListRows();
  if (filter.exec() != QDialog::Accepted) return;
  // Passes runs parallel to the rows handed over above. The filter only sets ticks and removes
  // nothing, and rows beyond the end of Passes keep their tick.
  for (int k = 0; k < MultiUrlList->topLevelItemCount() && k < static_cast<int>(filter.Passes.size()); ++k)
    MultiUrlList->topLevelItem(k)->setCheckState(colStreams, filter.Passes[k] ? Qt::Checked : Qt::Unchecked);
  MultiUrlListClick();
}

void TAddDownTaskWin::ButtUpdateClick() {
  const QList<QTreeWidgetItem*> selected = MultiUrlList->selectedItems();
  // The list allows several selected rows, and the action is enabled for them too, but the editor
  // handles exactly one.
  if (selected.size() != 1) return;
  QTreeWidgetItem* row = selected.front();
  TMultiUrlDownloadUpdateWin editor(this);
  // The choices are copied together with their image data from the dialog's own box, so the editor
  // offers the same kinds in the same order and an index means the same in both.
  for (int k = 0; k < DownloadStreamFlag->count(); ++k)
    editor.DownloadStreamFlag->addItem(DownloadStreamFlag->itemText(k), DownloadStreamFlag->itemData(k));
  const int image = row->data(colStreams, kImageRole).toInt();
  for (int k = 0; k < 6; ++k)
    if (kStreamKindImages[k] == image) {
      editor.DownloadStreamFlag->setCurrentIndex(k);
      break;
    }
  editor.Url->setText(row->text(colUrl));
  editor.Memo->setText(row->text(colInformation));
  editor.LocalFile->setText(row->text(colName));
  if (editor.exec() != QDialog::Accepted) return;
  row->setText(colUrl, editor.Url->text().trimmed());
  row->setText(colInformation, editor.Memo->text().trimmed());
  row->setText(colName, editor.LocalFile->text().trimmed());
  const int kind = editor.DownloadStreamFlag->currentIndex();
  if (kind >= 0 && kind < 6) {
    // Image and caption are stored together, since ListRows returns the image while the user sees
    // the caption.
    row->setData(colStreams, kImageRole, kStreamKindImages[kind]);
    row->setText(colStreams, kStreamKindCaptions[kind]);
  }
}

// --- The mirror page --------------------------------------------------------------------------------

void TAddDownTaskWin::MirrorURLListChange() {
  const bool any = !MirrorURLList->selectedItems().isEmpty();
  // Covers both ways: the buttons are enabled by a selection and disabled again when it goes away.
  ButtUpdateMirrorURL->setEnabled(any);
  ButtDeleteMirrorURL->setEnabled(any);
}

void TAddDownTaskWin::ButtAddMirrorURLClick() {
  TMirrorURLWindow w(this);
  w.UpdateMode = 0;
  // The URLs already listed go along for the editor's duplicate test.
  for (int k = 0; k < MirrorURLList->topLevelItemCount(); ++k)
    w.Listed.push_back(S(MirrorURLList->topLevelItem(k)->text(0)));
  if (w.exec() != QDialog::Accepted) return;
  // The row is added only after the editor was accepted, and the list takes ownership of it.
  MirrorURLList->addTopLevelItem(new QTreeWidgetItem({w.URLEdit->text().trimmed()}));
}

void TAddDownTaskWin::ButtUpdateMirrorURLClick() {
  const QList<QTreeWidgetItem*> selected = MirrorURLList->selectedItems();
  if (selected.isEmpty()) return;
  // The current row can be unselected, since the two states are kept apart in Qt. It is used only
  // if it is selected too, otherwise the first selected row is taken.
  QTreeWidgetItem* row = MirrorURLList->currentItem() && MirrorURLList->currentItem()->isSelected()
                             ? MirrorURLList->currentItem()
                             : selected.front();
  TMirrorURLWindow w(this);
  w.UpdateMode = 1;
  // The selected row takes part in the duplicate test too.
  for (int k = 0; k < MirrorURLList->topLevelItemCount(); ++k)
    w.Listed.push_back(S(MirrorURLList->topLevelItem(k)->text(0)));
  w.URLEdit->setText(row->text(0).trimmed());
  if (w.exec() != QDialog::Accepted) return;
  // The row is changed in place, so the mirrors keep their order.
  row->setText(0, w.URLEdit->text().trimmed());
}
