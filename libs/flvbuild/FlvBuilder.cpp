#include "libs/flvbuild/FlvBuilder.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "libs/flv/FlvTags.h"
#include "platform/Files.h"

namespace zqflv {

namespace {
constexpr size_t kStartData = 3072;     // record data gathered before the start is looked for
constexpr size_t kStartOffsets = 1024;  // start offsets tried
constexpr uint32_t kFirstChunkSize = 128, kLastTrialChunkSize = 1024;
constexpr uint8_t kGap = 0x20;

uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | Be24(p + 1); }

// A Set Chunk Size value made usable: 0 would never move a message on, and RTMP allows 31 bits.
uint32_t UsableChunkSize(uint32_t v) { return std::clamp<uint32_t>(v, 1, 0x7fffffff); }

bool Contains(const uint8_t* p, size_t n, const char* what, size_t len) {
  if (!p || n < len) return false;
  for (size_t i = 0; i + len <= n; ++i)
    if (std::memcmp(p + i, what, len) == 0) return true;
  return false;
}
}  // namespace

TFlvBuilder::TFlvBuilder(std::FILE* source, std::FILE* output, std::string destination, TBuildCounters counters)
    : src_(source), out_(output), destination_(std::move(destination)), counters_(counters) {
  table_.reserve(100);
}

TFlvBuilder::THeader TFlvBuilder::ReadHeader(const uint8_t* p, size_t avail) {
  THeader h;
  h.Size = HeaderSize(p[0]);
  h.Csid = p[0] & 0x3f;
  if (h.Size >= 4) h.Timestamp = Be24(p + 1);
  if (h.Size >= 8) {
    h.Length = Be24(p + 4);
    h.Type = p[7];
  }
  if (h.Size == 12) h.StreamId = int64_t(Be32(p + 8));
  if (h.Length > 0 && avail > h.Size) {
    h.Payload = p + h.Size;
    h.PayloadHeld = avail - h.Size;
  }
  return h;
}

bool TFlvBuilder::ValidHeader(const THeader& h, const std::vector<TSlot>& table) const {
  if (h.Size <= 4) {
    for (const TSlot& s : table)
      if (s.Csid == h.Csid) return true;
    return false;
  }
  if (h.Type >= 21) return false;
  const uint32_t limit = (h.Type == 8 || h.Type == 9) ? 1048576u : 4096u;
  if (h.Length > limit) return false;
  // The stream id is little-endian on the wire: 256 or more means any of its upper three bytes.
  if (h.Size == 12 && (h.StreamId & 0x00ffffff) != 0) return false;
  if (h.Payload) {
    if (h.Type == 8) {
      const int format = h.Payload[0] >> 4;
      if (format != 0 && format != 1 && format != 2 && format != 5 && format != 6) return false;
    } else if (h.Type == 9) {
      const int codec = h.Payload[0] & 0x0f;
      if (codec < 2 || codec > 6) return false;
    }
  }
  return true;
}

TFlvBuilder::TSlot* TFlvBuilder::FindSlot(std::vector<TSlot>& table, uint8_t csid) {
  for (TSlot& s : table)
    if (s.Csid == csid) return &s;
  return nullptr;
}

TFlvBuilder::TSlot& TFlvBuilder::SlotFor(std::vector<TSlot>& table, uint8_t csid) {
  if (TSlot* s = FindSlot(table, csid)) return *s;
  table.push_back(TSlot{});
  table.back().Csid = csid;
  return table.back();
}

size_t TFlvBuilder::TakeChunk(TSlot& s, size_t held, bool fromPending) {
  const int64_t base = fromPending ? s.Pending : s.Remaining;
  const int64_t a = std::max<int64_t>(0, std::min<int64_t>(base, chunkSize_));
  if (int64_t(held) < a) {
    s.Remaining = std::max<int64_t>(0, s.Remaining - int64_t(held));
    s.Pending = a - int64_t(held);
    return held;
  }
  s.Pending = 0;
  s.Remaining = std::max<int64_t>(0, s.Remaining - a);
  return size_t(a);
}

bool TFlvBuilder::ReadFlag(uint8_t& flag) {
  const int c = std::fgetc(src_);
  if (c == EOF) return false;
  flag = uint8_t(c);
  return true;
}

bool TFlvBuilder::AppendRecord() {
  uint8_t len[2];
  if (std::fread(len, 1, 2, src_) != 2) return false;
  const size_t n = size_t(len[0]) | (size_t(len[1]) << 8);
  const size_t at = buf_.size();
  buf_.resize(at + n);
  const size_t got = n ? std::fread(buf_.data() + at, 1, n, src_) : 0;
  buf_.resize(at + got);  // a record cut by the end of the file keeps what is there
  return got == n;
}

void TFlvBuilder::SetDisposed() {
  if (counters_.DisposedBytes) *counters_.DisposedBytes = int32_t(ftello(src_));
}

void TFlvBuilder::WriteAt(int64_t pos, const void* p, size_t n) {
  if (!n || fseeko(out_, pos, SEEK_SET) != 0) return;
  std::fwrite(p, 1, n, out_);
}

bool TFlvBuilder::TrialParses(size_t start, uint32_t chunkSize, bool& sizeMattered) {
  // The trial's own table and chunk size; no output. Returns true when every header is valid.
  // sizeMattered tells whether the chunk size cut a chunk or was set by a message: when it did
  // not, a larger chunk size parses the same way.
  std::vector<TSlot> table;
  table.reserve(100);
  uint32_t cs = chunkSize;
  uint32_t collector = 0;
  int collected = 0;
  const size_t n = buf_.size();
  size_t pos = start;
  while (pos < n) {
    const size_t hs = HeaderSize(buf_[pos]);
    if (n - pos < hs) break;
    const THeader h = ReadHeader(buf_.data() + pos, n - pos);
    if (!ValidHeader(h, table)) return false;
    pos += hs;
    TSlot* s;
    if (hs >= 8) {
      s = &SlotFor(table, h.Csid);
      s->Begin(h);
      if (h.Length == 0) continue;
    } else {
      s = FindSlot(table, h.Csid);
      if (s->Remaining == 0) s->Remaining = s->Length;
    }
    if (s->Remaining > int64_t(cs)) sizeMattered = true;
    const int64_t a = std::min<int64_t>(s->Remaining, cs);
    const size_t take = size_t(std::min<int64_t>(a, int64_t(n - pos)));
    s->Remaining -= int64_t(take);
    if (s->Type == 1) {
      for (size_t i = 0; i < take; ++i) {
        collector = (collector << 8) | buf_[pos + i];
        if (++collected == 4) {
          cs = UsableChunkSize(collector);
          sizeMattered = true;
          collector = 0;
          collected = 0;
        }
      }
    }
    pos += take;
  }
  return n - pos <= 16;
}

bool TFlvBuilder::StartUp() {
  while (buf_.size() < kStartData) {
    uint8_t flag;
    if (!ReadFlag(flag) || (flag & kGap)) break;
    if (!AppendRecord()) break;
  }
  size_t start = 0;
  uint32_t chunkSize = 0;
  for (size_t off = 0; off < kStartOffsets && off < buf_.size() && !chunkSize; ++off) {
    for (uint32_t cs = kFirstChunkSize; cs <= kLastTrialChunkSize; ++cs) {
      bool sizeMattered = false;
      if (TrialParses(off, cs, sizeMattered)) {
        start = off;
        chunkSize = cs;
        break;
      }
      if (!sizeMattered) break;
    }
  }
  if (!chunkSize) return false;

  // Read again from the beginning and skip the bytes before the start.
  chunkSize_ = chunkSize;
  streamFilter_ = -1;
  table_.clear();
  buf_.clear();
  std::rewind(src_);
  size_t skipped = 0;
  for (;;) {
    uint8_t flag;
    if (!ReadFlag(flag)) break;
    const bool whole = AppendRecord();
    if (skipped + buf_.size() > start) {
      Consume(start - skipped);
      break;
    }
    skipped += buf_.size();
    buf_.clear();
    if (!whole) break;
  }
  return true;
}

void TFlvBuilder::AppendTag(uint8_t type, uint32_t time, uint32_t length, int64_t& payloadPos) {
  uint8_t h[flv::kTagHeaderSize];
  flv::TagHeader(h, type, time, length);
  WriteAt(outEnd_, h, sizeof h);
  payloadPos = outEnd_ + int64_t(sizeof h);
  uint8_t prev[4];
  flv::PreviousTagSize(prev, length);
  WriteAt(payloadPos + length, prev, 4);
  outEnd_ = payloadPos + length + 4;
}

void TFlvBuilder::BeginTag(const TSlot& slot, const THeader* view, uint32_t length) {
  const uint8_t* p = view ? view->Payload : nullptr;
  const size_t held = p ? std::min<size_t>(length, view->PayloadHeld) : 0;
  switch (slot.Type) {
    case 20:
      // The marker and length bytes must match exactly; only the text ignores case.
      playWatch_ = false;
      for (size_t i = 0; p && i + 23 <= held; ++i)
        if (p[i] == 2 && p[i + 1] == 0 && p[i + 2] == 20 &&
            strncasecmp(reinterpret_cast<const char*>(p + i + 3), "netstream.play.start", 20) == 0) {
          playWatch_ = true;
          break;
        }
      if (playWatch_) commandFill_ = 0;
      break;
    case 18:
      dataOpen_ = Contains(p, held, "\x00\x0aonMetaData", 12);
      if (dataOpen_) AppendTag(18, 0, length, dataPos_);
      break;
    case 8:
    case 9: {
      TClock& clock = slot.Type == 8 ? audio_ : video_;
      const TClock& other = slot.Type == 8 ? video_ : audio_;
      clock.Size = length;
      clock.Time += slot.Timestamp;
      if (clock.Time < other.Time) clock.Time = other.Time;
      int64_t& pos = slot.Type == 8 ? audioPos_ : videoPos_;
      const int64_t headerAt = outEnd_;
      AppendTag(slot.Type, clock.Time, length, pos);
      (slot.Type == 8 ? audioCs_ : videoCs_) = slot.Csid;
      if (slot.Type == 9 && p) {
        const int frameType = p[0] >> 4;
        if (frameType < 1 || frameType > 3) {
          const uint8_t script = 18;
          WriteAt(headerAt, &script, 1);
        }
      }
      break;
    }
    default:
      break;
  }
}

void TFlvBuilder::FindDescription() {
  const size_t n = commandFill_;
  if (n < 14) return;
  for (size_t i = 0; i + 16 <= n; ++i) {
    if (command_[i] != 0 || command_[i + 1] != 0x0b ||
        strncasecmp(reinterpret_cast<const char*>(command_ + i + 2), "description", 11) != 0)
      continue;
    const size_t len = (size_t(command_[i + 14]) << 8) | command_[i + 15];
    if (n - i - 16 < len) continue;
    const char* text = reinterpret_cast<const char*>(command_ + i + 16);
    size_t textLen = strnlen(text, len);
    if (len > 0 && textLen > len - 1) textLen = len - 1;
    std::string name = textLen > 16 ? std::string(text + 16, textLen - 16) : std::string();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    playWatch_ = false;
    // The name comes from the network: it passes the sanitiser, and a path that does not fit the
    // item's field leaves the output under its destination name.
    if (name.empty()) return;
    const size_t folderEnd = destination_.rfind('/');
    const std::string folder = folderEnd == std::string::npos ? std::string() : destination_.substr(0, folderEnd + 1);
    const std::string full = folder + SanitizePathComponent(name) + ".flv";
    if (full.size() >= kPathField) return;
    newFileName_ = full;
    if (counters_.NewFileName) std::memcpy(counters_.NewFileName, full.c_str(), full.size() + 1);
    return;
  }
}

void TFlvBuilder::Payload(const TSlot& slot, const uint8_t* p, size_t n) {
  if (!n) return;
  switch (slot.Type) {
    case 1:
      for (size_t i = 0; i < n; ++i) {
        sizeCollector_ = (sizeCollector_ << 8) | p[i];
        if (++sizeCollected_ == 4) {
          chunkSize_ = UsableChunkSize(sizeCollector_);
          sizeCollector_ = 0;
          sizeCollected_ = 0;
        }
      }
      break;
    case 8:
      WriteAt(audioPos_, p, n);
      audioPos_ += int64_t(n);
      break;
    case 9:
      WriteAt(videoPos_, p, n);
      videoPos_ += int64_t(n);
      break;
    case 18:
      if (dataOpen_) {
        WriteAt(dataPos_, p, n);
        dataPos_ += int64_t(n);
      }
      break;
    case 20:
      if (playWatch_) {
        // Bytes past the command buffer are dropped: the description comes early in the status.
        const size_t k = std::min(n, sizeof command_ - commandFill_);
        std::memcpy(command_ + commandFill_, p, k);
        commandFill_ += k;
        FindDescription();
      }
      break;
    default:
      break;
  }
}

TFlvBuilder::TProcess TFlvBuilder::Process() {
  size_t pos = 0;
  const size_t n = buf_.size();
  for (TSlot& s : table_) {
    if (s.Pending <= 0) continue;
    const size_t take = TakeChunk(s, n, true);
    Payload(s, buf_.data(), take);
    pos = take;
    break;
  }
  while (pos < n) {
    const size_t hs = HeaderSize(buf_[pos]);
    if (n - pos < hs) break;  // a partial header waits for the next record
    const THeader h = ReadHeader(buf_.data() + pos, n - pos);
    if (!ValidHeader(h, table_)) {
      Consume(pos + 1);
      return BadHeader;
    }
    pos += hs;
    TSlot* s;
    size_t take;
    if (hs >= 8) {
      s = &SlotFor(table_, h.Csid);
      s->Begin(h);
      streamFilter_ = hs == 12 ? h.StreamId : -1;
      if (h.Length == 0) continue;
      take = TakeChunk(*s, n - pos, false);
      if (take > 0) {
        if (h.Type == 8 && audioFormat_ == 0) audioFormat_ = buf_[pos];
        if (h.Type == 9 && videoCodec_ == 0) videoCodec_ = buf_[pos] & 0x0f;
      }
      BeginTag(*s, &h, h.Length);
    } else {
      s = FindSlot(table_, h.Csid);
      if (s->Length == 0) continue;  // a continuation of an empty message carries nothing
      if (s->Remaining == 0) {
        s->Remaining = s->Length;
        BeginTag(*s, nullptr, uint32_t(s->Length));
      }
      take = TakeChunk(*s, n - pos, false);
    }
    Payload(*s, buf_.data() + pos, take);
    pos += take;
  }
  Consume(pos);
  return Done;
}

bool TFlvBuilder::Resync() {
  for (;;) {
    const bool whole = AppendRecord();
    const size_t n = buf_.size();
    size_t off = 0;
    while (n - off > 15) {
      const size_t hs = HeaderSize(buf_[off]);
      if (hs < 8) {
        ++off;
        continue;
      }
      const THeader h = ReadHeader(buf_.data() + off, n - off);
      if (!ValidHeader(h, table_) || (hs == 12 && streamFilter_ != -1 && h.StreamId != streamFilter_)) {
        ++off;
        continue;
      }
      const bool audio = h.Type == 8 && h.Csid == audioCs_ &&
                         (audioFormat_ == 0 || (h.Payload && h.Payload[0] == audioFormat_));
      const bool video = h.Type == 9 && h.Csid == videoCs_ &&
                         (videoCodec_ == 0 || (h.Payload && (h.Payload[0] & 0x0f) == videoCodec_));
      const bool setSize = h.Type == 1 && h.Length == 4;
      if (!audio && !video && !setSize) {
        ++off;
        continue;
      }
      const size_t held = n - off - hs;
      if (setSize && h.Timestamp == 0) {
        if (held >= 4) chunkSize_ = UsableChunkSize(Be32(buf_.data() + off + hs));
        off += hs + std::min<size_t>(4, held);
        continue;
      }
      const bool ends = (audioCs_ && videoCs_) || (audioCs_ && !videoCs_ && h.Type == 8) ||
                        (videoCs_ && !audioCs_ && h.Type == 9);
      if (ends) {
        Consume(off);
        return true;
      }
      off += hs + std::min<size_t>({h.Length, chunkSize_, held});
    }
    Consume(std::min(off, n));
    if (!whole) return false;
    uint8_t flag;
    if (!ReadFlag(flag)) return false;
    if (flag == kGap) buf_.clear();
  }
}

TFlvBuilder::TResult TFlvBuilder::Run() {
  const std::string header = flv::FileHeader();
  WriteAt(0, header.data(), header.size());
  outEnd_ = int64_t(header.size());
  fseeko(src_, 0, SEEK_END);
  const int64_t total = ftello(src_);
  std::rewind(src_);
  if (counters_.TotalBytes) *counters_.TotalBytes = int32_t(total);
  if (!StartUp()) {
    std::fflush(out_);
    return NoStart;
  }

  auto clearPending = [this] {
    for (TSlot& s : table_) s.Remaining = s.Pending = 0;
  };
  // After a bad header: the next record's flag, whatever it holds, and a resynchronisation.
  auto recover = [&]() -> bool {
    for (;;) {
      clearPending();
      uint8_t flag;
      if (!ReadFlag(flag) || !Resync()) return false;
      if (Process() == Done) return true;
    }
  };
  bool going = Process() == Done || recover();
  while (going) {
    uint8_t flag;
    if (!ReadFlag(flag)) break;
    bool whole = true;
    if (flag & kGap) {
      buf_.clear();
      clearPending();
      if (!Resync()) break;
    } else {
      whole = AppendRecord();
    }
    SetDisposed();
    going = (Process() == Done || recover()) && whole;
  }

  if (counters_.DisposedBytes) *counters_.DisposedBytes = int32_t(total);
  const uint8_t flags = uint8_t((audioCs_ ? 4 : 0) | (videoCs_ ? 1 : 0));
  WriteAt(4, &flags, 1);
  std::fflush(out_);
  if (counters_.MadeBytes) *counters_.MadeBytes = int32_t(outEnd_);
  return Built;
}

}  // namespace zqflv
