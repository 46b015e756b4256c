// Captured frames read as Ethernet/IPv4/TCP, and index files read back.
#include <cstddef>
#include <cstdint>

#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/StreamJoin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ravelin::TFrame f;
  if (ravelin::ParseFrame(data, size, f)) {
    // The volatile sum keeps the compiler from dropping the loop, so every payload byte is really
    // read and a range that leaves readable memory can show itself.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < f.PayloadLength; ++i) sum = uint8_t(sum + f.Payload[i]);
  }
  auto entries = ravelin::ParseIndex(data, size);
  ravelin::SortBySequence(entries);
  ravelin::TStreamJoiner j;
  uint32_t skip;
  for (const auto& e : entries) j.Place(e.Sequence, e.Length, skip);
  return 0;
}
