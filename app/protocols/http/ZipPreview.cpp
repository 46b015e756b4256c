#include "app/protocols/http/ZipPreview.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/VKDownThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/HttpCancelRef.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/HttpProt.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kDirRecordSize = 46;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDirSignature = 0x02014b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kZip64LocatorSize = 20;

uint16_t U16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t U32(std::string_view s, size_t at) { return U16(s, at) | static_cast<uint32_t>(U16(s, at + 2)) << 16; }

// The directory record at pos, when it lies wholly in the tail with its signature: its entry
// (the name may be empty) and the position after it.
bool ReadDirRecord(std::string_view tail, size_t pos, TDispZipPriview& e, size_t& next) {
  if (pos > tail.size() || tail.size() - pos < kDirRecordSize || U32(tail, pos) != kDirSignature) return false;
  const size_t nameLen = U16(tail, pos + 28);
  const size_t rest = nameLen + U16(tail, pos + 30) + U16(tail, pos + 32);
  if (tail.size() - pos - kDirRecordSize < rest) return false;
  e = TDispZipPriview{};
  e.FileName = SanitizeZipEntryName(tail.substr(pos + kDirRecordSize, nameLen));
  e.PackedSize = U32(tail, pos + 20);
  e.Size = U32(tail, pos + 24);
  e.Ratio = e.Size > e.PackedSize ? static_cast<uint8_t>((e.Size - e.PackedSize) * 100 / e.Size) : 0;
  e.ModifiedText = DosDateTimeText(U32(tail, pos + 12));
  e.LocalHeaderOffset = U32(tail, pos + 42);
  e.OffsetText = std::to_string(e.LocalHeaderOffset);
  next = pos + kDirRecordSize + rest;
  return true;
}

// Whether the records from pos follow each other up to end exactly.
bool ChainEndsAt(std::string_view tail, size_t pos, size_t end) {
  TDispZipPriview e;
  while (pos < end) {
    size_t next = 0;
    if (!ReadDirRecord(tail, pos, e, next)) return false;
    pos = next;
  }
  return pos == end;
}

bool GoodStatus(int status) { return status == 200 || status == 206; }

}  // namespace

std::string DosDateTimeText(uint32_t v) {
  const unsigned time = v & 0xFFFF, date = v >> 16;
  char buf[32];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
           time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

std::string SanitizeZipEntryName(std::string_view raw) {
  std::string name(raw);
  for (char& c : name)
    if (c == '\\') c = '/';
  const bool folder = !name.empty() && name.back() == '/';
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part = std::string_view(name).substr(start, end - start);
    // Empty levels ("a//b", a leading "/") go: no name ever starts at the root.
    if (!part.empty()) {
      if (!out.empty()) out += '/';
      out += SanitizePathComponent(part);
    }
    start = end + 1;
  }
  if (folder && !out.empty()) out += '/';
  return out;
}

bool ReadZipTail(std::string_view tail, int64_t fileSize, std::vector<TDispZipPriview>& entries) {
  entries.clear();
  if (tail.size() < kEndRecordSize || fileSize < static_cast<int64_t>(tail.size())) return false;
  const size_t endPos = tail.size() - kEndRecordSize;
  if (U32(tail, endPos) != kEndSignature || U16(tail, endPos + 20) != 0) return false;
  const uint32_t count = U16(tail, endPos + 10);
  // Where the tail begins in the file, and where the directory begins in the tail (it may begin
  // before it, or be a Zip64 marker that points nowhere in the tail).
  const int64_t tailStart = fileSize - static_cast<int64_t>(tail.size());
  const int64_t dirOffset = U32(tail, endPos + 16);
  // The directory ends at the end record, or at the Zip64 end record that the Zip64 locator
  // right before it points at.
  size_t dirEnd = endPos;
  if (endPos >= kZip64LocatorSize && U32(tail, endPos - kZip64LocatorSize) == kZip64LocatorSignature) {
    const size_t loc = endPos - kZip64LocatorSize;
    const uint64_t at = U32(tail, loc + 8) | static_cast<uint64_t>(U32(tail, loc + 12)) << 32;
    if (at >= static_cast<uint64_t>(tailStart) && at - tailStart + 4 <= loc &&
        U32(tail, static_cast<size_t>(at - tailStart)) == kZip64EndSignature)
      dirEnd = static_cast<size_t>(at - tailStart);
  }
  size_t pos = 0;
  if (dirOffset >= tailStart && dirOffset - tailStart <= static_cast<int64_t>(dirEnd)) {
    pos = static_cast<size_t>(dirOffset - tailStart);
    if (!ChainEndsAt(tail, pos, dirEnd)) return false;
  } else {
    // The first record of the tail: the first signature from which the records chain up to the
    // directory's end exactly.
    for (pos = 0; pos < dirEnd; ++pos)
      if (U32(tail, pos) == kDirSignature && ChainEndsAt(tail, pos, dirEnd)) break;
  }
  // The count bounds the entries (a Zip64 archive says 0xFFFF and lists what the tail holds).
  uint32_t seen = 0;
  while (pos < dirEnd && (count == 0xFFFF || seen < count)) {
    TDispZipPriview e;
    size_t next = 0;
    if (!ReadDirRecord(tail, pos, e, next)) break;
    // Records without a name give no entry; they count all the same.
    if (!e.FileName.empty()) entries.push_back(std::move(e));
    pos = next;
    ++seen;
  }
  return true;
}

// --- The requests ------------------------------------------------------------------------------------

namespace {

// One range request from byte begin (to byte end when it is not -1): the first want bytes of a
// partial reply go to out. False with the reason when it was aborted through hook or the server
// sent no partial content (a whole file sent instead starts at its first byte, not at begin).
bool FetchPart(const std::string& url, const std::string& referer, TAbortHook& hook, int64_t begin, int64_t end,
               size_t want, std::string& out, std::string& why) {
  auto cli = std::make_unique<THttpCli>();
  cli->URL = url;
  cli->Reference = referer;
  cli->ContentRangeBegin = std::to_string(begin);
  if (end >= 0) cli->ContentRangeEnd = std::to_string(end);
  bool partial = false;
  out.clear();
  cli->OnHeaderBegin = [&](THttpCli*) {
    out.clear();
    partial = false;
  };
  cli->OnHeaderEnd = [&](THttpCli* c) { partial = c->StatusCode() == 206; };
  cli->OnDocData = [&](THttpCli* c, const char* data, int len) {
    if (!partial) {
      c->Abort();
      return;
    }
    out.append(data, std::min(want - out.size(), static_cast<size_t>(len)));
    if (out.size() >= want) c->Abort();
  };
  if (!THttpCancelRef::Run(*cli, hook)) {
    why = "User Cancel";
    return false;
  }
  if (!partial) {
    why = "The server sent no part of the file";
    return false;
  }
  return true;
}

}  // namespace

bool FetchZipTail(const std::string& url, const std::string& referer, TAbortHook& hook, std::string& tail,
                  int64_t& fileSize, std::string& why) {
  tail.clear();
  fileSize = 0;
  std::string redirect;
  // 1. The size: the request ends as soon as Content-Length is known to be above the tail.
  {
    auto cli = std::make_unique<THttpCli>();
    bool sizeKnown = false, whole = false;
    // The status of the reply (the client reports its own aborts as 404 afterwards).
    int status = 0;
    cli->OnHeaderEnd = [&](THttpCli* c) {
      if (status == 0) status = c->StatusCode();
    };
    cli->URL = url;
    cli->Reference = referer;
    cli->ContentRangeBegin = "0";
    // A redirect's own reply counts for nothing: each reply starts again.
    cli->OnHeaderBegin = [&](THttpCli*) {
      tail.clear();
      sizeKnown = whole = false;
      fileSize = 0;
      status = 0;
    };
    cli->OnHeaderData = [&](THttpCli* c) {
      status = c->StatusCode();
      const std::string line = c->LastResponse();
      const std::string upper = UpperCase(line);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) return;
      if (upper.find("LOCATION:") != std::string::npos) {
        redirect = Trim(line.substr(colon + 1));
      } else if (upper.find("CONTENT-LENGTH") != std::string::npos) {
        fileSize = StrToInt64Def(Trim(line.substr(colon + 1)), 0);
        sizeKnown = fileSize > 0;
        if (fileSize > kZipTailSize) c->Abort();
      }
    };
    cli->OnDocData = [&](THttpCli* c, const char* data, int len) {
      if (!sizeKnown || fileSize > kZipTailSize || !GoodStatus(status)) return;
      tail.append(data, static_cast<size_t>(len));
      if (static_cast<int64_t>(tail.size()) >= fileSize) {
        whole = true;
        c->Abort();
      }
    };
    if (!THttpCancelRef::Run(*cli, hook)) {
      why = "User Cancel";
      return false;
    }
    if (!GoodStatus(status)) {
      why = "The server answered " + std::to_string(status);
      return false;
    }
    if (!sizeKnown) {
      why = "The server did not tell the size of the file";
      return false;
    }
    if (fileSize <= kZipTailSize) {
      if (!whole) {
        why = "The file did not arrive whole";
        return false;
      }
      tail.resize(static_cast<size_t>(fileSize));
      return true;
    }
  }
  // 2. The tail.
  if (!FetchPart(redirect.empty() ? url : redirect, referer, hook, fileSize - kZipTailSize, -1, kZipTailSize, tail,
                 why))
    return false;
  if (tail.size() < static_cast<size_t>(kZipTailSize)) {
    why = "The end of the file did not arrive whole";
    return false;
  }
  return true;
}

// --- Local headers ---------------------------------------------------------------------------------

int64_t LocalDataOffset(std::string_view h) {
  if (h.size() < 30 || h.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return -1;
  const auto u16 = [&](size_t at) {
    return static_cast<int64_t>(static_cast<uint8_t>(h[at]) | (static_cast<uint8_t>(h[at + 1]) << 8));
  };
  return 30 + u16(26) + u16(28);
}

bool FetchZipLocalHeader(const std::string& url, const std::string& referer, TAbortHook& hook, int64_t offset,
                         int64_t& dataOffset, std::string& why) {
  dataOffset = -1;
  std::string header;
  if (!FetchPart(url, referer, hook, offset, offset + 29, 30, header, why)) return false;
  if (header.size() < 30) {
    why = "The local header did not arrive whole";
    return false;
  }
  dataOffset = LocalDataOffset(header);
  if (dataOffset < 0) {
    why = "No local header at offset " + std::to_string(offset);
    return false;
  }
  return true;
}

// --- The thread -------------------------------------------------------------------------------------

void RunZipPreview(TVKDownThread& th) {
  const int i = static_cast<int>(th.PreviewTask);
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  t.ZipPreviewState = 1;
  const std::string url = t.URL;
  // Only HTTP archives are previewed; any other ends as failed rather than "running".
  if (UpperCase(url).compare(0, 7, "HTTP://") != 0) {
    t.ZipPreviewState = 3;
    return;
  }
  const std::string referer = Trim(t.Referer).empty() ? RefererFromUrl(t.CurrentURL) : Trim(t.Referer);
  std::string tail, why;
  int64_t size = 0;
  std::vector<TDispZipPriview> entries;
  const bool ok = FetchZipTail(url, referer, th.PreviewHttp, tail, size, why) && ReadZipTail(tail, size, entries);
  // The record's list is the main thread's: the shown list reads it there.
  RunOnMainThread([i, ok, entries = std::move(entries)]() mutable {
    if (!ValidTaskIndex(i)) return;
    DownTaskInfo& r = Task(i);
    if (r.ZipPreviewState != 1) return;  // cancelled meanwhile
    if (!ok) {
      r.ZipPreviewState = 3;
      return;
    }
    r.ZipPreviewCount = static_cast<int32_t>(entries.size());
    r.ZipPreviewItems = std::move(entries);
    r.ZipPreviewState = 2;
    ShowZipPreviewItem(i, 0);
  });
}

void InstallZipPreview() { SetZipPreviewBody(RunZipPreview); }
