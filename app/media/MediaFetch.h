// One GET of the video robot or the video search into a file: the HTTP client with the streaming
// headers ("Icy-MetaData: 1", "Range: bytes=0-"), the reply's Content-Length counted against
// the bytes received, the request ended once a known length is complete, and every error of the
// request swallowed: the caller judges the outcome by the two byte counts alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class THttpCli;

// True when a fetch read the body whole: bytes arrived and the reply named no length or no more
// than arrived.
bool FetchComplete(int64_t contentLength, int64_t received);

class TMediaFetch {
 public:
  std::string URL;
  std::string File;       // created (replacing an old file) for the body
  bool UseProxy = false;  // through the HTTP proxy of the settings when it is on and complete
  // Called in the fetching thread for each block of body data, after the counts have grown.
  std::function<void()> OnData;

  // Runs the request in the calling thread and returns when it is done. False when the file
  // could not be created (nothing was requested).
  bool Run();
  // Ends a running request from any thread; a request started afterwards ends at once.
  void Stop();
  bool Stopped() const { return stopped_.load(); }
  // Ends the request, running or not started yet, that has waited too long for data (any thread):
  // the fetch failed, whatever arrived before. False when the fetch had ended already.
  bool Expire();
  bool Expired() const { return expired_.load(); }

  std::atomic<int64_t> ContentLength{0};  // 0 when the reply names none
  std::atomic<int64_t> Received{0};
  // The reply's final status, 0 when none came. A status of 400 or more fails the fetch even
  // when its error page brought bytes.
  std::atomic<int> Status{0};
  bool Complete() const {
    return !Stopped() && !Expired() && Status < 400 && FetchComplete(ContentLength, Received);
  }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<bool> expired_{false};
  bool done_ = false;  // under lock_
  std::mutex lock_;
  THttpCli* client_ = nullptr;
};

// The value of a "Content-Length" header line (any case, blanks around), 0 when the line is
// another header or the number is not valid.
int64_t ContentLengthOfHeaderLine(const std::string& line);
