// Byte-level reading and writing of the task list file "svdata": integers most significant byte
// first, strings with a 2-byte length. The reader never trusts the file: every length and every
// count is checked against the bytes that are left before anything is read or allocated, and a
// shortfall raises ETaskListFormat, so a truncated or hostile file ends in one clean error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

// The task list file is not what it claims to be (truncated, damaged, of a foreign or refused
// format). The message names the place where reading stopped.
class ETaskListFormat : public Exception {
  using Exception::Exception;
};

namespace tasklist {

// A string length below this value is written as 2 bytes. Longer strings (rare: memos, cookies,
// feed descriptions) are written as the 2-byte marker 0xFFFF followed by a 4-byte length, so that
// nothing is cut; every string shorter than 65535 bytes keeps the plain 2-byte form.
constexpr uint32_t kLongStringMarker = 0xFFFF;
// Upper bound of one string, far above anything the program stores.
constexpr uint32_t kMaxStringLength = 64u * 1024 * 1024;

// CRC-32 (IEEE 802.3, as zlib computes it) of a byte range, continuing from crc.
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// Appends big-endian values to a growing byte buffer.
class TBinWriter {
 public:
  explicit TBinWriter(std::string& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // 64-bit values: the high 4 bytes, then the low 4 bytes (8 bytes most significant first).
  void I64(int64_t v);
  void F64(double v);  // the IEEE bits as a 64-bit value
  void Bytes(const void* data, size_t size);
  void Zeros(size_t count) { out_.append(count, '\0'); }
  // A string: its 2-byte length (or the long form above) and its bytes.
  void Str(std::string_view s);
  // A 4-byte tag such as ".LBI".
  void Tag(const char (&tag)[5]) { Bytes(tag, 4); }

  // Bytes written so far (those handed on with Spilled included).
  size_t Size() const { return spilled_ + out_.size(); }
  // Writes a big-endian 32-bit value over 4 bytes already written at offset.
  void PatchU32(size_t offset, uint32_t v);

  // For a writer whose bytes go on to a file in pieces: the owner has written out what the
  // buffer holds, which is emptied. A later patch of those bytes goes to patchSpilled.
  void Spilled() {
    spilled_ += out_.size();
    out_.clear();
  }
  std::function<void(size_t offset, uint32_t v)> patchSpilled;

 private:
  std::string& out_;
  size_t spilled_ = 0;
};

// Reads big-endian values from a byte range; never reads past its end.
class TBinReader {
 public:
  TBinReader(const void* data, size_t size, std::string context = "task list")
      : p_(static_cast<const uint8_t*>(data)), size_(size), context_(std::move(context)) {}
  // A reader over bytes that stand at offset base of the whole file (for its messages).
  TBinReader(const void* data, size_t size, std::string context, size_t base)
      : p_(static_cast<const uint8_t*>(data)), size_(size), base_(base), context_(std::move(context)) {}

  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ == size_; }

  // The readers of single values are inline: a task list holds millions of them, and a call
  // for each is a good part of the time a large list takes to load.
  uint8_t U8() {
    Need(1, "byte");
    return p_[pos_++];
  }
  uint16_t U16() {
    Need(2, "integer");
    const uint16_t v = static_cast<uint16_t>((p_[pos_] << 8) | p_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4, "integer");
    const uint32_t v = (uint32_t(p_[pos_]) << 24) | (uint32_t(p_[pos_ + 1]) << 16) |
                       (uint32_t(p_[pos_ + 2]) << 8) | uint32_t(p_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() {
    Need(8, "64-bit integer");
    const uint64_t hi = U32();
    const uint64_t lo = U32();
    return static_cast<int64_t>((hi << 32) | lo);
  }
  double F64() {
    const auto bits = static_cast<uint64_t>(I64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string Str() { return std::string(StrView()); }
  // The same text, left where it lies in the bytes read.
  std::string_view StrView() {
    if (Remaining() >= 2) {
      const uint32_t len = (uint32_t(p_[pos_]) << 8) | p_[pos_ + 1];
      if (len != kLongStringMarker && len <= Remaining() - 2) {
        std::string_view s(reinterpret_cast<const char*>(p_ + pos_ + 2), len);
        pos_ += 2 + len;
        return s;
      }
    }
    return LongOrFailingStrView();
  }
  void Skip(size_t count);
  // Reads 4 bytes and raises unless they equal tag.
  void ExpectTag(const char (&tag)[5]);
  // A count of elements, each taking at least minBytesEach bytes in the file: raises when the
  // count is negative or when that many elements cannot fit in what is left, so the caller may
  // reserve count elements safely.
  uint32_t Count(size_t minBytesEach, const char* what);
  // A 4-byte block length followed by that many bytes: returns a reader over the block and
  // moves past it.
  TBinReader Block(const char* what);
  // A reader over the next size bytes (raises when fewer are left); moves past them.
  TBinReader Sub(size_t size, const char* what);
  // Raises unless every byte was read (a block or file that carries more than its fields).
  void ExpectEnd(const char* what) const;

  [[noreturn]] void Fail(const std::string& why) const;

 private:
  void Need(size_t n, const char* what) const {
    if (n > Remaining()) [[unlikely]]
      Truncated(what);
  }
  [[noreturn]] void Truncated(const char* what) const;
  // StrView for the long form of a string, and for one that does not fit.
  std::string_view LongOrFailingStrView();

  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  size_t base_ = 0;  // offset of p_ in the whole file, for messages
  std::string context_;
};

}  // namespace tasklist
