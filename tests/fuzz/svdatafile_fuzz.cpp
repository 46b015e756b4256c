// Loading the task list at start-up: "svdata", and its ".bak" when "svdata" cannot be read, with
// the checksum checked as the program checks it (the svdata target turns it off to reach the
// sections; its seeds, which carry valid checksums, serve here too).
//
// Input: byte 0 says which files exist (bit 0 "svdata", bit 1 "svdata.bak"), bytes 1 to 4 the
// length of "svdata" (most significant byte first, cut to what follows), then its bytes, then
// those of "svdata.bak".
//
// Whatever the files: the load succeeds exactly when one of them is a valid image; an unreadable
// file is kept as ".bad" with its bytes, a readable "svdata" stays as it was, the user is told
// whenever "svdata" was not what loaded, and what loaded saves to an image that reads back and
// saves again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/StoreReset.h"
#include "app/core/TaskList.h"
#include "app/core/TaskListFile.h"
#include "platform/SecretStore.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

std::string Read(const std::string& path) {
  std::string bytes, error;
  Check(tasklist::ReadWholeFile(path, bytes, error));
  return bytes;
}

// The image without its save time (header bytes 24 to 31), which differs from save to save.
std::string WithoutTime(std::string image) {
  if (image.size() >= 32) image.replace(24, 8, 8, '\0');
  return image;
}

struct World {
  World() : folder("strevant-svdatafile-fuzz"), noKey(folder.Path() + "keys/") {
    // A secret store without a key: protected texts read back as empty, nothing is written.
    InstallSecretStore(&noKey);
    SetTaskListNoticeHandler([this](const std::string&) { ++notices; });
  }
  fuzz::TScratchFolder folder;
  TFileSecretStore noKey;
  int notices = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  if (size < 5) return 0;
  const bool haveMain = data[0] & 1;
  const bool haveBak = data[0] & 2;
  size_t mainSize = (size_t(data[1]) << 24) | (size_t(data[2]) << 16) | (size_t(data[3]) << 8) | data[4];
  if (mainSize > size - 5) mainSize = size - 5;
  const std::string mainBytes(fuzz::Text(data + 5, mainSize));
  const std::string bakBytes(fuzz::Text(data + 5 + mainSize, size - 5 - mainSize));

  w.folder.Empty();
  const std::string path = w.folder.Path() + "svdata";
  if (haveMain) fuzz::WriteBytes(path, mainBytes);
  if (haveBak) fuzz::WriteBytes(path + ".bak", bakBytes);
  std::string error;
  const bool mainOk = haveMain && tasklist::CheckTaskListImage(mainBytes, error);
  const bool bakOk = haveBak && tasklist::CheckTaskListImage(bakBytes, error);

  ResetTaskStore();
  w.notices = 0;
  const bool loaded = LoadTaskList(path);
  Check(loaded == (mainOk || bakOk));
  if (mainOk) {
    Check(Read(path) == mainBytes && w.notices == 0);
  } else {
    if (haveMain) Check(!tasklist::FileExists(path) && Read(path + ".bad") == mainBytes);
    if (haveMain || haveBak) Check(w.notices == 1);
    if (haveBak) Check(bakOk ? Read(path + ".bak") == bakBytes : Read(path + ".bak.bad") == bakBytes);
  }

  if (loaded) {
    const std::string saved = tasklist::EncodeTaskList();
    Check(tasklist::CheckTaskListImage(saved, error));
    ResetTaskStore();
    Check(tasklist::ApplyTaskListImage(saved, error));
    Check(WithoutTime(tasklist::EncodeTaskList()) == WithoutTime(saved));
  }
  return 0;
}
