/*
 * Assembles QuickTime streaming recordings as byte strings, from the text dialogue down to single
 * RTP packets. Dialogue strings together length-prefixed blocks for the requests and replies,
 * while RtpFrame makes the interleaved frames that follow such a dialogue. The splitting functions
 * cut elementary streams into pictures, access units or frames, and for H.263 the whole path is
 * joined up: pictures, then payloads, then numbered frames. The functions keep no state between
 * calls.
 */
#include "tests/support/QtRecording.h"

#include "tests/support/MediaTools.h"

namespace testsupport {

// The number in the brackets counts the bytes of text alone: Block("PLAY", "abc") gives
// "[PLAY:3]\r\nabc".
std::string Block(const std::string& name, const std::string& text) {
  return "[" + name + ":" + std::to_string(text.size()) + "]\r\n" + text;
}

std::string Dialogue(const std::string& sdp, const std::vector<TTrackSpec>& tracks, const std::string& range) {
  const std::string url = "rtsp://h/m.mov";
  std::string d = Block("DESCRIBE", "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n");
  d += Block("DESCRIBE_R", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n" + sdp);
  // DESCRIBE used 1, so the SETUPs count from 2 and PLAY takes the number after the last of them:
  // with two tracks, 2, 3 and 4. Each reply repeats its request's number.
  int cseq = 2;
  std::string info;
  for (const auto& t : tracks) {
    const std::string c = std::to_string(cseq++);
    d += Block("SETUP", "SETUP " + url + "/trackID=" + std::to_string(t.TrackId) + " RTSP/1.0\r\nCSeq: " + c +
                            "\r\nTransport: RTP/AVP/TCP;unicast\r\n");
    d += Block("SETUP_R", "RTSP/1.0 200 OK\r\nCSeq: " + c + "\r\nSession: 77;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" +
                              std::to_string(t.Channel) + "-" + std::to_string(t.Channel + 1) + "\r\n");
    if (!info.empty()) info += ",";
    // Collected while the SETUPs are written, because the PLAY reply lists all tracks in one
    // comma-separated header.
    info += "url=" + url + "/trackID=" + std::to_string(t.TrackId) + ";seq=" + std::to_string(t.Seq) +
            ";rtptime=" + std::to_string(t.Rtptime);
  }
  d += Block("PLAY", "PLAY " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\nSession: 77;timeout=60\r\nRange: npt=" +
                         range + "\r\n");
  d += Block("PLAY_R", "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\nRTP-Info: " + info + "\r\n");
  return d;
}

std::string RtpFrame(int channel, uint16_t seq, uint32_t ts, uint32_t ssrc, bool marker, const std::string& payload,
                     uint8_t pt) {
  std::string rtp;
  // RTP version 2 in the top two bits, with no padding, extension or contributing sources, so the
  // header is exactly 12 bytes.
  rtp += char(0x80);
  rtp += char((marker ? 0x80 : 0) | (pt & 0x7F));
  rtp += char(seq >> 8);
  rtp += char(seq & 0xFF);
  for (int k = 3; k >= 0; --k) rtp += char(ts >> (8 * k));
  for (int k = 3; k >= 0; --k) rtp += char(ssrc >> (8 * k));
  rtp += payload;
  std::string f = "$";
  f += char(channel);
  // The frame length is a 16-bit field that counts the RTP header too, so a payload can have at
  // most 65523 bytes.
  f += char(rtp.size() >> 8);
  f += char(rtp.size() & 0xFF);
  return f + rtp;
}

std::vector<std::string> SplitAtStartCode(const std::string& es, const std::string& code) {
  std::vector<std::string> out;
  size_t at = es.find(code);
  while (at != std::string::npos) {
    // The search resumes behind the code just found, or it would find the same one again. Bytes in
    // front of the first code belong to no piece and are dropped; without any code the result is
    // empty.
    const size_t next = es.find(code, at + code.size());
    out.push_back(es.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

std::vector<std::vector<std::string>> H264AccessUnits(const std::string& annexB) {
  std::vector<std::string> nals;
  // The length is given because a string built from the literal alone would end at its first zero
  // byte and be empty.
  size_t at = annexB.find(std::string("\0\0\1", 3));
  while (at != std::string::npos) {
    const size_t begin = at + 3;
    size_t next = annexB.find(std::string("\0\0\1", 3), begin);
    size_t end = next == std::string::npos ? annexB.size() : next;
    while (end > begin && annexB[end - 1] == 0) --end;  // the zero byte of a 4-byte start code
    nals.push_back(annexB.substr(begin, end - begin));
    at = next;
  }
  std::vector<std::vector<std::string>> units;
  bool sliceSeen = false;
  for (const auto& n : nals) {
    const int type = uint8_t(n[0]) & 0x1F;
    const bool slice = type == 1 || type == 5;
    // A new picture: a slice whose first_mb_in_slice is 0 (the first bit after the header is 1),
    // or a non-slice unit after the picture's slices.
    const bool first = slice && n.size() > 1 && (uint8_t(n[1]) & 0x80);
    // sliceSeen keeps parameter sets with the picture they precede. NAL types 7, 8, 5, 1 with both
    // slices starting a picture give the units {7, 8, 5} and {1}; a further slice of the same
    // picture has first false and stays in its unit.
    if (units.empty() || (sliceSeen && (!slice || first))) {
      units.emplace_back();
      sliceSeen = false;
    }
    units.back().push_back(n);
    if (slice) sliceSeen = true;
  }
  return units;
}

std::vector<std::string> H263Pictures(const std::string& es) {
  std::vector<std::string> pictures;
  // The start code is 22 bits long, so only the top six bits of the third byte are compared; the
  // low two already belong to the picture. The lambda reads three bytes, which the callers' k + 3
  // <= size condition covers.
  auto start = [&](size_t k) { return es[k] == 0 && es[k + 1] == 0 && (uint8_t(es[k + 2]) & 0xFC) == 0x80; };
  for (size_t at = 0; at + 3 <= es.size();) {
    size_t next = at + 3;
    while (next + 3 <= es.size() && !start(next)) ++next;
    // Fewer than three bytes remain, too few for a start code, so they go to the last picture.
    if (next + 3 > es.size()) next = es.size();
    pictures.push_back(es.substr(at, next - at));
    at = next;
  }
  return pictures;
}

std::vector<std::string> H263Payloads(const std::string& picture, size_t maxPayload) {
  // The first payload has the P bit and leaves out the start code's two zero bytes.
  std::vector<std::string> out;
  // Needs a picture of at least 2 bytes, since substr throws when the start lies behind the end.
  const std::string body = picture.substr(2);
  // maxPayload must be above 0 for the loop to advance, and it limits the data without the 2-byte
  // header. A picture of 1002 bytes with maxPayload 400 gives payloads of 402, 402 and 202 bytes.
  for (size_t at = 0; at < body.size(); at += maxPayload)
    out.push_back((at == 0 ? std::string("\x04\x00", 2) : std::string("\x00\x00", 2)) + body.substr(at, maxPayload));
  return out;
}

std::vector<std::string> H263RtpFrames(const std::string& es, size_t maxPayload) {
  TPacketizer p;
  uint32_t ts = 0;
  for (const auto& pic : H263Pictures(es)) {
    const auto payloads = H263Payloads(pic, maxPayload);
    for (size_t k = 0; k < payloads.size(); ++k) p.Add(ts, k + 1 == payloads.size(), payloads[k]);
    ts += 3600;
  }
  return p.Frames;
}

std::vector<std::string> AdtsFrames(const std::string& adts, std::string& config) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at + 7 <= adts.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(adts.data() + at);
    if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) break;
    // The 13-bit frame length is spread over three bytes and includes the header. Low bits 0 in
    // p[3], 0x2E in p[4] and 3 in the top of p[5] give 368 + 3 = 371.
    const size_t len = (size_t(p[3] & 3) << 11) | (size_t(p[4]) << 3) | (p[5] >> 5);
    // A clear lowest bit means that a 2-byte checksum follows the 7-byte header.
    const size_t head = (p[1] & 1) ? 7 : 9;
    // A frame cut off by the end of the data ends the list; the frames before it are still
    // returned.
    if (len < head || at + len > adts.size()) break;
    if (config.empty()) {
      // Taken from the first frame, and only if the caller passed an empty config. The ADTS
      // profile is one less than the audio object type: AAC LC (profile 1), rate index 4 and two
      // channels give the bytes 0x12 0x10.
      const int profile = ((p[2] >> 6) & 3) + 1, sr = (p[2] >> 2) & 0xF, ch = ((p[2] & 1) << 2) | (p[3] >> 6);
      config += char((profile << 3) | (sr >> 1));
      config += char(((sr & 1) << 7) | (ch << 3));
    }
    out.push_back(adts.substr(at + head, len - head));
    at += len;
  }
  return out;
}

std::string ProbeStream(const std::string& file, const std::string& stream, const std::string& entries) {
  // The two count options make ffprobe read through the stream, without which nb_read_frames and
  // nb_read_packets have no value to show.
  return testsupport::ProgramOutput("ffprobe", {"-v", "error", "-count_frames", "-count_packets", "-select_streams", stream,
                                                "-show_entries", entries, "-of", "csv=p=0", file});
}

}  // namespace testsupport
