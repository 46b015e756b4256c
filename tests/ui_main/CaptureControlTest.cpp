// The capture control of the main window: the adapter list text, and the library's reports
// (WM_COPYDATA kinds 107, 108, 109, 200, 201, 300 and the recording notices) turned into tasks.
#include <cstring>

#include "app/core/CaptureFilters.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/UrlKinds.h"
#include "app/ui/main/CaptureControl.h"
#include "libs/rtmprecord/RecordNotices.h"
#include "tests/ui_main/EngineFixture.h"

namespace {

using CaptureReports = EngineTest;

LRESULT Send(WPARAM kind, ULONG_PTR dwData, const void* data, DWORD size) {
  return SendCopyData(MainWindowHandle, kind, dwData, data, size);
}

void SendText(WPARAM kind, const std::string& text) { Send(kind, kind, text.c_str(), DWORD(text.size() + 1)); }

int TasksWithUrl(const std::string& url) {
  int n = 0;
  for (int i = 1; i <= TaskCount; ++i)
    if (Task(i).URL == url) ++n;
  return n;
}

TEST(AdapterList, EntriesFieldsAndLimits) {
  EXPECT_EQ(ParseAdapterList("eth0|Intel|16777215|192.168.1.5<|>lo||16777215|N/A<|>"), 2);
  EXPECT_EQ(Adapters[0].Name, "eth0");
  EXPECT_EQ(Adapters[0].Description, "Intel");
  EXPECT_EQ(Adapters[0].Netmask, 16777215);
  EXPECT_EQ(Adapters[0].Address, "192.168.1.5");
  EXPECT_EQ(Adapters[1].Address, "N/A");
  EXPECT_EQ(FindAdapterByAddress("192.168.1.5"), 1);
  EXPECT_EQ(FindAdapterByAddress("192.168.1.6"), 0);
  EXPECT_EQ(ParseAdapterList("only|x|0|1.2.3.4"), 1) << "a text without \"<|>\" is one adapter";
  std::string many;
  for (int i = 0; i < 60; ++i) many += "a" + std::to_string(i) + "|d|0|N/A<|>";
  EXPECT_EQ(ParseAdapterList(many), 50);
  EXPECT_EQ(ParseAdapterList(""), 0);
  EXPECT_EQ(ParseAdapterList("<|>"), 0);
}

TEST(AdapterList, StreamAddresses) {
  EXPECT_EQ(HttpStreamUrl("h.example", 80, "/a.flv"), "http://h.example/a.flv");
  EXPECT_EQ(HttpStreamUrl("h.example", 8080, "/a.flv"), "http://h.example:8080/a.flv");
  EXPECT_EQ(HttpStreamUrl("h.example:8080", 8080, "/a.flv"), "http://h.example:8080/a.flv");
  EXPECT_EQ(RtmpStreamAddress("rtmp://s/live", "cam", "", "http://p/", ""), "rtmp://s/live<playpath>cam <pageUrl>http://p/");
}

TEST_F(CaptureReports, FoundUrlsBecomeOneTaskEach) {
  SendText(109, "mms://10.0.0.1/a.wmv");
  SendText(109, "mms://10.0.0.1/a.wmv");
  SendText(300, "rtsp://10.0.0.1/b.rm");
  SendText(109, "file:///etc/passwd");
  SendText(201, "http://10.0.0.1/diagnostic.flv");
  EXPECT_EQ(TasksWithUrl("mms://10.0.0.1/a.wmv"), 1);
  EXPECT_EQ(TasksWithUrl("rtsp://10.0.0.1/b.rm"), 1);
  EXPECT_EQ(TaskCount, 2) << "other schemes and diagnostic texts make no task";
}

TEST_F(CaptureReports, HttpStreamsKeepTheirRefererAndCookie) {
  // The catch filters as the program's start sets them.
  InitCatchContentTypes();
  InitIgnoredPageExtensions();
  InitMediaExtensions();
  ravelin::THttpStreamFoundInfo info{};
  info.Port = 8080;
  std::strcpy(info.Host, "media.example:8080");
  std::strcpy(info.Path, "/media/clip.flv");
  std::strcpy(info.ContentType, "video/x-flv");
  std::strcpy(info.Referer, "http://page.example/w");
  std::strcpy(info.Cookie, "sid=abc");
  Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, sizeof info);
  Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, sizeof info);
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).URL, "http://media.example:8080/media/clip.flv");
  EXPECT_EQ(Task(1).Referer, "http://page.example/w");
  EXPECT_EQ(Task(1).Cookie, "sid=abc");
  // A page is not caught; a short block is not read.
  std::strcpy(info.Path, "/index.html");
  std::strcpy(info.ContentType, "text/html");
  Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, sizeof info);
  std::strcpy(info.Path, "/other.mp3");
  Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, 100);
  EXPECT_EQ(TaskCount, 1);
  // An ICY reply is taken with the Winamp agent.
  std::strcpy(info.Path, "/radio");
  std::strcpy(info.ContentType, "ICY");
  Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, sizeof info);
  ASSERT_EQ(TaskCount, 2);
  EXPECT_EQ(Task(2).UserAgent, "WinampMPEG/5.0");
}

TEST_F(CaptureReports, TheVideoSitesRangeParameterIsLeftOutOfItsStreams) {
  InitCatchContentTypes();
  InitIgnoredPageExtensions();
  InitMediaExtensions();
  KnownSites.VideoHost = "video.example";
  struct TCase {
    const char* Host;
    const char* Path;
    const char* Url;  // of the task
  } cases[] = {
      {"video.example", "/videoplayback?id=7&range=0-1000&itag=5", "http://video.example/videoplayback?id=7&itag=5"},
      {"video.example", "/videoplayback?id=8&range=1000-2000", "http://video.example/videoplayback?id=8"},
      {"v1.video.example", "/videoplayback?range=5-9&id=9", "http://v1.video.example/videoplayback?id=9"},
      {"video.example", "/videoplayback?range=0-10", "http://video.example/videoplayback"},
      // Not the parameter, and not the site.
      {"video.example", "/videoplayback?id=10&xrange=1", "http://video.example/videoplayback?id=10&xrange=1"},
      {"media.example", "/clip.flv?id=11&range=0-10", "http://media.example/clip.flv?id=11&range=0-10"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    ravelin::THttpStreamFoundInfo info{};
    info.Port = 80;
    std::strcpy(info.Host, c.Host);
    std::strcpy(info.Path, c.Path);
    std::strcpy(info.ContentType, "video/x-flv");
    Send(ravelin::kCopyHttpStream, ravelin::kHttpStreamReport, &info, sizeof info);
    EXPECT_EQ(TasksWithUrl(c.Url), 1);
  }
  EXPECT_EQ(TaskCount, int(std::size(cases)));
  ResetSettingToStart(SettingInfo(SettingId::VideoHost));
}

TEST_F(CaptureReports, RtmpStreamsBecomeRtmpTasks) {
  ravelin::TRtmpStreamFoundInfo info{};
  info.ServerPort = 1935;
  std::strcpy(info.TcUrl, "rtmp://127.0.0.1:1935/live");
  std::strcpy(info.App, "live");
  std::strcpy(info.PlayPath, "cam");
  std::strcpy(info.SwfUrl, "http://p/player.swf");
  Send(ravelin::kCopyRtmpStream, ravelin::kRtmpStreamReport, &info, sizeof info);
  Send(ravelin::kCopyRtmpStream, ravelin::kCopyRtmpStream, &info, sizeof info);
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).URL, "rtmp://127.0.0.1:1935/live<playpath>cam <swfUrl>http://p/player.swf");
  EXPECT_EQ(Task(1).StreamKind, skFlashRtmp);
}

TEST_F(CaptureReports, StatusTextsAndRecordingNotices) {
  TAddTaskParams p;
  p.URL = "http://10.0.0.1/x.flv";
  p.RecordFlag = 1;
  p.RecordId = 77;
  const int i = host->AddTask(p);
  struct {
    int32_t Code, Level, TaskIndex;
    char Text[300];
  } st{};
  st.TaskIndex = i;
  std::strcpy(st.Text, "  NetStream.Play.StreamNotFound ");
  Send(200, 200, &st, sizeof st);
  EXPECT_EQ(Task(i).LiveStream, 1);
  st.Code = 2;
  Send(200, 200, &st, sizeof st);
  EXPECT_EQ(Task(i).Percent, 100);
  st.TaskIndex = 999;  // no such task: nothing
  Send(200, 200, &st, sizeof st);

  Task(i).State = tsRunning;
  RecordingTaskCount = 1;
  WMRecordFinished(78, 2);  // another id: nothing
  EXPECT_EQ(Task(i).State, tsRunning);
  WMRecordFinished(77, 7);
  EXPECT_EQ(Task(i).State, tsMerging);
  EXPECT_EQ(Task(i).StateText, "Processing...");
  EXPECT_EQ(RecordingTaskCount, 0);
  WMRecordFinished(77, 2);
  EXPECT_EQ(Task(i).State, tsFinished);
  EXPECT_EQ(Task(i).StateText, "Record Finished.");
  EXPECT_EQ(Task(i).Percent, 100);
  WMCaptureStopped();
  EXPECT_EQ(CaptureEnded, 1);
  EXPECT_EQ(MaxRecordId(), 77);
}

TEST_F(CaptureReports, StartWithoutTheLibraryDoesNothing) {
  UnloadSystemLibraries();
  EXPECT_EQ(LoadAdapterList(), -1);
  WMStartSniffer();
  EXPECT_EQ(SnifferRunning, 0);
  EXPECT_EQ(CaptureStatusText(), "Capture stopped.");
}

}  // namespace
