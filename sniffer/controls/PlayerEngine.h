// The player panel's engine: the panel drives it only by setting named variables and calling
// frame labels on the controller ("FL_LOAD", "FL_PLAY", ...), and the engine reports back through
// one command callback ("status" with "loading", "playing", "buffering", "paused", "seeking",
// "stopped" or "connectionError"; "progress" with the position in whole seconds).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace sniffer {

// The movie's variables and labels.
inline constexpr const char* kVarTargetName = "_root.strTargetName";
inline constexpr const char* kVarSeek = "_root.tmSeek";
inline constexpr const char* kVarVolume = "_root.volumeSound";
inline constexpr const char* kVarMessage = "_root.strMessage";
inline constexpr const char* kVarBrightness = "_root.filter_brightness";
inline constexpr const char* kVarContrast = "_root.filter_contrast";
inline constexpr const char* kVarSaturation = "_root.filter_saturation";
inline constexpr const char* kVarHue = "_root.filter_hue";
inline constexpr const char* kVarSmooth = "_root.bSmoothVideo";
inline constexpr const char* kVarHomepage = "_root.strHomepage";
inline constexpr const char* kVarTotalTime = "_root.player.totalTime";
inline constexpr const char* kController = "mcController";
inline constexpr const char* kLabelLoad = "FL_LOAD";
inline constexpr const char* kLabelPlay = "FL_PLAY";
inline constexpr const char* kLabelPause = "FL_PAUSE";
inline constexpr const char* kLabelStop = "FL_STOP";
inline constexpr const char* kLabelSeek = "FL_SEEK";
inline constexpr const char* kLabelVolume = "FL_SET_VOLUME";
inline constexpr const char* kLabelMessage = "FL_SHOW_MESSAGE";
inline constexpr const char* kLabelFilter = "FL_PICTURE_FILTER";
inline constexpr const char* kLabelSmooth = "FL_SMOOTH";

class IPlayerEngine {
 public:
  // command, args: called on the thread that owns the panel.
  using CommandHandler = std::function<void(const std::string& command, const std::string& args)>;
  virtual ~IPlayerEngine() = default;
  virtual void SetCommandHandler(CommandHandler handler) = 0;
  virtual void StopPlay() = 0;
  virtual void SetVariable(const std::string& name, const std::string& value) = 0;
  virtual std::string GetVariable(const std::string& name) = 0;
  virtual void CallLabel(const std::string& target, const std::string& label) = 0;
  // The window the picture is drawn into (the panel places it), or null.
  virtual QWidget* VideoWidget() = 0;
};

// Makes an engine whose picture lives in a child of parent.
using PlayerEngineFactory = std::function<std::unique_ptr<IPlayerEngine>(QWidget* parent)>;

}  // namespace sniffer
