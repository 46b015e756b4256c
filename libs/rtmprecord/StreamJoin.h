// The recorded segments of one TCP stream put back in order. The index file holds one 18-byte
// entry per payload written to the data file, in arrival order:
//
//   0  4  TCP sequence number of the payload's first byte (BE32)
//   4  8  position of the payload in the data file, upper-case hexadecimal text, NUL-padded
//   12 4  payload length, decimal text, NUL-padded (at most 9999: longer payloads get one entry
//         per 9999 bytes)
//   16 2  IPv4 total length of the frame that carried the payload (BE16), its real headers
//         included; every piece cut from one frame carries that frame's length
//
// Sequence numbers are compared by their distance from the first entry's number (mod 2^32), so a
// stream that crosses the 2^32 wrap keeps its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravelin {

constexpr size_t kIndexEntrySize = 18;
constexpr uint32_t kMaxIndexedLength = 9999;

struct TIndexEntry {
  uint32_t Sequence = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  uint32_t PacketLength = 0;
};

// The entry bytes for a payload of length bytes (length <= 9999) at data file position offset,
// carried by a frame of IPv4 total length packetLength.
std::string IndexEntryBytes(uint32_t sequence, uint32_t offset, uint32_t length, uint16_t packetLength);
// Whether an entry's bytes can be payload of its frame: a frame of IPv4 total length L carries at
// most L - 40 bytes behind its two smallest headers. A longer piece (the fill bytes of a pure
// acknowledgement stored as payload: packet length 40) is not stream data. Length 0: unknown.
inline bool PayloadFitsPacket(const TIndexEntry& e) { return e.PacketLength == 0 || e.Length + 40 <= e.PacketLength; }
// The entries of an index file's bytes (a trailing partial entry is ignored).
std::vector<TIndexEntry> ParseIndex(const uint8_t* data, size_t size);
// Orders entries by sequence distance from the first entry (stable: equal starts keep arrival
// order).
void SortBySequence(std::vector<TIndexEntry>& entries);

// Places segments of a stream one after the other in sequence order and says which part of each
// extends the stream.
class TStreamJoiner {
 public:
  enum TPlace { Extend, Duplicate, Gap };
  // For a segment at seq of len bytes: Extend with skip = the bytes already written (the rest
  // is new), Duplicate when all of it was written, Gap when it starts past the next expected
  // byte (bytes were lost; skip 0 and the stream goes on from this segment).
  TPlace Place(uint32_t seq, uint32_t len, uint32_t& skip);
  bool Started() const { return started_; }
  uint32_t Next() const { return next_; }

 private:
  bool started_ = false;
  uint32_t next_ = 0;
};

}  // namespace ravelin
