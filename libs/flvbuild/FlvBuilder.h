// Turns a record file of captured RTMP data into an FLV file. The record file is what the stream
// recorder of the HTTP-FLV capture library writes: records of
//
//   0  1  flag: 0, or 0x20 when the data does not follow on from the previous record (a gap)
//   1  2  data length, little-endian
//   3  n  captured RTMP bytes (the server's side of the connection)
//
// The capture may begin inside a chunk and may have gaps, so the builder first looks for the
// offset and chunk size at which the data parses as a valid chain of chunks, then splits the
// chunks into messages per chunk stream and writes audio, video and "onMetaData" messages as FLV
// tags. A tag's header and PreviousTagSize are written when its message begins and its payload
// bytes are written to their place as the chunks arrive, so no message is held in memory; bytes
// that never arrive stay zero. After a gap or a damaged header the builder resynchronises at the
// next audio or video header of the known chunk streams. The status that starts the playing of a
// stream names the output ("Started playing live/cam1." gives cam1.flv).
//
// Basic headers are one byte (chunk stream ids 0-63) and no extended timestamp is read; audio
// other than sound formats 0, 1, 2, 5, 6 and video other than codecs 2-6 count as damage.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zqflv {

// The counters a build shares with its caller, who polls them while the build runs.
struct TBuildCounters {
  std::atomic<int32_t>* DisposedBytes = nullptr;  // source bytes consumed
  std::atomic<int32_t>* TotalBytes = nullptr;     // source length
  std::atomic<int32_t>* MadeBytes = nullptr;      // FLV bytes, set at the end
  char* NewFileName = nullptr;                    // char[kPathField]: the name the stream gave
};

constexpr size_t kPathField = 260;

class TFlvBuilder {
 public:
  enum TResult { Built, NoStart };

  // source is read from its start; output is written from its start (both open in binary mode).
  // destination is the output's path (its folder takes the played name).
  TFlvBuilder(std::FILE* source, std::FILE* output, std::string destination, TBuildCounters counters);
  // Converts everything. NoStart: no chunk stream start in the first data; the output then holds
  // only its 13-byte header and the counters stay unset.
  TResult Run();
  // The played name found in the stream ("" when none): folder of the destination + name + ".flv".
  const std::string& NewFileName() const { return newFileName_; }

  // The chunk header view (public for the tests and the fuzz target).
  struct THeader {
    size_t Size = 0;        // 12, 8, 4 or 1
    uint8_t Csid = 0;
    uint32_t Timestamp = 0;
    uint32_t Length = 0;
    uint8_t Type = 0;
    int64_t StreamId = -1;  // bytes 8-11 as a big-endian value; -1 when absent
    const uint8_t* Payload = nullptr;  // the bytes after the header, when the message has any at hand
    size_t PayloadHeld = 0;
  };
  static size_t HeaderSize(uint8_t first) {
    static const size_t k[4] = {12, 8, 4, 1};
    return k[first >> 6];
  }
  // The view of the header at p; avail must be at least HeaderSize(p[0]).
  static THeader ReadHeader(const uint8_t* p, size_t avail);

 private:
  struct TSlot {
    uint8_t Csid = 0, Type = 0;
    int64_t Remaining = 0, Length = 0, Pending = 0;
    uint32_t Timestamp = 0;
    // A 12- or 8-byte header begins a message on this chunk stream.
    void Begin(const THeader& h) {
      Type = h.Type;
      Length = Remaining = h.Length;
      Pending = 0;
      Timestamp = h.Timestamp;
    }
  };
  struct TClock {
    uint32_t Size = 0;
    uint32_t Time = 0;
  };
  enum TProcess { Done, BadHeader };

  bool ValidHeader(const THeader& h, const std::vector<TSlot>& table) const;
  TSlot* FindSlot(std::vector<TSlot>& table, uint8_t csid);
  TSlot& SlotFor(std::vector<TSlot>& table, uint8_t csid);
  // Bytes of the slot's current chunk to take now from held bytes (remaining and pending updated).
  size_t TakeChunk(TSlot& s, size_t held, bool fromPending);
  bool ReadFlag(uint8_t& flag);
  bool AppendRecord();
  bool StartUp();
  bool TrialParses(size_t start, uint32_t chunkSize, bool& sizeMattered);
  TProcess Process();
  // False when the source ended inside the resynchronisation.
  bool Resync();
  void BeginTag(const TSlot& slot, const THeader* view, uint32_t length);
  void Payload(const TSlot& slot, const uint8_t* p, size_t n);
  void FindDescription();
  void WriteAt(int64_t pos, const void* p, size_t n);
  void AppendTag(uint8_t type, uint32_t time, uint32_t length, int64_t& payloadPos);
  void Consume(size_t n) { buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n)); }
  void SetDisposed();

  std::FILE* src_;
  std::FILE* out_;
  std::string destination_;
  TBuildCounters counters_;
  std::string newFileName_;

  std::vector<uint8_t> buf_;
  std::vector<TSlot> table_;
  uint32_t chunkSize_ = 128;
  int64_t streamFilter_ = -1;
  uint8_t audioCs_ = 0, videoCs_ = 0;
  uint8_t audioFormat_ = 0, videoCodec_ = 0;
  int64_t audioPos_ = 0, videoPos_ = 0, dataPos_ = 0;
  int64_t outEnd_ = 0;
  bool dataOpen_ = false, playWatch_ = false;
  TClock audio_, video_;
  uint8_t command_[1024] = {};
  size_t commandFill_ = 0;
  uint32_t sizeCollector_ = 0;
  int sizeCollected_ = 0;
};

}  // namespace zqflv
