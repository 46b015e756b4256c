/*
 * Turns the choices of a conversion into option text for the encoder and picks a file name for the
 * result. LoadSourceFile and LoadProfile fill the fields; BuildInputOptions and BuildOutputOptions
 * only read them, so they can be called in either order. The output builder collects the choices
 * in local strings, lets the target format override them and only then writes them out. Its file
 * name goes through DistinctOutputName, which keeps the job away from its own source. A clip is
 * split between the two builders: the start goes to the input, the length to the output.
 */
#include "app/media/ConvertOptions.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include "app/media/FfmpegLibraries.h"

#include "platform/Files.h"
#include "platform/Strings.h"

// The order is part of the stored data, since Format holds an index: 21 is MP3. In lower case the
// names also serve as file extensions and as the keys that BuildOutputOptions compares, so
// renaming one changes both.
const char* const kFormatItems[24] = {"VCD", "DVD", "3GP", "AVI", "FLV", "iPod", "MKV", "MOV",
                                      "MP4", "OGG", "PSP", "RM10", "RM20", "SWF", "WMV", "WebM",
                                      "M1V", "M2V", "AAC", "AC3", "MP2", "MP3", "WAV", "WMA"};
const char* const kNormItems[3] = {"Auto", "PAL", "NTSC"};
const char* const kChannelItems[3] = {"Auto", "Mono", "Stereo"};
// Index 0 means that no option is written; the other texts go to the encoder as they stand.
const char* const kSampleRateItems[5] = {"Auto", "8000", "11025", "22050", "44100"};
const char* const kFrameRateItems[5] = {"Auto", "10", "15", "25", "30"};
const char* const kAspectItems[5] = {"Auto", "4:3", "16:9", "37:20", "47:20"};
const char* const kAudioCodecItems[5] = {"Auto", "AAC", "AC3", "FLAC", "MP3"};
const char* const kVideoCodecItems[4] = {"Auto", "DivX", "XviD", "X264"};
const char* const kSameAsInput = "<same as input>";
const char* const kCdRomOutputMessage = "Input folder is located in CD-ROM, please select output folder.";

namespace {

template <size_t N>
std::string Item(const char* const (&items)[N], int index) {
  // An index outside the list gives an empty text, so a bad value in a profile does not read past
  // the array.
  return index >= 0 && static_cast<size_t>(index) < N ? items[index] : "";
}

// The options as they are appended, one at a time, separated by blanks.
class TOptionList {
 public:
  void Add(const std::string& option) {
    if (!text_.empty()) text_ += ' ';
    text_ += option;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// "WxH" (either case of "x") as its two numbers; false for "Auto" and anything else.
bool ParseFrameSize(const std::string& size, int& w, int& h) {
  const std::string s = LowerCase(Trim(size));
  const int x = Pos("x", s);
  // Positions count from 1, so this refuses a missing "x" as well as one with no width before it.
  // In "640x480" the "x" is at 4: the first three characters give 640 and the text from position 5
  // gives 480.
  if (x <= 1) return false;
  return TryStrToInt(Copy(s, 1, x - 1), w) && TryStrToInt(Copy(s, x + 1), h) && w > 0 && h > 0;
}

// The video filters, in their fixed order, each when its option is on.
std::string VideoFilters(const TConvertOptions& o, const std::string& frameSize) {
  // The filters run from left to right, so crop and pad count in source pixels and scale then
  // brings the result to the frame size. Moving scale forward would change what the margins mean.
  std::vector<std::string> f;
  // The size is what remains after both margins, followed by the top left corner. Left 10, right
  // 20, top 5 and bottom 5 give "crop=iw-30:ih-10:10:5".
  if (o.Crop)
    f.push_back("crop=iw-" + IntToStr(o.CropLeft + o.CropRight) + ":ih-" + IntToStr(o.CropTop + o.CropBottom) + ":" +
                IntToStr(o.CropLeft) + ":" + IntToStr(o.CropTop));
  // The opposite of crop: the frame grows by both margins and the picture is placed at the left
  // and top ones.
  if (o.Pad)
    f.push_back("pad=iw+" + IntToStr(o.PadLeft + o.PadRight) + ":ih+" + IntToStr(o.PadTop + o.PadBottom) + ":" +
                IntToStr(o.PadLeft) + ":" + IntToStr(o.PadTop));
  int w = 0, h = 0;
  // Uses the size passed in and not o.FrameSize, because the target format may have replaced it.
  // "Auto" does not parse and adds no scaling.
  if (ParseFrameSize(frameSize, w, h)) f.push_back("scale=" + IntToStr(w) + ":" + IntToStr(h));
  if (o.VertFlip) f.push_back("vflip");
  if (o.HoriFlip) f.push_back("hflip");
  if (o.Deinterlace) f.push_back("yadif");
  if (o.Negate) f.push_back("negate");
  if (o.Rotate) f.push_back("rotate=" + IntToStr(o.RotateAngle));
  // The levels (-100..100) go as they are; the encoder maps them onto its eq and hue filters.
  if (o.BrightnessOn || o.ContrastOn)
    f.push_back("nativeeq=" + IntToStr(o.BrightnessOn ? o.Brightness : 0) + ":" +
                IntToStr(o.ContrastOn ? o.Contrast : 0));
  if (o.SaturationOn) f.push_back("nativehue=0:" + IntToStr(o.Saturation));
  std::string joined;
  for (const std::string& s : f) joined += (joined.empty() ? "" : ",") + s;
  return joined;
}

std::string BaseName(const std::string& source) { return ChangeFileExt(ExtractFileName(source), ""); }

// Two names of one existing file (a link, "./", a doubled "/").
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Device and inode together identify a file. Both names must exist, so an output that is not
  // there yet never matches.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsAudioOnlyFormat(const std::string& ext) {
  // Expects the dot and lower case, as BuildInputOptions passes it.
  for (const char* e : {".aac", ".ac3", ".mp2", ".mp3", ".wav", ".wma"})
    if (ext == e) return true;
  return false;
}

}  // namespace

void TConvertOptions::LoadSourceFile(const std::string& infoText, int64_t durationUs) {
  AVFileInfo = infoText;
  SourceDurationUs = durationUs;
  ClipStartUs = kUnsetTime;
  ClipEndUs = kUnsetTime;
  StartTime = "N/A";
  EndTime = "N/A";
  CutClip = false;
  // LoadProfile leaves this flag alone, so a profile loaded afterwards may set CutClip and still
  // cut nothing: both builders ask for the two flags together.
  CutClipEnabled = false;
}

void TConvertOptions::LoadProfile(const TConvertFmtInfo& p) {
  Format = p.Format;
  Norm = p.Norm;
  AudioChannels = p.AudioChannels;
  AudioSampleRate = p.AudioSampleRate;
  AdjustVolume = p.AdjustVolume != 0;
  Volume = p.Volume;
  FrameSize = p.FrameSize;
  FrameRate = p.FrameRate;
  AspectRatio = p.AspectRatio;
  VideoBitRate = p.VideoBitRate;
  AudioBitRate = p.AudioBitRate;
  Crop = p.Crop != 0;
  CropTop = p.CropTop;
  CropBottom = p.CropBottom;
  CropLeft = p.CropLeft;
  CropRight = p.CropRight;
  Pad = p.Pad != 0;
  PadTop = p.PadTop;
  PadBottom = p.PadBottom;
  PadLeft = p.PadLeft;
  PadRight = p.PadRight;
  // Only the texts are taken over. The builders read ClipStartUs and ClipEndUs, which keep their
  // values here.
  StartTime = p.ClipStart;
  EndTime = p.ClipEnd;
  CutClip = p.CutClip != 0;
  AudioCodec = p.AudioEncoder;
  VideoCodec = p.VideoEncoder;
  VideoInputHook = p.VideoInputHook != 0;
  VideoOutputHook = p.VideoOutputHook != 0;
  AudioHook = p.AudioHook != 0;
  VertFlip = p.VertFlip != 0;
  HoriFlip = p.HoriFlip != 0;
  WaterMark = p.WaterMark != 0;
  Deinterlace = p.Deinterlace != 0;
  Negate = p.Negate != 0;
  Rotate = p.Rotate != 0;
  RotateAngle = p.RotateAngle;
  BrightnessOn = p.BrightnessOn != 0;
  Brightness = p.Brightness;
  ContrastOn = p.ContrastOn != 0;
  Contrast = p.Contrast;
  SaturationOn = p.SaturationOn != 0;
  Saturation = p.Saturation;
  Overwrite = p.Overwrite != 0;
}

std::string TConvertOptions::OutputFolder(const std::string& source) const {
  const std::string path = Trim(OutPath);
  if (path.empty() || path == kSameAsInput) return ExtractFilePath(source);
  return IncludeTrailingPathDelimiter(path);
}

void TConvertOptions::BuildOutputOptions(const std::string& source, std::string& outFile,
                                         std::string& options) const {
  // With the default values and "/a/film.avi" as the source, the options become "-b:a 64k -b:v
  // 200k -sn" and the name "/a/film.mp3", if that file does not exist yet.
  TOptionList list;
  // 1. Encoders chosen by name.
  std::string audio = AudioCodec > 0 ? LowerCase(Item(kAudioCodecItems, AudioCodec)) : "";
  // Lower case, because the steps below compare with "divx", "xvid" and "x264".
  std::string video = VideoCodec > 0 ? LowerCase(Item(kVideoCodecItems, VideoCodec)) : "";
  // 2.-5. Bit rates, volume, aspect, clip length.
  list.Add("-b:a " + IntToStr(AudioBitRate) + "k");
  list.Add("-b:v " + IntToStr(VideoBitRate) + "k");
  if (AdjustVolume) list.Add("-vol " + IntToStr(Volume));
  if (AspectRatio > 0) list.Add("-aspect " + Item(kAspectItems, AspectRatio));
  // The encoder wants a length and not an end time: a clip from 10000000 to 25500000 gives "-t
  // 15.5". An unset or reversed range writes nothing.
  if (CutClipEnabled && CutClip && ClipStartUs != kUnsetTime && ClipEndUs != kUnsetTime && ClipEndUs > ClipStartUs)
    list.Add("-t " + FloatToStr(static_cast<double>(ClipEndUs - ClipStartUs) / 1000000.0));

  // 6. What the format fixes.
  std::string channels = AudioChannels == 1 ? "1" : AudioChannels == 2 ? "2" : "";
  std::string rate = AudioSampleRate > 0 ? Item(kSampleRateItems, AudioSampleRate) : "";
  std::string fps = FrameRate > 0 ? Item(kFrameRateItems, FrameRate) : "";
  // From here to step 7 the format may overwrite these strings, so nothing that it can replace is
  // written to the list before that.
  std::string size = FrameSize;
  std::string ext = "." + LowerCase(Item(kFormatItems, Format));
  std::string ending;  // a fixed ending replaces the extension
  if (ext == ".flv" || ext == ".swf") {
    // Any other rate, 8000 and "Auto" included, becomes 44100.
    if (rate != "11025" && rate != "22050" && rate != "44100") rate = "44100";
  } else if (ext == ".ogg") {
    // As in the other branches that assign them, the encoders chosen by name in the profile are
    // dropped.
    audio = "libvorbis";
    video = "libtheora";
  } else if (ext == ".psp") {
    // The format has to be named, since the ending "_psp.mp4" alone would point to plain MP4.
    list.Add("-f psp");
    video = "mpeg4";
    size = "320x240";
    rate = "24000";
    fps = "15000/1001";
    ending = "_psp.mp4";
  } else if (ext == ".ipod") {
    video = "mpeg4";
    size = "320x240";
    // Here a chosen frame rate is kept and only "Auto" is filled in, while PSP replaces it in any
    // case.
    if (fps.empty()) fps = "15000/1001";
    ending = "_ipod.mp4";
  } else if (ext == ".rm10") {
    video = "rv10";
    ending = "_rv10.rm";
  } else if (ext == ".rm20") {
    video = "rv20";
    ending = "_rv20.rm";
  } else if (ext == ".webm") {
    list.Add("-f webm");
    video = "libvpx";
    audio = "libvorbis";
  } else if (ext == ".wmv") {
    video = "wmv2";
    audio = "wmav2";
  } else if (ext == ".mkv") {
    video = "libx264";
  } else if (ext == ".wma") {
    list.Add("-vn");
    audio = "wmav2";
  } else if (ext == ".3gp") {
    channels = "1";
    rate = "8000";
    list.Add("-b:a 12.2k");
    size = "128x96";
  } else if (ext == ".vcd" || ext == ".svcd" || ext == ".dvd") {
    const std::string norm = Norm == 1 ? "pal-" : Norm == 2 ? "ntsc-" : "";
    // Norm 1 with DVD gives "-target pal-dvd". Copy drops the dot from the extension, so ext may
    // change to ".mpg" only after this line.
    list.Add("-target " + norm + Copy(ext, 2));
    ext = ".mpg";
  }

  // 7. Channels and rates.
  if (!channels.empty()) list.Add("-ac " + channels);
  if (!rate.empty()) list.Add("-ar " + rate);
  if (!fps.empty()) list.Add("-r " + fps);

  // 8. The audio encoder.
  if (audio == "mp3") audio = "libmp3lame";
  if (!audio.empty()) {
    // Kept apart from the encoder name, because the experimental switch is written for AAC
    // whichever encoder GetAacEncoderName returns.
    const bool aac = audio == "aac";
    list.Add("-c:a " + (aac ? GetAacEncoderName() : audio));
    if (aac) list.Add("-astrict experimental");
  }

  // 9. The video encoder. The DIVX tag is one that only AVI takes: MP4, MOV and 3GP refuse it.
  if (video == "xvid") video = "libxvid";
  // Must come before step 11, which compares with the library's name and so covers this choice and
  // MKV alike.
  if (video == "x264") video = "libx264";
  if (video == "divx") {
    list.Add(ext == ".avi" ? "-c:v mpeg4 -tag:v DIVX -vstrict unofficial" : "-c:v mpeg4 -vstrict unofficial");
    // A chosen rate was already written in step 7, so this adds one only where none was.
    if (fps.empty()) list.Add("-r 15000/1001");
  } else if (!video.empty()) {
    list.Add("-c:v " + video);
  }

  // 10. Video filters.
  const std::string filters = VideoFilters(*this, size);
  if (!filters.empty()) list.Add("-vf \"" + filters + "\"");

  // 11. Threads for x264 (0: as many as the encoder likes), no subtitles.
  if (video == "libx264") list.Add("-threads 0");
  list.Add("-sn");

  // 12. The output file.
  const std::string built = OutputFolder(source) + BaseName(source) + (ending.empty() ? ext : ending);
  outFile = DistinctOutputName(built, source, Overwrite);
  options = list.Text();
}

void TConvertOptions::BuildInputOptions(const std::string& source, std::string& inFile, std::string& options) const {
  inFile = source;
  options.clear();
  // Needs the start alone and not the end, and a start of 0 needs no seek. A start of 2500000
  // gives " -ss 2.5".
  if (CutClipEnabled && CutClip && ClipStartUs != kUnsetTime && ClipStartUs > 0)
    options += " -ss " + FloatToStr(static_cast<double>(ClipStartUs) / 1000000.0);
  // No input format needs forcing: the libraries recognise every source by its content.
  if (IsAudioOnlyFormat("." + LowerCase(Item(kFormatItems, Format)))) options += " -vn";
}

std::string DistinctOutputName(const std::string& built, const std::string& source, bool overwrite) {
  auto usable = [&](const std::string& name) {
    // Stands before the overwrite test on purpose: permission to overwrite does not extend to the
    // source. SameFile catches a source reached under another name, such as a link.
    if (name == source || SameFile(name, source)) return false;
    return overwrite || !FileExists(name);
  };
  if (usable(built)) return built;
  const std::string ext = ExtractFileExt(built);
  const std::string stem = built.substr(0, built.size() - ext.size());
  // If "/v/a.mp3" and "/v/a (1).mp3" exist, the result is "/v/a (2).mp3". With overwrite set, an
  // existing numbered file is accepted too, as long as it is not the source.
  for (int n = 1;; ++n) {
    const std::string name = stem + " (" + IntToStr(n) + ")" + ext;
    if (usable(name)) return name;
  }
}

std::string GetAacEncoderName() { return avcodec_find_encoder_by_name("libfaac") ? "libfaac" : "aac"; }

std::string FormatTimeStamp(int64_t t) {
  // A negative time is shown as zero. 3725678000 microseconds are 3725678 ms and give
  // "01:02:05.678"; what is below a millisecond is cut off, and the hours do not wrap at 24.
  if (t < 0) t = 0;
  const int64_t ms = t / 1000;
  char buf[64];
  snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d.%.3d", static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
           static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return buf;
}

bool OutputFolderOnCdRom(const TConvertOptions& o, const std::string& source) {
  // The nearest existing folder of the output tells the file system it lies on.
  std::string folder = ExcludeTrailingPathDelimiter(o.OutputFolder(source));
  while (!folder.empty() && !DirectoryExists(folder)) folder = ExtractFileDir(folder);
  // No folder on the path exists, so there is no file system to ask. This and a failing statfs
  // count as no CD-ROM.
  if (folder.empty()) return false;
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  constexpr long kIso9660Magic = 0x9660;
  constexpr long kUdfMagic = 0x15013346;
  // The type of f_type differs between platforms, hence the casts before comparing.
  return static_cast<long>(fs.f_type) == kIso9660Magic || static_cast<long>(fs.f_type) == kUdfMagic;
}
