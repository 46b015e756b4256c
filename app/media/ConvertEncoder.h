// The encoder component of our FFmpeg component pack: jobs (an input file with its options and
// one output with its options) are added, then Start runs them on the component's own worker
// threads through RunTranscode. Progress and the end of each job are reported through the two
// events, on the worker thread.
//
// The decoder beside it (Decoder()) opens a source for inspection, as the conversion thread
// needs before it builds a job.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/media/EncoderOptions.h"
#include "app/media/MediaSource.h"

struct TConvertProgressInfo {
  int64_t TotalDurationUs = 0;  // 0 when the source's duration is unknown
  int64_t ProcessedUs = 0;      // output time written so far
  int64_t Seconds = 0;          // whole seconds since the job started
};

struct TConvertTerminateInfo {
  bool Valid = false;      // the record names a job of this encoder
  bool Completed = false;  // the output file is complete and in place
  std::string OutputFile;
  std::string Error;       // why it did not complete ("Stopped" after a stop)
};

class TConvertEncoder {
 public:
  TConvertEncoder() = default;
  ~TConvertEncoder();  // stops and waits for the workers
  TConvertEncoder(const TConvertEncoder&) = delete;
  TConvertEncoder& operator=(const TConvertEncoder&) = delete;

  // The task index the events belong to.
  std::atomic<int> Tag{0};
  std::function<void(TConvertEncoder&, const TConvertProgressInfo&)> OnProgress;
  std::function<void(TConvertEncoder&, const TConvertTerminateInfo&)> OnTerminate;

  TMediaSource& Decoder() { return decoder_; }

  // Adds an input: the file must open and the options must be known. Returns its index, or -1
  // with a reason.
  int AddInput(const std::string& file, const std::string& options, std::string& error);
  // Adds the output of an input: the options must be known, the format must follow from the
  // options or the name, and the encoders they name must exist. False with a reason.
  bool AddOutput(int input, const std::string& file, const std::string& options, std::string& error);
  void RemoveInput(int input);
  int JobCount() const;

  void ClearStop() { stop_ = false; }
  // Asks the running and the waiting jobs to stop; they end incomplete ("Stopped").
  void Stop() { stop_ = true; }
  // Runs the added jobs on up to `workers` threads (at least one).
  void Start(int workers);
  // Waits until the workers have ended.
  void Wait();
  bool Running() const { return running_ > 0; }

 private:
  struct TJob {
    std::string InFile, OutFile;
    TEncoderInputSpec In;
    TEncoderOutputSpec Out;
    bool HasOutput = false;
    double SourceFps = 0;
  };
  void Work();
  void RunJob(const TJob& job);

  TMediaSource decoder_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<TJob>> jobs_;  // nullptr: a removed input
  size_t next_ = 0;
  std::vector<std::thread> workers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> running_{0};
};

// Whether the encoders an output needs exist in these libraries, and its format is known; false
// with the reason the job would fail with at once.
bool CheckOutputEncoders(const std::string& file, const TEncoderOutputSpec& wanted, std::string& error);
