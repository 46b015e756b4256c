// The recorded dialogue of a QuickTime RTSP session (".hdr") as the movie build reads it: the
// base URL and CSeq of DESCRIBE, the tracks its SDP names with their payload formats and codec
// parameters, the interleaved channels and SSRC of each SETUP reply, the range and session of
// PLAY and each track's first sequence number and RTP time from PLAY's RTP-Info.
//
// Blocks are "[" NAME ":" n "]" CR LF and n bytes; keys are found without regard to case, the
// Base64 parameter sets of H.264 in the text as it stands. Every length and count is bounded by
// the bytes that are there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TPayloadKind { None, QuickTime, Qdm2, Aac, Mp4v, Svq3, H263, H264 };

struct TTrackParams {
  bool Present = false;
  bool Sound = true;
  TPayloadKind Kind = TPayloadKind::None;
  int PayloadType = -1;
  uint32_t ClockRate = 0;
  uint32_t Channels = 0;
  std::string Control;            // the media section's "a=control:" value, lower-cased
  int RtpChannel = 0, RtcpChannel = 1;
  uint32_t Ssrc = 0;              // 0: the first packet sets it
  bool HaveRtpInfo = false;
  uint16_t FirstSeq = 0;
  uint32_t FirstTimestamp = 0;
  uint32_t Width = 0, Height = 0; // from a=cliprect (else from the parameter sets)
  std::vector<uint8_t> Config;    // MPEG-4 audio / video decoder config
  uint8_t Profile[3] = {0, 0, 0}; // H.264 profile, compatibility, level
  std::vector<uint8_t> Sps, Pps;
};

struct TDialogue {
  std::string BaseUrl;  // lower-cased, as the keys are matched
  int CSeq = -1;
  std::string Session;
  double Length = 0;    // seconds from PLAY's range; 0 for an open range (a live stream)
  TTrackParams Sound, Video;
};

// False when the dialogue cannot be used (no DESCRIBE or DESCRIBE_R, no CSeq, no track left
// after the SDP, SETUP or PLAY steps); why says what was missing.
bool ParseDialogue(std::string_view text, TDialogue& d, std::string& why);

// Standard Base64; stops at the first byte outside the alphabet.
std::vector<uint8_t> DecodeBase64(std::string_view text);
// The picture size of an H.264 sequence parameter set (NAL header included); false when it
// cannot be read.
bool H264PictureSize(const std::vector<uint8_t>& sps, uint32_t& width, uint32_t& height);
