// CPlayerPanel: the sniffer's player, a shaped panel beside the main dialog with its skinned
// buttons, seek and volume sliders and time texts around the engine's picture. Its state machine
// drives the engine by variables and FL_* labels and follows the engine's "status" and "progress"
// reports. CVideoAdjustDlg sets the picture filter.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <memory>
#include <string>

#include "sniffer/controls/PlayerEngine.h"
#include "sniffer/controls/SkinControls.h"

namespace sniffer {

// Control ids of the panel.
constexpr int IDC_PLAYER_PLAY = 1013;
constexpr int IDC_PLAYER_STOP = 1014;
constexpr int IDC_PLAYER_ADJUST = 1015;
constexpr int IDC_PLAYER_OPEN = 1016;
constexpr int IDC_PLAYER_FULLSCREEN = 1017;
constexpr int IDC_PLAYER_MUTE = 1018;
constexpr int IDC_PLAYER_SEEK = 1022;
constexpr int IDC_PLAYER_VOLUME = 1023;

class CVideoAdjustDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CVideoAdjustDlg(QWidget* parent = nullptr);
  int Brightness() const { return brightness_->value(); }
  int Contrast() const { return contrast_->value(); }
  int Saturation() const { return saturation_->value(); }
  int Hue() const { return hue_->value(); }
  bool Smoothing() const { return smoothing_->isChecked(); }
  QSlider* Slider(int id) const;      // 1028..1031
  QLineEdit* ValueEdit(int id) const; // 1032..1035
  QCheckBox* SmoothingBox() const { return smoothing_; }
  void SetDefaults();

 signals:
  void FilterChanged();  // WM_VIDEO_FILTER_CHANGED
  void SmoothChanged();  // WM_VIDEO_SMOOTH_CHANGED

 private:
  void WriteValues();
  QSlider *brightness_, *contrast_, *saturation_, *hue_;
  QLineEdit *brightnessEdit_, *contrastEdit_, *saturationEdit_, *hueEdit_;
  QCheckBox* smoothing_;
};

class CPlayerPanel : public QWidget {
  Q_OBJECT
 public:
  // The engine comes from the factory; a new one replaces it when the last report asked for it.
  explicit CPlayerPanel(PlayerEngineFactory factory, QWidget* parent = nullptr);
  ~CPlayerPanel() override;

  // Places the panel at the right edge of the main dialog, same top.
  void PlaceBeside(const QWidget* mainDialog);
  void SetHomepage(const std::string& url);
  void PlayFile(const std::string& target);

  // Buttons, sliders and the engine's reports (the handlers the controls call).
  void OnPlayPause();
  void OnStop();
  void OnMute();
  void OnAdjust();
  void SetFullScreen(bool on);
  void OnOpenCommand(int id);
  void OnSliderMoving(int id, int pos);
  void OnFilterChanged();
  void OnSmoothChanged();
  void FSCommand(const std::string& command, const std::string& args);

  // State for the windows around and for tests.
  const std::string& TargetFile() const { return targetFile_; }
  int Volume() const { return volume_; }
  int SeekPosition() const { return seekPosition_; }
  int TotalTime() const { return totalTime_; }
  bool Started() const { return started_; }
  bool Playing() const { return playing_; }
  bool Muted() const { return muted_; }
  bool FullScreen() const { return fullScreen_; }
  bool NeedsNewControl() const { return needsNewControl_; }
  std::string StatusText() const { return status_->Text(); }
  std::string CurrentTimeText() const { return currentTime_->Text(); }
  std::string TotalTimeText() const { return totalTimeText_->Text(); }
  bool PlayShowsPause() const { return playShowsPause_; }
  bool MuteShowsMuted() const { return muteShowsMuted_; }
  CSkinButton* Button(int id) const;
  CSkinSlider* Slider(int id) const;
  CVideoAdjustDlg* AdjustDialog() const { return adjust_; }
  IPlayerEngine* Engine() const { return engine_.get(); }
  // How many engines the panel made so far.
  int EnginesMade() const { return enginesMade_; }

 signals:
  // A press on the panel's background: the main dialog moves with the mouse.
  void DragRequested();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateEngine();
  void Send(const std::string& label);
  void SendVolume(int v);
  void SendPictureFilter();
  void Reset();
  void ShowPlaySkin(bool pause);
  void ShowMuteSkin(bool muted);
  void SetTotalTime(int t);
  void LayOut();

  PlayerEngineFactory factory_;
  std::unique_ptr<IPlayerEngine> engine_;
  int enginesMade_ = 0;
  std::string targetFile_;
  std::string homepage_;
  int volume_ = 70;
  int seekPosition_ = 0;
  int totalTime_ = 0;
  bool started_ = false, playing_ = false, muted_ = false, fullScreen_ = false, needsNewControl_ = false;
  bool playShowsPause_ = false, muteShowsMuted_ = false;
  QRect normalGeometry_;
  CSkinButton *play_, *stop_, *adjustButton_, *open_, *full_, *mute_;
  CSkinSlider *seek_, *volumeSlider_;
  QWidget* timePanel_;
  CTransparentStatic2 *status_, *currentTime_, *totalTimeText_;
  CVideoAdjustDlg* adjust_;
};

}  // namespace sniffer
