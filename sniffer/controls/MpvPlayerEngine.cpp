/*
 * Turns the panel's variables and frame labels into libmpv commands, and mpv's events back into
 * "status" and "progress" reports. SetVariable only stores text; a later CallLabel reads the
 * variables it needs and acts on them. In the other direction a wakeup queues DrainEvents, which
 * empties mpv's event queue through HandleEvent. Both directions share the current entry, the
 * loaded flag, the duration and the last reported second without a lock, so labels must be called
 * in the thread the object lives in.
 */
#include "sniffer/controls/MpvPlayerEngine.h"

#include <mpv/client.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sniffer {

namespace {

// mpv calls this from its own thread when events wait; the engine drains them in its thread.
void Wakeup(void* context) {
  // mpv's API must not be called from inside the wakeup callback, so this only posts a call.
  // DrainEvents is found by its name, which needs the Q_INVOKABLE in the header.
  QMetaObject::invokeMethod(static_cast<MpvPlayerEngine*>(context), "DrainEvents", Qt::QueuedConnection);
}

// mpv hands these back in reply_userdata, so a property change is told apart by number instead of
// by name.
enum Observed : uint64_t { ObsTimePos = 1, ObsDuration, ObsPause, ObsPausedForCache };

}  // namespace

// The video widget comes first, so VideoWidget() is valid even when mpv cannot be set up. Options
// go in between mpv_create and mpv_initialize, since some of them, "config" among them, take
// effect only then.
MpvPlayerEngine::MpvPlayerEngine(QWidget* parent, MpvEngineOptions options) {
  // Only on xcb is winId() an X11 window id that mpv can draw into.
  const bool haveWindow = QGuiApplication::platformName() == QLatin1String("xcb");
  video_ = new QWidget(parent);
  video_->setObjectName(QStringLiteral("PlayerVideo"));
  video_->setAutoFillBackground(true);
  QPalette pal = video_->palette();
  pal.setColor(QPalette::Window, Qt::black);
  video_->setPalette(pal);
  if (haveWindow) video_->setAttribute(Qt::WA_NativeWindow);

  mpv_ = mpv_create();
  if (!mpv_) return;
  // Nothing outside the program steers the player: no user configuration, scripts, key bindings
  // or on-screen controller, and no helper program that would fetch and run page code.
  mpv_set_option_string(mpv_, "config", "no");
  mpv_set_option_string(mpv_, "load-scripts", "no");
  mpv_set_option_string(mpv_, "ytdl", "no");
  mpv_set_option_string(mpv_, "osc", "no");
  mpv_set_option_string(mpv_, "input-default-bindings", "no");
  mpv_set_option_string(mpv_, "input-vo-keyboard", "no");
  // Clicks on the picture belong to the panel (play/pause, full screen), not to mpv's window.
  mpv_set_option_string(mpv_, "input-cursor", "no");
  mpv_set_option_string(mpv_, "cursor-autohide", "no");
  mpv_set_option_string(mpv_, "terminal", "no");
  // With idle the core stays alive without a file, so the same handle takes the next loadfile
  // after a stop. With keep-open off, the end of a movie unloads it and brings the end event that
  // HandleEvent reports as "stopped".
  mpv_set_option_string(mpv_, "idle", "yes");
  mpv_set_option_string(mpv_, "keep-open", "no");
  // Into the panel's window the picture goes through plain X11 drawing: mpv's OpenGL output can
  // take the whole X connection down where the display has no working GL (a virtual display).
  std::string vo = options.videoOutput;
  if (vo.empty()) vo = haveWindow ? "x11" : "null";
  if (!vo.empty()) mpv_set_option_string(mpv_, "vo", vo.c_str());
  if (!options.audioOutput.empty()) mpv_set_option_string(mpv_, "ao", options.audioOutput.c_str());
  // Without a sound device (or sound server) the picture still plays, silent: otherwise mpv ends
  // the file with an error as soon as its audio starts.
  mpv_set_option_string(mpv_, "audio-fallback-to-null", "yes");
  if (haveWindow && vo != "null") {
    int64_t wid = static_cast<int64_t>(video_->winId());
    mpv_set_option(mpv_, "wid", MPV_FORMAT_INT64, &wid);
  }
  // A null handle marks the failed setup: Ready() turns false, and the methods that talk to mpv
  // test for it first.
  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  mpv_observe_property(mpv_, ObsTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, ObsDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, ObsPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_, ObsPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
  mpv_set_wakeup_callback(mpv_, &Wakeup, this);
}

MpvPlayerEngine::~MpvPlayerEngine() {
  if (mpv_) {
    // Once this returns no wakeup runs any more; queued drains die with the object.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
  }
  // Deleted after mpv has ended, because mpv draws into this window until then. The engine must go
  // before the widget's parent, which would otherwise have deleted its child already.
  delete video_;
}

PlayerEngineFactory MpvPlayerEngine::Factory(MpvEngineOptions options) {
  return [options](QWidget* parent) -> std::unique_ptr<IPlayerEngine> {
    return std::make_unique<MpvPlayerEngine>(parent, options);
  };
}

// Values are clamped before they are scaled: saturation 150 gives 50 and 300 gives 100; hue 90
// gives 50 and hue 100 gives 56 (55.6 rounded).
MpvPlayerEngine::Equaliser MpvPlayerEngine::MapPictureFilter(int brightness, int contrast, int saturation, int hue) {
  Equaliser e;
  e.brightness = std::clamp(brightness, -100, 100);
  e.contrast = std::clamp(contrast, -100, 100);
  // The movie's saturation is a percentage (100 = unchanged); mpv's is -100..100 around 0.
  e.saturation = std::clamp(saturation, 0, 200) - 100;
  // mpv's hue -100..100 spans the movie's -180..180 degrees.
  e.hue = static_cast<int>(std::lround(std::clamp(hue, -180, 180) * 100.0 / 180.0));
  return e;
}

double MpvPlayerEngine::Property(const char* name) const {
  // Read as text: integer and floating options alike.
  double v = std::nan("");
  if (char* text = mpv_ ? mpv_get_property_string(mpv_, name) : nullptr) {
    v = std::strtod(text, nullptr);
    mpv_free(text);
  }
  return v;
}

// The handler runs inside this call and may call CallLabel again before it returns, so callers
// bring their own state up to date before they report.
void MpvPlayerEngine::Report(const std::string& command, const std::string& args) {
  if (handler_) handler_(command, args);
}

void MpvPlayerEngine::Status(const std::string& status) { Report("status", status); }

// Reports nothing itself: "stopped" follows from the end event.
void MpvPlayerEngine::StopPlay() {
  if (mpv_) {
    const char* cmd[] = {"stop", nullptr};
    mpv_command(mpv_, cmd);
  }
}

void MpvPlayerEngine::SetVariable(const std::string& name, const std::string& value) { variables_[name] = value; }

// The total time is answered from mpv in rounded seconds, 61.5 as "62", and a value stored under
// that name is ignored. If mpv has no length now, the last known one serves; "0" means none is
// known.
std::string MpvPlayerEngine::GetVariable(const std::string& name) {
  if (name == kVarTotalTime) {
    if (mpv_) {
      double d = 0;
      if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 && d > 0) duration_ = d;
    }
    return std::to_string(duration_ > 0 ? static_cast<long>(std::lround(duration_)) : 0L);
  }
  auto it = variables_.find(name);
  return it == variables_.end() ? std::string() : it->second;
}

// Reads a leading whole number: "12.7" gives 12, while an unset, empty or non-numeric value gives
// the fallback.
int MpvPlayerEngine::IntVariable(const std::string& name, int fallback) const {
  auto it = variables_.find(name);
  if (it == variables_.end()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  return end == it->second.c_str() ? fallback : static_cast<int>(v);
}

void MpvPlayerEngine::SetProperty(const char* name, double value) {
  if (mpv_) mpv_set_property(mpv_, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayerEngine::SetProperty(const char* name, const char* value) {
  if (mpv_) mpv_set_property_string(mpv_, name, value);
}

void MpvPlayerEngine::CallLabel(const std::string& target, const std::string& label) {
  if (target != kController) return;
  if (!mpv_) {
    if (label == kLabelLoad || label == kLabelPlay) Status("connectionError");
    return;
  }
  // After a stop or the end of a movie no entry is open, so play loads the target again from its
  // beginning. While an entry is open it only lifts the pause.
  if (label == kLabelLoad || (label == kLabelPlay && !fileLoaded_ && currentEntry_ < 0)) {
    const std::string file = GetVariable(kVarTargetName);
    // Reset before loadfile: with currentEntry_ at -1 the end event of the replaced file matches
    // nothing and is dropped, and with lastProgress_ at -1 second 0 is reported again.
    duration_ = 0;
    lastProgress_ = -1;
    fileLoaded_ = false;
    seeking_ = false;
    currentEntry_ = -1;
    // The pause property outlives a file, so a movie loaded after a pause would otherwise open
    // standing still.
    SetProperty("pause", "no");
    const char* cmd[] = {"loadfile", file.c_str(), "replace", nullptr};
    // A failure here means the command was refused. A file that cannot be opened shows up later,
    // as an end event with an error.
    if (file.empty() || mpv_command(mpv_, cmd) < 0) {
      Status("connectionError");
      return;
    }
    Status("loading");
  } else if (label == kLabelPlay) {
    SetProperty("pause", "no");
  } else if (label == kLabelPause) {
    SetProperty("pause", "yes");
  } else if (label == kLabelStop) {
    if (fileLoaded_ || currentEntry_ >= 0) StopPlay();
  } else if (label == kLabelSeek) {
    if (!fileLoaded_) return;
    // Whole seconds from the start, negative values taken as 0. The playback restart event later
    // replaces "seeking" with "playing" or "paused".
    const std::string to = std::to_string(std::max(0, IntVariable(kVarSeek, 0)));
    const char* cmd[] = {"seek", to.c_str(), "absolute", nullptr};
    if (mpv_command(mpv_, cmd) >= 0) {
      seeking_ = true;
      Status("seeking");
    }
  } else if (label == kLabelVolume) {
    SetProperty("volume", static_cast<double>(std::clamp(IntVariable(kVarVolume, 70), 0, 100)));
  } else if (label == kLabelMessage) {
    const std::string text = GetVariable(kVarMessage);
    if (!text.empty()) {
      const char* cmd[] = {"show-text", text.c_str(), nullptr};
      mpv_command(mpv_, cmd);
    }
  } else if (label == kLabelFilter) {
    const Equaliser e = MapPictureFilter(IntVariable(kVarBrightness, 0), IntVariable(kVarContrast, 0),
                                         IntVariable(kVarSaturation, 100), IntVariable(kVarHue, 0));
    // The equaliser options are integers.
    for (const auto& [name, value] : {std::pair<const char*, int64_t>{"brightness", e.brightness},
                                      {"contrast", e.contrast}, {"saturation", e.saturation}, {"hue", e.hue}}) {
      int64_t v = value;
      mpv_set_property(mpv_, name, MPV_FORMAT_INT64, &v);
    }
  } else if (label == kLabelSmooth) {
    // Smoothing is the scaler: mpv's OpenGL output reads "scale", its X11 output "sws-scaler".
    const bool smooth = GetVariable(kVarSmooth) == "1";
    SetProperty("scale", smooth ? "bilinear" : "nearest");
    SetProperty("sws-scaler", smooth ? "bilinear" : "point");
  }
}

// One wakeup can stand for several events, so the queue is read until it is empty; the timeout of
// 0 keeps this from blocking. An event's data lasts only until the next mpv_wait_event.
void MpvPlayerEngine::DrainEvents() {
  while (mpv_) {
    mpv_event* event = mpv_wait_event(mpv_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    HandleEvent(*event);
  }
}

void MpvPlayerEngine::HandleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_START_FILE:
      currentEntry_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      break;
    case MPV_EVENT_FILE_LOADED: {
      fileLoaded_ = true;
      double d = 0;
      if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 && d > 0) duration_ = d;
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      seeking_ = false;
      // Comes after a load and after a seek alike; a seek made during a pause returns to "paused".
      Status(paused_ ? "paused" : "playing");
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (end->playlist_entry_id != currentEntry_) break;  // a file this engine already left
      // Cleared before any report: the panel may answer the last progress with FL_STOP, which then
      // finds nothing open and sends no command.
      currentEntry_ = -1;
      const bool wasLoaded = fileLoaded_;
      fileLoaded_ = false;
      if (end->reason == MPV_END_FILE_REASON_EOF) {
        // The last position is the whole length.
        const int last = static_cast<int>(std::lround(duration_));
        // A movie of 61.7 seconds last reported 61 by flooring; rounding gives 62, the total the
        // panel was told, so its slider reaches the end. At 61.2 both are 61 and nothing is
        // repeated.
        if (last > lastProgress_) {
          lastProgress_ = last;
          Report("progress", std::to_string(last));
        }
        Status("stopped");
      } else if (end->reason == MPV_END_FILE_REASON_ERROR || !wasLoaded) {
        // An entry that ends before it was loaded counts as a failed connection, even when the
        // reason is a stop.
        Status("connectionError");
      } else if (end->reason == MPV_END_FILE_REASON_STOP) {
        Status("stopped");
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* prop = static_cast<const mpv_event_property*>(event.data);
      // A property without a value arrives with another format and no data, so the format is
      // tested before the pointer is read.
      if (event.reply_userdata == ObsTimePos && prop->format == MPV_FORMAT_DOUBLE) {
        const int seconds = static_cast<int>(std::floor(*static_cast<double*>(prop->data)));
        // Positions 12.0, 12.4 and 12.9 are reported once, as 12. The test is for a difference,
        // not an increase, so a seek backwards is reported too.
        if (seconds != lastProgress_ && seconds >= 0) {
          lastProgress_ = seconds;
          Report("progress", std::to_string(seconds));
        }
      } else if (event.reply_userdata == ObsDuration && prop->format == MPV_FORMAT_DOUBLE) {
        duration_ = *static_cast<double*>(prop->data);
      } else if (event.reply_userdata == ObsPause && prop->format == MPV_FORMAT_FLAG) {
        const bool paused = *static_cast<int*>(prop->data) != 0;
        if (paused != paused_) {
          paused_ = paused;
          // The loaded flag keeps the pause reset of a new load from reporting "playing" before
          // there is a movie.
          if (fileLoaded_) Status(paused ? "paused" : "playing");
        }
      } else if (event.reply_userdata == ObsPausedForCache && prop->format == MPV_FORMAT_FLAG) {
        if (fileLoaded_ && *static_cast<int*>(prop->data)) Status("buffering");
      }
      break;
    }
    default: break;
  }
}

}  // namespace sniffer
