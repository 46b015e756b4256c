// real_rtsp_server FILE.rm BYTES_PER_SECOND SECONDS
//
// The loopback Real RTSP server of the tests as a program, for the RTSP download benchmark:
// serves FILE.rm on 127.0.0.1 (a free port) pacing each connection's data to BYTES_PER_SECOND,
// prints "url: rtsp://127.0.0.1:PORT/media/clip.rm" and serves until SECONDS have passed or it
// gets SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/RealRtspServer.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: real_rtsp_server FILE.rm BYTES_PER_SECOND SECONDS\n");
    return 2;
  }
  const std::string rm = testsupport::ReadWholeFile(argv[1]);
  const int seconds = std::max(1, std::atoi(argv[3]));
  testsupport::RealRtspServer::Options o;
  o.bytesPerSecond = std::max(0, std::atoi(argv[2]));
  testsupport::RealRtspServer server(rm, o, seconds * 1000);
  if (!server.file().ok) {
    std::fprintf(stderr, "real_rtsp_server: %s is no RealMedia file\n", argv[1]);
    return 1;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  server.Start();
  std::printf("url: %s\n", server.Url().c_str());
  std::fflush(stdout);
  alarm(unsigned(seconds));
  int sig = 0;
  sigwait(&set, &sig);
  server.Stop();
  return 0;
}
