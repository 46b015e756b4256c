// The FTP control connection's bytes come from the server. The reply reader must give the same
// lines however the bytes are cut, never a line with a line feed in it, codes only of three
// digits, and stop taking input once the server broke its limits; the passive-mode reply reader
// gives only ports and addresses that exist.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FtpCli.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

std::vector<std::string> Read(const std::string& data, size_t cut, bool& ok) {
  TFtpReplyReader r;
  std::vector<TFtpReplyReader::Item> items;
  ok = r.Feed(data.data(), cut, items) && r.Feed(data.data() + cut, data.size() - cut, items);
  std::vector<std::string> out;
  for (auto& i : items) {
    Check(i.line.find('\n') == std::string::npos);
    Check(i.line.size() <= TFtpReplyReader::kMaxLine);
    if (i.last) Check(i.code >= 100 && i.code <= 599 && i.line.compare(0, 3, std::to_string(i.code)) == 0);
    out.push_back(i.line + (i.last ? "#" + std::to_string(i.code) : ""));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool okWhole = false, okCut = false;
  const auto whole = Read(text, size, okWhole);
  const auto cut = Read(text, size / 3, okCut);
  if (okWhole && okCut) Check(whole == cut);

  std::string host;
  int port = 0;
  if (ParseFtpPasvReply(text, host, port)) {
    Check(port >= 1 && port <= 65535);
    int a, b, c, d;
    char tail;
    Check(sscanf(host.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) == 4);
    for (int v : {a, b, c, d}) Check(v >= 0 && v <= 255);
  }
  return 0;
}
