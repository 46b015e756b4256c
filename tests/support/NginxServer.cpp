/*
 * Runs a real nginx as a child process out of a private temporary folder, and makes and checks
 * files whose bytes can be computed again from a seed. The constructor creates the folders; Start
 * chooses ports and lets TryStart write the configuration and launch the child, so the public
 * settings must be set before Start. Files may be written before or after it, as nginx reads them
 * on request. WriteFile and FileMatchesPattern share FillPattern, so content can be checked
 * without a reference copy. The destructor stops nginx before it removes the folder.
 */
#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// Tried in this order, and the first executable one wins; PATH is not searched.
const char* const kCandidates[] = {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"};
const char* const kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// A mixing function without state: each word depends on its input alone, which lets FillPattern
// start at any offset.
uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A file that cannot be opened gives an empty string, so a log may be asked for before nginx has
// created it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}


}  // namespace

void NginxServer::FillPattern(uint32_t seed, int64_t off, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const int64_t pos = off + static_cast<int64_t>(done);
    // The seed sits from bit 40 up and the number of the 8-byte word below it, so the two do not
    // overlap for word numbers under 2^40.
    const uint64_t word = SplitMix((uint64_t(seed) << 40) ^ uint64_t(pos / 8));
    const int in = static_cast<int>(pos % 8);
    // Bytes are taken from the low end of the word. For off = 10 the first word is number 1 and k
    // starts at 2, giving its bytes 2 to 7; later words start at 0. The result is therefore the
    // same however a file is cut into pieces.
    for (int k = in; k < 8 && done < n; ++k, ++done) out[done] = static_cast<uint8_t>(word >> (8 * k));
  }
}

bool FileMatchesPattern(const std::string& path, int64_t size, uint32_t seed, std::string* why) {
  std::error_code ec;
  const auto actual = std::filesystem::file_size(path, ec);
  if (ec) {
    if (why) *why = "no file " + path;
    return false;
  }
  // The size is compared first, so a truncated or overlong file is reported as such without
  // reading it.
  if (static_cast<int64_t>(actual) != size) {
    if (why) *why = "size " + std::to_string(actual) + ", expected " + std::to_string(size);
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> got(1 << 20), want(1 << 20);
  int64_t off = 0;
  bool same = true;
  while (off < size) {
    const size_t n = std::fread(got.data(), 1, got.size(), f);
    if (n == 0) break;
    NginxServer::FillPattern(seed, off, want.data(), n);
    if (std::memcmp(got.data(), want.data(), n) != 0) {
      // memcmp has found a difference within these n bytes, so the scan below needs no bound of
      // its own.
      size_t k = 0;
      while (got[k] == want[k]) ++k;
      if (why) *why = "first different byte at " + std::to_string(off + static_cast<int64_t>(k));
      same = false;
      break;
    }
    off += static_cast<int64_t>(n);
  }
  std::fclose(f);
  // A read that ends early leaves off below size and so counts as a mismatch. For size 0 the loop
  // never runs and an empty file matches.
  return same && off == size;
}

NginxServer::NginxServer() {
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // folder name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "strevant-nginx-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Both folder names end in a slash because file names are appended to them directly.
  prefix_ = tmpl + "/";
  root_ = prefix_ + "www/";
  std::filesystem::create_directories(root_);
  std::filesystem::create_directories(prefix_ + "temp");
}

NginxServer::~NginxServer() {
  Stop();
  std::error_code ec;
  // The error_code form does not throw on a failed removal, which matters in a destructor.
  std::filesystem::remove_all(prefix_, ec);
}

bool NginxServer::Available() { return !Program().empty(); }

bool NginxServer::RtmpAvailable() { return Available() && access(kRtmpModule, R_OK) == 0; }

std::string NginxServer::RtmpUrl(const std::string& app) const {
  return "rtmp://127.0.0.1:" + std::to_string(rtmpPort_) + "/" + app;
}

std::string NginxServer::Program() {
  for (const char* p : kCandidates) {
    if (access(p, X_OK) == 0) return p;
  }
  return {};
}

std::string NginxServer::WriteFile(const std::string& name, int64_t size, uint32_t seed) {
  const std::string path = root_ + name;
  // The name may contain folders: "vod/clip.flv" creates vod/ under the document root first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::vector<uint8_t> buf(1 << 20);
  for (int64_t off = 0; off < size;) {
    // The last piece may be shorter: 2.5 MiB is written as 1, 1 and 0.5 MiB.
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - off, static_cast<int64_t>(buf.size())));
    FillPattern(seed, off, buf.data(), n);
    if (std::fwrite(buf.data(), 1, n, f) != n) {
      std::fclose(f);
      throw std::runtime_error("short write to " + path);
    }
    off += static_cast<int64_t>(n);
  }
  std::fclose(f);
  return path;
}

std::string NginxServer::WriteText(const std::string& name, const std::string& text) {
  const std::string path = root_ + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::ErrorLog() const { return ReadAll(prefix_ + "error.log"); }
std::string NginxServer::AccessLog() const { return ReadAll(prefix_ + "access.log"); }
std::string NginxServer::RtmpAccessLog() const { return ReadAll(prefix_ + "rtmp-access.log"); }

bool NginxServer::TryStart(uint16_t port, uint16_t rtmpPort, std::string& why) {
  // nginx's temporary folders are all pointed below the prefix, so it needs no write access to the
  // system's own.
  const std::string t = prefix_ + "temp/";
  // In the text below, a limit_rate of 0 means no limit, so only agents matching "slow" (case
  // matters) are held back under /. The aliases make /slow/x and /noranges/x the same file as /x.
  std::ostringstream conf;
  // The module must be loaded before the rtmp block, whose directives it defines.
  if (Rtmp) conf << "load_module " << kRtmpModule << ";\n";
  // One process without a master: no user switch (the files live in a private temporary folder)
  // and one id to end.
  conf << "daemon off;\nmaster_process off;\nworker_processes " << Workers << ";\n"
       << "pid " << prefix_ << "nginx.pid;\n"
       << "error_log " << prefix_ << "error.log warn;\n"
       << "events { worker_connections 512; }\n"
       << "http {\n"
       << "  log_format ranges '\"$request\" $status $body_bytes_sent \"$http_range\"';\n"
       << "  access_log " << prefix_ << "access.log ranges;\n"
       << "  client_body_temp_path " << t << "body;\n  proxy_temp_path " << t << "proxy;\n"
       << "  fastcgi_temp_path " << t << "fastcgi;\n  uwsgi_temp_path " << t << "uwsgi;\n"
       << "  scgi_temp_path " << t << "scgi;\n"
       << "  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 0;\n"
       << "  types { text/html html htm; text/plain txt; audio/mpeg mp3; application/zip zip; }\n"
       << "  default_type application/octet-stream;\n"
       << "  map $http_user_agent $strevant_rate { ~slow " << SlowRate << "; default 0; }\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << ";\n"
       << "    server_name localhost;\n"
       << "    root " << root_ << ";\n"
       << "    location / { limit_rate $strevant_rate; }\n"
       << "    location /noranges/ { alias " << root_ << "; max_ranges 0; }\n"
       << "    location /slow/ { alias " << root_ << "; limit_rate " << SlowRate << "; }\n"
       << "    location = /hop/3 { return 302 /hop/2; }\n"
       << "    location = /hop/2 { return 302 /hop/1; }\n"
       << "    location = /hop/1 { return 302 " << HopTarget << "; }\n"
       << ExtraConfig << "\n"
       << "  }\n}\n";
  if (Rtmp) {
    std::filesystem::create_directories(root_ + "vod");
    conf << "rtmp {\n  log_format strevant '$command $app $name $tcurl $pageurl $swfurl';\n"
         << "  access_log " << prefix_ << "rtmp-access.log strevant;\n"
         << "  server {\n    listen 127.0.0.1:" << rtmpPort << ";\n"
         << RtmpServerConfig << "\n"
         << "    application vod { play " << root_ << "vod; }\n"
         << "    application live { live on; }\n  }\n}\n";
  }
  const std::string confPath = prefix_ + "nginx.conf";
  {
    // The inner scope closes the stream, so the configuration is complete on disk before nginx
    // reads it.
    std::ofstream out(confPath);
    out << conf.str();
  }
  // With Rtmp set both ports must accept, otherwise a test could dial the RTMP port too early.
  const auto ready = [this, port, rtmpPort] { return CanConnectLoopback(port) && (!Rtmp || CanConnectLoopback(rtmpPort)); };
  // The server writes its pid file beside its logs once its ports listen.
  if (!StartServerChild(Program(), {"-p", prefix_, "-c", confPath, "-e", prefix_ + "error.log"}, prefix_ + "stderr.log",
                        {}, ready, [this] { return ErrorLog(); }, "nginx", pid_, why)) {
    // Ends a child that pid_ may still name, so that the next attempt starts from a clear state.
    Stop();
    return false;
  }
  // The ports are stored only after success, so Url and RtmpUrl never name those of a failed
  // attempt.
  port_ = port;
  rtmpPort_ = Rtmp ? rtmpPort : 0;
  return true;
}

void NginxServer::Start() {
  if (!Available()) throw std::runtime_error(kMissingText);
  std::string why;
  // A picked port is not reserved, and another process can take it before nginx binds it. Each
  // attempt therefore picks again, except for a fixed Port, which is reused. A pick of 0 or two
  // equal ports uses up an attempt without a launch.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = Port ? Port : PickLoopbackPort();
    const uint16_t rtmpPort = Rtmp ? PickLoopbackPort() : 0;
    if (port != 0 && (!Rtmp || (rtmpPort != 0 && rtmpPort != port)) && TryStart(port, rtmpPort, why)) return;
  }
  throw std::runtime_error("nginx did not start: " + why);
}

void NginxServer::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (pid_ <= 0) return;
  KillProcess(pid_, SIGTERM);
  // SIGTERM gets five seconds to work before SIGKILL ends the process by force; the wait follows
  // in both cases.
  if (!WaitForProcess(pid_, 5000)) {
    KillProcess(pid_, SIGKILL);
    WaitForProcess(pid_, 5000);
  }
  pid_ = 0;
}

}  // namespace testsupport
