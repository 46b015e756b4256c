// The sniffer's packet parser over captured frames: the input is a list of frames (BE16 length,
// bytes), each handed to ParsePacket as the capture thread hands it; then every stream is
// stopped and rebuilt, so the segment files the frames made are read back too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "sniffer/core/SnifferEngine.h"
#include "tests/fuzz/support/ScratchFolder.h"

namespace {
// The files go to a folder of the working directory (the build tree), removed at exit.
const std::string& Folder() { return fuzzsupport::ScratchFolder("sniffer-fuzz"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sniffer::TSnifferEngine* engine = [] {
    auto* e = new sniffer::TSnifferEngine;
    sniffer::TSnifferSettings s;
    s.SaveFolder = Folder();
    s.AllowRipswf = 1;
    e->SetSettings(s);
    e->DatePrefix = "fuzz";
    std::filesystem::create_directories(Folder() + "Temp");
    return e;
  }();
  engine->Streams.Clear();
  engine->RecordSerial = 0;
  for (size_t p = 0; p + 2 <= size;) {
    size_t n = (size_t(data[p]) << 8) | data[p + 1];
    p += 2;
    if (n > size - p) n = size - p;
    // The frame in a buffer of its own size, so that a read past its end is seen.
    const std::string frame(reinterpret_cast<const char*>(data + p), n);
    engine->ParsePacket(0, reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    p += n;
  }
  for (int i = 1; i <= engine->Streams.Count(); ++i) engine->StopStream(i);
  engine->RebuildRunning = 1;
  engine->RebuildThread(0, sniffer::TRebuildKind::OwnParser);
  // The next input starts from an empty folder.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder(), ec))
    if (e.path().filename() != "Temp") std::filesystem::remove_all(e.path(), ec);
  for (const auto& e : std::filesystem::directory_iterator(Folder() + "Temp", ec)) std::filesystem::remove_all(e.path(), ec);
  return 0;
}
