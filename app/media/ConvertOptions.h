// The values of one conversion job ("Output Options") and the builders that turn them into the
// encoder's option strings and the output file name. On the conversion path the options are never
// shown: the conversion thread copies the selected profile into a TConvertOptions and lets it
// build the options. Choices hold item indexes of the lists below.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "app/media/ConvertProfiles.h"

// The item texts of the choice options, by index.
extern const char* const kFormatItems[24];       // grpFormats
extern const char* const kNormItems[3];          // grpNorm
extern const char* const kChannelItems[3];       // grpAudioChannels
extern const char* const kSampleRateItems[5];    // grpAudioSampleRate
extern const char* const kFrameRateItems[5];     // grpFrameRate
extern const char* const kAspectItems[5];        // grpAspectRatio
extern const char* const kAudioCodecItems[5];    // grpAudioCodec
extern const char* const kVideoCodecItems[4];    // grpVideoCodec

// The text of "<same as input>": the output lands in the source's folder.
extern const char* const kSameAsInput;

// Clip times are microseconds; this value means "unset".
constexpr int64_t kUnsetTime = std::numeric_limits<int64_t>::max();

struct TConvertOptions {
  std::string AVFileInfo;        // mmoAVFileInfo: the source's information text
  int32_t Format = 21;           // grpFormats (MP3)
  int32_t Norm = 0;              // grpNorm
  int32_t AudioChannels = 0;     // grpAudioChannels
  int32_t AudioSampleRate = 0;   // grpAudioSampleRate
  bool AdjustVolume = false;     // chkAudioVolume
  int32_t Volume = 256;          // edtAudioVolume (256 = normal)
  std::string FrameSize = "Auto";  // cboFrameSize
  int32_t FrameRate = 0;         // grpFrameRate
  int32_t AspectRatio = 0;       // grpAspectRatio
  int32_t VideoBitRate = 200;    // edtVideoBitRate (kbit/s)
  int32_t AudioBitRate = 64;     // edtAudioBitRate (kbit/s)
  bool Crop = false;
  int32_t CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  bool Pad = false;
  int32_t PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  bool CutClip = false;          // chkCutClip
  bool CutClipEnabled = true;    // chkCutClip is enabled (a loaded source disables it)
  std::string StartTime = "0";   // edtStartTime
  std::string EndTime = "0";     // edtEndTime
  int32_t AudioCodec = 0;        // grpAudioCodec
  int32_t VideoCodec = 0;        // grpVideoCodec
  bool VideoInputHook = false, VideoOutputHook = false, AudioHook = false;
  bool VertFlip = false, HoriFlip = false, Negate = false, WaterMark = false, Deinterlace = false;
  bool Rotate = false;
  int32_t RotateAngle = 45;
  bool BrightnessOn = false, ContrastOn = false, SaturationOn = false;
  int32_t Brightness = 0, Contrast = 0, Saturation = 0;  // -100..100
  bool Overwrite = false;        // chkOverwrite
  std::string OutPath = "<same as input>";  // edtOutPath

  // The clip of the source (microseconds, kUnsetTime when unset) and its duration.
  int64_t ClipStartUs = kUnsetTime;
  int64_t ClipEndUs = kUnsetTime;
  int64_t SourceDurationUs = 0;

  // LoadSourceFile: the source's information text and duration; the clip is reset (start and end
  // unset and "N/A", cutting off and disabled).
  void LoadSourceFile(const std::string& infoText, int64_t durationUs);
  // Copies every option field of the profile into the options.
  void LoadProfile(const TConvertFmtInfo& p);

  // The output file name and the output options for the source file. The name never is the
  // source itself, nor (without Overwrite) a file that exists (DistinctOutputName).
  void BuildOutputOptions(const std::string& source, std::string& outFile, std::string& options) const;
  // The input file name and the input options (each option starts with a blank).
  void BuildInputOptions(const std::string& source, std::string& inFile, std::string& options) const;
  // The output folder with its trailing "/": edtOutPath, or the source's folder for
  // "<same as input>" (and for an empty text).
  std::string OutputFolder(const std::string& source) const;
};

// "libfaac" when the FFmpeg libraries offer an encoder of that name, else "aac".
std::string GetAacEncoderName();
// t microseconds as "hh:mm:ss.mmm".
std::string FormatTimeStamp(int64_t t);
// The closing check of the options: true when the folder (for "<same as input>" the source's
// folder) lies on a CD-ROM; the caller then shows kCdRomOutputMessage.
bool OutputFolderOnCdRom(const TConvertOptions& o, const std::string& source);
extern const char* const kCdRomOutputMessage;
// The name the output gets when the built one cannot be used: the source file itself (a job must
// never write over or delete its own source) or, without chkOverwrite, a file that exists. Then
// " (n)" goes before the extension, with the first n from 1 that names no file.
std::string DistinctOutputName(const std::string& built, const std::string& source, bool overwrite);
