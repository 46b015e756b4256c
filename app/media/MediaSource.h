// A media file opened by the FFmpeg libraries for inspection: its information text, duration and
// frame rate. The converter's decoder and GetMediaFileInfoText use it.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;

class TMediaSource {
 public:
  TMediaSource() = default;
  ~TMediaSource();
  TMediaSource(const TMediaSource&) = delete;
  TMediaSource& operator=(const TMediaSource&) = delete;

  // Opens the file and reads its stream information; false with a reason when it does not open.
  bool Open(const std::string& file, std::string& error);
  void Close();
  bool IsOpen() const { return ctx_ != nullptr; }

  // Microseconds, 0 when unknown.
  int64_t DurationUs() const;
  // Frames per second of the first video stream, 0 when none or unknown.
  double VideoFrameRate() const;
  // The information text: "File Name:", "File Size:" (with KB, MB or GB), "Duration:"
  // (hh:mm:ss.mmm), "Bit Rate:", "Format:" and one line per stream.
  std::string InfoText() const;
  // The container's metadata tags (title, artist, ...) as "key: value" lines, in file order.
  std::string TagLines() const;

 private:
  AVFormatContext* ctx_ = nullptr;
  std::string file_;
};

// The facts the streaming checker shows of the media at an address (http, https or ftp, read by
// the libraries' own client, which may open no other protocol and waits at most timeoutMs for
// the server) or in a local file: the time length in milliseconds and the size in bytes (each 0 when
// unknown). False when it is no media the libraries read.
bool ReadMediaFacts(const std::string& source, int64_t& timeLengthMs, int64_t& size, int timeoutMs = 10000);

// The libraries' text for one of their error codes.
std::string AvErrorText(int code);

// The information text of a media file, empty when it cannot be opened.
std::string GetMediaFileInfoText(const std::string& fileName);

// The value after "label" in an information text (on its line, or the next line when its own is
// empty), trimmed; empty when the label is missing.
std::string InfoTextValue(const std::string& info, const std::string& label);
// "1.50 MB" (KB, MB, GB; also B) as bytes; -1 when it is no size.
int64_t ParseInfoSize(const std::string& text);
// "hh:mm:ss.mmm" (or "mm:ss", seconds) as milliseconds; -1 when it is no duration.
int64_t ParseInfoDuration(const std::string& text);
