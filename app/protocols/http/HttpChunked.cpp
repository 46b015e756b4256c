/*
 * Decodes a chunked body with a state machine that keeps its place between calls, so a block may
 * end anywhere, even inside a size line. Feed goes from size line to data to data end and back,
 * until a size of 0 leads to the trailer and its empty line. Chunk data goes straight to the sink,
 * while the other parts are gathered in line_ until their line feed. Done and Failed are final: no
 * later call leaves them.
 */
#include "app/protocols/http/HttpChunked.h"

#include <algorithm>
#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The line without its final carriage return.
std::string_view LineText(const std::string& line) {
  std::string_view s(line);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

THttpChunkDecoder::Result THttpChunkDecoder::State() const {
  if (phase_ == Phase::Done) return Result::Done;
  if (phase_ == Phase::Failed) return Result::Error;
  return Result::More;
}

THttpChunkDecoder::Result THttpChunkDecoder::Fail(std::string why) {
  phase_ = Phase::Failed;
  error_ = std::move(why);
  line_.clear();
  return Result::Error;
}

// "1a2b;name=value": the size, then extensions (ignored) after optional blanks.
bool THttpChunkDecoder::TakeSizeLine() {
  const std::string_view s = LineText(line_);
  size_t i = 0;
  uint64_t size = 0;
  while (i < s.size() && HexDigit(s[i]) >= 0) {
    // Tested before the digit is added, so a 16th digit fails and size cannot overflow; leading
    // zeros count too. "1a" gives 1 * 16 + 10 = 26.
    if (static_cast<int>(i) >= kMaxSizeDigits) {
      Fail("chunk size too large");
      return false;
    }
    size = size * 16 + static_cast<uint64_t>(HexDigit(s[i]));
    ++i;
  }
  if (i == 0) {
    Fail("bad chunk size line");
    return false;
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] != ';') {
    Fail("bad chunk size line");
    return false;
  }
  line_.clear();
  left_ = size;
  phase_ = size == 0 ? Phase::Trailer : Phase::Data;
  return true;
}

// A line such as "x\n" fits the two-byte limit in Feed, so the text itself must still prove empty
// here.
bool THttpChunkDecoder::TakeDataEnd() {
  if (!LineText(line_).empty()) {
    Fail("chunk data longer than its size");
    return false;
  }
  line_.clear();
  phase_ = Phase::SizeLine;
  return true;
}

THttpChunkDecoder::Result THttpChunkDecoder::Feed(const char* data, size_t len, IHttpChunkSink& sink, size_t* used) {
  size_t at = 0;
  const auto finish = [&](Result r) {
    if (used) *used = at;
    return r;
  };
  while (at < len) {
    switch (phase_) {
      case Phase::Done:
      case Phase::Failed:
        return finish(State());
      case Phase::Data: {
        // Compared in 64 bits, since a chunk may exceed size_t. With 10 bytes left and 4 in the
        // block, 4 are passed on and left_ becomes 6.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, len - at));
        sink.ChunkData(data + at, n);
        at += n;
        left_ -= n;
        if (left_ == 0) phase_ = Phase::DataEnd;
        break;
      }
      case Phase::SizeLine:
      case Phase::DataEnd:
      case Phase::Trailer: {
        const char* lf = static_cast<const char*>(memchr(data + at, '\n', len - at));
        const size_t take = lf ? static_cast<size_t>(lf - (data + at)) : len - at;
        const size_t limit = phase_ == Phase::DataEnd ? 2 : kMaxLineBytes;
        // Checked before appending, so line_ stays bounded even if no line feed ever comes.
        if (line_.size() + take + (lf ? 1 : 0) > limit)
          return finish(Fail(phase_ == Phase::SizeLine  ? "chunk size line too long"
                             : phase_ == Phase::Trailer ? "chunk trailer line too long"
                                                        : "chunk data longer than its size"));
        if (phase_ == Phase::Trailer) {
          trailerBytes_ += take + (lf ? 1 : 0);
          if (trailerBytes_ > kMaxTrailerBytes) return finish(Fail("chunk trailer too large"));
        }
        line_.append(data + at, take);
        at += take;
        // The block is used up; the partial line waits in line_ for the next call.
        if (!lf) break;
        ++at;  // the line feed
        if (phase_ == Phase::SizeLine) {
          if (!TakeSizeLine()) return finish(Result::Error);
        } else if (phase_ == Phase::DataEnd) {
          if (!TakeDataEnd()) return finish(Result::Error);
        } else {
          const bool last = LineText(line_).empty();
          line_.clear();
          if (last) {
            phase_ = Phase::Done;
            return finish(Result::Done);
          }
        }
        break;
      }
    }
  }
  return finish(State());
}
