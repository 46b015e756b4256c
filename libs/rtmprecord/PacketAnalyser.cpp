// The packet analyser: one captured frame at a time, under the library lock. It recognises HTTP
// requests and replies, "ICY 200" replies, RTSP DESCRIBE requests, MMS open-file commands and
// RTMP commands, reports them to the notify window, makes recording tasks and appends the
// payloads of recorded streams to each task's data and index files.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "libs/rtmprecord/RecordTexts.h"
#include "libs/rtmprecord/Recorder.h"
#include "libs/rtmprecord/RtmpConnect.h"
#include "libs/rtmprecord/StreamJoin.h"
#include "platform/Messages.h"
#include "platform/Sync.h"

namespace ravelin {

namespace {

std::string_view View(const TFrame& f) {
  return std::string_view(reinterpret_cast<const char*>(f.Payload), f.PayloadLength);
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A header line name with its first letter (and the first letter after a "-") in either case.
bool LineIs(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char a = line[i], b = name[i];
    const bool loose = i == 0 || name[i - 1] == '-';
    if (a == b) continue;
    if (loose && (a | 0x20) == (b | 0x20) && ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) continue;
    return false;
  }
  return true;
}

// The value after the name, when its length is 1..max; otherwise nothing is stored.
void TakeValue(std::string_view line, size_t from, size_t max, std::string& field) {
  if (line.size() <= from) return;
  std::string_view v = line.substr(from);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  if (!v.empty() && v.size() <= max) field.assign(v);
}

// Header lines of a payload at CR LF, up to the empty line (lines over 2000 characters end it).
template <typename F>
void ForEachLine(std::string_view payload, F each) {
  size_t p = 0;
  while (p < payload.size()) {
    const size_t e = payload.find("\r\n", p);
    if (e == std::string_view::npos || e - p > 2000) return;
    if (e == p) return;
    each(payload.substr(p, e - p));
    p = e + 2;
  }
}

bool SameAddress(const uint8_t a[4], const uint8_t b[4]) { return std::memcmp(a, b, 4) == 0; }

}  // namespace

void TRecorder::SendFoundUrl(const std::string& url) {
  SendCopyData(notify_, kCopyFoundUrl, kCopyFoundUrl, url.c_str(), DWORD(url.size() + 1));
}

void TRecorder::SendTrace(const std::string& text) {
  SendCopyData(notify_, kCopyTraceText, kCopyTraceText, text.c_str(), DWORD(text.size() + 1));
}

void TRecorder::AnalysePacket(const uint8_t* frame, size_t captured) {
  TFrame f;
  if (!ParseFrame(frame, captured, f)) return;
  std::lock_guard<std::mutex> guard(lock_);
  ++packetCount_;
  currentUrl_.clear();
  try {
    // A server that closes a reply of unknown length ends its recording.
    if ((f.Flags & (kTcpFin | kTcpRst)) && f.PayloadLength == 0) {
      const int i = FindTaskByConnection(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
      if (i && Task(i).State == 1 && !Task(i).Rtmp && !Task(i).LengthKnown && Task(i).RecordedSize > 0) FinishTask(i);
      return;
    }
    if (f.PayloadLength == 0) return;
    const std::string_view payload = View(f);
    // Continuation of a connect command that did not fit its first packet.
    if (f.Sequence != 0) {
      for (int s = 0; s < kRtmpSlots; ++s) {
        TRtmpCommandSlot& slot = rtmpSlots_[s];
        if (slot.Free || slot.Complete || slot.NextSequence != f.Sequence) continue;
        if (slot.ConnectLength + f.PayloadLength < 1500) {
          std::memcpy(slot.ConnectData + slot.ConnectLength, f.Payload, f.PayloadLength);
          slot.ConnectLength += f.PayloadLength;
        }
        const std::string_view data(reinterpret_cast<const char*>(slot.ConnectData), slot.ConnectLength);
        if (data.find(std::string_view("\0\0\x09", 3)) != std::string_view::npos) {
          slot.Complete = true;
          slot.NextSequence = 0;
        } else {
          slot.NextSequence = f.Sequence + uint32_t(f.PayloadLength);
        }
        return;
      }
    }
    if (StartsWith(payload, "GET ")) return HandleRequest(f);
    if (StartsWith(payload, "ICY 200")) return HandleIcy(f);
    if (StartsWith(payload, "HTTP/1.")) return HandleReply(f);
    if (StartsWith(payload, "DESCRIBE ")) return HandleDescribe(f);
    if (f.PayloadLength > 56 && payload.substr(12, 3) == "MMS" && f.Payload[36] == 5 && f.Payload[38] == 3)
      return HandleMmsOpen(f);
    if (HandleData(f)) return;
    HandleRtmp(f);
  } catch (...) {
    failed_ = true;
  }
}

void TRecorder::HandleRequest(const TFrame& f) {
  THttpRequestSlot* slot = nullptr;
  ForEachLine(View(f), [&](std::string_view line) {
    if (StartsWith(line, "GET ")) {
      slot = nullptr;
      for (THttpRequestSlot& s : httpSlots_)
        if (s.Free) {
          slot = &s;
          break;
        }
      if (!slot) return;
      *slot = THttpRequestSlot{};
      slot->Free = false;
      std::memcpy(slot->ClientAddress, f.Source, 4);
      std::memcpy(slot->ServerAddress, f.Destination, 4);
      slot->ClientPort = f.SourcePort;
      slot->ServerPort = f.DestinationPort;
      std::string_view target = line.substr(4);
      const size_t sp = target.rfind(" HTTP/");
      if (sp != std::string_view::npos) target = target.substr(0, sp);
      if (!target.empty() && target.size() <= 1299) slot->Path.assign(target);
    } else if (slot && StartsWith(line, "Host:")) {
      TakeValue(line, 5, 299, slot->Host);
    } else if (slot && LineIs(line, "Referer:")) {
      TakeValue(line, 8, 299, slot->Referer);
    } else if (slot && LineIs(line, "Cookie:")) {
      TakeValue(line, 7, 999, slot->Cookie);
    }
  });
}

int TRecorder::MatchingRequest(const TFrame& f) const {
  for (int i = 0; i < kHttpSlots; ++i) {
    const THttpRequestSlot& s = httpSlots_[i];
    if (!s.Free && SameAddress(s.ServerAddress, f.Source) && s.ServerPort == f.SourcePort &&
        SameAddress(s.ClientAddress, f.Destination) && s.ClientPort == f.DestinationPort)
      return i;
  }
  return -1;
}

namespace {
void FillNotice(THttpStreamFoundInfo& info, const THttpRequestSlot& s, int siteMatch) {
  std::memset(&info, 0, sizeof info);
  info.Port = s.ServerPort;
  info.SiteMatch = siteMatch;
  CopyField(info.Host, sizeof info.Host, s.Host);
  CopyField(info.Path, sizeof info.Path, s.Path);
  CopyField(info.ContentType, sizeof info.ContentType, s.ContentType);
  CopyField(info.Referer, sizeof info.Referer, s.Referer);
  CopyField(info.Location, sizeof info.Location, s.Location);
  CopyField(info.Cookie, sizeof info.Cookie, s.Cookie);
}
}  // namespace

void TRecorder::HandleIcy(const TFrame& f) {
  const int i = MatchingRequest(f);
  if (i < 0) return;
  THttpRequestSlot& s = httpSlots_[i];
  ++answeredCount_;
  s.Free = true;
  s.ContentType = "ICY";
  if (!notifyFound_) return;
  THttpStreamFoundInfo info;
  FillNotice(info, s, recordMode_ == 1 || filter_.MatchSiteList(s.Host, s.Referer) ? 1 : 0);
  SendCopyData(notify_, kCopyHttpStream, kHttpStreamReport, &info, sizeof info);
}

void TRecorder::HandleReply(const TFrame& f) {
  const std::string_view payload = View(f);
  // Every "rtmpe://" address in a reply is passed on, up to its "</src".
  for (size_t p = payload.find("rtmpe://"); p != std::string_view::npos; p = payload.find("rtmpe://", p + 1)) {
    const size_t e = payload.find("</src", p);
    if (e != std::string_view::npos && e - p < 2000) SendFoundUrl(std::string(payload.substr(p, e - p)));
  }
  const int i = MatchingRequest(f);
  if (i < 0) return;
  THttpRequestSlot& s = httpSlots_[i];
  bool lengthKnown = false;
  ForEachLine(payload, [&](std::string_view line) {
    if (LineIs(line, "Content-Type:")) TakeValue(line, 13, 199, s.ContentType);
    else if (LineIs(line, "Content-Length:")) {
      std::string v;
      TakeValue(line, 15, 99, v);
      if (!v.empty()) {
        s.LengthText = v;
        lengthKnown = true;
      }
    } else if (LineIs(line, "Location:")) TakeValue(line, 9, 499, s.Location);
  });
  ++answeredCount_;
  s.Free = true;
  const int siteMatch = recordMode_ == 1 || filter_.MatchSiteList(s.Host, s.Referer) ? 1 : 0;
  if (notifyFound_) {
    THttpStreamFoundInfo info;
    FillNotice(info, s, siteMatch);
    SendCopyData(notify_, kCopyHttpStream, kHttpStreamReport, &info, sizeof info);
  }
  if (!recordFound_) return;
  char url[2000];
  if (s.ServerPort == 80 || s.Host.find(':') != std::string::npos)
    std::snprintf(url, sizeof url, "http://%s%s", s.Host.c_str(), s.Path.c_str());
  else
    std::snprintf(url, sizeof url, "http://%s:%d%s", s.Host.c_str(), s.ServerPort, s.Path.c_str());
  currentUrl_ = url;
  if (!filter_.NeedsRecording(s.Path, s.ContentType, TaskCount())) return;
  if (IsDuplicateUrl(url, f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack)) return;
  if (!lengthKnown) s.LengthText.clear();
  MakeHttpTask(f, s, url, siteMatch);
}

int TRecorder::NextFileNumber() {
  ++fileNumber_;
  if (fileNumber_ >= 2147483640) fileNumber_ = 1;
  return fileNumber_;
}

bool TRecorder::OpenTaskFiles(TRecordTask& t, bool truncate) {
  const std::string temp = std::string(t.OutputFolder) + "Temp/";
  return t.Files.Open(temp + t.TempName, temp + t.IndexName, truncate);
}

void TRecorder::MakeHttpTask(const TFrame& f, const THttpRequestSlot& s, const std::string& url, int siteMatch) {
  if (TaskCount() >= kMaxTasks) return;
  const int32_t id = ++lastTaskId_;
  const std::string name = FileNameFromUrl(url);
  THttpStreamFoundInfo info;
  FillNotice(info, s, siteMatch);
  info.TaskId = id;
  CopyField(info.FileName, sizeof info.FileName, name);
  SendCopyData(notify_, kCopyHttpStream, kCopyHttpStream, &info, sizeof info);

  const int index = TaskCount() + 1;
  tasks_[index - 1] = std::make_unique<TRecordTask>();
  TRecordTask& t = *tasks_[index - 1];
  t.RecordData = siteMatch;
  t.TaskId = id;
  std::memcpy(t.ServerAddress, f.Source, 4);
  std::memcpy(t.ClientAddress, f.Destination, 4);
  t.ServerPort = f.SourcePort;
  t.ClientPort = f.DestinationPort;
  t.AckNumber = f.Ack;
  t.Rtmp = 0;
  CopyField(t.Url, sizeof t.Url, url);
  t.LengthKnown = !s.LengthText.empty();
  t.TotalSize = t.LengthKnown ? int32_t(std::strtol(s.LengthText.c_str(), nullptr, 10)) : 0;
  CopyField(t.FileName, sizeof t.FileName, name);
  t.FileNameLength = int32_t(std::strlen(t.FileName));
  CopyField(t.OutputFolder, sizeof t.OutputFolder, outputFolder_);
  const int n = NextFileNumber();
  std::snprintf(t.LocalName, sizeof t.LocalName, "%d", n);
  std::snprintf(t.TempName, sizeof t.TempName, "%d.quillo", n);
  std::snprintf(t.IndexName, sizeof t.IndexName, "%d.quillo.idx", n);
  t.LastPacketMs = int64_t(GetTickCount64());
  t.State = 1;
  taskCount_ = index;
  char trace[600];
  // "file name" in the host's code page (GBK), as the host's log expects it
  std::snprintf(trace, sizeof trace, "l_LocalFile = %s, \xCE\xC4\xBC\xFE\xC3\xFB = %s, len = %d", name.c_str(),
                t.FileName, t.FileNameLength);
  SendTrace(trace);
  if (t.RecordData != 1) return;
  // Body bytes that came with the reply header start the data file.
  const std::string_view payload = View(f);
  const size_t end = payload.find("\r\n\r\n");
  if (end == std::string_view::npos) return;
  const size_t h = end + 4;
  t.StartKnown = true;
  t.StreamStart = f.Sequence + uint32_t(h);
  t.FirstBodyBytes = int32_t(payload.size() - h);
  if (t.FirstBodyBytes <= 0) return;
  if (OpenTaskFiles(t, true)) {
    t.FilesOpen = 1;
    t.HeaderWritten = t.Files.WriteHeader(0) ? 1 : 0;
    t.Files.Append(f.Sequence + uint32_t(h), f.Payload + h, size_t(t.FirstBodyBytes), f.IpTotalLength);
  }
  CountPayload(t, f.Sequence + uint32_t(h), size_t(t.FirstBodyBytes));
  if (t.LengthKnown && t.RecordedSize >= t.TotalSize) FinishTask(index);
}

void TRecorder::HandleDescribe(const TFrame& f) {
  const std::string_view payload = View(f);
  const size_t e = payload.find("\r\n");
  std::string_view line = payload.substr(0, e == std::string_view::npos ? payload.size() : e);
  line.remove_prefix(9);
  const size_t sp = line.rfind(" RTSP/");
  if (sp != std::string_view::npos) line = line.substr(0, sp);
  currentUrl_.assign(line.substr(0, 2000));
  if (!currentUrl_.empty()) SendFoundUrl(currentUrl_);
}

void TRecorder::HandleMmsOpen(const TFrame& f) {
  std::string name;
  for (size_t i = 56; i + 1 < f.PayloadLength && name.size() < 946; i += 2) {
    if (!f.Payload[i]) break;
    name += char(f.Payload[i]);
  }
  char url[1100];
  const uint8_t* a = f.Destination;
  if (f.DestinationPort == 1755)
    std::snprintf(url, sizeof url, "mms://%.1d.%.1d.%.1d.%.1d/%s", a[0], a[1], a[2], a[3], name.c_str());
  else
    std::snprintf(url, sizeof url, "mms://%.1d.%.1d.%.1d.%.1d:%d/%s", a[0], a[1], a[2], a[3], f.DestinationPort,
                  name.c_str());
  currentUrl_ = url;
  SendFoundUrl(currentUrl_);
}

bool TRecorder::HandleData(const TFrame& f) {
  if (!recordFound_) return false;
  const int i = FindTaskByConnection(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
  if (!i) return false;
  TRecordTask& t = Task(i);
  if (t.RecordData != 1 || t.State != 1) return false;
  CountPayload(t, f.Sequence, f.PayloadLength);
  t.LastPacketMs = int64_t(GetTickCount64());
  if (!t.FilesOpen && OpenTaskFiles(t, false)) t.FilesOpen = 1;
  if (t.FilesOpen) {
    if (!t.HeaderWritten) t.HeaderWritten = t.Files.WriteHeader(t.Rtmp ? 1 : 0) ? 1 : 0;
    t.Files.Append(f.Sequence, f.Payload, f.PayloadLength, f.IpTotalLength);
  }
  if (!t.Rtmp && t.LengthKnown && t.RecordedSize >= t.TotalSize) FinishTask(i);
  return true;
}

void TRecorder::CountPayload(TRecordTask& t, uint32_t seq, size_t n) {
  if (!t.StartKnown) {
    t.StartKnown = true;
    t.StreamStart = seq;
  }
  const int64_t end = int64_t(int32_t(seq - t.StreamStart)) + int64_t(n);
  if (end > t.RecordedSize && end <= INT32_MAX) t.RecordedSize = int32_t(end);
  if (t.RecordedSize > t.TotalSize) t.TotalSize = t.RecordedSize.load();
}

void TRecorder::FinishTask(int index) {
  TRecordTask& t = Task(index);
  t.Files.Close();
  t.FilesOpen = 0;
  t.State = 6;
  PostMessage(notify_, WM_RECORD_FINISHED, WPARAM(t.TaskId.load()), 6);
  StartRebuildWorker();
}

void TRecorder::EndIdleRecordings(int64_t nowMs) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 1; i <= TaskCount(); ++i) {
    TRecordTask& t = Task(i);
    if (t.State == 1 && !t.Rtmp && !t.LengthKnown && t.RecordedSize > 0 && nowMs - t.LastPacketMs >= kIdleEndMs)
      FinishTask(i);
  }
}

int TRecorder::MakeRtmpTask(const TFrame& f, bool serverIsSource, const char* url) {
  if (TaskCount() >= kMaxTasks) return 0;
  const int index = TaskCount() + 1;
  tasks_[index - 1] = std::make_unique<TRecordTask>();
  TRecordTask& t = *tasks_[index - 1];
  t.RecordData = 1;
  t.Rtmp = 1;
  std::memcpy(t.ServerAddress, serverIsSource ? f.Source : f.Destination, 4);
  std::memcpy(t.ClientAddress, serverIsSource ? f.Destination : f.Source, 4);
  t.ServerPort = serverIsSource ? f.SourcePort : f.DestinationPort;
  t.ClientPort = serverIsSource ? f.DestinationPort : f.SourcePort;
  t.AckNumber = f.Ack;
  CopyField(t.Url, sizeof t.Url, url);
  CopyField(t.OutputFolder, sizeof t.OutputFolder, outputFolder_);
  const int n = NextFileNumber();
  std::snprintf(t.LocalName, sizeof t.LocalName, "%d.FLV", n);
  std::snprintf(t.TempName, sizeof t.TempName, "%d.quillo", n);
  std::snprintf(t.IndexName, sizeof t.IndexName, "%d.quillo.idx", n);
  // The file number never repeats within a run, and FreeFileName keeps earlier results; the
  // files of this name in Temp belong to no live task.
  if (OpenTaskFiles(t, true)) {
    t.FilesOpen = 1;
    t.HeaderWritten = t.Files.WriteHeader(1) ? 1 : 0;
  }
  t.LastPacketMs = int64_t(GetTickCount64());
  t.State = 1;
  taskCount_ = index;
  return index;
}

void TRecorder::HandleRtmp(const TFrame& f) {
  const uint8_t* b = f.Payload;
  const size_t n = f.PayloadLength;
  for (size_t p = 0; n >= 22 && p <= n - 22; ++p) {
    if (b[p] == 3 && b[p + 12] == 2 && std::memcmp(b + p + 15, "connect", 7) == 0) {
      if (recordMode_ && TaskCount() < kMaxTasks &&
          !FindTaskByConnection(f.Destination, f.Source, f.DestinationPort, f.SourcePort, f.Ack))
        MakeRtmpTask(f, false, "");
      // The client's connect is remembered for the play command; the task's data file keeps the
      // server's side of the session only, the stream that the rebuild joins.
      TRtmpCommandSlot* slot = nullptr;
      for (int s = 0; s < kRtmpSlots; ++s)
        if (rtmpSlots_[s].Free) {
          slot = &rtmpSlots_[s];
          break;
        }
      if (!slot) return;
      *slot = TRtmpCommandSlot{};
      slot->Free = false;
      std::memcpy(slot->ClientAddress, f.Source, 4);
      std::memcpy(slot->ServerAddress, f.Destination, 4);
      slot->ClientPort = f.SourcePort;
      slot->ServerPort = f.DestinationPort;
      slot->ConnectLength = std::min(n - p, sizeof slot->ConnectData);
      std::memcpy(slot->ConnectData, b + p, slot->ConnectLength);
      const std::string_view data(reinterpret_cast<const char*>(slot->ConnectData), slot->ConnectLength);
      if (data.find(std::string_view("\0\0\x09", 3)) != std::string_view::npos) {
        slot->Complete = true;
      } else {
        slot->NextSequence = f.Sequence + uint32_t(n);
      }
      return;
    }
    if (b[p] == 0 && b[p + 1] == 12 && std::memcmp(b + p + 2, "create", 6) == 0) {
      for (int s = 0; s < kRtmpSlots; ++s) {
        TRtmpCommandSlot& slot = rtmpSlots_[s];
        if (!slot.Free && SameAddress(slot.ClientAddress, f.Source) && SameAddress(slot.ServerAddress, f.Destination) &&
            slot.ClientPort == f.SourcePort && slot.ServerPort == f.DestinationPort) {
          slot.CreateStreamLength = std::min(n, sizeof slot.CreateStreamData);
          std::memcpy(slot.CreateStreamData, b, slot.CreateStreamLength);
          break;
        }
      }
      return;
    }
    if (std::memcmp(b + p, "Play.Start", 10) == 0) {
      if (recordMode_ && TaskCount() < kMaxTasks &&
          !FindTaskByConnection(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack))
        MakeRtmpTask(f, true, "rtmp");
      continue;
    }
    if (b[p] == 2 && b[p + 1] == 0 && b[p + 2] == 4 && (b[p + 3] | 0x20) == 'p' && std::memcmp(b + p + 4, "lay", 3) == 0) {
      int found = -1;
      for (int s = 0; s < kRtmpSlots && found < 0; ++s) {
        const TRtmpCommandSlot& slot = rtmpSlots_[s];
        if (!slot.Free && SameAddress(slot.ClientAddress, f.Source) && SameAddress(slot.ServerAddress, f.Destination) &&
            slot.ClientPort == f.SourcePort && slot.ServerPort == f.DestinationPort)
          found = s;
      }
      for (int s = 0; s < kRtmpSlots && found < 0; ++s) {
        const TRtmpCommandSlot& slot = rtmpSlots_[s];
        if (!slot.Free && SameAddress(slot.ClientAddress, f.Source) && SameAddress(slot.ServerAddress, f.Destination) &&
            slot.ServerPort == f.DestinationPort)
          found = s;
      }
      if (found < 0) return;
      TRtmpCommandSlot& slot = rtmpSlots_[found];
      slot.PlayLength = std::min(n - p, sizeof slot.PlayData);
      std::memcpy(slot.PlayData, b + p, slot.PlayLength);
      ParseRtmpConnect(found);
      return;
    }
  }
}

void TRecorder::ParseRtmpConnect(int s) {
  const TRtmpCommandSlot& slot = rtmpSlots_[s];
  char server[32];
  const uint8_t* a = slot.ServerAddress;
  std::snprintf(server, sizeof server, "%.1d.%.1d.%.1d.%.1d", a[0], a[1], a[2], a[3]);
  serverAddressText_ = server;
  serverPort_ = slot.ServerPort;
  TRtmpStreamFoundInfo info;
  std::memset(&info, 0, sizeof info);
  const TConnectParse r = ParseConnectAndPlay(slot.ConnectData, slot.ConnectLength, slot.PlayData, slot.PlayLength, info);
  if (!r.Complete) {
    currentUrl_.clear();
    return;
  }
  if (r.ObjectEncodingNumber3) SendTrace("1.\xC3\xBB\xD3\xD0objectEncoding \xCA\xFD\xBE\xDD");
  info.ServerPort = slot.ServerPort;
  info.RecordMode = recordMode_ ? 1 : 0;
  if (notifyFound_) SendCopyData(notify_, kCopyRtmpStream, kRtmpStreamReport, &info, sizeof info);
  if (recordFound_) {
    const int i = FindTaskByConnection(slot.ServerAddress, slot.ClientAddress, slot.ServerPort, slot.ClientPort, 0);
    if (i && Task(i).Rtmp) {
      Task(i).TaskId = ++lastTaskId_;
      info.TaskId = Task(i).TaskId;
    }
    SendCopyData(notify_, kCopyRtmpStream, kCopyRtmpStream, &info, sizeof info);
  }
  currentUrl_ = serverAddressText_;
}

}  // namespace ravelin
