#include "app/core/TaskList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/LogMask.h"
#include "app/core/TaskListCodec.h"
#include "app/core/TaskListFields.h"
#include "app/core/TaskListFile.h"
#include "app/core/TaskListSections.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskTypes.h"
#include "platform/Files.h"
#include "platform/SecretStore.h"
#include "platform/Strings.h"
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

// A store that replaced another at the same address would find that one's forms under its own
// name: before a save, one remembered form must read back with the store in use, else all are
// forgotten (one unprotect per save, not one per secret).
void ForgetFormsOfAnotherStore() {
  ISecretStore& store = SecretStore();
  std::string plain, form;
  {
    std::lock_guard<std::mutex> g(secretMu);
    UseStore(&store);
    if (protectedOf.empty()) return;
    plain = protectedOf.begin()->first;
    form = protectedOf.begin()->second;
  }
  std::string back;
  if (store.Unprotect(form, back) && back == plain) return;
  std::lock_guard<std::mutex> g(secretMu);
  protectedOf.clear();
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

}  // namespace

namespace tasklist {

std::string ProtectForFile(const std::string& plain) {
  if (plain.empty()) return plain;
  ISecretStore& store = SecretStore();
  {
    std::lock_guard<std::mutex> g(secretMu);
    UseStore(&store);
    auto it = protectedOf.find(plain);
    if (it != protectedOf.end()) return it->second;
  }
  std::string form = store.Protect(plain);
  std::lock_guard<std::mutex> g(secretMu);
  UseStore(&store);
  if (!form.empty()) protectedOf[plain] = form;
  return form;
}

namespace {

// The span of an address's password (npos when none).
TUrlPasswordSpan PasswordSpan(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  return FindUrlPassword(url, scheme);
}

std::string PercentEscaped(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The address without its password (and the ":" before it).
std::string WithoutPassword(const std::string& url, const TUrlPasswordSpan& span) {
  return url.substr(0, span.at - 1) + url.substr(span.at + span.length);
}

}  // namespace

std::string ProtectUrlForFile(const std::string& url) {
  if (url.find('@') == std::string::npos) return url;
  const TUrlPasswordSpan span = PasswordSpan(url);
  if (span.at == std::string::npos || span.length == 0) return url;
  const std::string form = ProtectForFile(url.substr(span.at, span.length));
  if (form.empty()) return WithoutPassword(url, span);
  return url.substr(0, span.at) + PercentEscaped(form) + url.substr(span.at + span.length);
}

std::string UnprotectUrlFromFile(const std::string& stored) {
  if (stored.find('@') == std::string::npos) return stored;
  const TUrlPasswordSpan span = PasswordSpan(stored);
  if (span.at == std::string::npos) return stored;
  const std::string escapedPrefix = PercentEscaped(std::string(kProtectedSecretPrefix));
  const std::string password = stored.substr(span.at, span.length);
  if (password.compare(0, escapedPrefix.size(), escapedPrefix) != 0) return stored;  // plain, as written before
  std::string form;
  if (!PercentUnescaped(password, form) || !IsProtectedSecret(form)) return stored;
  const std::string plain = UnprotectFromFile(form);
  if (plain.empty()) return WithoutPassword(stored, span);
  return stored.substr(0, span.at) + plain + stored.substr(span.at + span.length);
}

// --- Element records -----------------------------------------------------------------------------

template <typename IO, RecordOf<TRangeInfo> R>
void Fields(IO& io, R& x) {
  io.I32(x.RangeFlag);
  io.I64(x.RangeStart);
  io.I64(x.RangeEnd);
  io.I64(x.RangeReceived);
  // RangeOwner is not written: no connection owns a range after a restart.
  io.I32(x.RangeState);
  io.I32(x.RangePackets);
  io.I32(x.RangeBytes);
  io.I32(x.LastPayloadLength);
  io.I32(x.PendingBytes);
}

template <typename IO, RecordOf<TPartFileInfo> R>
void Fields(IO& io, R& x) {
  io.U8(x.PartSkip);
  io.I32(x.PartNo);
  io.I32(x.PartStart);
  io.I32(x.PartEnd);
  io.I32(x.PartPacketCount);
}

template <typename IO, RecordOf<TMirrorInfo> R>
void Fields(IO& io, R& x) {
  io.I32(x.MirrorState);
  io.Url(x.MirrorUrl);
  io.Str(x.MirrorText);
  io.I32(x.MirrorValue1);
  io.I32(x.MirrorValue2);
}

template <typename IO, RecordOf<TMP3StreamingLocalInfo> R>
void Fields(IO& io, R& x) {
  io.Str(x.TrackFileName);
  io.Str(x.TrackFolder);
  io.Str(x.TrackTitle);
  io.I32(x.TrackSize);
  io.I32(x.TrackState);
}

// Episodes in the field order of the podcast record.
template <typename IO, RecordOf<TPodcastItemInfo> R>
void Fields(IO& io, R& x) {
  io.U8(x.ItemState);
  io.I32(x.ItemTaskId);
  io.I32(x.ItemTaskIndex);
  io.Str(x.ItemDate);
  io.Str(x.ItemTitle);
  io.Url(x.ItemLink);
  io.Str(x.ItemDescription);
  io.Str(x.ItemReserved1);
  io.Url(x.ItemUrl);
  io.Str(x.ItemLength);
  io.Str(x.ItemReserved2);
  io.Str(x.ItemPubDate);
  io.Str(x.ItemTime);
}

template <typename IO, RecordOf<TDispZipPriview> R>
void Fields(IO& io, R& x) {
  io.Str(x.FileName);
  io.U8(x.ItemFlag);
  io.Str(x.OffsetText);
  io.Str(x.ModifiedText);
  io.I64(x.Size);
  io.U8(x.Ratio);
  io.I64(x.PackedSize);
  io.I64(x.LocalHeaderOffset);
}

template <typename IO, RecordOf<TPacketOffsetInfo> R>
void Fields(IO& io, R& x) {
  io.I32(x.Key);
  io.I64(x.Value);
}

template <typename IO, RecordOf<TRtspStreamInfo> R>
void Fields(IO& io, R& x) {
  io.I32(x.MaxBitRate);
  io.I32(x.AvgBitRate);
  io.I32(x.MaxPacketSize);
  io.I32(x.AvgPacketSize);
  io.I32(x.IndexInterval);
  io.I32(x.StreamDuration);
  io.I32(x.Reserved1);
  io.I32(x.Reserved2);
  io.I32(x.ActualPreroll);
  io.I32(x.DurationMs);
  io.I32(x.AudioCodecByte);
  io.Str(x.StreamName);
  io.U8(x.StreamNameLength);
  io.Str(x.MimeType);
  io.U8(x.MimeTypeLength);
  io.I32(x.RuleCount);
  io.I32(x.OpaqueLength);
  io.Str(x.OpaqueData);
  io.I32(x.HeaderLength);
  io.Str(x.HeaderData);
  io.I32(x.TypeSpecificLength);
  io.I64(x.StreamPacketCount);
  io.I32(x.StreamByteCount);
  io.I32(x.IndexRecordCount);
  io.U8(x.IsMulti);
}

// Connection records keep their log and their outcome; the thread slot and the tick of the
// last activity belong to a running connection and start at 0.
template <typename IO, RecordOf<SavePellDownLog> R>
void Fields(IO& io, R& x) {
  io.Strings(x.Lines, "log lines");
  io.I32(x.LineCount);
  io.I32(x.ConnAttempts);
  io.I32(x.ConnState);
  io.I32(x.RetryCount);
  io.I32(x.Spare);
}

template <typename IO, typename Tag>
void Tag7(IO& io, Tag& t) {
  for (auto* s : {&t.Title, &t.Artist, &t.Album, &t.Year, &t.Comment, &t.Genre, &t.Track}) io.Str(*s);
}

// A tag kept beside the record: written as it reads, read into a part only when a text is set.
template <typename IO, typename Part>
void RareTag7(IO& io, Part& part) {
  if constexpr (std::is_const_v<Part>) {
    Tag7(io, *part);
  } else {
    auto tag = *part;
    Tag7(io, tag);
    bool any = false;
    for (const std::string* s : {&tag.Title, &tag.Artist, &tag.Album, &tag.Year, &tag.Comment, &tag.Genre, &tag.Track})
      any = any || !s->empty();
    if (any)
      part = tag;
    else
      part.Clear();
  }
}

// --- The task record -------------------------------------------------------------------------------
// Every field that a later run needs, in the order of the record; every field is in every
// readable version. Not written: the pointers to open files and loaded libraries, and what
// belongs to a running task only (StopRequested, RecreateRequested, ResolveCount, LiveRunMark,
// ActiveConnCount, RunSettled, Speed, RemainingTime, a range's owner, a connection's thread slot, tick and
// range number); they start fresh.

template <typename IO, RecordOf<DownTaskInfo> R>
void Fields(IO& io, R& t) {
  // A. Identity and kind
  io.I32(t.TaskId);
  io.I32(t.ParentId);
  io.I32(t.SourceTaskId);
  io.Str(t.CategoryText);
  io.I32(t.FeedIndex);
  io.I32(t.LengthMode);
  io.Url(t.FolderLink);
  io.I32(t.OrderNo);
  io.Str(t.AddedTime);
  io.Str(t.Memo);
  io.U8(t.CheckMode);
  io.U8(t.FromTrevisk);
  io.U8(t.RecordFlag);
  io.I32(t.RecordId);
  io.I32(t.ChildTaskParam);
  io.Str(t.ScheduleText);
  io.U8(t.NodeExpanded);
  io.I32(t.GroupChildCount);
  io.I32(t.GroupFinishedCount);

  // B. Addresses and protocol
  io.Url(t.URL);
  io.Url(t.CurrentURL);
  io.Url(t.MediaUrl);
  io.Url(t.LiveUrlOfDay);
  io.Str(t.PageTitle);
  io.I32(t.ProtocolKind);
  io.I32(t.ActualProtocolKind);
  io.U8(t.StreamKind);
  io.U8(t.ProtocolVariant);
  io.U8(t.UsedProtocolVariant);
  io.U8(t.HttpStreaming);
  io.U8(t.StreamViaHttp);
  io.U8(t.WmsRtspMode);
  io.U8(t.MmshRetryToggle);
  io.U8(t.MmshPlayRequest);
  io.I32(t.RtmpLibVariant);
  io.U8(t.RealMediaStreamingResponse);

  // C. Request
  io.Str(t.UserAgent);
  io.Url(t.Referer);
  io.Secret(t.Cookie);
  io.U8(t.UseCapturedHeaders);
  io.Str(t.Accept);
  io.Str(t.AcceptLanguage);
  io.Str(t.AcceptEncoding);
  io.Str(t.AcceptCharset);
  io.Str(t.KeepAlive);
  io.Str(t.Connection);
  io.I32(t.UseAuthentication);
  io.Str(t.AuthName);
  io.Secret(t.AuthPassword);
  io.Str(t.ZipMemberName);
  io.Secret(t.ZipPassword);

  // D. Local file
  io.Str(t.SaveDir);
  io.Str(t.SaveName);
  io.Str(t.SaveName2);
  io.Str(t.LocalName);
  io.Str(t.TypedName);
  io.Str(t.FixedFileName);
  io.U8(t.NameFixed);
  io.Str(t.LocalFile);
  io.Str(t.LocalFile2);
  io.U8(t.AddedLocalFile);
  io.U8(t.AutoDownloadUrls);
  io.U8(t.SplitTagSongs);
  io.U8(t.OptimalImageQuality);

  // E. State and progress
  io.I32(t.State);
  io.Str(t.StateText);
  io.I32(t.State2);
  io.I32(t.ResultStreamSet);
  io.I32(t.ResumeSupported);
  io.I32(t.Percent);
  io.I32(t.MergePercent);
  io.I32(t.MergeStep);
  io.I32(t.MergeSteps);
  io.I32(t.JoinedPartCount);
  io.I64(t.FileSize);
  io.I64(t.FileSize2);
  io.I64(t.AllocatedSize);
  io.I64(t.AllocatedSize2);
  io.I64(t.DownloadedSize);
  io.I64(t.DownloadedSize2);
  io.I64(t.LastDownloadedSize);
  io.I64(t.ReceivedTimeMs);
  io.I64(t.ContentLength);
  io.I64(t.TimeLength);
  io.I64(t.TimeLength2);
  io.I64(t.StreamPosition);
  io.I64(t.StreamPosition2);
  io.I32(t.ThreadCount);
  io.I32(t.ElapsedTime);
  io.U8(t.LiveStream);
  io.U8(t.StopAtBroadcastEnd);
  io.I64(t.RecordSizeLimit);
  io.U8(t.SaveClip);
  io.I64(t.ClipStartMs);
  io.I64(t.ClipEndMs);
  io.I32(t.ConvertState);
  io.Str(t.ConvertText);
  io.F64(t.ConvertPercent);
  io.Str(t.ConvertOutputFile);

  // F. HTTP, ICY, MP3
  io.I32(t.KeepAliveValue);
  io.I32(t.HttpStatus);
  io.Str(t.ContentType);
  io.U8(t.IcyReply);
  io.I32(t.IcyMetaInt);
  io.Str(t.IcyName);
  io.Str(t.IcyGenre);
  io.Url(t.IcyUrl);
  io.Str(t.IcyMetaText);
  io.U8(t.NewTrackOnTitle);
  io.Table(t.Mp3Tracks, "tracks");
  io.Count32(t.Mp3TrackCount, t.Mp3Tracks.size());
  RareTag7(io, t.ID3v1);
  RareTag7(io, t.ID3v2);

  // G. Ranges and stream sets
  io.Table(t.Ranges, "ranges");
  io.Count32(t.RangeCount, t.Ranges.size());
  io.Table(t.Ranges2, "ranges");
  io.Count32(t.RangeCount2, t.Ranges2.size());
  io.I32(t.StreamSet);
  io.U8(t.StreamSwitchStage);
  io.Table(t.PacketSegments, "part files");
  io.Count32(t.PacketSegmentCount, t.PacketSegments.size());
  io.I32(t.PacketSegmentTotal);
  io.I32(t.StreamPacketTotal);
  io.I32(t.ReceivedPacketCount);
  io.I32(t.ReceivedPacketCount2);

  // H. ASF
  io.I32(t.AsfPacketCount);
  io.I32(t.AsfPacketCount2);
  io.I32(t.AsfDataPacketSize);
  io.I32(t.AsfDataPacketSize2);
  io.I32(t.AsfHeaderLength);
  io.I32(t.AsfHeaderLength2);
  io.I32(t.AsfPreroll);
  io.I32(t.AsfPreroll2);
  io.I32(t.AsfAudioStreamCount);
  io.I32(t.AsfAudioStreamCount2);
  io.I32(t.AsfVideoStreamCount);
  io.I32(t.AsfVideoStreamCount2);
  io.Str(t.AsfFileId);
  io.Table(t.PacketOffsets, "packet offsets");
  io.Count32(t.PacketOffsetCount, t.PacketOffsets.size());
  io.Url(t.WmsControlUrl);
  io.Strings(t.WmsStreamControls, "stream controls");
  io.Strings(t.WmsStreamMedia, "stream media");
  io.Ints(t.WmsStreamAsBandwidth, "stream bandwidths");
  io.Ints(t.WmsStreamXavBandwidth, "stream bandwidths");
  io.Count32(t.WmsStreamCount, std::min({t.WmsStreamControls.size(), t.WmsStreamMedia.size(),
                                         t.WmsStreamAsBandwidth.size(), t.WmsStreamXavBandwidth.size()}));

  // I. Real RTSP
  io.Table(t.RtspStreams, "RTSP streams");
  io.Count8(t.RtspStreamCount, t.RtspStreams.size());
  io.U8(t.HasAudioStream);
  io.U8(t.HasVideoStream);
  io.U8(t.HasDataStream);
  io.U8(t.HasApplicationStream);
  io.U8(t.KeyframeIndexing);
  io.U8(t.FirstStreamIsVideo);
  io.Ints(t.RmPacketSizes, "packet sizes");
  io.Count32(t.RmPacketSizeCount, t.RmPacketSizes.size());
  io.Str(t.RmTitle);
  io.Str(t.RmAuthor);
  io.Str(t.RmCopyright);
  io.I32(t.ReceivedBytes);
  io.I32(t.RtspPacketCount);
  io.U8(t.StrmFilesOpen);
  io.I32(t.IndexRangeStart);
  io.U8(t.RdtSet0Flag);
  io.U8(t.RdtSet1Flag);
  io.U8(t.RdtSet2Flag);
  io.U8(t.RdtSet0AltFlag);
  io.I32(t.StreamRetries);

  // J. Podcast
  io.Str(t.FeedTitle);
  io.Str(t.PodcastTitle);
  io.Str(t.PodcastPubDate);
  io.Str(t.LastCheckStamp);
  io.U8(t.ScheduledCheck);
  io.U8(t.RenameByTitle);
  io.U8(t.AddReleaseDate);
  io.I32(t.CheckHours);
  io.Str(t.ScheduleStartTime);
  io.Str(t.ScheduleEndDate);
  io.Str(t.ScheduleEndTime);
  io.Str(t.ScheduleOnceDate);
  io.U8(t.ScheduleEndDateMode);
  io.U8(t.ScheduleMode);
  for (auto& d : t.ScheduleDays) io.U8(d);
  io.Table(t.Episodes, "episodes");
  io.Count32(t.EpisodeCount, t.Episodes.size());
  io.I32(t.LiveEpisodeCount);

  // K. Zip preview
  io.U8(t.ZipPreviewState);
  io.Table(t.ZipPreviewItems, "zip entries");
  io.Count32(t.ZipPreviewCount, t.ZipPreviewItems.size());

  // L. Other tables
  io.Table(t.Mirrors, "mirrors");
  io.Count32(t.MirrorCount, t.Mirrors.size());
  io.Table(t.ConnLogs, "connections");
}

// --- Tables beside the tasks -------------------------------------------------------------------------

template <typename IO, RecordOf<TVKSiteInfo> R>
void Fields(IO& io, R& s) {
  io.Str(s.Host);
  io.U8(s.LoginEnabled);
  io.Str(s.UserName);
  io.Secret(s.Password);
  io.I32(s.Removed);
  io.I32(s.MaxTasks);
  io.U8(s.UnlimitedTasks);
  io.I32(s.MaxThreads);
  io.U8(s.LimitThreads);
}

template <typename IO, RecordOf<VKFileCategory> R>
void Fields(IO& io, R& c) {
  io.I32(c.CategoryId);
  io.I32(c.ParentCategoryId);
  io.I32(c.DeleteMark);
  io.U8(c.GroupKind);
  io.I32(c.FinishedCount);
  io.I32(c.StoreValue);
  io.Str(c.DisplayName);
  io.Str(c.StoreText1);
  io.Str(c.FixedKey);
  io.Str(c.FolderPath);
  io.Str(c.StoreText2);
}

template <typename IO, RecordOf<THistoryInfo> R>
void Fields(IO& io, R& e) {
  io.U8(e.Kind);
  io.I32(e.TaskIndex);
  io.Str(e.TimeText);
  io.Url(e.Url);
  io.Str(e.EventText);
}

}  // namespace tasklist

namespace {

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
  f.URL = ProtectUrlForFile(e.URL);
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
  e.URL = UnprotectUrlFromFile(f.URL);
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

}  // namespace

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

namespace {

TRssFeedFileRecord ToFileRecord(const TRssFeedInfo& f) {
  TRssFeedFileRecord r;
  r.Id = f.Id;
  r.ParentId = f.ParentId;
  r.Kind = f.Kind;
  r.State = f.State;
  r.Name = f.Name;
  r.Url = ProtectUrlForFile(f.Url);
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
  f.Url = UnprotectUrlFromFile(r.Url);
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

// Everything a file holds, read completely before the store is touched. The tasks are read
// into an array of the store's own kind, which then takes the store's place whole: no record is
// held twice, and none is copied or moved when the list grows.
struct TTaskListImage {
  int32_t Version = 0;
  std::unique_ptr<TTaskArray> Tasks = std::make_unique<TTaskArray>();
  std::vector<int32_t> QueueTaskIds;
  std::vector<TVKSiteInfo> Sites;
  std::vector<std::string> FolderHistory;
  std::vector<std::string> UrlHistory;
  std::vector<TLiveBroadcastFileRecord> LiveBroadcasts;
  std::vector<TRssFeedFileRecord> RssFeeds;
  std::vector<VKFileCategory> Categories;
  bool HaveCategories = false;
  std::vector<THistoryInfo> Events;
  bool ForStore = false;  // the tasks are made ready for the store as they are decoded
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
    WriteRecord(w, empty);
    return b.size() + 4;  // with its length
  }();
  return n;
}

// Size of the last payload written, so that the next save allocates its buffer once.
std::atomic<size_t> lastPayloadSize{0};

// Writes the payload (everything after the header) with w; taskDone is called after each task.
void WriteTaskListPayload(TBinWriter& w, uint32_t& taskCount, const std::function<void()>& taskDone) {
  const size_t start = w.Size();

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

  WriteChunk(w, "CATS", [&](TBinWriter& w) { WriteRecords(w, FileCategories); });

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
        WriteRecord(w, copy);
      } else {
        WriteRecord(w, t);
      }
      w.PatchU32(lenAt, static_cast<uint32_t>(w.Size() - lenAt - 4));
      ++taskCount;
      indexAfterLoad[k + 1] = static_cast<int32_t>(taskCount);
      if (taskDone) taskDone();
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
      WriteRecord(w, s);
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
    for (const std::string& s : UrlHistory) w.Str(ProtectUrlForFile(s));
  });
  WriteChunk(w, "ELOG", [&](TBinWriter& w) {
    std::vector<THistoryInfo> events = EventLogEntries(-1);
    for (THistoryInfo& e : events)
      e.TaskIndex = e.TaskIndex > 0 && e.TaskIndex <= n ? indexAfterLoad[e.TaskIndex] : 0;
    WriteRecords(w, events);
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
  lastPayloadSize = w.Size() - start;
}

// The file's header for a payload.
std::string TaskListHeader(size_t payloadSize, uint32_t crc, uint32_t taskCount) {
  std::string h;
  TBinWriter w(h);
  w.Tag(".QRX");
  w.I32(kTaskListVersion);
  w.U32(kTaskListHeaderSize);
  w.I64(static_cast<int64_t>(payloadSize));
  w.U32(crc);
  w.I64(static_cast<int64_t>(std::time(nullptr)));
  w.U32(taskCount);
  w.Zeros(kTaskListHeaderSize - h.size());
  return h;
}

// Writes the task list into the open file fd, a piece at a time, so that the whole file is
// never held in memory: the payload goes out whenever a piece has gathered, the lengths and
// counts known only at their end are written over their places, and the header, with the
// checksum of the payload as it now is in the file, comes last.
bool WriteTaskListTo(int fd, const std::string& path, std::string& error) {
  constexpr size_t kPiece = 1 << 20;
  std::string b;
  b.reserve(kPiece + (64 << 10));
  TBinWriter w(b);
  bool ok = true;
  auto fail = [&](const char* what) {
    if (ok) error = std::string(what) + " " + path + ": " + std::strerror(errno);
    ok = false;
  };
  w.patchSpilled = [&](size_t offset, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    if (ok && !WriteAllAt(fd, bytes, 4, kTaskListHeaderSize + offset)) fail("cannot write");
  };
  auto spill = [&] {
    if (ok && !WriteAllAt(fd, b.data(), b.size(), kTaskListHeaderSize + w.Size() - b.size())) fail("cannot write");
    w.Spilled();
  };
  uint32_t taskCount = 0;
  WriteTaskListPayload(w, taskCount, [&] {
    if (b.size() >= kPiece) spill();
  });
  spill();
  const size_t payloadSize = w.Size();
  if (!ok) return false;

  // The checksum of the payload as written, patches included, read back in pieces.
  std::vector<char> piece(std::min(kPiece, std::max<size_t>(payloadSize, 1)));
  uint32_t crc = 0;
  for (uint64_t at = 0; at < payloadSize;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, payloadSize - at));
    const ssize_t k = ::pread(fd, piece.data(), want, static_cast<off_t>(kTaskListHeaderSize + at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      fail("cannot read back");
      return false;
    }
    crc = Crc32(piece.data(), static_cast<size_t>(k), crc);
    at += static_cast<uint64_t>(k);
  }
  const std::string h = TaskListHeader(payloadSize, crc, taskCount);
  if (!WriteAllAt(fd, h.data(), h.size(), 0)) fail("cannot write");
  return ok;
}

// True when the task list file at path holds, byte for byte, the list just written to fd (only
// the time of the save may differ): the file on disk need not be replaced then. A save that
// finds nothing changed costs no write to the disk, and the exit of a large list is quick.
bool HoldsSameList(int fd, const std::string& path) {
  uint64_t size = 0;
  std::string error;
  const int old = OpenForReading(path, size, error, std::numeric_limits<size_t>::max());
  if (old < 0) return false;
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{old};
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size || size < kTaskListHeaderSize) return false;
  // The header first: a list that changed nearly always shows it in the payload's length or
  // checksum, and nothing more is read then.
  constexpr size_t kTimeAt = 24, kTimeEnd = 32;
  char a[kTaskListHeaderSize], b[kTaskListHeaderSize];
  if (!ReadAllAt(fd, a, sizeof a, 0) || !ReadAllAt(old, b, sizeof b, 0)) return false;
  if (std::memcmp(a, b, kTimeAt) != 0 || std::memcmp(a + kTimeEnd, b + kTimeEnd, sizeof a - kTimeEnd) != 0)
    return false;
  constexpr size_t kPiece = 1 << 20;
  std::vector<char> x(kPiece), y(kPiece);
  for (uint64_t at = kTaskListHeaderSize; at < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
    if (!ReadAllAt(fd, x.data(), n, at) || !ReadAllAt(old, y.data(), n, at)) return false;
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    at += n;
  }
  return true;
}

// Where a task list is read from: bytes in memory, or a file read piece by piece, so that a
// large list is never held as file bytes and as records at once. Next gives a reader over the
// next bytes (valid until the next call), named in messages by its place in the file.
class TImageSource {
 public:
  explicit TImageSource(uint64_t size) : size_(size) {}
  virtual ~TImageSource() = default;

  uint64_t Remaining() const { return size_ - pos_; }
  uint64_t Position() const { return pos_; }

  // A reader over the next n bytes; what names them in messages ("" for the file itself).
  TBinReader Next(uint64_t n, const std::string& what) {
    if (n > Remaining()) Fail("truncated " + (what.empty() ? std::string("file") : what), pos_);
    static const uint8_t nothing = 0;
    const uint8_t* p = n == 0 ? &nothing : Take(static_cast<size_t>(n));
    if (!p) Fail("the file changed while it was read", pos_);
    TBinReader r(p, static_cast<size_t>(n), what.empty() ? "task list" : "task list, " + what, pos_);
    pos_ += n;
    if (summing_) crc_ = Crc32(p, static_cast<size_t>(n), crc_);
    return r;
  }
  // The next n bytes (n within what is left) copied to to, for a reader that keeps them.
  void ReadInto(uint8_t* to, size_t n) {
    if (n > Remaining()) Fail("truncated file", pos_);
    if (n > 0 && !TakeInto(to, n)) Fail("the file changed while it was read", pos_);
    pos_ += n;
    if (summing_) crc_ = Crc32(to, n, crc_);
  }
  // From now on the CRC-32 of the bytes read is kept: each byte is read once, for both.
  virtual void SumFromHere() {
    summing_ = true;
    crc_ = 0;
  }
  // The CRC-32 of the bytes read since SumFromHere and of those not read yet; the position stays.
  virtual uint32_t CrcOfAll() { return CrcOfRest(crc_); }
  // The CRC-32 of the bytes not read yet, continuing crc; the position stays.
  virtual uint32_t CrcOfRest(uint32_t crc) = 0;

  [[noreturn]] static void Fail(const std::string& why, uint64_t at, const std::string& where = "task list") {
    throw ETaskListFormat(where + ": " + why + " at byte " + std::to_string(at));
  }

 protected:
  // The next n bytes (n within what is left), nullptr when they cannot be had.
  virtual const uint8_t* Take(size_t n) = 0;
  // The same bytes copied to to; false when they cannot be had.
  virtual bool TakeInto(uint8_t* to, size_t n) {
    const uint8_t* p = Take(n);
    if (p) std::memcpy(to, p, n);
    return p != nullptr;
  }
  uint64_t size_;
  uint64_t pos_ = 0;
  bool summing_ = false;
  uint32_t crc_ = 0;
};

class TMemorySource : public TImageSource {
 public:
  explicit TMemorySource(const std::string& bytes) : TImageSource(bytes.size()), bytes_(bytes) {}
  uint32_t CrcOfRest(uint32_t crc) override {
    return Crc32(bytes_.data() + pos_, static_cast<size_t>(Remaining()), crc);
  }

 private:
  const uint8_t* Take(size_t) override { return reinterpret_cast<const uint8_t*>(bytes_.data()) + pos_; }
  const std::string& bytes_;
};

class TFileSource : public TImageSource {
 public:
  TFileSource(int fd, uint64_t size) : TImageSource(size), fd_(fd) {}
  ~TFileSource() override {
    if (summer_.joinable()) summer_.join();
  }
  // The checksum of a file is summed by a thread of its own, which reads the file beside the
  // one that decodes it: a large list is checked in the time it takes to decode.
  void SumFromHere() override {
    if (summer_.joinable()) summer_.join();
    threadSums_ = true;  // Next leaves the summing to the thread
    summer_ = std::thread([this, from = pos_] {
      std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - from)));
      uint32_t crc = 0;
      for (uint64_t at = from; at < size_;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(block.size(), size_ - at));
        if (!ReadAt(block.data(), piece, at)) {
          summedTo_ = at;
          return;
        }
        crc = Crc32(block.data(), piece, crc);
        at += piece;
      }
      summedCrc_ = crc;
      summedTo_ = size_;
    });
  }
  uint32_t CrcOfAll() override {
    if (!threadSums_) return TImageSource::CrcOfAll();
    if (summer_.joinable()) summer_.join();
    if (summedTo_ != size_) Fail("the file changed while it was read", summedTo_);
    return summedCrc_;
  }
  uint32_t CrcOfRest(uint32_t crc) override {
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(kBlock, Remaining())));
    for (uint64_t at = pos_; at < size_;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(block.size(), size_ - at));
      if (!ReadAt(block.data(), piece, at)) Fail("the file changed while it was read", at);
      crc = Crc32(block.data(), piece, crc);
      at += piece;
    }
    return crc;
  }

 private:
  static constexpr size_t kBlock = 1 << 20;
  // False on a read error, or when the file shrank.
  bool ReadAt(uint8_t* p, size_t n, uint64_t at) const { return ReadAllAt(fd_, reinterpret_cast<char*>(p), n, at); }
  // Bytes are read ahead in blocks; a request larger than a block gets a buffer of its size.
  const uint8_t* Take(size_t n) override {
    if (end_ - begin_ < n) {
      if (begin_ > 0 && end_ > begin_) std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      // A block ahead, or what is left of a smaller file.
      const size_t want = std::max(n, static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - pos_)));
      if (buf_.size() < want) buf_.resize(want);
      const uint64_t fileAt = pos_ + end_;
      const size_t fill = static_cast<size_t>(std::min<uint64_t>(buf_.size() - end_, size_ - fileAt));
      if (!ReadAt(buf_.data() + end_, fill, fileAt)) return nullptr;
      end_ += fill;
    }
    const uint8_t* p = buf_.data() + begin_;
    begin_ += n;
    return p;
  }
  // What was read ahead, then the rest straight from the file.
  bool TakeInto(uint8_t* to, size_t n) override {
    const size_t ahead = std::min(n, end_ - begin_);
    std::memcpy(to, buf_.data() + begin_, ahead);
    begin_ += ahead;
    return ahead == n || ReadAt(to + ahead, n - ahead, pos_ + ahead);
  }
  int fd_;
  std::vector<uint8_t> buf_;
  size_t begin_ = 0, end_ = 0;  // the bytes of buf_ not taken yet
  // The summing thread; what it found, read once it has been joined.
  std::thread summer_;
  bool threadSums_ = false;
  uint32_t summedCrc_ = 0;
  uint64_t summedTo_ = 0;  // where its reading ended (the file's size when it read it all)
};

// Task records are decoded by a few threads at once. The reading thread cuts the TASK chunk into
// pieces of whole records (each record carries its length) and hands each piece to the next free
// decoder; every record has its place in the array by its number, so the list is the one a single
// thread would read. A failure is the one a single thread would meet first: that of the lowest
// record, or of the framing behind the last good record.

TTaskListDecoding taskListDecoding = DefaultTaskListDecoding();
std::mutex decodingMu;

TTaskListDecoding CurrentDecoding() {
  std::lock_guard<std::mutex> g(decodingMu);
  return taskListDecoding;
}

// Records of the TASK chunk that lie whole in one buffer.
struct TRecordPiece {
  std::unique_ptr<uint8_t[]> bytes;  // size bytes read, of room for capacity
  size_t size = 0, capacity = 0;
  uint64_t fileAt = 0;  // where bytes[0] stands in the file
  int32_t first = 0;    // the index (0-based) of its first record
  std::vector<std::pair<uint32_t, uint32_t>> records;  // offset in bytes and length of each
};

// A task as the store takes it: secrets in plain text, nothing running.
void MakeReadyForStore(DownTaskInfo& t) {
  t.Cookie = UnprotectFromFile(t.Cookie);
  t.AuthPassword = UnprotectFromFile(t.AuthPassword);
  t.ZipPassword = UnprotectFromFile(t.ZipPassword);
  SettleLoadedTask(t);
}

class TRecordDecoders {
 public:
  TRecordDecoders(TTaskArray& tasks, bool forStore, int threads) : tasks_(tasks), forStore_(forStore) {
    try {
      for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those started do the work (or, without any, the reader).
    }
  }
  ~TRecordDecoders() { Finish(); }

  // Decodes the piece, on a decoder thread when there are any (waiting while enough are queued).
  void Decode(std::unique_ptr<TRecordPiece> piece) {
    if (threads_.empty()) {
      if (!arena_) arena_.emplace();
      DecodePiece(*piece);
      GiveBack(std::move(piece));
      return;
    }
    std::unique_lock<std::mutex> g(mu_);
    roomCv_.wait(g, [&] { return queue_.size() < threads_.size() * 2; });
    queue_.push_back(std::move(piece));
    workCv_.notify_one();
  }
  // True when a record below index has failed: nothing behind it matters.
  bool FailedBefore(int32_t index) const { return firstFailed_.load(std::memory_order_relaxed) < index; }
  // Waits until every piece handed over is decoded (Failure then tells the lowest record's).
  void Finish() {
    {
      std::lock_guard<std::mutex> g(mu_);
      done_ = true;
    }
    workCv_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    arena_.reset();
  }
  std::exception_ptr Failure() const { return failure_; }
  // An empty piece with room for at least capacity bytes: one decoded before, when there is one.
  std::unique_ptr<TRecordPiece> NewPiece(size_t capacity) {
    std::unique_ptr<TRecordPiece> p;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (!spare_.empty()) {
        p = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!p) p = std::make_unique<TRecordPiece>();
    p->size = 0;
    p->records.clear();
    if (p->capacity < capacity) {
      p->bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
      p->capacity = capacity;
    }
    return p;
  }

 private:
  void Work() {
    TTextArena arena;  // the texts of the records, without one lock for all decoders
    for (;;) {
      std::unique_ptr<TRecordPiece> piece;
      {
        std::unique_lock<std::mutex> g(mu_);
        workCv_.wait(g, [&] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;
        piece = std::move(queue_.front());
        queue_.pop_front();
      }
      roomCv_.notify_one();
      DecodePiece(*piece);
      GiveBack(std::move(piece));
    }
  }
  void GiveBack(std::unique_ptr<TRecordPiece> piece) noexcept {
    std::lock_guard<std::mutex> g(mu_);
    try {
      spare_.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
      // Not kept for another piece, then.
    }
  }
  void DecodePiece(const TRecordPiece& piece) {
    for (size_t k = 0; k < piece.records.size(); ++k) {
      const int32_t index = piece.first + static_cast<int32_t>(k);
      if (FailedBefore(index)) return;
      try {
        const auto [offset, size] = piece.records[k];
        TBinReader tr(piece.bytes.get() + offset, size, "task list, TASK, task", piece.fileAt + offset);
        DownTaskInfo& t = tasks_.Unpublished(index);
        ReadRecord(tr, t);
        tr.ExpectEnd("a task");
        if (forStore_) MakeReadyForStore(t);
      } catch (...) {
        std::lock_guard<std::mutex> g(mu_);
        if (index < firstFailed_.load(std::memory_order_relaxed)) {
          firstFailed_.store(index, std::memory_order_relaxed);
          failure_ = std::current_exception();
        }
        return;
      }
    }
  }

  TTaskArray& tasks_;
  const bool forStore_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable workCv_, roomCv_;
  std::deque<std::unique_ptr<TRecordPiece>> queue_;
  std::vector<std::unique_ptr<TRecordPiece>> spare_;  // decoded, their room to be used again
  bool done_ = false;
  std::atomic<int32_t> firstFailed_{std::numeric_limits<int32_t>::max()};
  std::exception_ptr failure_;  // of the record firstFailed_, written under mu_
  std::optional<TTextArena> arena_;  // of the reading thread, when it decodes
};

// The TASK chunk of len bytes: the count, then each task as a length and its record.
void DecodeTasks(TImageSource& src, uint64_t len, TTaskListImage& img) {
  const uint64_t countAt = src.Position();
  if (len < 4) TImageSource::Fail("truncated integer", countAt, "task list, TASK");
  const int32_t n = src.Next(4, "TASK").I32();
  if (n < 0) TImageSource::Fail("negative count of tasks", countAt, "task list, TASK");
  if (static_cast<uint64_t>(n) > (len - 4) / MinTaskBytes())
    TImageSource::Fail("count of tasks larger than the file", countAt, "task list, TASK");
  img.Tasks->Clear();

  const TTaskListDecoding how = CurrentDecoding();
  const size_t pieceBytes = std::max<size_t>(how.PieceBytes, 1);
  uint64_t unread = len - 4;  // bytes of the chunk not read yet
  int threads = how.Threads;
  if (unread < 2 * pieceBytes) threads = 0;  // a small list is read before threads would start
  TRecordDecoders decoders(*img.Tasks, img.ForStore, threads);

  // The piece being filled: its bytes from at on are not framed yet.
  auto piece = decoders.NewPiece(0);
  piece->fileAt = src.Position();
  size_t at = 0;
  // Makes at least need bytes from at on lie in the piece (they are within the chunk): the
  // records framed so far go to a decoder, the bytes behind them start the next piece.
  auto have = [&](size_t need) {
    const size_t held = piece->size - at;
    if (held >= need) return;
    // A piece of pieceBytes, or of the one record that needs more: the room of a piece decoded
    // before then serves again.
    const size_t more =
        static_cast<size_t>(std::min<uint64_t>(unread, std::max({need, pieceBytes, held}) - held));
    auto next = decoders.NewPiece(held + more);
    next->fileAt = piece->fileAt + at;
    next->first = piece->first + static_cast<int32_t>(piece->records.size());
    if (held > 0) std::memcpy(next->bytes.get(), piece->bytes.get() + at, held);
    src.ReadInto(next->bytes.get() + held, more);
    next->size = held + more;
    unread -= more;
    if (!piece->records.empty()) decoders.Decode(std::move(piece));
    piece = std::move(next);
    at = 0;
  };
  std::exception_ptr framing;
  try {
    for (int32_t i = 0; i < n && !decoders.FailedBefore(i); ++i) {
      const uint64_t recordAt = piece->fileAt + at;
      if (piece->size - at + unread < 4) TImageSource::Fail("truncated integer", recordAt, "task list, TASK");
      have(4);
      const uint32_t size = TBinReader(piece->bytes.get() + at, 4).U32();
      if (size > piece->size - at - 4 + unread)
        TImageSource::Fail("truncated task", recordAt, "task list, TASK");
      have(4 + size_t{size});
      piece->records.emplace_back(static_cast<uint32_t>(at + 4), size);
      at += 4 + size_t{size};
    }
    if (!decoders.FailedBefore(n)) {
      const uint64_t trailing = piece->size - at + unread;
      if (trailing > 0)
        TImageSource::Fail(std::to_string(trailing) + " unexpected bytes after a chunk", piece->fileAt + at,
                           "task list, TASK");
    }
  } catch (...) {
    framing = std::current_exception();
  }
  // The records framed before the place where framing ended are decoded in any case: a failure
  // among them comes first.
  if (piece && !piece->records.empty()) decoders.Decode(std::move(piece));
  decoders.Finish();
  // A record's failure lies before the place where framing stopped.
  if (decoders.Failure()) std::rethrow_exception(decoders.Failure());
  if (framing) std::rethrow_exception(framing);
  img.Tasks->Publish(n);
}

void DecodeTaskSection(TImageSource& src, TTaskListImage& img) {
  src.Next(4, "").ExpectTag(".TSK");
  for (;;) {
    if (src.Remaining() < 8) TImageSource::Fail("truncated task section", src.Position());
    TBinReader head = src.Next(8, "");
    const uint32_t t = head.U32();
    const uint32_t len = head.U32();
    const char tag[5] = {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8),
                         static_cast<char>(t), 0};
    if (len > src.Remaining()) TImageSource::Fail(std::string("truncated ") + tag, src.Position() - 4);
    if (t == Tag32("TASK")) {
      DecodeTasks(src, len, img);
      continue;
    }
    TBinReader c = src.Next(len, tag);
    if (t == Tag32("END.")) {
      c.ExpectEnd("the task section");
      return;
    }
    if (t == Tag32("CATS")) {
      img.Categories = ReadRecords<VKFileCategory>(c, "categories");
      img.HaveCategories = true;
    } else if (t == Tag32("ELOG")) {
      img.Events = ReadRecords<THistoryInfo>(c, "event log");
    } else if (t == Tag32("QUEU")) {
      img.QueueTaskIds = ReadInts(c, "queued tasks");
    } else if (t == Tag32("SITE")) {
      img.Sites = ReadRecords<TVKSiteInfo>(c, "sites");
    } else if (t == Tag32("FHIS")) {
      img.FolderHistory = ReadStrings(c, "folders");
    } else if (t == Tag32("UHIS")) {
      img.UrlHistory = ReadStrings(c, "URLs");
      for (std::string& u : img.UrlHistory) u = UnprotectUrlFromFile(u);
    } else {
      continue;  // a chunk of a later layout: skipped whole
    }
    c.ExpectEnd("a chunk");
  }
}

void DecodeImage(TImageSource& src, TTaskListImage& img, bool verifyChecksum) {
  const uint64_t total = src.Remaining();
  const char* const notOurs = "not a task list file (the magic \".QRX\" is missing)";
  if (total < 4) TImageSource::Fail(notOurs, 0);
  TBinReader h = src.Next(std::min<uint64_t>(total, kTaskListHeaderSize), "header");
  if (h.U32() != Tag32(".QRX")) TImageSource::Fail(notOurs, 0);
  if (total < kTaskListHeaderSize) TImageSource::Fail("truncated header", 0);
  img.Version = h.I32();
  if (img.Version > kTaskListVersion)
    TImageSource::Fail("written by a newer version of the program (format " + std::to_string(img.Version) +
                           "; this program reads up to " + std::to_string(kTaskListVersion) + ")",
                       kTaskListHeaderSize);
  if (img.Version < kOldestTaskListVersion)
    TImageSource::Fail("format " + std::to_string(img.Version) + " is too old to be read", kTaskListHeaderSize);
  if (h.U32() != kTaskListHeaderSize) TImageSource::Fail("unknown header layout", kTaskListHeaderSize);
  int64_t payloadLength = h.I64();
  uint32_t crc = h.U32();
  if (payloadLength < 0 || static_cast<uint64_t>(payloadLength) != src.Remaining())
    TImageSource::Fail("truncated or extended file (the header gives " + std::to_string(payloadLength) +
                           " bytes of data, the file holds " + std::to_string(src.Remaining()) + ")",
                       kTaskListHeaderSize);
  // The checksum is summed while the payload is read. A damaged file is refused as damaged,
  // also when the damage has already stopped the reading (the rest is summed then).
  auto damaged = [] { TImageSource::Fail("damaged file (checksum mismatch)", kTaskListHeaderSize); };
  if (verifyChecksum) src.SumFromHere();
  try {
    DecodeTaskSection(src, img);
    TBinReader rest = src.Next(src.Remaining(), "");
    img.LiveBroadcasts = ReadLiveBroadcastSection(rest, img.Version);
    img.RssFeeds = ReadRssSection(rest);
    rest.ExpectEnd("the RSS section");
  } catch (const ETaskListFormat&) {
    if (verifyChecksum && src.CrcOfAll() != crc) damaged();
    throw;
  }
  if (verifyChecksum && src.CrcOfAll() != crc) damaged();
}

int TaskIndexOfIdIn(const std::unordered_map<int32_t, int>& byId, int32_t id) {
  auto it = byId.find(id);
  return it == byId.end() ? 0 : it->second;
}

// Puts a decoded image into the store. The store's arrays are replaced as a whole.
void CommitImage(TTaskListImage&& img) {
  std::unordered_map<int32_t, int> indexOfId;
  indexOfId.reserve(static_cast<size_t>(img.Tasks->Count()));
  int index = 0;
  for (DownTaskInfo& t : *img.Tasks) {
    indexOfId.emplace(t.TaskId, ++index);  // the first task of an id wins, as TaskIndexById finds it
  }
  // The loaded records take the place of the old ones, which go with the image.
  Tasks.Swap(*img.Tasks);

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

TTaskListDecoding DefaultTaskListDecoding() {
  const unsigned cores = std::thread::hardware_concurrency();
  return {static_cast<int>(std::clamp(cores, 1u, 8u)), size_t(1) << 20};
}

void SetTaskListDecoding(const TTaskListDecoding& how) {
  std::lock_guard<std::mutex> g(decodingMu);
  taskListDecoding = how;
}

std::string EncodeTaskList() {
  // The payload is written behind the header's place, and the header over that place once the
  // payload is known: the file's bytes are built once, in one buffer.
  uint32_t taskCount = 0;
  std::string b(kTaskListHeaderSize, '\0');
  b.reserve(kTaskListHeaderSize + std::max(lastPayloadSize.load() + lastPayloadSize.load() / 8,
                                           static_cast<size_t>(TaskCount) * 1024) + 4096);
  {
    TBinWriter w(b);
    WriteTaskListPayload(w, taskCount, {});
  }
  const size_t payloadSize = b.size() - kTaskListHeaderSize;
  b.replace(0, kTaskListHeaderSize,
            TaskListHeader(payloadSize, Crc32(b.data() + kTaskListHeaderSize, payloadSize), taskCount));
  return b;
}

bool CheckTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum) {
  try {
    TTaskListImage img;
    TMemorySource src(bytes);
    DecodeImage(src, img, verifyChecksum);
    return true;
  } catch (const ETaskListFormat& e) {
    error = e.what();
    return false;
  }
}

namespace {

bool ApplyFrom(TImageSource& src, std::string& error, bool verifyChecksum) {
  TTaskListImage img;
  img.ForStore = true;
  try {
    DecodeImage(src, img, verifyChecksum);
  } catch (const ETaskListFormat& e) {
    error = e.what();
    return false;
  }
  CommitImage(std::move(img));
  return true;
}

}  // namespace

bool ApplyTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum) {
  TMemorySource src(bytes);
  return ApplyFrom(src, error, verifyChecksum);
}

}  // namespace tasklist

namespace {

// Reads one file into the store; false with the reason when it is missing or unreadable.
bool TryLoad(const std::string& path, std::string& error) {
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, error);
  if (fd < 0) return false;
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{fd};
  TFileSource src(fd, size);
  return ApplyFrom(src, error, true);
}

}  // namespace

bool LoadTaskList(const std::string& fileName) {
  const std::string bak = fileName + ".bak";
  const bool haveMain = tasklist::FileExists(fileName);
  const bool haveBak = tasklist::FileExists(bak);
  if (!haveMain && !haveBak) return false;

  // What became of an unreadable file, as the message tells it: set aside as ".bad", or, when
  // that rename failed, left where it is (never a rename that did not happen).
  auto keptText = [](const std::string& path, bool moved, const std::string& moveError) {
    return moved ? "it was kept as " + path + ".bad"
                 : "it could not be set aside as " + path + ".bad (" + moveError + ") and was left as it is";
  };
  std::string mainError, bakError, mainMoveError, bakMoveError;
  bool mainMoved = false;
  if (haveMain) {
    if (TryLoad(fileName, mainError)) return true;
    // Keep the unreadable file for the user; the next save must not rotate it into ".bak".
    mainMoved = MoveFileOver(fileName, fileName + ".bad", mainMoveError);
  }
  if (haveBak && TryLoad(bak, bakError)) {
    if (haveMain) {
      std::string kept = keptText(fileName, mainMoved, mainMoveError);
      kept[0] = 'I';
      Notify("The task list file " + fileName + " could not be read (" + mainError + "). " + kept +
             ", and the tasks were restored from " + bak + ".");
    } else {
      Notify("The task list file " + fileName + " was missing; the tasks were restored from " + bak + ".");
    }
    return true;
  }

  std::string message = "The task list file " + fileName + " could not be read";
  if (haveMain) message += " (" + mainError + "); " + keptText(fileName, mainMoved, mainMoveError);
  if (haveBak) {
    const bool bakMoved = MoveFileOver(bak, bak + ".bad", bakMoveError);
    message += std::string(haveMain ? ", and" : ";") + " its backup could not be read either (" + bakError + "); " +
               keptText(bak, bakMoved, bakMoveError);
  }
  message += ". The program starts with an empty task list.";
  Notify(message);
  return false;
}

bool SaveTaskList(const std::string& fileName, bool flag) {
  (void)flag;  // every save keeps the previous file as ".bak"
  // The list is written while EngineLock is held (the records do not change under it); the
  // flush to the disk and the renames come after it is left.
  bool busy = false;
  std::string error;
  ForgetFormsOfAnotherStore();
  const bool saved = ReplaceFileSafely(
      fileName,
      [&](int fd, std::string& writeError) {
        if (!TakeEngineLock()) {
          busy = true;
          return false;
        }
        struct TLeave {
          ~TLeave() { EngineLock.Leave(); }
        } leave;
        // Connection threads append to the logs under the log lock alone.
        auto logs = LockConnLogs();
        return WriteTaskListTo(fd, fileName + ".tmp", writeError);
      },
      error, [&](int fd) { return HoldsSameList(fd, fileName); });
  if (!saved) {
    SavePending = 1;  // busy connection threads, or a failure: the next save round writes it
    if (!busy && !saveFailureShown) {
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
