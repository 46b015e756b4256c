// VLC from Debian as a real Windows Media broadcast server: cvlc plays an ASF file once and
// sends it as MMS over HTTP (access mmsh, mux asfh), or as a P2P TV player relays a channel
// (access http, mux asf: bare packets), on 127.0.0.1, on a port it picks; stopped by its process
// id when the fixture goes. VLC refuses to run as root, so a root test runs it as
// the user "nobody" (setpriv); the file is copied where that user can read it.
//
//   VlcServer vlc;
//   if (!vlc.Available()) GTEST_SKIP() << vlc.MissingText();
//   vlc.Start(asfBytes);            // then record mmsh://127.0.0.1:<vlc.port()>/
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testsupport {

class VlcServer {
 public:
  VlcServer();
  ~VlcServer();
  VlcServer(const VlcServer&) = delete;
  VlcServer& operator=(const VlcServer&) = delete;

  // True when cvlc is installed and can run here (not root, or root with a "nobody" user).
  bool Available() const;
  std::string MissingText() const;

  // Starts the broadcast of the ASF bytes; raises std::runtime_error when VLC does not listen
  // within a few seconds.
  void Start(const std::string& asf, const std::string& access = "mmsh", const std::string& mux = "asfh");
  void Stop();
  uint16_t port() const { return port_; }
  bool Running() const;

 private:
  std::string dir_;
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

}  // namespace testsupport
