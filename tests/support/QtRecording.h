// Recordings of QuickTime sessions made by hand, for the movie build and for scripted servers:
// the dialogue (".hdr" blocks) around an SDP, RTP packets in interleaved frames, and the
// pictures and frames of the elementary streams ffmpeg makes, to cut into payloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::string Block(const std::string& name, const std::string& text);

struct TTrackSpec {
  int TrackId = 1;
  int Channel = 0;      // the interleaved RTP channel the SETUP reply gives
  uint16_t Seq = 100;   // RTP-Info
  uint32_t Rtptime = 0;
};
// A whole dialogue: DESCRIBE with base URL rtsp://h/m.mov, DESCRIBE_R with the SDP, a SETUP and
// SETUP_R per track, PLAY with the range ("0.0-" + end, or "0.0-" for live) and PLAY_R.
std::string Dialogue(const std::string& sdp, const std::vector<TTrackSpec>& tracks, const std::string& range);

// One interleaved frame of an RTP packet.
std::string RtpFrame(int channel, uint16_t seq, uint32_t ts, uint32_t ssrc, bool marker, const std::string& payload,
                     uint8_t pt = 96);

// Builds packets with rising sequence numbers on one channel.
struct TPacketizer {
  int Channel = 0;
  uint16_t Seq = 100;
  uint32_t Ssrc = 0x11223344;
  uint8_t Pt = 96;
  std::vector<std::string> Frames;
  void Add(uint32_t ts, bool marker, const std::string& payload) {
    Frames.push_back(RtpFrame(Channel, Seq++, ts, Ssrc, marker, payload, Pt));
  }
};

// The NAL units of an H.264 Annex B stream, and its access units (split before each slice that
// starts a picture or before parameter sets / SEI that precede one).
std::vector<std::vector<std::string>> H264AccessUnits(const std::string& annexB);
// Elementary stream pieces that begin with the given start-code prefix (kept with the piece).
std::vector<std::string> SplitAtStartCode(const std::string& es, const std::string& code);
// The pictures of an H.263 stream (each from its 22-bit picture start code).
std::vector<std::string> H263Pictures(const std::string& es);
// The H.263 payloads (RFC 4629) of one picture, at most maxPayload bytes of data each.
std::vector<std::string> H263Payloads(const std::string& picture, size_t maxPayload);
// An H.263 stream as a server sends it: each picture in payloads of at most maxPayload bytes,
// interleaved frames on channel 0 from sequence number 100, 3600 ticks (90 kHz) a picture, the
// marker bit on a picture's last packet.
std::vector<std::string> H263RtpFrames(const std::string& es, size_t maxPayload);
// The AAC frames of an ADTS stream (headers removed) and its AudioSpecificConfig.
std::vector<std::string> AdtsFrames(const std::string& adts, std::string& config);

// ffprobe's "key=value" entries of the file's stream (selector "v" or "a"), one text.
std::string ProbeStream(const std::string& file, const std::string& stream, const std::string& entries);

}  // namespace testsupport
