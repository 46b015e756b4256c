/*
 * Keeps a list of conversion jobs and lets worker threads take them in order, one at a time.
 * AddInput and AddOutput check what they can in advance, so that a bad option or an unknown
 * encoder is reported to the caller and not by a worker. The list, the position in it and the
 * thread list are guarded by mu_, while the stop flag and the worker count are atomics. A job
 * needs its output before the workers reach it, so the order is AddInput, AddOutput, Start, Wait.
 */
#include "app/media/ConvertEncoder.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#include "app/media/FfmpegLibraries.h"

#include "app/media/Transcoder.h"

TConvertEncoder::~TConvertEncoder() {
  // Stop comes first, or Wait would sit through every job still in the list. The threads must be
  // joined, since destroying a joinable std::thread ends the program.
  Stop();
  Wait();
}

int TConvertEncoder::AddInput(const std::string& file, const std::string& options, std::string& error) {
  auto job = std::make_unique<TJob>();
  if (!ParseInputOptions(options, job->In, error)) return -1;
  // A probe of its own, so that the source opened in decoder_ stays as it is; the file is opened
  // before the lock is taken.
  TMediaSource probe;
  if (!probe.Open(file, error)) return -1;
  job->InFile = file;
  job->SourceFps = probe.VideoFrameRate();
  std::lock_guard<std::mutex> g(mu_);
  jobs_.push_back(std::move(job));
  return static_cast<int>(jobs_.size()) - 1;
}

bool TConvertEncoder::AddOutput(int input, const std::string& file, const std::string& options, std::string& error) {
  std::lock_guard<std::mutex> g(mu_);
  if (input < 0 || static_cast<size_t>(input) >= jobs_.size() || !jobs_[input] || jobs_[input]->HasOutput) {
    error = "No such input";
    return false;
  }
  TJob& job = *jobs_[input];
  // Parsed into a local first: on a failure the job stays without an output and the workers pass
  // it by.
  TEncoderOutputSpec wanted;
  if (!ParseOutputOptions(options, job.SourceFps, wanted, error)) return false;
  if (file.empty() || file == job.InFile) {
    error = "The output file cannot be the source file";
    return false;
  }
  if (!CheckOutputEncoders(file, wanted, error)) return false;
  job.OutFile = file;
  job.Out = wanted;
  job.HasOutput = true;
  return true;
}

void TConvertEncoder::RemoveInput(int input) {
  std::lock_guard<std::mutex> g(mu_);
  // The slot stays as nullptr, so the indexes given out for other inputs remain valid.
  if (input >= 0 && static_cast<size_t>(input) < jobs_.size()) jobs_[input].reset();
}

int TConvertEncoder::JobCount() const {
  std::lock_guard<std::mutex> g(mu_);
  int n = 0;
  for (const auto& j : jobs_) n += j && j->HasOutput ? 1 : 0;
  return n;
}

void TConvertEncoder::Start(int workers) {
  std::lock_guard<std::mutex> g(mu_);
  for (int k = 0; k < std::max(1, workers); ++k) {
    // Counted here and not in the thread, so that Running() holds before the thread gets its first
    // turn.
    ++running_;
    workers_.emplace_back([this] { Work(); });
  }
}

void TConvertEncoder::Wait() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(mu_);
    // The threads are moved out and joined without the lock, because a worker needs mu_ to look
    // for its next job and would never end. The events must not call this, as they run on a thread
    // that is to be joined.
    threads.swap(workers_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void TConvertEncoder::Work() {
  for (;;) {
    const TJob* job = nullptr;
    {
      std::lock_guard<std::mutex> g(mu_);
      while (next_ < jobs_.size() && !(jobs_[next_] && jobs_[next_]->HasOutput)) ++next_;
      // next_ only moves forward, so a job goes to one worker. With slot 0 removed and slot 1
      // ready, next_ goes to 1, job 1 is taken and next_ becomes 2. The pointer outlives the lock,
      // since a growing list moves the unique_ptrs and not the jobs.
      if (next_ < jobs_.size()) job = jobs_[next_++].get();
    }
    if (!job) break;
    RunJob(*job);
  }
  // Lowered after the last OnTerminate has returned, so Running() still holds inside that event.
  --running_;
}

void TConvertEncoder::RunJob(const TJob& job) {
  const auto started = std::chrono::steady_clock::now();
  auto lastReport = started;
  int64_t lastPercent = -1;
  auto progress = [&](int64_t processedUs, int64_t totalUs) {
    // Reported when the whole percent changes, or twice a second when the total is unknown.
    const auto now = std::chrono::steady_clock::now();
    // 1500000 of 6000000 microseconds give 25. As lastPercent starts at -1, a first call at 0
    // percent is reported too.
    const int64_t percent = totalUs > 0 ? processedUs * 100 / totalUs : -1;
    if (totalUs > 0 ? percent == lastPercent : now - lastReport < std::chrono::milliseconds(500)) return;
    lastPercent = percent;
    lastReport = now;
    TConvertProgressInfo info;
    info.TotalDurationUs = totalUs;
    info.ProcessedUs = processedUs;
    info.Seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    if (OnProgress) OnProgress(*this, info);
  };
  TConvertTerminateInfo end;
  end.Valid = true;
  end.OutputFile = job.OutFile;
  // After a stop the workers still go through the remaining jobs, and each ends here without being
  // opened, so OnTerminate comes for it as well.
  if (stop_)
    end.Error = "Stopped";
  else
    end.Completed = RunTranscode(job.InFile, job.In, job.OutFile, job.Out, stop_, progress, end.Error);
  if (OnTerminate) OnTerminate(*this, end);
}

bool CheckOutputEncoders(const std::string& file, const TEncoderOutputSpec& wanted, std::string& error) {
  const AVOutputFormat* f = wanted.Format.empty() ? av_guess_format(nullptr, file.c_str(), nullptr)
                                                : av_guess_format(wanted.Format.c_str(), nullptr, nullptr);
  if (!f) {
    error = wanted.Format.empty() ? "Unable to find a suitable output format for '" + file + "'"
                                : "Requested output format '" + wanted.Format + "' is not a suitable output format";
    return false;
  }
  for (const std::string* name : {&wanted.AudioCodec, &wanted.VideoCodec}) {
    // No encoder was named, so there is nothing to look up.
    if (name->empty()) continue;
    const AVCodec* c = avcodec_find_encoder_by_name(name->c_str());
    // The address tells which of the two names is being tested. A video encoder given as the audio
    // codec, such as "libx264", is refused like an unknown one.
    const AVMediaType want = name == &wanted.AudioCodec ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    if (!c || c->type != want) {
      error = "Unknown encoder '" + *name + "'";
      return false;
    }
  }
  return true;
}
