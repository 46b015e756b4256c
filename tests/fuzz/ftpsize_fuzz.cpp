// The size an FTP server gives in its 213 reply to SIZE: the platform client's number and the
// one the connection's display handler takes from the reply line. Whatever the text: never a
// negative size, and a reply that is "213 " and a whole number that fits gives exactly that
// number in both; one that does not fit gives no size (0), never a part of it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/http/FtpReplies.h"
#include "app/protocols/http/FtpSession.h"
#include "platform/Files.h"
#include "platform/FtpCli.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

struct World {
  World() : folder("strevant-ftpsize-fuzz") {
    task = fuzz::FreshTaskStore(folder, "ftp://h.example/pub/file.bin");
    th = std::make_unique<TDelvorThread>();
    th->TaskIndex = task;
    th->ConnectionNo = 1;
  }
  fuzz::TScratchFolder folder;
  int task = 0;
  std::unique_ptr<TDelvorThread> th;
};

// The number of "213 " followed by digits only: 1 and the value when it fits, 0 when it does
// not, -1 when the text is not of that form.
int WholeNumberReply(const std::string& text, int64_t& value) {
  if (text.size() <= 4 || text.compare(0, 4, "213 ") != 0) return -1;
  value = 0;
  bool fits = true;
  for (size_t i = 4; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    const int d = text[i] - '0';
    if (value > (INT64_MAX - d) / 10) fits = false;
    if (fits) value = value * 10 + d;
  }
  return fits ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  const std::string text(fuzz::Text(data, size));
  const int64_t clientSize = FtpSizeFromReply(text);
  Check(clientSize >= 0);

  TFtpSession s(*w.th);
  s.FtpPhase = fpSize;
  s.DisplayEnabled = 1;
  std::string msg = "< " + text;
  OnFtpDisplay(s, msg);
  Check(msg == "< " + text);
  Check(s.RemoteSize >= 0);

  int64_t value = 0;
  switch (WholeNumberReply(text, value)) {
    case 1:
      Check(clientSize == value && s.RemoteSize == value);
      break;
    case 0:
      Check(clientSize == 0 && s.RemoteSize == 0);
      break;
    default:
      break;
  }
  ClearConnLog(w.task, 1);
  return 0;
}
