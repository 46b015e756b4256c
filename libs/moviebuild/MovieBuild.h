// One build of a movie from a recorded QuickTime session: the dialogue file is parsed, the data
// file's interleaved RTP packets go to the sound and video track writers, and the finished movie
// is `wide`, `mdat` (the sound media, then the video media) and `moov`, written to the output
// path. The percent runs from 0 to the reading share (80 with two tracks, else 99) while the data
// file is read, to 99 while the video media is copied behind the sound, and is 100 when the
// movie is there. A build that fails stops where it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/moviebuild/RtpTracks.h"
#include "libs/moviebuild/SessionDump.h"

class TMovieBuild {
 public:
  TMovieBuild(std::string dialogue, std::string data, std::string output);
  ~TMovieBuild();
  // Runs the whole build; true when the movie was written (the percent is then 100).
  bool Run();
  int Percent() const { return percent_.load(std::memory_order_relaxed); }
  // Why the build failed, for the tests.
  const std::string& Error() const { return error_; }

 private:
  bool ReadData();
  bool Finish();
  bool Fail(const std::string& why);
  std::string dialogue_, data_, output_;
  std::atomic<int> percent_{0};
  int share_ = 99;
  TDialogue session_;
  std::unique_ptr<TAudioTrackWriter> sound_;
  std::unique_ptr<TVideoTrackWriter> video_;
  std::string error_;
};

// Whether an SDP names a sound or video payload a movie can be built from; lower-cases the text.
bool SdpHasSupportedMedia(std::string& sdp);
