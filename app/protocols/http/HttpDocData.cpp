// The reply body of an HTTP download: blocks written at the connection's range position (the
// engine's range take-over decides where a connection goes on when its range is done), endless replies
// appended to the partial file, and SHOUTcast streams with ICY metadata split into tracks.
#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/HttpPaneHooks.h"
#include "app/protocols/http/HttpProt.h"
#include "app/protocols/http/IcyTracks.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

namespace {

int32_t PercentOf(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  const double p = static_cast<double>(done) / static_cast<double>(total) * 100.0;
  return static_cast<int32_t>(std::min(100.0, p));
}

}  // namespace

void THttpDownload::OnHttpDocData(const uint8_t* buffer, int64_t len) {
  if (ProgramExiting || len <= 0) return;
  DownTaskInfo& t = T();
  if (t.HttpStreaming == 1 || t.State != tsRunning) return;
  if (ConnState() != csRunning) {
    // Stopped, failed or left without a range by another thread: the data of this request is not
    // wanted. Ending it here, on the client's own thread, takes effect at once, also while the
    // server keeps the socket busy.
    if (ConnState() != csConnecting) AbortRequest();
    return;
  }

  const bool icyMode = t.StreamKind == skShoutcast && t.IcyReply != 0 && IcyMetaIntUsable(t.IcyMetaInt);
  if (icyMode) {
    TotalBytesReceived += len;
    t.FileSize += len;
    t.DownloadedSize += len;
  }

  if (t.ResumeSupported == 0 && t.ContentLength == -1) {
    EndlessBlock(buffer, len, icyMode);
  } else {
    RangedBlock(buffer, len);
  }
  if (icyMode) ShowTrackSize();
}

// The split-track pane hears of the recorded track's size only when the text it shows changes:
// most blocks of a large track leave it as it was, and each notice is a call on the main thread.
void THttpDownload::ShowTrackSize() {
  DownTaskInfo& t = T();
  TSplitTrackRow row;
  {
    TLockGuard g(EngineLock);
    if (t.Mp3TrackCount <= 0) return;
    const TMP3StreamingLocalInfo& last = t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)];
    std::string text = TrackSizeText(static_cast<uint32_t>(last.TrackSize));
    if (t.Mp3TrackCount == ShownSizeTrack && text == ShownSizeText) return;
    row = SplitTrackRow(TaskIndex, t, t.Mp3TrackCount);
    ShownSizeTrack = t.Mp3TrackCount;
    ShownSizeText = std::move(text);
  }
  NotifyTrackSizeChanged(row);
}

void THttpDownload::EndlessBlock(const uint8_t* data, int64_t len, bool icyMode) {
  DownTaskInfo& t = T();
  try {
    if (Th.StreamFileOpened == 0) {
      Th.StreamFileOpened = 1;
      TLockGuard g(EngineLock);
      t.AddedTime = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
      delete t.LocalStream;
      t.LocalStream = nullptr;
      t.LocalStream = new TFileStream(t.LocalFile + ".sv@", fmCreate);
    }
    Conn().LastTick = GetTickCount64();
    if (!icyMode) {
      TotalBytesReceived += len;
      t.FileSize += len;
      t.DownloadedSize += len;
    }
    t.Percent = PercentOf(t.DownloadedSize, t.FileSize);
    t.AllocatedSize = t.FileSize.Load();
    if (!t.LocalStream) {
      SetConnState(csStopped);
      AbortRequest();
      return;
    }
    if (!icyMode) {
      t.LocalStream->WriteBuffer(data, len);
    } else {
      TIcyTaskSink sink(TaskIndex);
      Icy.Feed(data, static_cast<size_t>(len), t.IcyMetaInt, sink);
    }
  } catch (const std::exception& e) {
    Log(4, RecordingErrorText(t.DownloadedSize, e.what()));
    SetConnState(csStopped);
    AbortRequest();
  }
}

namespace {

// The owner of a range that another connection continued into keeps its upper part: its request
// (if any) asked for the old start, so it is given up and made again from the new one, at once.
// Done here, under the lock right after the state was changed, rather than later from the main
// thread, so that the abort cannot reach a request the other connection made after it saw its
// new state (between two requests the abort is kept for its next client, which it forgets when
// it sees RangeMoved).
void HttpOwnerRangeMoved(DownTaskInfo& t, int owner) {
  SavePellDownLog* o = ConnectionRecord(t, owner);
  if (!o) return;
  o->ConnState = csFailed;
  o->RangeMoved = 1;
  WakeTaskConnection(t, owner);
}

// Every block is written under EngineLock after the connection's state was checked, and a reply
// must start where the range does: a receiving owner's range may be cut.
constexpr TRangeTakeOverRules kHttpTakeOver{true, HttpOwnerRangeMoved};

}  // namespace

void THttpDownload::RangedBlock(const uint8_t* data, int64_t len) {
  DownTaskInfo& t = T();
  SavePellDownLog& conn = Conn();
  {
    TLockGuard g(EngineLock);
    // Checked again under the lock: another connection may have taken this range over (and moved
    // its start) since the block arrived; its bytes then belong to nobody.
    if (ConnState() != csRunning) return;
    int64_t at = RangeWritePosition(t, ConnectionNo);
    if (at < 0) return;
    if (!t.LocalStream) {
      SetConnState(csFailed);
      AbortRequest();
      return;
    }
    conn.LastTick = GetTickCount64();
    if (!t.ZipMemberName.empty()) at -= t.ClipStartMs - 1;
    const bool written = t.LocalStream->Seek(at, soBeginning) == at && t.LocalStream->Write(data, len) == len;
    if (!written) {
      // A full disk or a failed write: nothing of the block counts as received. Asking again
      // would only fail again until the user frees space, so the connection stops and says why;
      // what was committed stays, and a start resumes from it.
      const std::string why = t.LocalStream->LastErrorText();
      Log(4, "Failed to write to the local file at " + IntToStr(at) + (why.empty() ? "" : ": " + why));
      SetConnState(csStopped);
      AbortRequest();
      return;
    }
    TotalBytesReceived += len;
    if (CommitRangeBytes(Th, len, kHttpTakeOver) != TRangeCommit::kRangeDone) return;
  }
  // Nothing adjoins: this request is over, and the connection asks for another range.
  AbortRequest();
  TakeNextRange(Th);
}
