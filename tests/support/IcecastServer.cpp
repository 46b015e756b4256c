#include "tests/support/IcecastServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/Process.h"

namespace testsupport {

namespace {

constexpr const char* kProgram = "/usr/bin/icecast2";
constexpr const char* kUser = "icecast2";  // made by Debian's package

// A password of this run only: the server is reachable by every process of the machine while
// it runs.
std::string NewPassword() {
  std::random_device rd;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int k = 0; k < 20; ++k) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

bool OnPath(const char* program) {
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 5000;
  return StartProcess(program, {"-version"}, o).Started;
}

// The body of an admin request (curl, the reference client), "" when it failed.
std::string AdminGet(const std::string& url, const std::string& password) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 5000;
  const TProcessResult r = StartProcess("curl", {"-s", "--max-time", "3", "-u", "admin:" + password, url}, o);
  return r.Finished && r.ExitCode == 0 ? r.Output : std::string();
}

std::string Escaped(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

IcecastServer::~IcecastServer() { Stop(); }

bool IcecastServer::Available() {
  return access(kProgram, X_OK) == 0 && getpwnam(kUser) != nullptr && OnPath("ffmpeg") &&
         access("/usr/bin/curl", X_OK) == 0;
}

bool IcecastServer::TryStart(uint16_t port, std::string& why) {
  const std::string logDir = dir_.path() + "log/";
  mkdir(logDir.c_str(), 0700);
  // The server writes its logs after it has become its own user.
  if (const passwd* pw = getpwnam(kUser)) {
    if (chown(logDir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why = "cannot hand the log folder to " + std::string(kUser);
      return false;
    }
  }
  chmod(dir_.path().c_str(), 0711);
  const std::string conf = dir_.path() + "icecast.xml";
  {
    std::ofstream out(conf);
    out << "<icecast>\n"
        << "  <limits><sources>4</sources></limits>\n"
        << "  <authentication><source-password>" << password_ << "</source-password>"
        << "<admin-user>admin</admin-user><admin-password>" << password_ << "</admin-password></authentication>\n"
        << "  <listen-socket><port>" << port << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
        << "  <paths><basedir>/usr/share/icecast2</basedir><logdir>" << logDir << "</logdir>"
        << "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
        << "  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>\n"
        << "  <security><chroot>0</chroot>"
        << (geteuid() == 0 ? std::string("<changeowner><user>") + kUser + "</user><group>icecast</group></changeowner>" : "")
        << "</security>\n"
        << "</icecast>\n";
  }
  // icecast2 (2.4.4) listens before its threads are up, and a request that comes in meanwhile
  // now and then makes it crash (SIGSEGV, nothing in its log), also after it has answered: no
  // connection goes to it before its error log says that its start is complete.
  const auto started = [this] {
    const std::string log = ErrorLog();
    for (const char* line : {"server started", "YP update thread started", "No SSL capability"})
      if (log.find(line) == std::string::npos) return false;
    return true;
  };
  // Up once it answers an admin request with this run's password: a bare connect can reach
  // another test's server that took the port between its pick and this server's bind.
  const std::string list = "http://127.0.0.1:" + std::to_string(port) + "/admin/listmounts";
  const auto ready = [this, port, &list, &started] {
    return started() && CanConnectLoopback(port) && AdminGet(list, password_).find("<icestats") != std::string::npos;
  };
  if (!StartServerChild(kProgram, {"-c", conf}, dir_.path() + "stderr.log", {logDir}, ready, [this] { return ErrorLog(); },
                        "icecast2", pid_, why)) {
    Stop();
    return false;
  }
  port_ = port;
  return true;
}

void IcecastServer::Start() {
  if (!Available()) throw std::runtime_error(kMissingText);
  password_ = NewPassword();
  std::string why;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = PickLoopbackPort();
    if (port != 0 && TryStart(port, why)) return;
  }
  throw std::runtime_error("icecast2 did not start: " + why);
}

void IcecastServer::StartSource(const std::string& mount, int seconds) {
  TProcessOptions o;
  o.Output = TProcessOutput::ToFile;
  o.OutputFile = dir_.path() + "ffmpeg.log";
  const std::string target = "icecast://source:" + password_ + "@127.0.0.1:" + std::to_string(port_) + mount;
  const TProcessResult r =
      StartProcess("ffmpeg", {"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds), "-c:a",
                              "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3", target},
                   o);
  if (!r.Started) throw std::runtime_error("ffmpeg did not start: " + r.Error);
  sourcePid_ = r.Pid;
  const std::string list = "http://127.0.0.1:" + std::to_string(port_) + "/admin/listmounts";
  // icecast2 logs the source's arrival; ffmpeg writes only when it fails.
  const auto up = [&] { return AdminGet(list, password_).find("mount=\"" + mount + "\"") != std::string::npos; };
  if (WaitUntilChildReady(sourcePid_, {dir_.path(), dir_.path() + "log/"}, 5000, up) == TChildWait::kReady) return;
  int code = 0, sig = 0;
  const bool ended = !IsProcessRunning(pid_) && WaitForProcess(pid_, 1000, &code, &sig);
  throw std::runtime_error("the icecast2 source " + mount + " did not come up (icecast2 " +
                           (ended ? "ended with code " + std::to_string(code) + ", signal " + std::to_string(sig)
                                  : std::string("still runs")) +
                           "): " +
                           ReadWholeFile(dir_.path() + "ffmpeg.log") + ErrorLog() +
                           ReadWholeFile(dir_.path() + "log/access.log") + ReadWholeFile(dir_.path() + "stderr.log"));
}

bool IcecastServer::SetTitle(const std::string& mount, const std::string& title) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/admin/metadata?mount=" + Escaped(mount) +
                          "&mode=updinfo&song=" + Escaped(title);
  return AdminGet(url, password_).find("successful") != std::string::npos;
}

void IcecastServer::Stop() {
  StopChildProcess(sourcePid_);
  StopChildProcess(pid_);
}

std::string IcecastServer::Url(const std::string& mount) const {
  return "http://127.0.0.1:" + std::to_string(port_) + mount;
}

std::string IcecastServer::ErrorLog() const { return ReadWholeFile(dir_.path() + "log/error.log"); }

}  // namespace testsupport
