// The profile table, the selector's rules and the option builder, as pure strings.
#include <gtest/gtest.h>

#include "app/core/Settings.h"
#include "app/media/ConvertOptions.h"
#include "app/media/ConvertProfiles.h"
#include "app/media/EncoderOptions.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test starts from tables built anew and from ConvID 0. Both are globals that outlive a test,
// and the selector test edits a table entry and moves ConvID, so without this set-up the result of
// one test would depend on which ran before it.
class ConverterBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    InitConvertFmtGroups();
    InitConvertFmtInfos();
    ConvID = 0;
  }
  // The options of profile n for a source that does not exist (no name is taken).
  static TConvertOptions Profile(int n) {
    // The source is loaded before the profile because LoadSourceFile resets the clip fields. The
    // empty text and the length 0 stand for a source about which nothing is known.
    TConvertOptions o;
    o.LoadSourceFile("", 0);
    // ConvertProfile gives null outside 1 to 11, and the result is dereferenced here, so n must
    // lie in that range.
    o.LoadProfile(*ConvertProfile(n));
    return o;
  }
};

TEST_F(ConverterBuilder, TableHoldsTheElevenProfilesInTwoGroups) {
  ASSERT_EQ(ConvertFmtGroupCount, 2);
  EXPECT_EQ(ConvertFmtGroups[0].Name, "Audio");
  EXPECT_EQ(ConvertFmtGroups[1].Name, "Video");
  // The counts are asserted, not just expected: a shorter table must end the test here, before the
  // loop dereferences a null profile.
  ASSERT_EQ(ConvertFmtCount, 11);
  const char* names[] = {"MP3 CD Quality(128 Kbps)", "MP3 High Quality(160 Kbps)",
                         "Audio Only: Apple TV(SampleRate:44100; 192 Kbps)", "AC3(SampleRate:48000; 256 Kbps)",
                         "iPhone Video(MPEG-4 MP4)", "iPad Video(MPEG-4 MP4)", "iPod Video(Apple Quick Time MOV)",
                         "PSP Video(H.264 MP4)", "Cell Phone(H.263 3GP)", "Windows Media Video(v.7 WMV)",
                         "XVid MPEG-4 Codec (AVI)"};
  // Profiles are numbered from 1 while names is indexed from 0, so profile 4 is compared with
  // names[3], the AC3 entry.
  for (int n = 1; n <= 11; ++n) {
    const TConvertFmtInfo& p = *ConvertProfile(n);
    EXPECT_EQ(p.Number, n);
    EXPECT_EQ(p.Name, names[n - 1]);
    // GroupFlags holds one character per group: the first stands for Audio, the second for Video.
    // Profiles 1 to 4 carry only the first flag, 5 to 11 only the second.
    EXPECT_EQ(p.GroupFlags, n <= 4 ? "1000000000000" : "0100000000000");
    EXPECT_EQ(p.AudioChannels, 2);
    EXPECT_EQ(p.AudioSampleRate, 4);
    EXPECT_EQ(p.Volume, 256);
    EXPECT_EQ(p.RotateAngle, 45);
    EXPECT_EQ(p.ClipStart, "N/A");
    EXPECT_EQ(p.OutputFolderText, "<same as input>");
    // Only the audio profiles, 1 to 4, come with a command template; for the others the field must
    // be empty.
    EXPECT_EQ(p.CommandTemplate.empty(), n > 4) << n;
  }
  EXPECT_EQ(ConvertProfile(4)->CommandTemplate, "\"%s\" -y -i \"%s\" -vn -ab 256 -ar 48000 -ac 2 -f ac3 \"%s\"");
  // The numbers just outside the table, 0 and 12, give null rather than a neighbouring entry.
  EXPECT_EQ(ConvertProfile(0), nullptr);
  EXPECT_EQ(ConvertProfile(12), nullptr);
}

TEST_F(ConverterBuilder, SelectorTreeAndConvIdRules) {
  // Each row gives the stored ConvID, the group and child that must be selected, and the ConvID
  // left afterwards. Children count from 0 within their group: profile 5 follows the four audio
  // ones and so is child 0 of group 1, and 11 is child 6. Numbers outside 1 to 11 select nothing
  // (-1, -1) and are replaced by 0.
  struct {
    int stored;
    int group, child, after;
  } cases[] = {{3, 0, 2, 3}, {5, 1, 0, 5}, {11, 1, 6, 11}, {0, -1, -1, 0}, {-2, -1, -1, 0}, {12, -1, -1, 0}};
  for (const auto& c : cases) {
    ConvID = c.stored;
    // Starting from 0 makes the -1 rows meaningful, as the call itself must write the -1.
    int g = 0, k = 0;
    // The call does more than build the tree: it reports the selection through g and k and
    // corrects an invalid ConvID, which is why ConvID is compared after it.
    const auto tree = ConvertProfileTree(g, k);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].Text, "Audio");
    EXPECT_EQ(tree[1].ImageIndex, 1);
    ASSERT_EQ(tree[0].Children.size(), 4u);
    ASSERT_EQ(tree[1].Children.size(), 7u);
    // StateIndex carries the profile number, so the first node under Video holds 5 although its
    // position there is 0.
    EXPECT_EQ(tree[1].Children[0].StateIndex, 5);
    EXPECT_EQ(tree[1].Children[0].ImageIndex, 15);
    EXPECT_EQ(g, c.group) << c.stored;
    EXPECT_EQ(k, c.child) << c.stored;
    EXPECT_EQ(ConvID, c.after) << c.stored;
  }
  // A group node is refused and leaves ConvID; a profile node sets it.
  ConvID = 7;
  EXPECT_FALSE(SelectConvertProfileNode(false, 0));
  EXPECT_EQ(ConvID, 7);
  EXPECT_TRUE(SelectConvertProfileNode(true, 2));
  EXPECT_EQ(ConvID, 2);
  // A profile flagged for both groups shows under both.
  ConvertFmts[0].GroupFlags = "1100000000000";
  int g = 0, k = 0;
  // Entry 0 of the table was an audio profile, so with the second flag set it joins the seven
  // video profiles: 7 + 1 = 8.
  EXPECT_EQ(ConvertProfileTree(g, k)[1].Children.size(), 8u);
}

TEST_F(ConverterBuilder, EveryProfileBuildsItsOptions) {
  // The option strings are compared whole, so the order of the options counts as much as their
  // values. Audio profiles still state a video bit rate in the output options; what drops the
  // picture is the " -vn" on the input side.
  struct {
    int profile;
    const char* out;
    const char* options;
    const char* input;
  } cases[] = {
      {1, "/src/clip.mp3", "-b:a 128k -b:v 200k -ac 2 -ar 44100 -c:a libmp3lame -sn", " -vn"},
      {2, "/src/clip.mp3", "-b:a 160k -b:v 200k -ac 2 -ar 44100 -c:a libmp3lame -sn", " -vn"},
      {3, "/src/clip.mp3", "-b:a 192k -b:v 200k -ac 2 -ar 44100 -c:a libmp3lame -sn", " -vn"},
      {4, "/src/clip.ac3", "-b:a 256k -b:v 200k -ac 2 -ar 44100 -c:a ac3 -sn", " -vn"},
      {5, "/src/clip.mp4",
       "-b:a 128k -b:v 5560k -ac 2 -ar 44100 -r 30 -c:a aac -astrict experimental -c:v mpeg4 -vstrict unofficial "
       "-vf \"scale=640:360\" -sn",
       ""},
      {6, "/src/clip.mp4",
       "-b:a 128k -b:v 5000k -ac 2 -ar 44100 -r 30 -c:a aac -astrict experimental -c:v mpeg4 -vstrict unofficial "
       "-vf \"scale=768:576\" -sn",
       ""},
      {7, "/src/clip.mov",
       "-b:a 128k -b:v 2500k -ac 2 -ar 44100 -r 30 -c:a aac -astrict experimental -c:v mpeg4 -vstrict unofficial "
       "-vf \"scale=320:180\" -sn",
       ""},
      {8, "/src/clip_psp.mp4",
       "-b:a 128k -b:v 3000k -f psp -ac 2 -ar 24000 -r 15000/1001 -c:a aac -astrict experimental -c:v mpeg4 "
       "-vf \"scale=320:240\" -sn",
       ""},
      {9, "/src/clip.3gp",
       "-b:a 128k -b:v 2000k -b:a 12.2k -ac 1 -ar 8000 -r 30 -c:v mpeg4 -vstrict unofficial -vf \"scale=128:96\" -sn",
       ""},
      {10, "/src/clip.wmv", "-b:a 128k -b:v 2000k -ac 2 -ar 44100 -r 30 -c:a wmav2 -c:v wmv2 -vf \"scale=320:240\" -sn",
       ""},
      {11, "/src/clip.avi", "-b:a 128k -b:v 3000k -ac 2 -ar 44100 -r 30 -c:v libxvid -vf \"scale=640:360\" -sn", ""},
  };
  for (const auto& c : cases) {
    const TConvertOptions o = Profile(c.profile);
    std::string out, options, in, inOptions;
    o.BuildOutputOptions("/src/clip.flv", out, options);
    o.BuildInputOptions("/src/clip.flv", in, inOptions);
    EXPECT_EQ(out, c.out) << c.profile;
    EXPECT_EQ(options, c.options) << c.profile;
    // The input name must come back as it was given; only the output name is derived.
    EXPECT_EQ(in, "/src/clip.flv");
    EXPECT_EQ(inOptions, c.input) << c.profile;
    // What the builder writes, the encoder reads.
    TEncoderOutputSpec wanted;
    std::string error;
    // The parser gets the string that was really built, not the expected one, so an option the
    // builder starts to write and the encoder does not know fails here by name.
    EXPECT_TRUE(ParseOutputOptions(options, 25, wanted, error)) << c.profile << ": " << error;
  }
}

// One option changed from the form's defaults (MP3, audio 64k, video 200k, all Auto).
TEST_F(ConverterBuilder, OptionCombinations) {
  // The set functions are lambdas without captures, which is what lets them be stored as plain
  // function pointers in this table.
  struct {
    const char* what;
    void (*set)(TConvertOptions&);
    const char* out;
    const char* options;
    const char* input;
  } cases[] = {
      {"defaults", [](TConvertOptions&) {}, "/src/clip.mp3", "-b:a 64k -b:v 200k -sn", " -vn"},
      // The source is an FLV itself: its output takes a name of its own.
      {"flv forces 44100 over 8000", [](TConvertOptions& o) { o.Format = 4; o.AudioSampleRate = 1; },
       "/src/clip (1).flv", "-b:a 64k -b:v 200k -ar 44100 -sn", ""},
      {"flv keeps 22050", [](TConvertOptions& o) { o.Format = 4; o.AudioSampleRate = 3; }, "/src/clip (1).flv",
       "-b:a 64k -b:v 200k -ar 22050 -sn", ""},
      {"swf without a rate", [](TConvertOptions& o) { o.Format = 13; }, "/src/clip.swf",
       "-b:a 64k -b:v 200k -ar 44100 -sn", ""},
      {"ogg", [](TConvertOptions& o) { o.Format = 9; }, "/src/clip.ogg",
       "-b:a 64k -b:v 200k -c:a libvorbis -c:v libtheora -sn", ""},
      {"ipod keeps a chosen rate", [](TConvertOptions& o) { o.Format = 5; o.FrameRate = 3; }, "/src/clip_ipod.mp4",
       "-b:a 64k -b:v 200k -r 25 -c:v mpeg4 -vf \"scale=320:240\" -sn", ""},
      {"ipod", [](TConvertOptions& o) { o.Format = 5; }, "/src/clip_ipod.mp4",
       "-b:a 64k -b:v 200k -r 15000/1001 -c:v mpeg4 -vf \"scale=320:240\" -sn", ""},
      {"rm10", [](TConvertOptions& o) { o.Format = 11; }, "/src/clip_rv10.rm", "-b:a 64k -b:v 200k -c:v rv10 -sn", ""},
      {"rm20", [](TConvertOptions& o) { o.Format = 12; }, "/src/clip_rv20.rm", "-b:a 64k -b:v 200k -c:v rv20 -sn", ""},
      {"webm", [](TConvertOptions& o) { o.Format = 15; }, "/src/clip.webm",
       "-b:a 64k -b:v 200k -f webm -c:a libvorbis -c:v libvpx -sn", ""},
      {"mkv threads x264", [](TConvertOptions& o) { o.Format = 6; }, "/src/clip.mkv",
       "-b:a 64k -b:v 200k -c:v libx264 -threads 0 -sn", ""},
      {"x264 chosen", [](TConvertOptions& o) { o.Format = 8; o.VideoCodec = 3; }, "/src/clip.mp4",
       "-b:a 64k -b:v 200k -c:v libx264 -threads 0 -sn", ""},
      {"wma", [](TConvertOptions& o) { o.Format = 23; }, "/src/clip.wma", "-b:a 64k -b:v 200k -vn -c:a wmav2 -sn",
       " -vn"},
      {"wav", [](TConvertOptions& o) { o.Format = 22; }, "/src/clip.wav", "-b:a 64k -b:v 200k -sn", " -vn"},
      {"vcd pal", [](TConvertOptions& o) { o.Format = 0; o.Norm = 1; }, "/src/clip.mpg",
       "-b:a 64k -b:v 200k -target pal-vcd -sn", ""},
      {"dvd ntsc", [](TConvertOptions& o) { o.Format = 1; o.Norm = 2; }, "/src/clip.mpg",
       "-b:a 64k -b:v 200k -target ntsc-dvd -sn", ""},
      {"vcd auto norm", [](TConvertOptions& o) { o.Format = 0; }, "/src/clip.mpg", "-b:a 64k -b:v 200k -target vcd -sn",
       ""},
      {"aac adds strictness", [](TConvertOptions& o) { o.Format = 18; o.AudioCodec = 1; }, "/src/clip.aac",
       "-b:a 64k -b:v 200k -c:a aac -astrict experimental -sn", " -vn"},
      {"flac", [](TConvertOptions& o) { o.AudioCodec = 3; }, "/src/clip.mp3", "-b:a 64k -b:v 200k -c:a flac -sn",
       " -vn"},
      {"divx in avi carries its tag", [](TConvertOptions& o) { o.Format = 3; o.VideoCodec = 1; }, "/src/clip.avi",
       "-b:a 64k -b:v 200k -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001 -sn", ""},
      {"divx in mp4 has no tag", [](TConvertOptions& o) { o.Format = 8; o.VideoCodec = 1; }, "/src/clip.mp4",
       "-b:a 64k -b:v 200k -c:v mpeg4 -vstrict unofficial -r 15000/1001 -sn", ""},
      {"xvid", [](TConvertOptions& o) { o.Format = 3; o.VideoCodec = 2; o.FrameRate = 2; }, "/src/clip.avi",
       "-b:a 64k -b:v 200k -r 15 -c:v libxvid -sn", ""},
      {"volume and aspect", [](TConvertOptions& o) { o.AdjustVolume = true; o.Volume = 512; o.AspectRatio = 2; },
       "/src/clip.mp3", "-b:a 64k -b:v 200k -vol 512 -aspect 16:9 -sn", " -vn"},
      {"mono 11025", [](TConvertOptions& o) { o.AudioChannels = 1; o.AudioSampleRate = 2; }, "/src/clip.mp3",
       "-b:a 64k -b:v 200k -ac 1 -ar 11025 -sn", " -vn"},
      {"every filter",
       [](TConvertOptions& o) {
         o.Format = 8;
         o.Crop = true;
         // The filter wants what is removed in all, then the offset: 6 + 8 = 14 off the width, 2 +
         // 4 = 6 off the height, starting at left 6 and top 2, which gives crop=iw-14:ih-6:6:2.
         o.CropTop = 2, o.CropBottom = 4, o.CropLeft = 6, o.CropRight = 8;
         o.Pad = true;
         // Padding adds both sides together: 3 + 3 = 6 to the width and 1 + 1 = 2 to the height,
         // with the picture placed at 3:1.
         o.PadTop = 1, o.PadBottom = 1, o.PadLeft = 3, o.PadRight = 3;
         // The size is given with a capital X here and must still be split into scale=320:200.
         o.FrameSize = "320X200";
         // No angle is set in this case, so rotate=45 comes from the default of the options.
         o.VertFlip = o.HoriFlip = o.Deinterlace = o.Negate = o.Rotate = true;
         // Brightness and contrast share one filter, nativeeq=20:-10. When only one of them is on,
         // the other is written as 0, as the case after this one shows with 0:30.
         o.BrightnessOn = true, o.Brightness = 20;
         o.ContrastOn = true, o.Contrast = -10;
         o.SaturationOn = true, o.Saturation = 50;
       },
       "/src/clip.mp4",
       "-b:a 64k -b:v 200k -vf \"crop=iw-14:ih-6:6:2,pad=iw+6:ih+2:3:1,scale=320:200,vflip,hflip,yadif,negate,"
       "rotate=45,nativeeq=20:-10,nativehue=0:50\" -sn",
       ""},
      {"contrast alone", [](TConvertOptions& o) { o.Format = 8; o.ContrastOn = true; o.Contrast = 30; },
       "/src/clip.mp4", "-b:a 64k -b:v 200k -vf \"nativeeq=0:30\" -sn", ""},
      {"a clip cut 1.5 s from 2 s",
       [](TConvertOptions& o) {
         // The start goes to the input side as -ss and the length, not the end, to the output side
         // as -t: 3500000 - 2000000 = 1500000 microseconds, written as 1.5.
         o.CutClipEnabled = o.CutClip = true;
         o.ClipStartUs = 2000000;
         o.ClipEndUs = 3500000;
       },
       "/src/clip.mp3", "-b:a 64k -b:v 200k -t 1.5 -sn", " -ss 2 -vn"},
      {"a cut that is disabled is not made",
       [](TConvertOptions& o) {
         // CutClipEnabled overrules CutClip: with it off neither -ss nor -t is written, although
         // both times are set.
         o.CutClipEnabled = false;
         o.CutClip = true;
         o.ClipStartUs = 2000000;
         o.ClipEndUs = 3500000;
       },
       "/src/clip.mp3", "-b:a 64k -b:v 200k -sn", " -vn"},
      {"an end before the start is no cut",
       [](TConvertOptions& o) {
         // The length would be 1000000 - 3000000, which is negative, so no -t is written. The
         // start is still honoured as -ss 3, and the conversion runs from there to the end of the
         // source.
         o.CutClip = true;
         o.ClipStartUs = 3000000;
         o.ClipEndUs = 1000000;
       },
       "/src/clip.mp3", "-b:a 64k -b:v 200k -sn", " -ss 3 -vn"},
      {"an output folder", [](TConvertOptions& o) { o.OutPath = "/out"; }, "/out/clip.mp3", "-b:a 64k -b:v 200k -sn",
       " -vn"},
      {"an output folder with its slash", [](TConvertOptions& o) { o.OutPath = "/out/"; }, "/out/clip.mp3",
       "-b:a 64k -b:v 200k -sn", " -vn"},
  };
  for (const auto& c : cases) {
    // A fresh object with neither a source nor a profile loaded keeps the constructor's defaults,
    // so each expected string differs from the "defaults" row only through what set changed.
    TConvertOptions o;
    c.set(o);
    std::string out, options, in, inOptions;
    o.BuildOutputOptions("/src/clip.flv", out, options);
    o.BuildInputOptions("/src/clip.flv", in, inOptions);
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(options, c.options) << c.what;
    EXPECT_EQ(inOptions, c.input) << c.what;
  }
}

TEST_F(ConverterBuilder, LoadingASourceResetsTheClip) {
  TConvertOptions o;
  // The clip fields are made dirty first, since a fresh object could pass the checks below without
  // any reset.
  o.CutClip = true;
  o.ClipStartUs = 1;
  o.LoadSourceFile("File Size: 1.00 KB\n", 5000000);
  EXPECT_FALSE(o.CutClip);
  EXPECT_FALSE(o.CutClipEnabled);
  EXPECT_EQ(o.ClipStartUs, kUnsetTime);
  EXPECT_EQ(o.StartTime, "N/A");
  EXPECT_EQ(o.EndTime, "N/A");
  EXPECT_EQ(o.SourceDurationUs, 5000000);
  EXPECT_EQ(o.AVFileInfo, "File Size: 1.00 KB\n");
}

TEST_F(ConverterBuilder, TheOutputNeverNamesTheSourceNorAnExistingFile) {
  testsupport::TempDir dir;
  // The files are really written because the choice of a name depends on what exists on disk,
  // unlike in the tests above with their made-up /src paths.
  const std::string song = dir / "song.mp3";
  testsupport::WriteWholeFile(song, "x");
  // MP3 to MP3 in the source's own folder.
  TConvertOptions o = Profile(1);
  std::string out, options;
  o.BuildOutputOptions(song, out, options);
  EXPECT_EQ(out, dir / "song (1).mp3");
  // Another name of the same file is the source too.
  o.OutPath = dir.path() + "./";
  o.BuildOutputOptions(song, out, options);
  // The folder is now spelled with "./" at its end. The output keeps that spelling but still steps
  // aside to "(1)".
  EXPECT_EQ(out, dir.path() + "./song (1).mp3");
  // A file in the way is kept unless overwriting is chosen.
  o.OutPath = "<same as input>";
  testsupport::WriteWholeFile(dir / "song (1).mp3", "y");
  o.BuildOutputOptions(song, out, options);
  // Both song.mp3 and song (1).mp3 are taken now, so the number goes on to 2.
  EXPECT_EQ(out, dir / "song (2).mp3");
  const std::string video = dir / "film.flv";
  testsupport::WriteWholeFile(video, "z");
  testsupport::WriteWholeFile(dir / "film.mp3", "old");
  o.BuildOutputOptions(video, out, options);
  EXPECT_EQ(out, dir / "film (1).mp3");
  o.Overwrite = true;
  o.BuildOutputOptions(video, out, options);
  EXPECT_EQ(out, dir / "film.mp3");
  // Overwriting never makes the source its own output.
  o.BuildOutputOptions(song, out, options);
  // Overwrite is still on, so the existing song (1).mp3 is accepted and the number stays at 1
  // instead of going on to 2. Only song.mp3, the source itself, is avoided.
  EXPECT_EQ(out, dir / "song (1).mp3");
}

TEST_F(ConverterBuilder, HelperTexts) {
  EXPECT_EQ(FormatTimeStamp(0), "00:00:00.000");
  // 3723456789 microseconds are 1 h, 2 min, 3 s and 456 ms, with 789 microseconds left over. The
  // rest is cut off, not rounded, which the 999 below shows as well.
  EXPECT_EQ(FormatTimeStamp(3723456789), "01:02:03.456");
  EXPECT_EQ(FormatTimeStamp(999), "00:00:00.000");
  // Debian's libraries have no libfaac: the native encoder stands in.
  EXPECT_EQ(GetAacEncoderName(), "aac");
  TConvertOptions o;
  EXPECT_FALSE(OutputFolderOnCdRom(o, "/tmp/x.flv"));
  EXPECT_STREQ(kCdRomOutputMessage, "Input folder is located in CD-ROM, please select output folder.");
}

}  // namespace
