#include "sniffer/app/SnifferTools.h"

#include <QFileDialog>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"

namespace sniffer {

namespace {

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

constexpr int kMaxTags = 100000;

}  // namespace

TRepairResult RepairFlvFile(const std::string& path) {
  TRepairResult r;
  TFile in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    r.Message = "Failed to open file, the file is already opened by other program";
    return r;
  }
  uint8_t header[9];
  if (std::fread(header, 1, 9, in.get()) != 9 || std::memcmp(header, "FLV", 3) != 0) {
    r.Message = path + " is not a FLV file";
    return r;
  }
  r.Output = ravelin::FreeFileName(path + ".fixed.flv");
  TFile out(std::fopen(r.Output.c_str(), "wb"));
  if (!out) {
    r.Message = "Failed to create " + r.Output;
    return r;
  }
  bool ok = std::fwrite(header, 1, 9, out.get()) == 9;
  uint32_t lastTagSize = 0, clock = 0;
  std::string data;
  for (int n = 0; ok && n < kMaxTags; ++n) {
    uint8_t h[15];  // previous tag size, then the 11-byte tag header
    if (std::fread(h, 1, 15, in.get()) != 15) break;
    // Tags of any size are kept (the 24-bit size field bounds them).
    const uint32_t size = (uint32_t(h[5]) << 16) | (uint32_t(h[6]) << 8) | h[7];
    data.resize(size);
    if (size && std::fread(data.data(), 1, size, in.get()) != size) break;
    const uint8_t type = h[4] & 0x1f;
    // Every previous-tag size names the tag before it: its 11 header bytes and its data.
    PutBe32(h, lastTagSize);
    if (type == 8 || type == 9) {
      h[8] = uint8_t(clock >> 16);
      h[9] = uint8_t(clock >> 8);
      h[10] = uint8_t(clock);
      h[11] = uint8_t(clock >> 24);
      clock += type == 8 ? 12 : 10;
    }
    ok = std::fwrite(h, 1, 15, out.get()) == 15 && (!size || std::fwrite(data.data(), 1, size, out.get()) == size);
    lastTagSize = 11 + size;
    ++r.Tags;
  }
  uint8_t tail[4];
  PutBe32(tail, lastTagSize);
  ok = ok && std::fwrite(tail, 1, 4, out.get()) == 4 && std::fflush(out.get()) == 0;
  if (!ok) {
    out.reset();
    DeleteFile(r.Output);
    r.Message = "Failed to write " + r.Output;
    return r;
  }
  r.Ok = true;
  r.Message = path + " file has been fixed.";
  return r;
}

void RepairFlvFileChosen(QWidget* parent) {
  const QString file =
      QFileDialog::getOpenFileName(parent, QString(), QString(), "FLV Files (*.flv);;All Files (*)");
  if (file.isEmpty()) return;
  ShowMessage(RepairFlvFile(file.toStdString()).Message);
}

int ImportDataFile(TSnifferEngine& engine, HWND hwnd, const std::string& path, std::string& why) {
  const int64_t size = GetFileSize(path);
  if (!FileExists(path) || size <= 0 || ravelin::DataFileKind(path) < 0) {
    why = path + " is not Strevant Data file";
    return 0;
  }
  if (path.size() >= sizeof(TStreamRecord::DataFileName) - 4) {
    why = path + " is not Strevant Data file";
    return 0;
  }
  const int32_t serial = engine.NextFreeSerial(".flv");
  const std::string prefix = engine.DatePrefix;
  const int index = engine.Streams.Append([&](TStreamRecord& r, int) {
    r.State = kStreamStopped;
    r.Listed = 1;
    r.Rtmp = 0;
    // The file is named after the day, with the extension the rebuild gives it.
    ravelin::CopyField(r.Title, sizeof r.Title, prefix + ".flv");
    r.TitleLength = int32_t(std::strlen(r.Title));
    r.ExpectedSize = int32_t(std::min<int64_t>(size, INT32_MAX));
    r.StoredBytes = r.WrittenBytes = r.PacketCount = r.IdleTicks = 0;
    ravelin::CopyField(r.OutputName, sizeof r.OutputName, std::to_string(serial) + ".flv");
    ravelin::CopyField(r.DataFileName, sizeof r.DataFileName, path);
    ravelin::CopyField(r.IndexFileName, sizeof r.IndexFileName, path + ".idx");
  });
  if (!index) {
    why = "The stream table is full";
    return 0;
  }
  SendMessage(hwnd, WM_STREAM_FOUND, WPARAM(index), 0);
  SendMessage(hwnd, WM_IMPORT_REBUILD, 0, 0);
  return index;
}

void ImportDataFileChosen(TSnifferEngine& engine, HWND hwnd, QWidget* parent) {
  const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), "svd (*.svd);;All Files (*)");
  if (file.isEmpty()) return;
  std::string why;
  if (!ImportDataFile(engine, hwnd, file.toStdString(), why)) ShowMessage(why);
}

}  // namespace sniffer
