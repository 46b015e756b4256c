/*
 * Runs a Python script as a child process that serves one MP4 over RTSP, and reads what it did
 * from its output file. Start picks a port, launches the script and waits until it is ready;
 * Requests then parses the same output, and Stop ends the child. Available should be asked first,
 * as Start doesn't check for the needed modules.
 */
#include "tests/support/GstRtspServer.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {
const char kPython[] = "/usr/bin/python3";
std::string Script() { return SourcePath("tests/support/gst_rtsp_server.py"); }
}  // namespace

GstRtspServer::GstRtspServer() = default;
GstRtspServer::~GstRtspServer() { Stop(); }

// Tries the very import the server needs in a short Python run, so a missing module shows here as
// a non-zero exit code.
bool GstRtspServer::Available() const {
  if (access(kPython, X_OK) != 0) return false;
  const TProcessResult r = StartProcess(
      kPython, {"-c", "import gi; gi.require_version('GstRtspServer', '1.0'); from gi.repository import GstRtspServer"},
      TProcessOptions{TProcessOutput::Hidden, "", "", true, 10000});
  return r.Finished && r.ExitCode == 0;
}

std::string GstRtspServer::MissingText() const {
  return "GStreamer's RTSP server is not installed (scripts/install-deps.sh installs gir1.2-gst-rtsp-server-1.0, "
         "python3-gi and the good plug-ins): the test against it is skipped";
}

// Makes up to three attempts, each on a newly picked port, because another process may take the
// port before the script binds it. A process that can't be started at all raises at once, as
// another port wouldn't help.
void GstRtspServer::Start(const std::string& mp4Path, const std::string& videoPay, const std::string& audioPay) {
  Stop();
  const std::string log = Log();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint16_t port = PickLoopbackPort();
    if (port == 0) continue;
    TProcessOptions o;
    o.Output = TProcessOutput::ToFile;
    o.OutputFile = log;
    const TProcessResult r =
        StartProcess(kPython, {Script(), mp4Path, std::to_string(port), videoPay, audioPay}, o);
    if (!r.Started) throw std::runtime_error("GstRtspServer: " + r.Error);
    // Stored before the wait, so Stop can end the child if it never becomes ready.
    pid_ = r.Pid;
    port_ = port;
    // The script prints "ready" once the server's socket listens (another server may hold the port).
    const auto ready = [&] { return ReadWholeFile(log).find("ready") != std::string::npos && CanConnectLoopback(port); };
    if (WaitUntilChildReady(pid_, {dir_.path()}, 8000, ready) == TChildWait::kReady) return;
    Stop();
  }
  throw std::runtime_error("GstRtspServer: the server did not listen: " + ReadWholeFile(Log()));
}

void GstRtspServer::Stop() { StopChildProcess(pid_); }

// Keeps only the lines that begin with "REQ " and cuts off that mark. The file is read anew on
// each call, so later calls can return more.
std::vector<std::string> GstRtspServer::Requests() const {
  std::vector<std::string> out;
  const std::string text = ReadWholeFile(Log());
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(at, eol - at);
    if (line.compare(0, 4, "REQ ") == 0) out.push_back(line.substr(4));
    at = eol + 1;
  }
  return out;
}

}  // namespace testsupport
