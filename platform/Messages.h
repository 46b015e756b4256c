// Window handles, per-thread message queues and message loops.
//
// A window handle names a window procedure owned by the thread that allocated it. Posting never
// blocks and keeps FIFO order per receiver; sending runs the procedure directly on the owner
// thread and, from another thread, blocks the caller until the handler has returned. A WM_QUIT is
// a queued message like any other: each one ends one loop run, and one posted between two runs
// ends the next run. Handles and thread ids are validated on every use, so a post to a window or a
// thread that has ended does nothing.
//
// Each thread's queue can also watch file descriptors (sockets): readiness is delivered as a
// message on that thread, in queue order, to the handler that was registered for the descriptor.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Sync.h"
#include "platform/Types.h"

using WndProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window owned by the calling thread; its procedure runs on that thread.
HWND AllocateHWnd(WndProc proc);
// Removes a window (any thread). Messages still queued for it are dropped.
void DeallocateHWnd(HWND h);
bool IsWindow(HWND h);
// The thread that owns h (0 when h is not a window).
ThreadId GetWindowThreadId(HWND h);

ThreadId GetCurrentThreadId();

// Queues a message for h. False when h is not a window or its thread has ended.
bool PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls h's procedure on its thread and returns its result; from another thread the caller
// blocks until the handler returns (and meanwhile handles messages sent to its own thread).
// Returns 0 when h is not a window or its thread ends first.
LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message with no window for thread t (hwnd 0): its loop sees it in GetMessage.
bool PostThreadMessage(ThreadId t, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT for the calling thread.
void PostQuitMessage(int exitCode = 0);
// Sends WM_COPYDATA: wParam = from, lParam = the address of a COPYDATASTRUCT that is valid only
// during the call.
LRESULT SendCopyData(HWND to, HWND from, ULONG_PTR kind, const void* data, DWORD size);

// Runs fn on thread t in queue order (non-blocking). False when t has no live queue.
bool PostCall(ThreadId t, std::function<void()> fn);
// Runs fn on thread t and waits for it (directly when t is the calling thread). False when t has
// no live queue or ended before running fn.
bool SendCall(ThreadId t, std::function<void()> fn);

// A timer of window h: WM_TIMER with wParam = id arrives on h's thread every ms milliseconds,
// when that thread has no other messages waiting. Setting an existing id restarts it.
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms);
bool KillTimer(HWND h, UINT_PTR id);

// Waits for the next message of the calling thread; false when it is WM_QUIT.
bool GetMessage(MSG& m);
// Takes (remove = true) or looks at the next message without waiting.
bool PeekMessage(MSG& m, bool remove = true);
// Delivers m to its window's procedure; thread messages (hwnd 0) are not delivered.
LRESULT DispatchMessage(const MSG& m);
// Dispatches every message waiting now. When it meets a WM_QUIT it takes it, stops and returns
// true; otherwise false.
bool ProcessMessages();
// Dispatches messages until a WM_QUIT arrives; returns its exit code.
int MessageLoop();
// Waits until ev is set (WAIT_OBJECT_0), a message is waiting for the calling thread
// (WAIT_OBJECT_0 + 1) or ms milliseconds pass (WAIT_TIMEOUT). Messages sent from other threads
// are handled while waiting. ev may be null.
DWORD MsgWaitForEvent(TEvent* ev, DWORD ms);
// Waits for ev like TEvent::WaitFor, but keeps handling messages sent from other threads (and
// calls queued with SendCall), as a wait for another thread must on the main thread.
DWORD WaitForEventHandlingSent(TEvent& ev, DWORD ms);

// Descriptor watches on the calling thread's queue. events is a mask of POLLIN/POLLOUT-style
// epoll bits; the handler gets the ready bits (including EPOLLERR/EPOLLHUP). A watch is
// level-triggered: while the descriptor stays ready and the interest is set, the handler is
// called again each time its previous event has been dispatched.
using FdHandler = std::function<void(uint32_t events)>;
bool WatchFd(int fd, uint32_t events, FdHandler handler);
bool ModifyFdWatch(int fd, uint32_t events);
void UnwatchFd(int fd);

// The main thread: Synchronize and the display bridge run their calls there.
void SetMainThread();
ThreadId MainThreadId();
bool IsMainThread();
// Runs fn at once on the main thread (or when no main thread is registered), else posts it there.
void RunOnMainThread(std::function<void()> fn);

// For an outside event loop (Qt) that drives the calling thread's queue: a descriptor that polls
// readable while the queue has input, and the milliseconds until the next timer (-1 = none).
int QueueWaitFd();
int64_t MsUntilNextTimer();

// Ends the calling thread's queue ahead of the thread's end (posts to it become no-ops and
// waiting senders are released). Used by threads that are about to finish.
void CloseThreadQueue();
