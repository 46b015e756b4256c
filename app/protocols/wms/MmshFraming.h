// The byte layers of MMS over HTTP, as pure readers: bytes in any cut, their own carry, events
// out. They touch no socket, lock, task or file, so the same readers serve a live socket, the
// tests at every cut point and the fuzz target.
//
// Reply header: lines ended by CR LF; the header ends at the empty line. A line cut by the end of
// a receive is carried and read whole with the next bytes.
//
// Chunk ("MmshChunk", little-endian):
//   0-1   type: "$H" header, "$D" (or A4 44) data, "$P" packet pair, "$E" end of stream, other
//         "$" types (stream change, metadata) carry no media
//   2-3   length L: the bytes that follow these 4
//   4-11  an 8-byte extension (sequence, unused, flags at 9, length again) for header and data
//   12..  payload, L - 8 bytes: an ASF header piece or one data packet without its padding
// A chunk takes L + 4 bytes; the next one follows at once. Without framing, data packets come
// bare, each exactly the stream's packet size, beginning 82 00 00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- The reply header ---------------------------------------------------------------------------
struct TMmshReplyInfo {
  bool StatusLine = false;    // a line with "HTTP/1." came
  bool StatusOk = false;      // ... and every such line said "200 OK"
  bool AcceptRanges = false;  // an ordinary web server: it serves the stream as a file
  bool Broadcast = false;     // features="broadcast"
  bool Icy404 = false;        // a SHOUTcast server's refusal
  bool BadContentLength = false;
  // The first line of the reply is neither an HTTP status line nor a SHOUTcast "ICY" one: the
  // server speaks another protocol (an RTSP reply, say).
  bool ForeignFirstLine = false;
  int64_t ContentLength = 0;  // 0 when none was given
  bool Complete = false;      // the empty line came
};

class TMmshReplyScanner {
 public:
  // Lines longer than this end the reply as malformed (a server that sends no line end).
  static constexpr size_t kMaxLine = 16384;

  // Reads bytes of the reply; returns how many belong to the header (up to and including the
  // empty line), n when it has not ended yet. Stops early at a line that ends the session
  // (accept-ranges, ICY 404, a bad content length, a line too long: Stopped()).
  size_t Feed(const uint8_t* data, size_t n);
  bool Stopped() const { return stopped_; }
  const TMmshReplyInfo& Info() const { return info_; }
  void Reset();

 private:
  void Line(const std::string& line);
  TMmshReplyInfo info_;
  std::string line_;
  bool stopped_ = false;
  bool lastLineEmpty_ = false;
  bool firstLineRead_ = false;
};

// --- The stream header in a reply body -----------------------------------------------------------
// The ASF header unit (Header Object + 50-byte Data Object header) at the start of a body: bare
// (the body starts with the Header Object GUID) or in "$H" chunks (flags 0x0C one chunk, 0x04 /
// 0x00 / 0x08 first, middle and last), with any other chunk before it skipped (packet-pair
// probes).
enum class TBodyHeaderStatus { kIncomplete, kComplete, kMalformed };
struct TBodyHeader {
  TBodyHeaderStatus Status = TBodyHeaderStatus::kIncomplete;
  std::vector<uint8_t> Header;  // the header unit
  size_t Consumed = 0;          // body bytes up to the end of the header (the rest is data)
  bool Framed = false;          // the header came in chunks: the data comes in chunks too
};
// Headers larger than this are refused (no stream needs more).
constexpr size_t kMaxMmshHeaderBytes = 4 * 1024 * 1024;
TBodyHeader FindBodyHeader(const uint8_t* body, size_t n);

// --- The data phase -------------------------------------------------------------------------------
enum class TMmshUnitKind {
  kHeader,  // a "$H" chunk: Payload is its content
  kPacket,  // one ASF data packet: Payload is the packet without its padding
  kEnd,     // "$E": the stream ended (no packet)
};
struct TMmshUnit {
  TMmshUnitKind Kind = TMmshUnitKind::kPacket;
  const uint8_t* Payload = nullptr;
  size_t Length = 0;
};

class TMmshUnitSink {
 public:
  virtual ~TMmshUnitSink() = default;
  // False ends the feed at once (the range is complete, or the writer failed); the bytes behind
  // the unit are dropped.
  virtual bool OnUnit(const TMmshUnit& u) = 0;
};

enum class TMmshFeed {
  kMore,     // every complete unit was handed on; the incomplete rest is carried
  kStopped,  // the sink ended the feed, or an end-of-stream chunk came
  kBadData,  // bytes that are neither a chunk nor a data packet: the session fails
};

class TMmshChunkReader {
 public:
  // The size of a bare data packet (the header's packet size; 0 while unknown: bare packets are
  // bad data then).
  void SetBarePacketSize(size_t size) { bare_ = size; }
  // Handles every complete unit of the carried bytes and data, carries an incomplete one. Chunks
  // whose length is below 8, and chunk types that carry no media, are skipped without a unit.
  TMmshFeed Feed(const uint8_t* data, size_t n, TMmshUnitSink& sink);
  size_t Carried() const { return buf_.size() - pos_; }
  void Reset();

 private:
  // Handles the units of base[pos..size); false when the feed ended (result in out).
  bool Run(const uint8_t* base, size_t size, size_t& pos, TMmshUnitSink& sink, TMmshFeed& out);
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t bare_ = 0;
};
