// Splitting a SHOUTcast recording into one file per song title: the task's track list
// (Mp3Tracks), the track files with their ID3v1 tags and the task's LocalStream, which always
// holds the partial file ("LocalFile.sv@") of the track being recorded. Runs on the task's one
// connection thread; table and name changes are made under EngineLock.
#pragma once

#include <string>

#include "app/protocols/http/HttpPaneHooks.h"
#include "app/protocols/http/IcyStream.h"

struct DownTaskInfo;

// The comment of the ID3v1 tag of every split track.
extern const char* const kIcyTrackComment;

// The split-track pane's row of track trackNo (1-based) of the task. Call under EngineLock.
TSplitTrackRow SplitTrackRow(int taskIndex, const DownTaskInfo& t, int trackNo, int image = 1);

// A new title T was read from the stream: starts a new track unless it is the same song (case
// ignored) and NewTrackOnTitle is clear. With SplitTagSongs off nothing is split. Finishing a
// track closes LocalStream, moves the partial file to the track's name, tags it, and opens the
// next track's partial file as LocalStream. File errors raise (EStreamError).
void SplitIcyTrack(int taskIndex, const std::string& title);

// The recording ended (the stream closed, or the user stopped it): the track still being
// recorded is finished as a title change would finish it (named, tagged, state 2). File errors
// raise (EStreamError).
void FinishRecordedTrack(int taskIndex);

// The demuxer's sink for a task: audio goes to LocalStream (raises when there is none or the
// write falls short), titles become IcyMetaText and split tracks.
class TIcyTaskSink : public IIcySink {
 public:
  explicit TIcyTaskSink(int taskIndex) : task_(taskIndex) {}
  void IcyAudio(const uint8_t* data, size_t len) override;
  void IcyTitle(const std::string& title) override;

 private:
  int task_;
};
