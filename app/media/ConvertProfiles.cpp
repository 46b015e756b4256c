#include "app/media/ConvertProfiles.h"

#include "app/core/Settings.h"

std::vector<TConvertFmtGroup> ConvertFmtGroups;
int32_t ConvertFmtGroupCount = 0;
std::vector<TConvertFmtInfo> ConvertFmts;
int32_t ConvertFmtCount = 0;

namespace {

// The columns of the built-in table that differ between profiles.
struct TProfileRow {
  const char* Name;
  const char* Extension;
  const char* GroupFlags;
  int Format;
  const char* FrameSize;
  int FrameRate;
  int VideoKbps;
  int AudioKbps;
  int AudioEncoder;
  int VideoEncoder;
  const char* Command;  // only the audio profiles carry one
};

constexpr const char* kAudioGroup = "1000000000000";
constexpr const char* kVideoGroup = "0100000000000";

constexpr TProfileRow kProfiles[] = {
    {"MP3 CD Quality(128 Kbps)", ".mp3", kAudioGroup, 21, "Auto", 0, 200, 128, 4, 0,
     "\"%s\" -y -i \"%s\" -vn -ar 44100 -ac 2 -ab 128 -f mp3 \"%s\""},
    {"MP3 High Quality(160 Kbps)", ".mp3", kAudioGroup, 21, "Auto", 0, 200, 160, 4, 0,
     "\"%s\" -y -i \"%s\" -vn -ar 44100 -ac 2 -ab 160 -f mp3 \"%s\""},
    {"Audio Only: Apple TV(SampleRate:44100; 192 Kbps)", ".mp3", kAudioGroup, 21, "Auto", 0, 200, 192, 4, 0,
     "\"%s\" -y -i \"%s\" -vn -ar 44100 -ac 2 -ab 192 -f mp3 \"%s\""},
    {"AC3(SampleRate:48000; 256 Kbps)", ".ac3", kAudioGroup, 19, "Auto", 0, 200, 256, 2, 0,
     "\"%s\" -y -i \"%s\" -vn -ab 256 -ar 48000 -ac 2 -f ac3 \"%s\""},
    {"iPhone Video(MPEG-4 MP4)", ".MP4", kVideoGroup, 8, "640x360", 4, 5560, 128, 1, 1, ""},
    {"iPad Video(MPEG-4 MP4)", ".MP4", kVideoGroup, 8, "768x576", 4, 5000, 128, 1, 1, ""},
    {"iPod Video(Apple Quick Time MOV)", ".MOV", kVideoGroup, 7, "320x180", 4, 2500, 128, 1, 1, ""},
    {"PSP Video(H.264 MP4)", ".MP4", kVideoGroup, 10, "368x206", 4, 3000, 128, 1, 1, ""},
    {"Cell Phone(H.263 3GP)", ".MP4", kVideoGroup, 2, "352x198", 4, 2000, 128, 0, 1, ""},
    {"Windows Media Video(v.7 WMV)", ".WMV", kVideoGroup, 14, "320x240", 4, 2000, 128, 1, 2, ""},
    {"XVid MPEG-4 Codec (AVI)", ".AVI", kVideoGroup, 3, "640x360", 4, 3000, 128, 0, 2, ""},
};

}  // namespace

void InitConvertFmtGroups() {
  ConvertFmtGroups = {{0, "Audio"}, {1, "Video"}};
  ConvertFmtGroupCount = 2;
}

void InitConvertFmtInfos() {
  ConvertFmts.clear();
  ConvertFmtCount = 0;
  for (const TProfileRow& row : kProfiles) {
    ++ConvertFmtCount;
    TConvertFmtInfo p;
    p.GroupCount = 2;
    p.Number = ConvertFmtCount;
    p.Name = row.Name;
    p.CommandTemplate = row.Command;
    p.Extension = row.Extension;
    p.Format = row.Format;
    p.Norm = 0;
    p.AudioChannels = 2;    // Stereo
    p.AudioSampleRate = 4;  // 44100
    p.AdjustVolume = 0;
    p.Volume = 256;
    p.FrameSize = row.FrameSize;
    p.FrameRate = row.FrameRate;
    p.AspectRatio = 0;
    p.VideoBitRate = row.VideoKbps;
    p.AudioBitRate = row.AudioKbps;
    p.ClipStart = "N/A";
    p.ClipEnd = "N/A";
    p.AudioEncoder = row.AudioEncoder;
    p.VideoEncoder = row.VideoEncoder;
    p.RotateAngle = 45;
    p.OutputFolderText = "<same as input>";
    if (row.Command[0] != '\0') {
      const bool mp3 = row.Format == 21;
      p.AudioExtraFlag = 1;
      p.AudioExtra[0] = 0;
      p.AudioExtra[1] = row.AudioKbps;
      p.AudioExtra[2] = mp3 ? 44100 : 0;
      p.AudioExtra[3] = mp3 ? 2 : 0;
      p.AudioExtra[4] = -1;
      p.AudioExtraByte = 0;
    }
    p.GroupFlags = row.GroupFlags;
    ConvertFmts.push_back(p);
  }
}

const TConvertFmtInfo* ConvertProfile(int number) {
  if (number < 1 || number > static_cast<int>(ConvertFmts.size())) return nullptr;
  return &ConvertFmts[number - 1];
}

std::vector<TConvertProfileNode> ConvertProfileTree(int& selectedGroup, int& selectedChild) {
  selectedGroup = -1;
  selectedChild = -1;
  std::vector<TConvertProfileNode> tree;
  for (const TConvertFmtGroup& g : ConvertFmtGroups) {
    if (g.Name.empty()) continue;
    TConvertProfileNode node;
    node.Text = g.Name;
    node.ImageIndex = g.Index;
    for (const TConvertFmtInfo& p : ConvertFmts) {
      const size_t at = static_cast<size_t>(g.Index);
      if (at >= p.GroupFlags.size() || p.GroupFlags[at] != '1') continue;
      if (p.Number == ConvID) {
        selectedGroup = static_cast<int>(tree.size());
        selectedChild = static_cast<int>(node.Children.size());
      }
      node.Children.push_back({p.Name, 15, p.Number, {}});
    }
    tree.push_back(std::move(node));
  }
  if (selectedGroup < 0) ConvID = 0;
  return tree;
}

bool SelectConvertProfileNode(bool hasParent, int stateIndex) {
  if (!hasParent) return false;
  if (stateIndex > 0) ConvID = stateIndex;
  return true;
}
