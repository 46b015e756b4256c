#include "libs/rtmprecord/StreamJoin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/RecordTexts.h"

namespace ravelin {

std::string IndexEntryBytes(uint32_t sequence, uint32_t offset, uint32_t length, uint16_t packetLength) {
  char e[kIndexEntrySize] = {};
  e[0] = char(sequence >> 24);
  e[1] = char(sequence >> 16);
  e[2] = char(sequence >> 8);
  e[3] = char(sequence);
  // "%X" of the position and "%u" of the length, written by hand: every captured piece gets one
  // entry, and formatting through printf cost more than the rest of the entry.
  static const char kHex[] = "0123456789ABCDEF";
  int digits = 1;
  while (digits < 8 && (offset >> (4 * digits)) != 0) ++digits;
  for (int i = 0; i < digits; ++i) e[4 + i] = kHex[(offset >> (4 * (digits - 1 - i))) & 0xf];
  const uint32_t len = std::min(length, kMaxIndexedLength);
  digits = len >= 1000 ? 4 : len >= 100 ? 3 : len >= 10 ? 2 : 1;
  for (int i = digits - 1, v = int(len); i >= 0; --i, v /= 10) e[12 + i] = char('0' + v % 10);
  e[16] = char(packetLength >> 8);
  e[17] = char(packetLength);
  return std::string(e, kIndexEntrySize);
}

std::vector<TIndexEntry> ParseIndex(const uint8_t* data, size_t size) {
  std::vector<TIndexEntry> out;
  out.reserve(size / kIndexEntrySize);
  for (size_t p = 0; p + kIndexEntrySize <= size; p += kIndexEntrySize) {
    const uint8_t* e = data + p;
    TIndexEntry x;
    x.Sequence = Be32(e);
    const char* hex = reinterpret_cast<const char*>(e + 4);
    x.Offset = static_cast<uint32_t>(HexTextToInt(std::string_view(hex, strnlen(hex, 8))));
    uint32_t len = 0;
    for (int i = 12; i < 16 && e[i] >= '0' && e[i] <= '9'; ++i) len = len * 10 + uint32_t(e[i] - '0');
    x.Length = len;
    x.PacketLength = Be16(e + 16);
    out.push_back(x);
  }
  return out;
}

void SortBySequence(std::vector<TIndexEntry>& entries) {
  if (entries.empty()) return;
  const uint32_t base = entries.front().Sequence;
  // Signed distance: a segment that arrived after the first one but belongs before it (an early
  // retransmission) sorts first instead of 4 GB later.
  std::stable_sort(entries.begin(), entries.end(), [base](const TIndexEntry& a, const TIndexEntry& b) {
    return int32_t(a.Sequence - base) < int32_t(b.Sequence - base);
  });
}

TStreamJoiner::TPlace TStreamJoiner::Place(uint32_t seq, uint32_t len, uint32_t& skip) {
  skip = 0;
  if (!started_) {
    started_ = true;
    next_ = seq + len;
    return Extend;
  }
  const int32_t overlap = int32_t(next_ - seq);
  if (overlap < 0) {
    next_ = seq + len;
    return Gap;
  }
  if (uint32_t(overlap) >= len) return Duplicate;
  skip = uint32_t(overlap);
  next_ = seq + len;
  return Extend;
}

}  // namespace ravelin
