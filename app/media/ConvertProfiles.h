// The converter's output profiles: the two groups, the eleven built-in profiles and the converter
// settings `ConvID` (app/core/Settings.h) and `NeedConvert`. A profile is a complete set of values
// for the conversion options (ConvertOptions.h); the conversion thread copies the selected one into
// its options object.
//
// The selector of the main window is a tree of group nodes with profile nodes under them; the
// window builds it from ConvertProfileTree(), which holds the order and membership rules, and asks
// SelectConvertProfileNode() when the user picks a node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TConvertFmtGroup {
  int32_t Index = 0;
  std::string Name;
};

// One output profile; each option field names the option it fills (see TConvertOptions).
struct TConvertFmtInfo {
  int32_t GroupCount = 0;        // ConvertFmtGroupCount when the profile was made; read by nothing
  int32_t Number = 0;            // 1-based position in ConvertFmts; the node's state index, ConvID
  std::string Name;              // text of the profile node
  std::string CommandTemplate;   // a command line with three "%s"; stored only, never run
  std::string Extension;         // with the dot
  uint8_t AltProgram = 0;        // read by nothing
  int32_t Format = 0;            // grpFormats
  int32_t Norm = 0;              // grpNorm
  int32_t AudioChannels = 0;     // grpAudioChannels
  int32_t AudioSampleRate = 0;   // grpAudioSampleRate
  uint8_t AdjustVolume = 0;      // chkAudioVolume
  int32_t Volume = 256;          // edtAudioVolume
  std::string FrameSize;         // cboFrameSize
  int32_t FrameRate = 0;         // grpFrameRate
  int32_t AspectRatio = 0;       // grpAspectRatio
  int32_t VideoBitRate = 0;      // edtVideoBitRate (kbit/s)
  int32_t AudioBitRate = 0;      // edtAudioBitRate (kbit/s)
  uint8_t Crop = 0;              // chkCrop
  int32_t CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  uint8_t Pad = 0;               // chkPad
  int32_t PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  std::string ClipStart;         // edtStartTime
  std::string ClipEnd;           // edtEndTime
  uint8_t CutClip = 0;           // chkCutClip
  int32_t AudioEncoder = 0;      // grpAudioCodec
  int32_t VideoEncoder = 0;      // grpVideoCodec
  uint8_t VideoInputHook = 0, VideoOutputHook = 0, AudioHook = 0;
  uint8_t VertFlip = 0, HoriFlip = 0, WaterMark = 0;
  uint8_t Deinterlace = 0, Negate = 0, Rotate = 0;
  int32_t RotateAngle = 0;       // edtRotate
  uint8_t BrightnessOn = 0;
  int32_t Brightness = 0;
  uint8_t ContrastOn = 0;
  int32_t Contrast = 0;
  uint8_t SaturationOn = 0;
  int32_t Saturation = 0;
  uint8_t Overwrite = 0;         // chkOverwrite
  std::string OutputFolderText;  // "<same as input>"; read by nothing
  // The audio profiles' extras (1; 0; the audio bit rate; 0 or 44100; 2 or 0; -1; 0); read by nothing.
  uint8_t AudioExtraFlag = 0;
  int32_t AudioExtra[5] = {0, 0, 0, 0, 0};
  uint8_t AudioExtraByte = 0;
  std::string SpareText;
  std::string GroupFlags;        // 13 characters; character g+1 is "1" when in group g
};

extern std::vector<TConvertFmtGroup> ConvertFmtGroups;
extern int32_t ConvertFmtGroupCount;
extern std::vector<TConvertFmtInfo> ConvertFmts;
extern int32_t ConvertFmtCount;

// The two groups "Audio" and "Video" (indexes 0 and 1).
void InitConvertFmtGroups();
// The eleven profiles, numbered 1..11 (once; a second call rebuilds the same table).
void InitConvertFmtInfos();
// The profile with the number, nullptr when none has it.
const TConvertFmtInfo* ConvertProfile(int number);

// A node of the profile selector: a group (StateIndex 0, Image the group index) or a profile under
// it (Image 15, StateIndex the profile number).
struct TConvertProfileNode {
  std::string Text;
  int ImageIndex = 0;
  int StateIndex = 0;
  std::vector<TConvertProfileNode> Children;
};
// FillConvertProfileCombo's tree: each group with a name, and under it in table order every
// profile whose group flag for it is "1". selected gets the path (group, child) of the node whose
// profile number is ConvID; when none matches, ConvID becomes 0 and selected is {-1, -1}.
std::vector<TConvertProfileNode> ConvertProfileTree(int& selectedGroup, int& selectedChild);
// The selector's can-select rule: a group node (no parent) is refused; a profile node with a
// state index above 0 sets ConvID to it. True when the node may be selected.
bool SelectConvertProfileNode(bool hasParent, int stateIndex);
