#include "platform/Messages.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/detail/Queues.h"

namespace {

// Messages the queue uses for itself: descriptor readiness and queued calls. They come from the
// top of the range Windows reserves for registered messages.
constexpr UINT kFdMessage = 0xFF01;
constexpr UINT kCallMessage = 0xFF02;

void SignalFd(int fd) {
  uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void DrainFd(int fd) {
  uint64_t v;
  while (read(fd, &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
  }
}

struct ThreadQueue;

struct SentItem {
  MSG msg;
  std::function<void()> call;
  bool isCall = false;
  LRESULT result = 0;
  bool done = false;     // guarded by the target queue's mutex until set
  bool aborted = false;  // the target ended before handling it
  std::exception_ptr error;
  std::shared_ptr<ThreadQueue> replyTo;
};

struct FdWatch {
  uint64_t id = 0;
  uint32_t events = 0;
  uint32_t ready = 0;
  bool pending = false;
  std::shared_ptr<FdHandler> handler;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint64_t due;
};

struct ThreadQueue {
  ThreadId id = 0;
  std::mutex mu;
  bool alive = true;
  std::deque<MSG> posted;
  std::unordered_map<uint64_t, std::function<void()>> calls;
  uint64_t nextCallId = 1;
  std::deque<std::shared_ptr<SentItem>> sent;
  std::vector<Timer> timers;
  int epfd = -1;
  int postFd = -1;  // readable while posted messages (or timer changes) wait
  int sentFd = -1;  // readable while sent items or replies to our own sends wait
  // Whether postFd / sentFd hold a count (guarded by mu): each is signalled once until it is
  // drained, so that a loop that finds nothing new reads neither descriptor.
  bool postSignaled = false, sentSignaled = false;
  // Touched by the owner thread only.
  std::unordered_map<int, FdWatch> fds;
  uint64_t nextWatchId = 1;

  ThreadQueue() {
    epfd = epoll_create1(EPOLL_CLOEXEC);
    postFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    sentFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epfd < 0 || postFd < 0 || sentFd < 0) throw std::runtime_error("message queue: out of descriptors");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(postFd);
    epoll_ctl(epfd, EPOLL_CTL_ADD, postFd, &ev);
    ev.data.u64 = static_cast<uint64_t>(sentFd);
    epoll_ctl(epfd, EPOLL_CTL_ADD, sentFd, &ev);
  }
  ~ThreadQueue() {
    close(epfd);
    close(postFd);
    close(sentFd);
  }
  // Callers hold mu.
  void WakePostedLocked() {
    if (postSignaled) return;
    postSignaled = true;
    SignalFd(postFd);
  }
  void WakeSentLocked() {
    if (sentSignaled) return;
    sentSignaled = true;
    SignalFd(sentFd);
  }
  void DrainPostedLocked() {
    if (!postSignaled) return;
    postSignaled = false;
    DrainFd(postFd);
  }
  void DrainSentLocked() {
    if (!sentSignaled) return;
    sentSignaled = false;
    DrainFd(sentFd);
  }
};

struct WindowRec {
  ThreadId owner;
  std::shared_ptr<WndProc> proc;
};

// Process-wide tables. They are never destroyed, so that threads ending during exit still find
// them.
struct Registry {
  std::mutex mu;
  std::unordered_map<HWND, WindowRec> windows;
  std::unordered_map<ThreadId, std::shared_ptr<ThreadQueue>> queues;
  HWND nextHwnd = 0x1000;
  ThreadId nextThread = 1;
  std::atomic<ThreadId> mainThread{0};
};

Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

void CloseQueueImpl(const std::shared_ptr<ThreadQueue>& q);

struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder() {
    if (q) CloseQueueImpl(q);
  }
};
thread_local QueueHolder t_holder;

std::shared_ptr<ThreadQueue> NewQueue() {
  auto q = std::make_shared<ThreadQueue>();
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  q->id = r.nextThread++;
  r.queues[q->id] = q;
  return q;
}

ThreadQueue& Current() {
  if (!t_holder.q) t_holder.q = NewQueue();
  return *t_holder.q;
}

std::shared_ptr<ThreadQueue> CurrentShared() {
  Current();
  return t_holder.q;
}

std::shared_ptr<ThreadQueue> QueueOf(ThreadId t) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  auto it = r.queues.find(t);
  return it == r.queues.end() ? nullptr : it->second;
}

bool WindowOf(HWND h, ThreadId& owner, std::shared_ptr<WndProc>* proc) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  auto it = r.windows.find(h);
  if (it == r.windows.end()) return false;
  owner = it->second.owner;
  if (proc) *proc = it->second.proc;
  return true;
}

void CompleteSent(const std::shared_ptr<SentItem>& item) {
  auto reply = item->replyTo;
  std::lock_guard<std::mutex> lk(reply->mu);
  item->done = true;
  reply->WakeSentLocked();
}

void CloseQueueImpl(const std::shared_ptr<ThreadQueue>& q) {
  std::deque<std::shared_ptr<SentItem>> pending;
  std::unordered_map<uint64_t, std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lk(q->mu);
    if (!q->alive) return;
    q->alive = false;
    pending.swap(q->sent);
    q->posted.clear();
    calls.swap(q->calls);
    q->timers.clear();
  }
  for (auto& item : pending) {
    item->aborted = true;
    CompleteSent(item);
  }
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lk(r.mu);
    for (auto it = r.windows.begin(); it != r.windows.end();) {
      if (it->second.owner == q->id)
        it = r.windows.erase(it);
      else
        ++it;
    }
    r.queues.erase(q->id);
  }
  // Outside every lock: queued calls may own objects whose destructors use the queues.
  calls.clear();
}

LRESULT CallWindow(const MSG& m) {
  ThreadId owner;
  std::shared_ptr<WndProc> proc;
  if (!WindowOf(m.hwnd, owner, &proc) || !proc || !*proc) return 0;
  return (*proc)(m.hwnd, m.message, m.wParam, m.lParam);
}

// Handles every item sent to this thread from other threads.
void ProcessSent(ThreadQueue& q) {
  bool drained = false;
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard<std::mutex> lk(q.mu);
      if (!drained) q.DrainSentLocked();
      drained = true;
      if (q.sent.empty()) return;
      item = q.sent.front();
      q.sent.pop_front();
    }
    try {
      if (item->isCall)
        item->call();
      else
        item->result = CallWindow(item->msg);
    } catch (...) {
      item->error = std::current_exception();
    }
    CompleteSent(item);
  }
}

// Blocks until item is done, handling items sent to this thread meanwhile.
void WaitSent(const std::shared_ptr<SentItem>& item) {
  ThreadQueue& my = Current();
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(my.mu);
      my.DrainSentLocked();
      if (item->done) return;
    }
    ProcessSent(my);
    {
      std::lock_guard<std::mutex> lk(my.mu);
      if (item->done) return;
    }
    pollfd p{my.sentFd, POLLIN, 0};
    poll(&p, 1, -1);
  }
}

// Queues readiness of watched descriptors as messages. timeoutMs -1 waits without limit.
// Returns true when anything (a message, a send or a descriptor) woke the wait.
bool PollSources(ThreadQueue& q, int timeoutMs) {
  epoll_event evs[32];
  int n = epoll_wait(q.epfd, evs, 32, timeoutMs);
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) {
    int fd = static_cast<int>(evs[i].data.u64);
    if (fd == q.postFd || fd == q.sentFd) continue;
    auto it = q.fds.find(fd);
    if (it == q.fds.end()) continue;
    FdWatch& w = it->second;
    w.ready |= evs[i].events;
    if (w.pending) continue;
    w.pending = true;
    MSG m;
    m.message = kFdMessage;
    m.wParam = static_cast<WPARAM>(fd);
    m.lParam = static_cast<LPARAM>(w.id);
    m.time = GetTickCount64();
    std::lock_guard<std::mutex> lk(q.mu);
    q.posted.push_back(m);
  }
  return true;
}

// Takes (or looks at) the next posted message or due timer. Caller has handled sent items.
bool TakeMessage(ThreadQueue& q, MSG& m, bool remove) {
  std::lock_guard<std::mutex> lk(q.mu);
  q.DrainPostedLocked();
  if (!q.posted.empty()) {
    m = q.posted.front();
    if (remove) q.posted.pop_front();
    return true;
  }
  if (!q.timers.empty()) {
    uint64_t now = GetTickCount64();
    for (auto& t : q.timers) {
      if (now >= t.due) {
        m = MSG{t.hwnd, WM_TIMER, t.id, 0, now};
        if (remove) t.due = now + t.interval;
        return true;
      }
    }
  }
  return false;
}

bool HasInput(ThreadQueue& q) {
  std::lock_guard<std::mutex> lk(q.mu);
  if (!q.posted.empty()) return true;
  uint64_t now = GetTickCount64();
  for (auto& t : q.timers)
    if (now >= t.due) return true;
  return false;
}

int TimerTimeout(ThreadQueue& q) {
  std::lock_guard<std::mutex> lk(q.mu);
  if (q.timers.empty()) return -1;
  uint64_t now = GetTickCount64();
  uint64_t best = UINT64_MAX;
  for (auto& t : q.timers) best = std::min(best, t.due > now ? t.due - now : 0);
  return static_cast<int>(std::min<uint64_t>(best, 0x7FFFFFFF));
}

int MinTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

std::shared_ptr<SentItem> QueueSent(const std::shared_ptr<ThreadQueue>& target, std::shared_ptr<SentItem> item) {
  item->replyTo = CurrentShared();
  std::lock_guard<std::mutex> lk(target->mu);
  if (!target->alive) return nullptr;
  target->sent.push_back(item);
  target->WakeSentLocked();
  return item;
}

}  // namespace

namespace platform_detail {

ThreadId CreateUnboundQueue() { return NewQueue()->id; }

void BindQueueToCurrentThread(ThreadId id) {
  auto q = QueueOf(id);
  if (!q) q = NewQueue();  // closed before it ran: give the thread a fresh, private queue
  t_holder.q = q;
}

void CloseQueue(ThreadId id) {
  auto q = QueueOf(id);
  if (q) CloseQueueImpl(q);
}

}  // namespace platform_detail

HWND AllocateHWnd(WndProc proc) {
  ThreadQueue& q = Current();
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  HWND h = r.nextHwnd++;
  r.windows[h] = WindowRec{q.id, std::make_shared<WndProc>(std::move(proc))};
  return h;
}

void DeallocateHWnd(HWND h) {
  ThreadId owner = 0;
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lk(r.mu);
    auto it = r.windows.find(h);
    if (it == r.windows.end()) return;
    owner = it->second.owner;
    r.windows.erase(it);
  }
  if (auto q = QueueOf(owner)) {
    std::lock_guard<std::mutex> lk(q->mu);
    std::erase_if(q->timers, [h](const Timer& t) { return t.hwnd == h; });
    std::erase_if(q->posted, [h](const MSG& m) { return m.hwnd == h; });
  }
}

bool IsWindow(HWND h) {
  ThreadId owner;
  return h != 0 && WindowOf(h, owner, nullptr);
}

ThreadId GetWindowThreadId(HWND h) {
  ThreadId owner = 0;
  return WindowOf(h, owner, nullptr) ? owner : 0;
}

ThreadId GetCurrentThreadId() { return Current().id; }

static bool PostTo(const std::shared_ptr<ThreadQueue>& q, const MSG& m) {
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->mu);
  if (!q->alive) return false;
  q->posted.push_back(m);
  q->WakePostedLocked();
  return true;
}

bool PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ThreadId owner;
  if (h == 0 || !WindowOf(h, owner, nullptr)) return false;
  return PostTo(QueueOf(owner), MSG{h, msg, wParam, lParam, GetTickCount64()});
}

bool PostThreadMessage(ThreadId t, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostTo(QueueOf(t), MSG{0, msg, wParam, lParam, GetTickCount64()});
}

void PostQuitMessage(int exitCode) {
  PostTo(CurrentShared(), MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount64()});
}

LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ThreadId owner;
  std::shared_ptr<WndProc> proc;
  if (h == 0 || !WindowOf(h, owner, &proc)) return 0;
  if (owner == GetCurrentThreadId()) return proc && *proc ? (*proc)(h, msg, wParam, lParam) : 0;
  auto target = QueueOf(owner);
  if (!target) return 0;
  auto item = std::make_shared<SentItem>();
  item->msg = MSG{h, msg, wParam, lParam, GetTickCount64()};
  if (!QueueSent(target, item)) return 0;
  WaitSent(item);
  if (item->error) std::rethrow_exception(item->error);
  return item->aborted ? 0 : item->result;
}

LRESULT SendCopyData(HWND to, HWND from, ULONG_PTR kind, const void* data, DWORD size) {
  COPYDATASTRUCT cds;
  cds.dwData = kind;
  cds.cbData = size;
  cds.lpData = data;
  return SendMessage(to, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&cds));
}

bool PostCall(ThreadId t, std::function<void()> fn) {
  auto q = QueueOf(t);
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->mu);
  if (!q->alive) return false;
  uint64_t id = q->nextCallId++;
  q->calls.emplace(id, std::move(fn));
  q->posted.push_back(MSG{0, kCallMessage, static_cast<WPARAM>(id), 0, GetTickCount64()});
  q->WakePostedLocked();
  return true;
}

bool SendCall(ThreadId t, std::function<void()> fn) {
  if (t == GetCurrentThreadId()) {
    fn();
    return true;
  }
  auto target = QueueOf(t);
  if (!target) return false;
  auto item = std::make_shared<SentItem>();
  item->isCall = true;
  item->call = std::move(fn);
  if (!QueueSent(target, item)) return false;
  WaitSent(item);
  if (item->error) std::rethrow_exception(item->error);
  return !item->aborted;
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms) {
  ThreadId owner;
  if (!WindowOf(h, owner, nullptr)) return 0;
  auto q = QueueOf(owner);
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mu);
  if (!q->alive) return 0;
  if (ms == 0) ms = 1;
  uint64_t due = GetTickCount64() + ms;
  bool found = false;
  for (auto& t : q->timers) {
    if (t.hwnd == h && t.id == id) {
      t.interval = ms;
      t.due = due;
      found = true;
    }
  }
  if (!found) q->timers.push_back(Timer{h, id, ms, due});
  q->WakePostedLocked();  // an outside loop must learn the new deadline
  return id == 0 ? 1 : id;
}

bool KillTimer(HWND h, UINT_PTR id) {
  ThreadId owner;
  if (!WindowOf(h, owner, nullptr)) return false;
  auto q = QueueOf(owner);
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->mu);
  return std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; }) > 0;
}

bool PeekMessage(MSG& m, bool remove) {
  ThreadQueue& q = Current();
  ProcessSent(q);
  PollSources(q, 0);
  return TakeMessage(q, m, remove);
}

bool GetMessage(MSG& m) {
  ThreadQueue& q = Current();
  // A wait that has just ended queued what was ready: no second look before taking it. Nor is
  // there one while nothing is queued: the wait below then sees what is ready at once. The look
  // is for ready descriptors to take their turn behind the messages that wait already.
  bool polled = false;
  for (;;) {
    ProcessSent(q);
    if (!polled && HasInput(q)) PollSources(q, 0);
    if (TakeMessage(q, m, true)) return m.message != WM_QUIT;
    PollSources(q, TimerTimeout(q));
    polled = true;
  }
}

LRESULT DispatchMessage(const MSG& m) {
  if (m.message == kFdMessage && m.hwnd == 0) {
    ThreadQueue& q = Current();
    auto it = q.fds.find(static_cast<int>(m.wParam));
    if (it == q.fds.end() || it->second.id != static_cast<uint64_t>(m.lParam)) return 0;
    FdWatch& w = it->second;
    uint32_t ready = w.ready;
    w.ready = 0;
    w.pending = false;
    auto handler = w.handler;  // the handler may remove its own watch
    if (handler && *handler) (*handler)(ready);
    return 0;
  }
  if (m.message == kCallMessage && m.hwnd == 0) {
    ThreadQueue& q = Current();
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lk(q.mu);
      auto it = q.calls.find(static_cast<uint64_t>(m.wParam));
      if (it == q.calls.end()) return 0;
      fn = std::move(it->second);
      q.calls.erase(it);
    }
    if (fn) fn();
    return 0;
  }
  if (m.hwnd == 0) return 0;
  return CallWindow(m);
}

bool ProcessMessages() {
  MSG m;
  while (PeekMessage(m, true)) {
    if (m.message == WM_QUIT) return true;
    DispatchMessage(m);
  }
  return false;
}

int MessageLoop() {
  MSG m;
  while (GetMessage(m)) DispatchMessage(m);
  return static_cast<int>(m.wParam);
}

DWORD MsgWaitForEvent(TEvent* ev, DWORD ms) {
  ThreadQueue& q = Current();
  const uint64_t start = GetTickCount64();
  for (;;) {
    ProcessSent(q);
    if (ev && ev->TryConsume()) return WAIT_OBJECT_0;
    PollSources(q, 0);
    if (HasInput(q)) return WAIT_OBJECT_0 + 1;
    int timeout = -1;
    if (ms != INFINITE) {
      uint64_t spent = GetTickCount64() - start;
      if (spent >= ms) return WAIT_TIMEOUT;
      timeout = static_cast<int>(ms - spent);
    }
    timeout = MinTimeout(timeout, TimerTimeout(q));
    pollfd p[2] = {{q.epfd, POLLIN, 0}, {ev ? ev->PollFd() : -1, POLLIN, 0}};
    poll(p, ev ? 2 : 1, timeout);
  }
}

DWORD WaitForEventHandlingSent(TEvent& ev, DWORD ms) {
  ThreadQueue& q = Current();
  const uint64_t start = GetTickCount64();
  for (;;) {
    ProcessSent(q);
    if (ev.TryConsume()) return WAIT_OBJECT_0;
    int timeout = -1;
    if (ms != INFINITE) {
      uint64_t spent = GetTickCount64() - start;
      if (spent >= ms) return WAIT_TIMEOUT;
      timeout = static_cast<int>(ms - spent);
    }
    pollfd p[2] = {{q.sentFd, POLLIN, 0}, {ev.PollFd(), POLLIN, 0}};
    poll(p, 2, timeout);
  }
}

bool WatchFd(int fd, uint32_t events, FdHandler handler) {
  ThreadQueue& q = Current();
  if (fd < 0 || q.fds.count(fd)) return false;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = static_cast<uint64_t>(fd);
  if (epoll_ctl(q.epfd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  FdWatch w;
  w.id = q.nextWatchId++;
  w.events = events;
  w.handler = std::make_shared<FdHandler>(std::move(handler));
  q.fds.emplace(fd, std::move(w));
  return true;
}

bool ModifyFdWatch(int fd, uint32_t events) {
  ThreadQueue& q = Current();
  auto it = q.fds.find(fd);
  if (it == q.fds.end()) return false;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = static_cast<uint64_t>(fd);
  if (epoll_ctl(q.epfd, EPOLL_CTL_MOD, fd, &ev) != 0) return false;
  it->second.events = events;
  // Readiness collected for bits no longer wanted is dropped.
  it->second.ready &= events | EPOLLERR | EPOLLHUP;
  return true;
}

void UnwatchFd(int fd) {
  ThreadQueue& q = Current();
  auto it = q.fds.find(fd);
  if (it == q.fds.end()) return;
  epoll_ctl(q.epfd, EPOLL_CTL_DEL, fd, nullptr);
  q.fds.erase(it);
}

void SetMainThread() { Reg().mainThread = GetCurrentThreadId(); }
ThreadId MainThreadId() { return Reg().mainThread.load(); }

void RunOnMainThread(std::function<void()> fn) {
  const ThreadId m = MainThreadId();
  if (m == 0 || m == GetCurrentThreadId()) {
    fn();
    return;
  }
  PostCall(m, std::move(fn));
}
bool IsMainThread() {
  ThreadId m = MainThreadId();
  return m != 0 && m == GetCurrentThreadId();
}

int QueueWaitFd() { return Current().epfd; }

int64_t MsUntilNextTimer() { return TimerTimeout(Current()); }

void CloseThreadQueue() {
  if (t_holder.q) CloseQueueImpl(t_holder.q);
}
