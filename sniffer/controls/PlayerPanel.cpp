/*
 * Runs the frameless, skin-shaped player window, its picture adjustment dialog and the engine that
 * plays the movie. User actions reach the engine as variables followed by a label, while the play
 * button, the stop button and the status text follow the engine's answers in FSCommand. The
 * playing and started flags, the position and the total time link the two directions, and PlayFile
 * has them cleared before it loads. An engine whose last report was "loading", "seeking" or an
 * error is replaced before the next file.
 */
#include "sniffer/controls/PlayerPanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "sniffer/controls/ControlMessages.h"
#include "sniffer/controls/PlaylistCtrl.h"
#include "sniffer/controls/SkinImages.h"
#include "sniffer/core/SnifferTexts.h"

namespace sniffer {

namespace {
// Goes through strtod, so "61.9" gives 61; text that does not start with a number gives 0.
int ToInt(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() ? 0 : static_cast<int>(v);
}
constexpr int kPanelWidth = 345;
constexpr int kPanelHeight = 460;
// The picture's place inside the skin, used for a new engine and again on the way back from full
// screen.
const QRect kVideoRect(21, 32, 301, 302);
}  // namespace

// --- CVideoAdjustDlg ----------------------------------------------------------------------

CVideoAdjustDlg::CVideoAdjustDlg(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Video"));
  auto* grid = new QGridLayout(this);
  // Builds one line of label, slider and read-only value. The value field is named with the
  // slider's id plus 4, so slider 1028 goes with field 1032, as ValueEdit expects.
  auto row = [&](int r, const char* label, int id, int lo, int hi, QSlider*& slider, QLineEdit*& edit) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString::number(id));
    slider->setRange(lo, hi);
    grid->addWidget(slider, r, 1);
    edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id + 4));
    edit->setReadOnly(true);
    edit->setFixedWidth(48);
    grid->addWidget(edit, r, 2);
    // WriteValues reads all four sliders, so none may change before the last row exists. That is
    // why the range is set before this connection and the defaults come at the end of the
    // constructor.
    connect(slider, &QSlider::valueChanged, this, [this] {
      WriteValues();
      emit FilterChanged();
    });
  };
  row(0, "Brightness", 1028, -100, 100, brightness_, brightnessEdit_);
  row(1, "Contrast", 1029, -100, 100, contrast_, contrastEdit_);
  row(2, "Saturation", 1030, 0, 200, saturation_, saturationEdit_);
  row(3, "Hue", 1031, -180, 180, hue_, hueEdit_);
  smoothing_ = new QCheckBox(QStringLiteral("Smoothing"), this);
  smoothing_->setObjectName(QStringLiteral("1036"));
  grid->addWidget(smoothing_, 4, 0, 1, 2);
  connect(smoothing_, &QCheckBox::toggled, this, [this] { emit SmoothChanged(); });
  auto* reset = new QPushButton(QStringLiteral("Default"), this);
  reset->setObjectName(QStringLiteral("1037"));
  grid->addWidget(reset, 4, 2);
  // SetDefaults is silent, so the two signals are sent here, once each instead of once for every
  // slider that moved.
  connect(reset, &QPushButton::clicked, this, [this] {
    SetDefaults();
    emit FilterChanged();
    emit SmoothChanged();
  });
  SetDefaults();
}

QSlider* CVideoAdjustDlg::Slider(int id) const {
  switch (id) {
    case 1028: return brightness_;
    case 1029: return contrast_;
    case 1030: return saturation_;
    case 1031: return hue_;
    default: return nullptr;
  }
}

QLineEdit* CVideoAdjustDlg::ValueEdit(int id) const {
  switch (id) {
    case 1032: return brightnessEdit_;
    case 1033: return contrastEdit_;
    case 1034: return saturationEdit_;
    case 1035: return hueEdit_;
    default: return nullptr;
  }
}

// Positive values get a plus sign: 20 shows as "+20", 0 as "0" and -20 as "-20". Saturation is a
// percentage and shows as "150%".
void CVideoAdjustDlg::WriteValues() {
  auto signedText = [](int v) { return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v); };
  brightnessEdit_->setText(signedText(brightness_->value()));
  contrastEdit_->setText(signedText(contrast_->value()));
  saturationEdit_->setText(QString::number(saturation_->value()) + QStringLiteral("%"));
  hueEdit_->setText(signedText(hue_->value()));
}

void CVideoAdjustDlg::SetDefaults() {
  // Blocked so that a reset does not send a picture filter for each slider on its way to the
  // default.
  for (QSlider* s : {brightness_, contrast_, saturation_, hue_}) s->blockSignals(true);
  smoothing_->blockSignals(true);
  brightness_->setValue(0);
  contrast_->setValue(0);
  saturation_->setValue(100);
  hue_->setValue(0);
  smoothing_->setChecked(true);
  for (QSlider* s : {brightness_, contrast_, saturation_, hue_}) s->blockSignals(false);
  smoothing_->blockSignals(false);
  // WriteValues did not run while the signals were blocked, so the texts are written here and have
  // to match the values set above.
  brightnessEdit_->setText(QStringLiteral("0"));
  contrastEdit_->setText(QStringLiteral("0"));
  saturationEdit_->setText(QStringLiteral("100%"));
  hueEdit_->setText(QStringLiteral("0"));
}

// --- CPlayerPanel -------------------------------------------------------------------------

CPlayerPanel::CPlayerPanel(PlayerEngineFactory factory, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), factory_(std::move(factory)) {
  setObjectName(QStringLiteral("PlayerPanel"));
  setWindowTitle(QStringLiteral("Player"));
  resize(kPanelWidth, kPanelHeight);
  // Without a frame the window gets its outline from this mask. Full screen removes it and sets it
  // again afterwards.
  setMask(RegionFromImage(SkinBitmap(IDB_PLAYER_SHAPE).toImage(), qRgb(0, 0, 0)));
  setFocusPolicy(Qt::StrongFocus);

  auto button = [this](int id, const QRect& r) {
    auto* b = new CSkinButton(this, id);
    b->setGeometry(r);
    // A click on a button leaves the keyboard focus where it was, so Escape can still reach the
    // panel.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  play_ = button(IDC_PLAYER_PLAY, QRect(147, 398, 49, 49));
  stop_ = button(IDC_PLAYER_STOP, QRect(203, 405, 37, 37));
  adjustButton_ = button(IDC_PLAYER_ADJUST, QRect(104, 405, 37, 37));
  open_ = button(IDC_PLAYER_OPEN, QRect(70, 410, 28, 28));
  full_ = button(IDC_PLAYER_FULLSCREEN, QRect(246, 409, 28, 28));
  mute_ = button(IDC_PLAYER_MUTE, QRect(212, 369, 21, 19));
  stop_->SetSkin(200, 198, 199, 201, 0, 202, 1, false, 0);
  adjustButton_->SetSkin(212, 211, 210, 0, 0, 202, 1, false, 0);
  open_->SetSkin(208, 205, 204, 0, 0, 231, 1, false, 0);
  full_->SetSkin(206, 203, 207, 0, 0, 231, 1, false, 0);
  ShowPlaySkin(false);
  ShowMuteSkin(false);
  // FSCommand enables it once the engine reports "playing" or "buffering".
  stop_->setEnabled(false);

  seek_ = new CSkinSlider(this, IDC_PLAYER_SEEK);
  seek_->move(14, 372);
  seek_->SetChannelBitmaps(220, 221, true, kColourOfPixel, 0, 0);
  seek_->SetThumbBitmaps(219, 225, true, kColourOfPixel, 0, 0);
  seek_->SetMargin(7, 2, 7, 2);
  seek_->SetDrawFocusRect(false);
  seek_->SetRange(0, 0);
  volumeSlider_ = new CSkinSlider(this, IDC_PLAYER_VOLUME);
  volumeSlider_->move(233, 374);
  volumeSlider_->SetChannelBitmaps(223, 222, true, kColourOfPixel, 0, 0);
  volumeSlider_->SetThumbBitmaps(230, 228, true, kColourOfPixel, 0, 0);
  volumeSlider_->SetMargin(6, 0, 6, 0);
  volumeSlider_->SetDrawFocusRect(false);
  volumeSlider_->SetRange(0, 100);
  volumeSlider_->SetPos(volume_);

  // Only its position matters: paintEvent draws the time bitmap there on the panel itself. It is
  // created before the three texts, which therefore lie above it.
  timePanel_ = new QWidget(this);
  timePanel_->setGeometry(16, 342, 310, 21);
  status_ = new CTransparentStatic2(this);
  status_->setGeometry(30, 347, 150, 10);
  currentTime_ = new CTransparentStatic2(this);
  currentTime_->setGeometry(210, 347, 48, 10);
  totalTimeText_ = new CTransparentStatic2(this);
  totalTimeText_->setGeometry(258, 347, 55, 10);
  for (CTransparentStatic2* s : {status_, currentTime_, totalTimeText_}) {
    QFont f = s->font();
    f.setPixelSize(9);
    s->setFont(f);
  }
  status_->SetText("No movie loaded...");
  currentTime_->SetText("--:--:--");
  totalTimeText_->SetText("/--:--:--");

  connect(play_, &QAbstractButton::clicked, this, &CPlayerPanel::OnPlayPause);
  connect(stop_, &QAbstractButton::clicked, this, &CPlayerPanel::OnStop);
  connect(mute_, &QAbstractButton::clicked, this, &CPlayerPanel::OnMute);
  connect(adjustButton_, &QAbstractButton::clicked, this, &CPlayerPanel::OnAdjust);
  connect(full_, &QAbstractButton::clicked, this, [this] { SetFullScreen(true); });
  connect(open_, &QAbstractButton::clicked, this, [this] {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open file to play"))->setData(ID_PLAYER_OPEN_FILE);
    menu.addAction(QStringLiteral("Open URL to play"))->setData(ID_PLAYER_OPEN_URL);
    // exec returns null when the menu is dismissed. The chosen action belongs to menu, which lives
    // until the command has run.
    if (QAction* a = menu.exec(QCursor::pos())) OnOpenCommand(a->data().toInt());
  });
  for (CSkinSlider* s : {seek_, volumeSlider_}) {
    connect(s, &CSkinSlider::SliderMessage, this, [this](UINT message, int id, int pos) {
      if (message == WM_SLIDER_MOVING) OnSliderMoving(id, pos);
      // WM_SLIDER_MOVED is received and ignored.
    });
  }

  adjust_ = new CVideoAdjustDlg(this);
  adjust_->hide();
  connect(adjust_, &CVideoAdjustDlg::FilterChanged, this, &CPlayerPanel::OnFilterChanged);
  connect(adjust_, &CVideoAdjustDlg::SmoothChanged, this, &CPlayerPanel::OnSmoothChanged);

  // Comes last because the engine's reports change the buttons, texts and sliders made above.
  CreateEngine();
}

// The engine must go while the panel's members still exist, since its handler uses them, and
// before QWidget deletes the children, since the engine deletes its video widget itself.
CPlayerPanel::~CPlayerPanel() { engine_.reset(); }

// Also used to replace an engine. The factory may be empty or return null; the panel then works
// without an engine, and the methods that use one test for it.
void CPlayerPanel::CreateEngine() {
  // The old engine is destroyed before the new one is made, so the two never hold a video widget
  // in the panel at once.
  engine_.reset();
  if (factory_) engine_ = factory_(this);
  // Counts attempts, including those that gave no engine.
  ++enginesMade_;
  if (!engine_) return;
  engine_->SetCommandHandler([this](const std::string& c, const std::string& a) { FSCommand(c, a); });
  if (QWidget* v = engine_->VideoWidget()) {
    v->setParent(this);
    v->setGeometry(kVideoRect);
    v->installEventFilter(this);
    // A child added to a window that is already on screen stays hidden until it is shown.
    v->show();
  }
  engine_->StopPlay();
  // A new engine does not know the panel's settings, so it is given the volume, 0 while muted, and
  // the homepage.
  SendVolume(muted_ ? 0 : volume_);
  engine_->SetVariable(kVarHomepage, homepage_);
}

void CPlayerPanel::PlaceBeside(const QWidget* mainDialog) {
  if (!mainDialog) return;
  const QRect g = mainDialog->frameGeometry();
  // QRect::right() is the last column inside the frame: a dialog at x = 100 and 400 wide has
  // right() 499, so the panel starts at 500.
  move(g.right() + 1, g.top());
  adjust_->move(pos() + QPoint(123, 252));
}

void CPlayerPanel::SetHomepage(const std::string& url) {
  // Kept as well as sent, so that CreateEngine can pass it to a later engine.
  homepage_ = url;
  if (engine_) engine_->SetVariable(kVarHomepage, url);
}

// The engine reads its variables when the label is called, so they have to be set before this.
void CPlayerPanel::Send(const std::string& label) {
  if (engine_) engine_->CallLabel(kController, label);
}

// Leaves volume_ alone, so muting can send 0 while the level to return to is remembered.
void CPlayerPanel::SendVolume(int v) {
  if (!engine_) return;
  engine_->SetVariable(kVarVolume, std::to_string(v));
  Send(kLabelVolume);
}

// All four values are set before the one label, so the engine applies them together even when a
// single slider moved.
void CPlayerPanel::SendPictureFilter() {
  if (!engine_) return;
  engine_->SetVariable(kVarBrightness, std::to_string(adjust_->Brightness()));
  engine_->SetVariable(kVarContrast, std::to_string(adjust_->Contrast()));
  engine_->SetVariable(kVarSaturation, std::to_string(adjust_->Saturation()));
  engine_->SetVariable(kVarHue, std::to_string(adjust_->Hue()));
  Send(kLabelFilter);
}

void CPlayerPanel::ShowPlaySkin(bool pause) {
  playShowsPause_ = pause;
  if (pause) play_->SetSkin(191, 193, 192, 0, 0, 197, 1, false, 0);
  else play_->SetSkin(194, 196, 195, 0, 0, 197, 1, false, 0);
}

void CPlayerPanel::ShowMuteSkin(bool muted) {
  muteShowsMuted_ = muted;
  if (muted) mute_->SetSkin(214, 214, 213, 0, 0, 233, 1, false, 0);
  else mute_->SetSkin(209, 214, 213, 0, 0, 233, 1, false, 0);
}

// A length of 0 or less is stored but leaves the slider and text as they are. The other methods
// take totalTime_ at 0 as "not known yet".
void CPlayerPanel::SetTotalTime(int t) {
  totalTime_ = t;
  if (t > 0) {
    seek_->SetRange(0, t, true);
    totalTimeText_->SetText("/" + FormatDuration(t));
  }
}

void CPlayerPanel::Reset() {
  // started_ has to be false for the OnPlayPause that follows in PlayFile: only then does it load
  // the new target instead of resuming the old movie.
  playing_ = started_ = false;
  Send(kLabelStop);
  if (engine_) engine_->SetVariable(kVarMessage, "");
  Send(kLabelMessage);
  stop_->setEnabled(false);
  ShowPlaySkin(false);
  seek_->SetRange(0, 0);
  seek_->SetPos(0);
  seekPosition_ = totalTime_ = 0;
  totalTimeText_->SetText("/--:--:--");
  currentTime_->SetText("--:--:--");
}

// The engine is replaced before Reset, so that the stop and the load both reach the new one.
void CPlayerPanel::PlayFile(const std::string& target) {
  targetFile_ = target;
  if (needsNewControl_) CreateEngine();
  Reset();
  OnPlayPause();
}

// A playing movie is paused, a started one is resumed and otherwise the target is loaded. The
// flags are not touched here but follow the engine's reports. After "stopped" started_ is still
// true, so FL_PLAY is sent, and MpvPlayerEngine treats that as a load when nothing is open.
void CPlayerPanel::OnPlayPause() {
  if (playing_) {
    Send(kLabelPause);
  } else if (started_) {
    Send(kLabelPlay);
  } else {
    if (engine_) engine_->SetVariable(kVarTargetName, targetFile_);
    Send(kLabelLoad);
  }
}

void CPlayerPanel::OnStop() { Send(kLabelStop); }

void CPlayerPanel::OnMute() {
  // Dragged down to 0, the slider leaves no earlier level to return to, so the button does
  // nothing. When the button did the muting, volume_ still holds the old level, say 70, and the
  // next click restores it.
  if (volume_ == 0 && muted_) return;
  muted_ = !muted_;
  if (!muted_) {
    SendVolume(volume_);
    volumeSlider_->SetPos(volume_);
    ShowMuteSkin(false);
  } else {
    SendVolume(0);
    volumeSlider_->SetPos(0);
    ShowMuteSkin(true);
  }
}

void CPlayerPanel::OnAdjust() { adjust_->setVisible(!adjust_->isVisible()); }

void CPlayerPanel::OnSliderMoving(int id, int pos) {
  if (id == IDC_PLAYER_SEEK) {
    if (totalTime_ <= 0) return;
    // Stored before the label is sent, because the engine can answer "seeking" from within the
    // call, and FSCommand then shows this position as the time.
    seekPosition_ = pos;
    if (engine_) engine_->SetVariable(kVarSeek, std::to_string(pos));
    Send(kLabelSeek);
  } else if (id == IDC_PLAYER_VOLUME) {
    // The dragged position becomes the remembered level, and the mute state follows it: reaching 0
    // mutes, and moving above 0 unmutes.
    volume_ = pos;
    SendVolume(pos);
    if (muted_ && pos > 0) {
      muted_ = false;
      ShowMuteSkin(false);
    } else if (!muted_ && pos == 0) {
      muted_ = true;
      ShowMuteSkin(true);
    }
  }
}

void CPlayerPanel::OnFilterChanged() { SendPictureFilter(); }

void CPlayerPanel::OnSmoothChanged() {
  if (!engine_) return;
  engine_->SetVariable(kVarSmooth, adjust_->Smoothing() ? "1" : "0");
  Send(kLabelSmooth);
}

// A cancelled file dialog or an empty URL leaves the current movie alone.
void CPlayerPanel::OnOpenCommand(int id) {
  if (id == ID_PLAYER_OPEN_FILE) {
    QFileDialog dlg(this, QString(), QString(), QStringLiteral("Flash Video(*.flv);;All Files(*.*)"));
    dlg.setDefaultSuffix(QStringLiteral("flv"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
      PlayFile(dlg.selectedFiles().front().toStdString());
  } else if (id == ID_PLAYER_OPEN_URL) {
    const std::string url = AskPlayUrl(this);
    if (!url.empty()) PlayFile(url);
  }
}

void CPlayerPanel::FSCommand(const std::string& command, const std::string& args) {
  // Any report, progress included, clears the mark; the statuses that leave the outcome open, and
  // errors, set it again below.
  needsNewControl_ = false;
  if (command == "progress") {
    seekPosition_ = ToInt(args);
    currentTime_->SetText(FormatDuration(seekPosition_));
    if (totalTime_ > 0) {
      seek_->SetPos(seekPosition_);
      // Reaching the known length sends a stop: with a total of 62 the report "62" ends the movie.
      if (seekPosition_ >= totalTime_) OnStop();
    }
    return;
  }
  if (command != "status") return;
  if (args == "loading") {
    needsNewControl_ = true;
  } else if (args == "playing" || args == "buffering") {
    // Buffering counts as playing, so the next click on the button pauses. started_ stays set
    // until Reset.
    started_ = playing_ = true;
    ShowPlaySkin(true);
    stop_->setEnabled(true);
    // The engine may not know the length at the first report, so it is asked again at each
    // "playing" or "buffering" until the answer is above 0.
    if (totalTime_ == 0 && engine_) {
      const int t = ToInt(engine_->GetVariable(kVarTotalTime));
      if (t > 0) SetTotalTime(t);
    }
  } else if (args == "paused") {
    // started_ stays true, so the next click resumes instead of loading.
    playing_ = false;
    ShowPlaySkin(false);
  } else if (args == "seeking") {
    needsNewControl_ = true;
    currentTime_->SetText(FormatDuration(seekPosition_));
  } else if (args == "rewinding") {
  } else if (args == "stopped") {
    // If the length was never known or proved too short, the last position becomes the length:
    // total 0 and position 95 give a total of 95.
    if (seekPosition_ > totalTime_) SetTotalTime(seekPosition_);
    ShowPlaySkin(false);
    stop_->setEnabled(false);
    playing_ = false;
  } else {
    needsNewControl_ = true;  // "connectionError" and anything unknown
  }
  std::string upper = args;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  status_->SetText(upper);
}

void CPlayerPanel::SetFullScreen(bool on) {
  // A second call with the same value would otherwise overwrite normalGeometry_ with the screen's
  // rectangle.
  if (on == fullScreen_) return;
  fullScreen_ = on;
  QWidget* video = engine_ ? engine_->VideoWidget() : nullptr;
  // The adjustment dialog is not in the list: full screen hides it, and it stays hidden afterwards
  // until its button is clicked.
  const QList<QWidget*> controls = {play_, stop_, adjustButton_, open_, full_, mute_, seek_, volumeSlider_,
                                    timePanel_, status_, currentTime_, totalTimeText_};
  if (on) {
    normalGeometry_ = geometry();
    // The skin's outline would otherwise cut off the picture.
    clearMask();
    for (QWidget* w : controls) w->hide();
    adjust_->hide();
    // Changing a window flag hides the window, so show() has to follow in both branches.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(screen);
    show();
    // Set after the panel has been resized, so rect() already covers the whole screen.
    if (video) video->setGeometry(rect());
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Only the corner is taken from the saved geometry; the size is the skin's fixed one.
    setGeometry(normalGeometry_.isValid() ? QRect(normalGeometry_.topLeft(), QSize(kPanelWidth, kPanelHeight))
                                          : QRect(pos(), QSize(kPanelWidth, kPanelHeight)));
    show();
    if (video) video->setGeometry(kVideoRect);
    setMask(RegionFromImage(SkinBitmap(IDB_PLAYER_SHAPE).toImage(), qRgb(0, 0, 0)));
    for (QWidget* w : controls) w->show();
  }
  update();
}

CSkinButton* CPlayerPanel::Button(int id) const {
  switch (id) {
    case IDC_PLAYER_PLAY: return play_;
    case IDC_PLAYER_STOP: return stop_;
    case IDC_PLAYER_ADJUST: return adjustButton_;
    case IDC_PLAYER_OPEN: return open_;
    case IDC_PLAYER_FULLSCREEN: return full_;
    case IDC_PLAYER_MUTE: return mute_;
    default: return nullptr;
  }
}

CSkinSlider* CPlayerPanel::Slider(int id) const {
  if (id == IDC_PLAYER_SEEK) return seek_;
  if (id == IDC_PLAYER_VOLUME) return volumeSlider_;
  return nullptr;
}

void CPlayerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (fullScreen_) {
    // Seen where no video widget covers the panel.
    p.fillRect(rect(), Qt::black);
    return;
  }
  p.drawPixmap(rect(), SkinBitmap(IDB_PLAYER_BACKGROUND));
  p.drawPixmap(timePanel_->geometry().topLeft(), SkinBitmap(IDB_TIME_PANEL));
}

void CPlayerPanel::mousePressEvent(QMouseEvent* e) {
  // The panel does not move itself; whoever is connected to the signal handles the drag.
  if (e->button() == Qt::LeftButton && !fullScreen_) emit DragRequested();
}

void CPlayerPanel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && fullScreen_) {
    SetFullScreen(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

bool CPlayerPanel::eventFilter(QObject* watched, QEvent* e) {
  // Clicks and keys on the picture go to the video widget, so they are caught here. engine_ is
  // already null while reset() destroys the engine, so the last events of its widget pass by.
  if (engine_ && watched == engine_->VideoWidget()) {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      OnPlayPause();
      return true;
    }
    // A double click begins with an ordinary press, which has already gone to OnPlayPause; the
    // second press arrives as this event and only switches full screen.
    if (e->type() == QEvent::MouseButtonDblClick) {
      SetFullScreen(!fullScreen_);
      return true;
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && fullScreen_) {
      SetFullScreen(false);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace sniffer
