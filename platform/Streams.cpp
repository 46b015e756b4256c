#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

std::string ErrnoText(int err) { return err ? std::string(strerror(err)) : std::string("Unknown error"); }

// Position arithmetic shared by the memory streams: -1 when the result would be negative.
int64_t SeekIn(int64_t pos, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos : size;
  if (offset < 0 && base < -offset) return -1;
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return -1;
  return base + offset;
}

}  // namespace

// --- TStream -----------------------------------------------------------------------------------

int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  if (done != count) {
    std::string what = Describe();
    throw EReadError(what.empty() ? "Stream read error" : "Stream read error in " + what);
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  if (done != count) {
    std::string what = Describe();
    throw EWriteError(what.empty() ? "Stream write error" : "Stream write error in " + what);
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 1 << 16;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

// --- TFileStream -------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode, mode_t rights) : fileName_(fileName), mode_(mode) {
  bool create = (mode & 0xFF00) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 0x0003) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  do {
    fd_ = ::open(fileName.c_str(), flags, rights);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    int err = errno;
    if (create) throw EFCreateError("Cannot create file \"" + fileName + "\". " + ErrnoText(err));
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + ErrnoText(err));
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    std::string text = ErrnoText(EISDIR);
    if (create) throw EFCreateError("Cannot create file \"" + fileName + "\". " + text);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + text);
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TFileStream::LastErrorText() const { return lastErrno_ ? ErrnoText(lastErrno_) : std::string(); }

std::string TFileStream::Describe() const {
  std::string s = "\"" + fileName_ + "\"";
  if (lastErrno_) s += ": " + ErrnoText(lastErrno_);
  return s;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  lastErrno_ = 0;
  if (count <= 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(count - done), pos_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  lastErrno_ = 0;
  if (count <= 0) return 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, p + done, static_cast<size_t>(count - done), pos_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      break;
    }
    if (n == 0) {
      lastErrno_ = ENOSPC;
      break;
    }
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t size = origin == soEnd ? Size() : 0;
  int64_t to = SeekIn(pos_, size, offset, origin);
  if (to < 0) return -1;
  pos_ = to;
  return pos_;
}

int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
  int rc;
  do {
    rc = newSize < 0 ? (errno = EINVAL, -1) : ::ftruncate(fd_, newSize);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    lastErrno_ = errno;
    throw EWriteError("Cannot set the size of \"" + fileName_ + "\". " + ErrnoText(lastErrno_));
  }
}

bool TFileStream::Flush() { return ::fsync(fd_) == 0; }

// --- TBufferStream -----------------------------------------------------------------------------

template <class Bytes>
int64_t TBufferStream<Bytes>::Read(void* buffer, int64_t count) {
  int64_t size = Size();
  if (count <= 0 || pos_ >= size) return 0;
  int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

template <class Bytes>
int64_t TBufferStream<Bytes>::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = pos_ + count;
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

template <class Bytes>
int64_t TBufferStream<Bytes>::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t to = SeekIn(pos_, Size(), offset, origin);
  if (to < 0) return -1;
  pos_ = to;
  return pos_;
}

template <class Bytes>
void TBufferStream<Bytes>::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  data_.resize(static_cast<size_t>(newSize));
  if (pos_ > newSize) pos_ = newSize;
}

template class TBufferStream<std::vector<uint8_t>>;
template class TBufferStream<std::string>;

// --- TMemoryStream -----------------------------------------------------------------------------

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  source.ReadBuffer(bytes.data(), size);
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName, mode_t rights) const {
  TFileStream f(fileName, fmCreate, rights);
  SaveToStream(f);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  dest.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

// --- TStringStream -----------------------------------------------------------------------------

std::string TStringStream::ReadString(int64_t count) {
  int64_t size = Size();
  if (count <= 0 || pos_ >= size) return {};
  int64_t n = std::min(count, size - pos_);
  std::string out = data_.substr(static_cast<size_t>(pos_), static_cast<size_t>(n));
  pos_ += n;
  return out;
}
