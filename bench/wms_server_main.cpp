// bench_wms_server FILE.asf [BYTES_PER_SECOND]
//
// The loopback Windows Media server of the tests as a program, for the Windows Media runs of
// bench_download: serves FILE over MMS over HTTP (and MMS over TCP, RTSP) on 127.0.0.1, each
// connection paced at BYTES_PER_SECOND (0 or none: as fast as the client reads). Prints
// "port: N" when it listens and serves until its standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/WmsServer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_wms_server FILE.asf [BYTES_PER_SECOND]\n");
    return 2;
  }
  testsupport::WmsServer::Options o;
  o.pacedBytesPerSecond = argc > 2 ? std::atoll(argv[2]) : 0;
  testsupport::WmsServer server(testsupport::ReadWholeFile(argv[1]), o, 24 * 3600 * 1000);
  server.Start();
  std::printf("port: %u\n", server.port());
  std::fflush(stdout);
  // Serves until whoever started it closes our input (or ends).
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
  server.Stop();
  std::printf("packets_sent: %d count\n", server.PacketsSent());
  return 0;
}
