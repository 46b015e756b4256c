// The local port counter of the stream sockets (Windows Media, Real/QuickTime RTSP): each new
// socket binds the next port. The counter starts at LocalPortBase and runs base+1 .. 29999,
// then starts again at the base, so two sockets made one after the other never share a port
// until the counter wraps.
#pragma once

#include <cstdint>

int32_t TakeNextLocalPort();
// Sets the counter back to LocalPortBase (the main window's creation; tests).
void ResetLocalPortCounter();
