#include "app/protocols/rtsp/RdtReceiver.h"

#include <cstring>
#include <string_view>

#include "app/protocols/rtsp/RealMediaFormat.h"
#include "platform/Strings.h"

namespace {

uint16_t NextSeq(uint16_t s) { return s >= 0xFEFF ? 0 : uint16_t(s + 1); }

bool Match(const uint8_t* p, uint8_t flag, uint16_t seq) { return p[0] == flag && GetBE16(p + 1) == seq; }

}  // namespace

void TRdtReceiver::Reset() {
  carry_.clear();
  for (auto& e : expected_) e = 0;
  firstSeen_ = false;
  for (auto& l : lastSeq_) l = -1;
  firstTimestamp_ = 0;
  lost_ = 0;
  skipped_ = 0;
}

bool TRdtReceiver::FindHeader(const uint8_t* f, size_t n, size_t& h, int& slot, int& stream) {
  const TRdtSetup& s = setup_;
  // Only offsets that leave room for the 10-byte header inside the frame.
  for (size_t k = 0; k <= 20 && k + 10 <= n; ++k) {
    const uint8_t* p = f + k;
    if ((s.Set0 || (s.Set1 && s.StreamCount == 1)) && Match(p, 0x40, expected_[0])) {
      slot = s.Set0 ? 0 : 1, stream = 0;
    } else if (s.StreamCount == 2 && s.Set0 && !s.Set1 && Match(p, 0x42, expected_[0])) {
      slot = 0, stream = 0;
    } else if (s.Set1 && s.StreamCount != 1 && (Match(p, 0x42, expected_[1]) || Match(p, 0x42, uint16_t(expected_[1] - 1)))) {
      slot = 1, stream = 1;
    } else if (s.Set2 && (Match(p, 0x45, expected_[2]) ||
                          (s.MediaKind == 8 && (Match(p, 0x41, expected_[2]) || Match(p, 0x40, expected_[2]))))) {
      slot = 2, stream = 2;
    } else if (s.Set0Alt && Match(p, 0x40, expected_[3])) {
      slot = 3, stream = 0;
    } else {
      continue;
    }
    h = k;
    return true;
  }
  return false;
}

bool TRdtReceiver::Frame(const uint8_t* f, size_t n, IRdtSink& sink, TRdtResult& result) {
  static const uint8_t kEnd[6] = {0x24, 0x00, 0x00, 0x0B, 0x82, 0xFF};
  if (n >= 6 && std::memcmp(f, kEnd, 6) == 0) {
    result = TRdtResult::kStreamEnd;
    return false;
  }
  size_t h = 0;
  int slot = 0, stream = 0;
  const bool found = FindHeader(f, n, h, slot, stream);
  if (smil_) {
    // The text is the packet's payload; a frame without a data header is text as a whole.
    if (found) sink.RdtSmilText(f + h + 10, n - h - 10);
    else sink.RdtSmilText(f + 4, n - 4);
    if (found) expected_[slot == 1 && stream == 0 ? 0 : slot] = NextSeq(uint16_t(GetBE16(f + h + 1)));
    return true;
  }
  if (!found) {
    ++skipped_;
    return true;
  }
  // A one-stream session with video only carries it in the 0x40 pattern of stream 0.
  const uint16_t seq = uint16_t(GetBE16(f + h + 1));
  uint16_t& e = expected_[slot == 1 && stream == 0 ? 0 : slot];
  // 0x42 may come one behind: a repeat of the packet already taken, which is not written twice.
  if (seq != e) {
    ++skipped_;
    return true;
  }
  e = NextSeq(e);
  const int counter = slot == 1 && stream == 0 ? 0 : slot;
  TRdtPacket p;
  p.Stream = stream;
  p.Slot = slot;
  p.Seq = seq;
  p.KeyFrame = (f[h + 3] & 1) == 0;
  p.Timestamp = GetBE32(f + h + 4);
  p.Frame = f;
  p.FrameLength = n;
  p.HeaderOffset = h;
  p.Payload = f + h + 10;
  p.PayloadLength = n - h - 10;
  if (!firstSeen_) {
    firstSeen_ = true;
    firstTimestamp_ = p.Timestamp;
  }
  if (lastSeq_[counter] >= 0) {
    const int prev = lastSeq_[counter] == 0xFEFF ? -1 : lastSeq_[counter];
    const int gap = int(seq) - prev - 1;
    if (gap > 0) {
      lost_ += gap;
      if (!setup_.Live) {
        result = TRdtResult::kGap;
        return false;
      }
    }
  }
  lastSeq_[counter] = seq;
  sink.RdtPacket(p);
  return true;
}

TRdtResult TRdtReceiver::Feed(const uint8_t* data, size_t len, IRdtSink& sink) {
  const uint8_t* b = data;
  size_t n = len;
  if (!carry_.empty()) {
    work_.assign(carry_.begin(), carry_.end());
    work_.insert(work_.end(), data, data + len);
    carry_.clear();
    b = work_.data();
    n = work_.size();
  }
  size_t p = 0;
  TRdtResult result = TRdtResult::kMore;
  while (p < n) {
    const size_t left = n - p;
    if (b[p] == '$') {
      if (left < 4) break;
      const size_t frame = GetBE16(b + p + 2) + 4;
      if (frame > left) break;
      if (!Frame(b + p, frame, sink, result)) return result;
      p += frame;
      continue;
    }
    // An RTSP message of the server: its head runs to the blank line.
    const std::string_view rest(reinterpret_cast<const char*>(b + p), left);
    const size_t end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      if (left > kMaxInBandMessage) return TRdtResult::kTooLong;
      // Wait for more only while the start can still become one of the known messages.
      const std::string head = UpperCase(rest.substr(0, 15));
      bool known = false;
      for (std::string_view m : {std::string_view("SET_PARAMETER"), std::string_view("OPTIONS * RTSP/"), std::string_view("RTSP/1.")})
        if (m.compare(0, std::min(m.size(), head.size()), head.substr(0, std::min(m.size(), head.size()))) == 0) known = true;
      if (!known) return TRdtResult::kBadText;
      break;
    }
    if (end + 4 > kMaxInBandMessage) return TRdtResult::kTooLong;
    const std::string msg(rest.substr(0, end + 4));
    const std::string upper = UpperCase(msg.substr(0, 15));
    const bool request = upper.compare(0, 13, "SET_PARAMETER") == 0 || upper.compare(0, 15, "OPTIONS * RTSP/") == 0;
    if (!request && upper.compare(0, 7, "RTSP/1.") != 0) return TRdtResult::kBadText;
    if (request) {
      int cseq = -1;
      const std::string lower = LowerCase(msg);
      const size_t c = lower.find("cseq:");
      if (c != std::string::npos) {
        const size_t e = msg.find("\r\n", c);
        cseq = StrToIntDef(Trim(std::string_view(msg).substr(c + 5, e - c - 5)), -1);
      }
      sink.RdtServerRequest(cseq);
    }
    p += end + 4;
  }
  if (p < n) carry_.assign(b + p, b + n);
  return result;
}
