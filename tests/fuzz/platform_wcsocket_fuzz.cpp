// Datagrams that other local programs send to a window-class socket: the input is one datagram
// as it arrives at the listener. A datagram of the wire form whose message the listener accepts
// reaches the window as that message; anything else reaches it not at all. A known message
// posted after it marks the end of what the datagram could have caused.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/WindowClassSocket.h"
#include "tests/fuzz/support/ScratchFolder.h"

namespace {

constexpr const char* kClass = "FUZZWINDOW";
constexpr UINT kAccepted = WM_USER + 6, kMarker = WM_USER + 7;

struct TReceived {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

struct TWorld {
  std::vector<TReceived> Received;
  HWND Window = 0;
  TWindowClassListener* Listener = nullptr;
  int Sender = -1;
  sockaddr_un Address{};
};

TWorld& World() {
  static TWorld* w = [] {
    auto* world = new TWorld;
    SetRuntimeDir(fuzzsupport::ScratchFolder("wcsocket-fuzz"));
    world->Window = AllocateHWnd([world](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      world->Received.push_back({msg, wp, lp});
      return 0;
    });
    world->Listener = new TWindowClassListener(kClass, world->Window, {kAccepted, kMarker});
    if (!world->Listener->Listening()) abort();
    world->Sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const std::string path = WindowClassSocketPath(kClass);
    world->Address.sun_family = AF_UNIX;
    if (world->Sender < 0 || path.size() >= sizeof world->Address.sun_path) abort();
    std::memcpy(world->Address.sun_path, path.data(), path.size());
    return world;
  }();
  return *w;
}

// The wire form: message (4 bytes), reserved 0 (4), wParam (8), lParam (8), this machine's order.
bool IsAcceptedWireMessage(const uint8_t* data, size_t size, TReceived& m) {
  if (size != 24) return false;
  uint32_t msg, reserved;
  uint64_t wp;
  int64_t lp;
  std::memcpy(&msg, data, 4);
  std::memcpy(&reserved, data + 4, 4);
  std::memcpy(&wp, data + 8, 8);
  std::memcpy(&lp, data + 16, 8);
  m = {msg, WPARAM(wp), LPARAM(lp)};
  return reserved == 0 && (msg == kAccepted || msg == kMarker);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorld& w = World();
  w.Received.clear();
  TReceived expected{};
  const bool passes = IsAcceptedWireMessage(data, size, expected);
  // The marker itself would end the wait early.
  if (size > 65536 || (passes && expected.Msg == kMarker && expected.WParam == 0x51)) return 0;
  if (sendto(w.Sender, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&w.Address), sizeof w.Address) !=
      ssize_t(size))
    return 0;  // the socket's queue is full: nothing was sent
  if (!PostToWindowClass(kClass, kMarker, 0x51, 0x52)) abort();
  // Datagrams are read in order, so the marker comes last; bounded, a lost marker is a fault.
  const uint64_t deadline = GetTickCount64() + 5000;
  while (w.Received.empty() || w.Received.back().Msg != kMarker || w.Received.back().WParam != 0x51) {
    if (GetTickCount64() > deadline) abort();
    MsgWaitForEvent(nullptr, 1000);
    ProcessMessages();
  }
  if (w.Received.size() != (passes ? 2u : 1u)) abort();
  if (passes && (w.Received[0].Msg != expected.Msg || w.Received[0].WParam != expected.WParam ||
                 w.Received[0].LParam != expected.LParam))
    abort();
  return 0;
}
