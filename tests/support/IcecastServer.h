// icecast2 from Debian as a real radio server, fed by ffmpeg: started on 127.0.0.1 on a port it
// picks, with a configuration of its own in a temporary folder; stopped by its process id when
// the fixture goes.
//
//   IcecastServer ice;
//   if (!IcecastServer::Available()) GTEST_SKIP() << IcecastServer::kMissingText;
//   ice.Start();
//   ice.StartSource("/live.mp3", 8);          // ffmpeg sends 8 s of an MP3 tone as a source
//   ice.SetTitle("/live.mp3", "Alpha - One"); // what listeners then read as StreamTitle
//
// icecast2 refuses to run as root: as root it changes to Debian's icecast2 user after it has
// read its configuration.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

class IcecastServer {
 public:
  static constexpr const char* kMissingText =
      "icecast2 or ffmpeg is not installed (scripts/install-deps.sh installs them): the real-peer test is skipped";

  IcecastServer() = default;
  ~IcecastServer();
  IcecastServer(const IcecastServer&) = delete;
  IcecastServer& operator=(const IcecastServer&) = delete;

  static bool Available();

  // Starts icecast2 and waits until it accepts connections; raises std::runtime_error with its
  // error log when it does not come up.
  void Start();
  // ffmpeg sends seconds of a 128 kbit/s MP3 tone to mount, in real time; returns once listeners
  // can tune in (raises when the mount does not come up within 5 s).
  void StartSource(const std::string& mount, int seconds);
  // The stream title of the mount (the admin interface's metadata update); false when refused.
  bool SetTitle(const std::string& mount, const std::string& title);
  void Stop();

  std::string Url(const std::string& mount) const;
  std::string ErrorLog() const;

 private:
  bool TryStart(uint16_t port, std::string& why);

  TempDir dir_;
  std::string password_;
  uint16_t port_ = 0;
  int pid_ = 0;
  int sourcePid_ = 0;
};

}  // namespace testsupport
