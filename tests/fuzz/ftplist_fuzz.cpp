// FTP directory listings come from the server. Each line goes through both listing parsers; a
// line they accept names one entry of the listed folder, with a whole, non-negative size for the
// Unix form, and the local path made from it stays inside the save folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlKinds.h"
#include "app/protocols/http/FtpReplies.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckEntry(const std::string& name) {
  Check(!name.empty() && name != "." && name != "..");
  Check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
  const std::string saveDir = "/save/";
  const std::string url = "ftp://h.example/pub/" + name;
  Check(IsPathInside(saveDir, saveDir + UrlDirToLocalPath(url) + MakeFileNameFromUrl(url)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTextLines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string line;
  std::vector<std::string> all;
  while (lines.Next(line)) {
    all.push_back(line);
    Check(FtpListLineSize(line) >= 0);
    std::string name, sizeText, date, permissions, group;
    if (ParseFtpUnixListLine(line, name, sizeText, date, permissions, group)) {
      CheckEntry(name);
      int64_t value = -1;
      Check(TryStrToInt64(Trim(sizeText), value) && value >= 0);
      Check(!permissions.empty());
    }
    std::string dosName, dosSize, dosDate;
    if (ParseFtpDosListLine(line, dosName, dosSize, dosDate)) {
      CheckEntry(dosName);
      Check(dosName.find('\\') == std::string::npos);
    }
    int64_t minutes = 0;
    (void)MinutesBetweenStamps(line, "202001010000", minutes);
  }
  // The entries a folder listing gives become child tasks: each names one entry, with a size.
  for (const TFtpListEntry& e : FtpFolderEntries(all)) {
    CheckEntry(e.Name);
    if (e.Folder) Check(e.SizeText == "0");
  }
  return 0;
}
