// The player engine on libmpv: the movie's labels become mpv commands and properties, and mpv's
// events (delivered through its wakeup callback into the Qt event loop, never polled) become the
// movie's "status" and "progress" reports.
#pragma once

#include <QObject>
#include <map>
#include <string>

#include "sniffer/controls/PlayerEngine.h"

struct mpv_handle;
struct mpv_event;

namespace sniffer {

struct MpvEngineOptions {
  // mpv's video and audio outputs; empty: "x11" video into the panel's window on an X display,
  // "null" without one (offscreen), and mpv's default audio.
  std::string videoOutput;
  std::string audioOutput;
};

class MpvPlayerEngine : public QObject, public IPlayerEngine {
  Q_OBJECT
 public:
  explicit MpvPlayerEngine(QWidget* parent, MpvEngineOptions options = {});
  ~MpvPlayerEngine() override;

  // False when libmpv could not be set up (every label then reports "connectionError").
  bool Ready() const { return mpv_ != nullptr; }
  static PlayerEngineFactory Factory(MpvEngineOptions options = {});

  void SetCommandHandler(CommandHandler handler) override { handler_ = std::move(handler); }
  void StopPlay() override;
  void SetVariable(const std::string& name, const std::string& value) override;
  std::string GetVariable(const std::string& name) override;
  void CallLabel(const std::string& target, const std::string& label) override;
  QWidget* VideoWidget() override { return video_; }

  // The picture filter as mpv gets it, from the movie's values (brightness and contrast -100..100,
  // saturation 0..200, hue -180..180).
  struct Equaliser {
    int brightness, contrast, saturation, hue;
  };
  static Equaliser MapPictureFilter(int brightness, int contrast, int saturation, int hue);
  // A numeric property as mpv holds it now (NaN when it has none).
  double Property(const char* name) const;

 private:
  Q_INVOKABLE void DrainEvents();
  void HandleEvent(const mpv_event& event);
  void Report(const std::string& command, const std::string& args);
  void Status(const std::string& status);
  int IntVariable(const std::string& name, int fallback) const;
  void SetProperty(const char* name, double value);
  void SetProperty(const char* name, const char* value);

  mpv_handle* mpv_ = nullptr;
  QWidget* video_ = nullptr;
  CommandHandler handler_;
  std::map<std::string, std::string> variables_;
  double duration_ = 0;
  int lastProgress_ = -1;
  int64_t currentEntry_ = -1;  // the playlist entry of the file being played
  bool fileLoaded_ = false;
  bool paused_ = false;
  bool seeking_ = false;
};

}  // namespace sniffer
