// Building the movies of recorded QuickTime sessions (WM_USER+42) through the movie building
// library `Jointle`. A recorded session leaves the dialogue file LocalFile + ".hdr" and the
// partial file LocalFile + ".sv@"; the library writes LocalFile.
//
// The queue is worked on the main thread, one movie at a time. While a movie is being built the
// library's percent is read on a timer of the main window (every 50 ms) instead of in a loop, so
// that the window keeps handling its messages. A build ends as finished (state 2) only when the
// library reports 100; a missing library, a refused build, a build that answers -1 more than
// 100 times or makes no progress for two minutes ends the task in error.
#pragma once

#include <cstdint>

#include "app/core/SyncStringList.h"
#include "platform/Types.h"

// Task indexes (decimal) whose movie is to be built, in order.
extern TSyncStringList MovieQueue;
// Set while the queue is being worked.
extern uint8_t MovieBuildBusy;

// The constant that the movie building library compares with its own.
constexpr int32_t kJointleGuard = 0x5A17;
// The main window's timer that reads the build's percent.
constexpr UINT_PTR kMovieBuildTimer = 42;
constexpr UINT kMovieBuildPollMs = 50;

// Appends the task to MovieQueue and posts WM_USER+42 to the main window.
void QueueMovieBuild(int taskIndex);

// WM_USER+42: starts on the first entry of the queue unless a build is being followed.
void WMBuildMovies(HWND window);
// One reading of the build's percent (the timer kMovieBuildTimer).
void MovieBuildTick(HWND window);
