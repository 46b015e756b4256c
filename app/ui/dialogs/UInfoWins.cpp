/*
 * Builds the program's small information dialogs and fills them from fixed texts, files of the
 * program folder or a row handed in by the caller. The history and news windows read their file
 * again on each show event, and show a note naming the file when it does not exist. Web pages are
 * opened by key through OpenMakerPage, so no address appears here. The news window is the only one
 * with real logic: it builds a tree from the file's sections and keeps circular parent links out
 * of it.
 */
#include "app/ui/dialogs/UInfoWins.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "app/core/ProgramStart.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "app/ui/dialogs/MakerPages.h"
#include "app/ui/feeds/SafeTextBrowser.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Strings.h"

namespace {

// Reads the bytes as UTF-8, unlike ProgramFolderText, which decodes a file in the system's local
// encoding.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A text file of the program folder; a missing or unreadable one gives an empty text.
QString ProgramFolderText(const char* name) {
  // The name is appended as it is, so AppDir() has to end in a path separator.
  const std::string path = AppDir() + name;
  if (!FileExists(path)) return {};
  try {
    // Binary mode hands over the bytes unchanged, line ends included. A file that exists but
    // cannot be opened yields no characters, so the result is empty without an exception.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QString::fromLocal8Bit(QByteArray::fromStdString(text));
  } catch (...) {
    return {};
  }
}

}  // namespace

// --- TStrevantAboutWin --------------------------------------------------------------------------------

TStrevantAboutWin::TStrevantAboutWin(QWidget* parent) : QDialog(parent) {
  setObjectName("StrevantAboutWin");
  setWindowTitle("About Strevant");
  auto* l = new QVBoxLayout(this);
  auto* title = new QLabel("<b>Strevant</b>", this);
  title->setObjectName("AboutBanner");
  VersionLabel = new QLabel("Version: 3.29", this);
  VersionLabel->setObjectName("VersionLabel");
  auto* notice = new QLabel("A media downloader and stream recorder.", this);
  notice->setObjectName("NoticeLabel");
  ButtOK = NamedButton(this, "ButtOK", "OK");
  // Makes Enter close the box through OK, although Help comes first in the button row.
  ButtOK->setDefault(true);
  ButtHelp = NamedButton(this, "ButtHelp", "Help");
  connect(ButtOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtHelp, &QPushButton::clicked, this, [this] { ButtHelpClick(); });
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ButtHelp);
  row->addWidget(ButtOK);
  l->addWidget(title);
  l->addWidget(VersionLabel);
  l->addWidget(notice);
  l->addLayout(row);
}

void TStrevantAboutWin::ButtHelpClick() { OpenMakerPage("SupportPageUrl"); }

// --- TVKAboutWin ------------------------------------------------------------------------------------

TVKAboutWin::TVKAboutWin(QWidget* parent) : QDialog(parent) {
  setObjectName("VKAboutWin");
  setWindowTitle("About");
  auto* l = new QVBoxLayout(this);
  EditionLabel = new QLabel(this);
  EditionLabel->setObjectName("EditionLabel");
  NoticeText = ReadOnlyMemo(this, "NoticeText");
  // The order of the tabs is fixed by the addTab calls below: index 0 is English and 1 is Chinese.
  // FormShow shows, hides and selects tabs by these numbers.
  HistoryTabs = new QTabWidget(this);
  HistoryTabs->setObjectName("HistoryTabs");
  // Created with the tab widget as parent; addTab then takes the memo over as a page.
  EnglishHistory = ReadOnlyMemo(HistoryTabs, "EnglishHistory");
  ChineseHistory = ReadOnlyMemo(HistoryTabs, "ChineseHistory");
  HistoryTabs->addTab(EnglishHistory, "Version History");
  HistoryTabs->addTab(ChineseHistory, "Version History (Chinese)");
  HistorySourceNote = new QLabel(this);
  HistorySourceNote->setObjectName("HistorySourceNote");
  HistorySourceNote->setWordWrap(true);
  HistorySourceNote->hide();
  Label2 = NamedButton(this, "Label2", "Home page");
  Label2->setFlat(true);
  ButtClose = NamedButton(this, "ButtClose", "Close");
  connect(Label2, &QPushButton::clicked, this, [this] { Label2Click(); });
  connect(ButtClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(Label2);
  row->addStretch();
  row->addWidget(ButtClose);
  l->addWidget(EditionLabel);
  l->addWidget(NoticeText);
  l->addWidget(HistoryTabs, 1);
  l->addWidget(HistorySourceNote);
  l->addLayout(row);
}

// The contents are set before the base class handles the event. A history file put in place while
// the program runs is picked up the next time the window opens.
void TVKAboutWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TVKAboutWin::FormShow() {
  EditionLabel->setText("(Ultimate version)");
  NoticeText->setPlainText(
      "Strevant downloads files and records streams that you are allowed to save.\n\n"
      "Respect the rights of the authors of what you download.");
  // The language comes from the system's locale, not from a setting of the program.
  const bool chinese = QLocale::system().language() == QLocale::Chinese;
  HistoryTabs->setTabVisible(0, !chinese);
  HistoryTabs->setTabVisible(1, chinese);
  // Both memos are emptied first, so the hidden one holds no text after the chosen one is filled.
  EnglishHistory->clear();
  ChineseHistory->clear();
  // On a Chinese desktop VKVersionHistory_CN.txt goes to the memo of tab 1; any other language
  // puts VKVersionHistory_EN.txt in tab 0.
  const char* file = chinese ? "VKVersionHistory_CN.txt" : "VKVersionHistory_EN.txt";
  (chinese ? ChineseHistory : EnglishHistory)->setPlainText(ProgramFolderText(file));
  // Chosen explicitly, after the visibility changes, so that the current tab does not depend on
  // which one was shown before.
  HistoryTabs->setCurrentIndex(chinese ? 1 : 0);
  // The memo stays empty without the file; the window says where the history would come from.
  const std::string path = AppDir() + file;
  // The text is set in either case and only its visibility depends on the file. An existing file
  // without content leaves the memo empty and the note hidden.
  HistorySourceNote->setText(Q("The version history comes from the file " + path + ", which is not there."));
  HistorySourceNote->setVisible(!FileExists(path));
}

void TVKAboutWin::Label2Click() { OpenMakerPage("HomePageUrl"); }

// --- TOrlentiDirectWin --------------------------------------------------------------------------------

namespace {
constexpr int kNewsMinWidth = 350;
constexpr int kNewsMinHeight = 270;
// The data role under which an entry of the tree carries its news text; LoadNewsFile writes it and
// NewsTreeChange reads it.
constexpr int kNewsTextRole = Qt::UserRole;
}  // namespace

TOrlentiDirectWin::TOrlentiDirectWin(QWidget* parent) : QDialog(parent) {
  setObjectName("OrlentiDirectWin");
  setWindowTitle("News");
  auto* split = new QSplitter(this);
  NewsTree = new QTreeWidget(split);
  NewsTree->setObjectName("NewsTree");
  NewsTree->setHeaderHidden(true);
  NewsText = new TSafeTextBrowser(split);
  NewsText->setObjectName("NewsText");
  // Index 1 is the news text, which takes the extra width when the window grows; the tree keeps
  // its own.
  split->setStretchFactor(1, 1);
  NewsSourceNote = new QLabel(this);
  NewsSourceNote->setObjectName("NewsSourceNote");
  NewsSourceNote->setWordWrap(true);
  NewsSourceNote->hide();
  auto* l = new QVBoxLayout(this);
  l->addWidget(split, 1);
  l->addWidget(NewsSourceNote);
  connect(NewsTree, &QTreeWidget::currentItemChanged, this, [this] { NewsTreeChange(); });
  resize(520, 360);
}

void TOrlentiDirectWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

// Pushes a window that became too small back to the minimum, each side by itself: 300 x 400
// becomes 350 x 400. The inner resize raises another resize event, and as both sides then reach
// the minimum, that one asks for no further change.
void TOrlentiDirectWin::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  const QSize s = e->size();
  if (s.width() < kNewsMinWidth || s.height() < kNewsMinHeight)
    resize(std::max(s.width(), kNewsMinWidth), std::max(s.height(), kNewsMinHeight));
}

void TOrlentiDirectWin::FormShow() { LoadNewsFile(AppDir() + "news.ini"); }

// Works in two passes: first an item is made for each section, then the items are linked. A
// "Parent" key may therefore name a section that comes later in the file.
void TOrlentiDirectWin::LoadNewsFile(const std::string& path) {
  NewsTree->clear();
  NewsText->clear();
  // The tree stays empty without the file; the window says where the news would come from.
  NewsSourceNote->setText(Q("The news come from the file " + path + ", which is not there."));
  NewsSourceNote->setVisible(!FileExists(path));
  if (!FileExists(path)) return;
  try {
    TMemIniFile ini(path);
    const std::vector<std::string> sections = ini.ReadSections();
    std::map<std::string, QTreeWidgetItem*> bySection;
    std::map<std::string, std::string> parentOf;
    for (const std::string& section : sections) {
      // The item belongs to no tree yet; the linking loop below gives it its owner, either a
      // parent item or the tree itself.
      auto* item = new QTreeWidgetItem;
      // The section's name is the default value, so an entry without a "Title" key still has a
      // caption.
      item->setText(0, Q(Trim(ini.ReadString(section, "Title", section))));
      item->setData(0, kNewsTextRole, Q(ini.ReadString(section, "Text", "")));
      bySection[section] = item;
      parentOf[section] = Trim(ini.ReadString(section, "Parent", ""));
    }
    // A parent that is missing, or one whose own parents lead back to the entry, puts the entry
    // at the top.
    auto usableParent = [&](const std::string& section) -> QTreeWidgetItem* {
      const std::string& parent = parentOf[section];
      // Follows the parent names upwards from the entry. If A names B and B names A, the walk from
      // A goes to B and back to A, so A goes to the top, and by the same path B does too.
      std::string up = parent;
      // The limit ends a walk that runs into a circle the entry is not part of. With C under A,
      // and A and B naming each other, the walk from C never meets C; it runs out of steps, and C
      // is placed under A.
      for (size_t steps = 0; steps <= sections.size(); ++steps) {
        // An entry that names itself as parent is caught here on the first step.
        if (up == section) return nullptr;
        const auto next = parentOf.find(up);
        // The walk ends at a name without a section or at an entry without a parent: there is no
        // circle on this path.
        if (next == parentOf.end() || next->second.empty()) break;
        up = next->second;
      }
      const auto p = bySection.find(parent);
      // An empty or unknown parent name finds no item, and the null result sends the entry to the
      // top level.
      return p == bySection.end() ? nullptr : p->second;
    };
    for (const std::string& section : sections) {
      // Items are attached in the order of the section list, so entries under the same parent keep
      // that order.
      QTreeWidgetItem* item = bySection[section];
      if (QTreeWidgetItem* parent = usableParent(section)) parent->addChild(item);
      else NewsTree->addTopLevelItem(item);
    }
    // Expanding works on the items present at the time of the call, so it has to follow the
    // linking.
    NewsTree->expandAll();
  } catch (...) {
    // An unreadable file shows no news.
  }
}

// Without a current item, as in an emptied tree, the text pane is cleared. The entry's text is
// handed over as HTML, so markup in the news file takes effect.
void TOrlentiDirectWin::NewsTreeChange() {
  QTreeWidgetItem* item = NewsTree->currentItem();
  NewsText->setHtml(item ? item->data(0, kNewsTextRole).toString() : QString());
}

// --- THowDownloadRTMPEWin ---------------------------------------------------------------------------

THowDownloadRTMPEWin::THowDownloadRTMPEWin(QWidget* parent) : QDialog(parent) {
  setObjectName("HowDownloadRTMPEWin");
  setWindowTitle("How to download RTMPE");
  Memo1 = ReadOnlyMemo(this, "Memo1");
  Memo1->setPlainText(
      "The sniffer finds rtmpe:// addresses, but an rtmpe:// stream is encrypted: Strevant does not "
      "download copy-protected content.\n\n"
      "Where you have the right to save such a stream, an outside RTMP dump tool (for example "
      "rtmpdump) can record it with the address shown in the list.");
  Button1 = NamedButton(this, "Button1", "More details");
  // Kept in a local variable because no other method needs it; the dialog owns the button as its
  // parent.
  auto* close = NamedButton(this, "ButtClose", "Close");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(Button1);
  row->addStretch();
  row->addWidget(close);
  l->addWidget(Memo1);
  l->addLayout(row);
}

// The argument is the key of a page, not its address.
void THowDownloadRTMPEWin::Button1Click() { OpenMakerPage("RtmpeHelpPageUrl"); }

// --- TURLPropertiesWin ------------------------------------------------------------------------------

TURLPropertiesWin::TURLPropertiesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("URLPropertiesWin");
  setWindowTitle("Properties");
  auto* form = new QFormLayout;
  EditName = ReadOnlyLine(this, form, "EditName", "File Name");
  EditURL = ReadOnlyLine(this, form, "EditURL", "URL");
  EditContentType = ReadOnlyLine(this, form, "EditContentType", "Content Type");
  EditStatus = ReadOnlyLine(this, form, "EditStatus", "Status");
  EditReferer = ReadOnlyLine(this, form, "EditReferer", "Referer");
  EditLocation = ReadOnlyLine(this, form, "EditLocation", "Location");
  // ReadOnlyMemo is not given the form, so unlike the lines above the cookie field needs a row of
  // its own added below.
  EditCookie = ReadOnlyMemo(this, "EditCookie");
  form->addRow("Cookie", EditCookie);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addLayout(CloseRow(this));
  resize(520, 300);
}

// Overwrites all seven fields, so nothing of a row shown earlier remains. The texts are copied
// into the controls, and the row need not exist after the call.
void TURLPropertiesWin::ShowRow(const TFoundStream& row) {
  EditName->setText(Q(row.Caption));
  EditURL->setText(Q(row.Url));
  EditContentType->setText(Q(row.ContentType));
  EditStatus->setText(Q(row.Status));
  EditReferer->setText(Q(row.Referer));
  EditLocation->setText(Q(row.Location));
  EditCookie->setPlainText(Q(row.Cookie));
}

// --- TNewVersionWin ---------------------------------------------------------------------------------

TNewVersionWin::TNewVersionWin(QWidget* parent) : QDialog(parent) {
  setObjectName("NewVersionWin");
  setWindowTitle("New Version");
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setRange(0, 100);
  // A fresh QProgressBar has no valid value yet; setting 0 gives it a defined empty state.
  Gauge1->setValue(0);
  ButtDownload = NamedButton(this, "ButtDownload", "Download Newest Version");
  auto* l = new QVBoxLayout(this);
  l->addWidget(Gauge1);
  l->addWidget(ButtDownload);
}
