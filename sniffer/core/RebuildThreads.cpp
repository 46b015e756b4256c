// The rebuild workers: each stopped record's segment files become a media file in the save
// folder. HTTP bodies are joined in TCP order; an RTMP session's server stream is converted into
// an FLV file by the outside RTMP file builder or by the own chunk parser. Both read the stream in
// TCP order from the data file itself (the builder takes a data file with its index beside it, as
// the external rebuild hands it over), so the stream is written twice in all: captured, and as
// its FLV; no joined copy of it is made. The joining and converting code is the recording
// library's (FlvRebuild.h), which orders segments by their distance from the first sequence
// number (so the 2^32 wrap keeps its order) and checks every segment for overlap.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"

namespace sniffer {

namespace {

// The smallest intermediate stream the chunk parser reads: its first block.
constexpr int64_t kShortestStream = 1024;

using TCreateRtmpFile = int32_t (*)(int32_t guard, HWND window, int32_t taskIndex, int32_t, int32_t,
                                    const char* dataFile, const char* outputFile, int32_t);

// CreateRtmpFile of the outside library, loaded for the one call and freed after it. False when
// the library or its entry point is missing or the call fails.
bool CallCreateRtmpFile(HWND hwnd, const std::string& in, const std::string& out) {
  TModule q("Quenmar.dll");
  auto create = q.Proc<TCreateRtmpFile>("CreateRtmpFile");
  if (!create) return false;
  try {
    return create(ravelin::kCreateRtmpFileGuard, hwnd, 0, 0, 0, in.c_str(), out.c_str(), 1) == 1;
  } catch (...) {
    return false;
  }
}

// Deletes a record's data file. The name goes at once; the file's pages, which take a while to
// give back, go when the segment writer closes the descriptor kept open here.
void DeleteDataFile(const std::string& path, ravelin::TBlockWriter& writer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  DeleteFile(path);
  if (fd >= 0) writer.CloseLater(fd);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TSnifferEngine::StartRebuild(HWND hwnd, TRebuildKind kind) {
  int32_t expected = 0;
  if (!RebuildRunning.compare_exchange_strong(expected, 1)) return false;
  std::lock_guard<std::mutex> g(rebuildThreadLock_);
  if (rebuildThread_.joinable()) rebuildThread_.join();  // its run has ended (the flag was clear)
  rebuildThread_ = std::thread([this, hwnd, kind] { RebuildThread(hwnd, kind); });
  return true;
}

void TSnifferEngine::WaitForRebuild() {
  std::lock_guard<std::mutex> g(rebuildThreadLock_);
  if (rebuildThread_.joinable()) rebuildThread_.join();
}

void TSnifferEngine::RebuildThread(HWND hwnd, TRebuildKind kind) {
  for (;;) {
    while (const int i = Streams.NextStoppedStream()) {
      if (kind == TRebuildKind::External)
        ExternalRebuildRecord(hwnd, i);
      else
        RebuildRecord(hwnd, i, kind);
    }
    RebuildRunning = 0;
    // A record stopped after the last look but before the flag was cleared found the worker
    // still running and started none: take it now rather than leave it waiting.
    int32_t expected = 0;
    if (!Streams.NextStoppedStream() || !RebuildRunning.compare_exchange_strong(expected, 1)) return;
  }
}

void TSnifferEngine::RebuildRecord(HWND hwnd, int index, TRebuildKind kind) {
  TStreamRecord& r = Streams.Record(index);
  r.State = kStreamRebuilding;
  r.WrittenBytes = 0;
  const std::string save = SaveFolder();
  std::string outputName, title;
  {
    std::lock_guard<std::mutex> names(r.NameLock);
    ravelin::CopyField(r.OutputFolder, sizeof r.OutputFolder, save);
    outputName = r.OutputName;
    if (r.TitleLength > 0) title = r.Title;
  }
  // A result never replaces an earlier file: the output takes a free name.
  const std::string out = ravelin::FreeFileName(save + outputName);
  r.CloseFiles();
  const std::string data = DataPath(r), indexFile = IndexPath(r);
  auto fail = [&] {
    r.State = kStreamFailed;
    SendMessage(hwnd, WM_RECORD_DONE, WPARAM(index), 0);
  };
  const int kind0 = ravelin::DataFileKind(data);
  if (kind0 < 0 || GetFileSize(data) <= 5 || GetFileSize(indexFile) < 32) return fail();
  const auto entries = ravelin::ReadSortedIndex(indexFile);
  if (kind0 == 0) {
    const ravelin::TJoinResult j = ravelin::RebuildHttpBody(data, entries, out);
    r.WrittenBytes = int32_t(std::min<int64_t>(j.Written, INT32_MAX));
    if (!j.Ok) {
      DeleteFile(out);
      return fail();
    }
  } else {
    const int64_t streamBytes = ravelin::PlanJoin(entries).Written;
    r.WrittenBytes = int32_t(std::min<int64_t>(streamBytes, INT32_MAX));
    bool done = false;
    if (kind == TRebuildKind::Standard && streamBytes > 0 && indexFile == data + ".idx" &&
        CallCreateRtmpFile(hwnd, data, out))
      done = GetFileSize(out) * 10 > streamBytes * 8;
    if (!done) {
      // The own chunk parser; a stream too short for its first block is not a recording.
      if (streamBytes < kShortestStream || !ravelin::RtmpRecordingToFlv(data, entries, out).Ok) {
        DeleteFile(out);
        return fail();
      }
    }
  }
  // The file takes the title's name (a free one beside it); the record then names the file as
  // it now is, so that its folder and its renaming find it.
  std::string final = out;
  if (!title.empty()) {
    const std::string named = ravelin::FreeFileName(save + title);
    if (RenameFile(out, named)) final = named;
  }
  const std::string name = FileNamePart(final);
  {
    std::lock_guard<std::mutex> names(r.NameLock);
    ravelin::CopyField(r.OutputName, sizeof r.OutputName, name);
    if (!title.empty()) {
      if (final == out) {
        r.TitleLength = 0;
      } else {
        ravelin::CopyField(r.Title, sizeof r.Title, name);
        r.TitleLength = int32_t(std::strlen(r.Title));
      }
    }
  }
  // Rebuilt only now that the file is there under the name the record gives.
  r.State = kStreamRebuilt;
  SendMessage(hwnd, WM_RECORD_FINISHED, WPARAM(index), 0);
  DeleteDataFile(data, segmentWriter_);
  DeleteFile(indexFile);
  SendMessage(hwnd, WM_RECORD_DONE, WPARAM(index), 0);
}

void TSnifferEngine::ExternalRebuildRecord(HWND hwnd, int index) {
  TStreamRecord& r = Streams.Record(index);
  r.State = kStreamRebuilding;
  r.CloseFiles();
  const std::string data = DataPath(r);
  const std::string out = ravelin::FreeFileName(data + ".flv");
  r.State = CallCreateRtmpFile(hwnd, data, out) ? kStreamRebuilt : kStreamFailed;
  SendMessage(hwnd, WM_RECORD_DONE, WPARAM(index), 0);
}

}  // namespace sniffer
