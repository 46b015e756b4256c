// The RTMP run's pure parts: the task address's tags, the library file table, the result rules,
// and the FLV walk that the library does on resume.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "app/core/TaskTypes.h"
#include "app/engine/SystemLibraries.h"
#include "platform/Files.h"
#include "app/protocols/rtmp/RtmpDllDownload.h"
#include "libs/flv/FlvTags.h"
#include "tests/support/TestSupport.h"

namespace {

struct TUrlCase {
  const char* url;
  const char* serverUrl;
  const char* host;
  int port;
  const char* app;
  const char* playpath;
  const char* swf;
  const char* page;
  const char* encoding;
};

TEST(RtmpTaskUrl, TagsAndServerParts) {
  const TUrlCase cases[] = {
      {"rtmp://media.example:1940/vod/sub<playpath>mp4:clip.mp4 <swfUrl>http://x/p.swf <pageUrl>http://x/p.html "
       "<objectEncoding>3",
       "rtmp://media.example:1940/vod/sub", "media.example", 1940, "vod/sub", "mp4:clip.mp4", "http://x/p.swf",
       "http://x/p.html", "3"},
      // No port, a port that is no number, an empty port: 1935.
      {"rtmpe://h/app<playpath>s", "rtmpe://h/app", "h", 1935, "app", "s", "", "", ""},
      {"rtmp://h:abc/app<playpath>s", "rtmp://h:abc/app", "h", 1935, "app", "s", "", "", ""},
      {"rtmp://h:/app<playpath> s ", "rtmp://h:/app", "h", 1935, "app", "s", "", "", ""},
      {"RTMPT://H:80/app<playpath>live/s", "RTMPT://H:80/app", "H", 80, "app", "live/s", "", "", ""},
      // Only some tags.
      {"rtmp://h/app <pageUrl>http://p/", "rtmp://h/app", "h", 1935, "app", "", "", "http://p/", ""},
      // No tags: host and port only; the library reads application and stream from the URL.
      {"rtmp://h:1936/vod/clip.flv", "rtmp://h:1936/vod/clip.flv", "h", 1936, "", "", "", "", ""},
      {"rtmp://h/vod/clip.flv", "rtmp://h/vod/clip.flv", "h", 1935, "", "", "", "", ""},
  };
  for (const TUrlCase& c : cases) {
    const TRtmpAddress a = ParseRtmpTaskUrl(c.url);
    EXPECT_EQ(a.ServerUrl, c.serverUrl) << c.url;
    EXPECT_EQ(a.Host, c.host) << c.url;
    EXPECT_EQ(a.Port, c.port) << c.url;
    EXPECT_EQ(a.Application, c.app) << c.url;
    EXPECT_EQ(a.Playpath, c.playpath) << c.url;
    EXPECT_EQ(a.SwfUrl, c.swf) << c.url;
    EXPECT_EQ(a.PageUrl, c.page) << c.url;
    EXPECT_EQ(a.ObjectEncoding, c.encoding) << c.url;
  }
}

TEST(RtmpTaskUrl, LibraryFiles) {
  const char* files[] = {"", "Keplin.dll", "Vostrel.dll", "Keplina.dll", "Keplinb.dll", "Keplinc.dll",
                         "Keplind.dll", "Kepline.dll", "Keplinf.dll", ""};
  for (int v = 0; v <= 9; ++v) EXPECT_EQ(RtmpLibraryFile(v), files[v]) << v;
  EXPECT_EQ(RtmpLibraryFile(-1), "");
}

TEST(RtmpTaskUrl, HostAddress) {
  EXPECT_EQ(ResolveHostAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress(""), "");
  EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), "");
}

struct TResultCase {
  int result;
  int percent;
  uint8_t live;
  int64_t length, position;
  bool success;
};

TEST(RtmpResult, Rules) {
  const TResultCase cases[] = {
      {0, 94, 0, 0, 0, false}, {0, 95, 0, 0, 0, true},   {0, 100, 1, 0, 0, true},
      {1, 100, 0, 5000, 5000, false},
      {2, 0, 1, 3000, 3000, true},  // a live recording that ended after some time
      {2, 0, 1, 0, 0, false},       // ... that recorded nothing
      {2, 0, 0, 0, 2000, true},     // no length known, some time recorded
      {2, 40, 0, 10000, 4000, false},  // a recorded stream cut short: retried
      {3, 0, 0, 0, 0, true},
      {4, 100, 0, 0, 0, false}, {-1, 100, 0, 0, 0, false}, {99, 100, 1, 10, 10, false},
  };
  for (const TResultCase& c : cases) {
    DownTaskInfo t;
    t.Percent = c.percent;
    t.LiveStream = c.live;
    t.TimeLength = c.length;
    t.StreamPosition = c.position;
    EXPECT_EQ(RtmpResultSucceeded(c.result, t), c.success)
        << "result " << c.result << " percent " << c.percent << " live " << int(c.live);
  }
}

std::string Video(uint32_t ts, bool key, size_t n) {
  std::string body(n, '\x01');
  body[0] = key ? 0x17 : 0x27;
  return flv::Tag(flv::kVideo, ts, body.data(), static_cast<uint32_t>(body.size()));
}
std::string Audio(uint32_t ts, size_t n) {
  std::string body(n, '\xaf');
  return flv::Tag(flv::kAudio, ts, body.data(), static_cast<uint32_t>(body.size()));
}

TEST(FlvWalk, CutsAtTheLastCompleteTag) {
  const std::string head = flv::FileHeader();
  const std::string tags[] = {Video(0, true, 30), Audio(10, 8), Video(40, false, 20), Video(1000, true, 25),
                              Audio(1010, 8), Video(1040, false, 20), Audio(0x1234567, 8)};
  std::string file = head;
  std::vector<size_t> ends;
  for (const std::string& t : tags) {
    file += t;
    ends.push_back(file.size());
  }
  const auto* d = reinterpret_cast<const uint8_t*>(file.data());
  // Whole: every tag, the latest times of each kind, an extended timestamp.
  flv::TScan s = flv::ScanBytes(d, file.size());
  ASSERT_TRUE(s.Valid);
  EXPECT_EQ(s.Tags, 7);
  EXPECT_EQ(s.GoodLength, static_cast<int64_t>(file.size()));
  EXPECT_EQ(s.LastVideoTs, 1040u);
  EXPECT_EQ(s.LastAudioTs, 0x1234567u);
  EXPECT_EQ(s.LastKeyframeTs, 1000u);
  EXPECT_EQ(flv::ResumeSeekMs(s), 900u);
  // Cut inside the fifth tag (header, data, or its PreviousTagSize): four tags stay.
  for (size_t cut : {ends[3] + 3, ends[3] + 15, ends[4] - 1}) {
    s = flv::ScanBytes(d, cut);
    EXPECT_EQ(s.Tags, 4) << cut;
    EXPECT_EQ(s.GoodLength, static_cast<int64_t>(ends[3])) << cut;
    EXPECT_EQ(s.LastAudioTs, 10u) << cut;
  }
  // A PreviousTagSize that does not match ends the walk before that tag.
  std::string bad = file;
  bad[ends[1] - 1] ^= 1;
  s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
  EXPECT_EQ(s.Tags, 1);
  EXPECT_EQ(s.GoodLength, static_cast<int64_t>(ends[0]));
  // Only the header, a short file, no FLV at all.
  s = flv::ScanBytes(d, head.size());
  EXPECT_TRUE(s.Valid);
  EXPECT_EQ(s.Tags, 0);
  EXPECT_EQ(flv::ScanBytes(d, 5).Valid, false);
  const std::string text = "<html>not a video</html>";
  EXPECT_FALSE(flv::ScanBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()).Valid);
}

TEST(FlvWalk, SeekPointWithoutVideo) {
  std::string file = flv::FileHeader() + Audio(500, 4) + Audio(2500, 4);
  flv::TScan s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(flv::ResumeSeekMs(s), 1500u);
  file = flv::FileHeader() + Audio(500, 4);
  s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(flv::ResumeSeekMs(s), 0u);
  // Video without a keyframe: from the beginning.
  file = flv::FileHeader() + Video(3000, false, 4);
  s = flv::ScanBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(flv::ResumeSeekMs(s), 0u);
}

// Every library the program loads by name exports the entry points it looks up.
TEST(RtmpLibraries, ExportTheirEntryPoints) {
  for (const char* name : {"Keplin", "Vostrel", "Keplina", "Keplinb", "Keplinc", "Keplind", "Kepline", "Keplinf",
                           "Tolvane"}) {
    const std::string path = testsupport::BinPath(std::string("lib") + name + ".so");
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << path << ": " << dlerror();
    for (const char* sym : {"getrtmp", "StopGetRtmpStream", "GetReceivedSize", "GetReceivedTimestamp", "GetPercent",
                            "GetRTMPRecvDataStatus", "GetTotalDuration"})
      EXPECT_NE(dlsym(h, sym), nullptr) << name << " " << sym;
    dlclose(h);
  }
}

// The main window loads the shipped Tolvane from the program folder with both of its entry points.
TEST(RtmpLibraries, TolvaneIsLoadedByTheMainWindow) {
  testsupport::TempDir dir;
  UnloadSystemLibraries();
  const std::string before = AppDir();
  SetAppDir(dir.path());
  std::filesystem::copy_file(testsupport::BinPath("libTolvane.so"), dir.path() + "libTolvane.so");
  testing::internal::CaptureStderr();
  LoadSystemLibraries();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(Tolvane.Handle, nullptr);
  EXPECT_NE(Tolvane.getrtmp, nullptr);
  EXPECT_NE(Tolvane.StopGetRtmpStream, nullptr);
  UnloadSystemLibraries();
  SetAppDir(before);
}

}  // namespace
