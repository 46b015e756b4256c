// The records of the task model: the task record DownTaskInfo and the records it holds (connection,
// range, part file, mirror, split track, episode, zip entry, RTSP stream), and the records of the
// tables next to it (sites, categories, the event log, live broadcasts, RSS feeds, URL hand-over).
//
// Names: every datum has one name. Where parts of the program know a datum under another name,
// that name is given in the field's comment ("also: ...") so that a search finds the field.
// Index conventions: task indexes are 1-based (task i is Tasks[i - 1]); the tables inside a task
// (Ranges, ConnLogs, Episodes ...) are dynamic arrays with a separate count where the program keeps
// one, addressed 0-based in code (entry n is element n - 1).
//
// Fields written by connection threads and read by the main thread are TSharedField (atomic);
// strings and tables are written under EngineLock (or before the task's threads start).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/CompactText.h"
#include "app/core/SharedField.h"

class TFileStream;
class TMemoryStream;

// --- Task states (DownTaskInfo.State) ------------------------------------------------------------
enum : int32_t {
  tsStopped = 0,
  tsRunning = 1,
  tsFinished = 2,
  tsError = 3,
  tsDeleted = 4,
  tsWaiting = 5,       // queued by the Start command
  tsQueued = 6,        // queued at creation or by a restart; counts as waiting as 5 does
  tsMerging = 10,
};

// The changes of a task's State into or out of tsRunning, counted: a reader that keeps the
// running tasks (the statistics timer) walks the task list again only after it moved.
extern std::atomic<uint64_t> RunningStateChanges;

// A task's State: a shared field (as TSharedField) that counts its changes into or out of
// tsRunning in RunningStateChanges.
class TTaskStateField {
 public:
  TTaskStateField() = default;
  TTaskStateField(int32_t v) : v_(v) {  // NOLINT: implicit on purpose, the field reads as its value
    if (v == tsRunning) Count();
  }
  TTaskStateField(const TTaskStateField& o) : TTaskStateField(o.Load()) {}
  TTaskStateField& operator=(const TTaskStateField& o) {
    Store(o.Load());
    return *this;
  }
  TTaskStateField& operator=(int32_t v) {
    Store(v);
    return *this;
  }

  operator int32_t() const { return Load(); }  // NOLINT
  int32_t Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(int32_t v) { Exchange(v); }
  int32_t Exchange(int32_t v) {
    const int32_t old = v_.exchange(v, std::memory_order_relaxed);
    if ((old == tsRunning) != (v == tsRunning)) Count();
    return old;
  }

 private:
  // After the store: a reader that sees the new count sees the new state.
  static void Count() { RunningStateChanges.fetch_add(1, std::memory_order_release); }
  std::atomic<int32_t> v_{tsStopped};
};
inline std::ostream& operator<<(std::ostream& os, const TTaskStateField& f) { return os << f.Load(); }

// --- Stream kinds (DownTaskInfo.StreamKind) --------------------------------------------------------
enum : uint8_t {
  skFile = 0,
  skWindowsMedia = 1,
  skRealMedia = 2,
  skQuickTime = 3,
  skShoutcast = 4,     // SHOUTcast / MP3 streaming
  skFlash = 5,
  skFlashRtmp = 6,
  skP2PTV = 7,
};

// --- Protocol codes (ProtocolOfUrl) ------------------------------------------------------------------
enum : int32_t {
  pkUnknown = -1,
  pkHttp = 0,
  pkFtp = 1,
  pkMms = 2,
  pkRtsp = 5,
  pkRtmp = 7,
};

// --- Connection states (SavePellDownLog.ConnState) ---------------------------------------------------
enum : int32_t {
  csStopped = 0,
  csRunning = 1,
  csDone = 2,
  csFailed = 3,
  csConnecting = 4,
};

// One connection of a task: entry ConnectionNo - 1 of DownTaskInfo.ConnLogs.
struct SavePellDownLog {
  // The connection's log lines, "time|text" each. Written through AddConnLogLine (which holds the
  // log lock) and read through ConnLogLines; LineCount is the "second field" that a start zeroes.
  std::vector<TText> Lines;
  int32_t LineCount = 0;
  // Not saved, kept under the log lock: a number that changes whenever lines are taken away (a
  // clear, or the first line after a start zeroed LineCount), so that a display which follows
  // the log knows when appending is not enough; and the program-wide sequence number of the
  // last failure line added (an error, or a server's failure reply), which tells the connection
  // that failed last; that line itself.
  uint64_t LogGeneration = 0;
  uint64_t LastFailureSeq = 0;
  TText LastFailureLine;
  TSharedField<int32_t> ConnAttempts;    // attempts made by this connection
  TSharedField<int32_t> ConnState;       // csStopped..csConnecting; also: ConnActive
  TSharedField<int32_t> ThreadSlot;      // 1-based index in DelvorThreads; also: ConnSlot
  TMemoryStream* ConnStream = nullptr;   // memory stream the connection may own (not saved)
  TSharedField<uint64_t> LastTick;       // tick of the last activity; also: LastActivityTick, ConnLastActivity
  TSharedField<int32_t> RangeNo;         // 1-based range served, 0 none
  TSharedField<int32_t> RetryCount;      // times the range was found unfinished at an end-of-stream notice
  // Set (with ConnState 3) under EngineLock by another connection that moved the start of this
  // connection's range while its request had received nothing: the request asked for the old
  // start, so it is given up and made again at once from the new one. Not saved.
  TSharedField<int32_t> RangeMoved;
  int32_t Spare = 0;
};

// One range of Ranges or Ranges2. A range is complete when RangeStart > RangeEnd.
struct TRangeInfo {
  int32_t RangeFlag = 0;            // 0 when appended by splitting; also: PartNo (entry of PartFiles fed by the range)
  int64_t RangeStart = 0;           // first byte/packet not yet committed, 0-based; also: StartPos
  int64_t RangeEnd = 0;             // last byte/packet, inclusive; also: EndPos
  int64_t RangeReceived = 0;        // received since RangeStart, not committed; also: CurPos
  int32_t RangeOwner = 0;           // connection that fetches the range, 0 none; also: OwnerConn
  int32_t RangeState = 0;           // 0 open, 2 done
  int32_t RangePackets = 0;         // packets received for the range
  int32_t RangeBytes = 0;           // bytes of data packets written for the range
  int32_t LastPayloadLength = 0;
  int32_t PendingBytes = 0;
  TFileStream* PartStream = nullptr;  // the range's open part file (not saved)
};

// One part file of a stream download (LocalFile + ".sv@" + PartNo).
struct TPartFileInfo {
  uint8_t PartSkip = 0;             // 1 = not joined; also: Done
  int32_t PartNo = 0;
  int32_t PartStart = 0;            // first packet (low 32 bits); also: StartPos
  int32_t PartEnd = 0;              // last packet (low 32 bits); also: EndPos
  int32_t PartPacketCount = 0;      // also: PacketCount
};

struct TMirrorInfo {
  int32_t MirrorState = 0;          // 0 usable, 3 failed, 4 not usable
  std::string MirrorUrl;
  std::string MirrorText;           // kept, unused
  int32_t MirrorValue1 = 0;         // kept, unused
  int32_t MirrorValue2 = 0;         // kept, unused
};

// One track split from an ICY stream.
struct TMP3StreamingLocalInfo {
  std::string TrackFileName;
  std::string TrackFolder;          // ends in "/"
  std::string TrackTitle;
  int32_t TrackSize = 0;
  int32_t TrackState = 0;           // 1 recording, 2 finished, 4 deleted
};

// One episode of a podcast feed task.
struct TPodcastItemInfo {
  uint8_t ItemState = 0;            // 0 new, 1 fetching, 4 deleted, 5 queued
  int32_t ItemTaskId = 0;
  int32_t ItemTaskIndex = 0;
  TText ItemDate;
  TText ItemTitle;
  TText ItemLink;
  TText ItemDescription;
  TText ItemReserved1;
  TText ItemUrl;
  TText ItemLength;
  TText ItemReserved2;
  TText ItemPubDate;
  TText ItemTime;                   // also: ItemExtra
};

// One entry of a zip preview.
struct TDispZipPriview {
  std::string FileName;
  uint8_t ItemFlag = 0;
  std::string OffsetText;
  std::string ModifiedText;         // "yyyy-mm-dd hh:mm:ss"
  int64_t Size = 0;
  uint8_t Ratio = 0;
  int64_t PackedSize = 0;
  int64_t LocalHeaderOffset = 0;
};

// One presentation-time base of a P2P TV attempt.
struct TPacketOffsetInfo {
  int32_t Key = 0;
  int64_t Value = 0;
};

// Per-stream state of a RealMedia RTSP session.
struct TRtspStreamInfo {
  int32_t MaxBitRate = 0;
  int32_t AvgBitRate = 0;
  int32_t MaxPacketSize = 0;
  int32_t AvgPacketSize = 0;
  int32_t IndexInterval = 0;        // packets between two index records
  int32_t StreamDuration = 0;       // ms, timestamp of the stream's last packet
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  int32_t ActualPreroll = 0;        // ms
  int32_t DurationMs = 0;
  int32_t AudioCodecByte = 0;
  std::string StreamName;           // at most 255 characters
  uint8_t StreamNameLength = 0;
  std::string MimeType;             // at most 255 characters
  uint8_t MimeTypeLength = 0;
  int32_t RuleCount = 0;
  int32_t OpaqueLength = 0;
  std::string OpaqueData;           // at most 2048 bytes
  int32_t HeaderLength = 0;
  std::string HeaderData;           // at most 2048 bytes
  int32_t TypeSpecificLength = 0;
  int64_t StreamPacketCount = 0;    // the packet counter
  int32_t StreamByteCount = 0;      // sum of frame lengths + 2
  int32_t IndexRecordCount = 0;     // 14-byte records in the index file
  TFileStream* IndexFile = nullptr; // the open ".strm" file (not saved)
  uint8_t IsMulti = 0;              // 1 when the opaque data starts with "MLTI"
};

// MP3 tag texts of a task (ID3v1 and ID3v2 read into the same seven texts).
struct TID3v1Tag {
  std::string Title, Artist, Album, Year, Comment, Genre, Track;
};
struct TID3v2Tag {
  std::string Title, Artist, Album, Year, Comment, Genre, Track;
};

// A part of a record that few records fill, kept beside it: while empty it takes the room of a
// pointer. *part reads it (an empty part reads as a fresh value); Fill() gives the part to write,
// made on its first use; Clear() empties it. Copies are deep.
template <typename T>
class TRarePart {
 public:
  TRarePart() = default;
  TRarePart(const TRarePart& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  TRarePart(TRarePart&&) noexcept = default;
  TRarePart& operator=(const TRarePart& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  TRarePart& operator=(TRarePart&&) noexcept = default;
  TRarePart& operator=(const T& v) {
    Fill() = v;
    return *this;
  }

  const T& operator*() const { return p_ ? *p_ : Empty(); }
  const T* operator->() const { return &**this; }
  T& Fill() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  void Clear() { p_.reset(); }
  bool Filled() const { return p_ != nullptr; }

 private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }
  std::unique_ptr<T> p_;
};

// --- The task record --------------------------------------------------------------------------------
// A list holds many of these: within each group the fields stand by their width (8, 4, then 1
// byte), so that the record has no gaps, and its texts are TText.
struct DownTaskInfo {
  // A. Identity and kind
  TText CategoryText;               // "16" podcast, "17" RSS, "18" robot, "!"+id live, "30" Downloaded, else a category id
  TText FolderLink;                 // FTP folder URL, "../name/" for a sub-folder entry
  TText AddedTime;                  // "yyyy-mm-dd hh:mm:ss"
  TText Memo;
  TText ScheduleText;               // scheduled start date "yyyymmdd", empty = not scheduled; also: CategoryName (of the start commands)
  int32_t TaskId = 0;               // largest id + 1 at creation
  int32_t ParentId = 0;             // TaskId of the owning group or feed task, 0 none
  int32_t SourceTaskId = 0;         // an episode's feed TaskId, 0 for a feed
  int32_t FeedIndex = 0;            // RssFeeds index (key "17") or robot item index (key "18"); also: SourceItemIndex
  TSharedField<int32_t> LengthMode;  // 0 plain, 1 folder group, 2 list group; also: FolderKind
  int32_t OrderNo = 0;              // largest + 1 at creation, 0 when finished
  int32_t RecordId = 0;             // the task's id inside the recording library
  int32_t ChildTaskParam = 0;       // passed on to child tasks
  int32_t GroupChildCount = 0;      // children of a group task (UpdateGroupTaskState)
  int32_t GroupFinishedCount = 0;   // finished children of a group task (UpdateGroupTaskState)
  uint8_t CheckMode = 0;            // 2 = media-check probe (never saved, not counted as running)
  uint8_t OutsideQueue = 0;         // 1 = re-created task running outside the queue (not saved, not counted as running)
  uint8_t FromTrevisk = 0;          // hidden origin flag of the add dialog
  uint8_t RecordFlag = 0;           // 1 = recorded through the recording library
  TSharedField<uint8_t> NodeExpanded;  // the FTP listing of a connection expands the row

  // B. Addresses and protocol
  TText URL;                        // as entered; also: DownURL
  TText CurrentURL;                 // as requested after redirects
  TText MediaUrl;                   // resolved media address of a Flash or music-site task
  TText LiveUrlOfDay;               // URL of the day of a recording task; also: LiveUrl
  TText PageTitle;
  void* RtmpLibHandle = nullptr;    // not saved: the loaded RTMP library and its entry points
  void* CancelRecordProc = nullptr;
  // The outside RTMP library's entry points while it is loaded (null otherwise): set and cleared
  // by the connection under RtmpEntryLock (app/protocols/rtmp), which the main thread holds while
  // it calls them, so that nothing calls into a library that was unloaded.
  void* StopRtmpProc = nullptr;     // also: StopGetRtmpStreamProc
  void* GetRtmpProc = nullptr;
  void* GetReceivedSizeProc = nullptr;
  void* GetReceivedTimestampProc = nullptr;
  void* GetPercentProc = nullptr;
  void* GetRTMPRecvDataStatusProc = nullptr;
  void* GetTotalDurationProc = nullptr;
  int32_t ProtocolKind = pkUnknown; // ProtocolOfUrl(URL)
  int32_t ActualProtocolKind = -1;  // protocol of CurrentURL, -1 unset; also: CurrentProtocolKind
  // How the close of a Windows Media connection counts (not saved): HttpCloseCheck 0 makes a
  // normal close of a running HTTP stream a failed attempt, otherwise the received size decides;
  // HttpStreamClosed is set when such a stream closed short; CloseAbortFlag non-zero makes a
  // connection aborted by the network (10053) a failed attempt even when the size is known.
  int32_t HttpCloseCheck = 0;
  int32_t CloseAbortFlag = 0;
  int32_t RtmpLibVariant = 0;       // which copy of the outside RTMP library is loaded (1..8)
  uint8_t StreamKind = skFile;
  TSharedField<uint8_t> ProtocolVariant;      // 1 HTTP, 2 MMS, 3 RTSP, 4 PNM, 6
  TSharedField<uint8_t> UsedProtocolVariant;  // also: StartedVariant, WorkingVariant
  TSharedField<uint8_t> HttpStreaming;
  uint8_t StreamViaHttp = 0;        // also: RealOverHttp
  TSharedField<uint8_t> WmsRtspMode;          // 1 = Windows Media over RTSP; also: RtspWms
  TSharedField<uint8_t> MmshRetryToggle;
  TSharedField<uint8_t> HttpStreamClosed;
  TSharedField<uint8_t> MmshPlayRequest;      // also: StreamHeaderKnown
  uint8_t RealMediaStreamingResponse = 0;

  // C. Request
  TText UserAgent;
  TText Referer;
  TText Cookie;                     // a secret: never logged or shown in full
  TText Accept, AcceptLanguage, AcceptEncoding, AcceptCharset, KeepAlive, Connection;
  TText AuthName;
  TText AuthPassword;               // a secret: never logged or shown
  TText ZipMemberName;              // also: ZipEntryField
  TText ZipPassword;                // a secret: never logged or shown
  int32_t UseAuthentication = 0;
  uint8_t UseCapturedHeaders = 0;

  // D. Local file
  TText SaveDir;                    // ends in "/"
  TText SaveName;
  TText SaveName2;                  // "2_" + SaveName at the first stream change
  TText LocalName;                  // the name the finished file gets
  TText TypedName;                  // the name typed in the add dialog
  TText FixedFileName;              // when not empty the name is kept
  TText LocalFile;                  // full path of stream set 1 (+ ".sv@" = partial)
  TText LocalFile2;                 // full path of stream set 2
  TFileStream* LocalStream = nullptr;  // the open local file (not saved)
  uint8_t NameFixed = 0;            // path = SaveDir + UrlDirToLocalPath(URL) + name; also: CreateUrlFolders
  uint8_t AddedLocalFile = 0;
  uint8_t AutoDownloadUrls = 0;
  uint8_t SplitTagSongs = 0;
  uint8_t OptimalImageQuality = 0;

  // E. State and progress
  TText StateText;                  // TaskStateText of State
  TSharedField<int64_t> FileSize, FileSize2;
  TSharedField<int64_t> AllocatedSize, AllocatedSize2;
  TSharedField<int64_t> DownloadedSize, DownloadedSize2;
  TSharedField<int64_t> LastDownloadedSize;
  TSharedField<int64_t> ReceivedTimeMs;
  TSharedField<int64_t> ContentLength;
  TSharedField<int64_t> TimeLength, TimeLength2;          // ms
  TSharedField<int64_t> StreamPosition, StreamPosition2;  // ms; also: TimePosition
  int64_t RecordSizeLimit = 0;      // bytes, 0 none
  int64_t ClipStartMs = 0;          // for a zip member: its 1-based first byte
  int64_t ClipEndMs = 0;            // for a zip member: its 1-based last byte
  TText ConvertText;                // also: ConvertStatusText
  TSharedField<double> ConvertPercent;
  TText ConvertOutputFile;
  TTaskStateField State;            // tsStopped .. tsMerging
  int32_t State2 = 0;
  int32_t ResultStreamSet = 0;
  TSharedField<int32_t> StopRequested;
  TSharedField<int32_t> ResolveCount;  // each connection thread of the task writes it
  TSharedField<int32_t> ResumeSupported;  // 1 new
  int32_t LiveRunMark = 0;
  TSharedField<int32_t> Percent;
  TSharedField<int32_t> MergePercent;
  int32_t MergeStep = 0;
  int32_t MergeSteps = 0;
  int32_t JoinedPartCount = 0;
  int32_t ThreadCount = 1;          // 1..8
  TSharedField<int32_t> ActiveConnCount;
  // A connection of the current run has taken the settling of its end (under EngineLock): no
  // other connection of that run settles it again, and a range added to it that starts late ends.
  TSharedField<uint8_t> RunSettled;
  TSharedField<int32_t> ElapsedTime;
  TSharedField<int32_t> RemainingTime;  // -1 unknown
  TSharedField<int32_t> Speed;
  int32_t RecordTimeLimit = 0;      // seconds of recording, 0 none
  TSharedField<int32_t> ConvertState;   // -1 new, 0 none, 1 running, 2 done, 3 error, 4 cannot open, 5 waiting
  TSharedField<uint8_t> RecreateRequested;
  TSharedField<uint8_t> LiveStream;
  uint8_t StopAtBroadcastEnd = 0;
  uint8_t SaveClip = 0;

  // F. HTTP, ICY, MP3
  TText ContentType;
  TText IcyName, IcyGenre, IcyUrl, IcyMetaText;
  std::vector<TMP3StreamingLocalInfo> Mp3Tracks;
  // Kept for the task list file only; hardly any task has them, so they are kept beside it.
  TRarePart<TID3v1Tag> ID3v1;
  TRarePart<TID3v2Tag> ID3v2;
  int32_t KeepAliveValue = 0;
  TSharedField<int32_t> HttpStatus;  // the status of the last reply of any of its connections
  int32_t IcyMetaInt = 0;
  int32_t Mp3TrackCount = 0;
  TSharedField<uint8_t> IcyReply;  // each connection's request writes it
  uint8_t NewTrackOnTitle = 0;

  // G. Ranges and stream sets
  std::vector<TRangeInfo> Ranges;
  std::vector<TRangeInfo> Ranges2;
  std::vector<TPartFileInfo> PacketSegments;  // also: PartFiles
  int32_t RangeCount = 0;
  int32_t RangeCount2 = 0;
  TSharedField<int32_t> StreamSet{1};        // 1 or 2; also: ActiveStreamSet
  int32_t PacketSegmentCount = 0;   // also: PartFileCount
  int32_t PacketSegmentTotal = 0;   // also: PartFileSerial
  int32_t StreamPacketTotal = 0;
  TSharedField<int32_t> ReceivedPacketCount, ReceivedPacketCount2;
  uint8_t StreamSwitchStage = 0;    // the restart byte: 1 fresh, 2 restart

  // H. ASF
  TText AsfFileId;                  // 32 hex digits in file byte order
  std::vector<TPacketOffsetInfo> PacketOffsets;
  TText WmsControlUrl;                          // also: SdpControlUrl
  std::vector<std::string> WmsStreamControls;   // also: StreamControls
  std::vector<std::string> WmsStreamMedia;      // also: SdpStreamTypes
  std::vector<int32_t> WmsStreamAsBandwidth;    // also: SdpStreamAsBandwidth
  std::vector<int32_t> WmsStreamXavBandwidth;   // also: SdpStreamAvBandwidth
  // Written by each connection that reads the stream's header, read by the others.
  TSharedField<int32_t> AsfPacketCount, AsfPacketCount2;        // also: PacketCount, PacketCount2
  TSharedField<int32_t> AsfDataPacketSize, AsfDataPacketSize2;  // also: PacketSize, PacketSize2
  TSharedField<int32_t> AsfHeaderLength, AsfHeaderLength2;
  TSharedField<int32_t> AsfPreroll, AsfPreroll2;                // ms
  TSharedField<int32_t> AsfAudioStreamCount, AsfAudioStreamCount2;  // also: AudioStreamCount
  TSharedField<int32_t> AsfVideoStreamCount, AsfVideoStreamCount2;  // also: VideoStreamCount
  int32_t PacketOffsetCount = 0;
  int32_t WmsStreamCount = 0;                   // also: SdpStreamCount

  // I. Real RTSP
  std::vector<TRtspStreamInfo> RtspStreams;
  std::vector<int32_t> RmPacketSizes;  // also: PacketSizes
  TText RmTitle, RmAuthor, RmCopyright;        // also: Title, Author, Copyright
  int32_t RmPacketSizeCount = 0;       // also: PacketSizeCount
  int32_t ReceivedBytes = 0;
  int32_t RtspPacketCount = 0;      // RTSP data packets received; also: PacketCount (RTSP parts)
  int32_t IndexRangeStart = 0;
  int32_t StreamRetries = 0;
  uint8_t RtspStreamCount = 0;
  uint8_t HasAudioStream = 0, HasVideoStream = 0, HasDataStream = 0, HasApplicationStream = 0;  // also: HasAudio ...
  uint8_t KeyframeIndexing = 0;
  uint8_t FirstStreamIsVideo = 0;
  uint8_t StrmFilesOpen = 0;
  uint8_t RdtSet0Flag = 0, RdtSet1Flag = 0, RdtSet2Flag = 0, RdtSet0AltFlag = 0;

  // J. Podcast
  TText FeedTitle;
  TText PodcastTitle;
  TText PodcastPubDate;
  TText LastCheckStamp;             // "yyyymmddhhmm"; also: PodcastUpdateStamp
  TText ScheduleStartTime, ScheduleEndDate, ScheduleEndTime, ScheduleOnceDate;
  std::vector<TPodcastItemInfo> Episodes;
  // What the last reading of a feed document (podcast or RSS reader feed) left out because the
  // document was larger than the reader takes; "" when it was read whole. Not saved.
  TText FeedReadText;
  int32_t CheckHours = 0;
  int32_t EpisodeCount = 0;
  int32_t LiveEpisodeCount = 0;     // also: AddedEpisodeCount
  uint8_t ScheduledCheck = 0;       // also: PodcastAutoUpdate
  uint8_t RenameByTitle = 0;
  uint8_t AddReleaseDate = 0;
  uint8_t ScheduleEndDateMode = 0;
  uint8_t ScheduleMode = 0;
  std::array<uint8_t, 7> ScheduleDays{};

  // K. Zip preview
  std::vector<TDispZipPriview> ZipPreviewItems;
  int32_t ZipPreviewCount = 0;
  TSharedField<uint8_t> ZipPreviewState;  // 1 running, 2 listed, 3 failed, 5 cancelled

  // L. Other tables
  std::vector<TMirrorInfo> Mirrors;
  std::vector<SavePellDownLog> ConnLogs;  // entry n - 1 = connection n
  int32_t MirrorCount = 0;
};

// --- Sites -------------------------------------------------------------------------------------------
struct TVKSiteInfo {
  std::string Host;                 // compared as a case-insensitive prefix of a task's URL
  uint8_t LoginEnabled = 0;
  std::string UserName;
  std::string Password;             // a secret: never logged or shown
  int32_t Removed = 0;              // 4 = deleted
  int32_t MaxTasks = 0;
  uint8_t UnlimitedTasks = 0;
  int32_t MaxThreads = 0;
  uint8_t LimitThreads = 0;
  TSharedField<int32_t> RunningCount;  // running tasks of the site
};

// --- Categories --------------------------------------------------------------------------------------
enum : uint8_t {
  gkStates = 0,
  gkDownloaded = 1,
  gkRecycle = 2,
  gkHistory = 3,
  gkLive = 4,
  gkSearch = 5,
  gkOffline = 6,
  gkPodcast = 7,
  gkRss = 8,
  gkRobot = 9,
};

struct VKFileCategory {
  int32_t CategoryId = 0;
  int32_t ParentCategoryId = 0;
  int32_t DeleteMark = 0;           // 0 live; any other value is deleted
  uint8_t GroupKind = gkStates;
  int32_t FinishedCount = 0;        // finished tasks of the category (UpdateCategoryCounts)
  int32_t StoreValue = 0;           // kept for the task store
  std::string DisplayName;
  std::string StoreText1;           // kept for the task store
  std::string FixedKey;             // "UNFINISH", "DOWNLOADED" ... for a fixed category
  std::string FolderPath;           // save folder of a user category, ends in "/"
  std::string StoreText2;           // kept for the task store
};

// --- Event log ---------------------------------------------------------------------------------------
enum : uint8_t {
  ekDownload = 0,
  ekPodcast = 1,
  ekLive = 2,
};

struct THistoryInfo {
  uint8_t Kind = ekDownload;
  int32_t TaskIndex = 0;
  std::string TimeText;             // "yyyy-mm-dd hh:mm:ss"
  std::string Url;
  std::string EventText;
};

// --- URL hand-over to the add dialog -----------------------------------------------------------------
struct NotifyWinInfo {
  std::string Text1;                // URL
  std::string Text2;                // zip entry name
  std::string Text3;                // zip password
  std::string Text4;                // information or comment text
  std::string Text5;
  std::string Text6;
  std::string Text7;                // file name
};

// --- Live broadcasts ---------------------------------------------------------------------------------
struct TUrlRuleDatePart {
  uint8_t PartKind = 3;             // 0 year, 1 month, 2 day, 3 empty
  uint8_t PartLength = 0;
  std::string Separator;
};

struct TLiveBroadcaseInfo {
  uint8_t Kind = 0;                 // 0 group, 1 broadcast
  int32_t ParentId = 0;
  int32_t Id = 0;                   // also: BroadcastId
  std::string Name;
  std::string URL;                  // also: BroadcastUrl
  std::string Comment;
  std::string BitRate;
  int32_t CountryCode = 0;
  uint8_t IsMp3 = 0;
  uint8_t Favourite = 0;
  int32_t ThreadCount = 1;
  std::string SpareText;
  std::string StartTime;            // "hh:mm:00"
  int32_t EndDayOffset = 0;
  std::string EndTime;              // "hh:mm:00"; also: EndTimeText
  std::string OnceDate;             // "yyyymmdd"
  uint8_t ScheduleMode = 0;         // 0 none, 1 once, 2 repeating
  std::array<uint8_t, 7> WeekDays{};
  std::string NextRecordingText;
  uint8_t LimitOn = 0;
  uint8_t TimeLimitOn = 0;
  int32_t TimeLimit = 0;            // seconds; also: MaxRecordSeconds
  uint8_t SizeLimitOn = 0;
  int32_t SizeLimit = 0;            // bytes; also: MaxRecordBytes
  uint8_t SpareFlag1 = 0;
  TSharedField<uint8_t> Status;     // 0 idle, 1 recording, 3 deleted, 5 queued
  int32_t RecordCount = 0;          // also: BroadcastTaskCount
  TSharedField<int32_t> RunningCount;  // also: BroadcastRunningCount
  std::string SaveFolder;
  std::string FileName;
  int32_t RecordTally = 0;
  uint8_t SpareFlag2 = 0, SpareFlag3 = 0;
  uint8_t StreamKind = 0;
  uint8_t UseAuthentication = 0;
  std::string AuthName;
  std::string AuthPassword;         // a secret: never logged or shown
  uint8_t UrlRuleOn = 0;
  std::string UrlRulePrefix;
  std::string UrlRuleSuffix;
  uint8_t SpareFlag4 = 0;
  std::array<TUrlRuleDatePart, 3> UrlRuleDateParts{};
  int32_t DateOffset = 0;
  TSharedField<int32_t> TimeDone;   // also: CarriedMs
  TSharedField<int32_t> SizeDone;   // also: CarriedBytes
  uint8_t SplitTagSongs = 0;
  uint8_t ContinueUntilStopped = 0; // also: ContinueLive
};

// --- RSS feeds ---------------------------------------------------------------------------------------
struct TRssDetailInfo {
  uint8_t State = 0;                // 0 new, 4 deleted
  std::string Title, PubDate, Author, Description, Link;
};

struct TRssFeedInfo {
  int32_t Id = 0;
  int32_t ParentId = 0;
  uint8_t Kind = 0;                 // 0 group, 1 feed
  uint8_t State = 0;                // 0 normal, 4 deleted
  std::string Name, Url, Comment;
  std::vector<TRssDetailInfo> Items;
  int32_t ItemCount = 0;
};
