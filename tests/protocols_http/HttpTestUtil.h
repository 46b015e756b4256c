// Helpers of the HTTP client tests: an event recorder, the outcome of a Get, a client that runs
// on a thread of its own (as a connection thread runs it), and name resolvers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/protocols/http/HttpProt.h"
#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/PortFixtures.h"

namespace httptest {

inline const char* StateName(THttpCliState s) {
  switch (s) {
    case httpReady: return "Ready";
    case httpNotConnected: return "NotConnected";
    case httpConnected: return "Connected";
    case httpDnsLookup: return "DnsLookup";
    case httpDnsLookupDone: return "DnsLookupDone";
    case httpWaitingHeader: return "WaitingHeader";
    case httpWaitingBody: return "WaitingBody";
    case httpAborting: return "Aborting";
  }
  return "?";
}

// Records the client's events in order, as short texts, and the body.
struct Recorder {
  std::vector<std::string> events;
  std::string body;
  ThreadId owner = 0;
  bool foreignThread = false;
  // Called after each recorded event (on the client's thread).
  std::function<void(const std::string&)> onEvent;

  void Note(const std::string& e) {
    if (GetCurrentThreadId() != owner) foreignThread = true;
    // Consecutive body blocks count as one event: how a reply is cut into blocks is the
    // network's business.
    if (e == "data" && !events.empty() && events.back() == "data") return;
    events.push_back(e);
    if (onEvent) onEvent(e);
  }

  void Bind(THttpCli& c) {
    owner = GetCurrentThreadId();
    c.OnStateChange = [this](THttpCli* s) { Note(std::string("state ") + StateName(s->State())); };
    c.OnSessionConnected = [this](THttpCli*) { Note("connected"); };
    c.OnRequestHeaderBegin = [this](THttpCli*) { Note("head begin"); };
    c.OnRequestHeaderEnd = [this](THttpCli*) { Note("head end"); };
    c.OnHeaderBegin = [this](THttpCli*) { Note("header begin"); };
    c.OnHeaderData = [this](THttpCli* s) { Note("header " + s->LastResponse()); };
    c.OnHeaderEnd = [this](THttpCli*) { Note("header end"); };
    c.OnCookie = [this](THttpCli*, const std::string& data, bool& accept) {
      EXPECT_TRUE(accept);
      Note("cookie " + data);
    };
    c.OnLocationChange = [this](THttpCli* s) { Note("location " + s->Location()); };
    c.OnDocBegin = [this](THttpCli*) { Note("doc begin"); };
    c.OnDocData = [this](THttpCli* s, const char* buf, int len) {
      EXPECT_EQ(s->LastResponse(), std::string(buf, static_cast<size_t>(len)));
      body.append(buf, static_cast<size_t>(len));
      Note("data");
    };
    c.OnDocEnd = [this](THttpCli*) { Note("doc end"); };
    c.OnRequestDone = [this](THttpCli* s, THttpRequest rq, WORD err) {
      EXPECT_EQ(rq, httpGET);
      EXPECT_EQ(s->State(), httpReady);
      Note("done " + std::to_string(err));
    };
  }

  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
  bool Has(const std::string& e) const { return Count(e) > 0; }
  // The events from the first "header begin" on, state changes left out.
  std::vector<std::string> ReplyEvents() const {
    std::vector<std::string> out;
    bool on = false;
    for (const auto& e : events) {
      if (e == "header begin") on = true;
      if (on && e.rfind("state ", 0) != 0) out.push_back(e);
    }
    return out;
  }
};

// What Get did: returned, or raised an HTTP exception (message, code) or another exception.
struct Outcome {
  enum Kind { Returned, HttpError, ConvertError, OtherError } kind = Returned;
  std::string message;
  int code = -1;
};

inline Outcome RunGet(THttpCli& c) {
  Outcome o;
  try {
    c.Get();
  } catch (const EHttpException& e) {
    o.kind = Outcome::HttpError;
    o.message = e.what();
    o.code = e.ErrorCode;
  } catch (const EConvertError& e) {
    o.kind = Outcome::ConvertError;
    o.message = e.what();
  } catch (const std::exception& e) {
    o.kind = Outcome::OtherError;
    o.message = e.what();
  }
  return o;
}

inline std::string Loop(uint16_t port, const std::string& path = "/") {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

using testsupport::HttpFixture;
using Reply = HttpFixture::Reply;

// A reply text: the status line, each header line and the blank line with CR LF, then the body.
inline std::string ReplyText(const std::string& statusLine, const std::vector<std::string>& headers,
                             const std::string& body = std::string()) {
  std::string out = statusLine + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n" + body;
}

// The fixture's reply of exactly these bytes, cut into writes at the offsets.
inline Reply Raw(std::string bytes, std::vector<size_t> splitAt = {}) {
  Reply r;
  r.raw = std::move(bytes);
  r.splitAt = std::move(splitAt);
  return r;
}

// These bytes, then the connection stays open, sending nothing, until release is set (at most
// 5 s); released records whether the release came before that time ran out.
inline Reply Held(std::string bytes, TEvent& release, std::atomic<int>* released = nullptr) {
  Reply r = Raw(std::move(bytes));
  r.more = [&release, released] {
    const bool ok = release.WaitFor(5000) == WAIT_OBJECT_0;
    if (released) *released = ok ? 1 : 0;
    return std::string();
  };
  return r;
}

// A client created, configured and run on a thread of its own with MultiThreaded set, as a
// connection thread does; the test thread waits for a moment in the request and aborts it from
// outside.
class WorkerClient {
 public:
  using Setup = std::function<void(THttpCli&)>;

  // trigger: the recorded event after which the test thread may act.
  WorkerClient(Setup setup, std::string trigger) : trigger_(std::move(trigger)) {
    thread_ = std::thread([this, setup] {
      {
        THttpCli c;
        c.SetMultiThreaded(true);
        rec.Bind(c);
        rec.onEvent = [this, &c](const std::string& e) {
          if (e == trigger_ && !triggered_.IsSet()) {
            stateAtTrigger = c.State();
            triggered_.SetEvent();
          }
        };
        setup(c);
        {
          std::lock_guard<std::mutex> lk(mu_);
          cli_ = &c;
        }
        outcome = RunGet(c);
        statusCode = c.StatusCode();
        reason = c.ReasonPhrase();
        doneError = c.RequestDoneError();
        finalState = c.State();
        connected = c.IsConnected();
        std::lock_guard<std::mutex> lk(mu_);
        cli_ = nullptr;
      }
      triggered_.SetEvent();  // never leave the test thread waiting
      CloseThreadQueue();
    });
  }
  ~WorkerClient() {
    if (thread_.joinable()) thread_.join();
  }

  bool WaitTrigger(DWORD ms) { return triggered_.WaitFor(ms) == WAIT_OBJECT_0; }
  // Aborts from the test thread; false when the request had already ended.
  bool Abort() {
    std::lock_guard<std::mutex> lk(mu_);
    if (!cli_) return false;
    cli_->Abort();
    return true;
  }
  void Join() { thread_.join(); }

  Recorder rec;
  Outcome outcome;
  int statusCode = -1;
  std::string reason;
  WORD doneError = 0;
  THttpCliState finalState = httpAborting;
  THttpCliState stateAtTrigger = httpReady;
  bool connected = true;

 private:
  std::string trigger_;
  TEvent triggered_{true, false};
  std::mutex mu_;
  THttpCli* cli_ = nullptr;
  std::thread thread_;
};

// Replaces the name resolver for one test.
class ResolverOverride {
 public:
  explicit ResolverOverride(TNameResolver r) { SetNameResolver(std::move(r)); }
  ~ResolverOverride() { SetNameResolver(nullptr); }
};

// Resolves every name ending in ".test" to 127.0.0.1; every other name is unknown.
inline TNameResolver TestDomainResolver() {
  return [](const std::string& host, std::vector<std::string>& addrs) {
    if (host.size() > 5 && host.compare(host.size() - 5, 5, ".test") == 0) {
      addrs = {"127.0.0.1"};
      return 0;
    }
    return WSAHOST_NOT_FOUND;
  };
}

// A resolver that holds every look-up until Open (or 5 seconds), then answers 127.0.0.1.
class GateResolver {
 public:
  GateResolver() : state_(std::make_shared<State>()) {}
  ~GateResolver() { Open(); }
  TNameResolver Resolver() const {
    auto st = state_;
    return [st](const std::string&, std::vector<std::string>& addrs) {
      std::unique_lock<std::mutex> lk(st->mu);
      st->cv.wait_for(lk, std::chrono::seconds(5), [&] { return st->open; });
      addrs = {"127.0.0.1"};
      return 0;
    };
  }
  void Open() {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->open = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace httptest
