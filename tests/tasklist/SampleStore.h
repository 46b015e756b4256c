// A small task store with a task of every kind, and a way to empty the store between tests.
#pragma once

#include <string>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskTypes.h"

namespace sample {

// Empties every table that the task list file holds.
inline void ClearStore() {
  Tasks.Clear();
  WaitingQueue.Clear();
  ScheduledTasks.Clear();
  RunningList.Clear();
  Sites.Clear();
  FolderHistory.Clear();
  UrlHistory.Clear();
  LiveBroadcasts.Clear();
  RssFeeds.clear();
  RssFeedCount = 0;
  TodayBroadcastList.Clear();
  FileCategories.clear();
  ClearEventLog();
  RecountTaskCounters();
}

constexpr int64_t kBig = 5'000'000'000LL;  // needs all 64 bits

// An HTTP task split over three connections, with mirrors and connection logs.
inline DownTaskInfo RangedTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.CategoryText = "30";
  t.OrderNo = id;
  t.AddedTime = "2011-03-07 10:00:00";
  t.Memo = "memo " + std::to_string(id);
  t.URL = "http://example.test/file" + std::to_string(id) + ".zip";
  t.CurrentURL = t.URL + "?redirected";
  t.ProtocolKind = 0;
  t.ActualProtocolKind = -1;
  t.UserAgent = "Agent/1.0";
  t.Referer = "http://example.test/";
  t.Cookie = "session=cookie-secret-" + std::to_string(id);
  t.UseAuthentication = 1;
  t.AuthName = "user";
  t.AuthPassword = "task-password-" + std::to_string(id);
  t.SaveDir = "/home/u/Downloads/";
  t.SaveName = "file.zip";
  t.LocalFile = t.SaveDir + t.SaveName;
  t.State = tsStopped;
  t.ThreadCount = 3;
  t.FileSize = kBig;
  t.DownloadedSize = kBig / 2;
  t.AllocatedSize = kBig;
  t.Percent = 50;
  t.ElapsedTime = 321;
  t.ContentLength = kBig;
  t.ResumeSupported = 1;
  t.ClipStartMs = -1;
  t.ConvertState = -1;
  t.ConvertPercent = 12.5;
  for (int k = 0; k < 3; ++k) {
    TRangeInfo r;
    r.RangeFlag = k;
    r.RangeStart = kBig / 3 * k + 100;
    r.RangeEnd = kBig / 3 * (k + 1) - 1;
    r.RangeReceived = 7 + k;
    r.RangeOwner = k + 1;
    r.RangeState = k == 0 ? 2 : 0;
    r.RangeBytes = 1000 + k;
    t.Ranges.push_back(r);
  }
  t.RangeCount = 3;
  t.Ranges2.push_back(TRangeInfo{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, nullptr});
  t.RangeCount2 = 1;
  t.Mirrors.push_back({0, "http://mirror1.test/f.zip", "", 0, 0});
  t.Mirrors.push_back({3, "http://mirror2.test/f.zip", "x", 1, 2});
  t.MirrorCount = 2;
  t.ConnLogs.resize(3);
  for (int k = 0; k < 3; ++k) {
    SavePellDownLog& c = t.ConnLogs[k];
    c.Lines = {"10:00:00|connect " + std::to_string(k), "10:00:01|200 OK"};
    c.LineCount = 2;
    c.ConnAttempts = k + 1;
    c.ConnState = k == 2 ? csFailed : csDone;
    c.ThreadSlot = 4;
    c.LastTick = 123456;
    c.RangeNo = k + 1;
    c.RetryCount = k;
  }
  return t;
}

// A podcast feed with its episodes.
inline DownTaskInfo PodcastTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.CategoryText = "16";
  t.URL = "http://feeds.test/podcast.xml";
  t.FeedTitle = "A Feed";
  t.LastCheckStamp = "201103071000";
  t.ScheduledCheck = 1;
  t.RenameByTitle = 1;
  t.CheckHours = 6;
  t.ScheduleStartTime = "08:00:00";
  t.ScheduleMode = 2;
  t.ScheduleDays = {1, 0, 1, 0, 1, 0, 0};
  t.NodeExpanded = 1;
  for (int k = 0; k < 4; ++k) {
    TPodcastItemInfo e;
    e.ItemState = k == 1 ? 4 : 0;
    e.ItemTaskId = k == 0 ? id + 1 : 0;
    e.ItemDate = "2011-03-0" + std::to_string(k + 1);
    e.ItemTitle = "Episode " + std::to_string(k);
    e.ItemLink = "http://feeds.test/e" + std::to_string(k);
    e.ItemDescription = std::string(300, 'd');
    e.ItemUrl = "http://feeds.test/e" + std::to_string(k) + ".mp3";
    e.ItemLength = "12345";
    e.ItemPubDate = "Mon, 07 Mar 2011 10:00:00 GMT";
    e.ItemTime = "00:30:00";
    t.Episodes.push_back(e);
  }
  t.EpisodeCount = 4;
  t.LiveEpisodeCount = 4;
  return t;
}

// A Shoutcast recording split into tracks.
inline DownTaskInfo ShoutcastTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.CategoryText = "30";
  t.URL = "http://radio.test:8000/";
  t.StreamKind = skShoutcast;
  t.State = tsFinished;
  t.StateText = "Rip Finished. ";
  t.IcyReply = 1;
  t.IcyMetaInt = 16000;
  t.IcyName = "Radio";
  t.SplitTagSongs = 1;
  for (int k = 0; k < 2; ++k)
    t.Mp3Tracks.push_back({"track" + std::to_string(k) + ".mp3", "/music/", "Title " + std::to_string(k), 4000 + k, 2});
  t.Mp3TrackCount = 2;
  t.ID3v1 = {"T", "A", "Al", "2011", "C", "G", "1"};
  t.ID3v2 = {"T2", "A2", "Al2", "2012", "C2", "G2", "2"};
  return t;
}

// An RTSP recording with its stream table, part files and packet tables.
inline DownTaskInfo RtspTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.CategoryText = "30";
  t.URL = "rtsp://media.test/clip.rm";
  t.ProtocolKind = 5;
  t.StreamKind = skRealMedia;
  t.LiveStream = 1;
  t.TimeLength = 3'600'000;
  t.StreamPosition = 1'234'567;
  TRtspStreamInfo s;
  s.MaxBitRate = 64000;
  s.StreamName = "audio";
  s.StreamNameLength = 5;
  s.MimeType = "audio/x-pn-realaudio";
  s.MimeTypeLength = 20;
  s.OpaqueData = std::string("\x00\x01\x02\xff", 4);
  s.OpaqueLength = 4;
  s.StreamPacketCount = kBig;
  s.IsMulti = 1;
  t.RtspStreams = {s, s};
  t.RtspStreamCount = 2;
  t.HasAudioStream = 1;
  t.RmPacketSizes = {100, 200, 300};
  t.RmPacketSizeCount = 3;
  t.RmTitle = "Clip";
  t.WmsControlUrl = "rtsp://media.test/clip.rm";
  t.WmsStreamControls = {"streamid=0", "streamid=1"};
  t.WmsStreamMedia = {"audio", "video"};
  t.WmsStreamAsBandwidth = {32, 64};
  t.WmsStreamXavBandwidth = {1, 2};
  t.WmsStreamCount = 2;
  t.PacketSegments = {{1, 1, 0, 99, 100}, {0, 2, 100, 199, 100}};
  t.PacketSegmentCount = 2;
  t.PacketSegmentTotal = 2;
  t.PacketOffsets = {{1, kBig}, {2, -5}};
  t.PacketOffsetCount = 2;
  t.AsfFileId = "00112233445566778899AABBCCDDEEFF";
  t.AsfPacketCount = 77;
  return t;
}

// A zip member task with a preview list.
inline DownTaskInfo ZipTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.CategoryText = "31";
  t.URL = "http://example.test/a.zip";
  t.ZipMemberName = "inner/readme.txt";
  t.ZipPassword = "zip-password";
  t.SaveClip = 1;
  t.ClipStartMs = 1;
  t.ClipEndMs = kBig;
  t.ZipPreviewState = 2;
  t.ZipPreviewItems.push_back({"inner/readme.txt", 1, "0", "2011-03-07 10:00:00", 123, 50, 60, kBig});
  t.ZipPreviewCount = 1;
  return t;
}

// A task with one entry in each of its main tables and short texts: small files for tests that
// go over every byte.
inline DownTaskInfo SmallTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.URL = "http://h/" + std::to_string(id);
  t.AuthPassword = "pw";
  t.Ranges.push_back(TRangeInfo{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, nullptr});
  t.RangeCount = 1;
  t.Mirrors.push_back({0, "http://m/", "", 0, 0});
  t.MirrorCount = 1;
  t.Episodes.push_back({});
  t.EpisodeCount = 1;
  t.ConnLogs.resize(1);
  t.ConnLogs[0].Lines = {"t|x"};
  return t;
}

}  // namespace sample
