// nginx from Debian as a real HTTP peer: started on 127.0.0.1 with a configuration of its own, in
// a temporary prefix folder, on a port it picks; stopped by its process id when the fixture goes.
//
//   NginxServer ng;
//   if (!ng.Available()) GTEST_SKIP() << NginxServer::kMissingText;
//   ng.WriteFile("big.bin", 64 << 20, 7);
//   ng.Start();                                   // then fetch ng.Url("/big.bin")
//
// Locations every server has beside the document root:
//   /noranges/...   the same files, with byte ranges refused (the whole file, status 200)
//   /slow/...       the same files, sent at SlowRate bytes per second (for stopping midway)
//   /hop/N          a redirect chain: /hop/3 -> /hop/2 -> /hop/1 -> /big.bin (302 each)
// A request whose User-Agent holds "slow" is sent at SlowRate bytes per second anywhere.
// Tests add their own locations with ExtraConfig before Start.
//
// With Rtmp set the server also speaks RTMP (Debian's libnginx-mod-rtmp) on a port of its own:
//   application vod    plays the files of the document root's folder vod/ (rtmp://.../vod, playpath
//                      "clip.flv" or "mp4:clip.mp4")
//   application live   live streams that a publisher sends to it
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testsupport {

class NginxServer {
 public:
  static constexpr const char* kMissingText =
      "nginx is not installed (scripts/install-deps.sh installs it): the real-peer test is skipped";

  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // True when the nginx program is on this machine.
  static bool Available();
  static std::string Program();
  // True when nginx and its RTMP module are on this machine.
  static bool RtmpAvailable();
  static constexpr const char* kRtmpMissingText =
      "nginx or its RTMP module is not installed (scripts/install-deps.sh installs them): the real-peer test is "
      "skipped";

  // Settings read by Start.
  std::string ExtraConfig;          // server-block directives (locations) added to the configuration
  int64_t SlowRate = 1 << 20;       // bytes per second of /slow/ and of "slow" agents
  std::string HopTarget = "/big.bin";
  int Workers = 1;
  bool Rtmp = false;                // also serve RTMP (see above)
  uint16_t Port = 0;                // the HTTP port (0: a free one is picked), e.g. 80 inside a test's namespace
  std::string RtmpServerConfig;     // directives added to the RTMP server block (e.g. "chunk_size 1024;")

  // Writes a file of the document root: size bytes of a fixed pseudo-random sequence chosen by
  // seed (the same seed always gives the same bytes). Returns its path.
  std::string WriteFile(const std::string& name, int64_t size, uint32_t seed);
  std::string WriteText(const std::string& name, const std::string& text);
  // The bytes WriteFile writes at offset off of a file of that seed (for comparing without a copy).
  static void FillPattern(uint32_t seed, int64_t off, uint8_t* out, size_t n);

  // Starts nginx and waits until it accepts connections. Raises std::runtime_error with the
  // error log when it does not come up.
  void Start();
  // Ends nginx (by its id) and waits for it.
  void Stop();
  bool Running() const { return pid_ > 0; }

  uint16_t port() const { return port_; }
  uint16_t rtmpPort() const { return rtmpPort_; }
  // "rtmp://127.0.0.1:<rtmp port>/" + app
  std::string RtmpUrl(const std::string& app) const;
  std::string Url(const std::string& path) const;
  const std::string& root() const { return root_; }
  const std::string& prefix() const { return prefix_; }
  std::string ErrorLog() const;
  // The access log (one line per request: "request" status bytes "range").
  std::string AccessLog() const;
  // The RTMP access log: one line per play or publish, "command app name tcUrl pageUrl swfUrl".
  std::string RtmpAccessLog() const;

 private:
  bool TryStart(uint16_t port, uint16_t rtmpPort, std::string& why);

  std::string prefix_;
  std::string root_;
  uint16_t port_ = 0;
  uint16_t rtmpPort_ = 0;
  pid_t pid_ = 0;
};

// True when the file's bytes are exactly WriteFile's pattern of seed and size.
bool FileMatchesPattern(const std::string& path, int64_t size, uint32_t seed, std::string* why = nullptr);

}  // namespace testsupport
