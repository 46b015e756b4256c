// ICY metadata inside a SHOUTcast stream: after every IcyMetaInt audio bytes the server sends one
// length byte n and n * 16 bytes of metadata text ("StreamTitle='Artist - Song';" padded with
// zero bytes). TIcyDemuxer takes the reply body block by block, hands the audio bytes on and
// reads the title of every metadata block; bytes that do not yet make a whole step wait in its
// carry for the next block, so no audio byte is lost or doubled wherever the blocks are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest metadata interval that is parsed. Servers use a few kilobytes; the carry holds up
// to one interval, so a larger value from a server is not trusted: such a stream is recorded as
// it comes, without metadata parsing and without splitting.
constexpr int32_t kMaxIcyMetaInt = 1 << 20;
inline bool IcyMetaIntUsable(int64_t metaInt) { return metaInt > 0 && metaInt <= kMaxIcyMetaInt; }

// What the demuxer finds, in stream order. Either may raise (a failed write); the demuxer's state
// is then undefined until ResetCarry.
class IIcySink {
 public:
  virtual ~IIcySink() = default;
  virtual void IcyAudio(const uint8_t* data, size_t len) = 0;
  // A metadata block of non-zero length was read; title is its StreamTitle (may be empty).
  virtual void IcyTitle(const std::string& title) = 0;
};

class TIcyDemuxer {
 public:
  // The work buffer's size at the first block: the carried bytes (less than one interval plus one
  // metadata block) and one data block fit for every interval a server commonly uses. It grows
  // when an interval up to kMaxIcyMetaInt needs more, once, and is then reused.
  static constexpr size_t kWorkBufferSize = 512007;

  TIcyDemuxer();

  // Forgets the carried bytes (before each request: a new reply starts with audio).
  void ResetCarry();
  // One body block, with the task's interval metaInt (IcyMetaIntUsable must hold).
  void Feed(const uint8_t* block, size_t len, int32_t metaInt, IIcySink& sink);
  // The stream has ended: carried audio (less than one interval, the stream's last bytes) goes to
  // the sink; a metadata block cut off by the end is dropped.
  void Flush(IIcySink& sink);

  size_t CarryCount() const { return carry_; }            // also: IcyCarryCount
  bool LengthBytePending() const { return pending_; }     // also: IcyLengthBytePending
  int32_t MetaLength() const { return metaLength_; }      // also: IcyMetaLength
  size_t BufferSize() const { return work_.size(); }

 private:
  std::vector<uint8_t> work_;  // carried bytes at the front, then the block
  size_t carry_ = 0;
  bool pending_ = false;       // the carried bytes begin with a metadata length byte
  int32_t metaLength_ = 0;
};

// The title of a metadata block: from two bytes after the first "=" (behind the opening quote)
// to two bytes before the first ";" (before the closing quote), carriage returns left out.
std::string IcyTitleFromMeta(const uint8_t* meta, size_t len);

// The extension of a split track by the reply's content type: ".aac" for "/aacp", ".ogg" for
// "/ogg", else ".mp3".
std::string IcyTrackExtension(std::string_view contentType);
// A file name from a stream title: the characters that file names of the original platform
// forbid (/ \ : * ? " < > |) become "-", and the result passes the path sanitiser.
std::string IcyTrackFileName(std::string_view title, std::string_view extension);
// ID3 texts of a title "Artist - Song": artist before the first "-", title after it, trimmed
// (no "-": no artist, the whole text as title).
void SplitIcyTitle(std::string_view title, std::string& artist, std::string& song);
// The size column of the split-file list: "" for 0, "n byte", "x.xxK", "x.xxM", "x.xxG".
std::string TrackSizeText(int64_t size);
