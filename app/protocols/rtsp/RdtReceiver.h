// The data phase of a Real RTSP connection: RTSP-interleaved frames ("$", channel, 16-bit
// big-endian length L, then L bytes) each carrying one RDT packet, mixed with RTSP messages of
// the server (SET_PARAMETER and "OPTIONS * RTSP/" requests to answer, replies to our keep-alives).
//
// RDT data packet, from its first byte h: flags (0x40 stream set 0, 0x42 set 1, 0x45 or 0x41 a
// data stream), sequence number (16 bits; 0xFF00 and up are status packets), a byte whose bit 0
// says "not a key frame", the timestamp in ms (32 bits at h+4), the reliable sequence number (16
// bits), the payload from h+10 to the end of the frame. Status packets may come in front of it
// in the same frame, so the header is searched at frame offsets 0..20 for the flag and the
// sequence number each stream expects next.
//
// TRdtReceiver takes the bytes of any cut, keeps an incomplete frame or message in its carry
// (bounded: a frame is at most 65,539 bytes, a message head 10,000) and reports through a sink.
// It touches no socket, file or task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A server message head longer than this ends the connection.
constexpr size_t kMaxInBandMessage = 10000;

// Which header patterns the session's description announced (its "m=" lines) and how many streams
// it has. kind is the requested file's kind (8, RealPix, lets data streams use 0x41 and 0x40).
struct TRdtSetup {
  int StreamCount = 0;
  bool Set0 = false, Set1 = false, Set2 = false, Set0Alt = false;  // audio, video, data, application
  int MediaKind = 0;
  bool Live = false;
};

struct TRdtPacket {
  int Stream = 0;             // 0, 1 or 2
  int Slot = 0;               // 0 audio, 1 video, 2 data, 3 application
  uint16_t Seq = 0;
  uint32_t Timestamp = 0;     // the packet's own, ms
  bool KeyFrame = false;      // bit 0 of h+3 clear
  const uint8_t* Frame = nullptr;  // the whole frame from its "$"
  size_t FrameLength = 0;          // L + 4
  size_t HeaderOffset = 0;         // h, counted from the "$"
  const uint8_t* Payload = nullptr;
  size_t PayloadLength = 0;
};

class IRdtSink {
 public:
  virtual ~IRdtSink() = default;
  virtual void RdtPacket(const TRdtPacket& p) = 0;
  // A server request (SET_PARAMETER or OPTIONS *) with its CSeq (-1 when it had none).
  virtual void RdtServerRequest(int cseq) = 0;
  // SMIL mode: the text of one frame (the payload of its data packet, else all behind its
  // 4-byte head).
  virtual void RdtSmilText(const uint8_t* data, size_t len) { (void)data, (void)len; }
};

enum class TRdtResult {
  kMore,       // everything complete was handled; the rest waits in the carry
  kStreamEnd,  // the end packet "$ 00 00 0B 82 FF" arrived
  kGap,        // a sequence gap in a stream that is not live
  kBadText,    // bytes that are neither a frame nor an RTSP message
  kTooLong,    // a server message head over kMaxInBandMessage bytes
};

class TRdtReceiver {
 public:
  void Setup(const TRdtSetup& setup) { setup_ = setup; }
  void SetSmilMode(bool on) { smil_ = on; }
  // Forgets the carry and the sequence state (a new PLAY).
  void Reset();
  // One delivery. After a result other than kMore the receiver must not be fed again without Reset.
  TRdtResult Feed(const uint8_t* data, size_t len, IRdtSink& sink);

  size_t CarryCount() const { return carry_.size(); }
  // The sequence numbers expected next (RdtSeq0, RdtSeq1, RdtSeq2, RdtSeq0Alt).
  uint16_t Expected(int slot) const { return expected_[slot & 3]; }
  int LostPackets() const { return lost_; }    // packets missing from the sequence
  int FramesSkipped() const { return skipped_; }
  bool FirstSeqSeen() const { return firstSeen_; }
  uint32_t FirstTimestamp() const { return firstTimestamp_; }

 private:
  // Handles one frame of length n at f; false with result set when the connection ends.
  bool Frame(const uint8_t* f, size_t n, IRdtSink& sink, TRdtResult& result);
  bool FindHeader(const uint8_t* f, size_t n, size_t& h, int& slot, int& stream);

  TRdtSetup setup_;
  bool smil_ = false;
  std::vector<uint8_t> carry_;
  std::vector<uint8_t> work_;
  uint16_t expected_[4] = {0, 0, 0, 0};
  bool firstSeen_ = false;
  int lastSeq_[4] = {-1, -1, -1, -1};  // per counter
  uint32_t firstTimestamp_ = 0;
  int lost_ = 0;
  int skipped_ = 0;
};
