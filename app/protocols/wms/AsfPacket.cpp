#include "app/protocols/wms/AsfPacket.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

class TRebaser {
 public:
  TRebaser(uint8_t* p, size_t n, int32_t preroll, TAsfTimeBases& b, TAsfPacketTimes& out)
      : p_(p), n_(n), preroll_(preroll), b_(b), out_(out) {}

  bool Fits(size_t at, size_t len) const { return at <= n_ && n_ - at >= len; }

  // The presentation time at `at`: the first payload of the attempt takes the base and is
  // written as the preroll; later ones keep their distance to the base. Rebased values that need
  // more than 32 bits keep their low 32 bits (49 days of stream time); negative ones become
  // FF FF FF FF.
  void Presentation(size_t at, bool firstOfPacket) {
    if (!Fits(at, 4)) return;
    const uint32_t pres = Le32(p_ + at);
    int64_t v;
    if (!b_.BasePresTaken && firstOfPacket) {
      b_.BasePresTime = pres;
      b_.BasePresTaken = 1;
      v = preroll_;
    } else if (pres > b_.BasePresTime) {
      v = static_cast<int64_t>(pres - b_.BasePresTime) + preroll_;
    } else {
      v = static_cast<int64_t>(preroll_) - static_cast<int64_t>(b_.BasePresTime - pres);
    }
    PutLe32(p_ + at, v < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v));
    if (v > out_.MaxTime) out_.MaxTime = v;
  }

  // Rebases the payload whose header begins at h; returns the place of the last byte of its
  // replicated data, or 0 when the header does not fit.
  size_t Payload(size_t h, bool firstOfPacket) {
    if (!Fits(h, 7)) return 0;
    const uint8_t rep = p_[h + 6];
    if (rep == 8 || rep == 10) Presentation(h + 11, firstOfPacket);
    else if (rep == 1) Presentation(h + 2, firstOfPacket);
    return h + 6 + rep;
  }

 private:
  uint8_t* p_;
  size_t n_;
  int32_t preroll_;
  TAsfTimeBases& b_;
  TAsfPacketTimes& out_;
};

// The send time at p rebased against the attempt's first one (modulo 2^32). A send time just
// below the base is a packet slightly out of order (-1 ms and so on), not a stream of 49 days:
// the length is raised by the signed value only.
void RebaseSendTime(uint8_t* p, TAsfTimeBases& bases, TAsfPacketTimes& out) {
  uint32_t send = Le32(p);
  if (!bases.BaseTimeTaken) {
    bases.BaseSendTime = send;
    bases.BaseTimeTaken = 1;
  }
  send -= bases.BaseSendTime;
  PutLe32(p, send);
  out.HasSendTime = true;
  out.Position = static_cast<int32_t>(send);
  out.MaxTime = out.Position;
}

}  // namespace

bool AsfPacketLayout(uint8_t lengthType, size_t& sendTimeAt, size_t& firstPayloadAt, bool& severalPayloads) {
  switch (lengthType) {
    case 0x01: sendTimeAt = 5, firstPayloadAt = 12, severalPayloads = true; return true;
    case 0x09: sendTimeAt = 6, firstPayloadAt = 13, severalPayloads = true; return true;
    case 0x11: sendTimeAt = 7, firstPayloadAt = 14, severalPayloads = true; return true;
    case 0x41: sendTimeAt = 7, firstPayloadAt = 14, severalPayloads = true; return true;
    case 0x40: sendTimeAt = 7, firstPayloadAt = 13, severalPayloads = false; return true;
    case 0x48: sendTimeAt = 8, firstPayloadAt = 14, severalPayloads = false; return true;
    case 0x50: sendTimeAt = 9, firstPayloadAt = 15, severalPayloads = false; return true;
    case 0x00: sendTimeAt = 5, firstPayloadAt = 11, severalPayloads = false; return true;
    default: return false;
  }
}

TAsfPacketTimes ProcessAsfPacketTimes(uint8_t* packet, size_t length, bool live, int32_t preroll,
                                      TAsfTimeBases& bases) {
  TAsfPacketTimes out;
  if (length < 4) return out;
  size_t sendAt = 0, h = 0;
  bool several = false;
  if (!AsfPacketLayout(packet[3], sendAt, h, several)) return out;
  if (length < sendAt + 4) return out;
  if (!live) {
    out.HasSendTime = true;
    out.Position = static_cast<int32_t>(Le32(packet + sendAt));
    return out;
  }
  RebaseSendTime(packet + sendAt, bases, out);

  TRebaser r(packet, length, preroll, bases, out);
  size_t c = r.Payload(h, true);
  if (!several || c == 0) return out;
  // Further payloads: c is the last byte of the replicated data; a 2-byte payload length and
  // that many data bytes follow, then the next payload header. A payload header with another
  // replicated-data length is skipped by that length.
  for (;;) {
    if (!r.Fits(c + 1, 2)) break;
    const size_t len = static_cast<size_t>(packet[c + 1]) | (static_cast<size_t>(packet[c + 2]) << 8);
    c = c + 2 + len;
    if (c + 1 >= length) break;
    c = r.Payload(c + 1, false);
    if (c == 0) break;
  }
  return out;
}

TAsfPacketTimes RebaseKeyedPacketTimes(uint8_t* packet, size_t length, int32_t preroll, TAsfTimeBases& bases,
                                       const TAsfKeyedBase& base) {
  TAsfPacketTimes out;
  if (length < 4) return out;
  size_t sendAt = 0, h = 0;
  bool several = false;
  if (packet[3] == 0x08) sendAt = 6, h = 12;
  else if (!AsfPacketLayout(packet[3], sendAt, h, several)) return out;
  if (length < sendAt + 4) return out;
  RebaseSendTime(packet + sendAt, bases, out);
  auto fits = [length](size_t at, size_t n) { return at <= length && length - at >= n; };
  // h is the payload header: stream, media object number, offset (h+2..h+5), replicated-data
  // length R (h+6), R bytes of replicated data, and with several payloads a 2-byte payload
  // length before the data.
  for (;;) {
    if (!fits(h, 7)) break;
    const uint8_t rep = packet[h + 6];
    if (rep == 0) break;
    const size_t at = rep >= 8 ? h + 11 : rep == 1 ? h + 2 : 0;
    if (at != 0 && fits(at, 4)) {
      const uint32_t pres = Le32(packet + at);
      const int64_t first = base(rep, pres);
      const int64_t v = first < 0 ? preroll : static_cast<int64_t>(pres) - first + preroll;
      PutLe32(packet + at, v < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v));
      if (v > out.MaxTime) out.MaxTime = v;
    }
    if (!several) break;
    const size_t lengthAt = h + 7 + rep;
    if (!fits(lengthAt, 2)) break;
    const size_t len = static_cast<size_t>(packet[lengthAt]) | (static_cast<size_t>(packet[lengthAt + 1]) << 8);
    h = lengthAt + 2 + len;
    if (h + 1 >= length) break;
  }
  return out;
}
