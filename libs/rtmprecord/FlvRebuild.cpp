#include "libs/rtmprecord/FlvRebuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "libs/flv/FlvTags.h"
#include "libs/rtmprecord/BlockWriter.h"
#include "libs/rtmprecord/RtmpDechunk.h"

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
  // Segments are mostly read in the order they were written: reads go through a window of the
  // file that is read ahead in blocks.
  bool Read(uint64_t off, uint32_t len, std::string& out) {
    out.resize(len);
    return ReadInto(off, len, out.data());
  }
  // len bytes at off, valid until the next read: a view of the window, or of spare for a read
  // of a window or more. False when the file does not hold them.
  bool View(uint64_t off, uint32_t len, std::string_view& out, std::string& spare) {
    if (len >= kWindow) {
      if (!Read(off, len, spare)) return false;
      out = spare;
      return true;
    }
    if (!Fill(off, len)) return false;
    out = std::string_view(window_.data() + (off - start_), len);
    return true;
  }
  bool ReadInto(uint64_t off, size_t len, char* to) {
    // A read of a whole window or more goes straight to the caller's buffer.
    if (len >= kWindow) return ReadAt(off, to, len);
    if (!Fill(off, len)) return false;
    std::memcpy(to, window_.data() + (off - start_), len);
    return true;
  }

 private:
  static constexpr size_t kWindow = 1 << 20;
  // Makes the window hold len bytes at off (len below the window's size).
  bool Fill(uint64_t off, size_t len) {
    if (off >= start_ && off + len <= start_ + window_.size()) return true;
    window_.resize(kWindow);
    const ssize_t got = Pread(off, window_.data(), kWindow);
    window_.resize(got > 0 ? size_t(got) : 0);
    start_ = off;
    return window_.size() >= len;
  }
  ssize_t Pread(uint64_t off, char* to, size_t len) {
    size_t got = 0;
    while (got < len) {
      const ssize_t r = ::pread(fd_, to + got, len - got, off_t(off + got));
      if (r < 0) return -1;
      if (r == 0) break;
      got += size_t(r);
    }
    return ssize_t(got);
  }
  bool ReadAt(uint64_t off, char* to, size_t len) { return Pread(off, to, len) == ssize_t(len); }

  int fd_;
  std::string window_;
  uint64_t start_ = 0;
};

// Output files of the rebuild are written in blocks of this size.
constexpr size_t kWriteBlock = 256 * 1024;

// The writer thread of the rebuilds' output files: one for all, so that the blocks of one file
// are used again for the next instead of being taken fresh from the system each time.
TBlockWriter& OutputWriter() {
  static TBlockWriter writer;
  return writer;
}

// An output file of the rebuild, written in blocks of kWriteBlock by the output writer thread:
// reading and converting the stream go on while the kernel takes the blocks written.
class TOutFile {
 public:
  explicit TOutFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
        block_(TBlockWriter::TBlock::WithCapacity(kWriteBlock)) {}
  ~TOutFile() { reset(); }
  TOutFile(const TOutFile&) = delete;
  TOutFile& operator=(const TOutFile&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  // Appends n bytes; false once a write failed.
  bool Write(const char* d, size_t n) {
    while (n) {
      if (!block_.Room()) HandOver(block_, kWriteBlock);
      const size_t take = std::min(n, block_.Room());
      block_.Append(d, take);
      d += take;
      n -= take;
    }
    return !set_.Failed();
  }
  // Appends the bytes of s, which is handed over as it is (not copied) and comes back empty
  // with room for about as many.
  bool WriteAll(std::string& s) {
    if (s.empty()) return !set_.Failed();
    if (!block_.Empty()) HandOver(block_, kWriteBlock);
    TBlockWriter::TBlock b;
    b.Capacity = s.capacity();
    b.Bytes.swap(s);
    HandOver(b, b.Capacity);
    s.swap(b.Bytes);
    return !set_.Failed();
  }
  // Waits until every byte appended is in the file; false when a write failed.
  bool Flush() {
    if (fd_ < 0) return false;
    HandOver(block_, kWriteBlock);
    return writer_.Wait(set_);
  }
  // Flushes and closes the file.
  void reset() {
    if (fd_ < 0) return;
    Flush();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  // Hands b over to be written next and gives it a new buffer of the capacity.
  void HandOver(TBlockWriter::TBlock& b, size_t capacity) {
    if (b.Empty()) return;
    const size_t n = b.Size();
    writer_.Write(set_, fd_, at_, b);
    at_ += n;
    b = writer_.Take(capacity);
  }

  TBlockWriter& writer_ = OutputWriter();
  TBlockWriter::TFileSet set_;
  int fd_;
  uint64_t at_ = 0;
  TBlockWriter::TBlock block_;
};

bool Put(TOutFile& f, const char* d, size_t n, int64_t& count) {
  if (n && !f.Write(d, n)) return false;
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

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

TJoinResult RebuildHttpBody(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                            const std::string& outPath) {
  TJoinResult r;
  TReader in(dataPath);
  if (!in.Ok()) return r;
  TOutFile out(outPath);
  if (!out) return r;
  TStreamJoiner joiner;
  TChunkedDecoder chunks;
  bool chunked = false, first = true;
  std::string spare, decoded;
  std::string_view payload;
  // Six bytes before an FLV header (a server's own prefix) are cut off: the body's first ten
  // bytes are held back until that is known, so that the file is written once.
  constexpr size_t kHead = 10;
  std::string head;
  bool headWritten = false;
  auto writeHead = [&] {
    headWritten = true;
    const size_t cut = head.size() >= kHead && head.compare(6, 3, "FLV") == 0 ? 6 : 0;
    return Put(out, head.data() + cut, head.size() - cut, r.Written);
  };
  auto write = [&](const char* d, size_t n) {
    if (!headWritten) {
      const size_t take = std::min(n, kHead - head.size());
      head.append(d, take);
      d += take;
      n -= take;
      if (head.size() < kHead) return true;
      if (!writeHead()) return false;
    }
    return Put(out, d, n, r.Written);
  };
  for (const TIndexEntry& e : entries) {
    if (!e.Length) continue;
    if (!in.View(e.Offset, e.Length, payload, spare)) return r;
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
    if (!write(d, n)) return r;
  }
  if (!headWritten && !writeHead()) return r;
  if (!out.Flush()) return r;
  r.Ok = true;
  return r;
}

namespace {

// Where the bytes of a recording's server stream lie in its data file, in stream order: the new
// part of every segment that extends the stream, up to the first gap. Segments that follow one
// another in the data file as well make one piece, so a stream captured in order is one piece.
struct TStreamPlan {
  struct TPiece {
    uint64_t Stream = 0;  // position in the stream
    uint64_t Data = 0;    // position in the data file
    uint64_t Length = 0;
  };
  std::vector<TPiece> Pieces;
  uint64_t Size = 0;
  bool Gap = false;
};

TStreamPlan PlanTcpStream(const std::vector<TIndexEntry>& entries) {
  TStreamPlan plan;
  TStreamJoiner joiner;
  for (const TIndexEntry& e : entries) {
    if (!e.Length || !PayloadFitsPacket(e)) continue;
    uint32_t skip = 0;
    const auto place = joiner.Place(e.Sequence, e.Length, skip);
    if (place == TStreamJoiner::Duplicate) continue;
    if (place == TStreamJoiner::Gap) {
      plan.Gap = true;
      break;
    }
    const uint64_t data = uint64_t(e.Offset) + skip, length = e.Length - skip;
    if (!plan.Pieces.empty() && plan.Pieces.back().Data + plan.Pieces.back().Length == data)
      plan.Pieces.back().Length += length;
    else
      plan.Pieces.push_back({plan.Size, data, length});
    plan.Size += length;
  }
  return plan;
}

// The server stream of a recording read at stream positions, straight from its data file.
class TJoinedStream {
 public:
  TJoinedStream(const std::string& dataPath, const std::vector<TIndexEntry>& entries)
      : in_(dataPath), plan_(PlanTcpStream(entries)) {}
  bool Ok() const { return in_.Ok(); }
  uint64_t Size() const { return plan_.Size; }
  bool Gap() const { return plan_.Gap; }
  // len bytes from stream position off; false when the data file does not hold them.
  bool Read(uint64_t off, uint32_t len, std::string& out) {
    if (off + len > plan_.Size) return false;
    out.resize(len);
    auto p = std::upper_bound(plan_.Pieces.begin(), plan_.Pieces.end(), off,
                              [](uint64_t o, const TStreamPlan::TPiece& x) { return o < x.Stream; });
    for (size_t done = 0; done < len; ++p) {
      const TStreamPlan::TPiece& piece = *(p - 1);
      const uint64_t at = off + done - piece.Stream;
      const size_t take = size_t(std::min<uint64_t>(piece.Length - at, len - done));
      if (!in_.ReadInto(piece.Data + at, take, out.data() + done)) return false;
      done += take;
    }
    return true;
  }

 private:
  TReader in_;
  TStreamPlan plan_;
};

// A file read at positions, with its size.
class TPlainStream {
 public:
  explicit TPlainStream(const std::string& path) : in_(path) {
    struct stat st {};
    if (in_.Ok() && ::stat(path.c_str(), &st) == 0) size_ = uint64_t(st.st_size);
    else ok_ = false;
  }
  bool Ok() const { return ok_; }
  uint64_t Size() const { return size_; }
  bool Read(uint64_t off, uint32_t len, std::string& out) { return in_.Read(off, len, out); }

 private:
  TReader in_;
  uint64_t size_ = 0;
  bool ok_ = true;
};

}  // namespace

TJoinResult JoinTcpStream(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                          const std::string& outPath) {
  TJoinResult r;
  TJoinedStream in(dataPath, entries);
  if (!in.Ok()) return r;
  TOutFile out(outPath);
  if (!out) return r;
  r.Gap = in.Gap();
  constexpr uint32_t kBlock = 1 << 20;
  std::string block;
  for (uint64_t off = 0; off < in.Size(); off += kBlock) {
    const uint32_t n = uint32_t(std::min<uint64_t>(kBlock, in.Size() - off));
    if (!in.Read(off, n, block) || !Put(out, block.data(), n, r.Written)) return r;
  }
  r.Ok = out.Flush();
  return r;
}

namespace {

// A data message whose first value is the name of a session notice.
bool IsSessionNotice(const uint8_t* b, size_t n) {
  static const std::string_view kNames[] = {"|RtmpSampleAccess", "onPlayStatus"};
  if (n < 3 || b[0] != 2) return false;
  const size_t len = (size_t(b[1]) << 8) | b[2];
  if (len > n - 3) return false;
  const std::string_view name(reinterpret_cast<const char*>(b + 3), len);
  for (std::string_view k : kNames)
    if (name == k) return true;
  return false;
}

// Writes the messages of the stream as FLV tags.
class TFlvOut {
 public:
  // The tags go to out; with a file they are written out whenever out holds a block, so a
  // conversion keeps only a block in memory.
  explicit TFlvOut(std::string& out, TOutFile* file = nullptr) : out_(out), file_(file) {}
  ~TFlvOut() { Flush(); }
  // Writes what out holds to the file; false when the file refused it.
  bool Flush() {
    if (file_ && !out_.empty()) {
      written_ += out_.size();
      ok_ = file_->WriteAll(out_) && ok_;
    }
    return ok_;
  }
  // FLV bytes made so far.
  uint64_t Bytes() const { return written_ + out_.size(); }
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
      // The server's own notices on the data channel ("|RtmpSampleAccess", "onPlayStatus")
      // tell the player about the session, not about the media: a file keeps none of them
      // (players choke on a status tag at time 0 after the last frame).
      if (n && !IsSessionNotice(b, n)) Tag(flv::kScript, m.Timestamp, b, n);
    } else if (m.Type == 22) {
      Aggregate(m);
    }
  }
  int Tags() const { return tags_; }

 private:
  void Tag(uint8_t type, uint32_t ts, const uint8_t* d, size_t n) {
    Header();
    flv::AppendTag(out_, type, ts, reinterpret_cast<const char*>(d), uint32_t(n));
    ++tags_;
    if (out_.size() >= kBlock) Flush();
  }
  static constexpr size_t kBlock = 1 << 20;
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
  TOutFile* file_;
  bool header_ = false, ok_ = true;
  uint64_t written_ = 0;
  int tags_ = 0;
};

size_t Find(const std::string& s, const void* pat, size_t n, size_t limit) {
  const std::string_view v(s.data(), std::min(limit, s.size()));
  const size_t p = v.find(std::string_view(static_cast<const char*>(pat), n));
  return p;
}

// Where the conversion starts in a stream whose first bytes are head: at the first Set Chunk Size
// message (found), else 15 bytes before the first "onMetaData" (31 when a publisher's
// "@setDataFrame" stands before the name), else at 0.
size_t FlvStart(const std::string& head, bool& found) {
  static const uint8_t kSetChunkSize[] = {2, 0, 0, 0, 0, 0, 4, 1};
  size_t start = Find(head, kSetChunkSize, sizeof kSetChunkSize, head.size());
  found = start != std::string::npos;
  if (found) return start;
  const size_t meta = Find(head, "onMetaData", 10, head.size());
  // 12 bytes of chunk header and 3 of string marker and length stand before the name; a
  // publisher's "@setDataFrame" string may come between the header and the name.
  static const uint8_t kSet[] = {2, 0, 13, '@', 's', 'e', 't', 'D', 'a', 't', 'a', 'F', 'r', 'a', 'm', 'e'};
  if (meta != std::string::npos && meta >= 31 && head.compare(meta - 19, 16, reinterpret_cast<const char*>(kSet), 16) == 0)
    return meta - 31;
  if (meta != std::string::npos && meta >= 15) return meta - 15;
  return 0;
}

// The first block, where the start is searched: as large as the stream allows.
size_t StartBlock(uint64_t streamSize) { return streamSize > 102400 ? 102400 : streamSize > 10240 ? 10240 : 1024; }

// The chunk sizes tried: without a Set Chunk Size the size is guessed. A guess is right when the
// stream reads to its end without a broken header and the FLV holds more than a tenth of it;
// otherwise the guess that gave the most tags is kept.
constexpr uint32_t kChunkSizeTries[] = {128, 4096, 1024, 2048, 512};

struct TTry {
  int Tags = 0;
  uint64_t Bytes = 0;
  uint32_t ChunkSize = 0;
  bool Clean = false;
};

// One conversion with a chunk size: feed(dechunker) hands it the stream from the start on.
template <typename Feed>
TTry ConvertOnce(uint32_t chunkSize, std::string& out, TOutFile* file, Feed&& feed) {
  TFlvOut writer(out, file);
  writer.Header();
  TRtmpDechunker dechunker([&writer](const TRtmpMessage& m) { writer.Message(m); }, chunkSize);
  feed(dechunker);
  TTry t;
  t.Clean = !dechunker.Failed() && dechunker.Pending() == 0 && writer.Flush();
  t.Tags = writer.Tags();
  t.Bytes = writer.Bytes();
  t.ChunkSize = dechunker.ChunkSize();
  return t;
}

bool GoodGuess(bool found, const TTry& t, uint64_t streamSize) { return found || (t.Clean && t.Bytes * 10 > streamSize); }

}  // namespace

TFlvResult RtmpBytesToFlv(const std::string& stream, std::string& flv) {
  TFlvResult r;
  flv.clear();
  bool found = false;
  const size_t start = FlvStart(stream.substr(0, StartBlock(stream.size())), found);
  std::string best;
  bool have = false;
  for (uint32_t size : kChunkSizeTries) {
    std::string out;
    const TTry t = ConvertOnce(size, out, nullptr, [&](TRtmpDechunker& d) {
      d.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + start, stream.size() - start);
    });
    const bool good = GoodGuess(found, t, stream.size());
    if (good || t.Tags > r.Tags || !have) {
      have = true;
      r.Tags = t.Tags;
      r.ChunkSize = t.ChunkSize;
      best = std::move(out);
    }
    if (good) break;
  }
  flv = std::move(best);
  r.Bytes = int64_t(flv.size());
  r.Ok = true;
  return r;
}

namespace {

// The conversion of a stream read through in (TPlainStream or TJoinedStream) into flvPath.
template <typename Stream>
TFlvResult StreamToFlv(Stream& in, const std::string& flvPath) {
  // The stream is read in blocks and the FLV written in blocks: a long recording needs no more
  // memory than a short one.
  TFlvResult r;
  if (!in.Ok()) return r;
  const uint64_t size = in.Size();
  std::string head;
  const size_t headSize = std::min<uint64_t>(StartBlock(size), size);
  if (!in.Read(0, uint32_t(headSize), head)) return r;
  bool found = false;
  const size_t start = FlvStart(head, found);
  const std::string trial = flvPath + ".part";
  bool have = false;
  for (uint32_t chunkSize : kChunkSizeTries) {
    TOutFile out(trial);
    if (!out) return TFlvResult{};
    std::string buffer;
    bool readOk = true;
    const TTry t = ConvertOnce(chunkSize, buffer, &out, [&](TRtmpDechunker& d) {
      constexpr uint64_t kReadBlock = 1 << 20;
      std::string block;
      for (uint64_t off = start; off < size && !d.Failed(); off += kReadBlock) {
        const uint32_t n = uint32_t(std::min(kReadBlock, size - off));
        if (!in.Read(off, n, block)) {
          readOk = false;
          return;
        }
        d.Feed(reinterpret_cast<const uint8_t*>(block.data()), block.size());
      }
    });
    const bool written = out.Flush();
    out.reset();
    if (!readOk || !written) {
      std::remove(trial.c_str());
      return TFlvResult{};
    }
    const bool good = GoodGuess(found, t, size);
    if (good || t.Tags > r.Tags || !have) {
      if (std::rename(trial.c_str(), flvPath.c_str()) != 0) {
        std::remove(trial.c_str());
        return TFlvResult{};
      }
      have = true;
      r.Tags = t.Tags;
      r.ChunkSize = t.ChunkSize;
      r.Bytes = int64_t(t.Bytes);
    } else {
      std::remove(trial.c_str());
    }
    if (good) break;
  }
  r.Ok = have;
  return r;
}

}  // namespace

TFlvResult RtmpStreamToFlv(const std::string& streamPath, const std::string& flvPath) {
  TPlainStream in(streamPath);
  return StreamToFlv(in, flvPath);
}

TFlvResult RtmpRecordingToFlv(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                              const std::string& flvPath) {
  TJoinedStream in(dataPath, entries);
  return StreamToFlv(in, flvPath);
}

TJoinResult PlanJoin(const std::vector<TIndexEntry>& entries) {
  const TStreamPlan plan = PlanTcpStream(entries);
  TJoinResult r;
  r.Ok = true;
  r.Gap = plan.Gap;
  r.Written = int64_t(plan.Size);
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
  // Read in blocks of whole entries: only the entries themselves are kept.
  std::vector<TIndexEntry> e;
  std::string block(kIndexEntrySize * 4096, '\0');
  for (;;) {
    in.read(block.data(), std::streamsize(block.size()));
    const size_t got = size_t(in.gcount());
    if (!got) break;
    const auto part = ParseIndex(reinterpret_cast<const uint8_t*>(block.data()), got);
    e.insert(e.end(), part.begin(), part.end());
    if (got < block.size()) break;
  }
  SortBySequence(e);
  return e;
}

TRecordingResult RebuildRtmpRecording(const std::string& dataPath, const std::string& indexPath,
                                      const std::string& outPath, TStreamPass pass) {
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
  if (pass == TStreamPass::FromDataFile) {
    const TJoinResult joined = PlanJoin(entries);
    r.Gap = joined.Gap;
    if (joined.Written < 1024) {
      r.Error = "the recorded stream is shorter than 1024 bytes";
      return r;
    }
    r.Flv = RtmpRecordingToFlv(dataPath, entries, outPath);
    r.Ok = r.Flv.Ok;
    if (!r.Ok) r.Error = "the FLV file cannot be written: " + outPath;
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
