#include "libs/rtmprecord/FlvRebuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "libs/rtmprecord/RtmpDechunk.h"
#include "outside/keplin/FlvTags.h"

namespace ravelin {

namespace {


// A file read at positions.
class TReader {
 public:
  explicit TReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  bool Read(uint64_t off, uint32_t len, std::string& out) {
    out.resize(len);
    size_t got = 0;
    while (got < len) {
      const ssize_t r = ::pread(fd_, out.data() + got, len - got, off_t(off + got));
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }

 private:
  int fd_;
};

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

bool Put(std::FILE* f, const char* d, size_t n, int64_t& count) {
  if (n && std::fwrite(d, 1, n, f) != n) return false;
  count += int64_t(n);
  return true;
}

// Undoes chunked transfer coding across segment cuts: chunk-size line, data, CR LF, ...
class TChunkedDecoder {
 public:
  // Appends the data bytes of in to out; false once the coding is broken.
  bool Feed(const char* in, size_t n, std::string& out) {
    for (size_t i = 0; i < n;) {
      const char c = in[i];
      switch (state_) {
        case Size:
          if (std::isxdigit(static_cast<unsigned char>(c))) {
            if (left_ > 0x0fffffff) return false;
            left_ = left_ * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
            ++i;
          } else {
            state_ = Line;
          }
          break;
        case Line:  // chunk extensions up to LF
          if (c == '\n') state_ = left_ ? Data : Done;
          ++i;
          break;
        case Data: {
          const size_t take = std::min<uint64_t>(left_, n - i);
          out.append(in + i, take);
          i += take;
          left_ -= take;
          if (!left_) state_ = DataEnd;
          break;
        }
        case DataEnd:  // CR LF after the data
          if (c == '\n') state_ = Size;
          else if (c != '\r') return false;
          ++i;
          break;
        case Done:
          return true;
      }
    }
    return true;
  }

 private:
  enum { Size, Line, Data, DataEnd, Done } state_ = Size;
  uint64_t left_ = 0;
};

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

}  // namespace

TJoinResult RebuildHttpBody(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                            const std::string& outPath) {
  TJoinResult r;
  TReader in(dataPath);
  if (!in.Ok()) return r;
  TFile out(std::fopen(outPath.c_str(), "wb"));
  if (!out) return r;
  TStreamJoiner joiner;
  TChunkedDecoder chunks;
  bool chunked = false, first = true;
  std::string payload, decoded;
  for (const TIndexEntry& e : entries) {
    if (!e.Length) continue;
    if (!in.Read(e.Offset, e.Length, payload)) return r;
    uint32_t skip = 0;
    const auto place = joiner.Place(e.Sequence, e.Length, skip);
    if (place == TStreamJoiner::Duplicate) continue;
    if (place == TStreamJoiner::Gap) r.Gap = true;
    const char* d = payload.data() + skip;
    size_t n = payload.size() - skip;
    if (first) {
      first = false;
      if (StartsWith(payload, "HTTP/")) continue;  // the reply header alone
      chunked = StartsWith(payload, "2000\r\n");
    }
    if (chunked) {
      decoded.clear();
      if (!chunks.Feed(d, n, decoded)) chunked = false;  // not chunked after all: keep the bytes
      else {
        d = decoded.data();
        n = decoded.size();
      }
    }
    if (!Put(out.get(), d, n, r.Written)) return r;
  }
  if (std::fflush(out.get()) != 0) return r;
  out.reset();
  // Six bytes before an FLV header (a server's own prefix) are cut off.
  std::string head;
  TReader check(outPath);
  if (r.Written > 9 && check.Read(0, 9, head) && head.compare(6, 3, "FLV") == 0) {
    const std::string tmp = outPath + ".1.flv";
    {
      std::ifstream src(outPath, std::ios::binary);
      std::ofstream dst(tmp, std::ios::binary | std::ios::trunc);
      src.seekg(6);
      dst << src.rdbuf();
      if (!dst) return r;
    }
    if (std::rename(tmp.c_str(), outPath.c_str()) != 0) return r;
    r.Written -= 6;
  }
  r.Ok = true;
  return r;
}

TJoinResult JoinTcpStream(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                          const std::string& outPath) {
  TJoinResult r;
  TReader in(dataPath);
  if (!in.Ok()) return r;
  TFile out(std::fopen(outPath.c_str(), "wb"));
  if (!out) return r;
  TStreamJoiner joiner;
  std::string payload;
  for (const TIndexEntry& e : entries) {
    // The payload length stands twice; an entry whose two lengths disagree is not used.
    if (!e.Length || (e.PacketLength != 0 && e.PacketLength - 40 != e.Length)) continue;
    uint32_t skip = 0;
    const auto place = joiner.Place(e.Sequence, e.Length, skip);
    if (place == TStreamJoiner::Duplicate) continue;
    if (place == TStreamJoiner::Gap) {
      r.Gap = true;
      break;
    }
    if (!in.Read(e.Offset, e.Length, payload)) return r;
    if (!Put(out.get(), payload.data() + skip, payload.size() - skip, r.Written)) return r;
  }
  r.Ok = std::fflush(out.get()) == 0;
  return r;
}

namespace {

// Writes the messages of the stream as FLV tags.
class TFlvOut {
 public:
  explicit TFlvOut(std::string& out) : out_(out) {}
  void Header() {
    if (!header_) out_ += flv::FileHeader();
    header_ = true;
  }
  void Message(const TRtmpMessage& m) {
    if (m.Type == flv::kAudio || m.Type == flv::kVideo) {
      if (m.Length) Tag(m.Type, m.Timestamp, m.Body, m.Length);
    } else if (m.Type == flv::kScript) {
      // "@setDataFrame" names the data frame a publisher sets; the file keeps the frame alone.
      static const uint8_t kSet[] = {2, 0, 13, '@', 's', 'e', 't', 'D', 'a', 't', 'a', 'F', 'r', 'a', 'm', 'e'};
      const uint8_t* b = m.Body;
      size_t n = m.Length;
      if (n > sizeof kSet && std::memcmp(b, kSet, sizeof kSet) == 0) {
        b += sizeof kSet;
        n -= sizeof kSet;
      }
      if (n) Tag(flv::kScript, m.Timestamp, b, n);
    } else if (m.Type == 22) {
      Aggregate(m);
    }
  }
  int Tags() const { return tags_; }

 private:
  void Tag(uint8_t type, uint32_t ts, const uint8_t* d, size_t n) {
    Header();
    out_ += flv::Tag(type, ts, reinterpret_cast<const char*>(d), uint32_t(n));
    ++tags_;
  }
  // An aggregate message holds FLV tags (11-byte header, data, previous tag size) whose times
  // are relative to the first one; they become tags at the message's time.
  void Aggregate(const TRtmpMessage& m) {
    size_t p = 0;
    bool first = true;
    uint32_t base = 0;
    while (p + flv::kTagHeaderSize <= m.Length) {
      const uint8_t* h = m.Body + p;
      const uint32_t size = flv::Be24(h + 1);
      const uint32_t ts = flv::Be24(h + 4) | (uint32_t(h[7]) << 24);
      if (p + flv::kTagHeaderSize + size > m.Length) break;
      if (first) base = ts;
      first = false;
      const uint8_t type = h[0] & 0x1f;
      if (type == flv::kAudio || type == flv::kVideo || type == flv::kScript)
        Tag(type, m.Timestamp + (ts - base), h + flv::kTagHeaderSize, size);
      p += flv::kTagHeaderSize + size + 4;
    }
  }

  std::string& out_;
  bool header_ = false;
  int tags_ = 0;
};

size_t Find(const std::string& s, const void* pat, size_t n, size_t limit) {
  const std::string_view v(s.data(), std::min(limit, s.size()));
  const size_t p = v.find(std::string_view(static_cast<const char*>(pat), n));
  return p;
}

}  // namespace

TFlvResult RtmpBytesToFlv(const std::string& stream, std::string& flv) {
  TFlvResult r;
  flv.clear();
  // The start is searched in the first block, as large as the stream allows.
  const size_t block = stream.size() > 102400 ? 102400 : stream.size() > 10240 ? 10240 : 1024;
  static const uint8_t kSetChunkSize[] = {2, 0, 0, 0, 0, 0, 4, 1};
  size_t start = Find(stream, kSetChunkSize, sizeof kSetChunkSize, block);
  const bool found = start != std::string::npos;
  if (!found) {
    const size_t meta = Find(stream, "onMetaData", 10, block);
    // 12 bytes of chunk header and 3 of string marker and length stand before the name; a
    // publisher's "@setDataFrame" string may come between the header and the name.
    static const uint8_t kSet[] = {2, 0, 13, '@', 's', 'e', 't', 'D', 'a', 't', 'a', 'F', 'r', 'a', 'm', 'e'};
    start = 0;
    if (meta != std::string::npos && meta >= 31 && stream.compare(meta - 19, 16, reinterpret_cast<const char*>(kSet), 16) == 0)
      start = meta - 31;
    else if (meta != std::string::npos && meta >= 15)
      start = meta - 15;
  }
  // Without a Set Chunk Size the size is guessed: a guess is right when the stream reads to its
  // end without a broken header and the FLV holds more than a tenth of it; otherwise the guess
  // that gave the most tags is kept.
  static const uint32_t kTries[] = {128, 4096, 1024, 2048, 512};
  std::string best;
  for (uint32_t size : kTries) {
    std::string out;
    TFlvOut writer(out);
    writer.Header();
    TRtmpDechunker dechunker([&writer](const TRtmpMessage& m) { writer.Message(m); }, size);
    dechunker.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + start, stream.size() - start);
    const bool clean = !dechunker.Failed() && dechunker.Pending() == 0;
    if (found || (clean && out.size() * 10 > stream.size()) || writer.Tags() > r.Tags || best.empty()) {
      r.Tags = writer.Tags();
      r.ChunkSize = dechunker.ChunkSize();
      best = std::move(out);
      if (found || (clean && best.size() * 10 > stream.size())) break;
    }
  }
  flv = std::move(best);
  r.Bytes = int64_t(flv.size());
  r.Ok = true;
  return r;
}

TFlvResult RtmpStreamToFlv(const std::string& streamPath, const std::string& flvPath) {
  TFlvResult r;
  std::ifstream in(streamPath, std::ios::binary);
  if (!in) return r;
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string flv;
  r = RtmpBytesToFlv(stream, flv);
  TFile out(std::fopen(flvPath.c_str(), "wb"));
  if (!out) return TFlvResult{};
  int64_t n = 0;
  if (!Put(out.get(), flv.data(), flv.size(), n) || std::fflush(out.get()) != 0) return TFlvResult{};
  return r;
}

}  // namespace ravelin

namespace ravelin {

int DataFileKind(const std::string& dataPath) {
  TReader in(dataPath);
  std::string h;
  if (!in.Ok() || !in.Read(0, 5, h) || h.compare(0, 3, "BRD") != 0) return -1;
  return static_cast<unsigned char>(h[3]);
}

std::vector<TIndexEntry> ReadSortedIndex(const std::string& indexPath) {
  std::ifstream in(indexPath, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto e = ParseIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  SortBySequence(e);
  return e;
}

TRecordingResult RebuildRtmpRecording(const std::string& dataPath, const std::string& indexPath,
                                      const std::string& outPath) {
  TRecordingResult r;
  if (DataFileKind(dataPath) != 1) {
    r.Error = "not an RTMP recording: " + dataPath;
    return r;
  }
  const auto entries = ReadSortedIndex(indexPath);
  if (entries.size() < 2) {
    r.Error = "the index holds fewer than two entries: " + indexPath;
    return r;
  }
  const std::string tmp = outPath + ".tmp";
  const TJoinResult joined = JoinTcpStream(dataPath, entries, tmp);
  r.Gap = joined.Gap;
  if (!joined.Ok || joined.Written < 1024) {
    std::remove(tmp.c_str());
    r.Error = joined.Ok ? "the recorded stream is shorter than 1024 bytes" : "the recorded stream cannot be read";
    return r;
  }
  r.Flv = RtmpStreamToFlv(tmp, outPath);
  std::remove(tmp.c_str());
  r.Ok = r.Flv.Ok;
  if (!r.Ok) r.Error = "the FLV file cannot be written: " + outPath;
  return r;
}

}  // namespace ravelin
