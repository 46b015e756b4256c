/*
 * Holds what the Windows Media sessions share for one connection: packet recording, the wait for
 * the first reply and the settling of an attempt. Packets gather in Pending through QueuePacket,
 * and FlushPackets writes them out or puts the file and the range's counters back to the block's
 * start. A step ends through EndStep, which stores the state and quits the message loop;
 * SettleAttempt turns that state into another range, a retry or the end.
 */
#include "app/protocols/wms/WmsConnection.h"

#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

TWmsConnection::TWmsConnection(TDelvorThread& th) : Thread(th) {
  TLockGuard g(EngineLock);
  if (ValidTaskIndex(th.TaskIndex)) Limit = RecordLimitOf(Task());
}

// The finished attempt's time joins the running total before it is cleared: 4000 ms earlier and
// 1500 ms now give 5500 and 0.
void TWmsConnection::ResetTimeBases() {
  Bases = TAsfTimeBases{};
  EarlierAttemptsMs += AttemptMs;
  AttemptMs = 0;
}

namespace {

TRangeInfo* BlockRange(DownTaskInfo& t, const TPacketBlock& b) {
  std::vector<TRangeInfo>& table = b.Set == 2 ? t.Ranges2 : t.Ranges;
  const int n = RangeTableCount(table, b.Set == 2 ? t.RangeCount2 : t.RangeCount);
  return b.Range >= 0 && b.Range < n ? &table[static_cast<size_t>(b.Range)] : nullptr;
}

}  // namespace

TFlushFullBlock::~TFlushFullBlock() { C.FlushPackets(true); }

// Returns the packet's copy inside the block, or null when the previous file's block could not be
// written. The pointer holds only until the block next grows or is flushed. A packet shorter than
// size is padded with zeros: n = 1400 and size = 1500 add 100 zero bytes.
uint8_t* TWmsConnection::QueuePacket(TStream* out, int r, int set, const uint8_t* p, size_t n, size_t size) {
  size = std::max(size, n);
  if (Pending.Out != out && !Pending.Bytes.empty() && !FlushPackets()) return nullptr;
  if (Pending.Bytes.empty()) {
    // A new block: what the file and its range hold before it.
    Pending.Out = out;
    Pending.Range = r;
    Pending.Set = set;
    Pending.StartPosition = out->Position();
    DownTaskInfo& t = Task();
    if (TRangeInfo* range = BlockRange(t, Pending)) {
      // These counts must not yet include the packet being queued, since a failed write restores
      // them.
      Pending.RangePackets = range->RangePackets;
      Pending.RangeReceived = range->RangeReceived;
      const int part = range->RangeFlag;
      Pending.PartPackets =
          part >= 1 && part <= static_cast<int>(t.PacketSegments.size()) ? t.PacketSegments[part - 1].PartPacketCount : 0;
    }
    if (Pending.Bytes.capacity() < kPacketBlockBytes + size) Pending.Bytes.reserve(kPacketBlockBytes + size);
  }
  const size_t at = Pending.Bytes.size();
  Pending.Bytes.insert(Pending.Bytes.end(), p, p + n);
  Pending.Bytes.resize(at + size);
  return Pending.Bytes.data() + at;
}

bool TWmsConnection::FlushPackets(bool whenFull) {
  if (Pending.Bytes.empty() || (whenFull && Pending.Bytes.size() < kPacketBlockBytes)) return true;
  const int64_t size = static_cast<int64_t>(Pending.Bytes.size());
  bool ok = false;
  try {
    ok = Pending.Out->Write(Pending.Bytes.data(), size) == size;
  } catch (const EStreamError&) {
    ok = false;
  }
  // The block is dropped even when the write failed, so a later flush cannot write packets that
  // the rollback below has uncounted.
  Pending.Bytes.clear();
  if (ok) return true;
  {
    TLockGuard g(EngineLock);
    DownTaskInfo& t = Task();
    if (TRangeInfo* range = BlockRange(t, Pending)) {
      range->RangePackets = Pending.RangePackets;
      range->RangeReceived = Pending.RangeReceived;
      const int part = range->RangeFlag;
      if (part >= 1 && part <= static_cast<int>(t.PacketSegments.size()))
        t.PacketSegments[part - 1].PartPacketCount = Pending.PartPackets;
    }
    try {
      // The write may have stopped partway. With a block begun at 64000 and 10000 bytes written,
      // the file is cut back to 64000 so that it agrees with the restored counters.
      Pending.Out->SetSize(Pending.StartPosition);
      Pending.Out->Seek(Pending.StartPosition, soBeginning);
    } catch (const EStreamError&) {
    }
  }
  EndStep(csFailed, "Write error, disk full?");
  return false;
}
TWmsConnection::~TWmsConnection() {
  // The window's handler captures this object, so the window must not outlive it.
  if (replyTimer_) DeallocateHWnd(replyTimer_);
}

// Starts the deadline for the first reply, or does nothing once a reply has been seen. A repeated
// call keeps the window and restarts the same timer.
void TWmsConnection::ExpectFirstReply() {
  if (ReplySeen) return;
  FirstRequest = 1;
  if (!replyTimer_) {
    replyTimer_ = AllocateHWnd([this](HWND h, UINT msg, WPARAM id, LPARAM) -> LRESULT {
      if (msg != WM_TIMER) return 0;
      KillTimer(h, id);
      // A WM_TIMER already queued survives KillTimer, so the reply and the state are checked again
      // here.
      if (!ReplySeen && ConnState() == csRunning)
        Refuse("No reply from the server within " + IntToStr(static_cast<int64_t>(kFirstReplyMs / 1000)) +
               " seconds: it does not speak this protocol");
      return 0;
    });
  }
  SetTimer(replyTimer_, 1, kFirstReplyMs);
}

void TWmsConnection::NoteReply() {
  if (ReplySeen) return;
  ReplySeen = 1;
  if (replyTimer_) KillTimer(replyTimer_, 1);
}

void TWmsConnection::Refuse(const std::string& why) {
  Refused = TRefusal::kHandshake;
  EndStep(csFailed, why);
}

// A refusal counts only until some transport has worked; after that it is an ordinary failure,
// which SettleAttempt may retry.
TRefusal TWmsConnection::RefusedTransport() const {
  return Task().UsedProtocolVariant == 0 ? Refused : TRefusal::kNone;
}

void TWmsConnection::ResetReplies() {
  FirstRequest = 0;
  ReplySeen = 0;
  Refused = TRefusal::kNone;
  if (replyTimer_) KillTimer(replyTimer_, 1);
}

DownTaskInfo& TWmsConnection::Task() const { return ::Task(Thread.TaskIndex); }

SavePellDownLog* TWmsConnection::Conn() const {
  DownTaskInfo& t = Task();
  const int n = Thread.ConnectionNo;
  if (n < 1 || n > static_cast<int>(t.ConnLogs.size())) return nullptr;
  return &t.ConnLogs[n - 1];
}

void TWmsConnection::SetConnState(int32_t state) const {
  if (SavePellDownLog* c = Conn()) c->ConnState = state;
}

int32_t TWmsConnection::ConnState() const {
  const SavePellDownLog* c = Conn();
  return c ? c->ConnState.Load() : csStopped;
}

void TWmsConnection::QuitStep() const {
  if (Socket) PostMessage(Socket->Handle(), WM_QUIT, 0, 0);
  else PostMessage(Thread.SocketWindow, WM_QUIT, 0, 0);
}

void TWmsConnection::Log(int level, const std::string& text) const {
  AddThreadLogLine(Thread, Thread.TaskIndex - 1, Thread.ConnectionNo - 1, level, text);
}

// The state is stored before the quit message is posted, so it is in place when the loop ends.
// Posting only queues the message: the caller's remaining code still runs.
void TWmsConnection::EndStep(int32_t state, const std::string& why) const {
  if (!why.empty()) Log(state == csFailed ? llError : llProgress, why);
  SetConnState(state);
  QuitStep();
}

void TWmsConnection::Touch() const {
  if (SavePellDownLog* r = Conn()) r->LastTick = GetTickCount64();
}

int TWmsConnection::RangeIndex() const {
  const SavePellDownLog* r = Conn();
  return r ? r->RangeNo - 1 : -1;
}

// While no transport has worked, the first failure already exhausts the tries, so that
// DownloadWindowsMedia decides what to try next. Otherwise NoLimitRetryQuan = 0 means no limit,
// and with MaxReConnQuan = 5 the fifth failure ends it.
bool TWmsConnection::RetriesExhausted(int tries) const {
  return (NoLimitRetryQuan != 0 && tries >= MaxReConnQuan) || Task().UsedProtocolVariant == 0;
}

void TWmsConnection::LogGiveUp() const {
  if (Task().UsedProtocolVariant != 0 || Task().StreamKind == skP2PTV) Log(llError, kMaximumErrorsText);
}

void TWmsConnection::ReleaseRangeOwnership() const {
  DownTaskInfo& t = Task();
  TLockGuard g(EngineLock);
  const SavePellDownLog* r = Conn();
  const int k = r ? r->RangeNo.Load() : 0;
  std::vector<TRangeInfo>& table = StreamSetNo == 2 ? t.Ranges2 : t.Ranges;
  // Another connection may own the range by now, and its claim must stay.
  if (k >= 1 && k <= RangeTableCount(table, StreamSetNo == 2 ? t.RangeCount2 : t.RangeCount) &&
      table[static_cast<size_t>(k - 1)].RangeOwner == Thread.ConnectionNo)
    table[static_cast<size_t>(k - 1)].RangeOwner = 0;
}

// Returns true when the session should run another attempt; tries counts the failures since the
// last completed range.
bool TWmsConnection::SettleAttempt(int32_t state, int& tries) const {
  DownTaskInfo& t = Task();
  // A loop ended by the watchdog, a close, or a reply that never came is a failed attempt.
  if (state == csRunning || state == csConnecting) {
    state = csFailed;
    SetConnState(csFailed);
  }
  if (state == csDone) {
    // A broadcast, and the second stream set (recorded over the one connection that saw the
    // change), have no other range to take.
    if (t.LiveStream != 0 || StreamSetNo == 2) return false;
    // The range is complete: the connection goes on with another one when any is left.
    if (TakeNextRange(Thread, TNextRangeRules{kMinRangeToPick, true}) == TNextRange::kNone) return false;
    Thread.StartMode = 3;
    Thread.NextRangePending = 0;
    tries = 0;
    return true;
  }
  if (state == csStopped) {
    Log(llProgress, "Download canceled");
    // A stopped broadcast recording ends as finished with what it recorded, as a stopped
    // endless HTTP recording does.
    if (t.LiveStream != 0 && t.ReceivedPacketCount > 0) SetConnState(csDone);
    return false;
  }
  // A refused handshake is not repeated while the task looks for a transport that works.
  if (AbandonSession || RefusedTransport() != TRefusal::kNone) return false;
  ++tries;
  if (RetriesExhausted(tries)) {
    LogGiveUp();
    SetConnState(csFailed);
    return false;
  }
  Log(llError, (WaitText.empty() ? std::string("Error, wait") : WaitText) + " " + IntToStr(RetryWaitTime) + " seconds, " +
                   (WaitLastWord.empty() ? std::string("reconnect") : WaitLastWord));
  if (!WaitRetrySeconds(Thread, std::max(RetryWaitTime, 1))) {
    Log(llProgress, "Download canceled");
    return false;
  }
  SetConnState(csRunning);
  return true;
}

void TakeWindowsMediaName(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  if (t.StreamKind != skP2PTV) {
    TLockGuard g(EngineLock);
    const std::string ext = ExtractFileExt(t.SaveName);
    if (!SameText(ext, ".asf") && !SameText(ext, ".wma") && !SameText(ext, ".wmv")) {
      // The extension is appended, not exchanged: clip.mms becomes clip.mms.asf. LocalFile is then
      // worked out again so that it follows the new name.
      t.SaveName = t.SaveName.str() + ".asf";
      t.LocalFile = TaskLocalPath(t);
    }
  }
  TakeFreeLocalName(taskIndex);
}
