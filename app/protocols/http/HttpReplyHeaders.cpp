// The reply headers of an HTTP download: each header line of the current request, in the order
// of the tests below, turns into task and connection fields, and the request is stopped early
// when the reply cannot be used.
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/HttpProt.h"
#include "app/protocols/http/IcyTracks.h"
#include "platform/Strings.h"

namespace {

// The trimmed text after the first ":".
std::string HeaderValue(const std::string& line) {
  const int colon = Pos(":", line);
  return Trim(Copy(line, colon + 1));
}

bool Begins(const std::string& text, const char* prefix) { return StartsText(prefix, text); }

// The field name of a header line, lower-cased: the text before its first ":", trimmed; empty
// for a line without one (a status line). A header is recognised by its name only, never by a
// name mentioned in another header's value ("Access-Control-Expose-Headers: Content-Length").
std::string FieldName(const std::string& line) {
  const int colon = Pos(":", line);
  return colon > 0 ? LowerCase(Trim(Copy(line, 1, colon - 1))) : std::string();
}

const char* const kStreamingTypes[] = {
    "text/html", "video/x-ms-asf", "application/vnd.ms.wms-hdr.asfv1", "application/smil",
    "application/vnd.rn-realmedia", "audio/x-pn-realaudio-plugin", "audio/x-pn-realaudio",
};

// A probe reads a reply up to this size whole (a metafile, or a clip too short to matter); a
// longer or endless one is a stream whose facts are read from its address instead.
constexpr int64_t kProbeReadWholeLimit = 64 * 1024;

}  // namespace

bool THttpDownload::IsEndlessContentLength(const std::string& line) const {
  if (Pos("2147483647", line) > 0) return true;
  return Task(TaskIndex).IcyReply != 0 && Pos("220000000", line) > 0;
}

void THttpDownload::OnHttpHeaderData() {
  if (ConnState() != csConnecting) return;
  HandleHeaderLine(HttpClient->LastResponse());
}

void THttpDownload::HandleHeaderLine(const std::string& L) {
  DownTaskInfo& t = T();
  const int mode = Th.StartMode;
  const std::string upper = UpperCase(L);
  const std::string lower = LowerCase(L);
  const std::string trimmed = Trim(L);
  const std::string trimmedUpper = UpperCase(trimmed);
  const std::string field = FieldName(L);

  // 1. A plain reply that carries an ICY bitrate is a SHOUTcast stream: ask again as one. With
  // songs to split, any sign of a radio stream does (its status line or any icy- header, in
  // whatever order they come), as long as this request did not ask for the titles already.
  const bool radioSign = Copy(trimmedUpper, 1, 4) == "ICY " || StartsText("icy-", field);
  if (radioSign && SplitsGeneralStream()) {
    AskAgainAsStream();
    return;
  }
  if (field == "icy-br" && t.StreamKind != skShoutcast) {
    AskAgainAsStream();
    return;
  }
  // 2.
  Log(1, L);

  // 3. Status line.
  if (Copy(trimmedUpper, 1, 6) == "HTTP/1") {
    t.HttpStatus = StrToIntDef(Trim(Copy(L, 10, 3)), 0);
    const std::string head = Copy(trimmedUpper, 1, 10);
    if (head != "HTTP/1.0 4" && head != "HTTP/1.1 4" && head != "HTTP/1.0 5" && head != "HTTP/1.1 5") {
      if (mode == kStartNew) t.UsedProtocolVariant = t.ProtocolVariant;
      return;
    }
    // A failing status runs through the tests below without matching; the end of the request
    // settles it.
  }

  // 4. Content type.
  if (field == "content-type") {
    if (t.CategoryText == "16" && t.SourceTaskId == 0) {
      // A failing reply's type is that of its error page: the failure itself settles the feed
      // (with its status) when the request ends.
      if (!RedirectTarget.empty() || Pos("xml", lower) > 0 || t.HttpStatus >= 400) return;
      SetConnState(csStopped);
      Log(4, "Error: The URL is not podcast");
      AbortRequest();
      return;
    }
    if (mode == kStartNew || mode == kStartResume) {
      TLockGuard g(EngineLock);
      t.ContentType = LowerCase(HeaderValue(L));
    }
    if (t.CheckMode == 2) {
      bool streaming = false;
      for (const char* type : kStreamingTypes) streaming = streaming || Pos(type, t.ContentType) > 0;
      if (!streaming) {
        ShowMediaCheckerStatus("The URL is not streaming media.");
        Th.ProbeReported = 1;
        SetConnState(csStopped);
        StopRun = 1;
        AbortRequest();
      }
    }
    return;
  }

  // 5. Station headers.
  const struct {
    const char* name;
    TText DownTaskInfo::*field;
  } station[] = {{"icy-name", &DownTaskInfo::IcyName},
                 {"icy-genre", &DownTaskInfo::IcyGenre},
                 {"icy-url", &DownTaskInfo::IcyUrl}};
  for (const auto& s : station) {
    if (field == s.name) {
      TLockGuard g(EngineLock);
      t.*s.field = HeaderValue(L);
      return;
    }
  }

  // 6. The metadata interval. One the parser cannot hold (or a negative one) is not used: the
  // stream is then recorded as it comes, without splitting.
  if (field == "icy-metaint") {
    const int64_t m = StrToInt64Def(HeaderValue(L), 0);
    if (m != 0 && !IcyMetaIntUsable(m)) {
      Log(4, "Metadata interval " + IntToStr(m) + " is not supported, recording without titles");
      t.IcyMetaInt = 0;
    } else {
      t.IcyMetaInt = static_cast<int32_t>(m);
    }
    return;
  }

  // 7. ICY status line.
  if (Copy(trimmedUpper, 1, 3) == "ICY") {
    if (Pos("ICY 2", upper) > 0 && t.StreamKind == skFile) t.StreamKind = skShoutcast;
    if ((mode == kStartNew || mode == kStartResume) && t.IcyReply == 0) {
      t.IcyReply = 1;
      t.ResumeSupported = 0;
    }
    if (Pos("ICY 4", upper) > 0 || Pos("ICY 5", upper) > 0) AbortRequest();
    return;
  }

  // 8. Keep-alive of a Flash video server.
  if (field == "keep-alive") {
    if (t.StreamKind == skFlash) t.KeepAliveValue = StrToIntDef(Trim(Copy(L, Pos("=", L) + 1)), 0);
    return;
  }

  // 9. Redirect.
  if (field == "location") {
    if ((mode == kStartResume || mode == kStartAddedRange) && t.CategoryText != "16") {
      SetConnState(csFailed);
      StopRun = 1;
      Log(4, kRedirectErrorText);
      AbortRequest();
      return;
    }
    RedirectTarget = HeaderValue(L);
    const std::string target = UpperCase(RedirectTarget);
    if (Begins(target, "MMS://") || Begins(target, "MMSU://") || Begins(target, "MMST://") ||
        Begins(target, "RTSP://")) {
      RedirectKind = rkStream;
    } else if (Begins(target, "PNM://")) {
      RedirectKind = rkPnm;
    } else if (Begins(target, "HTTPS://")) {
      SetConnState(csStopped);
      Log(4, kHttpsNotSupportedText);
      AbortRequest();
      return;
    } else {
      LocationChanged = 1;
      return;
    }
    {
      TLockGuard g(EngineLock);
      t.CurrentURL = RedirectTarget;
      t.ActualProtocolKind = ProtocolOfUrl(t.CurrentURL);
    }
    AbortRequest();
    return;
  }

  // 10. Lengths.
  if (field == "content-length") {
    if (IsEndlessContentLength(L)) {
      // A placeholder: the stream runs until the server ends it.
      if (HttpClient) HttpClient->BodyByLength = false;
      return;
    }
    int64_t len = 0;
    if (!TryStrToInt64(HeaderValue(L), len) || len < 0) {
      // Nothing sensible can be planned from it: the request fails and is tried again.
      Log(4, "Invalid length: " + L);
      FailUnlessStopped();
      AbortRequest();
      return;
    }
    ReplyLength = len;
    if (mode == kStartNew && Th.NextRangePending == 0) {
      if (ReplyLength == 0) ZeroLengthReply = 1;
      t.ContentLength = ReplyLength;
      Th.TotalSize = !t.ZipMemberName.empty() ? t.ClipStartMs + ReplyLength - 1 : ReplyLength;
    }
    return;
  }
  if (field == "content-range") {
    if (mode == kStartResume) {
      int64_t total = 0;
      if (TryStrToInt64(Trim(Copy(L, Pos("/", L) + 1)), total)) Th.TotalSize = total;
    }
    return;
  }
  if (field == "set-cookie") {
    if (mode == kStartNew || mode == kStartResume) {
      std::string value = HeaderValue(L);
      const int semi = Pos(";", value);
      if (semi > 0) value = Copy(value, 1, semi - 1);
      TLockGuard g(EngineLock);
      t.Cookie = Trim(value);
      if (HttpClient) HttpClient->Cookie = t.Cookie;
    }
    return;
  }
  if (field == "content-disposition" && Pos("=", L) > 0) {
    std::string name = Trim(Copy(L, Pos("=", L) + 1));
    const int semi = Pos(";", name);
    if (semi > 0) name = Copy(name, 1, semi - 1);
    name = Trim(name);
    if (mode == kStartNew && !name.empty() && t.StreamKind != skFlash) {
      const std::string clean = CleanFileName(name);
      if (!clean.empty()) NameTaskFile(clean);
    }
    return;
  }
}

// A task of the general kind that is to split songs, on a request that did not ask for titles.
bool THttpDownload::SplitsGeneralStream() {
  const DownTaskInfo& t = T();
  return t.StreamKind == skFile && t.SplitTagSongs != 0 && HttpClient && HttpClient->Icy_MetaData.empty();
}

void THttpDownload::AskAgainAsStream() {
  T().StreamKind = skShoutcast;
  SetConnState(csFailed);
  Log(4, kDetectMp3Text);
  AbortRequest();
}

void THttpDownload::OnHttpHeaderEnd() {
  if (HttpClient && HttpClient->StatusCode() == 401) LoginRefused = true;
  // Audio without a length is a radio stream too.
  if (ConnState() == csConnecting && SplitsGeneralStream() && ReplyLength <= 0 && T().HttpStatus >= 200 &&
      T().HttpStatus < 300 && StartsText("audio/", T().ContentType)) {
    AskAgainAsStream();
    return;
  }
  // The length of a reply that the client follows elsewhere is not the file's.
  if (LocationChanged != 0) ZeroLengthReply = 0;
  // A probe never downloads a stream: the connection ends here and the facts are read after it.
  DownTaskInfo& t = T();
  if (t.CheckMode == 2 && (ConnState() == csConnecting || ConnState() == csRunning) && RedirectTarget.empty() &&
      t.HttpStatus >= 200 && t.HttpStatus < 300 &&
      (ReplyLength <= 0 || ReplyLength > kProbeReadWholeLimit)) {
    Th.ProbeStream = 1;
    if (ReplyLength > 0) t.FileSize = ReplyLength;
    SetConnState(csStopped);
    StopRun = 1;
    AbortRequest();
    return;
  }
  if (UpperCase(Copy(RedirectTarget, 1, 8)) == "HTTPS://") {
    SetConnState(csStopped);
    AbortRequest();
    return;
  }
  if (ReplyLength == 0 && LocationChanged == 0 && ConnState() == csRunning) {
    SetConnState(csStopped);
    AbortRequest();
  }
}
