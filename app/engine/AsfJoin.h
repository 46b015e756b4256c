// Joining the part files of a Windows Media stream download into one ASF file.
//
// A stream fetched over several connections lands in one part file per range: LocalFile + ".sv@"
// + PartNo. A broadcast is recorded into the one file LocalFile + ".sv@" (header first); with no
// parts listed it is the only part. Each part is a run of whole ASF data packets of PacketSize bytes; the part with the
// smallest start (the first part) also begins with the ASF header (AsfHeaderLength bytes before
// its first packet). The join appends to the first part, in ascending PartStart order, the packets
// of every other part that the output does not hold yet, pads the data with blank packets up to
// the header's packet count, appends one Simple Index Object per video stream and gives the first
// part the task's file name. The ASF header itself is left as the header reader found it.
//
// Duplicates: at the start of each part its packets are compared with the last packets of the
// output (bytes 30 to 43 of each, over at most 501 output packets that lie after the header); the
// leading packets that match are dropped, and from the first one that matches nothing, every
// packet of the part is appended. Bytes 30 to 43 alone are not enough in real streams (payloads
// repeat wherever the picture does not change), so a match of them counts only when the rest of
// the packet from byte 30 on matches too; the bytes before 30 (send time, packet header) are
// never compared. Every packet of that search must begin with 0x82 0x00 0x00
// (the error-correction flags of a data packet with two bytes of correction data).
//
// The join either succeeds as a whole or leaves every part as it was: the first part is cut
// back to its size before the join and no part is deleted, so that a failed join (a missing or
// unreadable part, a part that holds no data packets, a read, write or seek error, a full disk,
// a failed rename) can be repeated.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStream;

// What the join needs to know of the stream, as the ASF header reader found it.
struct TAsfJoinLayout {
  int32_t PacketSize = 0;       // bytes of every data packet
  int64_t PacketCount = 0;      // data packets the header announces
  int64_t HeaderLength = 0;     // bytes in front of the first data packet of the first part
  int32_t VideoStreamCount = 0; // one Simple Index Object each
  std::array<uint8_t, 16> FileId{};
};

// The smallest packet size the join accepts: a packet must hold the 50 bytes the duplicate
// search reads. The largest is the header reader's kAsfMaxPacketSize.
constexpr int32_t kAsfJoinMinPacketSize = 50;
// Output packets the duplicate search compares at most.
constexpr int kAsfDuplicateSearchDepth = 501;
// Bytes of a Simple Index Object as the join writes it.
constexpr int kAsfSimpleIndexSize = 62;

// The 16 bytes of a File ID written as 32 hex digits in file byte order (AsfFileId). Digits that
// are missing or not hex give 0 bits.
std::array<uint8_t, 16> AsfFileIdBytes(const std::string& hex);

// The part reader and writer of the join, on streams (a file or memory alike). The buffer is a
// whole number of packets, at least one packet and about a mebibyte, whatever the size of the
// parts. Stream failures raise EStreamError.
class TAsfPartJoiner {
 public:
  explicit TAsfPartJoiner(const TAsfJoinLayout& layout);

  struct TPartResult {
    bool DataPackets = true;    // false: a packet of the search did not begin with 82 00 00
    int64_t Duplicates = 0;     // leading packets the output already held
    int64_t Appended = 0;       // packets appended to the output
    int64_t TrailingBytes = 0;  // bytes after the last whole packet, not joined
  };
  // Appends to the end of out the packets of part (read from its start) that out does not hold
  // yet. With DataPackets false nothing was appended.
  TPartResult AppendPart(TStream& out, TStream& part);
  // Appends count blank packets (0x82 0x00 0x00 and zeros).
  void AppendBlankPackets(TStream& out, int64_t count);
  // Appends one Simple Index Object per video stream.
  void AppendSimpleIndexes(TStream& out);

 private:
  struct TOutputKey {
    int64_t Position = 0;           // of the output packet
    std::array<uint8_t, 14> Key{};  // its bytes 30..43
  };
  bool IsDuplicate(TStream& out, const uint8_t* packet);
  // Appends count bytes of from, read at offset, at to's position.
  void CopyRange(TStream& from, int64_t offset, TStream& to, int64_t count);
  void LoadOutputKeys(TStream& out, int64_t end);

  TAsfJoinLayout layout_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> confirm_;  // one output packet from byte 30, read to confirm a match
  std::vector<TOutputKey> keys_;  // the last output packets, the newest first
};

// The join of task taskIndex's parts, on any thread. log receives the lines for the connection
// log (may be empty). True when the task's LocalFile now holds the joined stream (the first part
// renamed to it, the other parts deleted); false with the reason in error when the parts were
// left as they were.
bool AssembleAsfFile(int taskIndex, const std::function<void(int level, const std::string&)>& log,
                     std::string& error);

// The second stream set of a task whose server changed into a next stream (MMS over TCP): its
// one file, LocalFile2 + ".sv@" (header first, then the packets in order), gets blank packets up
// to its header's packet count and the Simple Index Objects, and then LocalFile2's name (a free
// one when that name is taken); ResultStreamSet becomes 2. False with the reason in error when the
// file is missing or unreadable (it is left as it is).
bool FinishSecondStreamSet(int taskIndex, const std::function<void(int level, const std::string&)>& log,
                           std::string& error);
