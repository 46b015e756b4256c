/*
 * Turns values into the big-endian bytes of the task list and back. TBinWriter appends to out_,
 * and a length not yet known can be filled in later through PatchU32. TBinReader moves pos_
 * through memory it is given, checks sizes against what remains, and reports bad input by throwing
 * ETaskListFormat from Fail. Block and Sub hand out readers limited to one record.
 */
#include "app/core/TaskListCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tasklist {

// Passing the previous result as crc continues a checksum over several buffers; size 0 returns crc
// unchanged.
uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  // zlib takes lengths as uInt: large buffers go in pieces.
  const auto* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  while (size > 0) {
    const size_t n = std::min<size_t>(size, 1u << 30);
    c = crc32(c, p, static_cast<uInt>(n));
    p += n;
    size -= n;
  }
  return static_cast<uint32_t>(c);
}

// --- TBinWriter -------------------------------------------------------------------------------

void TBinWriter::U16(uint16_t v) {
  char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
  out_.append(b, 2);
}

void TBinWriter::U32(uint32_t v) {
  char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
  out_.append(b, 4);
}

void TBinWriter::I64(int64_t v) {
  auto u = static_cast<uint64_t>(v);
  U32(static_cast<uint32_t>(u >> 32));
  U32(static_cast<uint32_t>(u));
}

void TBinWriter::F64(double v) {
  uint64_t bits;
  // Copies the bit pattern, so the value comes back exactly, with no rounding through text.
  std::memcpy(&bits, &v, sizeof bits);
  I64(static_cast<int64_t>(bits));
}

void TBinWriter::Bytes(const void* data, size_t size) {
  out_.append(static_cast<const char*>(data), size);
}

void TBinWriter::Str(std::string_view s) {
  if (s.size() > kMaxStringLength) s = s.substr(0, kMaxStringLength);
  // The marker value itself cannot be a short length: 65534 bytes get the prefix FF FE, 65535
  // bytes get FF FF 00 00 FF FF.
  if (s.size() < kLongStringMarker) {
    U16(static_cast<uint16_t>(s.size()));
  } else {
    U16(static_cast<uint16_t>(kLongStringMarker));
    U32(static_cast<uint32_t>(s.size()));
  }
  out_.append(s.data(), s.size());
}

void TBinWriter::PatchU32(size_t offset, uint32_t v) {
  // offset counts from the first byte ever written; the first spilled_ bytes are no longer in
  // out_, hence the subtraction below.
  if (offset < spilled_) {
    patchSpilled(offset, v);
    return;
  }
  offset -= spilled_;
  out_[offset] = static_cast<char>(v >> 24);
  out_[offset + 1] = static_cast<char>(v >> 16);
  out_[offset + 2] = static_cast<char>(v >> 8);
  out_[offset + 3] = static_cast<char>(v);
}

// --- TBinReader -------------------------------------------------------------------------------

void TBinReader::Fail(const std::string& why) const {
  throw ETaskListFormat(context_ + ": " + why + " at byte " + std::to_string(base_ + pos_));
}

void TBinReader::Truncated(const char* what) const { Fail(std::string("truncated ") + what); }

std::string_view TBinReader::LongOrFailingStrView() {
  size_t start = pos_;
  uint32_t len = U16();
  if (len == kLongStringMarker) {
    len = U32();
    if (len > kMaxStringLength) {
      // Fail reports pos_, so it is set back to name the start of the string.
      pos_ = start;
      Fail("string too long");
    }
  }
  if (len > Remaining()) {
    pos_ = start;
    Fail("truncated string");
  }
  // The view points into the reader's input and is valid only as long as that memory.
  std::string_view s(reinterpret_cast<const char*>(p_ + pos_), len);
  pos_ += len;
  return s;
}

void TBinReader::Skip(size_t count) {
  Need(count, "data");
  pos_ += count;
}

void TBinReader::ExpectTag(const char (&tag)[5]) {
  Need(4, "section tag");
  if (std::memcmp(p_ + pos_, tag, 4) != 0) Fail(std::string("missing section tag ") + tag);
  pos_ += 4;
}

uint32_t TBinReader::Count(size_t minBytesEach, const char* what) {
  size_t start = pos_;
  int32_t n = I32();
  if (n < 0) {
    pos_ = start;
    Fail(std::string("negative count of ") + what);
  }
  if (minBytesEach == 0) minBytesEach = 1;
  // Bounds the count before a caller relies on it: with 10 bytes left and 4 per entry, 3 is
  // refused. Dividing avoids an overflowing product.
  if (static_cast<uint64_t>(n) > Remaining() / minBytesEach) {
    pos_ = start;
    Fail(std::string("count of ") + what + " larger than the file");
  }
  return static_cast<uint32_t>(n);
}

TBinReader TBinReader::Block(const char* what) {
  size_t start = pos_;
  uint32_t len = U32();
  if (len > Remaining()) {
    pos_ = start;
    Fail(std::string("truncated ") + what);
  }
  TBinReader sub(p_ + pos_, len, context_ + ", " + what);
  // Keeps error positions relative to the outermost input: byte 8 of a block starting at 100 is
  // reported as 108.
  sub.base_ = base_ + pos_;
  pos_ += len;
  return sub;
}

TBinReader TBinReader::Sub(size_t size, const char* what) {
  Need(size, what);
  TBinReader sub(p_ + pos_, size, context_ + ", " + what);
  sub.base_ = base_ + pos_;
  pos_ += size;
  return sub;
}

void TBinReader::ExpectEnd(const char* what) const {
  if (!AtEnd()) Fail(std::to_string(Remaining()) + " unexpected bytes after " + what);
}

}  // namespace tasklist
