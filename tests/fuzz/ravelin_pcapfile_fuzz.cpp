// Offline capture files, as the recording library and the sniffer open a "file:" source: the
// input is the whole file, opened through the capture source and read to its end, each frame
// read as Ethernet/IPv4/TCP as the analysers read it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/PcapCapture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file lives in memory; the capture library opens it by its path like any other file.
  const int fd = memfd_create("capture", MFD_CLOEXEC);
  if (fd < 0) abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += size_t(n);
  }
  ravelin::TPcapCapture capture;
  if (capture.Open(std::string(ravelin::TPcapCapture::kFilePrefix) + "/proc/self/fd/" + std::to_string(fd), false, 0)) {
    if (!capture.IsFile()) abort();
    size_t frames = 0;
    capture.Run([&](const uint8_t* frame, size_t captured) {
      // Every captured byte is readable; the file's records are bounded by the file.
      volatile uint8_t sum = 0;
      for (size_t i = 0; i < captured; ++i) sum = uint8_t(sum + frame[i]);
      if (captured > size) abort();
      ravelin::TFrame f;
      if (ravelin::ParseFrame(frame, captured, f) &&
          (f.Payload < frame || f.PayloadLength > captured || f.Payload + f.PayloadLength > frame + captured))
        abort();
      ++frames;
      return true;
    });
    // A file holds fewer records than its bytes allow (16-byte record headers).
    if (frames > size / 16) abort();
  }
  close(fd);
  return 0;
}
