/*
 * Edits a live broadcast entry on four tabs and writes it to LiveBroadcasts. The constructor
 * builds the fields and connects their signals; FormShow loads the entry at EntryIndex or the
 * defaults, and ButtOKClick checks the input, appends an entry in add mode and copies the fields
 * into it. While FormShow fills fields or Refuse changes the page, formReady_ is false, which
 * holds back the page check and the rule preview. previousStreamKind_ and shownPage_ keep the last
 * accepted choice, so that a refused one can be undone.
 */
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/UrlKinds.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

const char* const kLiveEndBeforeStartText =
    "<End Time> cannot be earlier than <Start Time> if you select the \"the same day\"";
// The group dialog shows this text too, so a change here appears in both.
const char* const kCannotCreateGroupText = "Can not create group";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Works byte by byte. The characters passed in drop are ASCII, so the bytes of a multi-byte UTF-8
// letter are left whole.
std::string Without(const std::string& text, std::string_view drop) {
  std::string r;
  for (char c : text)
    if (drop.find(c) == std::string_view::npos) r += c;
  return r;
}

// Keeps month and day two digits wide, which the fixed positions in OnceDate depend on: 7 becomes
// "07".
std::string Pad2(int v) { return (v < 10 ? "0" : "") + IntToStr(v); }

// The values are tab positions and have to follow the order of the addTab calls in the
// constructor.
enum { kPageGeneral = 0, kPageSchedule = 1, kPageAdvanced = 2, kPageRule = 3 };

}  // namespace

// Turns the folder field into the path that is stored. A path starting with "/" is kept, and any
// other is placed below DefaultDownToPath: with "/home/me/dl" there, "Radio/" becomes
// "/home/me/dl/Radio/". Blank input stays blank and does not become the default folder.
std::string ResolveLiveSaveFolder(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return "";
  if (t[0] == '/') return t;
  return IncludeTrailingPathDelimiter(DefaultDownToPath) + t;
}

// Tidies the folder while the user is still in the dialog: "/data/Live?" becomes "/data/Live/".
// Slashes and colons stay because this is a path. If nothing is left, the default download folder
// is used.
std::string CleanLiveSaveFolder(const std::string& text) {
  std::string t = Without(Trim(text), "*?\"<>|");
  if (t.empty()) return DefaultDownToPath;
  return IncludeTrailingPathDelimiter(t);
}

// Slashes, backslashes and colons go as well, so the result cannot name another folder: "a/b:
// c?.mp3" becomes "ab c.mp3".
std::string CleanLiveFileName(const std::string& text) { return Without(Trim(text), "/\\:*?\"<>|"); }

// Takes a position in the list but returns an Id. With the group of Id 7 selected the result is 7,
// and with a broadcast inside that group it is 7 too, provided an entry with that Id still exists.
// No selection, a link, an entry with Status 3 or the entry with Id 2 all lead to 1.
int ChooseLiveParentId(int selectedIndex, bool selectedIsLink) {
  if (selectedIndex < 1 || selectedIndex > LiveBroadcastCount || selectedIsLink) return 1;
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(selectedIndex);
  if (e.Status == 3 || e.Id == 2) return 1;
  if (e.Kind == 0) return e.Id;
  return LiveBroadcastIndexById(e.ParentId) > 0 ? e.ParentId : 1;
}

TLiveBroadcaseInfowin::TLiveBroadcaseInfowin(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Properties");
  setModal(true);
  auto* root = new QVBoxLayout(this);
  LiveBroadcasePageControl = new QTabWidget(this);
  root->addWidget(LiveBroadcasePageControl);

  // General.
  auto* general = new QWidget;
  auto* gf = new QFormLayout(general);
  LiveBroadcaseName = new QLineEdit;
  LiveBroadcaseLocation = new QLineEdit;
  LiveBroadcaseMemo = new QPlainTextEdit;
  DownloadStreamFlag = new QComboBox;
  // Row numbers are stored as StreamKind and compared with the result of ClassifyUrl, so the order
  // of these rows is part of the saved data.
  for (const char* row : {"General File Download", "Windows Media Streaming", "RealMedia Streaming",
                          "Apple QuickTime Streaming", "MP3 Streaming (Shoutcast, Icecast)", "Flash Video Streaming",
                          "Flash Video Streaming (RTMP)"})
    DownloadStreamFlag->addItem(row);
  gf->addRow("Name", LiveBroadcaseName);
  gf->addRow("URL", LiveBroadcaseLocation);
  gf->addRow("Comment", LiveBroadcaseMemo);
  gf->addRow("Streams", DownloadStreamFlag);
  LiveBroadcasePageControl->addTab(general, "General");

  // Schedule.
  auto* schedule = new QWidget;
  auto* sv = new QVBoxLayout(schedule);
  CheckDoNotRecord = new QRadioButton("Do not record");
  CheckRecordOnceOn = new QRadioButton("Record Once On");
  CheckRecordRepeating = new QRadioButton("Repeating");
  RecordOnceOnYear = new QSpinBox;
  RecordOnceOnYear->setRange(1900, 9999);
  RecordOnceOnMonth = new QSpinBox;
  RecordOnceOnMonth->setRange(1, 12);
  RecordOnceOnDay = new QSpinBox;
  RecordOnceOnDay->setRange(1, 31);
  sv->addWidget(CheckDoNotRecord);
  auto* once = new QHBoxLayout;
  once->addWidget(CheckRecordOnceOn);
  const std::pair<const char*, QSpinBox*> onceParts[] = {{"Y", RecordOnceOnYear}, {"M", RecordOnceOnMonth}, {"D", RecordOnceOnDay}};
  for (const auto& [label, spin] : onceParts) {
    once->addWidget(new QLabel(label));
    once->addWidget(spin);
  }
  sv->addLayout(once);
  sv->addWidget(CheckRecordRepeating);
  auto* week = new QHBoxLayout;
  // Monday is element 0, and the same position is used for WeekDays in the entry.
  const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  for (size_t k = 0; k < 7; ++k) {
    CBoxWeek[k] = new QCheckBox(days[k]);
    week->addWidget(CBoxWeek[k]);
  }
  sv->addLayout(week);
  auto* times = new QHBoxLayout;
  SchedulerStartTimer = new QTimeEdit;
  SchedulerStartTimer->setDisplayFormat("HH:mm");
  SchedulerEndTimer = new QTimeEdit;
  SchedulerEndTimer->setDisplayFormat("HH:mm");
  EndDaysList = new QComboBox;
  // The row number is the count of days added to the start day: "the same day" is 0 and "the
  // seventh day" is 6.
  for (const char* d : {"the same day", "the next day", "the third day", "the fourth day", "the fifth day",
                        "the sixth day", "the seventh day"})
    EndDaysList->addItem(d);
  times->addWidget(new QLabel("From"));
  times->addWidget(SchedulerStartTimer);
  times->addWidget(new QLabel("To"));
  times->addWidget(EndDaysList);
  times->addWidget(SchedulerEndTimer);
  sv->addLayout(times);
  LiveBroadcasePageControl->addTab(schedule, "Schedule");

  // Advanced.
  auto* advanced = new QWidget;
  auto* af = new QFormLayout(advanced);
  SaveLiveToFolder = new QLineEdit;
  SaveLocalFile = new QLineEdit;
  LBPellsQuan = new QSpinBox;
  // The box takes values up to 100, but LBPellsQuanExit pulls them back to 8 as soon as they
  // change.
  LBPellsQuan->setRange(1, 100);
  LBAuthentication = new QCheckBox("Login Server");
  LBAuthName = new QLineEdit;
  LBAuthPassword = new QLineEdit;
  LBAuthPassword->setEchoMode(QLineEdit::Password);
  CheckSplitTagSongs = new QCheckBox("Split and tag songs for Shoutcast compatible mp3 streams ");
  CBoxContinueDownloadLive = new QCheckBox("Continue to download Live stream until user stop manually");
  af->addRow("Save to", SaveLiveToFolder);
  af->addRow("File Name", SaveLocalFile);
  af->addRow("Threads", LBPellsQuan);
  af->addRow(LBAuthentication);
  af->addRow("User", LBAuthName);
  af->addRow("Password", LBAuthPassword);
  af->addRow(CheckSplitTagSongs);
  af->addRow(CBoxContinueDownloadLive);
  LiveBroadcasePageControl->addTab(advanced, "Advanced");

  // URL Rule.
  auto* rule = new QWidget;
  auto* rv = new QVBoxLayout(rule);
  AutoChangeLiveBroadcastURL = new QCheckBox("Auto change live broadcast URL by rule");
  rv->addWidget(AutoChangeLiveBroadcastURL);
  auto* urlRow = new QHBoxLayout;
  LiveBroadcaseLocationRule1 = new QLineEdit;
  LiveBroadcaseLocationRule2 = new QLineEdit;
  urlRow->addWidget(new QLabel("URL"));
  urlRow->addWidget(LiveBroadcaseLocationRule1);
  urlRow->addWidget(new QLabel("+ Today +"));
  urlRow->addWidget(LiveBroadcaseLocationRule2);
  rv->addLayout(urlRow);
  for (size_t k = 0; k < 3; ++k) {
    auto* row = new QHBoxLayout;
    DateTimeRule[k] = new QComboBox;
    // The row number is stored as PartKind, from 0 for Year to 3 for [Empty].
    for (const char* p : {"Year", "Month", "Day", "[Empty]"}) DateTimeRule[k]->addItem(p);
    DateTimeRuleLen[k] = new QSpinBox;
    // The upper end is the largest value that fits the uint8_t PartLength. A 0 is raised to 1 by
    // the valueChanged handler below.
    DateTimeRuleLen[k]->setRange(0, 255);
    DateTimeRuleSeparator[k] = new QComboBox;
    // Editable, so a separator outside the list can be typed; the code reads the text and not the
    // row.
    DateTimeRuleSeparator[k]->setEditable(true);
    for (const char* s : {"-", "_", "/", ":"}) DateTimeRuleSeparator[k]->addItem(s);
    row->addWidget(DateTimeRule[k]);
    row->addWidget(new QLabel("Length"));
    row->addWidget(DateTimeRuleLen[k]);
    row->addWidget(new QLabel("Separator"));
    row->addWidget(DateTimeRuleSeparator[k]);
    rv->addLayout(row);
  }
  LBLocationRuleDateOffset = new QSpinBox;
  // Negative offsets are allowed: -1 builds the address with yesterday's date.
  LBLocationRuleDateOffset->setRange(INT_MIN, INT_MAX);
  EditLocationRuleDate = new QLineEdit;
  EditLocationRuleDate->setReadOnly(true);
  TestRuleLable = new QPlainTextEdit;
  TestRuleLable->setReadOnly(true);
  auto* offRow = new QHBoxLayout;
  offRow->addWidget(new QLabel("Date Offset"));
  offRow->addWidget(LBLocationRuleDateOffset);
  offRow->addWidget(EditLocationRuleDate);
  rv->addLayout(offRow);
  rv->addWidget(TestRuleLable);
  LiveBroadcasePageControl->addTab(rule, "URL Rule");

  auto* buttons = new QHBoxLayout;
  ButtOK = new QPushButton("OK");
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel");
  SaveToDefault = new QPushButton("Save as default");
  buttons->addWidget(SaveToDefault);
  buttons->addStretch();
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtCancel);
  root->addLayout(buttons);

  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(SaveToDefault, &QPushButton::clicked, this, &TLiveBroadcaseInfowin::SaveToDefaultClick);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so the
  // handler can put the old row back without calling itself.
  connect(DownloadStreamFlag, qOverload<int>(&QComboBox::activated), this, [this](int row) { DownloadStreamFlagChange(row); });
  connect(SaveLiveToFolder, &QLineEdit::editingFinished, this, [this] { SaveLiveToFolderExit(); });
  connect(SaveLocalFile, &QLineEdit::editingFinished, this, [this] { SaveLocalFileExit(); });
  connect(LBPellsQuan, &QSpinBox::editingFinished, this, [this] { LBPellsQuanExit(); });
  // Setting the value inside the handler raises this signal once more, but by then the value is in
  // range and the second call changes nothing: 50 becomes 8 and stays there.
  connect(LBPellsQuan, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { LBPellsQuanExit(); });
  connect(LBAuthentication, &QCheckBox::toggled, this, [this](bool on) {
    LBAuthName->setReadOnly(!on);
    LBAuthPassword->setReadOnly(!on);
  });
  // textEdited reports typing and not setText, so filling the form does not trigger this. In add
  // mode each edit replaces the file name and picks the stream type again.
  connect(LiveBroadcaseLocation, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (EditMode) return;
    const std::string url = Trim(S(text));
    SaveLocalFile->setText(Q(MakeFileNameFromUrl(url)));
    const int kind = ClassifyUrl(url);
    // A kind without a matching row leaves the present choice alone.
    if (kind >= 0 && kind < DownloadStreamFlag->count()) DownloadStreamFlag->setCurrentIndex(kind);
    // setCurrentIndex does not raise activated, so the remembered row has to be updated by hand.
    previousStreamKind_ = DownloadStreamFlag->currentIndex();
  });
  connect(LiveBroadcaseLocation, &QLineEdit::editingFinished, this, [this] {
    if (!LiveBroadcaseLocation->text().isEmpty()) LiveBroadcaseLocation->setText(LiveBroadcaseLocation->text().trimmed());
  });
  // Leaving a page is refused while the URL is not one the program can record.
  connect(LiveBroadcasePageControl, &QTabWidget::currentChanged, this, [this](int page) {
    // When Refuse goes back to the page that was left, this signal arrives again with page equal
    // to shownPage_ and ends here, without a second message.
    if (page == shownPage_) return;
    if (formReady_ && ProtocolOfUrl(S(LiveBroadcaseLocation->text())) == -1) {
      Refuse(TxtUrlError, shownPage_, LiveBroadcaseLocation);
      return;
    }
    shownPage_ = page;
  });
  auto preview = [this] { UpdateRulePreview(); };
  for (size_t k = 0; k < 3; ++k) {
    connect(DateTimeRule[k], qOverload<int>(&QComboBox::currentIndexChanged), this, preview);
    connect(DateTimeRuleSeparator[k], &QComboBox::currentTextChanged, this, preview);
    connect(DateTimeRuleLen[k], qOverload<int>(&QSpinBox::valueChanged), this, [this, k](int v) {
      // setValue raises the signal again with 1, which passes the test, so the preview is built
      // from a length of at least 1.
      if (v < 1) DateTimeRuleLen[k]->setValue(1);
      UpdateRulePreview();
    });
  }
  connect(LiveBroadcaseLocationRule1, &QLineEdit::textChanged, this, preview);
  connect(LiveBroadcaseLocationRule2, &QLineEdit::textChanged, this, preview);
  connect(LBLocationRuleDateOffset, qOverload<int>(&QSpinBox::valueChanged), this, preview);
  connect(AutoChangeLiveBroadcastURL, &QCheckBox::toggled, this, [this](bool on) {
    LiveBroadcaseLocationRule1->setReadOnly(!on);
    LiveBroadcaseLocationRule2->setReadOnly(!on);
    LBLocationRuleDateOffset->setReadOnly(!on);
    for (size_t k = 0; k < 3; ++k) {
      DateTimeRule[k]->setEnabled(on);
      DateTimeRuleLen[k]->setEnabled(on);
      DateTimeRuleSeparator[k]->setEnabled(on);
    }
  });
}

// Shows the message, then brings up the page with the faulty field. formReady_ is off during the
// change of page, because the currentChanged handler would otherwise test the URL again and refuse
// this move as well. Its earlier value is put back afterwards, and focus may be null.
void TLiveBroadcaseInfowin::Refuse(const std::string& text, int page, QWidget* focus) {
  ShowMessage(text);
  const bool ready = formReady_;
  formReady_ = false;
  LiveBroadcasePageControl->setCurrentIndex(page);
  shownPage_ = page;
  formReady_ = ready;
  if (focus) focus->setFocus();
}

// Has to run before each use, since it resets AddedIndex and loads every value that depends on the
// mode. EditMode, EntryIndex and the Preset values must be set by then. An EntryIndex out of range
// in edit mode loads the defaults.
void TLiveBroadcaseInfowin::FormShow() {
  // Stays off until all fields are set, so the signals raised on the way do not build previews
  // from a half-filled form.
  formReady_ = false;
  AddedIndex = 0;
  LiveBroadcasePageControl->setCurrentIndex(kPageGeneral);
  shownPage_ = kPageGeneral;
  int y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  // Stored times carry seconds, which the editors do not show: "20:30:00" is cut to "20:30" before
  // it is parsed.
  auto timeOf = [](const std::string& t) { return QTime::fromString(Q(t.substr(0, 5)), "HH:mm"); };
  if (EditMode && EntryIndex >= 1 && EntryIndex <= LiveBroadcastCount) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(EntryIndex);
    LiveBroadcaseName->setText(Q(e.Name));
    LiveBroadcaseLocation->setText(Q(e.URL));
    LiveBroadcaseMemo->setPlainText(Q(e.Comment));
    LBPellsQuan->setValue(std::clamp<int32_t>(e.ThreadCount, 1, 8));
    LBAuthentication->setChecked(e.UseAuthentication == 1);
    LBAuthName->setText(Q(e.AuthName));
    LBAuthPassword->setText(Q(e.AuthPassword));
    CheckSplitTagSongs->setChecked(e.SplitTagSongs != 0);
    CBoxContinueDownloadLive->setChecked(e.ContinueUntilStopped != 0);
    // A stored kind beyond the last row shows the last row, so the box is not left without a
    // choice.
    DownloadStreamFlag->setCurrentIndex(std::min<int>(e.StreamKind, DownloadStreamFlag->count() - 1));
    SchedulerStartTimer->setTime(timeOf(e.StartTime));
    EndDaysList->setCurrentIndex(std::clamp<int32_t>(e.EndDayOffset, 0, 6));
    SchedulerEndTimer->setTime(timeOf(e.EndTime));
    (e.ScheduleMode == 0 ? CheckDoNotRecord : e.ScheduleMode == 1 ? CheckRecordOnceOn : CheckRecordRepeating)
        ->setChecked(true);
    // OnceDate is year, month and day without separators: "20250307" gives 2025, 3 and 7. The size
    // tests keep substr from throwing on a shorter text, and a part that is missing or not a
    // number falls back to today's.
    RecordOnceOnYear->setValue(StrToIntDef(e.OnceDate.substr(0, 4), y));
    RecordOnceOnMonth->setValue(StrToIntDef(e.OnceDate.size() >= 6 ? e.OnceDate.substr(4, 2) : "", m));
    RecordOnceOnDay->setValue(StrToIntDef(e.OnceDate.size() >= 8 ? e.OnceDate.substr(6, 2) : "", d));
    for (size_t k = 0; k < 7; ++k) CBoxWeek[k]->setChecked(e.WeekDays[k] != 0);
    SaveLocalFile->setText(Q(e.FileName));
    SaveLiveToFolder->setText(Q(e.SaveFolder));
    AutoChangeLiveBroadcastURL->setChecked(e.UrlRuleOn != 0);
    LiveBroadcaseLocationRule1->setText(Q(e.UrlRulePrefix));
    LiveBroadcaseLocationRule2->setText(Q(e.UrlRuleSuffix));
    for (size_t k = 0; k < 3; ++k) {
      DateTimeRule[k]->setCurrentIndex(std::min<int>(e.UrlRuleDateParts[k].PartKind, 3));
      DateTimeRuleLen[k]->setValue(std::max<int>(e.UrlRuleDateParts[k].PartLength, 1));
      DateTimeRuleSeparator[k]->setEditText(Q(e.UrlRuleDateParts[k].Separator));
    }
    LBLocationRuleDateOffset->setValue(e.DateOffset);
  } else {
    LiveBroadcaseName->setText(Q(PresetName));
    LiveBroadcaseLocation->setText(Q(PresetURL));
    // setText does not raise textEdited, so the stream type for the preset address is worked out
    // here.
    const int kind = ClassifyUrl(Trim(PresetURL));
    DownloadStreamFlag->setCurrentIndex(kind >= 0 && kind < DownloadStreamFlag->count() ? kind : 0);
    LiveBroadcaseMemo->clear();
    EndDaysList->setCurrentIndex(0);
    CheckDoNotRecord->setChecked(true);
    for (QCheckBox* b : CBoxWeek) b->setChecked(true);
    RecordOnceOnYear->setValue(y);
    RecordOnceOnMonth->setValue(m);
    RecordOnceOnDay->setValue(d);
    SaveLocalFile->clear();
    SaveLiveToFolder->setText(Q(IncludeTrailingPathDelimiter(DefaultDownToPath) + "LiveBroadcast/"));
    AutoChangeLiveBroadcastURL->setChecked(false);
    LiveBroadcaseLocationRule1->clear();
    LiveBroadcaseLocationRule2->clear();
    // Together with the rows set below, the default rule is a four-digit year, a two-digit month
    // and a two-digit day.
    const int lengths[] = {4, 2, 2};
    for (size_t k = 0; k < 3; ++k) {
      DateTimeRule[k]->setCurrentIndex(static_cast<int>(k));
      DateTimeRuleLen[k]->setValue(lengths[k]);
      DateTimeRuleSeparator[k]->setEditText("");
    }
    LBLocationRuleDateOffset->setValue(0);
    LBAuthentication->setChecked(Defaultauthentication == 1);
    LBAuthName->setText(Q(DefaultAuthName));
    LBAuthPassword->setText(Q(DefaultAuthPassword));
    CheckSplitTagSongs->setChecked(SplitTagSongs != 0);
    LBPellsQuan->setValue(std::clamp<int32_t>(DefaultPellsQuan, 1, 8));
  }
  // toggled is raised only when the check state changes, so the login fields are set here as well
  // for the case where it stayed the same.
  LBAuthName->setReadOnly(!LBAuthentication->isChecked());
  LBAuthPassword->setReadOnly(!LBAuthentication->isChecked());
  previousStreamKind_ = DownloadStreamFlag->currentIndex();
  // Has to come before UpdateRulePreview, which returns at once while the flag is false.
  formReady_ = true;
  UpdateRulePreview();
}

// Builds the sample address from the fields as they stand, without touching the entry: prefix,
// then the date moved by the offset, then suffix. Changes to the rule's fields lead here through
// their signals.
void TLiveBroadcaseInfowin::UpdateRulePreview() {
  if (!formReady_) return;
  std::array<TUrlRuleDatePart, 3> parts;
  for (size_t k = 0; k < 3; ++k) {
    parts[k].PartKind = static_cast<uint8_t>(DateTimeRule[k]->currentIndex());
    parts[k].PartLength = static_cast<uint8_t>(DateTimeRuleLen[k]->value());
    parts[k].Separator = S(DateTimeRuleSeparator[k]->currentText());
  }
  const std::string pattern = BuildRuleDatePattern(parts);
  EditLocationRuleDate->setText(Q(pattern));
  const std::string prefix = S(LiveBroadcaseLocationRule1->text());
  // Without a prefix there is no address to show, so the sample is cleared; the date pattern above
  // has already been refreshed.
  if (Trim(prefix).empty()) {
    TestRuleLable->clear();
    return;
  }
  const TDateTime day = IncDay(Now(), LBLocationRuleDateOffset->value());
  TestRuleLable->setPlainText(Q(prefix + FormatDateTime(pattern, day) + S(LiveBroadcaseLocationRule2->text())));
}

// Tests a stream type picked by the user against the address. Row 4 needs an http address and row
// 0 needs http or ftp; the comparison ignores case because the address is put in upper case first.
// A refused row goes back to previousStreamKind_, and an accepted one becomes the new row to
// return to.
void TLiveBroadcaseInfowin::DownloadStreamFlagChange(int row) {
  const std::string url = UpperCase(Trim(S(LiveBroadcaseLocation->text())));
  const bool http = url.rfind("HTTP://", 0) == 0, ftp = url.rfind("FTP://", 0) == 0;
  if (row == 4 && !http) {
    ShowMessage(TxtNotShoutcastUrl);
    DownloadStreamFlag->setCurrentIndex(previousStreamKind_);
    return;
  }
  if (row == 0 && !http && !ftp) {
    ShowMessage(TxtNotGeneralFileUrl);
    DownloadStreamFlag->setCurrentIndex(previousStreamKind_);
    return;
  }
  DownloadStreamFlag->setCurrentIndex(row);
  previousStreamKind_ = row;
}

// Runs when editing of the field ends, so the user sees the cleaned folder before pressing OK.
void TLiveBroadcaseInfowin::SaveLiveToFolderExit() { SaveLiveToFolder->setText(Q(CleanLiveSaveFolder(S(SaveLiveToFolder->text())))); }

void TLiveBroadcaseInfowin::SaveLocalFileExit() { SaveLocalFile->setText(Q(CleanLiveFileName(S(SaveLocalFile->text())))); }

void TLiveBroadcaseInfowin::LBPellsQuanExit() {
  if (LBPellsQuan->value() > 8) LBPellsQuan->setValue(8);
  if (LBPellsQuan->value() < 1) LBPellsQuan->setValue(1);
}

// Keeps the Advanced page's thread count, song splitting and login as defaults for new entries,
// where FormShow reads them in add mode. The typed name and password are taken over only while the
// login box is ticked. The entry itself is not changed.
void TLiveBroadcaseInfowin::SaveToDefaultClick() {
  const bool login = LBAuthentication->isChecked();
  SetAndWriteSettings({
      {SettingId::DefaultPellsQuan, [&] { DefaultPellsQuan = LBPellsQuan->value(); }},
      {SettingId::SplitTagSongs, [&] { SplitTagSongs = CheckSplitTagSongs->isChecked() ? 1 : 0; }},
      {SettingId::Defaultauthentication, [&] { Defaultauthentication = login ? 1 : 0; }},
      {SettingId::DefaultAuthName, [&] { DefaultAuthName = login ? S(LBAuthName->text()) : ""; }},
      {SettingId::DefaultAuthPassword, [&] { DefaultAuthPassword = login ? S(LBAuthPassword->text()) : ""; }},
  });
}

// Makes all its checks before it touches the list, so a refused new entry leaves nothing behind.
// Returns true only when the entry was written and the dialog accepted.
bool TLiveBroadcaseInfowin::ButtOKClick() {
  const bool ruleOn = AutoChangeLiveBroadcastURL->isChecked();
  if (ProtocolOfUrl(S(LiveBroadcaseLocation->text())) == -1) {
    Refuse(TxtUrlError, kPageGeneral, LiveBroadcaseLocation);
    return false;
  }
  // The rule's prefix is the start of an address and must have a known protocol of its own, but
  // only while the rule is on.
  if (ruleOn && ProtocolOfUrl(S(LiveBroadcaseLocationRule1->text())) == -1) {
    Refuse(TxtUrlError, kPageRule, LiveBroadcaseLocationRule1);
    return false;
  }
  if (Trim(S(LiveBroadcaseName->text())).empty()) {
    Refuse(TxtPleaseInputName, kPageGeneral, LiveBroadcaseName);
    return false;
  }
  // The new Id is the highest one plus 1, which would overflow at INT32_MAX.
  if (!EditMode && (MaxLiveBroadcastId() >= INT32_MAX || !TreeHasNodes)) {
    ShowMessage(kCannotCreateGroupText);
    return false;
  }
  const QTime start = SchedulerStartTimer->time(), end = SchedulerEndTimer->time();
  // Both times are rebuilt from hour and minute so that seconds do not count. On the same day
  // 20:00 to 20:00 is refused, as is 23:00 to 01:00; with "the next day" chosen, 23:00 to 01:00
  // passes.
  if (EndDaysList->currentIndex() == 0 && QTime(end.hour(), end.minute()) <= QTime(start.hour(), start.minute())) {
    Refuse(kLiveEndBeforeStartText, kPageSchedule, SchedulerEndTimer);
    return false;
  }

  int index = EntryIndex;
  if (!EditMode) {
    // Only the fields that tie the entry into the tree are set here; the rest is filled in below
    // by the code shared with edit mode.
    TLiveBroadcaseInfo n;
    n.Kind = 1;
    n.ParentId = ChooseLiveParentId(SelectedIndex, SelectedIsLink);
    n.Id = MaxLiveBroadcastId() + 1;
    n.Status = 0;
    index = LiveBroadcasts.Append(std::move(n));
    ++LiveItemCount;
    AddedIndex = index;
  } else if (index < 1 || index > LiveBroadcastCount) {
    return false;
  }
  // Taken after Append, so the reference points to the entry in the list and not to the local one
  // that was moved away.
  TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  e.Name = Trim(S(LiveBroadcaseName->text()));
  e.URL = Trim(S(LiveBroadcaseLocation->text()));
  e.Comment = Trim(S(LiveBroadcaseMemo->toPlainText()));
  e.ThreadCount = std::clamp(LBPellsQuan->value(), 1, 8);
  e.UseAuthentication = LBAuthentication->isChecked() ? 1 : 0;
  e.AuthName = Trim(S(LBAuthName->text()));
  e.AuthPassword = Trim(S(LBAuthPassword->text()));
  e.SplitTagSongs = CheckSplitTagSongs->isChecked() ? 1 : 0;
  e.ContinueUntilStopped = CBoxContinueDownloadLive->isChecked() ? 1 : 0;
  // Seconds are added so that the text has the form FormShow cuts back to five characters.
  e.StartTime = S(start.toString("HH:mm")) + ":00";
  e.EndTime = S(end.toString("HH:mm")) + ":00";
  e.EndDayOffset = EndDaysList->currentIndex();
  // The year box starts at 1900, so the year has four digits and the parts stay where FormShow
  // looks for them: 2025, 3 and 7 give "20250307".
  e.OnceDate = IntToStr(RecordOnceOnYear->value()) + Pad2(RecordOnceOnMonth->value()) + Pad2(RecordOnceOnDay->value());
  e.ScheduleMode = CheckDoNotRecord->isChecked() ? 0 : CheckRecordOnceOn->isChecked() ? 1 : 2;
  for (size_t k = 0; k < 7; ++k) e.WeekDays[k] = CBoxWeek[k]->isChecked() ? 1 : 0;
  // Follows the schedule fields because it is given the entry itself and has to see the new times
  // and days.
  e.NextRecordingText = MakeNextRecordingText(e);
  e.FileName = Trim(S(SaveLocalFile->text()));
  // A folder without a leading "/" is made absolute here, so the stored path can differ from the
  // text in the field.
  e.SaveFolder = ResolveLiveSaveFolder(S(SaveLiveToFolder->text()));
  e.StreamKind = static_cast<uint8_t>(DownloadStreamFlag->currentIndex());
  e.UrlRuleOn = ruleOn ? 1 : 0;
  e.UrlRulePrefix = S(LiveBroadcaseLocationRule1->text());
  e.UrlRuleSuffix = S(LiveBroadcaseLocationRule2->text());
  for (size_t k = 0; k < 3; ++k) {
    e.UrlRuleDateParts[k].PartKind = static_cast<uint8_t>(DateTimeRule[k]->currentIndex());
    e.UrlRuleDateParts[k].PartLength = static_cast<uint8_t>(DateTimeRuleLen[k]->value());
    e.UrlRuleDateParts[k].Separator = S(DateTimeRuleSeparator[k]->currentText());
  }
  e.DateOffset = LBLocationRuleDateOffset->value();

  const std::string key = IntToStr(index);
  // The old key goes first, so an edited entry is listed at most once and drops out when its new
  // schedule is off or not due today.
  TodayBroadcastList.RemoveAll(key);
  if (e.ScheduleMode != 0 && BroadcastDueToday(e, Now())) TodayBroadcastList.Add(key);
  SavePending = 1;
  accept();
  return true;
}
