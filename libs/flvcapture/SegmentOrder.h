// The reorder array of one recorded RTMP stream: captured TCP segments of the server's side put
// back into sequence order and written as records of the record file (see FlvBuilder.h):
//
//   0  1  flag: 0, or 0x20 when the payload does not follow on from the previous record
//   1  2  payload length, little-endian
//   3  n  the TCP payload
//
// Sequence numbers are ordered by their signed distance (mod 2^32), so a stream that crosses the
// 2^32 wrap keeps its order. Up to 100 segments wait for a missing one; a full array writes its
// first segment and goes on past the gap. A segment that comes before every buffered one is kept
// unless its bytes were already written; retransmitted bytes are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zqrec {

class TSegmentOrder {
 public:
  static constexpr size_t kCapacity = 100;
  static constexpr uint32_t kLossBytes = 3072;  // written bytes below this when the array first fills
  // Receives each record's bytes (flag, length and payload).
  using TSink = std::function<void(const std::string& record)>;

  explicit TSegmentOrder(TSink sink) : sink_(std::move(sink)) {}

  struct TResult {
    bool PlayStop = false;  // a segment with the play-stop status was written: the stream ends
    bool Loss = false;      // the array filled before 3072 bytes were written
  };
  // Inserts a segment and writes what is ready.
  TResult Add(uint32_t seq, std::string payload);
  // Writes every buffered segment in order.
  void FlushAll();
  // Payload bytes written to records so far.
  uint32_t WrittenBytes() const { return written_; }
  size_t Buffered() const { return segments_.size(); }

 private:
  struct TSegment {
    uint32_t Seq = 0;
    std::string Payload;
    uint32_t End() const { return Seq + uint32_t(Payload.size()); }
  };
  // Writes one segment as records; true when it holds the play-stop status.
  bool Write(const TSegment& s);
  void TrimAfter(size_t i);

  TSink sink_;
  std::vector<TSegment> segments_;
  bool anyWritten_ = false;
  uint32_t writtenEnd_ = 0;  // sequence number after the last written byte
  uint32_t written_ = 0;
};

// The payload as it goes into the record file: an HTTP-tunnelled response loses its header and
// the byte after it; false when it holds "HTTP/1." but no end of header (nothing is written).
bool RecordPayload(const std::string& payload, std::string& out);

}  // namespace zqrec
