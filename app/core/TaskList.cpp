#include "app/core/TaskList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/TaskListCodec.h"
#include "app/core/TaskListFile.h"
#include "app/core/TaskListSections.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskTypes.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"

using namespace tasklist;

namespace {

// --- Messages for the user ---------------------------------------------------------------------

std::mutex noticeMu;
std::function<void(const std::string&)> noticeHandler;

void Notify(const std::string& message) {
  std::function<void(const std::string&)> h;
  {
    std::lock_guard<std::mutex> g(noticeMu);
    h = noticeHandler;
  }
  if (h) {
    h(message);
  } else {
    ShowMessage(message);
  }
}

// --- Secrets -------------------------------------------------------------------------------------
// Secrets are written in the secret store's protected form. The forms met while loading and
// made while saving are remembered (for the store that made them), so that a save does not ask
// the store again for a secret it has already protected.

std::mutex secretMu;
ISecretStore* cacheStore = nullptr;                     // the store the forms below belong to
std::unordered_map<std::string, std::string> protectedOf;  // plain text -> protected form

// Under secretMu: forgets the forms of another store.
void UseStore(ISecretStore* store) {
  if (store != cacheStore) {
    protectedOf.clear();
    cacheStore = store;
  }
}

std::string ProtectForFile(const std::string& plain) {
  if (plain.empty()) return plain;
  ISecretStore& store = SecretStore();
  {
    std::lock_guard<std::mutex> g(secretMu);
    UseStore(&store);
    auto it = protectedOf.find(plain);
    if (it != protectedOf.end()) return it->second;
  }
  // "" when the store cannot protect it: the secret is then not kept rather than kept in the clear.
  std::string form = store.Protect(plain);
  std::lock_guard<std::mutex> g(secretMu);
  UseStore(&store);
  if (!form.empty()) protectedOf[plain] = form;
  return form;
}

std::string UnprotectFromFile(const std::string& form) {
  if (form.empty()) return form;
  ISecretStore& store = SecretStore();
  std::string plain;
  if (!store.Unprotect(form, plain)) return std::string();  // a secret of another user or machine
  if (IsProtectedSecret(form)) {
    std::lock_guard<std::mutex> g(secretMu);
    UseStore(&store);
    protectedOf[plain] = form;
  }
  return plain;
}

// --- Element records -----------------------------------------------------------------------------

void WriteStrings(TBinWriter& w, const std::vector<std::string>& v) {
  w.U32(static_cast<uint32_t>(v.size()));
  for (const std::string& s : v) w.Str(s);
}

std::vector<std::string> ReadStrings(TBinReader& r, const char* what) {
  uint32_t n = r.Count(2, what);
  std::vector<std::string> v;
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) v.push_back(r.Str());
  return v;
}

void WriteInts(TBinWriter& w, const std::vector<int32_t>& v) {
  w.U32(static_cast<uint32_t>(v.size()));
  for (int32_t x : v) w.I32(x);
}

std::vector<int32_t> ReadInts(TBinReader& r, const char* what) {
  uint32_t n = r.Count(4, what);
  std::vector<int32_t> v;
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) v.push_back(r.I32());
  return v;
}

// A table of records: its count, then each record; minBytes is what the smallest record takes.
template <typename T, typename WriteFn>
void WriteTable(TBinWriter& w, const std::vector<T>& v, WriteFn write) {
  w.U32(static_cast<uint32_t>(v.size()));
  for (const T& x : v) write(w, x);
}

template <typename T, typename ReadFn>
std::vector<T> ReadTable(TBinReader& r, size_t minBytes, const char* what, ReadFn read) {
  uint32_t n = r.Count(minBytes, what);
  std::vector<T> v;
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    v.emplace_back();
    read(r, v.back());
  }
  return v;
}

void WriteRange(TBinWriter& w, const TRangeInfo& x) {
  w.I32(x.RangeFlag);
  w.I64(x.RangeStart);
  w.I64(x.RangeEnd);
  w.I64(x.RangeReceived);
  // RangeOwner is not written: no connection owns a range after a restart.
  w.I32(x.RangeState);
  w.I32(x.RangePackets);
  w.I32(x.RangeBytes);
  w.I32(x.LastPayloadLength);
  w.I32(x.PendingBytes);
}
constexpr size_t kRangeBytes = 4 + 8 * 3 + 4 * 5;

void ReadRange(TBinReader& r, TRangeInfo& x) {
  x.RangeFlag = r.I32();
  x.RangeStart = r.I64();
  x.RangeEnd = r.I64();
  x.RangeReceived = r.I64();
  x.RangeState = r.I32();
  x.RangePackets = r.I32();
  x.RangeBytes = r.I32();
  x.LastPayloadLength = r.I32();
  x.PendingBytes = r.I32();
}

void WritePart(TBinWriter& w, const TPartFileInfo& x) {
  w.U8(x.PartSkip);
  w.I32(x.PartNo);
  w.I32(x.PartStart);
  w.I32(x.PartEnd);
  w.I32(x.PartPacketCount);
}
constexpr size_t kPartBytes = 1 + 4 * 4;

void ReadPart(TBinReader& r, TPartFileInfo& x) {
  x.PartSkip = r.U8();
  x.PartNo = r.I32();
  x.PartStart = r.I32();
  x.PartEnd = r.I32();
  x.PartPacketCount = r.I32();
}

void WriteMirror(TBinWriter& w, const TMirrorInfo& x) {
  w.I32(x.MirrorState);
  w.Str(x.MirrorUrl);
  w.Str(x.MirrorText);
  w.I32(x.MirrorValue1);
  w.I32(x.MirrorValue2);
}
constexpr size_t kMirrorBytes = 4 + 2 + 2 + 4 + 4;

void ReadMirror(TBinReader& r, TMirrorInfo& x) {
  x.MirrorState = r.I32();
  x.MirrorUrl = r.Str();
  x.MirrorText = r.Str();
  x.MirrorValue1 = r.I32();
  x.MirrorValue2 = r.I32();
}

void WriteTrack(TBinWriter& w, const TMP3StreamingLocalInfo& x) {
  w.Str(x.TrackFileName);
  w.Str(x.TrackFolder);
  w.Str(x.TrackTitle);
  w.I32(x.TrackSize);
  w.I32(x.TrackState);
}
constexpr size_t kTrackBytes = 2 * 3 + 4 * 2;

void ReadTrack(TBinReader& r, TMP3StreamingLocalInfo& x) {
  x.TrackFileName = r.Str();
  x.TrackFolder = r.Str();
  x.TrackTitle = r.Str();
  x.TrackSize = r.I32();
  x.TrackState = r.I32();
}

// Episodes in the field order of the podcast record.
void WriteEpisode(TBinWriter& w, const TPodcastItemInfo& x) {
  w.U8(x.ItemState);
  w.I32(x.ItemTaskId);
  w.I32(x.ItemTaskIndex);
  w.Str(x.ItemDate);
  w.Str(x.ItemTitle);
  w.Str(x.ItemLink);
  w.Str(x.ItemDescription);
  w.Str(x.ItemReserved1);
  w.Str(x.ItemUrl);
  w.Str(x.ItemLength);
  w.Str(x.ItemReserved2);
  w.Str(x.ItemPubDate);
  w.Str(x.ItemTime);
}
constexpr size_t kEpisodeBytes = 1 + 4 * 2 + 2 * 10;

void ReadEpisode(TBinReader& r, TPodcastItemInfo& x) {
  x.ItemState = r.U8();
  x.ItemTaskId = r.I32();
  x.ItemTaskIndex = r.I32();
  x.ItemDate = r.Str();
  x.ItemTitle = r.Str();
  x.ItemLink = r.Str();
  x.ItemDescription = r.Str();
  x.ItemReserved1 = r.Str();
  x.ItemUrl = r.Str();
  x.ItemLength = r.Str();
  x.ItemReserved2 = r.Str();
  x.ItemPubDate = r.Str();
  x.ItemTime = r.Str();
}

void WriteZipItem(TBinWriter& w, const TDispZipPriview& x) {
  w.Str(x.FileName);
  w.U8(x.ItemFlag);
  w.Str(x.OffsetText);
  w.Str(x.ModifiedText);
  w.I64(x.Size);
  w.U8(x.Ratio);
  w.I64(x.PackedSize);
  w.I64(x.LocalHeaderOffset);
}
constexpr size_t kZipItemBytes = 2 + 1 + 2 + 2 + 8 + 1 + 8 + 8;

void ReadZipItem(TBinReader& r, TDispZipPriview& x) {
  x.FileName = r.Str();
  x.ItemFlag = r.U8();
  x.OffsetText = r.Str();
  x.ModifiedText = r.Str();
  x.Size = r.I64();
  x.Ratio = r.U8();
  x.PackedSize = r.I64();
  x.LocalHeaderOffset = r.I64();
}

void WritePacketOffset(TBinWriter& w, const TPacketOffsetInfo& x) {
  w.I32(x.Key);
  w.I64(x.Value);
}
constexpr size_t kPacketOffsetBytes = 4 + 8;

void ReadPacketOffset(TBinReader& r, TPacketOffsetInfo& x) {
  x.Key = r.I32();
  x.Value = r.I64();
}

void WriteRtspStream(TBinWriter& w, const TRtspStreamInfo& x) {
  w.I32(x.MaxBitRate);
  w.I32(x.AvgBitRate);
  w.I32(x.MaxPacketSize);
  w.I32(x.AvgPacketSize);
  w.I32(x.IndexInterval);
  w.I32(x.StreamDuration);
  w.I32(x.Reserved1);
  w.I32(x.Reserved2);
  w.I32(x.ActualPreroll);
  w.I32(x.DurationMs);
  w.I32(x.AudioCodecByte);
  w.Str(x.StreamName);
  w.U8(x.StreamNameLength);
  w.Str(x.MimeType);
  w.U8(x.MimeTypeLength);
  w.I32(x.RuleCount);
  w.I32(x.OpaqueLength);
  w.Str(x.OpaqueData);
  w.I32(x.HeaderLength);
  w.Str(x.HeaderData);
  w.I32(x.TypeSpecificLength);
  w.I64(x.StreamPacketCount);
  w.I32(x.StreamByteCount);
  w.I32(x.IndexRecordCount);
  w.U8(x.IsMulti);
}
constexpr size_t kRtspStreamBytes = 4 * 11 + 2 + 1 + 2 + 1 + 4 + 4 + 2 + 4 + 2 + 4 + 8 + 4 + 4 + 1;

void ReadRtspStream(TBinReader& r, TRtspStreamInfo& x) {
  x.MaxBitRate = r.I32();
  x.AvgBitRate = r.I32();
  x.MaxPacketSize = r.I32();
  x.AvgPacketSize = r.I32();
  x.IndexInterval = r.I32();
  x.StreamDuration = r.I32();
  x.Reserved1 = r.I32();
  x.Reserved2 = r.I32();
  x.ActualPreroll = r.I32();
  x.DurationMs = r.I32();
  x.AudioCodecByte = r.I32();
  x.StreamName = r.Str();
  x.StreamNameLength = r.U8();
  x.MimeType = r.Str();
  x.MimeTypeLength = r.U8();
  x.RuleCount = r.I32();
  x.OpaqueLength = r.I32();
  x.OpaqueData = r.Str();
  x.HeaderLength = r.I32();
  x.HeaderData = r.Str();
  x.TypeSpecificLength = r.I32();
  x.StreamPacketCount = r.I64();
  x.StreamByteCount = r.I32();
  x.IndexRecordCount = r.I32();
  x.IsMulti = r.U8();
}

// Connection records keep their log and their outcome; the thread slot and the tick of the
// last activity belong to a running connection and start at 0.
void WriteConnLog(TBinWriter& w, const SavePellDownLog& x) {
  WriteStrings(w, x.Lines);
  w.I32(x.LineCount);
  w.I32(x.ConnAttempts);
  w.I32(x.ConnState);
  w.I32(x.RetryCount);
  w.I32(x.Spare);
}
constexpr size_t kConnLogBytes = 4 + 4 * 5;

void ReadConnLog(TBinReader& r, SavePellDownLog& x) {
  x.Lines = ReadStrings(r, "log lines");
  x.LineCount = r.I32();
  x.ConnAttempts = r.I32();
  x.ConnState = r.I32();
  x.RetryCount = r.I32();
  x.Spare = r.I32();
}

template <typename Tag>
void WriteTag7(TBinWriter& w, const Tag& t) {
  for (const std::string* s : {&t.Title, &t.Artist, &t.Album, &t.Year, &t.Comment, &t.Genre, &t.Track})
    w.Str(*s);
}

template <typename Tag>
void ReadTag7(TBinReader& r, Tag& t) {
  for (std::string* s : {&t.Title, &t.Artist, &t.Album, &t.Year, &t.Comment, &t.Genre, &t.Track})
    *s = r.Str();
}

// --- The task record -------------------------------------------------------------------------------
// Every field that a later run needs, in the order of the record. Not written: the pointers to
// open files and loaded libraries, and what belongs to a running task only (StopRequested,
// RecreateRequested, ResolveCount, LiveRunMark, ActiveConnCount, Speed, RemainingTime, a
// range's owner, a connection's thread slot, tick and range number); they start fresh.

void WriteTask(TBinWriter& w, const DownTaskInfo& t) {
  // A. Identity and kind
  w.I32(t.TaskId);
  w.I32(t.ParentId);
  w.I32(t.SourceTaskId);
  w.Str(t.CategoryText);
  w.I32(t.FeedIndex);
  w.I32(t.LengthMode);
  w.Str(t.FolderLink);
  w.I32(t.OrderNo);
  w.Str(t.AddedTime);
  w.Str(t.Memo);
  w.U8(t.CheckMode);
  w.U8(t.FromTrevisk);
  w.U8(t.RecordFlag);
  w.I32(t.RecordId);
  w.I32(t.ChildTaskParam);
  w.Str(t.ScheduleText);
  w.U8(t.NodeExpanded);
  w.I32(t.GroupChildCount);
  w.I32(t.GroupFinishedCount);

  // B. Addresses and protocol
  w.Str(t.URL);
  w.Str(t.CurrentURL);
  w.Str(t.MediaUrl);
  w.Str(t.LiveUrlOfDay);
  w.Str(t.PageTitle);
  w.I32(t.ProtocolKind);
  w.I32(t.ActualProtocolKind);
  w.U8(t.StreamKind);
  w.U8(t.ProtocolVariant);
  w.U8(t.UsedProtocolVariant);
  w.U8(t.HttpStreaming);
  w.U8(t.StreamViaHttp);
  w.U8(t.WmsRtspMode);
  w.U8(t.MmshRetryToggle);
  w.U8(t.MmshPlayRequest);
  w.I32(t.RtmpLibVariant);
  w.U8(t.RealMediaStreamingResponse);

  // C. Request
  w.Str(t.UserAgent);
  w.Str(t.Referer);
  w.Str(ProtectForFile(t.Cookie));
  w.U8(t.UseCapturedHeaders);
  w.Str(t.Accept);
  w.Str(t.AcceptLanguage);
  w.Str(t.AcceptEncoding);
  w.Str(t.AcceptCharset);
  w.Str(t.KeepAlive);
  w.Str(t.Connection);
  w.I32(t.UseAuthentication);
  w.Str(t.AuthName);
  w.Str(ProtectForFile(t.AuthPassword));
  w.Str(t.ZipMemberName);
  w.Str(ProtectForFile(t.ZipPassword));

  // D. Local file
  w.Str(t.SaveDir);
  w.Str(t.SaveName);
  w.Str(t.SaveName2);
  w.Str(t.LocalName);
  w.Str(t.TypedName);
  w.Str(t.FixedFileName);
  w.U8(t.NameFixed);
  w.Str(t.LocalFile);
  w.Str(t.LocalFile2);
  w.U8(t.AddedLocalFile);
  w.U8(t.AutoDownloadUrls);
  w.U8(t.SplitTagSongs);
  w.U8(t.OptimalImageQuality);

  // E. State and progress
  w.I32(t.State);
  w.Str(t.StateText);
  w.I32(t.State2);
  w.I32(t.ResultStreamSet);
  w.I32(t.ResumeSupported);
  w.I32(t.Percent);
  w.I32(t.MergePercent);
  w.I32(t.MergeStep);
  w.I32(t.MergeSteps);
  w.I32(t.JoinedPartCount);
  w.I64(t.FileSize);
  w.I64(t.FileSize2);
  w.I64(t.AllocatedSize);
  w.I64(t.AllocatedSize2);
  w.I64(t.DownloadedSize);
  w.I64(t.DownloadedSize2);
  w.I64(t.LastDownloadedSize);
  w.I64(t.ReceivedTimeMs);
  w.I64(t.ContentLength);
  w.I64(t.TimeLength);
  w.I64(t.TimeLength2);
  w.I64(t.StreamPosition);
  w.I64(t.StreamPosition2);
  w.I32(t.ThreadCount);
  w.I32(t.ElapsedTime);
  w.U8(t.LiveStream);
  w.U8(t.StopAtBroadcastEnd);
  w.I64(t.RecordSizeLimit);
  w.U8(t.SaveClip);
  w.I64(t.ClipStartMs);
  w.I64(t.ClipEndMs);
  w.I32(t.ConvertState);
  w.Str(t.ConvertText);
  w.F64(t.ConvertPercent);
  w.Str(t.ConvertOutputFile);

  // F. HTTP, ICY, MP3
  w.I32(t.KeepAliveValue);
  w.I32(t.HttpStatus);
  w.Str(t.ContentType);
  w.U8(t.IcyReply);
  w.I32(t.IcyMetaInt);
  w.Str(t.IcyName);
  w.Str(t.IcyGenre);
  w.Str(t.IcyUrl);
  w.Str(t.IcyMetaText);
  w.U8(t.NewTrackOnTitle);
  WriteTable(w, t.Mp3Tracks, WriteTrack);
  w.I32(t.Mp3TrackCount);
  WriteTag7(w, t.ID3v1);
  WriteTag7(w, t.ID3v2);

  // G. Ranges and stream sets
  WriteTable(w, t.Ranges, WriteRange);
  w.I32(t.RangeCount);
  WriteTable(w, t.Ranges2, WriteRange);
  w.I32(t.RangeCount2);
  w.I32(t.StreamSet);
  w.U8(t.StreamSwitchStage);
  WriteTable(w, t.PacketSegments, WritePart);
  w.I32(t.PacketSegmentCount);
  w.I32(t.PacketSegmentTotal);
  w.I32(t.StreamPacketTotal);
  w.I32(t.ReceivedPacketCount);
  w.I32(t.ReceivedPacketCount2);

  // H. ASF
  w.I32(t.AsfPacketCount);
  w.I32(t.AsfPacketCount2);
  w.I32(t.AsfDataPacketSize);
  w.I32(t.AsfDataPacketSize2);
  w.I32(t.AsfHeaderLength);
  w.I32(t.AsfHeaderLength2);
  w.I32(t.AsfPreroll);
  w.I32(t.AsfPreroll2);
  w.I32(t.AsfAudioStreamCount);
  w.I32(t.AsfAudioStreamCount2);
  w.I32(t.AsfVideoStreamCount);
  w.I32(t.AsfVideoStreamCount2);
  w.Str(t.AsfFileId);
  WriteTable(w, t.PacketOffsets, WritePacketOffset);
  w.I32(t.PacketOffsetCount);
  w.Str(t.WmsControlUrl);
  WriteStrings(w, t.WmsStreamControls);
  WriteStrings(w, t.WmsStreamMedia);
  WriteInts(w, t.WmsStreamAsBandwidth);
  WriteInts(w, t.WmsStreamXavBandwidth);
  w.I32(t.WmsStreamCount);

  // I. Real RTSP
  WriteTable(w, t.RtspStreams, WriteRtspStream);
  w.U8(t.RtspStreamCount);
  w.U8(t.HasAudioStream);
  w.U8(t.HasVideoStream);
  w.U8(t.HasDataStream);
  w.U8(t.HasApplicationStream);
  w.U8(t.KeyframeIndexing);
  w.U8(t.FirstStreamIsVideo);
  WriteInts(w, t.RmPacketSizes);
  w.I32(t.RmPacketSizeCount);
  w.Str(t.RmTitle);
  w.Str(t.RmAuthor);
  w.Str(t.RmCopyright);
  w.I32(t.ReceivedBytes);
  w.I32(t.RtspPacketCount);
  w.U8(t.StrmFilesOpen);
  w.I32(t.IndexRangeStart);
  w.U8(t.RdtSet0Flag);
  w.U8(t.RdtSet1Flag);
  w.U8(t.RdtSet2Flag);
  w.U8(t.RdtSet0AltFlag);
  w.I32(t.StreamRetries);

  // J. Podcast
  w.Str(t.FeedTitle);
  w.Str(t.PodcastTitle);
  w.Str(t.PodcastPubDate);
  w.Str(t.LastCheckStamp);
  w.U8(t.ScheduledCheck);
  w.U8(t.RenameByTitle);
  w.U8(t.AddReleaseDate);
  w.I32(t.CheckHours);
  w.Str(t.ScheduleStartTime);
  w.Str(t.ScheduleEndDate);
  w.Str(t.ScheduleEndTime);
  w.Str(t.ScheduleOnceDate);
  w.U8(t.ScheduleEndDateMode);
  w.U8(t.ScheduleMode);
  for (uint8_t d : t.ScheduleDays) w.U8(d);
  WriteTable(w, t.Episodes, WriteEpisode);
  w.I32(t.EpisodeCount);
  w.I32(t.LiveEpisodeCount);

  // K. Zip preview
  w.U8(t.ZipPreviewState);
  WriteTable(w, t.ZipPreviewItems, WriteZipItem);
  w.I32(t.ZipPreviewCount);

  // L. Other tables
  WriteTable(w, t.Mirrors, WriteMirror);
  w.I32(t.MirrorCount);
  WriteTable(w, t.ConnLogs, WriteConnLog);
}

// A count kept beside its table never points past the table's end.
int32_t CountWithin(int32_t count, size_t tableSize) {
  if (count < 0) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), tableSize));
}

void ReadTask(TBinReader& r, DownTaskInfo& t, int version) {
  (void)version;  // every field below is in every readable version

  // A. Identity and kind
  t.TaskId = r.I32();
  t.ParentId = r.I32();
  t.SourceTaskId = r.I32();
  t.CategoryText = r.Str();
  t.FeedIndex = r.I32();
  t.LengthMode = r.I32();
  t.FolderLink = r.Str();
  t.OrderNo = r.I32();
  t.AddedTime = r.Str();
  t.Memo = r.Str();
  t.CheckMode = r.U8();
  t.FromTrevisk = r.U8();
  t.RecordFlag = r.U8();
  t.RecordId = r.I32();
  t.ChildTaskParam = r.I32();
  t.ScheduleText = r.Str();
  t.NodeExpanded = r.U8();
  t.GroupChildCount = r.I32();
  t.GroupFinishedCount = r.I32();

  // B. Addresses and protocol
  t.URL = r.Str();
  t.CurrentURL = r.Str();
  t.MediaUrl = r.Str();
  t.LiveUrlOfDay = r.Str();
  t.PageTitle = r.Str();
  t.ProtocolKind = r.I32();
  t.ActualProtocolKind = r.I32();
  t.StreamKind = r.U8();
  t.ProtocolVariant = r.U8();
  t.UsedProtocolVariant = r.U8();
  t.HttpStreaming = r.U8();
  t.StreamViaHttp = r.U8();
  t.WmsRtspMode = r.U8();
  t.MmshRetryToggle = r.U8();
  t.MmshPlayRequest = r.U8();
  t.RtmpLibVariant = r.I32();
  t.RealMediaStreamingResponse = r.U8();

  // C. Request (secrets are turned back into plain text when the whole file has been read)
  t.UserAgent = r.Str();
  t.Referer = r.Str();
  t.Cookie = r.Str();
  t.UseCapturedHeaders = r.U8();
  t.Accept = r.Str();
  t.AcceptLanguage = r.Str();
  t.AcceptEncoding = r.Str();
  t.AcceptCharset = r.Str();
  t.KeepAlive = r.Str();
  t.Connection = r.Str();
  t.UseAuthentication = r.I32();
  t.AuthName = r.Str();
  t.AuthPassword = r.Str();
  t.ZipMemberName = r.Str();
  t.ZipPassword = r.Str();

  // D. Local file
  t.SaveDir = r.Str();
  t.SaveName = r.Str();
  t.SaveName2 = r.Str();
  t.LocalName = r.Str();
  t.TypedName = r.Str();
  t.FixedFileName = r.Str();
  t.NameFixed = r.U8();
  t.LocalFile = r.Str();
  t.LocalFile2 = r.Str();
  t.AddedLocalFile = r.U8();
  t.AutoDownloadUrls = r.U8();
  t.SplitTagSongs = r.U8();
  t.OptimalImageQuality = r.U8();

  // E. State and progress
  t.State = r.I32();
  t.StateText = r.Str();
  t.State2 = r.I32();
  t.ResultStreamSet = r.I32();
  t.ResumeSupported = r.I32();
  t.Percent = r.I32();
  t.MergePercent = r.I32();
  t.MergeStep = r.I32();
  t.MergeSteps = r.I32();
  t.JoinedPartCount = r.I32();
  t.FileSize = r.I64();
  t.FileSize2 = r.I64();
  t.AllocatedSize = r.I64();
  t.AllocatedSize2 = r.I64();
  t.DownloadedSize = r.I64();
  t.DownloadedSize2 = r.I64();
  t.LastDownloadedSize = r.I64();
  t.ReceivedTimeMs = r.I64();
  t.ContentLength = r.I64();
  t.TimeLength = r.I64();
  t.TimeLength2 = r.I64();
  t.StreamPosition = r.I64();
  t.StreamPosition2 = r.I64();
  t.ThreadCount = r.I32();
  t.ElapsedTime = r.I32();
  t.LiveStream = r.U8();
  t.StopAtBroadcastEnd = r.U8();
  t.RecordSizeLimit = r.I64();
  t.SaveClip = r.U8();
  t.ClipStartMs = r.I64();
  t.ClipEndMs = r.I64();
  t.ConvertState = r.I32();
  t.ConvertText = r.Str();
  t.ConvertPercent = r.F64();
  t.ConvertOutputFile = r.Str();

  // F. HTTP, ICY, MP3
  t.KeepAliveValue = r.I32();
  t.HttpStatus = r.I32();
  t.ContentType = r.Str();
  t.IcyReply = r.U8();
  t.IcyMetaInt = r.I32();
  t.IcyName = r.Str();
  t.IcyGenre = r.Str();
  t.IcyUrl = r.Str();
  t.IcyMetaText = r.Str();
  t.NewTrackOnTitle = r.U8();
  t.Mp3Tracks = ReadTable<TMP3StreamingLocalInfo>(r, kTrackBytes, "tracks", ReadTrack);
  t.Mp3TrackCount = CountWithin(r.I32(), t.Mp3Tracks.size());
  ReadTag7(r, t.ID3v1);
  ReadTag7(r, t.ID3v2);

  // G. Ranges and stream sets
  t.Ranges = ReadTable<TRangeInfo>(r, kRangeBytes, "ranges", ReadRange);
  t.RangeCount = CountWithin(r.I32(), t.Ranges.size());
  t.Ranges2 = ReadTable<TRangeInfo>(r, kRangeBytes, "ranges", ReadRange);
  t.RangeCount2 = CountWithin(r.I32(), t.Ranges2.size());
  t.StreamSet = r.I32();
  t.StreamSwitchStage = r.U8();
  t.PacketSegments = ReadTable<TPartFileInfo>(r, kPartBytes, "part files", ReadPart);
  t.PacketSegmentCount = CountWithin(r.I32(), t.PacketSegments.size());
  t.PacketSegmentTotal = r.I32();
  t.StreamPacketTotal = r.I32();
  t.ReceivedPacketCount = r.I32();
  t.ReceivedPacketCount2 = r.I32();

  // H. ASF
  t.AsfPacketCount = r.I32();
  t.AsfPacketCount2 = r.I32();
  t.AsfDataPacketSize = r.I32();
  t.AsfDataPacketSize2 = r.I32();
  t.AsfHeaderLength = r.I32();
  t.AsfHeaderLength2 = r.I32();
  t.AsfPreroll = r.I32();
  t.AsfPreroll2 = r.I32();
  t.AsfAudioStreamCount = r.I32();
  t.AsfAudioStreamCount2 = r.I32();
  t.AsfVideoStreamCount = r.I32();
  t.AsfVideoStreamCount2 = r.I32();
  t.AsfFileId = r.Str();
  t.PacketOffsets = ReadTable<TPacketOffsetInfo>(r, kPacketOffsetBytes, "packet offsets", ReadPacketOffset);
  t.PacketOffsetCount = CountWithin(r.I32(), t.PacketOffsets.size());
  t.WmsControlUrl = r.Str();
  t.WmsStreamControls = ReadStrings(r, "stream controls");
  t.WmsStreamMedia = ReadStrings(r, "stream media");
  t.WmsStreamAsBandwidth = ReadInts(r, "stream bandwidths");
  t.WmsStreamXavBandwidth = ReadInts(r, "stream bandwidths");
  size_t wmsTables = std::min({t.WmsStreamControls.size(), t.WmsStreamMedia.size(),
                               t.WmsStreamAsBandwidth.size(), t.WmsStreamXavBandwidth.size()});
  t.WmsStreamCount = CountWithin(r.I32(), wmsTables);

  // I. Real RTSP
  t.RtspStreams = ReadTable<TRtspStreamInfo>(r, kRtspStreamBytes, "RTSP streams", ReadRtspStream);
  t.RtspStreamCount = static_cast<uint8_t>(CountWithin(r.U8(), t.RtspStreams.size()));
  t.HasAudioStream = r.U8();
  t.HasVideoStream = r.U8();
  t.HasDataStream = r.U8();
  t.HasApplicationStream = r.U8();
  t.KeyframeIndexing = r.U8();
  t.FirstStreamIsVideo = r.U8();
  t.RmPacketSizes = ReadInts(r, "packet sizes");
  t.RmPacketSizeCount = CountWithin(r.I32(), t.RmPacketSizes.size());
  t.RmTitle = r.Str();
  t.RmAuthor = r.Str();
  t.RmCopyright = r.Str();
  t.ReceivedBytes = r.I32();
  t.RtspPacketCount = r.I32();
  t.StrmFilesOpen = r.U8();
  t.IndexRangeStart = r.I32();
  t.RdtSet0Flag = r.U8();
  t.RdtSet1Flag = r.U8();
  t.RdtSet2Flag = r.U8();
  t.RdtSet0AltFlag = r.U8();
  t.StreamRetries = r.I32();

  // J. Podcast
  t.FeedTitle = r.Str();
  t.PodcastTitle = r.Str();
  t.PodcastPubDate = r.Str();
  t.LastCheckStamp = r.Str();
  t.ScheduledCheck = r.U8();
  t.RenameByTitle = r.U8();
  t.AddReleaseDate = r.U8();
  t.CheckHours = r.I32();
  t.ScheduleStartTime = r.Str();
  t.ScheduleEndDate = r.Str();
  t.ScheduleEndTime = r.Str();
  t.ScheduleOnceDate = r.Str();
  t.ScheduleEndDateMode = r.U8();
  t.ScheduleMode = r.U8();
  for (uint8_t& d : t.ScheduleDays) d = r.U8();
  t.Episodes = ReadTable<TPodcastItemInfo>(r, kEpisodeBytes, "episodes", ReadEpisode);
  t.EpisodeCount = CountWithin(r.I32(), t.Episodes.size());
  t.LiveEpisodeCount = r.I32();

  // K. Zip preview
  t.ZipPreviewState = r.U8();
  t.ZipPreviewItems = ReadTable<TDispZipPriview>(r, kZipItemBytes, "zip entries", ReadZipItem);
  t.ZipPreviewCount = CountWithin(r.I32(), t.ZipPreviewItems.size());

  // L. Other tables
  t.Mirrors = ReadTable<TMirrorInfo>(r, kMirrorBytes, "mirrors", ReadMirror);
  t.MirrorCount = CountWithin(r.I32(), t.Mirrors.size());
  t.ConnLogs = ReadTable<SavePellDownLog>(r, kConnLogBytes, "connections", ReadConnLog);
}

// What a task looks like after a restart: nothing runs, nothing is connected.
void SettleLoadedTask(DownTaskInfo& t) {
  const int32_t s = t.State;
  if (s == tsRunning || s == tsMerging || s == 7 || s == 8 || s == 9) {
    t.State = tsStopped;
    t.StateText = StateTextOf(tsStopped, t.RecordFlag != 0);
  }
  t.RecreateRequested = 0;
  t.StopRequested = 0;
  t.RemainingTime = -1;
  if (t.StreamSet != 1 && t.StreamSet != 2) t.StreamSet = 1;
  if (t.ThreadCount < 1) t.ThreadCount = 1;
  if (t.ZipPreviewState == 1) t.ZipPreviewState = 5;  // a preview that was running is cancelled
  if (t.ConvertState == 1 || t.ConvertState == 5) t.ConvertState = 0;  // no conversion survives
  for (SavePellDownLog& c : t.ConnLogs) {
    if (c.ConnState == csRunning || c.ConnState == csConnecting) c.ConnState = csStopped;
    c.LineCount = CountWithin(c.LineCount, c.Lines.size());
  }
}

// --- Tables beside the tasks -------------------------------------------------------------------------

void WriteSite(TBinWriter& w, const TVKSiteInfo& s) {
  w.Str(s.Host);
  w.U8(s.LoginEnabled);
  w.Str(s.UserName);
  w.Str(ProtectForFile(s.Password));
  w.I32(s.Removed);
  w.I32(s.MaxTasks);
  w.U8(s.UnlimitedTasks);
  w.I32(s.MaxThreads);
  w.U8(s.LimitThreads);
}
constexpr size_t kSiteBytes = 2 + 1 + 2 + 2 + 4 + 4 + 1 + 4 + 1;

void ReadSite(TBinReader& r, TVKSiteInfo& s) {
  s.Host = r.Str();
  s.LoginEnabled = r.U8();
  s.UserName = r.Str();
  s.Password = r.Str();
  s.Removed = r.I32();
  s.MaxTasks = r.I32();
  s.UnlimitedTasks = r.U8();
  s.MaxThreads = r.I32();
  s.LimitThreads = r.U8();
}

void WriteCategory(TBinWriter& w, const VKFileCategory& c) {
  w.I32(c.CategoryId);
  w.I32(c.ParentCategoryId);
  w.I32(c.DeleteMark);
  w.U8(c.GroupKind);
  w.I32(c.FinishedCount);
  w.I32(c.StoreValue);
  w.Str(c.DisplayName);
  w.Str(c.StoreText1);
  w.Str(c.FixedKey);
  w.Str(c.FolderPath);
  w.Str(c.StoreText2);
}
constexpr size_t kCategoryBytes = 4 * 3 + 1 + 4 * 2 + 2 * 5;

void ReadCategory(TBinReader& r, VKFileCategory& c) {
  c.CategoryId = r.I32();
  c.ParentCategoryId = r.I32();
  c.DeleteMark = r.I32();
  c.GroupKind = r.U8();
  c.FinishedCount = r.I32();
  c.StoreValue = r.I32();
  c.DisplayName = r.Str();
  c.StoreText1 = r.Str();
  c.FixedKey = r.Str();
  c.FolderPath = r.Str();
  c.StoreText2 = r.Str();
}

void WriteEvent(TBinWriter& w, const THistoryInfo& e) {
  w.U8(e.Kind);
  w.I32(e.TaskIndex);
  w.Str(e.TimeText);
  w.Str(e.Url);
  w.Str(e.EventText);
}
constexpr size_t kEventBytes = 1 + 4 + 2 * 3;

void ReadEvent(TBinReader& r, THistoryInfo& e) {
  e.Kind = r.U8();
  e.TaskIndex = r.I32();
  e.TimeText = r.Str();
  e.Url = r.Str();
  e.EventText = r.Str();
}

// --- Live broadcasts and RSS feeds ---------------------------------------------------------------------

// The stored fields that the table entry and the file record share under one name.
#define LIVE_STORED_FIELDS(X)                                                                      \
  X(Kind) X(ParentId) X(Id) X(Name) X(URL) X(Comment) X(ContinueUntilStopped) X(ThreadCount)      \
  X(SpareText) X(StartTime) X(EndTime) X(EndDayOffset) X(OnceDate) X(ScheduleMode) X(LimitOn)     \
  X(SizeLimitOn) X(SizeLimit) X(TimeLimitOn) X(TimeLimit) X(SpareFlag1) X(RecordCount)            \
  X(SaveFolder) X(FileName) X(RecordTally) X(SpareFlag2) X(SpareFlag3) X(StreamKind)              \
  X(UseAuthentication) X(AuthName) X(UrlRuleOn) X(UrlRulePrefix) X(UrlRuleSuffix) X(SpareFlag4)  \
  X(DateOffset) X(Favourite)

TLiveBroadcastFileRecord ToFileRecord(const TLiveBroadcaseInfo& e) {
  TLiveBroadcastFileRecord f;
#define COPY_FIELD(name) f.name = e.name;
  LIVE_STORED_FIELDS(COPY_FIELD)
#undef COPY_FIELD
  f.Status = e.Status;
  for (int i = 0; i < 7; ++i) f.WeekDays[i] = e.WeekDays[i];
  f.AuthPassword = ProtectForFile(e.AuthPassword);
  for (int i = 0; i < 3; ++i) {
    f.UrlRuleDatePart[i].PartKind = e.UrlRuleDateParts[i].PartKind;
    f.UrlRuleDatePart[i].PartLength = e.UrlRuleDateParts[i].PartLength;
    f.UrlRuleDatePart[i].Separator = e.UrlRuleDateParts[i].Separator;
  }
  return f;
}

TLiveBroadcaseInfo FromFileRecord(const TLiveBroadcastFileRecord& f) {
  TLiveBroadcaseInfo e;
#define COPY_FIELD(name) e.name = f.name;
  LIVE_STORED_FIELDS(COPY_FIELD)
#undef COPY_FIELD
  // No recording runs after a start; a broadcast that was recording is idle again.
  e.Status = f.Status == 1 ? 0 : f.Status;
  for (int i = 0; i < 7; ++i) e.WeekDays[i] = f.WeekDays[i];
  e.AuthPassword = f.AuthPassword;  // still protected: CommitImage turns it back
  for (int i = 0; i < 3; ++i) {
    e.UrlRuleDateParts[i].PartKind = f.UrlRuleDatePart[i].PartKind;
    e.UrlRuleDateParts[i].PartLength = f.UrlRuleDatePart[i].PartLength;
    e.UrlRuleDateParts[i].Separator = f.UrlRuleDatePart[i].Separator;
  }
  return e;
}
#undef LIVE_STORED_FIELDS

// The first ten entries of LiveBroadcasts are built in and never stored.
constexpr int kBuiltInLiveBroadcasts = 10;

void MakeBuiltInLiveBroadcasts() {
  LiveBroadcasts.Clear();
  for (int id = 1; id <= kBuiltInLiveBroadcasts; ++id) {
    TLiveBroadcaseInfo e;
    e.Kind = 0;
    e.Id = id;
    if (id == 1) e.Name = TxtLiveBroadcastManager;
    if (id == 2) e.Name = TxtFavoriteBroadcasts;
    LiveBroadcasts.Append(std::move(e));
  }
}

TRssFeedFileRecord ToFileRecord(const TRssFeedInfo& f) {
  TRssFeedFileRecord r;
  r.Id = f.Id;
  r.ParentId = f.ParentId;
  r.Kind = f.Kind;
  r.State = f.State;
  r.Name = f.Name;
  r.Url = f.Url;
  r.Comment = f.Comment;
  r.Items.reserve(f.Items.size());
  for (const TRssDetailInfo& it : f.Items)
    r.Items.push_back({it.State, it.Title, it.PubDate, it.Author, it.Description, it.Link});
  return r;
}

TRssFeedInfo FromFileRecord(TRssFeedFileRecord&& r) {
  TRssFeedInfo f;
  f.Id = r.Id;
  f.ParentId = r.ParentId;
  f.Kind = r.Kind;
  f.State = r.State;
  f.Name = std::move(r.Name);
  f.Url = std::move(r.Url);
  f.Comment = std::move(r.Comment);
  f.Items.reserve(r.Items.size());
  for (TRssItemFileRecord& it : r.Items)
    f.Items.push_back({it.State, std::move(it.Title), std::move(it.PubDate), std::move(it.Author),
                       std::move(it.Description), std::move(it.Link)});
  f.ItemCount = static_cast<int32_t>(f.Items.size());
  return f;
}

// --- The whole file ------------------------------------------------------------------------------------

// What the live-broadcast manager rebuilds after a load (SetLiveBroadcastsLoadedHook).
std::mutex hookMu;
std::function<void()> liveLoadedHook;

// Everything a file holds, read completely before the store is touched.
struct TTaskListImage {
  int32_t Version = 0;
  std::vector<DownTaskInfo> Tasks;
  std::vector<int32_t> QueueTaskIds;
  std::vector<TVKSiteInfo> Sites;
  std::vector<std::string> FolderHistory;
  std::vector<std::string> UrlHistory;
  std::vector<TLiveBroadcastFileRecord> LiveBroadcasts;
  std::vector<TRssFeedFileRecord> RssFeeds;
  std::vector<VKFileCategory> Categories;
  bool HaveCategories = false;
  std::vector<THistoryInfo> Events;
};

void WriteChunk(TBinWriter& w, const char (&tag)[5], const std::function<void(TBinWriter&)>& body) {
  w.Tag(tag);
  size_t lenAt = w.Size();
  w.U32(0);
  body(w);
  w.PatchU32(lenAt, static_cast<uint32_t>(w.Size() - lenAt - 4));
}

uint32_t Tag32(const char* t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// The smallest task record, for bounding the task count.
size_t MinTaskBytes() {
  static const size_t n = [] {
    std::string b;
    TBinWriter w(b);
    DownTaskInfo empty;
    empty.ConnLogs.clear();
    WriteTask(w, empty);
    return b.size() + 4;  // with its length
  }();
  return n;
}

// Size of the last payload written, so that the next save allocates its buffer once.
std::atomic<size_t> lastPayloadSize{0};

std::string TaskListPayload(uint32_t& taskCount) {
  std::string b;
  b.reserve(std::max(lastPayloadSize.load() + lastPayloadSize.load() / 8,
                     static_cast<size_t>(TaskCount) * 1024) + 4096);
  TBinWriter w(b);

  // The feeds that are written, and the index each of them has after the next load (deleted
  // feeds are left out, so the ones behind them move up): an RSS download task keeps pointing
  // at its own feed.
  std::vector<TRssFeedFileRecord> rss;
  std::vector<int32_t> feedIndexAfterLoad(RssFeeds.size() + 1, 0);
  for (size_t k = 1; k < RssFeeds.size() && k < static_cast<size_t>(std::max(RssFeedCount, 0)); ++k) {
    if (RssFeeds[k].State == 4) continue;
    rss.push_back(ToFileRecord(RssFeeds[k]));
    feedIndexAfterLoad[k + 1] = static_cast<int32_t>(rss.size()) + 1;
  }

  w.Tag(".TSK");

  WriteChunk(w, "CATS", [&](TBinWriter& w) { WriteTable(w, FileCategories, WriteCategory); });

  // Task indexes after the next load: probe tasks are left out, the tasks behind them move up.
  const int n = TaskCount;
  std::vector<int32_t> indexAfterLoad(static_cast<size_t>(n) + 1, 0);
  taskCount = 0;
  WriteChunk(w, "TASK", [&](TBinWriter& w) {
    size_t countAt = w.Size();
    w.U32(0);
    for (int k = 0; k < n; ++k) {
      const DownTaskInfo& t = Tasks[k];
      if (t.CheckMode == 2) continue;  // probe tasks are never saved
      size_t lenAt = w.Size();
      w.U32(0);
      if (t.CategoryText == "17" && t.FeedIndex != 0) {
        DownTaskInfo copy = t;
        copy.FeedIndex = t.FeedIndex > 0 && static_cast<size_t>(t.FeedIndex) < feedIndexAfterLoad.size()
                             ? feedIndexAfterLoad[t.FeedIndex]
                             : 0;
        WriteTask(w, copy);
      } else {
        WriteTask(w, t);
      }
      w.PatchU32(lenAt, static_cast<uint32_t>(w.Size() - lenAt - 4));
      ++taskCount;
      indexAfterLoad[k + 1] = static_cast<int32_t>(taskCount);
    }
    w.PatchU32(countAt, taskCount);
  });

  WriteChunk(w, "QUEU", [&](TBinWriter& w) {
    std::vector<int32_t> ids;
    for (const std::string& s : WaitingQueue.Snapshot()) {
      int i = 0;
      for (char c : s) {
        if (c < '0' || c > '9' || i > 100000000) {
          i = 0;
          break;
        }
        i = i * 10 + (c - '0');
      }
      if (ValidTaskIndex(i) && Task(i).CheckMode != 2) ids.push_back(Task(i).TaskId);
    }
    WriteInts(w, ids);
  });

  WriteChunk(w, "SITE", [&](TBinWriter& w) {
    size_t countAt = w.Size();
    w.U32(0);
    uint32_t n = 0;
    for (const TVKSiteInfo& s : Sites) {
      if (s.Removed == 4) continue;
      WriteSite(w, s);
      ++n;
    }
    w.PatchU32(countAt, n);
  });

  WriteChunk(w, "FHIS", [&](TBinWriter& w) {
    w.U32(static_cast<uint32_t>(FolderHistory.Count()));
    for (const std::string& s : FolderHistory) w.Str(s);
  });
  WriteChunk(w, "UHIS", [&](TBinWriter& w) {
    w.U32(static_cast<uint32_t>(UrlHistory.Count()));
    for (const std::string& s : UrlHistory) w.Str(s);
  });
  WriteChunk(w, "ELOG", [&](TBinWriter& w) {
    std::vector<THistoryInfo> events = EventLogEntries(-1);
    for (THistoryInfo& e : events)
      e.TaskIndex = e.TaskIndex > 0 && e.TaskIndex <= n ? indexAfterLoad[e.TaskIndex] : 0;
    WriteTable(w, events, WriteEvent);
  });

  w.Tag("END.");
  w.U32(0);

  std::vector<TLiveBroadcastFileRecord> live;
  for (int i = kBuiltInLiveBroadcasts + 1; i <= LiveBroadcastCount; ++i) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(i);
    if (e.Status != 3) live.push_back(ToFileRecord(e));
  }
  WriteLiveBroadcastSection(w, live);
  WriteRssSection(w, rss);
  lastPayloadSize = b.size();
  return b;
}

void DecodeTaskSection(TBinReader& r, TTaskListImage& img) {
  r.ExpectTag(".TSK");
  for (;;) {
    if (r.Remaining() < 8) r.Fail("truncated task section");
    char tag[4];
    uint32_t t = r.U32();
    tag[0] = static_cast<char>(t >> 24);
    tag[1] = static_cast<char>(t >> 16);
    tag[2] = static_cast<char>(t >> 8);
    tag[3] = static_cast<char>(t);
    TBinReader c = r.Block(std::string(tag, 4).c_str());
    if (t == Tag32("END.")) {
      c.ExpectEnd("the task section");
      return;
    }
    if (t == Tag32("TASK")) {
      uint32_t n = c.Count(MinTaskBytes(), "tasks");
      img.Tasks.clear();
      img.Tasks.reserve(std::min<uint32_t>(n, 65536));
      for (uint32_t i = 0; i < n; ++i) {
        TBinReader tr = c.Block("task");
        img.Tasks.emplace_back();
        ReadTask(tr, img.Tasks.back(), img.Version);
        tr.ExpectEnd("a task");
      }
    } else if (t == Tag32("CATS")) {
      img.Categories = ReadTable<VKFileCategory>(c, kCategoryBytes, "categories", ReadCategory);
      img.HaveCategories = true;
    } else if (t == Tag32("ELOG")) {
      img.Events = ReadTable<THistoryInfo>(c, kEventBytes, "event log", ReadEvent);
    } else if (t == Tag32("QUEU")) {
      img.QueueTaskIds = ReadInts(c, "queued tasks");
    } else if (t == Tag32("SITE")) {
      img.Sites = ReadTable<TVKSiteInfo>(c, kSiteBytes, "sites", ReadSite);
    } else if (t == Tag32("FHIS")) {
      img.FolderHistory = ReadStrings(c, "folders");
    } else if (t == Tag32("UHIS")) {
      img.UrlHistory = ReadStrings(c, "URLs");
    } else {
      continue;  // a chunk of a later layout: skipped whole
    }
    c.ExpectEnd("a chunk");
  }
}

void DecodeImage(const std::string& bytes, TTaskListImage& img, bool verifyChecksum) {
  TBinReader r(bytes.data(), bytes.size(), "task list");
  if (bytes.size() < 4 || bytes.compare(0, 4, ".QRX") != 0)
    r.Fail("not a task list file (the magic \".QRX\" is missing)");
  if (bytes.size() < kTaskListHeaderSize) r.Fail("truncated header");
  TBinReader h = r.Sub(kTaskListHeaderSize, "header");
  h.Skip(4);
  img.Version = h.I32();
  if (img.Version > kTaskListVersion)
    r.Fail("written by a newer version of the program (format " + std::to_string(img.Version) +
           "; this program reads up to " + std::to_string(kTaskListVersion) + ")");
  if (img.Version < kOldestTaskListVersion)
    r.Fail("format " + std::to_string(img.Version) + " is too old to be read");
  if (h.U32() != kTaskListHeaderSize) r.Fail("unknown header layout");
  int64_t payloadLength = h.I64();
  uint32_t crc = h.U32();
  if (payloadLength < 0 || static_cast<uint64_t>(payloadLength) != r.Remaining())
    r.Fail("truncated or extended file (the header gives " + std::to_string(payloadLength) +
           " bytes of data, the file holds " + std::to_string(r.Remaining()) + ")");
  if (verifyChecksum && Crc32(bytes.data() + kTaskListHeaderSize, r.Remaining()) != crc)
    r.Fail("damaged file (checksum mismatch)");

  DecodeTaskSection(r, img);
  img.LiveBroadcasts = ReadLiveBroadcastSection(r, img.Version);
  img.RssFeeds = ReadRssSection(r);
  r.ExpectEnd("the RSS section");
}

int TaskIndexOfIdIn(const std::unordered_map<int32_t, int>& byId, int32_t id) {
  auto it = byId.find(id);
  return it == byId.end() ? 0 : it->second;
}

// Puts a decoded image into the store. The store's arrays are replaced as a whole.
void CommitImage(TTaskListImage&& img) {
  Tasks.Clear();
  std::unordered_map<int32_t, int> indexOfId;
  indexOfId.reserve(img.Tasks.size());
  for (DownTaskInfo& t : img.Tasks) {
    t.Cookie = UnprotectFromFile(t.Cookie);
    t.AuthPassword = UnprotectFromFile(t.AuthPassword);
    t.ZipPassword = UnprotectFromFile(t.ZipPassword);
    SettleLoadedTask(t);
    int32_t id = t.TaskId;
    int index = Tasks.Append(std::move(t));
    indexOfId.emplace(id, index);  // the first task of an id wins, as TaskIndexById finds it
  }

  // The waiting queue in its saved order, then any other waiting task in index order.
  WaitingQueue.Clear();
  std::vector<std::string> queue;
  std::vector<bool> queued(static_cast<size_t>(TaskCount) + 1, false);
  for (int32_t id : img.QueueTaskIds) {
    int i = TaskIndexOfIdIn(indexOfId, id);
    if (i > 0 && !queued[i] && (Task(i).State == tsWaiting || Task(i).State == tsQueued)) {
      queued[i] = true;
      queue.push_back(std::to_string(i));
    }
  }
  for (int i = 1; i <= TaskCount; ++i)
    if (!queued[i] && (Task(i).State == tsWaiting || Task(i).State == tsQueued))
      queue.push_back(std::to_string(i));
  WaitingQueue.Assign(queue);

  // Lists of running work start empty; the scheduled tasks are found again.
  RunningList.Clear();
  RunningConnectionList.Clear();
  MergingList.Clear();
  MergeQueue.Clear();
  ScheduledTasks.Clear();
  for (int i = 1; i <= TaskCount; ++i) {
    const DownTaskInfo& t = Task(i);
    if (!t.ScheduleText.empty() && t.State != tsFinished && t.State != tsDeleted)
      ScheduledTasks.AddUnique(std::to_string(i));
  }

  // A file without its category table gets the default tree, so the fixed categories exist.
  if (img.HaveCategories && !img.Categories.empty()) {
    FileCategories.assign(std::make_move_iterator(img.Categories.begin()),
                          std::make_move_iterator(img.Categories.end()));
  } else {
    CreateDefaultCategories();
  }

  for (THistoryInfo& e : img.Events)
    if (!ValidTaskIndex(e.TaskIndex)) e.TaskIndex = 0;
  ReplaceEventLog(std::move(img.Events));

  Sites.Clear();
  for (TVKSiteInfo& s : img.Sites) {
    s.Password = UnprotectFromFile(s.Password);
    s.RunningCount = 0;
    Sites.Append(std::move(s));
  }

  FolderHistory.Clear();
  for (const std::string& s : img.FolderHistory) FolderHistory.Add(s);
  UrlHistory.Clear();
  for (const std::string& s : img.UrlHistory) UrlHistory.Add(s);

  MakeBuiltInLiveBroadcasts();
  int32_t items = 0;
  for (const TLiveBroadcastFileRecord& f : img.LiveBroadcasts) {
    TLiveBroadcaseInfo e = FromFileRecord(f);
    e.AuthPassword = UnprotectFromFile(e.AuthPassword);
    if (e.Kind == 1) ++items;
    LiveBroadcasts.Append(std::move(e));
  }
  LiveItemCount = items;
  TodayBroadcastList.Clear();
  LiveRunningTaskList.Clear();
  LiveWaitingTaskList.Clear();

  RssFeeds.clear();
  RssFeeds.reserve(img.RssFeeds.size() + 1);
  RssFeeds.emplace_back();  // index 1: the root
  for (TRssFeedFileRecord& f : img.RssFeeds) RssFeeds.push_back(FromFileRecord(std::move(f)));
  RssFeedCount = static_cast<int32_t>(RssFeeds.size());
  for (int i = 1; i <= TaskCount; ++i) {
    DownTaskInfo& t = Task(i);
    if (t.CategoryText == "17" && (t.FeedIndex < 2 || t.FeedIndex > RssFeedCount)) t.FeedIndex = 0;
  }

  RecountTaskCounters();

  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(hookMu);
    hook = liveLoadedHook;
  }
  if (hook) hook();
}

// Takes EngineLock without blocking the main thread for long: the connection threads hold it
// only briefly, but one may hold it while it waits for the main thread.
bool TakeEngineLock() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!EngineLock.TryEnter()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

bool saveFailureShown = false;

}  // namespace

void SetTaskListNoticeHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> g(noticeMu);
  noticeHandler = std::move(handler);
}

void SetLiveBroadcastsLoadedHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(hookMu);
  liveLoadedHook = std::move(hook);
}

namespace tasklist {

std::string EncodeTaskList() {
  uint32_t taskCount = 0;
  std::string payload = TaskListPayload(taskCount);
  std::string b;
  b.reserve(kTaskListHeaderSize + payload.size());
  TBinWriter w(b);
  w.Tag(".QRX");
  w.I32(kTaskListVersion);
  w.U32(kTaskListHeaderSize);
  w.I64(static_cast<int64_t>(payload.size()));
  w.U32(Crc32(payload.data(), payload.size()));
  w.I64(static_cast<int64_t>(std::time(nullptr)));
  w.U32(taskCount);
  w.Zeros(kTaskListHeaderSize - b.size());
  b += payload;
  return b;
}

bool CheckTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum) {
  try {
    TTaskListImage img;
    DecodeImage(bytes, img, verifyChecksum);
    return true;
  } catch (const ETaskListFormat& e) {
    error = e.what();
    return false;
  }
}

bool ApplyTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum) {
  TTaskListImage img;
  try {
    DecodeImage(bytes, img, verifyChecksum);
  } catch (const ETaskListFormat& e) {
    error = e.what();
    return false;
  }
  CommitImage(std::move(img));
  return true;
}

}  // namespace tasklist

namespace {

// Reads one file into the store; false with the reason when it is missing or unreadable.
bool TryLoad(const std::string& path, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  return ApplyTaskListImage(bytes, error);
}

}  // namespace

bool LoadTaskList(const std::string& fileName) {
  const std::string bak = fileName + ".bak";
  const bool haveMain = tasklist::FileExists(fileName);
  const bool haveBak = tasklist::FileExists(bak);
  if (!haveMain && !haveBak) return false;

  std::string mainError, bakError, moveError;
  if (haveMain) {
    if (TryLoad(fileName, mainError)) return true;
    // Keep the unreadable file for the user; the next save must not rotate it into ".bak".
    MoveFileOver(fileName, fileName + ".bad", moveError);
  }
  if (haveBak && TryLoad(bak, bakError)) {
    if (haveMain) {
      Notify("The task list file " + fileName + " could not be read (" + mainError +
             "). It was kept as " + fileName + ".bad, and the tasks were restored from " + bak + ".");
    } else {
      Notify("The task list file " + fileName + " was missing; the tasks were restored from " + bak + ".");
    }
    return true;
  }

  std::string message = "The task list file " + fileName + " could not be read";
  if (haveMain) message += " (" + mainError + "); it was kept as " + fileName + ".bad";
  if (haveBak) {
    MoveFileOver(bak, bak + ".bad", moveError);
    message += std::string(haveMain ? ", and" : ";") + " its backup could not be read either (" +
               bakError + "); it was kept as " + bak + ".bad";
  }
  message += ". The program starts with an empty task list.";
  Notify(message);
  return false;
}

bool SaveTaskList(const std::string& fileName, bool flag) {
  (void)flag;  // every save keeps the previous file as ".bak"
  std::string bytes;
  if (!TakeEngineLock()) {
    SavePending = 1;  // the connection threads are busy: the next save round writes it
    return false;
  }
  try {
    bytes = tasklist::EncodeTaskList();
  } catch (...) {
    EngineLock.Leave();
    throw;
  }
  EngineLock.Leave();

  std::string error;
  if (!ReplaceFileSafely(fileName, bytes, error)) {
    SavePending = 1;
    if (!saveFailureShown) {
      saveFailureShown = true;
      Notify("The task list could not be saved (" + error + "). The previous file is unchanged.");
    }
    return false;
  }
  saveFailureShown = false;
  SavePending = 0;
  return true;
}

void CreateDefaultTaskTree() {
  CreateDefaultCategories();
  for (DownTaskInfo& t : Tasks) {
    t.State = tsDeleted;
    t.StateText = StateTextOf(tsDeleted, false);
  }
  WaitingQueue.Clear();
  ScheduledTasks.Clear();
  RecountTaskCounters();

  MakeBuiltInLiveBroadcasts();
  LiveItemCount = 0;
  TodayBroadcastList.Clear();
  LiveRunningTaskList.Clear();
  LiveWaitingTaskList.Clear();

  RssFeeds.clear();
  RssFeedCount = 0;
}
