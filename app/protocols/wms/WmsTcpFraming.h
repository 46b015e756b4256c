// The byte layers of MMS over TCP and of RTSP to Windows Media servers, as pure readers: bytes
// in any cut, their own carry, units out. Like the MMS-over-HTTP readers (MmshFraming.h) they
// touch no socket, lock, task or file, so one reader serves a live socket, the tests at every
// cut point and the fuzz targets. Every length read from the network is checked against what
// was received before anything is read behind it.
//
// MMS over TCP, server to client (little-endian):
//   command packet   0-3 01 00 00 00, 4-7 CE FA 0B B0, 8-11 length (the bytes behind offset
//                    16, at least 20), 12-15 "MMS ", ... 36-37 command, 38-39 direction,
//                    40-43 result of a reply (0 success); the packet takes 16 + length bytes
//   data packet      0-3 location (packet number), 4 incarnation, 5 flags, 6-7 total length L
//                    (these 8 bytes included), then L - 8 payload bytes: an ASF header piece or
//                    one data packet without its padding
//
// RTSP to Windows Media servers: replies and in-band server requests ("SET_PARAMETER ...") are
// a head of lines ended by CR LF CR LF and a body of Content-Length bytes; in the data phase
// interleaved frames ("$", channel, 16-bit big-endian length, an RTP packet) come between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/protocols/wms/MmshFraming.h"

// --- MMS over TCP -----------------------------------------------------------------------------------
constexpr size_t kMaxMmsCommandBytes = 1024 * 1024;  // a command packet longer than this is bad data

enum class TMmsUnitKind { kCommand, kData };
struct TMmsUnit {
  TMmsUnitKind Kind = TMmsUnitKind::kData;
  const uint8_t* Bytes = nullptr;  // the whole unit
  size_t Length = 0;
  // Command packets: the command number (offset 36, 0 when the packet is shorter) and the result
  // of a reply (offset 40, 0 when shorter).
  uint16_t Command = 0;
  uint32_t Result = 0;
  // Data packets: location, incarnation and the payload (behind the 8-byte header).
  uint32_t Location = 0;
  uint8_t Incarnation = 0;
  const uint8_t* Payload = nullptr;
  size_t PayloadLength = 0;
};

class TMmsUnitSink {
 public:
  virtual ~TMmsUnitSink() = default;
  // False ends the feed at once; the bytes behind the unit are dropped.
  virtual bool OnUnit(const TMmsUnit& u) = 0;
};

class TMmsTcpReader {
 public:
  // Hands on every complete unit of the carried bytes and data; an incomplete one is carried.
  // kBadData: a command length below 20 or above kMaxMmsCommandBytes, or a data length below 8.
  TMmshFeed Feed(const uint8_t* data, size_t n, TMmsUnitSink& sink);
  size_t Carried() const { return buf_.size() - pos_; }
  void Reset();

 private:
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
};

// What the connect reply (command 0x01) names as its authentication package: 2 when it holds
// UTF-16 "NTLM" at 122, else 1 when it holds "BASIC" at 118, else current.
uint8_t MmsConnectReplyAuthKind(const uint8_t* p, size_t n, uint8_t current);
// The open-file reply (command 0x06) of a broadcast: the top byte of its attributes (63) is 2.
bool MmsOpenFileReplyIsBroadcast(const uint8_t* p, size_t n);

// The stream's ASF header from the payloads of the header packets that follow the read-block
// reply (0x11): a payload that begins with the Header Object's identifier starts the header,
// whose length is the Header Object's size (32-bit at payload offset 16) + 50 (the Data Object's
// header). Complete once exactly that many bytes have come; more, a size the header cannot
// have, or a header above kMaxMmshHeaderBytes is malformed.
class TMmsHeaderCollector {
 public:
  TBodyHeaderStatus Add(const uint8_t* payload, size_t n);
  const std::vector<uint8_t>& Header() const { return header_; }
  size_t Expected() const { return expected_; }
  void Reset();

 private:
  std::vector<uint8_t> header_;
  size_t expected_ = 0;
  bool started_ = false, malformed_ = false;
};

// --- RTSP messages ------------------------------------------------------------------------------------
constexpr size_t kMaxRtspHead = 64 * 1024;
constexpr size_t kMaxRtspBody = 16 * 1024 * 1024;  // an SDP carries the whole ASF header in Base64

struct TRtspMessage {
  bool Request = false;         // a request of the server (SET_PARAMETER, ANNOUNCE ...)
  std::string Method;           // of a request, upper case
  int Status = 0;               // of a reply; 0 when the status is not a number
  std::string Head, Body;       // the head without its blank line; the body
  int64_t ContentLength = 0;
  std::string Location;         // "Location:" at a line start, on a 3xx reply only
  std::string SessionId;        // the Session value up to its first ";"
  int SessionTimeout = -1;      // its "timeout=" value, -1 when none
  std::string PlaylistGenId;    // X-Playlist-Gen-Id
  bool Broadcast = false;       // Cache-Control: x-wms-stream-type="broadcast"
  bool EndOfStream = false;     // a line saying "end-of-stream reached" (the server's notice)
  // The notice stood in a header line that another header line follows, or in the body (else,
  // with EndOfStream, in the last header line only).
  bool EndOfStreamEarly = false;
};

enum class TRtspRead { kIncomplete, kComplete, kMalformed };
// Reads one message at the start of p: kIncomplete until its head (CR LF CR LF) and its
// Content-Length bytes of body have all come; used is the message's length then. kMalformed: a
// first line that is neither "RTSP/1.x nnn" nor "METHOD uri RTSP/1.x", a head above kMaxRtspHead,
// or a Content-Length that is not a number of at most kMaxRtspBody.
TRtspRead ReadRtspMessage(const uint8_t* p, size_t n, TRtspMessage& m, size_t& used);

// --- The interleaved data phase --------------------------------------------------------------------------
class TRtspDataSink {
 public:
  virtual ~TRtspDataSink() = default;
  // An RTP packet of channel 0 (the one the session set up for the ASF packets).
  virtual bool OnFrame(const uint8_t* rtp, size_t n) = 0;
  // A reply or a request of the server that came between the frames.
  virtual bool OnMessage(const TRtspMessage& m) = 0;
};

class TRtspInterleavedReader {
 public:
  // Frames of other channels (RTCP) are skipped by their length, message bodies by their
  // Content-Length; bytes that are neither a frame nor a message are kBadData.
  TMmshFeed Feed(const uint8_t* data, size_t n, TRtspDataSink& sink);
  size_t Carried() const { return buf_.size() - pos_; }
  void Reset();

 private:
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
};

// The ASF data packet inside an RTP packet of the x-asf-pf payload: the RTP timestamp (send
// time in ms) and where the packet starts: behind the payload header when a packet (82 00 00)
// stands there, else at the first 82 00 00 from RTP offset 6 on (frame offset 10). False when
// the RTP packet holds no packet.
bool RtpAsfPacket(const uint8_t* rtp, size_t n, uint32_t& timestamp, size_t& packetAt);

// An ASF data packet as RTP carries it (without padding, a packet length field that may make it
// longer than the stream's packet size) back in the file's form: exactly packetSize bytes, the
// packet length and padding fields rewritten (a layout the data step reads), zero padding.
// False when the packet cannot be read or its data do not fit the packet size.
bool AsfPacketFromRtpForm(const uint8_t* p, size_t n, size_t packetSize, std::vector<uint8_t>& out);

// --- The SDP of a Windows Media server ---------------------------------------------------------------------
struct TWmsSdpStream {
  std::string Media;    // "audio", "video" or "application"
  std::string Control;
  int64_t AsBandwidth = 0, XavBandwidth = 0;
};
struct TWmsSdp {
  bool Broadcast = false;            // a=type:broadcast
  bool HasRangeEnd = false;
  int64_t RangeEndMs = 0;            // a=range: end x 1000, truncated
  std::vector<uint8_t> AsfHeader;    // a=pgmpu:data:application/vnd.ms.wms-hdr.asfv1 Base64
  bool HeaderSeen = false;
  std::string ControlUrl;            // session-level a=control: before the header, one "/" off
  std::vector<TWmsSdpStream> Streams;
};
// Reads the lines of an SDP body; numbers that are not numbers count as 0. Pure.
TWmsSdp ParseWmsSdp(std::string_view body);
// Standard Base64 (whitespace ignored, stops at "=" or the first byte outside the alphabet).
std::vector<uint8_t> WmsBase64Decode(std::string_view text);
// The streams SETUP asks for (indexes, -1 when there is none): the audio stream of the largest
// AS bandwidth; the video stream of the largest X-AV bandwidth with bestQuality, else of the
// smallest one below 100000. The first one wins a tie.
void ChooseWmsSdpStreams(const TWmsSdp& sdp, bool bestQuality, int& audio, int& video);
