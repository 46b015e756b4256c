// The reply body of an HTTP download: blocks written at the connection's range position (and the
// take-over of neighbouring or slower ranges when the own range is done), endless replies
// appended to the partial file, and SHOUTcast streams with ICY metadata split into tracks.
#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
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

int64_t TargetOf(const DownTaskInfo& t) {
  return !t.ZipMemberName.empty() ? t.ClipEndMs - t.ClipStartMs + 1 : t.FileSize.Load();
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
    if (t.Mp3TrackCount > 0) {
      // The pane is told only when the size it shows changes: most blocks of a large track leave
      // the text as it was, and each notice is a call on the main thread.
      TSplitTrackRow row;
      bool changed = false;
      {
        TLockGuard g(EngineLock);
        TMP3StreamingLocalInfo& last = t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)];
        if (t.Mp3TrackCount > 1)
          last.TrackSize += static_cast<int32_t>(len);
        else
          last.TrackSize = static_cast<int32_t>(static_cast<uint32_t>(t.FileSize.Load()));
        std::string text = TrackSizeText(static_cast<uint32_t>(last.TrackSize));
        changed = t.Mp3TrackCount != ShownSizeTrack || text != ShownSizeText;
        if (changed) {
          row = SplitTrackRow(TaskIndex, t, t.Mp3TrackCount);
          ShownSizeTrack = t.Mp3TrackCount;
          ShownSizeText = std::move(text);
        }
      }
      if (changed) NotifyTrackSizeChanged(row);
    }
  }

  if (t.ResumeSupported == 0 && t.ContentLength == -1) {
    EndlessBlock(buffer, len, icyMode);
  } else {
    RangedBlock(buffer, len);
  }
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
    Log(4, "Error Occured, Recorded Data Size: " + IntToStr(t.DownloadedSize) + " (" + e.what() + ")");
    SetConnState(csStopped);
    AbortRequest();
  }
}

void THttpDownload::RangedBlock(const uint8_t* data, int64_t len) {
  DownTaskInfo& t = T();
  SavePellDownLog& conn = Conn();
  bool takeNext = false;
  int i = -1;
  {
    TLockGuard g(EngineLock);
    // Checked again under the lock: another connection may have taken this range over (and moved
    // its start) since the block arrived; its bytes then belong to nobody.
    if (ConnState() != csRunning) return;
    i = conn.RangeNo - 1;
    if (i < 0 || i >= RangeTableCount(t.Ranges, t.RangeCount)) return;
    TRangeInfo& r = t.Ranges[static_cast<size_t>(i)];
    if (r.RangeStart > r.RangeEnd) return;
    if (!t.LocalStream) {
      SetConnState(csFailed);
      AbortRequest();
      return;
    }
    conn.LastTick = GetTickCount64();
    int64_t at = r.RangeStart + r.RangeReceived;
    if (!t.ZipMemberName.empty()) at -= t.ClipStartMs - 1;
    const bool written = t.LocalStream->Seek(at, soBeginning) == at && t.LocalStream->Write(data, len) == len;
    if (!written) {
      // A full disk or a failed write: nothing of the block counts as received; the connection
      // fails and fetches the range again from what was committed.
      Log(4, "Failed to write to the local file at " + IntToStr(at));
      SetConnState(csFailed);
      AbortRequest();
      return;
    }
    TotalBytesReceived += len;
    const int64_t total = TargetOf(t);
    const int64_t rangeLength = r.RangeEnd - r.RangeStart + 1;
    if (r.RangeReceived + len < rangeLength) {
      t.DownloadedSize += len;
      r.RangeReceived += len;
      t.Percent = PercentOf(t.DownloadedSize, total);
      return;
    }
    int64_t excess = r.RangeReceived + len - rangeLength;
    t.DownloadedSize += len - excess;
    const int64_t oldEnd = r.RangeEnd;
    r.RangeStart = r.RangeEnd + 1;
    r.RangeReceived = 0;

    // Continue into the range right after, when nobody has received anything of it yet. The
    // excess bytes already written are its first bytes; a block may run over more than one such
    // range when ranges are smaller than a block: each range it covers whole is finished here
    // (its connection has nothing left to fetch), and only the bytes inside a range are counted.
    const int count = RangeTableCount(t.Ranges, t.RangeCount);
    auto successorOf = [&](int64_t end) {
      for (int k = 0; k < count; ++k) {
        const TRangeInfo& n = t.Ranges[static_cast<size_t>(k)];
        if (k != i && n.RangeStart <= n.RangeEnd && n.RangeReceived == 0 && n.RangeStart == end + 1) return k;
      }
      return -1;
    };
    int j = successorOf(oldEnd);
    int64_t end = oldEnd;
    while (j >= 0 && excess > 0) {
      TRangeInfo& n = t.Ranges[static_cast<size_t>(j)];
      const int64_t size = n.RangeEnd - n.RangeStart + 1;
      if (excess < size) break;
      t.DownloadedSize += size;
      excess -= size;
      n.RangeStart = n.RangeEnd + 1;
      end = n.RangeEnd;
      StopOwnerLocked(n.RangeOwner);
      SavePending = 1;
      j = successorOf(end);
    }
    t.Percent = PercentOf(t.DownloadedSize, total);
    if (j >= 0) {
      TRangeInfo& n = t.Ranges[static_cast<size_t>(j)];
      t.DownloadedSize += excess;
      n.RangeStart += excess;
      t.Percent = PercentOf(t.DownloadedSize, total);
      const int64_t rest = n.RangeEnd - n.RangeStart + 1;
      const int owner = n.RangeOwner;
      SavePellDownLog* o = OtherConn(owner);
      // A stopped owner fetches nothing any more: its range is taken whole, whatever its size.
      if (rest <= TakeOverBlockBytes() || (o && o->ConnState == csStopped)) {
        conn.RangeNo = j + 1;
        n.RangeOwner = ConnectionNo;
        StopOwnerLocked(owner);
      } else {
        // Halved from where it now starts: the excess is part of this connection's half, and
        // the other half begins after every byte counted here.
        TRangeInfo& mine = t.Ranges[static_cast<size_t>(i)];
        mine.RangeStart = n.RangeStart;
        mine.RangeEnd = n.RangeStart + rest / 2 - 1;
        mine.RangeState = 0;
        n.RangeStart = mine.RangeEnd + 1;
        // The owner's request (if any) asked for the old start: it is given up and made again
        // from the new one, at once.
        if (o) {
          o->ConnState = csFailed;
          o->RangeMoved = 1;
          WakeOwnerLocked(owner);
        }
      }
      SavePending = 1;
    } else {
      takeNext = true;
    }
  }
  if (takeNext) TakeNextRange(i);
}

void THttpDownload::TakeNextRange(int i) {
  DownTaskInfo& t = T();
  {
    TLockGuard g(EngineLock);
    t.Ranges[static_cast<size_t>(i)].RangeState = 2;
  }
  AbortRequest();
  TLockGuard g(EngineLock);
  const int count = RangeTableCount(t.Ranges, t.RangeCount);
  TRangeInfo& mine = t.Ranges[static_cast<size_t>(i)];
  // Stopped meanwhile (by the user): no other range is taken.
  if (ConnState() == csStopped) return;
  for (int k = 0; k < count; ++k) {
    TRangeInfo& n = t.Ranges[static_cast<size_t>(k)];
    if (k != i && n.RangeStart <= n.RangeEnd && n.RangeOwner == 0) {
      // An unowned range, taken whole.
      mine.RangeStart = n.RangeStart;
      mine.RangeEnd = n.RangeEnd;
      mine.RangeReceived = 0;
      mine.RangeState = 0;
      n.RangeStart = n.RangeEnd + 1;
      Th.NextRangePending = 1;
      SetConnState(csDone);
      SavePending = 1;
      return;
    }
  }
  int best = -1;
  int64_t bestLeft = int64_t(MinDataBlock) * 1024;
  for (int k = 0; k < count; ++k) {
    const TRangeInfo& n = t.Ranges[static_cast<size_t>(k)];
    if (k == i || n.RangeStart > n.RangeEnd || n.RangeOwner == 0) continue;
    const int64_t left = n.RangeEnd - n.RangeStart + 1 - n.RangeReceived;
    if (left > bestLeft) {
      bestLeft = left;
      best = k;
    }
  }
  if (best >= 0) {
    // The second half of the slowest connection's rest.
    TRangeInfo& n = t.Ranges[static_cast<size_t>(best)];
    const int64_t half = bestLeft / 2;
    mine.RangeStart = n.RangeStart + n.RangeReceived + half;
    mine.RangeEnd = n.RangeEnd;
    mine.RangeReceived = 0;
    mine.RangeState = 0;
    n.RangeEnd = mine.RangeStart - 1;
    Th.NextRangePending = 1;
    SetConnState(csDone);
    SavePending = 1;
    return;
  }
  mine.RangeState = 2;
  SetConnState(csDone);
}

SavePellDownLog* THttpDownload::OtherConn(int c) {
  DownTaskInfo& t = T();
  return c >= 1 && c <= static_cast<int>(t.ConnLogs.size()) && c != ConnectionNo ? &t.ConnLogs[static_cast<size_t>(c - 1)]
                                                                                 : nullptr;
}

void THttpDownload::StopOwnerLocked(int c) {
  if (OtherConn(c)) StopTaskConnection(T(), c);
}

void THttpDownload::WakeOwnerLocked(int c) {
  // Done here, under the lock right after the other connection's state was changed, rather than
  // later from the main thread, so that the abort cannot reach a request the other connection
  // made after it saw its new state (between two requests the abort is kept for its next client,
  // which it forgets when it sees RangeMoved).
  if (OtherConn(c)) WakeTaskConnection(T(), c);
}
