#include "libs/moviebuild/RtpTracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t BE16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t BE32(const uint8_t* p) { return (BE16(p) << 16) | BE16(p + 2); }

// --- Sample descriptions ------------------------------------------------------------------------

// The version 1 sound description (52 bytes, its size field filled by Finish).
std::string SoundBase(const char* format, uint32_t channels, uint32_t rate, uint16_t compressionId,
                      uint32_t samplesPerPacket, uint32_t bytesPerPacket, uint32_t bytesPerFrame) {
  std::string s;
  Put32(s, 0);
  s.append(format, 4);
  s.append(6, '\0');
  Put16(s, 1);
  Put16(s, 1);  // version 1
  Put16(s, 0);
  Put32(s, 0);
  Put16(s, channels);
  Put16(s, 16);
  Put16(s, compressionId);
  Put16(s, 0);
  Put32(s, rate << 16);
  Put32(s, samplesPerPacket);
  Put32(s, bytesPerPacket);
  Put32(s, bytesPerFrame);
  Put32(s, 2);
  return s;
}

std::string VideoBase(const char* format, uint32_t width, uint32_t height) {
  std::string s;
  Put32(s, 0);
  s.append(format, 4);
  s.append(6, '\0');
  Put16(s, 1);
  Put16(s, 0);
  Put16(s, 0);
  s += "appl";
  Put32(s, 0);
  Put32(s, 0);
  Put16(s, width);
  Put16(s, height);
  Put32(s, 0x00480000);
  Put32(s, 0x00480000);
  Put32(s, 0);
  Put16(s, 1);
  s.append(32, '\0');
  Put16(s, 24);
  Put16(s, 0xFFFF);
  return s;
}

// Sets the size field of a built entry.
std::string Sized(std::string e) {
  if (e.size() < 8) return e;
  const uint32_t n = uint32_t(e.size());
  e[0] = char(n >> 24), e[1] = char(n >> 16), e[2] = char(n >> 8), e[3] = char(n);
  return e;
}

// An MPEG-4 descriptor: tag, length (4-byte form when four is asked, else the shortest), body.
std::string Descriptor(uint8_t tag, const std::string& body, bool longForm) {
  std::string s;
  Put8(s, tag);
  const uint32_t n = uint32_t(body.size());
  if (longForm) {
    Put8(s, 0x80 | ((n >> 21) & 0x7F));
    Put8(s, 0x80 | ((n >> 14) & 0x7F));
    Put8(s, 0x80 | ((n >> 7) & 0x7F));
    Put8(s, n & 0x7F);
  } else {
    std::string len;
    uint32_t v = n;
    len += char(v & 0x7F);
    while (v >>= 7) len.insert(len.begin(), char(0x80 | (v & 0x7F)));
    s += len;
  }
  return s + body;
}

std::string Esds(bool sound, const std::vector<uint8_t>& config, uint32_t maxRate, uint32_t avgRate) {
  std::string dc;
  Put8(dc, sound ? 0x40 : 0x20);
  Put8(dc, sound ? 0x15 : 0x11);
  Put24(dc, sound ? 6144 : 0);
  Put32(dc, sound ? maxRate : 0);
  Put32(dc, sound ? avgRate : 0);
  dc += Descriptor(0x05, std::string(config.begin(), config.end()), sound);
  std::string es;
  Put16(es, 0);
  Put8(es, sound ? 0 : 0x1F);
  es += Descriptor(0x04, dc, sound);
  es += Descriptor(0x06, std::string(1, '\x02'), sound);
  std::string body;
  Put32(body, 0);
  body += Descriptor(0x03, es, sound);
  return Atom("esds", body);
}

std::string Terminator() {
  std::string s;
  Put32(s, 8);
  Put32(s, 0);
  return s;
}

// The "sd" TLV of a QuickTime payload description (bytes 12.. of the description, each a 16-bit
// length, a 2-byte type and the value) and the 32-bit values of "tw" and "th".
bool QtDescription(const uint8_t* d, size_t n, std::string& mediaType, std::string& sd, uint32_t& tw, uint32_t& th) {
  if (n < 12) return false;
  mediaType.assign(reinterpret_cast<const char*>(d + 4), 4);
  size_t p = 12;
  while (p + 4 <= n) {
    const size_t len = BE16(d + p);
    const std::string type(reinterpret_cast<const char*>(d + p + 2), 2);
    if (p + 4 + len > n) break;
    const uint8_t* v = d + p + 4;
    if (type == "sd") sd.assign(reinterpret_cast<const char*>(v), len);
    if (type == "tw" && len >= 4) tw = BE32(v);
    if (type == "th" && len >= 4) th = BE32(v);
    p += 4 + len;
  }
  return !sd.empty() && sd.size() >= 8;
}

// The QuickTime payload header: media start behind it, and the description when Q is set.
bool QtPayloadHeader(const uint8_t* payload, size_t len, size_t& mediaAt, const uint8_t*& desc, size_t& descLen) {
  if (len < 4) return false;
  mediaAt = 4;
  desc = nullptr;
  descLen = 0;
  if (payload[0] & 0x01) {
    if (len < 8) return false;
    descLen = BE16(payload + 6);
    const size_t padded = (descLen + 3) & ~size_t(3);
    if (descLen < 4 || 4 + padded > len) return false;
    desc = payload + 4;
    mediaAt = 4 + padded;
  }
  return true;
}

// A QuickTime payload packet: where its media starts and, while the entry is not built, the
// sample description of a packet whose description names the medium. False: ignore the packet.
bool QtPayloadStart(const uint8_t* payload, size_t len, bool built, const char* medium, size_t& mediaAt, std::string& sd,
                    uint32_t& tw, uint32_t& th) {
  size_t descLen = 0;
  const uint8_t* desc = nullptr;
  if (!QtPayloadHeader(payload, len, mediaAt, desc, descLen)) return false;
  if (built) return true;
  std::string type;
  return desc && QtDescription(desc, descLen, type, sd, tw, th) && type == medium;
}

}  // namespace

// --- Frame assembler ----------------------------------------------------------------------------

void TRtpFrameAssembler::Start(bool haveSeq, uint16_t expected) {
  inSync_ = haveSeq;
  first_ = haveSeq;
  expected_ = expected;
  packets_.clear();
}

bool TRtpFrameAssembler::Add(const uint8_t* frame, size_t n) {
  if (n < 16) return false;
  const uint8_t* rtp = frame + 4;
  const uint16_t seq = uint16_t(BE16(rtp + 2));
  const bool marker = (rtp[1] & 0x80) != 0;
  if (!inSync_) {
    if (marker) {
      expected_ = uint16_t(seq + 1);
      inSync_ = true;
    }
    return false;
  }
  // Nothing before the first packet was recorded: a first number other than the one PLAY's reply
  // announced loses nothing of the recording.
  if (first_) expected_ = seq;
  first_ = false;
  const uint16_t diff = uint16_t(seq - expected_);
  if (diff == 0) {
    if (packets_.size() >= kMaxPackets) {
      // A frame that never ends: it is given up, and the next marker starts again.
      packets_.clear();
      inSync_ = false;
      return false;
    }
    packets_.emplace_back(frame, frame + n);
    expected_ = uint16_t(seq + 1);
    return marker;
  }
  if (diff >= 32768) return false;  // a late copy of a packet already taken
  // A gap: the frame is lost.
  packets_.clear();
  if (marker) expected_ = uint16_t(seq + 1);
  else inSync_ = false;
  return false;
}

bool RtpPayload(const uint8_t* frame, size_t n, const uint8_t*& payload, size_t& len) {
  if (n < 16) return false;
  const uint8_t* rtp = frame + 4;
  size_t rn = n - 4;
  size_t at = 12 + 4 * size_t(rtp[0] & 0x0F);
  if (rtp[0] & 0x10) {
    if (at + 4 > rn) return false;
    at += 4 + 4 * size_t(BE16(rtp + at + 2));
  }
  if (at > rn) return false;
  if (rtp[0] & 0x20) {
    const size_t pad = rtp[rn - 1];
    if (pad > rn - at) return false;
    rn -= pad;
  }
  payload = rtp + at;
  len = rn - at;
  return true;
}

// --- Track writer -------------------------------------------------------------------------------

TTrackWriter::TTrackWriter(const TTrackParams& p, std::string mediaPath) : p_(p), path_(std::move(mediaPath)) {
  Atoms.Sound = p.Sound;
  file_ = std::fopen(path_.c_str(), "w+b");
  if (!file_) failed_ = true;
  assembler_.Start(p.HaveRtpInfo, p.FirstSeq);
}

TTrackWriter::~TTrackWriter() { Close(); }

bool TTrackWriter::Close() {
  if (!file_) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

double TTrackWriter::TimestampSeconds() const {
  if (!haveTs_ || p_.ClockRate == 0) return 0;
  return double(uint32_t(lastTs_ - firstTs_)) / double(p_.ClockRate);
}

void TTrackWriter::BeginMedia(std::string entry) {
  Atoms.SampleEntry = Sized(std::move(entry));
  const uint8_t head[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
  if (file_ && std::fwrite(head, 1, 16, file_) != 16) failed_ = true;
  built_ = true;
}

void TTrackWriter::Write(const uint8_t* p, size_t n) {
  if (!file_ || n == 0) return;
  if (std::fwrite(p, 1, n, file_) != n) failed_ = true;
  written_ += n;
}

void TTrackWriter::Packet(const uint8_t* frame, size_t n) {
  if (n < 16 || failed_) return;
  const uint8_t* rtp = frame + 4;
  const uint32_t ssrc = BE32(rtp + 8);
  if (p_.Ssrc == 0) p_.Ssrc = ssrc;
  else if (ssrc != p_.Ssrc) return;
  const uint32_t ts = Timestamp(rtp);
  if (!haveTs_) {
    haveTs_ = true;
    firstTs_ = lastTs_ = ts;
  } else if (int32_t(ts - lastTs_) > 0) {
    lastTs_ = ts;
  }
  const uint8_t* payload = nullptr;
  size_t len = 0;
  if (p_.Kind == TPayloadKind::Qdm2) {
    if (RtpPayload(frame, n, payload, len)) Handle(rtp, n - 4, payload, len);
    return;
  }
  if (!assembler_.Add(frame, n)) return;
  for (const auto& pk : assembler_.Packets())
    if (RtpPayload(pk.data(), pk.size(), payload, len)) Handle(pk.data() + 4, pk.size() - 4, payload, len);
  assembler_.Packets().clear();
}

// --- Sound --------------------------------------------------------------------------------------

void TAudioTrackWriter::Handle(const uint8_t* rtp, size_t, const uint8_t* payload, size_t len) {
  switch (p_.Kind) {
    case TPayloadKind::QuickTime: HandleQuickTime(payload, len); break;
    case TPayloadKind::Qdm2: HandleQdm2(rtp, payload, len); break;
    case TPayloadKind::Aac: HandleAac(payload, len); break;
    default: break;
  }
}

void TAudioTrackWriter::HandleQuickTime(const uint8_t* payload, size_t len) {
  size_t at = 0;
  std::string sd;
  uint32_t tw = 0, th = 0;
  if (!QtPayloadStart(payload, len, Built(), "soun", at, sd, tw, th)) return;
  if (!Built()) {
    ulaw_ = sd.compare(4, 4, "ulaw") == 0;
    if (sd.size() >= 52 && BE16(reinterpret_cast<const uint8_t*>(sd.data()) + 16) == 1) {
      samplesPerPacket_ = BE32(reinterpret_cast<const uint8_t*>(sd.data()) + 36);
      bytesPerFrame_ = BE32(reinterpret_cast<const uint8_t*>(sd.data()) + 44);
    }
    BeginMedia(sd);
  }
  Write(payload + at, len - at);
  mediaBytes_ += len - at;
}

void TAudioTrackWriter::HandleQdm2(const uint8_t* rtp, const uint8_t* payload, size_t len) {
  const bool config = len >= 4 && payload[0] == 0xFF && payload[1] == 0x04 && payload[2] == 0x03 && payload[3] == 0x00;
  if (!Built()) {
    if (!config || len < 38 || p_.Channels == 0) return;
    std::string qdca(reinterpret_cast<const char*>(payload + 2), 36);
    qdca[0] = 0, qdca[1] = 0, qdca[2] = 0, qdca[3] = 36;
    qdca.replace(4, 4, "QDCA");
    const auto* q = reinterpret_cast<const uint8_t*>(qdca.data());
    samplesPerPacket_ = BE32(q + 24);
    bytesPerFrame_ = BE32(q + 32);
    if (bytesPerFrame_ < 4 || bytesPerFrame_ > 65535) return;
    blockSize_ = bytesPerFrame_;
    std::string e = SoundBase("QDM2", p_.Channels, p_.ClockRate, 0, samplesPerPacket_, bytesPerFrame_ / p_.Channels,
                              bytesPerFrame_);
    std::string frma;
    frma += "QDM2";
    e += Atom("wave", Atom("frma", frma) + qdca + Terminator() + std::string(8, '\0'));
    BeginMedia(e);
  }
  const uint32_t ts = Timestamp(rtp);
  if (!qdm2_.empty() && ts != qdm2Ts_) FlushQdm2();
  qdm2Ts_ = ts;
  const size_t skip = config ? std::min<size_t>(40, len) : 0;
  if (len > skip && qdm2_.size() < 100) qdm2_.emplace_back(payload + skip, payload + len);
}

void TAudioTrackWriter::FlushQdm2() {
  for (const auto& b : Qdm2Blocks(qdm2_, blockSize_)) {
    Write(b);
    mediaBytes_ += b.size();
  }
  qdm2_.clear();
}

void TAudioTrackWriter::EndOfData() {
  if (p_.Kind == TPayloadKind::Qdm2 && Built()) FlushQdm2();
}

void TAudioTrackWriter::HandleAac(const uint8_t* payload, size_t len) {
  if (len < 2) return;
  const uint32_t bits = BE16(payload);
  const size_t heads = bits / 16;
  const size_t at = 2 + (bits + 7) / 8;
  if (at > len) return;
  if (!Built()) BeginMedia(std::string());  // the entry is made when the bit rates are known
  const size_t data = len - at;
  if (pendingAu_ > 0) {
    // The rest of an access unit cut over several packets.
    pendingAu_ -= std::min<uint64_t>(pendingAu_, data);
  } else {
    uint64_t offset = 16 + written_;
    for (size_t k = 0; k < heads; ++k) {
      const uint32_t size = BE16(payload + 2 + 2 * k) >> 3;
      AuSizes.push_back(size);
      AuOffsets.push_back(uint32_t(offset));
      offset += size;
    }
    if (heads == 1 && AuSizes.back() > data) pendingAu_ = AuSizes.back() - data;
  }
  Write(payload + at, data);
  mediaBytes_ += data;
}

double TAudioTrackWriter::SamplesPerByte() const {
  if (ulaw_) return p_.Channels ? 1.0 / p_.Channels : 1.0;
  return bytesPerFrame_ ? double(samplesPerPacket_) / double(bytesPerFrame_) : 1.0;
}

void TAudioTrackWriter::Finish(double length) {
  TTrackAtoms& a = Atoms;
  a.MediaTimeScale = p_.ClockRate ? p_.ClockRate : 1;
  if (p_.Kind == TPayloadKind::Aac) {
    const uint32_t count = uint32_t(AuSizes.size());
    const double d = std::floor(double(p_.ClockRate) * length);
    a.MediaDuration = d > 0 && d < 4294967295.0 ? uint32_t(d) : count * 1024;
    const uint32_t rate = length > 0 ? uint32_t(std::min(4294967295.0, std::floor(double(mediaBytes_) * 8 / length))) : 0;
    std::string e = SoundBase("mp4a", p_.Channels, p_.ClockRate, 0xFFFE, 1024, 1, p_.Channels);
    std::string zero;
    Put32(zero, 0);
    std::string srcq;
    Put32(srcq, 0x40000000);
    std::string frma = "mp4a";
    e += Atom("wave", Atom("frma", frma) + Atom("mp4a", zero) + Esds(true, p_.Config, rate, rate) + Atom("srcq", srcq) +
                          Terminator() + std::string(8, '\0'));
    a.SampleEntry = Sized(e);
    a.Stts = {{count, count ? a.MediaDuration / count : 0}};
    if (count == 0) a.Stts.clear();
    a.Stsc = {1, 1, 1};
    a.StszSampleSize = 0;
    a.StszSizes = std::move(AuSizes);  // moved, not copied: the tables are kept once
    a.Stco = std::move(AuOffsets);
  } else {
    const double n = std::floor(double(mediaBytes_) * SamplesPerByte());
    const uint32_t count = n > 0 && n < 4294967295.0 ? uint32_t(n) : 0;
    a.MediaDuration = count;
    a.Stts = {{count, 1}};
    a.Stsc = {1, count, 1};
    a.StszSampleSize = 1;
    a.StszCount = count;
    a.Stco = {16};
  }
  const double t = std::floor(600.0 * double(a.MediaDuration) / double(a.MediaTimeScale));
  a.Duration = t < 4294967295.0 ? uint32_t(t) : 0xFFFFFFFFu;
}

std::vector<std::string> Qdm2Blocks(const std::vector<std::vector<uint8_t>>& payloads, uint32_t blockSize) {
  struct TSub {
    uint8_t Block;
    std::string Bytes;  // type, length and data
  };
  std::vector<std::vector<TSub>> subs(payloads.size());
  size_t blocks = 0;
  for (size_t k = 0; k < payloads.size(); ++k) {
    const auto& p = payloads[k];
    size_t at = 0;
    while (at + 3 <= p.size()) {
      const uint8_t type = p[at + 1];
      size_t head = 3, n = p[at + 2];
      if (type == 0x92) {
        if (at + 4 > p.size()) break;
        head = 4;
        n = BE16(&p[at + 2]);
      }
      if (at + head + n > p.size()) break;
      subs[k].push_back({p[at], std::string(reinterpret_cast<const char*>(&p[at + 1]), head - 1 + n)});
      at += head + n;
    }
    blocks = std::max(blocks, subs[k].size());
  }
  std::vector<std::string> out;
  const size_t n = payloads.size();
  if (n == 0 || blockSize < 5) return out;
  for (size_t b = 0; b < blocks; ++b) {
    std::string block;
    if (blockSize <= 257) {
      Put8(block, 0x02);
      Put8(block, blockSize - 2);
    } else {
      Put8(block, 0x82);
      Put16(block, blockSize - 3);
    }
    const size_t checkAt = block.size();
    Put16(block, 0);
    std::vector<const std::string*> in;
    const size_t first = size_t(((1 - int64_t(b)) % int64_t(n) + int64_t(n)) % int64_t(n));
    for (size_t j = 0; j < n; ++j) {
      const auto& list = subs[(first + j) % n];
      const TSub* s = nullptr;
      for (const auto& c : list)
        if (c.Block == b) {
          s = &c;
          break;
        }
      if (!s) continue;
      const bool repeated = std::any_of(in.begin(), in.end(), [&](const std::string* x) { return *x == s->Bytes; });
      if (repeated || block.size() + s->Bytes.size() > blockSize) break;
      block += s->Bytes;
      in.push_back(&s->Bytes);
    }
    block.resize(blockSize, '\0');
    uint32_t sum = 0;
    for (unsigned char c : block) sum += c;
    block[checkAt] = char((sum >> 8) & 0xFF);
    block[checkAt + 1] = char(sum & 0xFF);
    out.push_back(std::move(block));
  }
  return out;
}

// --- Video --------------------------------------------------------------------------------------

void H263Size(uint32_t w, uint32_t h, uint32_t& outW, uint32_t& outH) {
  outW = w, outH = h;
  if (w <= 352 && h >= 288) return;
  if (h == 0) {
    outW = 352, outH = 288;
    return;
  }
  const double x = double(w) / double(h);
  if (x >= 1.2222222) {
    outW = 352;
    outH = uint32_t(std::trunc(352.0 / x));
  } else {
    outW = uint32_t(std::trunc(288.0 * x));
    outH = 288;
  }
}

void TVideoTrackWriter::Collect(const uint8_t* p, size_t n) {
  Write(p, n);
  sample_ += n;
  open_ = true;
}

void TVideoTrackWriter::FinishUnit() {
  if (fuLengthAt_ < 0) return;
  std::FILE* f = File();
  if (f) {
    const uint8_t b[4] = {uint8_t(fuLength_ >> 24), uint8_t(fuLength_ >> 16), uint8_t(fuLength_ >> 8), uint8_t(fuLength_)};
    std::fseek(f, fuLengthAt_, SEEK_SET);
    std::fwrite(b, 1, 4, f);
    std::fseek(f, 0, SEEK_END);
  }
  fuLengthAt_ = -1;
}

void TVideoTrackWriter::EndSample() {
  // A NAL unit whose last fragment did not come: its length is what arrived.
  FinishUnit();
  if (sample_ > 0) {
    Sizes.push_back(uint32_t(sample_));
    Offsets.push_back(uint32_t(16 + written_ - sample_));
    if (sync_) Sync.push_back(uint32_t(Sizes.size()));
  }
  mediaBytes_ = written_;
  sample_ = 0;
  open_ = false;
  sync_ = false;
}

void TVideoTrackWriter::Handle(const uint8_t* rtp, size_t, const uint8_t* payload, size_t len) {
  const bool marker = Marker(rtp);
  switch (p_.Kind) {
    case TPayloadKind::QuickTime: {
      size_t at = 0;
      std::string sd;
      uint32_t tw = 0, th = 0;
      if (!QtPayloadStart(payload, len, Built(), "vide", at, sd, tw, th)) return;
      if (!Built()) {
        p_.Width = tw, p_.Height = th;
        BeginMedia(sd);
      }
      if (payload[0] & 0x02) sync_ = true;
      Collect(payload + at, len - at);
      if (marker) EndSample();
      return;
    }
    case TPayloadKind::Mp4v: {
      const bool start = len >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 && (payload[3] & 0xF0) == 0xB0;
      if (!Built()) {
        if (!start) return;
        BeginMedia(VideoBase("mp4v", p_.Width, p_.Height) + Esds(false, p_.Config, 0, 0) + std::string(4, '\0'));
      }
      if (start) {
        EndSample();
        sync_ = Sizes.empty() || (len > 4 && payload[4] >= 0x10 && payload[4] <= 0x1F);
      }
      Collect(payload, len);
      return;
    }
    case TPayloadKind::Svq3: {
      if (len < 2) return;
      const uint8_t kind = payload[0];
      const uint8_t* d = payload + 2;
      const size_t dn = len - 2;
      if (kind == 0x70) {
        if (Built() || dn < 2) return;
        size_t n = 2;
        uint32_t w = 0, h = 0;
        if (d[0] == 0xDD || d[1] == 0x80) w = 320, h = 240;
        else if (d[0] == 0x1D) w = 160, h = 120;
        else {
          n = 5;
          if (dn < 5) return;
          int32_t w12 = int32_t(BE16(d) & 0xFFF);
          if (w12 & 0x800) w12 -= 0x1000;
          const int32_t h16 = int16_t(uint16_t(BE16(d + 2) - 29));
          w = uint32_t(std::max(0, w12 / 2));
          h = uint32_t(std::max(0, (h16 >> 4) / 2));
        }
        p_.Width = p_.Width ? p_.Width : w;
        p_.Height = p_.Height ? p_.Height : h;
        std::string smi = "SEQH";
        Put32(smi, uint32_t(n));
        smi.append(reinterpret_cast<const char*>(d), n);
        BeginMedia(VideoBase("SVQ3", w, h) + Atom("SMI ", smi) + std::string(4, '\0'));
        return;
      }
      if (!Built()) return;
      if (kind == 0x30) {
        EndSample();
        Collect(d, dn);
        EndSample();
      } else if (kind == 0x20) {
        EndSample();
        Collect(d, dn);
      } else if (kind == 0x10 && open_) {
        Collect(d, dn);
        EndSample();
      } else if (kind == 0x00 && open_) {
        Collect(d, dn);
      }
      return;
    }
    case TPayloadKind::H263: {
      if (len < 2) return;
      const uint32_t word = BE16(payload);
      const size_t head = 2 + ((word >> 3) & 0x3F);
      if (head > len) return;
      if (!Built()) {
        uint32_t w = 0, h = 0;
        H263Size(p_.Width, p_.Height, w, h);
        BeginMedia(VideoBase("h263", w, h));
      }
      if (payload[0] & 0x04) {
        const uint8_t zero[2] = {0, 0};
        Collect(zero, 2);
      }
      Collect(payload + head, len - head);
      if (marker) EndSample();
      return;
    }
    case TPayloadKind::H264: {
      if (len < 1) return;
      if (!Built()) {
        // Parameter sets the SDP did not carry come in the stream.
        const uint8_t t0 = payload[0] & 0x1F;
        if (t0 == 7 && p_.Sps.empty()) p_.Sps.assign(payload, payload + len);
        if (t0 == 8 && p_.Pps.empty()) p_.Pps.assign(payload, payload + len);
        if (p_.Sps.empty() || p_.Pps.empty()) return;
        if (p_.Width == 0) H264PictureSize(p_.Sps, p_.Width, p_.Height);
        std::string avcc;
        Put8(avcc, 1);
        Put8(avcc, p_.Profile[0] ? p_.Profile[0] : (p_.Sps.size() > 1 ? p_.Sps[1] : 0));
        Put8(avcc, p_.Profile[0] ? p_.Profile[1] : (p_.Sps.size() > 2 ? p_.Sps[2] : 0));
        Put8(avcc, p_.Profile[0] ? p_.Profile[2] : (p_.Sps.size() > 3 ? p_.Sps[3] : 0));
        Put8(avcc, 0xFF);
        Put8(avcc, 0xE1);
        Put16(avcc, uint32_t(p_.Sps.size()));
        avcc.append(p_.Sps.begin(), p_.Sps.end());
        Put8(avcc, 1);
        Put16(avcc, uint32_t(p_.Pps.size()));
        avcc.append(p_.Pps.begin(), p_.Pps.end());
        std::string colr = "nclc";
        Put16(colr, 6);
        Put16(colr, 1);
        Put16(colr, 6);
        BeginMedia(VideoBase("avc1", p_.Width, p_.Height) + Atom("colr", colr) + Atom("avcC", avcc) +
                   std::string(4, '\0'));
      }
      auto unit = [&](const uint8_t* nal, size_t n) {
        if (n == 0) return;
        const uint8_t b[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        Collect(b, 4);
        Collect(nal, n);
        if ((nal[0] & 0x1F) == 5) sync_ = true;
      };
      const uint8_t type = payload[0] & 0x1F;
      if (type >= 1 && type <= 23) {
        unit(payload, len);
      } else if (type == 24) {
        size_t at = 1;
        while (at + 2 <= len) {
          const size_t n = BE16(payload + at);
          at += 2;
          if (n > len - at) break;
          unit(payload + at, n);
          at += n;
        }
      } else if (type == 28 && len >= 2) {
        // Fragments of one NAL unit, reference or not.
        const uint8_t fu = payload[1];
        if (fu & 0x80) {
          FinishUnit();
          std::FILE* f = File();
          fuLengthAt_ = f ? std::ftell(f) : -1;
          const uint8_t head[5] = {0, 0, 0, 0, uint8_t((payload[0] & 0xE0) | (fu & 0x1F))};
          Collect(head, 5);
          fuLength_ = 1;
          if ((fu & 0x1F) == 5) sync_ = true;
        }
        if (fuLengthAt_ >= 0) {
          Collect(payload + 2, len - 2);
          fuLength_ += uint32_t(len - 2);
          if (fu & 0x40) FinishUnit();
        }
      }
      if (marker) EndSample();
      return;
    }
    default:
      return;
  }
}

void TVideoTrackWriter::Finish(uint32_t durationMovie) {
  EndSample();
  TTrackAtoms& a = Atoms;
  const uint32_t count = uint32_t(Sizes.size());
  a.Duration = durationMovie;
  a.MediaDuration = durationMovie;
  a.MediaTimeScale = 600;
  a.Width = p_.Width;
  a.Height = p_.Height;
  // One duration for every sample, whole samples within the track's duration: a longer table
  // would put the last sample behind the edit, and players leave it out.
  a.Stts = {{count, count ? std::max<uint32_t>(1, durationMovie / count) : 0}};
  if (count == 0) a.Stts.clear();
  a.Stss = std::move(Sync);
  // Every sample a sync sample: the table says nothing.
  if (a.Stss.size() == count) a.Stss.clear();
  a.Stsc = {1, 1, 1};
  a.StszSampleSize = 0;
  a.StszSizes = std::move(Sizes);  // moved, not copied: the tables are kept once
  a.Stco = std::move(Offsets);
}
