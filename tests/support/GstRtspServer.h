// GStreamer's RTSP server from Debian as a real QuickTime-style RTSP peer: a few lines of Python
// (gst_rtsp_server.py beside this file) serve one MP4 file made by ffmpeg as H.264 / MPEG-4 video
// and AAC over RTP, in the server's default configuration (its own "stream=n" track controls,
// every transport offered), on 127.0.0.1 on a port it picks; stopped by its process id when the
// fixture goes. The requests it received are read back from its output.
//
//   GstRtspServer g;
//   if (!g.Available()) GTEST_SKIP() << g.MissingText();
//   g.Start(mp4Path, "rtph264pay", "rtpmp4gpay");   // then rtsp://127.0.0.1:<g.port()>/clip.mp4
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

class GstRtspServer {
 public:
  GstRtspServer();
  ~GstRtspServer();
  GstRtspServer(const GstRtspServer&) = delete;
  GstRtspServer& operator=(const GstRtspServer&) = delete;

  bool Available() const;
  std::string MissingText() const;
  // videoPay / audioPay: GStreamer payloader names, "-" for none. Raises std::runtime_error when
  // the server does not listen within a few seconds.
  void Start(const std::string& mp4Path, const std::string& videoPay, const std::string& audioPay);
  void Stop();
  uint16_t port() const { return port_; }
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/clip.mp4"; }
  // "METHOD uri cseq=n session=s" per request received, in order.
  std::vector<std::string> Requests() const;

 private:
  // The server's output: "ready", then a line per request.
  std::string Log() const { return dir_.path() + "server.log"; }

  TempDir dir_;
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

}  // namespace testsupport
