// The player panel's state machine against a fake engine (a table of transitions), and the
// libmpv engine playing FLV and MP4 clips that ffmpeg makes, to their end.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "sniffer/controls/MpvPlayerEngine.h"
#include "sniffer/controls/PlayerPanel.h"
#include "tests/sniffer_controls/ControlsTestSupport.h"
#include "tests/support/MediaTools.h"
#include "tests/support/TestSupport.h"

using namespace sniffer;

namespace {

// Records what the panel asks: "label" for a frame label, "name=value" for a variable.
class FakeEngine : public IPlayerEngine {
 public:
  explicit FakeEngine(std::vector<std::string>* log) : log_(log) {}
  void SetCommandHandler(CommandHandler handler) override { handler_ = std::move(handler); }
  void StopPlay() override { log_->push_back("StopPlay"); }
  void SetVariable(const std::string& name, const std::string& value) override {
    vars_[name] = value;
    log_->push_back(name + "=" + value);
  }
  std::string GetVariable(const std::string& name) override {
    if (name == kVarTotalTime) return totalTime;
    return vars_[name];
  }
  void CallLabel(const std::string& target, const std::string& label) override {
    log_->push_back(target == kController ? label : target + ":" + label);
  }
  QWidget* VideoWidget() override { return nullptr; }
  void Report(const std::string& c, const std::string& a) { handler_(c, a); }
  std::string totalTime = "0";

 private:
  std::vector<std::string>* log_;
  CommandHandler handler_;
  std::map<std::string, std::string> vars_;
};

class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture()
      : panel([this](QWidget*) {
          auto e = std::make_unique<FakeEngine>(&log);
          engine = e.get();
          return e;
        }) {}
  // Labels sent since the last call (variables left out).
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.find('=') == std::string::npos) out.push_back(s);
    log.clear();
    return out;
  }
  bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
  std::vector<std::string> log;
  FakeEngine* engine = nullptr;
  CPlayerPanel panel;
};

}  // namespace

TEST(PlayerEngine, PictureFilterMapsToMpvRanges) {
  struct Case {
    int b, c, s, h;
    MpvPlayerEngine::Equaliser e;
  };
  const Case cases[] = {
      {0, 0, 100, 0, {0, 0, 0, 0}},          {-100, 100, 0, -180, {-100, 100, -100, -100}},
      {50, -20, 200, 90, {50, -20, 100, 50}}, {500, -500, 900, 999, {100, -100, 100, 100}},
  };
  for (const Case& c : cases) {
    const auto e = MpvPlayerEngine::MapPictureFilter(c.b, c.c, c.s, c.h);
    EXPECT_EQ(std::tie(e.brightness, e.contrast, e.saturation, e.hue),
              std::tie(c.e.brightness, c.e.contrast, c.e.saturation, c.e.hue));
  }
}

TEST_F(PanelFixture, StartsIdleWithTheEngineLoaded) {
  EXPECT_EQ(panel.StatusText(), "No movie loaded...");
  EXPECT_EQ(panel.CurrentTimeText(), "--:--:--");
  EXPECT_EQ(panel.TotalTimeText(), "/--:--:--");
  EXPECT_FALSE(panel.Button(IDC_PLAYER_STOP)->isEnabled());
  EXPECT_EQ(panel.Volume(), 70);
  EXPECT_TRUE(Logged("StopPlay"));
  EXPECT_TRUE(Logged("_root.volumeSound=70"));
  EXPECT_EQ(panel.size(), QSize(345, 460));
  EXPECT_FALSE(panel.mask().isEmpty());
}

TEST_F(PanelFixture, TransitionsOfPlayback) {
  enum Kind { PlayFile, Report, Press, SeekDrag };
  struct Step {
    Kind kind;
    std::string a, b;
    std::vector<std::string> labels;  // labels the step sends
    bool started, playing, pauseSkin, stopEnabled;
    std::string status, current, total;
  };
  engine->totalTime = "120";
  log.clear();
  const Step steps[] = {
      {PlayFile, "/m/a.flv", "", {"FL_STOP", "FL_SHOW_MESSAGE", "FL_LOAD"}, false, false, false, false, "No movie loaded...", "--:--:--", "/--:--:--"},
      {Report, "status", "loading", {}, false, false, false, false, "LOADING", "--:--:--", "/--:--:--"},
      {Report, "status", "playing", {}, true, true, true, true, "PLAYING", "--:--:--", "/00:02:00"},
      {Report, "progress", "5", {}, true, true, true, true, "PLAYING", "00:00:05", "/00:02:00"},
      {Press, "play", "", {"FL_PAUSE"}, true, true, true, true, "PLAYING", "00:00:05", "/00:02:00"},
      {Report, "status", "paused", {}, true, false, false, true, "PAUSED", "00:00:05", "/00:02:00"},
      {Press, "play", "", {"FL_PLAY"}, true, false, false, true, "PAUSED", "00:00:05", "/00:02:00"},  // resume, not load
      {Report, "status", "buffering", {}, true, true, true, true, "BUFFERING", "00:00:05", "/00:02:00"},
      {SeekDrag, "60", "", {"FL_SEEK"}, true, true, true, true, "BUFFERING", "00:00:05", "/00:02:00"},
      {Report, "status", "seeking", {}, true, true, true, true, "SEEKING", "00:01:00", "/00:02:00"},
      {Report, "status", "rewinding", {}, true, true, true, true, "REWINDING", "00:01:00", "/00:02:00"},
      {Report, "progress", "130", {"FL_STOP"}, true, true, true, true, "REWINDING", "00:02:10", "/00:02:00"},  // past the end: Stop
      {Report, "status", "stopped", {}, true, false, false, false, "STOPPED", "00:02:10", "/00:02:10"},  // length extended
      {Press, "stop", "", {}, true, false, false, false, "STOPPED", "00:02:10", "/00:02:10"},            // disabled: nothing
      {Report, "status", "connectionError", {}, true, false, false, false, "CONNECTIONERROR", "00:02:10", "/00:02:10"},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++) + ": " + s.a + " " + s.b);
    switch (s.kind) {
      case PlayFile: panel.PlayFile(s.a); break;
      case Report: engine->Report(s.a, s.b); break;
      case Press: QTest::mouseClick(panel.Button(s.a == "play" ? IDC_PLAYER_PLAY : IDC_PLAYER_STOP), Qt::LeftButton); break;
      case SeekDrag: panel.OnSliderMoving(IDC_PLAYER_SEEK, std::stoi(s.a)); break;
    }
    if (s.kind == PlayFile) EXPECT_TRUE(Logged("_root.strTargetName=" + s.a));
    if (s.kind == SeekDrag) EXPECT_TRUE(Logged("_root.tmSeek=" + s.a));
    EXPECT_EQ(Labels(), s.labels);
    EXPECT_EQ(panel.Started(), s.started);
    EXPECT_EQ(panel.Playing(), s.playing);
    EXPECT_EQ(panel.PlayShowsPause(), s.pauseSkin);
    EXPECT_EQ(panel.Button(IDC_PLAYER_STOP)->isEnabled(), s.stopEnabled);
    EXPECT_EQ(panel.StatusText(), s.status);
    EXPECT_EQ(panel.CurrentTimeText(), s.current);
    EXPECT_EQ(panel.TotalTimeText(), s.total);
  }
  EXPECT_EQ(panel.Slider(IDC_PLAYER_SEEK)->GetRangeMax(), 130);
  // After the error the next file gets a new engine, which passes through reset before loading.
  EXPECT_TRUE(panel.NeedsNewControl());
  panel.PlayFile("/m/b.flv");
  EXPECT_EQ(panel.EnginesMade(), 2);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"StopPlay", "FL_SET_VOLUME", "FL_STOP", "FL_SHOW_MESSAGE", "FL_LOAD"}));
  EXPECT_EQ(panel.TotalTime(), 0);
  EXPECT_EQ(panel.TotalTimeText(), "/--:--:--");
}

TEST_F(PanelFixture, ASecondFileWhileLoadingRecreatesTheEngine) {
  panel.PlayFile("/m/a.flv");
  engine->Report("status", "loading");
  panel.PlayFile("/m/b.flv");
  EXPECT_EQ(panel.EnginesMade(), 2);
  // A report that needs no new engine clears the flag: the next file keeps the engine.
  engine->Report("status", "playing");
  panel.PlayFile("/m/c.flv");
  EXPECT_EQ(panel.EnginesMade(), 2);
}

TEST_F(PanelFixture, SeekingIsInertWithoutALength) {
  panel.PlayFile("/m/a.flv");
  engine->Report("status", "playing");  // the engine tells no length
  log.clear();
  panel.OnSliderMoving(IDC_PLAYER_SEEK, 10);
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(panel.SeekPosition(), 0);
  engine->Report("progress", "3");
  EXPECT_EQ(panel.CurrentTimeText(), "00:00:03");
  EXPECT_TRUE(Labels().empty());  // no Stop: the length is unknown
}

TEST_F(PanelFixture, VolumeAndMute) {
  log.clear();
  QTest::mouseClick(panel.Button(IDC_PLAYER_MUTE), Qt::LeftButton);
  EXPECT_TRUE(panel.Muted());
  EXPECT_TRUE(panel.MuteShowsMuted());
  EXPECT_EQ(panel.Slider(IDC_PLAYER_VOLUME)->GetPos(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"_root.volumeSound=0", "FL_SET_VOLUME"}));
  log.clear();
  QTest::mouseClick(panel.Button(IDC_PLAYER_MUTE), Qt::LeftButton);
  EXPECT_FALSE(panel.Muted());
  EXPECT_EQ(panel.Slider(IDC_PLAYER_VOLUME)->GetPos(), 70);
  EXPECT_EQ(log, (std::vector<std::string>{"_root.volumeSound=70", "FL_SET_VOLUME"}));
  // Dragging the volume to 0 shows the muted images and the mute button is inert until it rises.
  CSkinSlider* volume = panel.Slider(IDC_PLAYER_VOLUME);
  QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(volume->PixelOf(70), 5));
  QTest::mouseMove(volume, QPoint(0, 5));
  QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_EQ(panel.Volume(), 0);
  EXPECT_TRUE(panel.Muted());
  EXPECT_TRUE(panel.MuteShowsMuted());
  log.clear();
  QTest::mouseClick(panel.Button(IDC_PLAYER_MUTE), Qt::LeftButton);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(panel.Muted());
  panel.OnSliderMoving(IDC_PLAYER_VOLUME, 40);
  EXPECT_FALSE(panel.Muted());
  EXPECT_FALSE(panel.MuteShowsMuted());
  EXPECT_TRUE(Logged("_root.volumeSound=40"));
}

TEST_F(PanelFixture, PictureFilterAndSmoothingFromTheAdjustPanel) {
  CVideoAdjustDlg* adjust = panel.AdjustDialog();
  EXPECT_FALSE(adjust->isVisible());
  panel.show();
  QTest::mouseClick(panel.Button(IDC_PLAYER_ADJUST), Qt::LeftButton);
  EXPECT_TRUE(adjust->isVisible());
  log.clear();
  adjust->Slider(1028)->setValue(25);
  EXPECT_EQ(adjust->ValueEdit(1032)->text(), "+25");
  EXPECT_EQ(log, (std::vector<std::string>{"_root.filter_brightness=25", "_root.filter_contrast=0", "_root.filter_saturation=100",
                                           "_root.filter_hue=0", "FL_PICTURE_FILTER"}));
  adjust->Slider(1030)->setValue(150);
  EXPECT_EQ(adjust->ValueEdit(1034)->text(), "150%");
  adjust->Slider(1031)->setValue(-30);
  EXPECT_EQ(adjust->ValueEdit(1035)->text(), "-30");
  log.clear();
  adjust->SmoothingBox()->setChecked(false);
  EXPECT_EQ(log, (std::vector<std::string>{"_root.bSmoothVideo=0", "FL_SMOOTH"}));
  log.clear();
  QTest::mouseClick(adjust->findChild<QPushButton*>("1037"), Qt::LeftButton);
  EXPECT_EQ(adjust->Brightness(), 0);
  EXPECT_EQ(adjust->Saturation(), 100);
  EXPECT_TRUE(adjust->Smoothing());
  EXPECT_EQ(adjust->ValueEdit(1034)->text(), "100%");
  EXPECT_EQ(log, (std::vector<std::string>{"_root.filter_brightness=0", "_root.filter_contrast=0", "_root.filter_saturation=100",
                                           "_root.filter_hue=0", "FL_PICTURE_FILTER", "_root.bSmoothVideo=1", "FL_SMOOTH"}));
  QTest::mouseClick(panel.Button(IDC_PLAYER_ADJUST), Qt::LeftButton);
  EXPECT_FALSE(adjust->isVisible());
}

TEST_F(PanelFixture, FullScreenHidesTheControlsAndEscapeLeavesIt) {
  panel.show();
  QTest::mouseClick(panel.Button(IDC_PLAYER_FULLSCREEN), Qt::LeftButton);
  EXPECT_TRUE(panel.FullScreen());
  EXPECT_FALSE(panel.Button(IDC_PLAYER_PLAY)->isVisible());
  EXPECT_TRUE(panel.mask().isEmpty());
  EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_FALSE(panel.FullScreen());
  EXPECT_TRUE(panel.Button(IDC_PLAYER_PLAY)->isVisible());
  EXPECT_EQ(panel.size(), QSize(345, 460));
  EXPECT_FALSE(panel.mask().isEmpty());
}

// --- The libmpv engine ---

namespace {

class MpvFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    dir = std::filesystem::temp_directory_path() / ("sniffer_player_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Plays target to a final status (stopped or an error) within a bound, the event loop running.
  std::string PlayToEnd(CPlayerPanel& panel, const std::string& target) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.setInterval(15000);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    panel.PlayFile(target);
    auto* engine = panel.Engine();
    auto* mpv = dynamic_cast<MpvPlayerEngine*>(engine);
    EXPECT_NE(mpv, nullptr);
    mpv->SetCommandHandler([&](const std::string& c, const std::string& a) {
      panel.FSCommand(c, a);
      statuses.push_back(c + ":" + a);
      if (c == "status" && (a == "stopped" || a == "connectionError")) loop.quit();
    });
    guard.start();
    loop.exec();
    return panel.StatusText();
  }
  std::string dir;
  std::vector<std::string> statuses;
};

// Offscreen the picture goes nowhere; on an X display (the run under Xvfb) it goes into the
// panel's own window as in the program. Sound goes nowhere.
PlayerEngineFactory NullOutputs() {
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  return MpvPlayerEngine::Factory(MpvEngineOptions{x11 ? "" : "null", "null"});
}

}  // namespace

TEST_F(MpvFixture, PlaysFlvAndMp4ToTheirEndWithLengthAndPosition) {
  const std::string flv = dir + "/clip.flv";
  ASSERT_TRUE(testsupport::MakeFlvClip(flv, 2));
  const std::string mp4 = dir + "/clip.mp4";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                        "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                                        "-shortest", mp4});
  ASSERT_TRUE(std::filesystem::exists(mp4));
  for (const std::string& file : {flv, mp4}) {
    SCOPED_TRACE(file);
    statuses.clear();
    CPlayerPanel panel(NullOutputs());
    panel.show();
    auto* mpv = dynamic_cast<MpvPlayerEngine*>(panel.Engine());
    ASSERT_NE(mpv, nullptr);
    ASSERT_TRUE(mpv->Ready());
    EXPECT_EQ(PlayToEnd(panel, file), "STOPPED");
    EXPECT_EQ(panel.TotalTime(), 2);
    EXPECT_EQ(panel.TotalTimeText(), "/00:00:02");
    EXPECT_EQ(panel.SeekPosition(), 2);
    EXPECT_EQ(panel.CurrentTimeText(), "00:00:02");
    EXPECT_FALSE(panel.Playing());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "status:playing"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "progress:1"), statuses.end());
    EXPECT_FALSE(panel.Button(IDC_PLAYER_STOP)->isEnabled());
    // The volume and the picture filter reach mpv.
    panel.OnSliderMoving(IDC_PLAYER_VOLUME, 35);
    EXPECT_EQ(mpv->Property("volume"), 35);
    panel.AdjustDialog()->Slider(1030)->setValue(150);
    panel.AdjustDialog()->Slider(1031)->setValue(90);
    EXPECT_EQ(mpv->Property("saturation"), 50);
    EXPECT_EQ(mpv->Property("hue"), 50);
  }
}

// A machine whose sound output cannot be opened (here JACK's, whose server the tests never run)
// still plays the picture to its end, silent.
TEST_F(MpvFixture, AFileStillPlaysToItsEndWhenNoSoundOutputOpens) {
  const std::string flv = dir + "/clip.flv";
  ASSERT_TRUE(testsupport::MakeFlvClip(flv, 1));
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  CPlayerPanel panel(MpvPlayerEngine::Factory(MpvEngineOptions{x11 ? "" : "null", "jack"}));
  panel.show();
  EXPECT_EQ(PlayToEnd(panel, flv), "STOPPED");
  EXPECT_EQ(panel.TotalTime(), 1);
  EXPECT_EQ(panel.CurrentTimeText(), "00:00:01");
}

TEST_F(MpvFixture, WhatCannotBePlayedShowsAnErrorInThePanel) {
  const std::string junk = dir + "/junk.flv";
  testsupport::WriteWholeFile(junk, testsupport::PatternBytes(4096, 7));
  for (const std::string& target : {junk, dir + "/missing.flv"}) {
    SCOPED_TRACE(target);
    CPlayerPanel panel(NullOutputs());
    EXPECT_EQ(PlayToEnd(panel, target), "CONNECTIONERROR");
    EXPECT_FALSE(panel.Playing());
    EXPECT_TRUE(panel.NeedsNewControl());
  }
}
