// The ffmpeg-style option lists of the converter, read into what the encoder needs. Only the
// options that the option builder (ConvertOptions.h) writes are known; any other option refuses
// the job with a reason, as the ffmpeg program would.
//
// Values follow the ffmpeg program's rules: bit rates take the SI suffixes ("128k", "12.2k"), rates
// are "30" or "15000/1001", times are seconds or "hh:mm:ss.xxx", and a later option overrides an
// earlier one ("-target" sets a whole group of values at its place in the list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An unset integer value.
constexpr int64_t kOptUnset = -1;
// An unset strictness.
constexpr int kStrictUnset = -100;

struct TEncoderInputSpec {
  std::string Format;          // -f: forced input format
  int64_t StartUs = kOptUnset; // -ss
  bool NoVideo = false;        // -vn
  bool NoAudio = false;        // -an
  bool NoSubtitles = false;    // -sn
};

struct TEncoderOutputSpec {
  std::string Format;            // -f (also set by -target)
  std::string AudioCodec;        // -c:a, -acodec
  std::string VideoCodec;        // -c:v, -vcodec
  int64_t AudioBitRate = kOptUnset;  // bit/s
  int64_t VideoBitRate = kOptUnset;
  int64_t MaxRate = kOptUnset, MinRate = kOptUnset, BufSize = kOptUnset;  // -target
  int Channels = 0;              // -ac
  int SampleRate = 0;            // -ar
  int FrameRateNum = 0, FrameRateDen = 0;  // -r
  int Width = 0, Height = 0;     // -s (also -target)
  int Gop = 0;                   // -g (also -target)
  std::string Filters;           // -vf, mapped onto this FFmpeg's filters
  int Volume = -1;               // -vol: 256 = unchanged
  int AspectNum = 0, AspectDen = 0;  // -aspect
  int64_t DurationUs = kOptUnset;    // -t
  int AudioStrict = kStrictUnset;    // -astrict (and -strict)
  int VideoStrict = kStrictUnset;    // -vstrict (and -strict)
  uint32_t VideoTag = 0;         // -tag:v, -vtag
  int Threads = -1;              // -threads (0 = automatic)
  bool NoVideo = false;          // -vn
  bool NoAudio = false;          // -an
  bool NoSubtitles = false;      // -sn
  int PacketSize = 0;            // -target
  int64_t MuxRate = kOptUnset;   // -target
};

// The option text cut into its words; double quotes group a word and are dropped.
std::vector<std::string> SplitOptionWords(const std::string& text);

// Reads input options; false with a reason for an unknown option or a bad value.
bool ParseInputOptions(const std::string& text, TEncoderInputSpec& wanted, std::string& error);
// Reads output options. sourceFrameRate (frames per second, 0 unknown) decides the norm of a
// "-target" without "pal-" or "ntsc-", as the ffmpeg program guesses it.
bool ParseOutputOptions(const std::string& text, double sourceFrameRate, TEncoderOutputSpec& wanted,
                        std::string& error);

// The converter's filter list in this FFmpeg's terms: "nativeeq=b:c" (levels -100..100) becomes
// eq, "nativehue=h:s" becomes hue, and "rotate=" takes degrees (FFmpeg's rotate takes radians).
// Other filters pass as they are.
std::string MapVideoFilters(const std::string& filters);
