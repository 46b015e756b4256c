#include "libs/flvcapture/FlvRecognise.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/Files.h"

namespace zqrec {

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

constexpr size_t kTextBuffer = 2048;
}  // namespace

bool HoldsPlayStatus(const uint8_t* p, size_t n, bool stop) {
  const char* text = stop ? "netstream.play.stop" : "netstream.play.start";
  const size_t len = stop ? 19 : 20;
  if (!p || n < len + 3) return false;
  for (size_t i = 0; i + len + 3 <= n; ++i) {
    if (p[i] == 2 && p[i + 1] == 0 && p[i + 2] == len &&
        strncasecmp(reinterpret_cast<const char*>(p + i + 3), text, len) == 0)
      return true;
  }
  return false;
}

std::string FlvRequestUrl(const uint8_t* p, size_t n, std::string_view videoService) {
  if (!p || n < 4) return "";
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  if (text.substr(0, 4) != "GET ") return "";
  const size_t httpAt = text.find(" HTTP/", 4);
  if (httpAt == std::string_view::npos) return "";
  const std::string_view path = text.substr(4, httpAt - 4);
  const size_t hostAt = text.find("Host: ");
  if (hostAt == std::string_view::npos) return "";
  const size_t hostEnd = text.find("\r\n", hostAt + 6);
  if (hostEnd == std::string_view::npos) return "";
  const std::string_view host = text.substr(hostAt + 6, hostEnd - hostAt - 6);
  // The request's parts are held in buffers of 2048 bytes: what does not fit is no request.
  if (path.size() >= kTextBuffer || host.size() >= kTextBuffer || host.empty()) return "";
  const std::string url = "http://" + std::string(host) + std::string(path);
  const std::string lower = Lower(url);
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".flv") == 0) return url;
  if (!videoService.empty()) {
    const std::string service = Lower(videoService) + "/get_video?video_id=";
    if (lower.find(service) != std::string::npos && lower.compare(0, 11, "http://www.") != 0) return url;
  }
  const size_t q = url.find(".flv?");
  if (q != std::string::npos && q > 0) return url;
  const size_t a = url.find(".flv&");
  if (a != std::string::npos && a > 0 && url.find("fetch?file=") != std::string::npos) return url;
  return "";
}

std::string FetchBaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string name = Lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const size_t flv = name.find(".flv");
  if (flv != std::string::npos)
    name.erase(flv);
  else
    name = "flash";
  for (char& c : name)
    if (c == '?') c = '_';
  return SanitizePathComponent(name, "flash");
}

std::string FreeRecordName(const std::string& folder, const std::string& base) {
  for (int n = 0;; ++n) {
    const std::string stem = n == 0 ? folder + base : folder + base + "[" + std::to_string(n) + "]";
    if (!Exists(stem + ".flv") && !Exists(stem + ".@@@")) return stem + ".@@@";
  }
}

std::string FreeFlvName(const std::string& running) {
  if (running.size() < 3) return running;
  const std::string first = running.substr(0, running.size() - 3) + "flv";
  if (!Exists(first)) return first;
  const std::string stem = running.substr(0, running.size() - 4);
  for (int n = 1;; ++n) {
    const std::string name = stem + "[" + std::to_string(n) + "].flv";
    if (!Exists(name)) return name;
  }
}

}  // namespace zqrec
