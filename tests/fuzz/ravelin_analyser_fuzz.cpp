// The packet analyser over captured frames: the input is a list of frames (BE16 length, bytes),
// replayed through the capture loop from a pcap file with every report and recording switched
// on, then the connect and play parser on the input as it is.
#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/Recorder.h"
#include "libs/rtmprecord/RtmpConnect.h"
#include "tests/fuzz/support/ScratchFolder.h"

namespace {
// The files go to a folder of the working directory (the build tree), removed at exit.
const std::string& Folder() { return fuzzsupport::ScratchFolder("ravelin-fuzz"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  ravelin::Recorder().ReadOptions(nullptr, folder.c_str());
  const std::string path = folder + "in.pcap";
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65536);
  pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
  if (!d) {
    pcap_close(dead);
    return 0;
  }
  for (size_t p = 0; p + 2 <= size;) {
    size_t n = (size_t(data[p]) << 8) | data[p + 1];
    p += 2;
    if (n > size - p) n = size - p;
    pcap_pkthdr h{};
    h.caplen = h.len = bpf_u_int32(n);
    pcap_dump(reinterpret_cast<u_char*>(d), &h, data + p);
    p += n;
  }
  pcap_dump_close(d);
  pcap_close(dead);
  const std::string adapter = std::string(ravelin::TRecorder::kFilePrefix) + path;
  ravelin::Recorder().StartRecord(ravelin::kStartRecordGuard, 0, adapter.c_str(), 0, 1, 1, 1, 0);
  ravelin::Recorder().WaitForRebuildWorker();

  ravelin::TRtmpStreamFoundInfo info{};
  const size_t half = size / 2;
  ravelin::ParseConnectAndPlay(data, half, data + half, size - half, info);
  return 0;
}
