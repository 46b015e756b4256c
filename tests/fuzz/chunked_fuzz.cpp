// The chunked body decoder gets a server's framing. Input: byte 0 picks the piece size (0 =
// everything at once), the rest is the body. Whatever the bytes: no crash, the data handed on is
// never more than what came, the result does not depend on how the body was cut, and nothing is
// taken after the decoder has finished or failed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/protocols/http/HttpChunked.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

class Collect : public IHttpChunkSink {
 public:
  void ChunkData(const char* data, size_t len) override { out.append(data, len); }
  std::string out;
};

struct Decoded {
  THttpChunkDecoder::Result result;
  std::string data;
  size_t used;  // bytes taken in all
};

Decoded Decode(const char* body, size_t size, size_t piece) {
  THttpChunkDecoder d;
  Collect sink;
  size_t used = 0;
  THttpChunkDecoder::Result r = THttpChunkDecoder::Result::More;
  for (size_t at = 0; at < size;) {
    const size_t n = piece == 0 ? size - at : std::min(piece, size - at);
    size_t took = 0;
    const bool ended = r != THttpChunkDecoder::Result::More;
    r = d.Feed(body + at, n, sink, &took);
    Check(took <= n);
    if (ended) Check(took == 0);
    used += took;
    at += n;
  }
  Check(r == d.State());
  return {r, sink.out, used};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0];
  const char* body = reinterpret_cast<const char*>(data) + 1;
  const size_t n = size - 1;
  const Decoded whole = Decode(body, n, 0);
  Check(whole.data.size() <= n);
  const Decoded cut = Decode(body, n, piece == 0 ? 1 : piece);
  Check(cut.result == whole.result);
  // An error found later in smaller pieces may let a few more bytes of the same chunk through
  // first; otherwise the data is the same.
  if (whole.result != THttpChunkDecoder::Result::Error) {
    Check(cut.data == whole.data);
    Check(cut.used == whole.used);
  }
  return 0;
}
