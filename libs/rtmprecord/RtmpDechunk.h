// The RTMP chunk stream of one direction turned back into messages. Bytes go in at any cut;
// complete messages come out through the sink. Knows the chunk basic header (1-3 bytes), the
// message headers of formats 0-3 (11, 7, 3, 0 bytes; 24-bit big-endian timestamps and lengths,
// the 4-byte extended timestamp), Set Chunk Size (type 1) and Abort (type 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace ravelin {

struct TRtmpMessage {
  uint8_t Type = 0;
  uint32_t Timestamp = 0;  // absolute, in ms
  uint32_t StreamId = 0;
  uint32_t ChunkStream = 0;
  const uint8_t* Body = nullptr;
  size_t Length = 0;
};

class TRtmpDechunker {
 public:
  using TSink = std::function<void(const TRtmpMessage&)>;
  explicit TRtmpDechunker(TSink sink, uint32_t chunkSize = 128) : sink_(std::move(sink)), chunkSize_(chunkSize) {}

  // Takes the next bytes; false once the stream can no longer be read (a header that makes no
  // sense: a format 1-3 chunk on a stream never started, or a chunk size of 0). After false the
  // dechunker takes nothing more.
  bool Feed(const uint8_t* data, size_t size);
  uint32_t ChunkSize() const { return chunkSize_; }
  bool SawSetChunkSize() const { return sawSetChunkSize_; }
  uint64_t Messages() const { return messages_; }
  bool Failed() const { return failed_; }
  // Bytes taken but not yet delivered (a chunk cut short, messages begun): 0 when the input
  // ended at a message boundary.
  size_t Pending() const;

 private:
  struct TChunkStream {
    bool Started = false;
    uint32_t Timestamp = 0, Delta = 0, Length = 0, StreamId = 0;
    uint8_t Type = 0;
    bool Extended = false;
    std::string Body;  // the message so far
  };
  // Reads one chunk from buf_ at pos; 0 when more bytes are needed, -1 on a broken header.
  int ReadChunk(size_t& pos);
  void Deliver(TChunkStream& cs, uint32_t csid);

  TSink sink_;
  uint32_t chunkSize_;
  bool sawSetChunkSize_ = false, failed_ = false;
  uint64_t messages_ = 0;
  std::string buf_;
  std::map<uint32_t, TChunkStream> streams_;
};

}  // namespace ravelin
