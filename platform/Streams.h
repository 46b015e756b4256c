// Byte streams in the class library's style: an abstract stream with a position, file streams
// over POSIX descriptors and growable memory streams.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Open modes of TFileStream. One access mode (or fmCreate) combined with one share mode.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
// Creates the file, or truncates an existing one, and opens it for reading and writing.
constexpr uint16_t fmCreate = 0xFF00;
// Share modes. This platform has no mandatory share modes: they are accepted and kept
// (ShareMode()), but other openers of the file are never refused. The download engine relies on
// several streams writing one file at their own positions.
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes at the position and advances it; returns the number read
  // (0 at the end or on failure).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes at the position and advances it; returns the number written
  // (less than count on failure, for example a full disk).
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position and returns the new one (-1 when it cannot move).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();
  // Changes the size. The position stays where it was (it may lie past the new end).
  virtual void SetSize(int64_t newSize) = 0;

  // Exactly count bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies all of source from its start.
  // Returns the number copied; raises EReadError / EWriteError on a short transfer.
  int64_t CopyFrom(TStream& source, int64_t count);

 protected:
  // Names the stream in error messages ("" for nameless streams).
  virtual std::string Describe() const { return {}; }
};

class TFileStream : public TStream {
 public:
  // mode: fmCreate or fmOpenRead/fmOpenWrite/fmOpenReadWrite, or-ed with a share mode.
  // rights: permission bits of a created file (before the umask); settings and task files pass
  // 0600. Raises EFCreateError (fmCreate) or EFOpenError with a message naming the file.
  TFileStream(const std::string& fileName, uint16_t mode, mode_t rights = 0666);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // By ftruncate; raises EWriteError naming the file when the size cannot be set.
  void SetSize(int64_t newSize) override;

  // Writes the file's data to the disk (fsync); false on failure.
  bool Flush();

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }
  // The system's text for why the last Read or Write fell short ("No space left on device");
  // empty when it did not.
  std::string LastErrorText() const;
  uint16_t ShareMode() const { return static_cast<uint16_t>(mode_ & 0x00F0); }

 protected:
  std::string Describe() const override;

 private:
  std::string fileName_;
  uint16_t mode_ = 0;
  int fd_ = -1;
  int64_t pos_ = 0;
  int lastErrno_ = 0;
};

// The memory streams' common body: the bytes in a growable container, with a position.
template <class Bytes>
class TBufferStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  // Keeps the first bytes; new bytes are zero. A position past the new end moves to the end.
  void SetSize(int64_t newSize) override;

 protected:
  TBufferStream() = default;
  explicit TBufferStream(Bytes initial) : data_(std::move(initial)) {}

  Bytes data_;
  int64_t pos_ = 0;
};

extern template class TBufferStream<std::vector<uint8_t>>;
extern template class TBufferStream<std::string>;

class TMemoryStream : public TBufferStream<std::vector<uint8_t>> {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override = default;

  // The bytes; valid until the next call that changes the size.
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear();

  // Replaces the content with the whole file or the whole source stream (from its start); the
  // position becomes 0. LoadFromFile raises EFOpenError.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& source);
  // Writes the whole content (the position does not matter). SaveToFile raises EFCreateError
  // or EWriteError.
  void SaveToFile(const std::string& fileName, mode_t rights = 0666) const;
  void SaveToStream(TStream& dest) const;
};

// A memory stream over a std::string.
class TStringStream : public TBufferStream<std::string> {
 public:
  explicit TStringStream(std::string_view initial = {}) : TBufferStream(std::string(initial)) {}

  const std::string& DataString() const { return data_; }
  // Reads count bytes (fewer at the end) from the position as text.
  std::string ReadString(int64_t count);
  // Writes the text at the position.
  void WriteString(std::string_view s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
};
