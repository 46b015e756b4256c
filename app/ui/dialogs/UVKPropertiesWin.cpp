/*
 * Builds the options dialog, fills it from the program's global settings whenever it is opened,
 * and on OK copies the controls back into the globals and the settings file. BuildForm runs once
 * and records in bound_ which control stands for which setting; FormShow loads through
 * LoadSetting, and ButtOKClick walks OptionsDialogSettings through TakeSetting. Settings without a
 * plain control, such as colours, times and protocol lists, are handled by name on both ways. The
 * flag filling_ keeps the protocol list checks quiet while code changes those lists. OpenPage and
 * OpenSiteDialog must be set before showing.
 */
#include "app/ui/dialogs/UVKPropertiesWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "app/core/Categories.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/dialogs/UFileTypesWin.h"
#include "app/ui/dialogs/UPleaseWaitWin.h"
#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

// The shared dialog: null until EnsureVKPropertiesWin creates it and null again after
// FreeVKPropertiesWin. It stays alive between openings, which is why FormShow has to reset
// everything it shows.
TVKPropertiesWin* VKPropertiesWin = nullptr;
// The autostart entry is both set and removed under this name. Changing it would leave an entry
// made under the old name behind, since RemoveAutostart would no longer find it.
const char* const kAutostartName = "Varnock";

namespace {

// The position of a name is also the number of its page in Panels, so this order must match the
// order of the AddPanel calls in BuildForm. Panels holds 16 pages; the last three (13 to 15) have
// no name here and so cannot be reached from the tree.
const char* const kPageNames[13] = {"General",  "Connection", "Protocol",          "Integration", "Display",
                                    "Proxy Server", "Stream Media", "Program Locations", "Default",
                                    "Site Manager", "Podcast", "Save to", "Harvo"};

// The setting stores the position in this list, not the text, so reordering or inserting entries
// changes the meaning of values already saved. Position 0 is special: AgentListChange makes the
// UserDefineAgent field editable only for it.
const char* const kAgents[] = {
    "User Define",
    "Varnock",
    "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)",
    "NSPlayer/9.0.0.2980",
    "RMA/1.0 (compatible; RealMedia)",
    "WinampMPEG/5.0",
    "QuickTime (qtver=6.4;os=Windows NT 5.1Service Pack 2)",
};

// Here too the position is what gets saved. A saved number outside 0 to 10 makes LoadSetting
// choose position 1, "33.6 kbps".
const char* const kBandWidths[] = {"28.8 kbps",           "33.6 kbps",           "56.6 kbps",
                                   "ISDN(64 kbps)",       "ISDN(128 kbps)",      "DSL/Cable(256 kbps)",
                                   "DSL/Cable(384 kbps)", "DSL/Cable(512 kbps)", "DSL/Cable(768 kbps)",
                                   "T1(1,5 Mbps)",        "Office LAN(10 Mbps and above)"};

// The settings shown by one plain control each, with the control's object name: FormShow loads
// them and OK takes them back through one loop each (LoadSetting, TakeSetting). The proxy rows
// and the scheduler's week days are bound where their controls are made in a loop.
struct TBoundControl {
  SettingId Id;
  const char* Control;
};
// Each name must equal the object name its control gets in BuildForm, because the binding is made
// with findChild. It need not equal the SettingId: Winampprogram belongs to the control
// "WinampProgram". Hidden controls are listed as well, so their values pass from load to OK
// unchanged.
const TBoundControl kBoundControls[] = {
    // General
    {SettingId::DispSizeUnit, "DispSizeUnit"},
    {SettingId::StartVKWhenWindowsStart, "StartVKWhenWindowsStart"},
    {SettingId::MinimizeAtStart, "MinimizeAtStart"},
    {SettingId::ConfirmWhenDropURL, "ConfirmWhenDropURL"},
    {SettingId::DisableBalloon, "CBoxDisableBalloon"},
    {SettingId::PreventStandby, "CBoxPreventStandby"},
    {SettingId::DispDownloadModule, "CBoxDispDownloadModule"},
    {SettingId::DispSnifferModule, "CBoxDispSnifferModule"},
    {SettingId::DispPodcastModule, "CBoxDispPodcastModule"},
    {SettingId::DispHistoryModule, "CBoxDispHistoryModule"},
    {SettingId::DispHarvoModule, "CBoxDispHarvoModule"},
    {SettingId::DispLiveManagerModule, "CBoxDispLiveManagerModule"},
    {SettingId::DispConverterModule, "CBoxDispConverterModule"},
    // Connection
    {SettingId::MaxDownTaskQuan, "MaxDownTaskQuan"},
    {SettingId::NoLimitRetryQuan, "LimitRetryQuan"},
    {SettingId::MaxReConnQuan, "MaxReConnQuan"},
    {SettingId::ConnectTimeout, "ConnectTimeout"},
    {SettingId::GetDataTimeOut, "GetDataTimeOut"},
    {SettingId::RetryWaitTime, "RetryWaitTime"},
    // Protocol
    {SettingId::Ftp_AsciiFileType, "Ftp_AsciiFileType"},
    {SettingId::FtpLoginEmail, "FtpLoginEmail"},
    {SettingId::DownloadFTPEntireFolder, "DownloadFTPEntireFolder"},
    {SettingId::PassiveMode, "PassiveMode"},
    {SettingId::AgentList, "AgentList"},
    {SettingId::UserDefineAgent, "UserDefineAgent"},
    // Integration
    {SettingId::MonitorIE, "MonitorIE"},
    {SettingId::UseFuncKey, "UseFuncKey"},
    {SettingId::MonitorOpera, "MonitorOpera"},
    {SettingId::MonitorNetscape, "MonitorNetscape"},
    {SettingId::MonitorClip, "MonitorClip"},
    // Display
    {SettingId::MaxFluxValue, "MaxFluxValue"},
    // Stream Media
    {SettingId::StreamBandWidth, "StreamBandWidth"},
    {SettingId::MMSServerPort, "MMSServerPort"},
    {SettingId::RTSPServerPort, "RTSPServerPort"},
    {SettingId::StreamMediaFinishRate, "StreamMediaFinishRate"},
    {SettingId::ReadCookie, "CBoxReadCookie"},
    {SettingId::DownloadYoutubeInHighQuality, "CBoxDownloadYoutubeInHighQuality"},
    // Program Locations
    {SettingId::ScanProgram, "ScanProgram"},
    {SettingId::VirusCheckFilesExtName, "VirusCheckFilesExtName"},
    {SettingId::ScanParameters, "ScanParameters"},
    {SettingId::VirusCheckFiles, "VirusCheckFiles"},
    {SettingId::Viewerprogram, "Viewerprogram"},
    {SettingId::Mmsplayerprogram, "Mmsplayerprogram"},
    {SettingId::Realplayerprogram, "Realplayerprogram"},
    {SettingId::Winampprogram, "WinampProgram"},
    {SettingId::QuickTimeprogram, "QuickTimeProgram"},
    {SettingId::Pictureviewerprogram, "Pictureviewerprogram"},
    // Default
    {SettingId::DefaultPellsQuan, "DefaultPellsQuan"},
    {SettingId::Defaultauthentication, "Defaultauthentication"},
    {SettingId::DefaultAuthName, "DefaultAuthName"},
    {SettingId::DefaultAuthPassword, "DefaultAuthPassword"},
    {SettingId::AutoDownloadRAMURLs, "AutoDownloadRAMURLs"},
    {SettingId::CreatelocalfolderrefertoURL, "CheckCreatelocalfolderrefertoURL"},
    {SettingId::SplitTagSongs, "CheckSplitTagSongs"},
    // Podcast
    {SettingId::CheckNewEpisodes, "CBoxCheckNewEpisodes"},
    {SettingId::DownloadMode, "CBoxDownloadPodcastsMode"},
    // Save to
    {SettingId::CBoxCreateSaveToFolderMode, "CBoxCreateSaveToFolderMode"},
    {SettingId::CBoxCreateSubFolder_1, "CBoxCreateSubFolder_1"},
    {SettingId::CBoxCreateSubFolder_2, "CBoxCreateSubFolder_2"},
    {SettingId::CBoxCreateSubFolder_3, "CBoxCreateSubFolder_3"},
    {SettingId::CBoxCreateSubFolder_4, "CBoxCreateSubFolder_4"},
    {SettingId::CustomFolderMacro, "CustomFolderMacro"},
    {SettingId::CBoxAddDateToLocalFileName, "CBoxAddDateToLocalFileName"},
    {SettingId::CBoxAddTimeToLocalFileName, "CBoxAddTimeToLocalFileName"},
    // Harvo
    {SettingId::DownloadImmediately, "DownloadImmeFlv"},
    {SettingId::Canceldiskspacemonitor, "Canceldiskspacemonitor"},
    {SettingId::ShowRealTimeMsg, "CBoxShowrealtimemsg"},
    // Sniffer (no node; nothing reads its controls), 14 Scheduler, 15 Search.
    {SettingId::EnableScheStart, "CheckEnableScheStart"},
    {SettingId::EnableScheStop, "CheckEnableScheStop"},
    {SettingId::SearchAllRecords, "SearchAllRecords"},
};

// Returns the pointer it was given with its exact type, so a control can be created, named and
// stored in its member in one expression.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Global is an untyped pointer, and Kind alone says what it points to. Reading a Byte setting as
// an int32_t would pull in the bytes beside it, so each kind needs its own cast. A Text setting is
// parsed: "80" gives 80, and text that is no number gives 0.
int32_t IntOf(const SettingDesc& d) {
  switch (d.Kind) {
    case SettingKind::Int: return *static_cast<int32_t*>(d.Global);
    case SettingKind::Byte: return *static_cast<uint8_t*>(d.Global);
    case SettingKind::Colour: return *static_cast<TColor*>(d.Global);
    case SettingKind::Text: return StrToIntDef(*static_cast<std::string*>(d.Global), 0);
  }
  return 0;
}

// The counterpart of IntOf. A Byte setting keeps only the low eight bits, so 300 would be stored
// as 44; values for such settings have to fit 0 to 255. A Text setting receives the decimal
// digits.
void SetInt(const SettingDesc& d, int32_t v) {
  switch (d.Kind) {
    case SettingKind::Int: *static_cast<int32_t*>(d.Global) = v; break;
    case SettingKind::Byte: *static_cast<uint8_t*>(d.Global) = static_cast<uint8_t>(v); break;
    case SettingKind::Colour: *static_cast<TColor*>(d.Global) = v; break;
    case SettingKind::Text: *static_cast<std::string*>(d.Global) = std::to_string(v); break;
  }
}

// Valid only for a setting of kind Text, and nothing checks that here. A line edit must therefore
// not be bound to a number setting, or its text would be written over memory that holds no string.
std::string& TextOf(const SettingDesc& d) { return *static_cast<std::string*>(d.Global); }

// Trims first and then drops each double quote, wherever it stands. A pasted "C:\My
// Tools\scan.exe" with its quotes becomes C:\My Tools\scan.exe; the blank inside the path stays.
std::string WithoutQuotes(const std::string& s) {
  std::string out;
  for (char c : Trim(s))
    if (c != '"') out += c;
  return out;
}

// A group box and the layout of its contents.
template <class L>
std::pair<QGroupBox*, L*> Group(const char* caption, QWidget* parent) {
  // Creating the layout with the box as its parent also installs it there. Callers unpack the pair
  // and add their controls to the layout, while the box itself still has to be placed on the page.
  auto* box = new QGroupBox(caption, parent);
  return {box, new L(box)};
}

// Widgets one below the other, and the room left below them.
void Stack(QBoxLayout* l, std::initializer_list<QWidget*> widgets) {
  for (QWidget* w : widgets) l->addWidget(w);
  l->addStretch();
}

// Check boxes of one group, each with its caption and object name.
struct TCheckSpec {
  // The address of the dialog's member pointer, which MakeChecks fills with the new check box.
  // After the call the member can be used like one assigned directly.
  QCheckBox** Box;
  const char* Caption;
  const char* Name;
};
void MakeChecks(QWidget* parent, std::initializer_list<TCheckSpec> specs) {
  for (const TCheckSpec& c : specs) *c.Box = Named(new QCheckBox(c.Caption, parent), c.Name);
}

// The range is set wide because a QSpinBox otherwise stops at 99 and would silently cut a larger
// setting while it is loaded. The real limits are applied later, by SpinExit for most number
// fields and in TakeSetting for the two search fields.
QSpinBox* Spin(QWidget* parent, const char* name) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(-999999, 999999);
  return s;
}

// Number fields of one form, each on its own captioned row.
struct TSpinSpec {
  QSpinBox** Box;
  const char* Caption;
  const char* Name;
};
void SpinRows(QFormLayout* form, QWidget* parent, std::initializer_list<TSpinSpec> specs) {
  // The new box is stored in its member inside the argument itself, so the row and the member get
  // the same pointer.
  for (const TSpinSpec& c : specs) form->addRow(c.Caption, *c.Box = Spin(parent, c.Name));
}

// A text that ParseSettingTime refuses, such as one never set, gives the present time instead of
// an invalid QTime. If the user then clicks OK, that time is what TakeSetting stores.
QTime TimeOfSetting(const std::string& text) {
  int h = 0, m = 0, s = 0;
  if (ParseSettingTime(text, h, m, s)) return QTime(h, m, s);
  return QTime::currentTime();
}

std::string TimeSetting(const QTime& t) { return FormatSettingTime(t.hour(), t.minute(), t.second()); }

}  // namespace

TVKPropertiesWin::TVKPropertiesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("VKPropertiesWin");
  setWindowTitle("Options");
  // Only the controls are made here. The values are loaded by FormShow, so a dialog that was
  // created but not yet shown holds no settings.
  BuildForm();
}

// The page number is simply the count of pages added before, so a call inserted in the middle
// shifts all later pages against kPageNames and against the node numbers in FormShow.
QWidget* TVKPropertiesWin::AddPanel(const char* name) {
  auto* w = Named(new QWidget(Panels), name);
  Panels->addWidget(w);
  return w;
}

// One control per setting: a second call with the same id replaces the first. FormShow loads all
// that is recorded here, while OK takes only ids that also stand in OptionsDialogSettings.
void TVKPropertiesWin::Bind(SettingId id, QWidget* control) { bound_[id] = control; }

// The order matters in three steps. The pages come first, then kBoundControls is resolved, which
// needs the controls to exist, and the signals are connected last, so that setChecked calls made
// during construction run no handler while members are still null.
void TVKPropertiesWin::BuildForm() {
  OptionTree = Named(new QTreeWidget(this), "OptionTree");
  OptionTree->setHeaderHidden(true);
  OptionTree->setRootIsDecorated(false);
  OptionTree->setFixedWidth(140);
  OptionTitle = Named(new QLabel(this), "OptionTitle");
  OptionTitle->setAutoFillBackground(true);
  {
    QPalette p = OptionTitle->palette();
    p.setColor(QPalette::Window, Qt::gray);
    p.setColor(QPalette::WindowText, palette().color(QPalette::Base));
    OptionTitle->setPalette(p);
  }
  Panels = Named(new QStackedWidget(this), "Panels");

  // 0 General
  {
    auto* l = new QVBoxLayout(GeneralPanel = AddPanel("GeneralPanel"));
    DispSizeUnit = Named(new QCheckBox("display file size in bytes", GeneralPanel), "DispSizeUnit");
    StartVKWhenWindowsStart =
        Named(new QCheckBox("Start Varnock when windows start", GeneralPanel), "StartVKWhenWindowsStart");
    MinimizeAtStart = Named(new QCheckBox("Minimize at start", GeneralPanel), "MinimizeAtStart");
    // Has no caption and stays hidden, yet it must exist: it is bound, and so it carries the
    // stored value from FormShow to OK. It is in no layout, so without hide it would appear in the
    // corner of the page.
    ConfirmWhenDropURL = Named(new QCheckBox(GeneralPanel), "ConfirmWhenDropURL");
    ConfirmWhenDropURL->hide();
    auto [week, wl] = Group<QVBoxLayout>("Day of week constants", GeneralPanel);
    // Both radio buttons have the week box as parent, and Qt keeps radio buttons of one parent
    // exclusive. The button checked below is only a start value; FormShow sets the stored choice.
    RButSundayIsFirstDay = Named(new QRadioButton("Sunday is considered the first day of the week", week),
                                 "RButSundayIsFirstDay");
    RButMondayIsFirstDay = Named(new QRadioButton("Monday is considered the first day of the week", week),
                                 "RButMondayIsFirstDay");
    RButSundayIsFirstDay->setChecked(true);
    wl->addWidget(RButSundayIsFirstDay);
    wl->addWidget(RButMondayIsFirstDay);
    wl->addWidget(new QLabel("(ISO 8601 compliant)", week));
    CBoxDisableBalloon = Named(new QCheckBox("Disable balloon notifications", GeneralPanel), "CBoxDisableBalloon");
    auto [modules, ml] = Group<QGridLayout>("Display Modules", GeneralPanel);
    MakeChecks(modules, {{&CBoxDispDownloadModule, "Download", "CBoxDispDownloadModule"},
                         {&CBoxDispPodcastModule, "Podcast", "CBoxDispPodcastModule"},
                         {&CBoxDispHarvoModule, "Harvo", "CBoxDispHarvoModule"},
                         {&CBoxDispLiveManagerModule, "Live Manager", "CBoxDispLiveManagerModule"},
                         {&CBoxDispSnifferModule, "Sniffer", "CBoxDispSnifferModule"},
                         {&CBoxDispHistoryModule, "History", "CBoxDispHistoryModule"},
                         {&CBoxDispConverterModule, "Converter", "CBoxDispConverterModule"}});
    // A disabled box cannot be changed by the user but is still bound, so it shows the stored
    // value and OK writes the same value back.
    CBoxDispDownloadModule->setEnabled(false);
    CBoxDispSnifferModule->setEnabled(false);
    CBoxDispConverterModule->setEnabled(false);
    int k = 0;
    for (QCheckBox* b : {CBoxDispDownloadModule, CBoxDispPodcastModule, CBoxDispHarvoModule, CBoxDispLiveManagerModule,
                         CBoxDispSnifferModule, CBoxDispHistoryModule, CBoxDispConverterModule}) {
      b->setChecked(true);
      // Four boxes to a row: the seventh has k = 6 and lands in row 1, column 2.
      ml->addWidget(b, k / 4, k % 4);
      ++k;
    }
    CBoxPreventStandby =
        Named(new QCheckBox("Prevent standby if there are active downloads", GeneralPanel), "CBoxPreventStandby");
    Stack(l, {DispSizeUnit, StartVKWhenWindowsStart, MinimizeAtStart, week, CBoxDisableBalloon, modules,
              CBoxPreventStandby});
  }

  // 1 Connection
  {
    auto* l = new QVBoxLayout(ConnectionPanel = AddPanel("ConnectionPanel"));
    auto [limit, lf] = Group<QFormLayout>("Limit", ConnectionPanel);
    MaxDownTaskQuan = Spin(limit, "MaxDownTaskQuan");
    LimitRetryQuan = Named(new QCheckBox("Limit retries when error occured", limit), "LimitRetryQuan");
    MaxReConnQuan = Spin(limit, "MaxReConnQuan");
    lf->addRow("Maximum simultaneous tasks", MaxDownTaskQuan);
    lf->addRow(LimitRetryQuan);
    lf->addRow("Number of retried", MaxReConnQuan);
    auto [timeout, tf] = Group<QFormLayout>("Timeout", ConnectionPanel);
    SpinRows(tf, timeout, {{&ConnectTimeout, "Connection Timeout(s)", "ConnectTimeout"},
                           {&GetDataTimeOut, "Data Timeout(s)", "GetDataTimeOut"},
                           {&RetryWaitTime, "wait to retry(s)", "RetryWaitTime"}});
    Stack(l, {limit, timeout});
  }

  // 2 Protocol
  {
    auto* l = new QVBoxLayout(ProtocolPanel = AddPanel("ProtocolPanel"));
    auto [ftp, ff] = Group<QFormLayout>("FTP Protocol", ProtocolPanel);
    Ftp_AsciiFileType = Named(new QLineEdit(ftp), "Ftp_AsciiFileType");
    FtpLoginEmail = Named(new QLineEdit(ftp), "FtpLoginEmail");
    DownloadFTPEntireFolder =
        Named(new QCheckBox("Download Sub-folder from  ftp site", ftp), "DownloadFTPEntireFolder");
    PassiveMode = Named(new QCheckBox("Passive Mode", ftp), "PassiveMode");
    ff->addRow("File types which Use ASCII Mode", Ftp_AsciiFileType);
    ff->addRow("Email Address for anonymous FTP login", FtpLoginEmail);
    ff->addRow(DownloadFTPEntireFolder);
    ff->addRow(PassiveMode);
    // The whole group is hidden below, but its controls are bound and filled, so the agent
    // settings survive an OK. Removing the group would leave two names in kBoundControls without a
    // control.
    HttpGroup = Named(new QGroupBox("HTTP Protocol", ProtocolPanel), "HttpGroup");
    auto* hf = new QFormLayout(HttpGroup);
    AgentList = Named(new QComboBox(HttpGroup), "AgentList");
    for (const char* a : kAgents) AgentList->addItem(a);
    UserDefineAgent = Named(new QLineEdit(HttpGroup), "UserDefineAgent");
    hf->addRow("User Agent", AgentList);
    hf->addRow("User Define", UserDefineAgent);
    HttpGroup->hide();
    Stack(l, {ftp, HttpGroup});
  }

  // 3 Integration
  {
    auto* l = new QVBoxLayout(IntegrationPanel = AddPanel("IntegrationPanel"));
    auto [ie, il] = Group<QVBoxLayout>("Internet Explorer integration", IntegrationPanel);
    MonitorIE = Named(new QCheckBox("Integrate into Internet Explorer", ie), "MonitorIE");
    // Not bound, because one stored text is shown here as several lines. FormShow splits it with
    // MonitorFileLines, and TakeSetting joins the lines again with MonitorFileFromLines.
    MonitorFiletype = Named(new QPlainTextEdit(ie), "MonitorFiletype");
    UseFuncKey = Named(new QCheckBox("Use Ctrl Function Key", ie), "UseFuncKey");
    il->addWidget(MonitorIE);
    il->addWidget(MonitorFiletype);
    il->addWidget(UseFuncKey);
    auto [plugins, pl] = Group<QVBoxLayout>("Plugins", IntegrationPanel);
    MonitorFirefox = Named(new QCheckBox("Integrate into Mozilla Firefox", plugins), "MonitorFirefox");
    MonitorOpera = Named(new QCheckBox(plugins), "MonitorOpera");
    MonitorNetscape = Named(new QCheckBox(plugins), "MonitorNetscape");
    // Hidden and outside the layout, but bound like the visible boxes, so these two settings pass
    // through the dialog unchanged.
    MonitorOpera->hide();
    MonitorNetscape->hide();
    ButtFileTypes = Named(new QPushButton("File Types ...", plugins), "ButtFileTypes");
    ButtFileTypes->setEnabled(false);
    pl->addWidget(MonitorFirefox);
    pl->addWidget(ButtFileTypes);
    MonitorClip = Named(new QCheckBox("Monitor Clipbroad", IntegrationPanel), "MonitorClip");
    l->addWidget(ie);
    l->addWidget(plugins);
    l->addWidget(MonitorClip);
    l->addWidget(new QLabel("Note: Please close the browse, then restart after update the values", IntegrationPanel));
  }

  // 4 Display
  {
    auto* l = new QVBoxLayout(Displaypanel = AddPanel("Displaypanel"));
    auto [drop, df] = Group<QFormLayout>("DropZone", Displaypanel);
    MaxFluxValue = Spin(drop, "MaxFluxValue");
    df->addRow("Scale(KB/s)", MaxFluxValue);
    auto [log, lg] = Group<QVBoxLayout>("Log Window", Displaypanel);
    ClientCommColor = Named(new QPushButton("Client Command", log), "ClientCommColor");
    ServerCommColor = Named(new QPushButton("Server response", log), "ServerCommColor");
    StatusColor = Named(new QPushButton("Status Text", log), "StatusColor");
    ErrorColor = Named(new QPushButton("Error Text", log), "ErrorColor");
    for (QPushButton* p : {ClientCommColor, ServerCommColor, StatusColor, ErrorColor}) {
      p->setFlat(true);
      p->setAutoFillBackground(true);
      lg->addWidget(p);
      // One handler serves the four colour buttons. The lambda copies p, since the loop variable
      // is gone by the time of a click.
      connect(p, &QPushButton::clicked, this, [this, p] { ClientCommColorClick(p); });
    }
    VKFontGroupBox = Named(new QGroupBox("Font", Displaypanel), "VKFontGroupBox");
    auto* fl = new QVBoxLayout(VKFontGroupBox);
    FontLabel = Named(new QLabel(VKFontGroupBox), "FontLabel");
    ButtSelectFont = Named(new QPushButton("Select Font", VKFontGroupBox), "ButtSelectFont");
    fl->addWidget(FontLabel);
    fl->addWidget(ButtSelectFont);
    Stack(l, {drop, log, VKFontGroupBox});
  }

  // 5 Proxy Server
  ProxyPanel = AddPanel("ProxyPanel");
  {
    auto* g = new QGridLayout(ProxyPanel);
    g->addWidget(new QLabel("Port", ProxyPanel), 0, 2);
    g->addWidget(new QLabel("User", ProxyPanel), 0, 3);
    g->addWidget(new QLabel("Pass", ProxyPanel), 0, 4);
    // Describes one proxy line: the addresses of the five members to fill, and the first of five
    // consecutive setting ids. The caption and the prefix differ for "RTSP/PNM", whose object
    // names start with "RTSP".
    struct Row {
      const char* caption;
      const char* prefix;
      QCheckBox** use;
      QLineEdit **server, **port, **user, **pass;
      SettingId first;
    } rows[] = {
        {"HTTP", "HTTP", &UseProxyInHTTP, &HTTPProxyServer, &HTTPProxyPort, &HTTPProxyUser, &HTTPProxyPass,
         SettingId::UseProxyInHTTP},
        {"HTTPS", "HTTPS", &UseProxyInHTTPS, &HTTPSProxyServer, &HTTPSProxyPort, &HTTPSProxyUser, &HTTPSProxyPass,
         SettingId::UseProxyInHTTPS},
        {"FTP", "FTP", &UseProxyInFTP, &FTPProxyServer, &FTPProxyPort, &FTPProxyUser, &FTPProxyPass,
         SettingId::UseProxyInFTP},
        {"MMS", "MMS", &UseProxyInMMS, &MMSProxyServer, &MMSProxyPort, &MMSProxyUser, &MMSProxyPass,
         SettingId::UseProxyInMMS},
        {"RTSP/PNM", "RTSP", &UseProxyInRTSP, &RTSPProxyServer, &RTSPProxyPort, &RTSPProxyUser, &RTSPProxyPass,
         SettingId::UseProxyInRTSP},
    };
    // Grid row 0 holds the headings, so the proxies take rows 1 to 5. After the loop r is 6, and
    // that empty row gets the stretch which keeps the others at the top.
    int r = 1;
    for (const Row& row : rows) {
      // The prefix yields the object names: "FTP" gives "UseProxyInFTP", "FTPProxyServer",
      // "FTPProxyPort", "FTPProxyUser" and "FTPProxyPass".
      const std::string p = row.prefix;
      *row.use = Named(new QCheckBox(row.caption, ProxyPanel), ("UseProxyIn" + p).c_str());
      *row.server = Named(new QLineEdit(ProxyPanel), (p + "ProxyServer").c_str());
      *row.port = Named(new QLineEdit(ProxyPanel), (p + "ProxyPort").c_str());
      *row.user = Named(new QLineEdit(ProxyPanel), (p + "ProxyUser").c_str());
      *row.pass = Named(new QLineEdit(ProxyPanel), (p + "ProxyPass").c_str());
      (*row.pass)->setEchoMode(QLineEdit::Password);
      g->addWidget(*row.use, r, 0);
      g->addWidget(*row.server, r, 1);
      g->addWidget(*row.port, r, 2);
      g->addWidget(*row.user, r, 3);
      g->addWidget(*row.pass, r, 4);
      // The other four ids are reached by adding 1 to 4 to the first one. This holds only while
      // SettingId lists each proxy as use, server, port, user and password in a row; another order
      // there would bind fields to the wrong settings without any error.
      const int base = static_cast<int>(row.first);
      Bind(row.first, *row.use);
      Bind(static_cast<SettingId>(base + 1), *row.server);
      Bind(static_cast<SettingId>(base + 2), *row.port);
      Bind(static_cast<SettingId>(base + 3), *row.user);
      Bind(static_cast<SettingId>(base + 4), *row.pass);
      ++r;
    }
    g->setRowStretch(r, 1);
  }

  // 6 Stream Media
  {
    auto* l = new QFormLayout(StreamMediaPanel = AddPanel("StreamMediaPanel"));
    StreamBandWidth = Named(new QComboBox(StreamMediaPanel), "StreamBandWidth");
    for (const char* b : kBandWidths) StreamBandWidth->addItem(b);
    l->addRow("Bandwidth", StreamBandWidth);
    SpinRows(l, StreamMediaPanel,
             {{&MMSServerPort, "MMS Stream Port", "MMSServerPort"},
              {&RTSPServerPort, "RTSP Stream Port", "RTSPServerPort"},
              {&StreamMediaFinishRate, "Finished rate which allow stop downloading when server send END flag",
               "StreamMediaFinishRate"}});
    // Builds one protocol list with its two move buttons. The box and button parameters are
    // references to the dialog's members, so the call assigns them; the returned row gets its
    // owner when addRow takes it into the form.
    auto list = [&](const char* name, QListWidget*& box, QPushButton*& up, QPushButton*& down, const char* upName,
                    const char* downName) {
      box = Named(new QListWidget(StreamMediaPanel), name);
      box->setMaximumHeight(70);
      up = Named(new QPushButton("UP", StreamMediaPanel), upName);
      down = Named(new QPushButton("Down", StreamMediaPanel), downName);
      auto* row = new QHBoxLayout;
      row->addWidget(box);
      auto* col = new QVBoxLayout;
      col->addWidget(up);
      col->addWidget(down);
      row->addLayout(col);
      return row;
    };
    l->addRow("Windows Media Protocols",
              list("WMProtocolsList", WMProtocolsList, ButtWMUP, ButtWMDown, "ButtWMUP", "ButtWMDown"));
    l->addRow("RealMedia Protocols",
              list("RMProtocolsList", RMProtocolsList, ButtRMUP, ButtRMDown, "ButtRMUP", "ButtRMDown"));
    CBoxReadCookie = Named(new QCheckBox("Read Cookie", StreamMediaPanel), "CBoxReadCookie");
    CBoxDownloadYoutubeInHighQuality =
        Named(new QCheckBox("Download in high quality", StreamMediaPanel), "CBoxDownloadYoutubeInHighQuality");
    l->addRow(CBoxReadCookie);
    l->addRow(CBoxDownloadYoutubeInHighQuality);
  }

  // 7 Program Locations
  {
    auto* l = new QFormLayout(ProgramLocationsPanel = AddPanel("ProgramLocationsPanel"));
    // Builds a path field with a browse button beside it. The field is handed back through the
    // reference parameter, the row through the return value.
    auto fileEdit = [this](QWidget* parent, const char* name, QLineEdit*& edit) {
      edit = Named(new QLineEdit(parent), name);
      auto* row = new QHBoxLayout;
      auto* browse = new QPushButton("...", parent);
      browse->setFixedWidth(28);
      row->addWidget(edit);
      row->addWidget(browse);
      // The click comes long after this lambda has returned, so the handler holds its own copy of
      // the pointer and not the reference parameter.
      QLineEdit* e = edit;
      connect(browse, &QPushButton::clicked, this, [this, e] {
        // The file dialog starts from the path already in the field. Cancelling returns an empty
        // string, and the field then keeps its text.
        const QString f = QFileDialog::getOpenFileName(this, QString(), e->text());
        if (!f.isEmpty()) e->setText(f);
      });
      return row;
    };
    auto [scan, sf] = Group<QFormLayout>("Optional Virus Scanner", ProgramLocationsPanel);
    sf->addRow("Location", fileEdit(scan, "ScanProgram", ScanProgram));
    ScanParameters = Named(new QLineEdit(scan), "ScanParameters");
    sf->addRow("Parameters", ScanParameters);
    VirusCheckFiles = Named(new QCheckBox("Virus checked downloaded files", scan), "VirusCheckFiles");
    sf->addRow(VirusCheckFiles);
    VirusCheckFilesExtName = Named(new QLineEdit(scan), "VirusCheckFilesExtName");
    sf->addRow("File types", VirusCheckFilesExtName);
    l->addRow(scan);
    l->addRow("Viewer Program Location", fileEdit(ProgramLocationsPanel, "Viewerprogram", Viewerprogram));
    l->addRow("Windows Media Player Location",
              fileEdit(ProgramLocationsPanel, "Mmsplayerprogram", Mmsplayerprogram));
    l->addRow("Real Player Location", fileEdit(ProgramLocationsPanel, "Realplayerprogram", Realplayerprogram));
    l->addRow("WinAmp Location", fileEdit(ProgramLocationsPanel, "WinampProgram", WinampProgram));
    l->addRow("QuickTime Location", fileEdit(ProgramLocationsPanel, "QuickTimeProgram", QuickTimeProgram));
    l->addRow("Picture Viewer Location",
              fileEdit(ProgramLocationsPanel, "Pictureviewerprogram", Pictureviewerprogram));
  }

  // 8 Default
  {
    auto* l = new QFormLayout(DefaultPanel = AddPanel("DefaultPanel"));
    DefaultCategoryTree = Named(new QComboBox(DefaultPanel), "DefaultCategoryTree");
    l->addRow("Category", DefaultCategoryTree);
    // Not bound: FormShow sets it and TakeSetting reads it by name, because the folder has to get
    // its trailing path delimiter on the way back.
    DefaultDownToPath = Named(new QLineEdit(DefaultPanel), "DefaultDownToPath");
    MultiButtSelectFolderList = Named(new QPushButton("...", DefaultPanel), "MultiButtSelectFolderList");
    MultiButtSelectFolderList->setToolTip("select destination folder");
    MultiButtSelectFolderList->setFixedWidth(28);
    auto* folder = new QHBoxLayout;
    folder->addWidget(DefaultDownToPath);
    folder->addWidget(MultiButtSelectFolderList);
    l->addRow("Save to", folder);
    DefaultPellsQuan = Spin(DefaultPanel, "DefaultPellsQuan");
    l->addRow("Threads", DefaultPellsQuan);
    auto* login = new QGroupBox(DefaultPanel);
    auto* lf = new QFormLayout(login);
    Defaultauthentication = Named(new QCheckBox("Login Server", login), "Defaultauthentication");
    DefaultAuthName = Named(new QLineEdit(login), "DefaultAuthName");
    DefaultAuthPassword = Named(new QLineEdit(login), "DefaultAuthPassword");
    DefaultAuthPassword->setEchoMode(QLineEdit::Password);
    lf->addRow(Defaultauthentication);
    lf->addRow("User", DefaultAuthName);
    lf->addRow("Password", DefaultAuthPassword);
    l->addRow(login);
    auto [plan, pl] = Group<QHBoxLayout>("Download Plan", DefaultPanel);
    RButDefaultDown1 = Named(new QRadioButton("Manual", plan), "RButDefaultDown1");
    RButDefaultDown2 = Named(new QRadioButton("Immediately", plan), "RButDefaultDown2");
    DefaultDownGroup = new QButtonGroup(this);
    DefaultDownGroup->addButton(RButDefaultDown1);
    DefaultDownGroup->addButton(RButDefaultDown2);
    pl->addWidget(RButDefaultDown1);
    pl->addWidget(RButDefaultDown2);
    l->addRow(plan);
    AutoDownloadRAMURLs = Named(new QCheckBox("Download all links in streaming media script files", DefaultPanel),
                                "AutoDownloadRAMURLs");
    CheckCreatelocalfolderrefertoURL = Named(new QCheckBox("Create local folder refer to URL", DefaultPanel),
                                             "CheckCreatelocalfolderrefertoURL");
    CheckSplitTagSongs =
        Named(new QCheckBox("Split and tag songs for Shoutcast compatible mp3 streams", DefaultPanel),
              "CheckSplitTagSongs");
    l->addRow(AutoDownloadRAMURLs);
    l->addRow(CheckCreatelocalfolderrefertoURL);
    l->addRow(CheckSplitTagSongs);
  }

  // 9 Site Manager
  {
    auto* l = new QVBoxLayout(SitePanel = AddPanel("SitePanel"));
    SiteList = Named(new QTreeWidget(SitePanel), "SiteList");
    SiteList->setRootIsDecorated(false);
    SiteList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SiteList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SiteList->setHeaderLabels({"Host", "Threads", "UserName", "Password", "ArrayID"});
    SiteList->setColumnWidth(0, 120);
    SiteList->setColumnWidth(1, 60);
    SiteList->setColumnWidth(2, 80);
    SiteList->setColumnWidth(3, 80);
    // The hidden column carries the site's index in Sites. Edit and Delete read it from there,
    // because the row number stops matching the index as soon as a removed site is left out of the
    // list.
    SiteList->setColumnHidden(4, true);
    ButtSiteAdd = Named(new QPushButton("Add", SitePanel), "ButtSiteAdd");
    ButtSiteDelete = Named(new QPushButton("Delete", SitePanel), "ButtSiteDelete");
    ButtSiteEdit = Named(new QPushButton("Edit", SitePanel), "ButtSiteEdit");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ButtSiteAdd);
    row->addWidget(ButtSiteDelete);
    row->addWidget(ButtSiteEdit);
    l->addWidget(SiteList);
    l->addLayout(row);
  }

  // 10 Podcast
  {
    auto* l = new QFormLayout(PodcastPanel = AddPanel("PodcastPanel"));
    CBoxCheckNewEpisodes = Named(new QComboBox(PodcastPanel), "CBoxCheckNewEpisodes");
    // The position is stored, and LoadSetting names position 3, "Manually", as the choice for a
    // stored number out of range. A change to this list has to be repeated there.
    CBoxCheckNewEpisodes->addItems({"Every Hour", "Every Day", "Every Week", "Manually"});
    CBoxDownloadPodcastsMode = Named(new QComboBox(PodcastPanel), "CBoxDownloadPodcastsMode");
    CBoxDownloadPodcastsMode->addItems({"Download All", "Download the most recent one", "Do nothing"});
    l->addRow("Check for new episodes", CBoxCheckNewEpisodes);
    l->addRow("When new episodes are available", CBoxDownloadPodcastsMode);
  }

  // 11 Save to
  {
    auto* l = new QVBoxLayout(SavetoPanel = AddPanel("SavetoPanel"));
    CBoxAddDateToLocalFileName =
        Named(new QCheckBox("Add DATE information to local filename (Year-Month-Day)", SavetoPanel),
              "CBoxAddDateToLocalFileName");
    CBoxAddTimeToLocalFileName =
        Named(new QCheckBox("Add TIME information to local filename (Hour-Minute-Second)", SavetoPanel),
              "CBoxAddTimeToLocalFileName");
    SaveToGroup = Named(new QGroupBox(SavetoPanel), "SaveToGroup");
    auto* gl = new QVBoxLayout(SaveToGroup);
    SaveToParentFolder = Named(new QLineEdit(SaveToGroup), "SaveToParentFolder");
    SpeedButton1 = Named(new QPushButton("...", SaveToGroup), "SpeedButton1");
    auto* parentRow = new QHBoxLayout;
    parentRow->addWidget(new QLabel("Parent Folder:", SaveToGroup));
    parentRow->addWidget(SaveToParentFolder);
    parentRow->addWidget(SpeedButton1);
    gl->addLayout(parentRow);
    CBoxCreateSaveToFolderMode = Named(
        new QCheckBox("Create the folder from download URL information", SaveToGroup), "CBoxCreateSaveToFolderMode");
    gl->addWidget(CBoxCreateSaveToFolderMode);
    auto [sub, sl] = Group<QVBoxLayout>("Sub-Folder included the below information", SaveToGroup);
    MakeChecks(sub, {{&CBoxCreateSubFolder_1, "Current Date(Year-Month-Day)", "CBoxCreateSubFolder_1"},
                     {&CBoxCreateSubFolder_2, "Server Name and path", "CBoxCreateSubFolder_2"},
                     {&CBoxCreateSubFolder_3, "Only Server Name", "CBoxCreateSubFolder_3"},
                     {&CBoxCreateSubFolder_4, "Custom", "CBoxCreateSubFolder_4"}});
    // The macro text is only the start value of the new field. The field is bound, so FormShow
    // replaces it with the stored setting before the user can see the dialog.
    CustomFolderMacro = Named(new QLineEdit("%MONTH%-%YYYY%\\%TYPE%\\", sub), "CustomFolderMacro");
    CBoxCreateSubFolder_4->hide();
    CustomFolderMacro->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{CBoxCreateSubFolder_1, CBoxCreateSubFolder_2,
                                                      CBoxCreateSubFolder_3, CBoxCreateSubFolder_4, CustomFolderMacro})
      sl->addWidget(w);
    gl->addWidget(sub);
    // Hiding the group hides all it contains, but the bound boxes inside still load and are taken
    // back. SaveToParentFolder is different: FormShow fills it, and TakeSetting does not read it.
    SaveToGroup->hide();
    Stack(l, {CBoxAddDateToLocalFileName, CBoxAddTimeToLocalFileName, SaveToGroup});
  }

  // 12 Harvo
  {
    auto* l = new QVBoxLayout(HarvoPanel = AddPanel("HarvoPanel"));
    DownloadImmeFlv = Named(new QCheckBox("Download immediately flv files", HarvoPanel), "DownloadImmeFlv");
    Canceldiskspacemonitor = Named(new QCheckBox("Cancel disk space monitor", HarvoPanel), "Canceldiskspacemonitor");
    CBoxShowrealtimemsg = Named(new QCheckBox(HarvoPanel), "CBoxShowrealtimemsg");
    // Both boxes stay out of the layout and hidden; being bound, they hand their stored values
    // back at OK.
    Canceldiskspacemonitor->hide();
    CBoxShowrealtimemsg->hide();
    l->addWidget(DownloadImmeFlv);
    l->addStretch();
  }

  // 13 Sniffer (no node; nothing reads its controls), 14 Scheduler, 15 Search.
  SnifferPanel = AddPanel("SnifferPanel");
  {
    auto* l = new QVBoxLayout(SchedulerPanel = AddPanel("SchedulerPanel"));
    CheckEnableScheStart = Named(new QCheckBox("Enable schedule start", SchedulerPanel), "CheckEnableScheStart");
    auto [start, sl] = Group<QGridLayout>("Start downloading file at", SchedulerPanel);
    SchedulerStartTimer = Named(new QTimeEdit(start), "SchedulerStartTimer");
    SchedulerStartTimer->setDisplayFormat("HH:mm:ss");
    sl->addWidget(SchedulerStartTimer, 0, 0, 1, 4);
    // Week days count from Monday here, whichever first day of the week is chosen on the General
    // page.
    const char* days[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
      ScheludeWeek[i] = Named(new QCheckBox(days[i], start), ("ScheludeWeek" + std::to_string(i + 1)).c_str());
      sl->addWidget(ScheludeWeek[i], 1 + i / 4, i % 4);
      // Relies on seven consecutive ids from ScheludeWeek1 on. Sunday has i = 6, so it gets the id
      // six further and, with row 0 taken by the time field, grid row 2, column 2.
      Bind(static_cast<SettingId>(static_cast<int>(SettingId::ScheludeWeek1) + i), ScheludeWeek[i]);
    }
    CheckEnableScheStop =
        Named(new QCheckBox("Always stop downloads at certain time", SchedulerPanel), "CheckEnableScheStop");
    auto [stop, tl] = Group<QVBoxLayout>("Stop downloading file at", SchedulerPanel);
    SchedulerStopTimer = Named(new QTimeEdit(stop), "SchedulerStopTimer");
    SchedulerStopTimer->setDisplayFormat("HH:mm:ss");
    tl->addWidget(SchedulerStopTimer);
    l->addWidget(CheckEnableScheStart);
    l->addWidget(start);
    l->addWidget(CheckEnableScheStop);
    l->addWidget(stop);
  }
  {
    auto* l = new QFormLayout(SearchPanel = AddPanel("SearchPanel"));
    // Not bound, since the control and the setting have different names: FormShow loads it from
    // MaxWebsitesValue, and TakeSetting stores it there after clamping.
    MaxSearchWebsitesCount = Spin(SearchPanel, "MaxSearchWebsitesCount");
    SearchAllRecords =
        Named(new QCheckBox("Search all matched videos from each website", SearchPanel), "SearchAllRecords");
    MaxSearchRecords = Spin(SearchPanel, "MaxSearchRecords");
    AllAdapterList = Named(new QTreeWidget(SearchPanel), "AllAdapterList");
    AllAdapterList->setHeaderLabels({"Description", "IP Address", "Netmask", "Name"});
    l->addRow("Search simultaneously websites", MaxSearchWebsitesCount);
    l->addRow(SearchAllRecords);
    l->addRow("Only records of each website", MaxSearchRecords);
    l->addRow(AllAdapterList);
  }

  for (const TBoundControl& b : kBoundControls) {
    // Searches all descendants of the dialog by object name, so the names must be unique and the
    // pages above must be complete. In a debug build a missing name stops at the assertion; in a
    // release build a null control is bound, which LoadSetting and TakeSetting pass over without
    // effect.
    QWidget* control = findChild<QWidget*>(b.Control);
    Q_ASSERT_X(control, "BuildForm", b.Control);
    Bind(b.Id, control);
  }

  ButtOK = Named(new QPushButton("OK", this), "ButtOK");
  ButtOK->setDefault(true);
  ButtCancel = Named(new QPushButton("Cancel", this), "ButtCancel");
  auto* right = new QVBoxLayout;
  right->addWidget(OptionTitle);
  right->addWidget(Panels, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(OptionTree);
  body->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(body, 1);
  top->addLayout(buttons);
  resize(620, 460);

  // Handlers.
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
  // The handlers of check boxes below use toggled and not clicked, because toggled also fires when
  // FormShow changes a box from code. Dependent fields thus follow a loaded value as well as a
  // click.
  connect(OptionTree, &QTreeWidget::currentItemChanged, this, [this] { OptionTreeChange(); });
  connect(CheckEnableScheStart, &QCheckBox::toggled, this, [this] { CheckEnableScheStartClick(); });
  connect(CheckEnableScheStop, &QCheckBox::toggled, this, [this] { CheckEnableScheStopClick(); });
  // Pairs each number field with the rule that SpinExit applies to it. A field that is left out
  // keeps the wide range given by Spin unless it is clamped elsewhere.
  const std::pair<QSpinBox*, TOptionSpin> spins[] = {
      {ConnectTimeout, TOptionSpin::ConnectTimeout}, {GetDataTimeOut, TOptionSpin::GetDataTimeOut},
      {RetryWaitTime, TOptionSpin::RetryWaitTime},   {MaxReConnQuan, TOptionSpin::MaxReConnQuan},
      {MaxFluxValue, TOptionSpin::MaxFluxValue},     {MMSServerPort, TOptionSpin::MMSServerPort},
      {RTSPServerPort, TOptionSpin::RTSPServerPort}, {DefaultPellsQuan, TOptionSpin::DefaultPellsQuan},
      {MaxDownTaskQuan, TOptionSpin::MaxDownTaskQuan}};
  for (const auto& [box, rule] : spins) {
    // The handler outlives this loop, so it needs values of its own; plain variables are also
    // captured by compilers that refuse structured bindings in a lambda.
    QSpinBox* b = box;
    TOptionSpin r = rule;
    // editingFinished comes on Enter or when the field loses the focus. Clamping at each keystroke
    // would change a number while it is still being typed.
    connect(b, &QSpinBox::editingFinished, this, [this, b, r] { SpinExit(b, r); });
  }
  connect(AgentList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { AgentListChange(); });
  connect(MonitorIE, &QCheckBox::toggled, this, [this] { MonitorIEClick(); });
  connect(LimitRetryQuan, &QCheckBox::toggled, this, [this] { LimitRetryQuanClick(); });
  connect(Defaultauthentication, &QCheckBox::toggled, this, [this] { DefaultauthenticationClick(); });
  connect(MultiButtSelectFolderList, &QPushButton::clicked, this, [this] { MultiButtSelectFolderListClick(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ButtWMUP, &QPushButton::clicked, this, [this] { ButtWMUPClick(); });
  connect(ButtWMDown, &QPushButton::clicked, this, [this] { ButtWMDownClick(); });
  connect(ButtRMUP, &QPushButton::clicked, this, [this] { ButtRMUPClick(); });
  connect(ButtRMDown, &QPushButton::clicked, this, [this] { ButtRMDownClick(); });
  // itemChanged also fires for changes made by code, whether of text or of check state.
  // FillProtocolList and MoveProtocol therefore raise filling_ around their work.
  connect(WMProtocolsList, &QListWidget::itemChanged, this, [this] { WMProtocolsListClickCheck(); });
  connect(RMProtocolsList, &QListWidget::itemChanged, this, [this] { RMProtocolsListClickCheck(); });
  connect(ButtSelectFont, &QPushButton::clicked, this, [this] { ButtSelectFontClick(); });
  connect(ButtSiteAdd, &QPushButton::clicked, this, [this] { ButtSiteAddClick(); });
  connect(ButtSiteEdit, &QPushButton::clicked, this, [this] { ButtSiteEditClick(); });
  connect(SiteList, &QTreeWidget::itemDoubleClicked, this, [this] { ButtSiteEditClick(); });
  connect(ButtSiteDelete, &QPushButton::clicked, this, [this] { ButtSiteDeleteClick(); });
  connect(ButtFileTypes, &QPushButton::clicked, this, [this] { ButtFileTypesClick(); });
  connect(CBoxCreateSubFolder_2, &QCheckBox::toggled, this, [this] { CBoxCreateSubFolder_2Click(); });
  connect(CBoxCreateSubFolder_3, &QCheckBox::toggled, this, [this] { CBoxCreateSubFolder_3Click(); });
  connect(CBoxCreateSaveToFolderMode, &QCheckBox::toggled, this, [this] { CBoxCreateSaveToFolderModeClick(); });
  connect(SearchAllRecords, &QCheckBox::toggled, this, [this] { SearchAllRecordsClick(); });
  connect(AllAdapterList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
    // The adapter list keeps exactly the selected row checked.
    if (!cur) return;
    // All rows are cleared before the current one is checked, so the row that was left needs no
    // separate treatment. A null current item, as after clearing the list, changes nothing.
    for (int i = 0; i < AllAdapterList->topLevelItemCount(); ++i)
      AllAdapterList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    cur->setCheckState(0, Qt::Checked);
  });
}

// --- Showing -----------------------------------------------------------------------------------------

void TVKPropertiesWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous event comes from the window system, for example when a minimized window is
  // restored. Loading the settings then would throw away what the user has changed and not yet
  // confirmed.
  if (!e->spontaneous()) FormShow();
}

// The field becomes read only instead of disabled, so its text can still be selected. It turns
// grey by taking the button colour as its background. The colours come from the application's
// palette, because the field's own palette may already hold the grey of an earlier call.
void TVKPropertiesWin::SetEditable(QLineEdit* e, bool on) {
  e->setReadOnly(!on);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
  e->setPalette(p);
}

// Same behaviour as the line edit version. It is a separate overload because the two widget
// classes have no common base that offers setReadOnly.
void TVKPropertiesWin::SetEditable(QSpinBox* e, bool on) {
  e->setReadOnly(!on);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
  e->setPalette(p);
}

// A time field is really disabled, unlike the fields of SetEditable, so it takes neither focus nor
// input while its schedule is off.
void TVKPropertiesWin::SetPickerEnabled(QTimeEdit* e, bool on) {
  e->setEnabled(on);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
  e->setPalette(p);
}

// The exact colour is kept as a property of the button and not read back from the palette. A
// button without that property gives 0, which is black.
TColor TVKPropertiesWin::PanelColor(const QPushButton* panel) {
  return static_cast<TColor>(panel->property("tcolor").toInt());
}

void TVKPropertiesWin::SetPanelColor(QPushButton* panel, TColor color) {
  panel->setProperty("tcolor", static_cast<int>(color));
  // TColor holds red in the lowest byte, then green, then blue. 0x0000FF is therefore pure red: r
  // = 255, g = 0, b = 0, and its caption below becomes 0, 255, 255.
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  QPalette p = panel->palette();
  p.setColor(QPalette::Button, QColor(r, g, b));
  p.setColor(QPalette::Window, QColor(r, g, b));
  // The caption stays readable: the colour's RGB value XOR $FFFFFF.
  p.setColor(QPalette::ButtonText, QColor(r ^ 0xFF, g ^ 0xFF, b ^ 0xFF));
  panel->setPalette(p);
}

// Copies one global into its control; the class of the bound widget decides how. An id without a
// control is passed over. Changing a check box here emits toggled and so updates the fields that
// depend on it.
void TVKPropertiesWin::LoadSetting(SettingId id) {
  auto it = bound_.find(id);
  if (it == bound_.end()) return;
  const SettingDesc& d = SettingInfo(id);
  QWidget* w = it->second;
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    c->setChecked(IntOf(d) != 0);
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(IntOf(d));
  } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
    const int v = IntOf(d);
    // Chosen when the stored number does not fit the list. A DownloadMode of 5 in a list of three
    // shows position 1, "Download the most recent one"; CheckNewEpisodes goes to 3, "Manually",
    // instead.
    int fallback = 1;
    if (id == SettingId::CheckNewEpisodes) fallback = 3;
    cb->setCurrentIndex(v >= 0 && v < cb->count() ? v : fallback);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(Q(TextOf(d)));
  }
}

void TVKPropertiesWin::FillProtocolList(QListWidget* list, const std::vector<TProtocolEntry>& entries) {
  // The old value is put back at the end instead of false, because FormShow calls this with the
  // flag already set and still has work to do. Without the flag the first unticked entry would
  // fire itemChanged while no entry is ticked, and ProtocolListCheck would show its message.
  const bool was = filling_;
  filling_ = true;
  list->clear();
  for (const auto& e : entries) {
    auto* item = new QListWidgetItem(Q(e.Text), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = was;
}

// Reads the rows from top to bottom, so the order the user arranged becomes the order of the
// result. Unticked entries are included with Checked false.
std::vector<TProtocolEntry> TVKPropertiesWin::ProtocolEntries(const QListWidget* list) {
  std::vector<TProtocolEntry> out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back({list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked});
  return out;
}

// siteIndex is the 1-based position in Sites, not the row in the list, and column 4 keeps it for
// later clicks. The box in column 0 shows whether a login is used, and the threads column is blank
// for a site without a limit.
void TVKPropertiesWin::FillSiteRow(QTreeWidgetItem* row, int siteIndex) {
  const TVKSiteInfo& s = Sites.Item(siteIndex);
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(0, s.LoginEnabled ? Qt::Checked : Qt::Unchecked);
  row->setText(0, Q(s.Host));
  row->setText(1, s.LimitThreads ? QString::number(s.MaxThreads) : QString());
  row->setText(2, Q(s.UserName));
  // The number of stars is fixed, so the list shows that a password exists but not how long it is.
  row->setText(3, s.Password.empty() ? QString() : QString("*******"));
  row->setText(4, QString::number(siteIndex));
}

void TVKPropertiesWin::FillSiteList() {
  SiteList->clear();
  for (int i = 1; i <= SiteCount; ++i) {
    // A Removed value of 4 marks a deleted site, which keeps its place in Sites. With sites 1 to 3
    // and site 2 deleted, the list has two rows, carrying the indexes 1 and 3.
    if (Sites.Item(i).Removed == 4) continue;
    FillSiteRow(new QTreeWidgetItem(SiteList), i);
  }
}

void TVKPropertiesWin::FormShow() {
  // Stays set until all controls are loaded; from then on a change in the protocol lists counts as
  // the user's own and is checked.
  filling_ = true;
  // 1. The Sniffer box cannot be changed.
  CBoxDispSnifferModule->setEnabled(false);
  // 2. The font.
  EditCharset = Charset;
  // The font is edited in these copies. ButtSelectFontClick changes only them, so Cancel leaves
  // the program's font as it was, and OK can tell whether it differs.
  EditFontName = FontName;
  EditFontSize = FontSize;
  FontLabel->setText(Q(FontLabelText(EditCharset, EditFontName, EditFontSize)));
  // 3. The page tree.
  OptionTree->clear();
  // An item created with the tree as its parent appends itself, so the nodes get the order of
  // kPageNames.
  for (const char* name : kPageNames) new QTreeWidgetItem(OptionTree, QStringList{name});
  // 4. The categories.
  DefaultCategoryTree->clear();
  for (const std::string& text : FillCategoryComboMap()) DefaultCategoryTree->addItem(Q(text));
  // 5. Every setting into its control; check boxes run their click handlers through toggled.
  for (const auto& [id, w] : bound_) LoadSetting(id);
  (DayOfWeekConstants == 0 ? RButSundayIsFirstDay : RButMondayIsFirstDay)->setChecked(true);
  // The box is hidden only from view. It was loaded above and is taken back at OK like the others.
  CBoxDispHistoryModule->hide();
  (RButDefaultDown == 0 ? RButDefaultDown1 : RButDefaultDown2)->setChecked(true);
  // The handlers are called directly because toggled fires only on a change. A box whose loaded
  // value equals its old state emits nothing, and its dependent fields would keep the look they
  // had before.
  DefaultauthenticationClick();
  AgentListChange();
  MonitorIEClick();
  LimitRetryQuanClick();
  CheckEnableScheStartClick();
  CheckEnableScheStopClick();
  // Many members share their name with the global setting behind them. The leading :: selects the
  // global; without it the name means the control.
  SchedulerStartTimer->setTime(TimeOfSetting(::SchedulerStartTimer));
  SchedulerStopTimer->setTime(TimeOfSetting(::SchedulerStopTimer));
  for (auto [panel, colour] : {std::pair{ClientCommColor, ::ClientCommColor}, std::pair{ServerCommColor, ::ServerCommColor},
                               std::pair{StatusColor, ::StatusColor}, std::pair{ErrorColor, ::ErrorColor}})
    SetPanelColor(panel, colour);
  QStringList lines;
  for (const std::string& l : MonitorFileLines(MonitorFile)) lines << Q(l);
  MonitorFiletype->setPlainText(lines.join('\n'));
  MonitorFirefox->setChecked(::MonitorFirefox != 0);
  FillProtocolList(WMProtocolsList, DecodeWMProtocols(WMProtocolList, WMProtocolUsed));
  FillProtocolList(RMProtocolsList, DecodeRMProtocols(RMProtocolList, RMProtocolUsed));
  FillSiteList();
  if (DefaultCategoryTree->count() > 0) {
    // The first entry is selected beforehand, as the choice that remains when
    // ComboItemOfCategoryKey finds no item for the stored key and returns a negative number.
    DefaultCategoryTree->setCurrentIndex(0);
    const int item = ComboItemOfCategoryKey(::DefaultCategoryTree);
    if (item >= 0) DefaultCategoryTree->setCurrentIndex(item);
  }
  DefaultDownToPath->setText(Q(::DefaultDownToPath));
  // Both folder fields start from the same global setting.
  SaveToParentFolder->setText(Q(::DefaultDownToPath));
  MaxSearchWebsitesCount->setValue(MaxWebsitesValue);
  MaxSearchRecords->setValue(::MaxSearchRecords);
  SearchAllRecordsClick();
  CBoxCreateSaveToFolderModeClick();
  filling_ = false;

  // 6. and 7. The page and the control asked for.
  OptionTree->setCurrentItem(OptionTree->topLevelItem(0));
  // Called directly too, because the signal does not come when the node was already current; the
  // title and page are then still brought in line.
  OptionTreeChange();
  int node = -1;
  QWidget* focus = nullptr;
  // Turns the caller's request into a node of the tree, and for 21 to 27 also into the field to
  // focus on the Program Locations page. So 3 opens node 9, Site Manager, and 22 opens node 7 with
  // the cursor in Mmsplayerprogram. A number not listed leaves the dialog on General.
  switch (OpenPage) {
    case 3: node = 9; break;
    case 4: node = 10; break;
    case 5: node = 12; break;
    case 21: node = 7; focus = Viewerprogram; break;
    case 22: node = 7; focus = Mmsplayerprogram; break;
    case 23: node = 7; focus = Realplayerprogram; break;
    case 24: node = 7; focus = Pictureviewerprogram; break;
    case 25: node = 7; focus = ScanProgram; break;
    case 26: node = 7; focus = WinampProgram; break;
    case 27: node = 7; focus = QuickTimeProgram; break;
    default: break;
  }
  if (node >= 0) {
    OptionTree->setCurrentItem(OptionTree->topLevelItem(node));
    OptionTreeChange();
  }
  // Comes after the page change, because a field on a page that is not shown cannot take the focus
  // visibly.
  if (focus) focus->setFocus();
  // 8. The site dialog over this one, once it is on screen.
  if (OpenSiteDialog && MainWindowHandle) PostMessage(MainWindowHandle, WM_SHOW_SITE_WIN, 0, 0);
}

void TVKPropertiesWin::OptionTreeChange() {
  QTreeWidgetItem* node = OptionTree->currentItem();
  // There is no current node while the tree is being cleared, and the signal may still arrive
  // then.
  if (!node) return;
  OptionTitle->setText("    " + node->text(0).trimmed());
  // The node's position is used directly as the page number. The range test keeps the present page
  // if the tree had more nodes than Panels has pages.
  const int position = OptionTree->indexOfTopLevelItem(node);
  if (position >= 0 && position < Panels->count()) Panels->setCurrentIndex(position);
}

// --- Field handlers ------------------------------------------------------------------------------------

void TVKPropertiesWin::SpinExit(QSpinBox* box, TOptionSpin rule) {
  // The limits belong to ClampOptionSpin, which gets the rule of this field and the program's task
  // limit. The value is written back only if it was changed, so a valid entry causes no further
  // signal.
  const int v = ClampOptionSpin(rule, box->value(), MaxDownTaskLimit);
  if (v != box->value()) box->setValue(v);
}

void TVKPropertiesWin::CheckEnableScheStartClick() {
  const bool on = CheckEnableScheStart->isChecked();
  for (QCheckBox* b : ScheludeWeek) b->setEnabled(on);
  SetPickerEnabled(SchedulerStartTimer, on);
}

void TVKPropertiesWin::CheckEnableScheStopClick() { SetPickerEnabled(SchedulerStopTimer, CheckEnableScheStop->isChecked()); }

// Index 0 is the entry "User Define", the only one that uses the text field; any other agent greys
// it out but keeps its text.
void TVKPropertiesWin::AgentListChange() { SetEditable(UserDefineAgent, AgentList->currentIndex() == 0); }

void TVKPropertiesWin::MonitorIEClick() { UseFuncKey->setEnabled(MonitorIE->isChecked()); }

// The count can be edited only while the retry limit is ticked; otherwise it stays visible but
// read only.
void TVKPropertiesWin::LimitRetryQuanClick() { SetEditable(MaxReConnQuan, LimitRetryQuan->isChecked()); }

void TVKPropertiesWin::DefaultauthenticationClick() {
  const bool on = Defaultauthentication->isChecked();
  SetEditable(DefaultAuthName, on);
  SetEditable(DefaultAuthPassword, on);
}

void TVKPropertiesWin::CBoxCreateSubFolder_2Click() {
  // Boxes 2 and 3 exclude each other, though both may be off. Clearing the other box runs its
  // handler too, but that one finds its box unticked and does nothing, so the two calls do not
  // chase each other.
  if (CBoxCreateSubFolder_2->isChecked()) CBoxCreateSubFolder_3->setChecked(false);
}

void TVKPropertiesWin::CBoxCreateSubFolder_3Click() {
  if (CBoxCreateSubFolder_3->isChecked()) CBoxCreateSubFolder_2->setChecked(false);
}

// Switches the parent folder, the sub-folder boxes and the macro field as one block. Their
// contents are kept, so ticking the box again brings back the earlier choices.
void TVKPropertiesWin::CBoxCreateSaveToFolderModeClick() {
  const bool on = CBoxCreateSaveToFolderMode->isChecked();
  SetEditable(SaveToParentFolder, on);
  SaveToParentFolder->setEnabled(on);
  for (QCheckBox* b : {CBoxCreateSubFolder_1, CBoxCreateSubFolder_2, CBoxCreateSubFolder_3, CBoxCreateSubFolder_4})
    b->setEnabled(on);
  CustomFolderMacro->setEnabled(on);
  SetEditable(CustomFolderMacro, on);
}

// With all records wanted a maximum has no meaning, so the number field is disabled while the box
// is ticked.
void TVKPropertiesWin::SearchAllRecordsClick() { MaxSearchRecords->setEnabled(!SearchAllRecords->isChecked()); }

void TVKPropertiesWin::MultiButtSelectFolderListClick() {
  std::string folder = DefaultDownToPath->text().toStdString();
  // A blank field starts the folder dialog at the stored default, so the dialog has a start point
  // even after the user emptied the field.
  if (Trim(folder).empty()) folder = ::DefaultDownToPath;
  if (!BrowseForFolder(this, folder, "Select the Folder", "", 0x25)) return;
  // BrowseForFolder returns the choice in folder. The delimiter is added now, so the field shows
  // the folder in the form that OK stores.
  DefaultDownToPath->setText(Q(IncludeTrailingPathDelimiter(folder)));
}

void TVKPropertiesWin::SpeedButton1Click() {
  std::string folder = SaveToParentFolder->text().toStdString();
  folder = Trim(folder).empty() ? ::DefaultDownToPath : DefaultDownToPath->text().toStdString();
  if (!BrowseForFolder(this, folder, "Select the Folder", "", 0x25)) return;
  folder = IncludeTrailingPathDelimiter(folder);
  // The chosen folder is written to both fields. TakeSetting reads only DefaultDownToPath, so
  // without the second line a folder picked here would not be saved.
  SaveToParentFolder->setText(Q(folder));
  DefaultDownToPath->setText(Q(folder));
}

// Moves an entry by exchanging text and tick with its neighbour; the items themselves stay in
// place. Only rows 0 to 2 take part: from row 1 with delta -1 the contents of rows 1 and 0 change
// places, while from row 0 the target is -1 and nothing happens. With no row selected currentRow
// is -1, which is refused as well.
void TVKPropertiesWin::MoveProtocol(QListWidget* list, int delta) {
  const int from = list->currentRow();
  const int to = from + delta;
  if (from < 0 || from > 2 || to < 0 || to > 2) return;
  // Halfway through the exchange no row may be ticked. If only the moved row has a tick, it loses
  // it before the neighbour receives it, and the check would interrupt the move with its message.
  filling_ = true;
  QListWidgetItem* a = list->item(from);
  QListWidgetItem* b = list->item(to);
  const QString text = a->text();
  const Qt::CheckState check = a->checkState();
  a->setText(b->text());
  a->setCheckState(b->checkState());
  b->setText(text);
  b->setCheckState(check);
  // The selection follows the moved entry, so repeated clicks carry the same entry on.
  list->setCurrentRow(to);
  filling_ = false;
}

void TVKPropertiesWin::ButtWMUPClick() { MoveProtocol(WMProtocolsList, -1); }
void TVKPropertiesWin::ButtWMDownClick() { MoveProtocol(WMProtocolsList, 1); }
void TVKPropertiesWin::ButtRMUPClick() { MoveProtocol(RMProtocolsList, -1); }
void TVKPropertiesWin::ButtRMDownClick() { MoveProtocol(RMProtocolsList, 1); }

// Keeps the rule that at least one protocol is ticked. When the user removes the last tick, the
// message appears and the first row is ticked, which need not be the row just cleared.
void TVKPropertiesWin::ProtocolListCheck(QListWidget* list, const char* message) {
  if (filling_) return;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) return;
  MessageBox(0, message, "", MB_OK | MB_ICONINFORMATION);
  if (list->count() > 0) {
    // Setting the tick fires itemChanged again; the flag stops this function from being entered a
    // second time.
    filling_ = true;
    list->item(0)->setCheckState(Qt::Checked);
    filling_ = false;
  }
}

void TVKPropertiesWin::WMProtocolsListClickCheck() {
  ProtocolListCheck(WMProtocolsList, "You must select a protocol to record windows media");
}

void TVKPropertiesWin::RMProtocolsListClickCheck() {
  ProtocolListCheck(RMProtocolsList, "You must select a protocol to record Real Media");
}

void TVKPropertiesWin::ClientCommColorClick(QPushButton* panel) {
  const TColor c = PanelColor(panel);
  const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
  // A cancelled colour dialog returns an invalid colour, and the button then keeps its old one.
  if (!chosen.isValid()) return;
  // Packs the colour the way SetPanelColor unpacks it, with red lowest. Red 255, green 128, blue 0
  // gives 255 + 128 * 256 = 33023, or 0x0080FF. The global setting changes only at OK.
  SetPanelColor(panel, chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void TVKPropertiesWin::ButtSelectFontClick() {
  bool ok = false;
  // The character set has no meaning to the desktop's fonts: it is kept as the number it is.
  const QFont font = QFontDialog::getFont(&ok, QFont(Q(EditFontName), EditFontSize), this);
  if (!ok) return;
  EditFontName = font.family().toStdString();
  // Qt reports a point size of -1 for a font that is measured in pixels; the former size is kept
  // then.
  EditFontSize = font.pointSize() > 0 ? font.pointSize() : EditFontSize;
  FontLabel->setText(Q(FontLabelText(EditCharset, EditFontName, EditFontSize)));
}

// --- Site Manager page -----------------------------------------------------------------------------------

void TVKPropertiesWin::ButtSiteAddClick() { ShowSiteDialog(0, SiteList); }

// Opens the site dialog for one site, also on a double click in the list. Several rows may be
// selected, so one has to be picked before its index is read.
void TVKPropertiesWin::ButtSiteEditClick() {
  if (SiteList->selectedItems().isEmpty()) return;
  QTreeWidgetItem* row = SiteList->currentItem();
  // The current row need not be part of the selection, for instance after a Ctrl click took it
  // out. The first selected row is used then, so the site that opens is one the user sees marked.
  if (!row || !row->isSelected()) row = SiteList->selectedItems().front();
  SiteList->setCurrentItem(row);
  const int index = StrToIntDef(row->text(4).toStdString(), 0);
  // Index 0 is what a text that is no number turns into. Indexes start at 1, so such a row is
  // ignored, as is an index that Sites does not know.
  if (index > 0 && Sites.Valid(index)) ShowSiteDialog(index, SiteList);
}

void TVKPropertiesWin::ButtSiteDeleteClick() {
  QList<QTreeWidgetItem*> rows = SiteList->selectedItems();
  if (rows.isEmpty()) return;
  if (MessageBox(0, "Are you sure to delete the item(s)?", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Sorts from the bottom row to the top one. The positions are looked up in the list, so sorting
  // must come before the rows are deleted.
  std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return SiteList->indexOfTopLevelItem(a) > SiteList->indexOfTopLevelItem(b);
  });
  for (QTreeWidgetItem* row : rows) {
    const int index = StrToIntDef(row->text(4).toStdString(), 0);
    // The site is marked, not erased, so the indexes held by the other rows stay right. The mark
    // is set in Sites at once and does not wait for OK.
    if (index > 0 && Sites.Valid(index)) Sites.Item(index).Removed = 4;
  }
  // Deleting an item also takes it out of the tree. The marking loop has to be finished by now,
  // since it reads the index from these rows.
  for (QTreeWidgetItem* row : rows) delete row;
}

void TVKPropertiesWin::ButtFileTypesClick() {
  // The list dialog keeps its rows for the rest of the run; nothing stores them.
  if (!fileTypes_) fileTypes_ = new TFileTypesWin(this);
  fileTypes_->exec();
}

// --- OK ---------------------------------------------------------------------------------------------------

void TVKPropertiesWin::TakeSetting(SettingId id) {
  const SettingDesc& d = SettingInfo(id);
  switch (id) {
    // ButtOKClick has already stored the font values before the pass over the settings, so there
    // is nothing to take here. The ids still go on to be written to the file.
    case SettingId::Charset:
    case SettingId::FontName:
    case SettingId::FontSize:
    case SettingId::MinDataBlock:
      return;  // taken with the font, or without a control
    case SettingId::DayOfWeekConstants: DayOfWeekConstants = RButSundayIsFirstDay->isChecked() ? 0 : 1; return;
    case SettingId::RButDefaultDown:
      // With neither button checked the value becomes 2. FormShow shows any value but 0 as
      // "Immediately".
      RButDefaultDown = RButDefaultDown1->isChecked() ? 0 : (RButDefaultDown2->isChecked() ? 1 : 2);
      return;
    case SettingId::DefaultCategoryTree: {
      // The stored value is the category's id as text, not the position in the combo box, so it
      // stays right when the order of the categories changes. With nothing selected "30" is
      // stored.
      const int item = DefaultCategoryTree->currentIndex();
      ::DefaultCategoryTree = item >= 0 ? std::to_string(CategoryIdOfComboItem(item)) : "30";
      return;
    }
    case SettingId::DefaultDownToPath: {
      std::string folder = Trim(DefaultDownToPath->text().toStdString());
      ::DefaultDownToPath = IncludeTrailingPathDelimiter(folder);
      return;
    }
    case SettingId::MonitorFile: {
      std::vector<std::string> lines;
      // An empty field still gives one empty line, so MonitorFileFromLines gets at least one
      // entry.
      for (const QString& l : MonitorFiletype->toPlainText().split('\n')) lines.push_back(l.toStdString());
      MonitorFile = MonitorFileFromLines(lines);
      return;
    }
    case SettingId::MonitorFirefox: ::MonitorFirefox = MonitorFirefox->isChecked() ? 1 : 0; return;
    // One call stores both the order and the set of ticked protocols. The id for the used part
    // returns without work, which is enough only because this id is handled too.
    case SettingId::WMProtocolList: EncodeWMProtocols(ProtocolEntries(WMProtocolsList), WMProtocolList, WMProtocolUsed); return;
    case SettingId::WMProtocolUsed: return;  // with the order
    case SettingId::RMProtocolList: EncodeRMProtocols(ProtocolEntries(RMProtocolsList), RMProtocolList, RMProtocolUsed); return;
    case SettingId::RMProtocolUsed: return;
    case SettingId::ClientCommColor: ::ClientCommColor = PanelColor(ClientCommColor); return;
    case SettingId::ServerCommColor: ::ServerCommColor = PanelColor(ServerCommColor); return;
    case SettingId::StatusColor: ::StatusColor = PanelColor(StatusColor); return;
    case SettingId::ErrorColor: ::ErrorColor = PanelColor(ErrorColor); return;
    // The picker holds a valid time even when its schedule is off, so a time is stored in either
    // case; whether it applies is a setting of its own.
    case SettingId::SchedulerStartTimer: ::SchedulerStartTimer = TimeSetting(SchedulerStartTimer->time()); return;
    case SettingId::SchedulerStopTimer: ::SchedulerStopTimer = TimeSetting(SchedulerStopTimer->time()); return;
    // The two search fields are not among those clamped by SpinExit, so their limits are applied
    // here. The field itself is not corrected; the clamped number appears at the next opening.
    case SettingId::MaxWebsitesValue: MaxWebsitesValue = ClampSearchSites(MaxSearchWebsitesCount->value()); return;
    case SettingId::MaxSearchRecords: ::MaxSearchRecords = ClampSearchRecords(MaxSearchRecords->value()); return;
    default: break;
  }
  auto it = bound_.find(id);
  if (it == bound_.end()) return;
  QWidget* w = it->second;
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    SetInt(d, c->isChecked() ? 1 : 0);
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    SetInt(d, s->value());
  } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
    // Stores the position, matching LoadSetting. That is why the fixed lists of BuildForm must
    // keep their order.
    SetInt(d, cb->currentIndex());
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    const std::string text = e->text().toStdString();
    // A login name or password is stored exactly as typed, because outer blanks may belong to it.
    // Program paths lose their quotes as well as outer blanks, and all other texts are only
    // trimmed.
    if (id == SettingId::DefaultAuthName || id == SettingId::DefaultAuthPassword)
      TextOf(d) = text;
    else if (d.Form == SettingForm::Program)
      TextOf(d) = WithoutQuotes(text);
    else
      TextOf(d) = Trim(text);
  }
}

// Reads the global and not the check box, so it must run after TakeSetting has stored
// StartVKWhenWindowsStart. ButtOKClick calls it after PreventStandby, which relies on the table
// listing that setting later. False is returned only when the entry could not be set; removing it
// does not count as a failure.
bool TVKPropertiesWin::WriteAutostart() {
  if (::StartVKWhenWindowsStart == 1) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (!SetAutostart(kAutostartName, program)) {
      MessageBox(0, std::string("Failed to set data for '") + kAutostartName + "'", "", MB_OK | MB_ICONERROR);
      return false;
    }
  } else {
    RemoveAutostart(kAutostartName);  // nothing there is no failure
  }
  return true;
}

void TVKPropertiesWin::ApplyFontToMainWindow() {
  // There may be no main window yet; the font is then only stored.
  if (!Delvoramain) return;
  TPleaseWaitWin wait;
  wait.setWindowTitle("Change font");
  wait.show();
  // Uses the globals, so ButtOKClick has to copy the edited font into them before it calls this.
  const QFont font(Q(FontName), FontSize);
  Delvoramain->setFont(font);
  // Collects descendants at all depths, so tree views nested in pages are found. Their headers are
  // given the font one by one, in addition to the setFont call on the window.
  const QList<QObject*> components = Delvoramain->findChildren<QObject*>();
  const int count = static_cast<int>(components.size());
  for (int i = 0; i < count; ++i) {
    // Progress in percent of the objects visited: number 50 of 200 gives 25. With no objects the
    // loop does not run, so there is no division by zero.
    wait.PrecentGauge->setValue(static_cast<int>(std::lround(double(i) / count * 100)));
    if (auto* tree = qobject_cast<QTreeView*>(components[i])) tree->header()->setFont(font);
  }
  wait.close();
}

// Brings the main window in line with the module settings, so it must run after the pass in
// ButtOKClick has stored them. Each button is tested for null before it is used.
void TVKPropertiesWin::ApplyPageButtons() {
  if (!Delvoramain) return;
  TDelvoramain& m = *Delvoramain;
  Delvoramain->RepaintCategoryTree();
  if (m.ButtSelPodcast) m.ButtSelPodcast->setVisible(DispPodcastModule != 0);
  if (m.ButtSelHistory) m.ButtSelHistory->setVisible(DispHistoryModule != 0);
  if (m.ButtSelSniifer) m.ButtSelSniifer->setVisible(DispSnifferModule != 0);
  if (m.ButtSelHarvo) m.ButtSelHarvo->setVisible(DispHarvoModule != 0);
  if (m.ButtSelLiveManager) m.ButtSelLiveManager->setVisible(DispLiveManagerModule != 0);
  if (m.ButtSelConverter) m.ButtSelConverter->setVisible(DispConverterModule != 0);
  // True when the page now open belongs to a module that was just switched off. With CurrentPage 2
  // and DispPodcastModule 0, for example, the user would stay on a page whose button is gone, so
  // the download page is opened instead.
  const bool hidden = (CurrentPage == 2 && !DispPodcastModule) || (CurrentPage == 5 && !DispSnifferModule) ||
                      (CurrentPage == 1 && !DispHarvoModule) || (CurrentPage == 3 && !DispLiveManagerModule) ||
                      (CurrentPage == 7 && !DispHistoryModule);
  if (hidden) {
    // The handler is called directly, which changes the page but does not press the button; the
    // next line does that.
    m.ButtSelDownloadClick();
    if (m.ButtSelDownload) m.ButtSelDownload->setChecked(true);
  }
}

void TVKPropertiesWin::ButtOKClick() {
  // Cleared first, so that each early return below leaves it false. It becomes true only when the
  // whole sequence has run.
  lastOkCompleted_ = false;
  // 1. and 2.
  ButtOK->setEnabled(false);
  // Remembered now because the pass below overwrites the global. The comparison after it needs
  // both: raised from 3 to 5 with 4 tasks running, the message is posted; with 5 running it is
  // not.
  OldMaxDownTaskQuan = ::MaxDownTaskQuan;
  // 3. The settings file, made by the first OK: the start-up reads it back, so that what the
  // user chose lasts. A TIniFile writes each key at once.
  auto ini = std::make_unique<TIniFile>(SettingsIniPath());
  // 4. The font.
  bool fontChanged = false;
  if (EditCharset != Charset || EditFontName != FontName || EditFontSize != FontSize) {
    fontChanged = true;
    // The globals must be set before the pass, because TakeSetting skips the font ids and
    // WriteSettingsInto is not given the edited copies.
    Charset = EditCharset;
    FontName = EditFontName;
    FontSize = EditFontSize;
  }
  // 5. and 6. Every setting in table order; the autostart entry right after PreventStandby.
  try {
    for (SettingId id : OptionsDialogSettings) {
      // An unchanged Firefox setting is neither taken nor written. The tick is first reduced to 0
      // or 1, so that it can be compared with the stored number.
      if (id == SettingId::MonitorFirefox && (MonitorFirefox->isChecked() ? 1 : 0) == ::MonitorFirefox) continue;
      // Taking comes before writing: WriteSettingsInto gets only the id, so the new value has to
      // be in the global already.
      TakeSetting(id);
      WriteSettingsInto(*ini, std::span<const SettingId>(&id, 1));
      // If the autostart entry fails, the settings handled up to here are already stored and
      // written; the later ones are not, and the dialog stays open for another try.
      if (id == SettingId::PreventStandby && !WriteAutostart()) {
        ButtOK->setEnabled(true);
        return;
      }
    }
  } catch (const EIniFileException& e) {
    // The pass ends at the key that could not be written; the dialog stays open.
    MessageBox(0, e.what(), "", MB_OK | MB_ICONERROR);
    // Without this the button would stay disabled after the error, and the user could only cancel.
    ButtOK->setEnabled(true);
    return;
  }
  // 7. Closing the file.
  ini.reset();
  // 8. The font of the main window.
  if (fontChanged) ApplyFontToMainWindow();
  // 9.
  ButtOK->setEnabled(true);
  // 10. More tasks may run now: only a raised limit above the running count starts queued tasks.
  if (::MaxDownTaskQuan > OldMaxDownTaskQuan && ::MaxDownTaskQuan > RunningTaskCount.load() && MainWindowHandle)
    PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
  // 11. to 13. The main window's category tree and page buttons.
  ApplyPageButtons();
  lastOkCompleted_ = true;
  // 14.
  accept();
}

// reject leads to done, which clears the page request. Settings that wait for OK are simply not
// taken, and the next FormShow loads the stored values over them.
void TVKPropertiesWin::ButtCancelClick() { reject(); }

void TVKPropertiesWin::FormCloseQuery() {
  // Requests hold for one showing only. If they stayed set, a later plain showing of the same
  // dialog would jump to the old page or open the site dialog again.
  OpenPage = 0;
  OpenSiteDialog = false;
}

void TVKPropertiesWin::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

// accept, reject and closing the window all end here, so this one override is enough to clear the
// requests on each way out.
void TVKPropertiesWin::done(int r) {
  FormCloseQuery();
  QDialog::done(r);
}

TVKPropertiesWin* EnsureVKPropertiesWin() {
  // Created at the first request and without a parent, so no other widget deletes it;
  // FreeVKPropertiesWin has to. The cost of building all the pages is paid once.
  if (!VKPropertiesWin) VKPropertiesWin = new TVKPropertiesWin(nullptr);
  return VKPropertiesWin;
}

void FreeVKPropertiesWin() {
  delete VKPropertiesWin;
  // Resetting the pointer lets EnsureVKPropertiesWin build a new dialog later and makes a second
  // call of this function harmless, since deleting null does nothing.
  VKPropertiesWin = nullptr;
}

// The requests are set before exec, because FormShow reads them while the dialog is being shown.
// exec returns when the dialog is closed, and done has cleared them by then.
void ShowOptionsDialog(int openPage, bool openSiteDialog) {
  TVKPropertiesWin* w = EnsureVKPropertiesWin();
  w->OpenPage = openPage;
  w->OpenSiteDialog = openSiteDialog;
  w->exec();
}
