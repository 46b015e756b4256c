// Saving and loading the task list file: round trip, damaged files, refused formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/TaskList.h"
#include "app/core/TaskListCodec.h"
#include "app/core/TaskListFields.h"
#include "app/core/TaskListFile.h"
#include "app/core/TaskListSections.h"
#include "app/core/TaskStore.h"
#include "platform/Files.h"
#include "platform/SecretStore.h"
#include "tests/support/TestSupport.h"
#include "tests/tasklist/SampleStore.h"

namespace {

using testsupport::WriteWholeFile;

std::string Slurp(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(tasklist::ReadWholeFile(path, bytes, error)) << error;
  return bytes;
}

// The persisted plain fields of a task; tables are compared one by one below.
#define TASK_FIELDS(X)                                                                              \
  X(TaskId) X(ParentId) X(SourceTaskId) X(CategoryText) X(FeedIndex) X(LengthMode) X(FolderLink)    \
  X(OrderNo) X(AddedTime) X(Memo) X(CheckMode) X(FromTrevisk) X(RecordFlag) X(RecordId)             \
  X(ChildTaskParam) X(ScheduleText) X(NodeExpanded) X(GroupChildCount) X(GroupFinishedCount)        \
  X(URL) X(CurrentURL) X(MediaUrl) X(LiveUrlOfDay) X(PageTitle) X(ProtocolKind)                     \
  X(ActualProtocolKind) X(StreamKind) X(ProtocolVariant) X(UsedProtocolVariant) X(HttpStreaming)    \
  X(StreamViaHttp) X(WmsRtspMode) X(MmshRetryToggle) X(MmshPlayRequest) X(RtmpLibVariant)           \
  X(RealMediaStreamingResponse) X(UserAgent) X(Referer) X(Cookie) X(UseCapturedHeaders) X(Accept)   \
  X(AcceptLanguage) X(AcceptEncoding) X(AcceptCharset) X(KeepAlive) X(Connection)                   \
  X(UseAuthentication) X(AuthName) X(AuthPassword) X(ZipMemberName) X(ZipPassword) X(SaveDir)       \
  X(SaveName) X(SaveName2) X(LocalName) X(TypedName) X(FixedFileName) X(NameFixed) X(LocalFile)     \
  X(LocalFile2) X(AddedLocalFile) X(AutoDownloadUrls) X(SplitTagSongs) X(OptimalImageQuality)       \
  X(State) X(StateText) X(State2) X(ResultStreamSet) X(ResumeSupported) X(Percent) X(MergePercent)  \
  X(MergeStep) X(MergeSteps) X(JoinedPartCount) X(FileSize) X(FileSize2) X(AllocatedSize)           \
  X(AllocatedSize2) X(DownloadedSize) X(DownloadedSize2) X(LastDownloadedSize) X(ReceivedTimeMs)    \
  X(ContentLength) X(TimeLength) X(TimeLength2) X(StreamPosition) X(StreamPosition2) X(ThreadCount) \
  X(ElapsedTime) X(LiveStream) X(StopAtBroadcastEnd) X(RecordSizeLimit) X(SaveClip) X(ClipStartMs)  \
  X(ClipEndMs) X(ConvertState) X(ConvertText) X(ConvertPercent) X(ConvertOutputFile)                \
  X(KeepAliveValue) X(HttpStatus) X(ContentType) X(IcyReply) X(IcyMetaInt) X(IcyName) X(IcyGenre)   \
  X(IcyUrl) X(IcyMetaText) X(NewTrackOnTitle) X(Mp3TrackCount) X(RangeCount) X(RangeCount2)         \
  X(StreamSet) X(StreamSwitchStage) X(PacketSegmentCount) X(PacketSegmentTotal)                     \
  X(StreamPacketTotal) X(ReceivedPacketCount) X(ReceivedPacketCount2) X(AsfPacketCount)             \
  X(AsfPacketCount2) X(AsfDataPacketSize) X(AsfDataPacketSize2) X(AsfHeaderLength)                  \
  X(AsfHeaderLength2) X(AsfPreroll) X(AsfPreroll2) X(AsfAudioStreamCount) X(AsfAudioStreamCount2)   \
  X(AsfVideoStreamCount) X(AsfVideoStreamCount2) X(AsfFileId) X(PacketOffsetCount)                  \
  X(WmsControlUrl) X(WmsStreamControls) X(WmsStreamMedia) X(WmsStreamAsBandwidth)                   \
  X(WmsStreamXavBandwidth) X(WmsStreamCount) X(RtspStreamCount) X(HasAudioStream)                   \
  X(HasVideoStream) X(HasDataStream) X(HasApplicationStream) X(KeyframeIndexing)                    \
  X(FirstStreamIsVideo) X(RmPacketSizes) X(RmPacketSizeCount) X(RmTitle) X(RmAuthor)                \
  X(RmCopyright) X(ReceivedBytes) X(RtspPacketCount) X(StrmFilesOpen) X(IndexRangeStart)            \
  X(RdtSet0Flag) X(RdtSet1Flag) X(RdtSet2Flag) X(RdtSet0AltFlag) X(StreamRetries) X(FeedTitle)      \
  X(PodcastTitle) X(PodcastPubDate) X(LastCheckStamp) X(ScheduledCheck) X(RenameByTitle)            \
  X(AddReleaseDate) X(CheckHours) X(ScheduleStartTime) X(ScheduleEndDate) X(ScheduleEndTime)        \
  X(ScheduleOnceDate) X(ScheduleEndDateMode) X(ScheduleMode) X(ScheduleDays) X(EpisodeCount)        \
  X(LiveEpisodeCount) X(ZipPreviewState) X(ZipPreviewCount) X(MirrorCount)

template <typename T>
auto Plain(const TSharedField<T>& f) {
  return f.Load();
}
template <typename T>
const T& Plain(const T& v) {
  return v;
}
int32_t Plain(const TTaskStateField& f) { return f.Load(); }

// Gives every field a value of its own, so that a field the file forgets cannot go unnoticed.
struct TDistinct {
  int k = 1;
  template <typename T>
  void operator()(TSharedField<T>& f) {
    T v{};
    (*this)(v);
    f = v;
  }
  void operator()(TTaskStateField& f) {
    int32_t v{};
    (*this)(v);
    f = v;
  }
  void operator()(std::string& s) { s = "text" + std::to_string(k++); }
  void operator()(TText& s) { s = "text" + std::to_string(k++); }
  void operator()(double& d) { d = k++ + 0.25; }
  void operator()(int64_t& v) { v = (int64_t(k++) << 33) + 5; }
  void operator()(uint64_t& v) { v = (uint64_t(k++) << 33) + 5; }
  void operator()(std::vector<std::string>& v) { v = {"a" + std::to_string(k++), "b"}; }
  void operator()(std::vector<int32_t>& v) { v = {k++, -7}; }
  void operator()(std::array<uint8_t, 7>& a) {
    for (auto& b : a) b = static_cast<uint8_t>(k++);
  }
  template <typename T>
  std::enable_if_t<std::is_integral_v<T>> operator()(T& v) {
    v = static_cast<T>(k++ % 100 + 1);
  }
};

DownTaskInfo EveryFieldTask(int id) {
  DownTaskInfo t;
  TDistinct d;
#define FILL_FIELD(f) d(t.f);
  TASK_FIELDS(FILL_FIELD)
#undef FILL_FIELD
  t.TaskId = id;
  t.CheckMode = 1;
  t.State = tsFinished;
  t.StreamSet = 2;
  t.ZipPreviewState = 2;
  t.ConvertState = 3;
  // Counts that stand beside a table cannot exceed it.
  t.WmsStreamCount = 2;
  t.RmPacketSizeCount = 2;
  t.Mp3TrackCount = t.RangeCount = t.RangeCount2 = t.PacketSegmentCount = t.PacketOffsetCount = 0;
  t.RtspStreamCount = 0;
  t.EpisodeCount = t.ZipPreviewCount = t.MirrorCount = 0;
  t.ID3v1 = {"1", "2", "3", "4", "5", "6", "7"};
  t.ID3v2 = {"8", "9", "10", "11", "12", "13", "14"};
  return t;
}

void ExpectSameTask(const DownTaskInfo& a, const DownTaskInfo& b) {
  SCOPED_TRACE("task " + std::to_string(a.TaskId));
#define CHECK_FIELD(f) EXPECT_EQ(Plain(a.f), Plain(b.f)) << #f;
  TASK_FIELDS(CHECK_FIELD)
#undef CHECK_FIELD
  auto sameTag = [](const auto& x, const auto& y) {
    EXPECT_EQ(x.Title, y.Title);
    EXPECT_EQ(x.Artist, y.Artist);
    EXPECT_EQ(x.Album, y.Album);
    EXPECT_EQ(x.Year, y.Year);
    EXPECT_EQ(x.Comment, y.Comment);
    EXPECT_EQ(x.Genre, y.Genre);
    EXPECT_EQ(x.Track, y.Track);
  };
  sameTag(*a.ID3v1, *b.ID3v1);
  sameTag(*a.ID3v2, *b.ID3v2);

  auto sameRanges = [](const std::vector<TRangeInfo>& x, const std::vector<TRangeInfo>& y) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(x[k].RangeFlag, y[k].RangeFlag);
      EXPECT_EQ(x[k].RangeStart, y[k].RangeStart);
      EXPECT_EQ(x[k].RangeEnd, y[k].RangeEnd);
      EXPECT_EQ(x[k].RangeReceived, y[k].RangeReceived);
      EXPECT_EQ(y[k].RangeOwner, 0);  // no connection owns a range after a restart
      EXPECT_EQ(x[k].RangeState, y[k].RangeState);
      EXPECT_EQ(x[k].RangePackets, y[k].RangePackets);
      EXPECT_EQ(x[k].RangeBytes, y[k].RangeBytes);
      EXPECT_EQ(x[k].LastPayloadLength, y[k].LastPayloadLength);
      EXPECT_EQ(x[k].PendingBytes, y[k].PendingBytes);
    }
  };
  sameRanges(a.Ranges, b.Ranges);
  sameRanges(a.Ranges2, b.Ranges2);

  ASSERT_EQ(a.Mirrors.size(), b.Mirrors.size());
  for (size_t k = 0; k < a.Mirrors.size(); ++k) {
    EXPECT_EQ(a.Mirrors[k].MirrorState, b.Mirrors[k].MirrorState);
    EXPECT_EQ(a.Mirrors[k].MirrorUrl, b.Mirrors[k].MirrorUrl);
    EXPECT_EQ(a.Mirrors[k].MirrorText, b.Mirrors[k].MirrorText);
    EXPECT_EQ(a.Mirrors[k].MirrorValue2, b.Mirrors[k].MirrorValue2);
  }
  ASSERT_EQ(a.Mp3Tracks.size(), b.Mp3Tracks.size());
  for (size_t k = 0; k < a.Mp3Tracks.size(); ++k) {
    EXPECT_EQ(a.Mp3Tracks[k].TrackFileName, b.Mp3Tracks[k].TrackFileName);
    EXPECT_EQ(a.Mp3Tracks[k].TrackFolder, b.Mp3Tracks[k].TrackFolder);
    EXPECT_EQ(a.Mp3Tracks[k].TrackTitle, b.Mp3Tracks[k].TrackTitle);
    EXPECT_EQ(a.Mp3Tracks[k].TrackSize, b.Mp3Tracks[k].TrackSize);
    EXPECT_EQ(a.Mp3Tracks[k].TrackState, b.Mp3Tracks[k].TrackState);
  }
  ASSERT_EQ(a.Episodes.size(), b.Episodes.size());
  for (size_t k = 0; k < a.Episodes.size(); ++k) {
    const TPodcastItemInfo &x = a.Episodes[k], &y = b.Episodes[k];
    EXPECT_EQ(x.ItemState, y.ItemState);
    EXPECT_EQ(x.ItemTaskId, y.ItemTaskId);
    EXPECT_EQ(x.ItemDate, y.ItemDate);
    EXPECT_EQ(x.ItemTitle, y.ItemTitle);
    EXPECT_EQ(x.ItemLink, y.ItemLink);
    EXPECT_EQ(x.ItemDescription, y.ItemDescription);
    EXPECT_EQ(x.ItemUrl, y.ItemUrl);
    EXPECT_EQ(x.ItemLength, y.ItemLength);
    EXPECT_EQ(x.ItemPubDate, y.ItemPubDate);
    EXPECT_EQ(x.ItemTime, y.ItemTime);
  }
  ASSERT_EQ(a.ConnLogs.size(), b.ConnLogs.size());
  for (size_t k = 0; k < a.ConnLogs.size(); ++k) {
    const SavePellDownLog &x = a.ConnLogs[k], &y = b.ConnLogs[k];
    EXPECT_EQ(x.Lines, y.Lines);
    EXPECT_EQ(x.LineCount, y.LineCount);
    EXPECT_EQ(x.ConnAttempts.Load(), y.ConnAttempts.Load());
    EXPECT_EQ(x.RetryCount.Load(), y.RetryCount.Load());
    // A connection that had ended keeps its outcome; nothing of a live connection survives.
    EXPECT_EQ(x.ConnState.Load(), y.ConnState.Load());
    EXPECT_EQ(y.ThreadSlot.Load(), 0);
    EXPECT_EQ(y.LastTick.Load(), 0u);
    EXPECT_EQ(y.RangeNo.Load(), 0);
  }
  ASSERT_EQ(a.RtspStreams.size(), b.RtspStreams.size());
  for (size_t k = 0; k < a.RtspStreams.size(); ++k) {
    const TRtspStreamInfo &x = a.RtspStreams[k], &y = b.RtspStreams[k];
    EXPECT_EQ(x.MaxBitRate, y.MaxBitRate);
    EXPECT_EQ(x.StreamName, y.StreamName);
    EXPECT_EQ(x.StreamNameLength, y.StreamNameLength);
    EXPECT_EQ(x.MimeType, y.MimeType);
    EXPECT_EQ(x.OpaqueData, y.OpaqueData);
    EXPECT_EQ(x.OpaqueLength, y.OpaqueLength);
    EXPECT_EQ(x.StreamPacketCount, y.StreamPacketCount);
    EXPECT_EQ(x.IsMulti, y.IsMulti);
  }
  ASSERT_EQ(a.PacketSegments.size(), b.PacketSegments.size());
  for (size_t k = 0; k < a.PacketSegments.size(); ++k) {
    EXPECT_EQ(a.PacketSegments[k].PartSkip, b.PacketSegments[k].PartSkip);
    EXPECT_EQ(a.PacketSegments[k].PartEnd, b.PacketSegments[k].PartEnd);
    EXPECT_EQ(a.PacketSegments[k].PartPacketCount, b.PacketSegments[k].PartPacketCount);
  }
  ASSERT_EQ(a.PacketOffsets.size(), b.PacketOffsets.size());
  for (size_t k = 0; k < a.PacketOffsets.size(); ++k) {
    EXPECT_EQ(a.PacketOffsets[k].Key, b.PacketOffsets[k].Key);
    EXPECT_EQ(a.PacketOffsets[k].Value, b.PacketOffsets[k].Value);
  }
  ASSERT_EQ(a.ZipPreviewItems.size(), b.ZipPreviewItems.size());
  for (size_t k = 0; k < a.ZipPreviewItems.size(); ++k) {
    EXPECT_EQ(a.ZipPreviewItems[k].FileName, b.ZipPreviewItems[k].FileName);
    EXPECT_EQ(a.ZipPreviewItems[k].ModifiedText, b.ZipPreviewItems[k].ModifiedText);
    EXPECT_EQ(a.ZipPreviewItems[k].Size, b.ZipPreviewItems[k].Size);
    EXPECT_EQ(a.ZipPreviewItems[k].LocalHeaderOffset, b.ZipPreviewItems[k].LocalHeaderOffset);
  }
}

class TaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    secrets_ = std::make_unique<TFileSecretStore>(dir_.path());
    oldSecrets_ = InstallSecretStore(secrets_.get());
    SetTaskListNoticeHandler([this](const std::string& m) { notices_.push_back(m); });
    sample::ClearStore();
    path_ = dir_ / "svdata";
  }
  void TearDown() override {
    SetTaskListNoticeHandler(nullptr);
    InstallSecretStore(oldSecrets_);
    sample::ClearStore();
  }

  // A store with a task of every kind, two sites, histories, broadcasts and feeds.
  std::vector<DownTaskInfo> FillStore() {
    std::vector<DownTaskInfo> saved;
    auto add = [&](DownTaskInfo t) {
      saved.push_back(t);
      Tasks.Append(std::move(t));
    };
    add(sample::RangedTask(1));
    add(sample::PodcastTask(2));
    add(sample::ShoutcastTask(3));
    add(sample::RtspTask(4));
    add(sample::ZipTask(5));
    DownTaskInfo deleted = sample::RangedTask(6);
    deleted.State = tsDeleted;
    deleted.StateText = "Deleted";
    add(deleted);
    DownTaskInfo waitingA = sample::RangedTask(7);
    waitingA.State = tsQueued;
    add(waitingA);
    DownTaskInfo waitingB = sample::RangedTask(8);
    waitingB.State = tsWaiting;
    add(waitingB);
    DownTaskInfo scheduled = sample::RangedTask(9);
    scheduled.ScheduleText = "20110308";
    add(scheduled);
    DownTaskInfo probe = sample::RangedTask(10);
    probe.CheckMode = 2;
    Tasks.Append(std::move(probe));  // never saved
    DownTaskInfo running = sample::RangedTask(11);
    running.State = tsRunning;
    running.StateText = "Ripping ... ";
    running.ConnLogs[0].ConnState = csRunning;
    running.Speed = 500;
    running.ActiveConnCount = 3;
    running.StopRequested = 1;
    running.RecreateRequested = 1;
    add(running);
    add(EveryFieldTask(12));
    WaitingQueue.Add("8");
    WaitingQueue.Add("10");  // the probe: dropped
    WaitingQueue.Add("7");

    TVKSiteInfo site;
    site.Host = "http://example.test";
    site.LoginEnabled = 1;
    site.UserName = "siteuser";
    site.Password = "site-password";
    site.MaxTasks = 2;
    site.MaxThreads = 4;
    site.LimitThreads = 1;
    site.RunningCount = 3;
    Sites.Append(site);
    TVKSiteInfo removed;
    removed.Host = "http://gone.test";
    removed.Removed = 4;
    Sites.Append(removed);

    FolderHistory.Add("/home/u/b/");
    FolderHistory.Add("/home/u/a/");
    UrlHistory.Add("http://example.test/x");

    CreateBuiltIns();
    TLiveBroadcaseInfo b;
    b.Kind = 1;
    b.Id = 11;
    b.ParentId = 1;
    b.Name = "News";
    b.URL = "mms://radio.test/live";
    b.AuthPassword = "broadcast-password";
    b.Status = 1;
    b.ContinueUntilStopped = 1;
    b.UrlRuleDateParts[0] = {0, 4, "-"};
    LiveBroadcasts.Append(b);
    TLiveBroadcaseInfo gone = b;
    gone.Id = 12;
    gone.Status = 3;
    LiveBroadcasts.Append(gone);

    RssFeeds.emplace_back();  // the root
    TRssFeedInfo feed;
    feed.Id = 1;
    feed.Kind = 1;
    feed.Url = "http://news.test/rss";
    feed.Items.push_back({0, "Title", "Mon", "", "Desc", "http://news.test/1"});
    feed.Items.push_back({4, "Deleted item", "", "", "", ""});
    feed.ItemCount = 2;
    RssFeeds.push_back(feed);
    RssFeedCount = 2;
    return saved;
  }

  static void CreateBuiltIns() {
    for (int id = 1; id <= 10; ++id) {
      TLiveBroadcaseInfo e;
      e.Id = id;
      LiveBroadcasts.Append(e);
    }
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFileSecretStore> secrets_;
  ISecretStore* oldSecrets_ = nullptr;
  std::vector<std::string> notices_;
  std::string path_;
};

}  // namespace

TEST_F(TaskListTest, EveryKindOfTaskSurvivesARestart) {
  std::vector<DownTaskInfo> saved = FillStore();
  ASSERT_TRUE(SaveTaskList(path_, false));
  EXPECT_EQ(SavePending.load(), 0);
  sample::ClearStore();

  ASSERT_TRUE(LoadTaskList(path_));
  EXPECT_TRUE(notices_.empty());
  ASSERT_EQ(TaskCount, 11);  // the probe task is gone
  for (int i = 1; i <= 11; ++i) {
    DownTaskInfo expected = saved[i - 1];
    if (expected.TaskId == 11) {  // the running task comes back stopped
      expected.State = tsStopped;
      expected.StateText = "";
      expected.ConnLogs[0].ConnState = csStopped;
    }
    ExpectSameTask(expected, Task(i));
  }
  const DownTaskInfo& wasRunning = Task(10);
  EXPECT_EQ(wasRunning.Speed.Load(), 0);
  EXPECT_EQ(wasRunning.ActiveConnCount.Load(), 0);
  EXPECT_EQ(wasRunning.StopRequested.Load(), 0);
  EXPECT_EQ(wasRunning.RecreateRequested.Load(), 0);

  // The queue keeps its order (8 before 7); the probe's entry is gone.
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{"8", "7"}));
  EXPECT_EQ(ScheduledTasks.Snapshot(), (std::vector<std::string>{"9"}));
  EXPECT_EQ(WaitingTaskCount.load(), 2);
  EXPECT_EQ(DeletedTaskCount.load(), 1);
  EXPECT_EQ(UndeletedTaskCount.load(), 10);
  EXPECT_EQ(RunningTaskCount.load(), 0);

  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(Sites.Item(1).Host, "http://example.test");
  EXPECT_EQ(Sites.Item(1).UserName, "siteuser");
  EXPECT_EQ(Sites.Item(1).Password, "site-password");
  EXPECT_EQ(Sites.Item(1).MaxThreads, 4);
  EXPECT_EQ(Sites.Item(1).LimitThreads, 1);
  EXPECT_EQ(Sites.Item(1).RunningCount.Load(), 0);

  ASSERT_EQ(FolderHistory.Count(), 2);
  EXPECT_EQ(FolderHistory[0], "/home/u/b/");
  ASSERT_EQ(UrlHistory.Count(), 1);

  // Ten built-in entries, then the stored broadcast; the deleted one is gone.
  ASSERT_EQ(LiveBroadcastCount, 11);
  const TLiveBroadcaseInfo& b = LiveBroadcasts.Item(11);
  EXPECT_EQ(b.Id, 11);
  EXPECT_EQ(b.Name, "News");
  EXPECT_EQ(b.AuthPassword, "broadcast-password");
  EXPECT_EQ(b.ContinueUntilStopped, 1);
  EXPECT_EQ(b.Status.Load(), 0);  // no recording runs after a start
  EXPECT_EQ(b.UrlRuleDateParts[0].PartLength, 4);
  EXPECT_EQ(LiveBroadcasts.Item(2).Name, "Favorite Broadcasts");
  EXPECT_EQ(LiveItemCount.load(), 1);

  ASSERT_EQ(RssFeedCount, 2);
  ASSERT_EQ(RssFeeds.size(), 2u);
  EXPECT_EQ(RssFeeds[0].Id, 0);
  EXPECT_EQ(RssFeeds[1].Url, "http://news.test/rss");
  ASSERT_EQ(RssFeeds[1].ItemCount, 1);
  EXPECT_EQ(RssFeeds[1].Items[0].Link, "http://news.test/1");
}

TEST_F(TaskListTest, EveryStoredFieldOfABroadcastSurvives) {
#define BROADCAST_FIELDS(X)                                                                        \
  X(Kind) X(ParentId) X(Id) X(Name) X(URL) X(Comment) X(ContinueUntilStopped) X(ThreadCount)      \
  X(SpareText) X(StartTime) X(EndTime) X(EndDayOffset) X(OnceDate) X(ScheduleMode) X(LimitOn)     \
  X(SizeLimitOn) X(SizeLimit) X(TimeLimitOn) X(TimeLimit) X(SpareFlag1) X(Status) X(WeekDays)     \
  X(RecordCount) X(SaveFolder) X(FileName) X(RecordTally) X(SpareFlag2) X(SpareFlag3)            \
  X(StreamKind) X(UseAuthentication) X(AuthName) X(AuthPassword) X(UrlRuleOn) X(UrlRulePrefix)   \
  X(UrlRuleSuffix) X(SpareFlag4) X(DateOffset) X(Favourite)
  TLiveBroadcaseInfo b;
  TDistinct d;
#define FILL_FIELD(f) d(b.f);
  BROADCAST_FIELDS(FILL_FIELD)
#undef FILL_FIELD
  b.Id = 11;
  b.Status = 5;  // queued: kept (a recording, 1, comes back idle; 3 is never written)
  for (auto& p : b.UrlRuleDateParts) {
    d(p.PartKind);
    d(p.PartLength);
    d(p.Separator);
  }
  CreateBuiltIns();
  LiveBroadcasts.Append(b);
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(LiveBroadcastCount, 11);
  const TLiveBroadcaseInfo& got = LiveBroadcasts.Item(11);
#define CHECK_FIELD(f) EXPECT_EQ(Plain(got.f), Plain(b.f)) << #f;
  BROADCAST_FIELDS(CHECK_FIELD)
#undef CHECK_FIELD
#undef BROADCAST_FIELDS
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(got.UrlRuleDateParts[k].PartKind, b.UrlRuleDateParts[k].PartKind);
    EXPECT_EQ(got.UrlRuleDateParts[k].PartLength, b.UrlRuleDateParts[k].PartLength);
    EXPECT_EQ(got.UrlRuleDateParts[k].Separator, b.UrlRuleDateParts[k].Separator);
  }
}

TEST_F(TaskListTest, SecretsAreNotInTheFileAsTyped) {
  FillStore();
  ASSERT_TRUE(SaveTaskList(path_, false));
  std::string bytes = Slurp(path_);
  for (const char* secret : {"task-password-1", "cookie-secret-1", "zip-password", "site-password",
                             "broadcast-password"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  EXPECT_NE(bytes.find(kProtectedSecretPrefix), std::string::npos);
  EXPECT_NE(bytes.find("http://example.test/file1.zip"), std::string::npos);  // the rest is plain
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A secret store that takes the place of another (here at the very same address) protects the
// secrets anew: the list it saves reads back whole with it.
TEST_F(TaskListTest, ANewSecretStoreProtectsTheSecretsAnew) {
  testsupport::TempDir first, second;
  alignas(TFileSecretStore) unsigned char room[sizeof(TFileSecretStore)];
  TFileSecretStore* live = nullptr;  // the store that lives in room
  struct TPutBack {
    TFileSecretStore*& live;
    ISecretStore* fixture;
    ~TPutBack() {
      InstallSecretStore(fixture);
      if (live) live->~TFileSecretStore();
    }
  } putBack{live, secrets_.get()};
  auto* a = live = new (room) TFileSecretStore(first.path());
  InstallSecretStore(a);
  Tasks.Append(sample::RangedTask(1));
  const DownTaskInfo saved = Task(1);
  ASSERT_FALSE(saved.Cookie.empty());
  ASSERT_TRUE(SaveTaskList(path_, false));
  InstallSecretStore(nullptr);
  a->~TFileSecretStore();
  live = nullptr;
  auto* b = live = new (room) TFileSecretStore(second.path());
  InstallSecretStore(b);
  Task(1).Memo = "saved with the new store";
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).Cookie, saved.Cookie);
  EXPECT_EQ(Task(1).AuthPassword, saved.AuthPassword);
}

TEST_F(TaskListTest, SecretsOfAnotherKeyAreDroppedNotGarbled) {
  FillStore();
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  testsupport::TempDir otherKey;
  TFileSecretStore other(otherKey.path());
  InstallSecretStore(&other);
  bool ok = LoadTaskList(path_);
  InstallSecretStore(secrets_.get());
  ASSERT_TRUE(ok);
  EXPECT_EQ(Task(1).AuthPassword, "");
  EXPECT_EQ(Task(1).AuthName, "user");
}

// Passwords written into addresses go through the secret store like the other passwords: the
// file never holds them as typed, they come back exactly, and only the password is lost when
// the key is another.
TEST_F(TaskListTest, PasswordsInsideAddressesAreKeptProtected) {
  DownTaskInfo t = sample::RangedTask(1);
  t.URL = "ftp://ann:url-pass-1@files.test/pub/a.iso";
  t.CurrentURL = "http://ann:cur-pass-2@mirror.test:8080/a.iso?x=1";
  t.MediaUrl = "http://plain.test/a.iso";  // no login: stored as it is
  TMirrorInfo m;
  m.MirrorUrl = "http://bo:mirror-pass-3@m.test/a.iso";
  t.Mirrors = {m};
  t.MirrorCount = 1;
  const DownTaskInfo typed = t;
  Tasks.Append(std::move(t));
  CreateBuiltIns();  // the first ten broadcasts are built in and never stored
  TLiveBroadcaseInfo live;
  live.Kind = 1;
  live.Id = 11;
  live.Name = "station";
  live.URL = "mms://ed:live-pass-6@radio.test/live";
  LiveBroadcasts.Append(live);
  UrlHistory.Add("ftp://cy:history-pass-4@h.test/");
  UrlHistory.Add("ftp://cy@h.test/");  // a login without a password
  AddEventLogEntry(1, "http://dee:event-pass-5@e.test/f.bin", "Download Finished");
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string bytes = Slurp(path_);
  for (const char* secret : {"url-pass-1", "cur-pass-2", "mirror-pass-3", "history-pass-4", "event-pass-5",
                             "live-pass-6"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  EXPECT_NE(bytes.find("ftp://ann:"), std::string::npos);  // the rest of the address stays readable
  EXPECT_NE(bytes.find("http://plain.test/a.iso"), std::string::npos);

  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).URL, typed.URL);
  EXPECT_EQ(Task(1).CurrentURL, typed.CurrentURL);
  EXPECT_EQ(Task(1).MediaUrl, typed.MediaUrl);
  ASSERT_EQ(Task(1).Mirrors.size(), 1u);
  EXPECT_EQ(Task(1).Mirrors[0].MirrorUrl, m.MirrorUrl);
  ASSERT_EQ(UrlHistory.Count(), 2);
  EXPECT_EQ(UrlHistory[0], "ftp://cy:history-pass-4@h.test/");
  EXPECT_EQ(UrlHistory[1], "ftp://cy@h.test/");
  const std::vector<THistoryInfo> events = EventLogEntries();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Url.find("event-pass-5"), std::string::npos);  // the log keeps it masked
  ASSERT_EQ(LiveBroadcastCount, 11);
  EXPECT_EQ(LiveBroadcasts.Item(11).URL, live.URL);

  // Another key: the addresses stay, without their passwords.
  sample::ClearStore();
  testsupport::TempDir otherKey;
  TFileSecretStore other(otherKey.path());
  InstallSecretStore(&other);
  const bool ok = LoadTaskList(path_);
  InstallSecretStore(secrets_.get());
  ASSERT_TRUE(ok);
  EXPECT_EQ(Task(1).URL, "ftp://ann@files.test/pub/a.iso");
  EXPECT_EQ(Task(1).CurrentURL, "http://ann@mirror.test:8080/a.iso?x=1");
}

// Files written before: an address with its password in the clear reads back as it stands.
TEST(TaskListUrls, AddressesOfOlderFilesAreReadAsTheyStand) {
  for (const char* url : {"ftp://u:plain@h.test/f", "http://h.test/a@b", "ftp://u:svsec1:x@h/", "http://u:p@/",
                          "no address at all", "ftp://u:%zz@h/"}) {
    EXPECT_EQ(tasklist::UnprotectUrlFromFile(url), url);
  }
}

TEST_F(TaskListTest, TheFileStartsWithItsHeader) {
  FillStore();
  std::string b = tasklist::EncodeTaskList();
  ASSERT_GT(b.size(), kTaskListHeaderSize);
  tasklist::TBinReader r(b.data(), b.size());
  r.ExpectTag(".QRX");
  EXPECT_EQ(r.I32(), kTaskListVersion);
  EXPECT_EQ(r.U32(), kTaskListHeaderSize);
  EXPECT_EQ(r.I64(), static_cast<int64_t>(b.size() - kTaskListHeaderSize));
  EXPECT_EQ(r.U32(), tasklist::Crc32(b.data() + kTaskListHeaderSize, b.size() - kTaskListHeaderSize));
  r.I64();
  EXPECT_EQ(r.U32(), 11u);  // tasks written: all but the probe
  EXPECT_EQ(b.compare(kTaskListHeaderSize, 4, ".TSK"), 0);
  // The live-broadcast section follows the task section's end chunk.
  size_t end = b.find(std::string("END.\0\0\0\0", 8));
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(b.compare(end + 8, 4, ".LBI"), 0);
}

TEST_F(TaskListTest, EachSaveKeepsTheOneBeforeAsBak) {
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  Tasks.Append(sample::RangedTask(2));
  ASSERT_TRUE(SaveTaskList(path_, true));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_ + ".bak"));
  EXPECT_EQ(TaskCount, 1);
  ASSERT_TRUE(LoadTaskList(path_));
  EXPECT_EQ(TaskCount, 2);
}

// A save that finds the file already holding the list writes nothing: the file and its backup
// stay as they are. Any change, also one that keeps every length, is saved.
TEST_F(TaskListTest, ASaveThatChangesNothingLeavesTheFileAndItsBackup) {
  auto inodeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  Tasks.Append(sample::RangedTask(2));
  ASSERT_TRUE(SaveTaskList(path_, false));
  const ino_t file = inodeOf(path_), bak = inodeOf(path_ + ".bak");
  ASSERT_NE(file, ino_t(0));
  ASSERT_NE(bak, ino_t(0));

  ASSERT_TRUE(SaveTaskList(path_, false));
  EXPECT_EQ(inodeOf(path_), file);
  EXPECT_EQ(inodeOf(path_ + ".bak"), bak);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
  EXPECT_EQ(SavePending, 0);

  const struct {
    const char* what;
    std::function<void(DownTaskInfo&)> change;
  } changes[] = {
      {"a size", [](DownTaskInfo& t) { t.DownloadedSize = t.DownloadedSize + 1; }},
      {"a text of the same length", [](DownTaskInfo& t) { t.Memo = "memo 3"; }},
      {"a state", [](DownTaskInfo& t) { t.State = tsError; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const ino_t before = inodeOf(path_);
    c.change(Task(2));
    const DownTaskInfo changed = Task(2);
    ASSERT_TRUE(SaveTaskList(path_, false));
    EXPECT_NE(inodeOf(path_), before);
    EXPECT_EQ(inodeOf(path_ + ".bak"), before) << "the file before the change is the backup";
    sample::ClearStore();
    ASSERT_TRUE(LoadTaskList(path_));
    ASSERT_EQ(TaskCount, 2);
    ExpectSameTask(changed, Task(2));
  }
}

namespace {

// The places where a reader changes what it reads in a task list image: every field of the
// header, the start of the task section, of each of its chunks (with the count and the first
// record length behind the chunk header), of the live-broadcast section and of the RSS section
// (rssStart). Found by walking the chunks as the layout gives them.
std::vector<size_t> SectionBoundaries(const std::string& b, size_t rssStart) {
  std::vector<size_t> at = {0, 4, 8, 12, 20, 24, 32, 36, kTaskListHeaderSize};
  size_t p = kTaskListHeaderSize + 4;  // behind ".TSK"
  for (;;) {
    EXPECT_LE(p + 8, b.size());
    if (p + 8 > b.size()) break;
    at.push_back(p);
    for (size_t k : {size_t{8}, size_t{12}, size_t{16}}) at.push_back(p + k);
    const uint32_t len = tasklist::TBinReader(b.data() + p + 4, 4).U32();
    const bool last = b.compare(p, 4, "END.") == 0;
    p += 8 + len;
    if (last) break;
  }
  EXPECT_EQ(b.compare(p, 4, ".LBI"), 0);
  at.push_back(p);
  at.push_back(p + tasklist::kLiveSectionHeaderSize);
  at.push_back(rssStart);
  at.push_back(rssStart + 4);
  return at;
}

}  // namespace

TEST_F(TaskListTest, EveryTruncationFailsCleanlyAndFallsBackToBak) {
  // The backup holds one folder and no task. The current file: a category, a task, a site, an
  // event, a broadcast and a feed, cut short. Each decode of an image costs about a millisecond
  // under the sanitizers, so not every byte is a cut: the reader is cut at every byte of the
  // header, around every section and chunk boundary, and at every 7th byte between them (7 is
  // coprime to the field sizes, so the cuts fall at every offset within 1-, 2-, 4- and 8-byte
  // fields). The whole load with its fallback fails at the header's length check for any cut
  // behind the header: it runs at the header's fields and at the start of each section. The fuzz
  // targets cover other cuts.
  FolderHistory.Add("/from/the/backup/");
  ASSERT_TRUE(SaveTaskList(path_, false));
  FolderHistory.Clear();
  FileCategories.resize(1);
  Tasks.Append(sample::SmallTask(1));
  AddEventLogEntry(1, "u", "e");
  TVKSiteInfo site;
  site.Host = "h";
  Sites.Append(site);
  CreateBuiltIns();
  TLiveBroadcaseInfo b;
  b.Id = 11;
  LiveBroadcasts.Append(b);
  RssFeeds.resize(2);
  RssFeeds[1].Items.resize(1);
  // The same store without its feed leaves an RSS section of its count alone: where it starts.
  RssFeedCount = 1;
  const size_t rssStart = tasklist::EncodeTaskList().size() - 4;
  RssFeedCount = 2;
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string full = Slurp(path_);
  const std::string bak = Slurp(path_ + ".bak");
  ASSERT_GT(full.size(), bak.size());
  ASSERT_LT(rssStart + 4, full.size());
  EXPECT_EQ(full.compare(rssStart, 4, std::string("\0\0\0\1", 4)), 0);  // one feed

  const std::vector<size_t> boundaries = SectionBoundaries(full, rssStart);
  // Seven chunks and "END." in the task section.
  ASSERT_EQ(boundaries.size(), 9u + 8 * 4 + 4);
  std::vector<bool> cutAt(full.size(), false);
  for (size_t n = 0; n <= kTaskListHeaderSize; ++n) cutAt[n] = true;
  for (size_t n = 0; n < full.size(); n += 7) cutAt[n] = true;
  for (size_t at : boundaries)
    for (size_t n = at > 0 ? at - 1 : 0; n <= at + 1 && n < full.size(); ++n) cutAt[n] = true;
  cutAt.back() = true;

  for (size_t n = 0; n < full.size(); ++n) {
    if (!cutAt[n]) continue;
    SCOPED_TRACE("cut at " + std::to_string(n));
    std::string error;
    // Past the header's length check, the reader itself must stop at the cut.
    EXPECT_FALSE(tasklist::CheckTaskListImage(full.substr(0, n), error, false));
    EXPECT_FALSE(error.empty());
  }

  // The loader: within every header field, and behind the header at the start of each section
  // and one byte short of the whole file.
  std::vector<size_t> loadCuts = {1, kTaskListHeaderSize - 1, kTaskListHeaderSize + 4, full.find(".LBI"), rssStart,
                                  full.size() - 1};
  for (size_t at : boundaries)
    if (at <= kTaskListHeaderSize) loadCuts.push_back(at);
  for (size_t n : loadCuts) {
    SCOPED_TRACE("file cut at " + std::to_string(n));
    const std::string cut = full.substr(0, n);
    sample::ClearStore();
    WriteWholeFile(path_, cut);
    WriteWholeFile(path_ + ".bak", bak);
    notices_.clear();
    ASSERT_TRUE(LoadTaskList(path_));
    EXPECT_EQ(TaskCount, 0);
    ASSERT_EQ(FolderHistory.Count(), 1);
    EXPECT_EQ(FolderHistory[0], "/from/the/backup/");
    EXPECT_EQ(Slurp(path_ + ".bad"), cut);
    EXPECT_FALSE(tasklist::FileExists(path_));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("svdata.bad"), std::string::npos) << notices_[0];
  }
}

TEST_F(TaskListTest, AnUnreadableFileNeverBecomesTheBackupOfTheDefaultTree) {
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  std::string good = Slurp(path_);
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x55;  // caught by the checksum
  WriteWholeFile(path_, damaged);
  WriteWholeFile(path_ + ".bak", "junk");
  sample::ClearStore();

  EXPECT_FALSE(LoadTaskList(path_));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("checksum"), std::string::npos) << notices_[0];
  EXPECT_NE(notices_[0].find("svdata.bak.bad"), std::string::npos) << notices_[0];
  CreateDefaultTaskTree();
  EXPECT_EQ(TaskCount, 0);
  ASSERT_TRUE(SaveTaskList(path_, false));
  ASSERT_TRUE(SaveTaskList(path_, false));
  // Both unreadable files are still there for the user, whatever was saved since.
  EXPECT_EQ(Slurp(path_ + ".bad"), damaged);
  EXPECT_EQ(Slurp(path_ + ".bak.bad"), "junk");
}

TEST_F(TaskListTest, ADamagedFileIsCalledDamagedWhereverTheDamageIs) {
  for (int id = 1; id <= 3; ++id) Tasks.Append(sample::RangedTask(id));
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string good = Slurp(path_);
  // In a chunk length, in the task count, in a record's length, in the middle, in the last byte.
  for (size_t at : {kTaskListHeaderSize + 8, kTaskListHeaderSize + 4, good.size() / 3, good.size() / 2,
                    good.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = good;
    damaged[at] ^= 0x40;
    std::string error;
    EXPECT_FALSE(tasklist::CheckTaskListImage(damaged, error));
    EXPECT_NE(error.find("checksum mismatch"), std::string::npos) << error;
    sample::ClearStore();
    WriteWholeFile(path_, damaged);
    std::remove((path_ + ".bak").c_str());
    notices_.clear();
    EXPECT_FALSE(LoadTaskList(path_));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("checksum mismatch"), std::string::npos) << notices_[0];
  }
}

TEST_F(TaskListTest, AnUnreadableFileThatCannotBeSetAsideIsNotSaidToBe) {
  // "svdata.bad" is a folder with something in it: the rename fails, and the message says the
  // file was left where it is, not that it was kept as "svdata.bad".
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string good = Slurp(path_);
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x55;
  for (bool withBackup : {false, true}) {
    SCOPED_TRACE(withBackup ? "with a good backup" : "without a backup");
    WriteWholeFile(path_, damaged);
    if (withBackup)
      WriteWholeFile(path_ + ".bak", good);
    else
      DeleteFile(path_ + ".bak");
    ASSERT_TRUE(ForceDirectories(path_ + ".bad/inside"));
    sample::ClearStore();
    notices_.clear();
    EXPECT_EQ(LoadTaskList(path_), withBackup);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].find("kept as " + path_ + ".bad"), std::string::npos) << notices_[0];
    EXPECT_NE(notices_[0].find("could not be set aside as " + path_ + ".bad"), std::string::npos) << notices_[0];
    EXPECT_NE(notices_[0].find("left as it is"), std::string::npos) << notices_[0];
    EXPECT_EQ(Slurp(path_), damaged);
    EXPECT_EQ(TaskCount, withBackup ? 1 : 0);
  }
}

TEST_F(TaskListTest, WrongMagicAndNewerVersionsAreRefusedWithAMessage) {
  Tasks.Append(sample::RangedTask(1));
  std::string good = tasklist::EncodeTaskList();
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string wrongMagic = good;
  wrongMagic[1] = 'Z';
  std::string newer = good;
  newer[7] = static_cast<char>(kTaskListVersion + 1);
  std::string older = good;
  older[7] = static_cast<char>(kOldestTaskListVersion - 1);
  Case cases[] = {{"magic", wrongMagic, ".QRX"},
                  {"newer", newer, "newer version"},
                  {"older", older, "too old"},
                  {"empty", "", ".QRX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample::ClearStore();
    Tasks.Append(sample::ShoutcastTask(42));  // what the program held before: stays untouched
    std::string error;
    EXPECT_FALSE(tasklist::ApplyTaskListImage(c.bytes, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(Task(1).TaskId, 42);

    WriteWholeFile(path_, c.bytes);
    notices_.clear();
    EXPECT_FALSE(LoadTaskList(path_));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find(c.says), std::string::npos) << notices_[0];
    EXPECT_EQ(Slurp(path_ + ".bad"), c.bytes);
  }
}

TEST_F(TaskListTest, AMissingFileIsAFirstStartAndSaysNothing) {
  EXPECT_FALSE(LoadTaskList(path_));
  EXPECT_TRUE(notices_.empty());
  // Only a backup: its tasks come back, and the user hears where from.
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  std::string err;
  ASSERT_TRUE(tasklist::MoveFileOver(path_, path_ + ".bak", err));
  sample::ClearStore();
  EXPECT_TRUE(LoadTaskList(path_));
  EXPECT_EQ(TaskCount, 1);
  ASSERT_EQ(notices_.size(), 1u);
}

TEST_F(TaskListTest, AFailedSaveTellsTheUserOnceAndKeepsTheOldFile) {
  Tasks.Append(sample::RangedTask(1));
  ASSERT_TRUE(SaveTaskList(path_, false));
  std::string before = Slurp(path_);
  ASSERT_EQ(::mkdir((path_ + ".tmp").c_str(), 0700), 0);
  Tasks.Append(sample::RangedTask(2));
  EXPECT_FALSE(SaveTaskList(path_, false));
  EXPECT_FALSE(SaveTaskList(path_, false));
  EXPECT_EQ(SavePending.load(), 1);
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_EQ(Slurp(path_), before);
  ::rmdir((path_ + ".tmp").c_str());
  EXPECT_TRUE(SaveTaskList(path_, false));
  EXPECT_EQ(SavePending.load(), 0);
}

TEST_F(TaskListTest, InconsistentCountsAreKeptWithinTheirTables) {
  DownTaskInfo t = sample::RangedTask(1);
  t.RangeCount = 50;     // more than the three ranges
  t.MirrorCount = -3;
  t.EpisodeCount = 9;
  t.StreamSet = 7;
  Tasks.Append(std::move(t));
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  EXPECT_EQ(Task(1).RangeCount, 3);
  EXPECT_EQ(Task(1).MirrorCount, 0);
  EXPECT_EQ(Task(1).EpisodeCount, 0);
  EXPECT_EQ(Task(1).StreamSet, 1);
}

TEST_F(TaskListTest, LongTextsAreKeptWhole) {
  DownTaskInfo t = sample::RangedTask(1);
  t.Memo = std::string(200000, 'm');
  t.ConnLogs[0].Lines.assign(3, std::string(70000, 'l'));
  Tasks.Append(std::move(t));
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  EXPECT_EQ(Task(1).Memo.size(), 200000u);
  EXPECT_EQ(Task(1).ConnLogs[0].Lines[2].size(), 70000u);
}

TEST_F(TaskListTest, AListOfManyMegabytesLoadsWholeAndACutInItFallsBackToBak) {
  // The file is read in pieces: records cross the pieces' edges, and one record is larger than
  // a piece.
  for (int id = 1; id <= 1200; ++id) {
    DownTaskInfo t = sample::RangedTask(id);
    t.Memo = std::string(1900 + id % 613, static_cast<char>('a' + id % 26));
    if (id == 600) t.Memo = std::string(2 << 20, 'z');
    Tasks.Append(std::move(t));
  }
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string full = Slurp(path_);
  ASSERT_GT(full.size(), 4u << 20);
  // Written in pieces, with its lengths and checksum put in afterwards, the file holds the same
  // bytes as the list encoded in one buffer (but for the time of the save, bytes 24 to 31).
  const std::string whole = tasklist::EncodeTaskList();
  ASSERT_EQ(full.size(), whole.size());
  EXPECT_TRUE(full.compare(0, 24, whole, 0, 24) == 0);
  EXPECT_TRUE(full.compare(32, std::string::npos, whole, 32, std::string::npos) == 0);
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(TaskCount, 1200);
  for (int id = 1; id <= 1200; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Task(id).TaskId, id);
    EXPECT_EQ(Task(id).Memo, id == 600 ? std::string(2 << 20, 'z')
                                       : std::string(1900 + id % 613, static_cast<char>('a' + id % 26)));
    EXPECT_EQ(Task(id).RangeCount, 3);
  }
  EXPECT_TRUE(notices_.empty());

  // A file cut short past its first pieces: the backup (the list before the last save) is read.
  sample::ClearStore();
  Tasks.Append(sample::RangedTask(77));
  ASSERT_TRUE(SaveTaskList(path_ + ".bak", false));
  for (size_t cut : {(size_t(1) << 20) + 1, full.size() / 2, full.size() - 1}) {
    SCOPED_TRACE(cut);
    sample::ClearStore();
    WriteWholeFile(path_, full.substr(0, cut));
    notices_.clear();
    ASSERT_TRUE(LoadTaskList(path_));
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(Task(1).TaskId, 77);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("truncated"), std::string::npos) << notices_[0];
  }
}

TEST_F(TaskListTest, CategoriesAndTheEventLogSurviveARestart) {
  CreateDefaultCategories();
  VKFileCategory mine;
  mine.CategoryId = 31;
  mine.ParentCategoryId = ciDownloaded;
  mine.DisplayName = "Music";
  mine.FolderPath = "/home/u/Music/";
  mine.FinishedCount = 4;
  FileCategories.push_back(mine);
  VKFileCategory gone = mine;
  gone.CategoryId = 32;
  gone.DeleteMark = 1;
  FileCategories.push_back(gone);
  const std::vector<VKFileCategory> categories = FileCategories;

  // A probe task stands before the task of the second entry: that task moves up by one.
  DownTaskInfo probe = sample::RangedTask(1);
  probe.CheckMode = 2;
  Tasks.Append(std::move(probe));
  Tasks.Append(sample::RangedTask(2));
  AddEventLogEntryOfKind(ekPodcast, 1, "http://h/probe", "Download Finished");
  AddEventLogEntryOfKind(ekDownload, 2, "http://h/2", "Download Error");
  AddEventLogEntryOfKind(ekLive, 99, "mms://h/", "Download Stop");  // no such task
  const std::vector<THistoryInfo> events = EventLogEntries();

  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));

  ASSERT_EQ(FileCategories.size(), categories.size());
  for (size_t k = 0; k < categories.size(); ++k) {
    const VKFileCategory &a = categories[k], &b = FileCategories[k];
    EXPECT_EQ(a.CategoryId, b.CategoryId);
    EXPECT_EQ(a.ParentCategoryId, b.ParentCategoryId);
    EXPECT_EQ(a.DeleteMark, b.DeleteMark);
    EXPECT_EQ(a.GroupKind, b.GroupKind);
    EXPECT_EQ(a.FinishedCount, b.FinishedCount);
    EXPECT_EQ(a.DisplayName, b.DisplayName);
    EXPECT_EQ(a.FixedKey, b.FixedKey);
    EXPECT_EQ(a.FolderPath, b.FolderPath);
  }
  EXPECT_EQ(MaxCategoryId(), 32);  // the deleted id is never given again

  const std::vector<THistoryInfo> loaded = EventLogEntries();
  ASSERT_EQ(loaded.size(), 3u);
  const int32_t taskIndexAfterLoad[] = {0, 1, 0};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(loaded[k].Kind, events[k].Kind);
    EXPECT_EQ(loaded[k].TimeText, events[k].TimeText);
    EXPECT_EQ(loaded[k].Url, events[k].Url);
    EXPECT_EQ(loaded[k].EventText, events[k].EventText);
    EXPECT_EQ(loaded[k].TaskIndex, taskIndexAfterLoad[k]) << k;
  }
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).TaskId, 2);
}

TEST_F(TaskListTest, AnRssDownloadKeepsPointingAtItsFeed) {
  RssFeeds.resize(4);  // the root, a deleted feed, then two feeds
  RssFeeds[1].State = 4;
  RssFeeds[2].Url = "http://a.test/rss";
  RssFeeds[3].Url = "http://b.test/rss";
  RssFeedCount = 4;
  struct Case {
    int32_t feedIndexBefore;
    int32_t feedIndexAfter;
  } cases[] = {{4, 3}, {3, 2}, {2, 0}, {9, 0}, {-1, 0}};
  for (const Case& c : cases) {
    DownTaskInfo t = sample::SmallTask(static_cast<int>(TaskCount) + 1);
    t.CategoryText = "17";
    t.FeedIndex = c.feedIndexBefore;
    Tasks.Append(std::move(t));
  }
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(RssFeedCount, 3);
  EXPECT_EQ(RssFeeds[2].Url, "http://b.test/rss");
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(Task(i).FeedIndex, cases[i - 1].feedIndexAfter) << "before " << cases[i - 1].feedIndexBefore;
}

TEST_F(TaskListTest, TheLiveBroadcastManagerHearsOfEachLoad) {
  std::vector<int> seen;
  SetLiveBroadcastsLoadedHook([&] { seen.push_back(static_cast<int>(LiveBroadcastCount)); });
  FillStore();
  ASSERT_TRUE(SaveTaskList(path_, false));
  sample::ClearStore();
  bool ok = LoadTaskList(path_);
  WriteWholeFile(path_, "junk");
  WriteWholeFile(path_ + ".bak", "junk");
  bool damaged = LoadTaskList(path_);
  SetLiveBroadcastsLoadedHook(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(damaged);
  EXPECT_EQ(seen, std::vector<int>{11});  // after the good load only, with its entries in place
}

TEST_F(TaskListTest, DefaultTreeMarksTasksDeletedAndEmptiesTheFeeds) {
  FillStore();
  FileCategories.clear();
  CreateDefaultTaskTree();
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0);
  EXPECT_GT(CategoryIndexById(ciDeleted), 0);
  EXPECT_EQ(TaskCount, 12);
  for (int i = 1; i <= TaskCount; ++i) {
    EXPECT_EQ(Task(i).State.Load(), tsDeleted);
    EXPECT_EQ(Task(i).StateText, "Deleted");
  }
  EXPECT_EQ(UndeletedTaskCount.load(), 0);
  EXPECT_EQ(WaitingTaskCount.load(), 0);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(LiveBroadcastCount, 10);
  EXPECT_EQ(LiveBroadcasts.Item(1).Name, "Live Broadcast Manager");
  EXPECT_EQ(LiveItemCount.load(), 0);
  EXPECT_TRUE(RssFeeds.empty());
  EXPECT_EQ(RssFeedCount, 0);
}

namespace {

// A list of count tasks of every kind, with texts, logs, episodes and secrets of their own
// (long texts among them, and addresses with passwords), and one task that was running.
void FillVariedList(int count) {
  for (int id = 1; id <= count; ++id) {
    DownTaskInfo t;
    switch (id % 6) {
      case 0: t = sample::RangedTask(id); break;
      case 1: t = sample::PodcastTask(id); break;
      case 2: t = sample::ShoutcastTask(id); break;
      case 3: t = sample::RtspTask(id); break;
      case 4: t = sample::ZipTask(id); break;
      default: t = EveryFieldTask(id); break;
    }
    const std::string n = std::to_string(id);
    t.Memo = std::string(static_cast<size_t>(id * 37 % 500), static_cast<char>('a' + id % 26)) + n;
    if (id % 50 == 0) t.Memo = std::string(70000 + id, 'L');  // the long form of a string
    t.Cookie = id % 3 == 0 ? "" : "c=" + n;
    t.AuthPassword = "pw-" + n;
    t.ZipPassword = id % 4 == 0 ? "zip-" + n : "";
    if (id % 5 == 0) t.URL = "ftp://user:secret-" + n + "@ftp.example.test/f" + n;
    for (int k = 0; k < id % 4; ++k) {
      SavePellDownLog c;
      for (int l = 0; l <= (id + k) % 5; ++l) c.Lines.push_back("10:00|line " + std::to_string(l) + " of " + n);
      c.LineCount = static_cast<int32_t>(c.Lines.size());
      c.ConnState = csDone;
      t.ConnLogs.push_back(std::move(c));
    }
    if (id == count / 2) {
      t.State = tsRunning;
      t.ConvertState = 1;
    }
    Tasks.Append(std::move(t));
  }
}

// Fixes the length and checksum in the header of a task list image whose payload was changed.
void FixHeader(std::string& image) {
  const size_t payload = image.size() - kTaskListHeaderSize;
  const uint32_t crc = tasklist::Crc32(image.data() + kTaskListHeaderSize, payload);
  for (int k = 0; k < 8; ++k) image[12 + k] = static_cast<char>(uint64_t(payload) >> (56 - 8 * k));
  for (int k = 0; k < 4; ++k) image[20 + k] = static_cast<char>(crc >> (24 - 8 * k));
}

// Where the TASK chunk's count stands and where each task's length does, in an image.
struct TTaskChunk {
  size_t countAt = 0;
  std::vector<size_t> recordAt;
  size_t end = 0;  // behind the last record
};

TTaskChunk FindTaskChunk(const std::string& b) {
  TTaskChunk c;
  size_t p = kTaskListHeaderSize + 4;  // behind ".TSK"
  while (b.compare(p, 4, "TASK") != 0) p += 8 + tasklist::TBinReader(b.data() + p + 4, 4).U32();
  c.countAt = p + 8;
  const uint32_t n = tasklist::TBinReader(b.data() + c.countAt, 4).U32();
  size_t at = c.countAt + 4;
  for (uint32_t i = 0; i < n; ++i) {
    c.recordAt.push_back(at);
    at += 4 + tasklist::TBinReader(b.data() + at, 4).U32();
  }
  c.end = at;
  return c;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// Ways of decoding: the reading thread alone, and threads with pieces so small that every
// record is a piece of its own, or that cut records and lengths at every place.
const std::vector<tasklist::TTaskListDecoding> kDecodings = {
    {0, 1 << 20}, {1, 1}, {4, 1}, {3, 97}, {8, 4096}, {2, 64 << 10}};

std::string Describe(const tasklist::TTaskListDecoding& d) {
  return std::to_string(d.Threads) + " threads, pieces of " + std::to_string(d.PieceBytes);
}

struct TDecodingReset {
  ~TDecodingReset() { tasklist::SetTaskListDecoding(tasklist::DefaultTaskListDecoding()); }
};

}  // namespace

TEST_F(TaskListTest, AListDecodedOnSeveralThreadsIsTheListReadByOne) {
  TDecodingReset reset;
  FillVariedList(240);
  ASSERT_TRUE(SaveTaskList(path_, false));

  // The list as the reading thread alone takes it in.
  tasklist::SetTaskListDecoding({0, 1 << 20});
  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path_));
  ASSERT_EQ(TaskCount, 240);
  std::vector<DownTaskInfo> alone;
  for (int i = 1; i <= TaskCount; ++i) alone.push_back(Task(i));
  const std::string aloneSaved = tasklist::EncodeTaskList();
  EXPECT_EQ(Task(120).State, tsStopped);  // the running task is settled
  EXPECT_EQ(Task(7).AuthPassword, "pw-7");
  EXPECT_EQ(Task(10).URL, "ftp://user:secret-10@ftp.example.test/f10");

  for (const tasklist::TTaskListDecoding& how : kDecodings) {
    SCOPED_TRACE(Describe(how));
    tasklist::SetTaskListDecoding(how);
    sample::ClearStore();
    notices_.clear();
    ASSERT_TRUE(LoadTaskList(path_));
    EXPECT_TRUE(notices_.empty());
    ASSERT_EQ(TaskCount, 240);
    for (int i = 1; i <= TaskCount; ++i) ExpectSameTask(alone[i - 1], Task(i));
    // Everything the file keeps, secrets in their protected forms included, but for the time
    // of the save.
    const std::string saved = tasklist::EncodeTaskList();
    ASSERT_EQ(saved.size(), aloneSaved.size());
    EXPECT_EQ(saved.compare(0, 24, aloneSaved, 0, 24), 0);
    EXPECT_EQ(saved.compare(32, std::string::npos, aloneSaved, 32, std::string::npos), 0);
    EXPECT_EQ(WaitingTaskCount.load(), 0);
    EXPECT_EQ(UndeletedTaskCount.load(), 240);
  }
}

TEST_F(TaskListTest, ADamagedRecordInTheMiddleFailsAsWhenReadByOneThread) {
  TDecodingReset reset;
  FillVariedList(200);
  ASSERT_TRUE(SaveTaskList(path_, false));
  const std::string good = Slurp(path_);
  const TTaskChunk chunk = FindTaskChunk(good);
  ASSERT_EQ(chunk.recordAt.size(), 200u);
  auto lengthOf = [&](int i) { return tasklist::TBinReader(good.data() + chunk.recordAt[i], 4).U32(); };
  auto byteText = [](size_t at) { return " at byte " + std::to_string(at); };
  // A record's first text (CategoryText, behind three 4-byte fields) claims more than is left.
  auto breakText = [&](std::string& b, int i) {
    b[chunk.recordAt[i] + 4 + 12] = '\xFF';
    b[chunk.recordAt[i] + 4 + 13] = '\xFE';
  };
  const std::string textError = "task list, TASK, task: truncated string";

  struct TCase {
    const char* what;
    std::function<void(std::string&)> change;
    std::string error;
  };
  const std::vector<TCase> cases = {
      {"a text of record 120 runs past its record", [&](std::string& b) { breakText(b, 120); },
       textError + byteText(chunk.recordAt[120] + 16)},
      {"record 120 longer than the chunk",
       [&](std::string& b) { PutU32(b, chunk.recordAt[120], 0x7FFFFFF0); },
       "task list, TASK: truncated task" + byteText(chunk.recordAt[120])},
      {"record 120 three bytes longer than its fields",
       [&](std::string& b) { PutU32(b, chunk.recordAt[120], lengthOf(120) + 3); },
       "task list, TASK, task: 3 unexpected bytes after a task" + byteText(chunk.recordAt[120] + 4 + lengthOf(120))},
      {"a broken text in record 60 before a broken length in record 150",
       [&](std::string& b) {
         breakText(b, 60);
         PutU32(b, chunk.recordAt[150], 0x7FFFFFF0);
       },
       textError + byteText(chunk.recordAt[60] + 16)},
      {"a broken length in record 60 before a broken text in record 150",
       [&](std::string& b) {
         PutU32(b, chunk.recordAt[60], 0x7FFFFFF0);
         breakText(b, 150);
       },
       "task list, TASK: truncated task" + byteText(chunk.recordAt[60])},
      {"broken texts in records 190, 30 and 100", [&](std::string& b) {
         for (int i : {190, 30, 100}) breakText(b, i);
       },
       textError + byteText(chunk.recordAt[30] + 16)},
      {"a count of one task more than the chunk holds", [&](std::string& b) { PutU32(b, chunk.countAt, 201); },
       "task list, TASK: truncated integer" + byteText(chunk.end)},
      {"a count of one task less than the chunk holds", [&](std::string& b) { PutU32(b, chunk.countAt, 199); },
       "task list, TASK: " + std::to_string(4 + lengthOf(199)) + " unexpected bytes after a chunk" +
           byteText(chunk.recordAt[199])},
  };

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.change(bad);
    FixHeader(bad);
    for (const tasklist::TTaskListDecoding& how : kDecodings) {
      SCOPED_TRACE(Describe(how));
      tasklist::SetTaskListDecoding(how);
      sample::ClearStore();
      Tasks.Append(sample::SmallTask(77));
      std::string error;
      EXPECT_FALSE(tasklist::ApplyTaskListImage(bad, error));
      EXPECT_EQ(error, c.error);
      ASSERT_EQ(TaskCount, 1) << "the store is left as it was";
      EXPECT_EQ(Task(1).TaskId, 77);
    }
  }

  // The program's road: the file is set aside and its backup read, with the same reason.
  std::string bad = good;
  breakText(bad, 60);
  breakText(bad, 120);
  FixHeader(bad);
  sample::ClearStore();
  Tasks.Append(sample::SmallTask(5));
  ASSERT_TRUE(SaveTaskList(path_ + ".bak", false));
  for (const tasklist::TTaskListDecoding& how : {kDecodings[0], kDecodings[2]}) {
    SCOPED_TRACE(Describe(how));
    tasklist::SetTaskListDecoding(how);
    WriteWholeFile(path_, bad);
    sample::ClearStore();
    notices_.clear();
    ASSERT_TRUE(LoadTaskList(path_));
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(Task(1).TaskId, 5);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("(" + textError + byteText(chunk.recordAt[60] + 16) + ")"), std::string::npos)
        << notices_[0];
  }
}
