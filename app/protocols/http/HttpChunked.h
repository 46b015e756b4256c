// The chunked transfer coding of a reply body: each chunk is a line with its size in hexadecimal
// (optionally followed by ";" and extensions), the data, and a line end; a chunk of size 0 ends
// the body, followed by trailer header lines and an empty line.
//
// THttpChunkDecoder takes the body in any cut and hands on the data of the chunks only: sizes,
// extensions, line ends and trailer never reach the document. Everything it reads is bounded (a
// size line, the trailer, the number of size digits); framing that is not of this form is an
// error that ends the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IHttpChunkSink {
 public:
  virtual ~IHttpChunkSink() = default;
  // Data of a chunk, in body order (a chunk may come in several pieces). May raise; the decoder's
  // state is then undefined.
  virtual void ChunkData(const char* data, size_t len) = 0;
};

class THttpChunkDecoder {
 public:
  // A size line with its extensions, or one trailer line, line end included.
  static constexpr size_t kMaxLineBytes = 4096;
  // Hexadecimal digits of a chunk size: sizes stay below 2^60 bytes.
  static constexpr int kMaxSizeDigits = 15;
  // All trailer lines together.
  static constexpr size_t kMaxTrailerBytes = 65536;

  enum class Result {
    More,   // the body goes on
    Done,   // the last chunk and the trailer are read; bytes after them belong to nothing
    Error,  // malformed or overlong framing (ErrorText)
  };

  // Decodes len bytes. Returns the state after them; once Done or Error, further bytes are
  // ignored. used, when given, gets the number of bytes taken (less than len only when the body
  // ended inside the block).
  Result Feed(const char* data, size_t len, IHttpChunkSink& sink, size_t* used = nullptr);

  Result State() const;
  const std::string& ErrorText() const { return error_; }

 private:
  enum class Phase { SizeLine, Data, DataEnd, Trailer, Done, Failed };

  Result Fail(std::string why);
  bool TakeSizeLine();
  bool TakeDataEnd();

  Phase phase_ = Phase::SizeLine;
  std::string line_;         // the line being collected (size line, data end or trailer line)
  uint64_t left_ = 0;        // data bytes of the current chunk still to come
  size_t trailerBytes_ = 0;
  std::string error_;
};
