// The encoder's reading of the option lists.
#include <gtest/gtest.h>

#include "app/media/EncoderOptions.h"

namespace {

// Splitting happens at runs of spaces outside quotes: the double space after 64k yields no empty
// word, and the quotes are dropped while the commas and colons between them stay in one word.
TEST(EncoderOptions, WordsKeepQuotedFilterListsWhole) {
  EXPECT_EQ(SplitOptionWords("-b:a 64k  -vf \"scale=1:2,vflip\" -sn"),
            (std::vector<std::string>{"-b:a", "64k", "-vf", "scale=1:2,vflip", "-sn"}));
  EXPECT_TRUE(SplitOptionWords("").empty());
  // A quoted empty pair still counts as a word, so an option can carry an empty argument; an empty
  // line gives no words at all.
  EXPECT_EQ(SplitOptionWords("-vf \"\""), (std::vector<std::string>{"-vf", ""}));
}

TEST(EncoderOptions, OutputValuesAndLaterOptionsWin) {
  TEncoderOutputSpec s;
  std::string e;
  ASSERT_TRUE(ParseOutputOptions(
      "-b:a 128k -b:v 5560k -b:a 12.2k -vol 512 -aspect 16:9 -t 1.5 -f psp -ac 1 -ar 8000 -r 15000/1001 "
      "-c:a aac -astrict experimental -c:v mpeg4 -tag:v DIVX -vstrict unofficial -vf \"scale=2:4\" -threads 0 -sn",
      25, s, e))
      << e;
  // The suffix k multiplies by 1000, not 1024: 12.2k gives 12200, and it replaces the 128k read
  // earlier in the same line.
  EXPECT_EQ(s.AudioBitRate, 12200);
  EXPECT_EQ(s.VideoBitRate, 5560000);
  EXPECT_EQ(s.Volume, 512);
  EXPECT_EQ(s.AspectNum, 16);
  EXPECT_EQ(s.AspectDen, 9);
  // Times are held in whole microseconds, so 1.5 seconds becomes 1500000.
  EXPECT_EQ(s.DurationUs, 1500000);
  EXPECT_EQ(s.Format, "psp");
  EXPECT_EQ(s.Channels, 1);
  EXPECT_EQ(s.SampleRate, 8000);
  EXPECT_EQ(s.FrameRateNum, 15000);
  EXPECT_EQ(s.FrameRateDen, 1001);
  EXPECT_EQ(s.AudioCodec, "aac");
  EXPECT_EQ(s.AudioStrict, -2);
  EXPECT_EQ(s.VideoCodec, "mpeg4");
  EXPECT_EQ(s.VideoTag, 0x58564944u);  // "DIVX" as the little-endian four characters
  EXPECT_EQ(s.VideoStrict, -1);
  EXPECT_EQ(s.Filters, "scale=2:4");
  EXPECT_EQ(s.Threads, 0);
  EXPECT_TRUE(s.NoSubtitles);
}

TEST(EncoderOptions, TargetsSetTheirGroupAndLaterOptionsOverride) {
  struct {
    const char* options;
    // The source frame rate decides the norm only when the target has no prefix: pal-vcd at 30
    // still gives 25, while plain dvd at 30000/1001 gives the NTSC size and rate.
    double fps;
    const char* format;
    int width, height, rateNum, rate;
  } cases[] = {
      {"-b:a 64k -target pal-vcd", 30, "vcd", 352, 288, 25, 44100},
      {"-target ntsc-svcd", 25, "svcd", 480, 480, 30000, 44100},
      {"-target pal-dvd -ar 44100", 25, "dvd", 720, 576, 25, 44100},
      {"-target dvd", 30000.0 / 1001, "dvd", 720, 480, 30000, 48000},
      {"-target vcd", 25, "vcd", 352, 288, 25, 44100},
  };
  for (const auto& c : cases) {
    TEncoderOutputSpec s;
    std::string e;
    ASSERT_TRUE(ParseOutputOptions(c.options, c.fps, s, e)) << c.options << ": " << e;
    EXPECT_EQ(s.Format, c.format) << c.options;
    EXPECT_EQ(s.Width, c.width) << c.options;
    EXPECT_EQ(s.Height, c.height) << c.options;
    // Only the numerator is compared, so 30000 stands for the NTSC rate without its denominator
    // being checked here.
    EXPECT_EQ(s.FrameRateNum, c.rateNum) << c.options;
    EXPECT_EQ(s.SampleRate, c.rate) << c.options;
  }
  TEncoderOutputSpec s;
  std::string e;
  ASSERT_TRUE(ParseOutputOptions("-b:a 64k -target pal-vcd", 25, s, e));
  EXPECT_EQ(s.AudioBitRate, 224000);  // the target's value replaces the earlier one
  // Without a prefix the norm has to come from the frame rate, and 12 matches none, so the target
  // is refused.
  EXPECT_FALSE(ParseOutputOptions("-target vcd", 12, s, e));
  EXPECT_EQ(e, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.");
}

TEST(EncoderOptions, RefusedOptionsNameTheirReason) {
  struct {
    const char* options;
    const char* error;
  } cases[] = {
      {"-b:a", "Missing argument for option 'b:a'"},
      {"-b:a fast", "Invalid value 'fast' for option 'b:a'"},
      {"-ac 0", "Invalid value '0' for option 'ac'"},
      {"-r abc", "Invalid value 'abc' for option 'r'"},
      {"-tag:v DX", "Invalid value 'DX' for option 'tag:v'"},
      {"-qscale 3", "Unrecognized option 'qscale'"},
      {"-target pal-cd", "Unknown target: pal-cd"},
      {"stray", "Unable to find a suitable output format for 'stray'"},
  };
  for (const auto& c : cases) {
    // A fresh spec and error text for each case keep one refusal from showing up in the next.
    TEncoderOutputSpec s;
    std::string e;
    EXPECT_FALSE(ParseOutputOptions(c.options, 25, s, e)) << c.options;
    EXPECT_EQ(e, c.error) << c.options;
  }
}

TEST(EncoderOptions, InputOptions) {
  TEncoderInputSpec s;
  std::string e;
  ASSERT_TRUE(ParseInputOptions(" -ss 2.5 -f flv -vn", s, e)) << e;
  EXPECT_EQ(s.StartUs, 2500000);
  EXPECT_EQ(s.Format, "flv");
  EXPECT_TRUE(s.NoVideo);
  TEncoderInputSpec t;
  ASSERT_TRUE(ParseInputOptions("", t, e));
  // Empty input options are accepted and leave the start at the unset marker.
  EXPECT_EQ(t.StartUs, kOptUnset);
  EXPECT_FALSE(ParseInputOptions(" -re", t, e));
  EXPECT_EQ(e, "Unrecognized input option '-re'");
  EXPECT_FALSE(ParseInputOptions(" -ss", t, e));
}

TEST(EncoderOptions, FiltersMapOntoThisFFmpeg) {
  EXPECT_EQ(MapVideoFilters("scale=640:360"), "scale=640:360");
  // FFmpeg's rotate takes radians, so the degrees are wrapped in an expression; vflip passes
  // through unchanged.
  EXPECT_EQ(MapVideoFilters("rotate=45,vflip"), "rotate=45*PI/180,vflip");
  // Both values are percentages: brightness is 20/100 = 0.20, contrast is offset from one, 1 -
  // 10/100 = 0.90.
  EXPECT_EQ(MapVideoFilters("nativeeq=20:-10"), "eq=brightness=0.20:contrast=0.90");
  EXPECT_EQ(MapVideoFilters("nativeeq=0:0"), "eq=brightness=0.00:contrast=1.00");
  EXPECT_EQ(MapVideoFilters("nativehue=0:50"), "hue=h=0:s=1.50");
  EXPECT_EQ(MapVideoFilters(""), "");
}

}  // namespace
