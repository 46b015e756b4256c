#include "app/protocols/http/IcyTracks.h"

#include "app/core/Mp3Tags.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/PageParsers.h"
#include "app/protocols/http/HttpPaneHooks.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

const char* const kIcyTrackComment = "Recorded with Strevant";

TSplitTrackRow SplitTrackRow(int taskIndex, const DownTaskInfo& t, int trackNo, int image) {
  const TMP3StreamingLocalInfo& m = t.Mp3Tracks[static_cast<size_t>(trackNo - 1)];
  TSplitTrackRow row;
  row.TaskIndex = taskIndex;
  row.TrackNo = trackNo;
  row.Title = m.TrackTitle;
  row.SizeText = TrackSizeText(static_cast<uint32_t>(m.TrackSize));
  row.Folder = m.TrackFolder;
  row.FileName = m.TrackFileName;
  row.Image = image;
  return row;
}

namespace {

void CloseLocalStream(DownTaskInfo& t) {
  delete t.LocalStream;
  t.LocalStream = nullptr;
}

// Finishes the last track: closes its partial file, names it and tags it.
void FinishTrack(int taskIndex, DownTaskInfo& t) {
  const int count = t.Mp3TrackCount;
  {
    TLockGuard g(EngineLock);
    CloseLocalStream(t);
    t.Mp3Tracks[static_cast<size_t>(count - 1)].TrackState = 2;
  }
  const std::string oldPath = t.LocalFile;
  if (!FileExists(oldPath + ".sv@")) return;
  {
    TLockGuard g(EngineLock);
    if (count == 1) {
      // The first track gets its name only now: the stream's first title was not known when
      // its file was opened.
      TMP3StreamingLocalInfo& first = t.Mp3Tracks[0];
      const std::string ext = IcyTrackExtension(t.ContentType);
      if (!first.TrackTitle.empty()) {
        t.SaveName = IcyTrackFileName(first.TrackTitle, ext);
      } else if (ext != ".mp3") {
        t.SaveName = IcyTrackFileName(t.SaveName, ext);
      } else {
        t.SaveName = IcyTrackFileName(t.SaveName, "");
      }
      t.LocalFile = TaskLocalPath(t);
      first.TrackFileName = t.SaveName;
      first.TrackFolder = ExtractFilePath(t.LocalFile);
    }
    if (FileExists(t.LocalFile)) MakeUniqueLocalName(taskIndex);
  }
  if (!RenameFile(oldPath + ".sv@", t.LocalFile)) {
    throw EWriteError("Cannot rename " + oldPath + ".sv@ to " + t.LocalFile);
  }
  {
    TLockGuard g(EngineLock);
    TMP3StreamingLocalInfo& done = t.Mp3Tracks[static_cast<size_t>(count - 1)];
    done.TrackFileName = ExtractFileName(t.LocalFile);
    done.TrackFolder = ExtractFilePath(t.LocalFile);
  }
  NotifyTrackFinished(SplitTrackRow(taskIndex, t, count, 2));
  if (FileExists(t.LocalFile)) {
    std::string artist, song;
    SplitIcyTitle(t.Mp3Tracks[static_cast<size_t>(count - 1)].TrackTitle, artist, song);
    WriteId3v1Tag(taskIndex, count, song, artist, "", "", kIcyTrackComment, "");
  }
}

// Opens the partial file of the next track as LocalStream.
void OpenNextTrack(int taskIndex, DownTaskInfo& t) {
  if (t.IcyMetaText.empty()) {
    // No title to name it after: the next track keeps the current name. A partial file that is
    // still there (its move failed) is continued rather than overwritten.
    const std::string part = t.LocalFile + ".sv@";
    TFileStream* s = FileExists(part) ? new TFileStream(part, fmOpenReadWrite | fmShareDenyNone)
                                      : new TFileStream(part, fmCreate);
    s->Seek(0, soEnd);
    TLockGuard g(EngineLock);
    t.LocalStream = s;
    return;
  }
  TLockGuard g(EngineLock);
  t.SaveName = IcyTrackFileName(t.IcyMetaText, IcyTrackExtension(t.ContentType));
  t.LocalFile = TaskLocalPath(t);
  // A song that comes again gets a numbered name now, so that its partial file, its record and
  // the name it ends with are the same file (and an earlier track is never overwritten).
  if (FileExists(t.LocalFile) || FileExists(t.LocalFile + ".sv@")) MakeUniqueLocalName(taskIndex);
  t.LocalStream = new TFileStream(t.LocalFile + ".sv@", fmCreate);
}

void ContinueIntoNewTrack(int taskIndex, DownTaskInfo& t) {
  const std::string oldPart = t.LocalFile + ".sv@";
  {
    TLockGuard g(EngineLock);
    CloseLocalStream(t);
  }
  if (!t.IcyMetaText.empty()) {
    TLockGuard g(EngineLock);
    t.SaveName = IcyTrackFileName(t.IcyMetaText, IcyTrackExtension(t.ContentType));
    t.LocalFile = TaskLocalPath(t);
    // The partial file that is moved to the new name does not make a name taken: a song that
    // played in the earlier run gets the next number, not the one after it.
    if (FileExists(t.LocalFile) || (FileExists(t.LocalFile + ".sv@") && t.LocalFile + ".sv@" != oldPart))
      MakeUniqueLocalName(taskIndex, oldPart);
  }
  const std::string part = t.LocalFile + ".sv@";
  if (part != oldPart && FileExists(oldPart) && !RenameFile(oldPart, part))
    throw EWriteError("Cannot rename " + oldPart + " to " + part);
  TFileStream* s = FileExists(part) ? new TFileStream(part, fmOpenReadWrite | fmShareDenyNone)
                                    : new TFileStream(part, fmCreate);
  s->Seek(0, soEnd);
  TLockGuard g(EngineLock);
  t.LocalStream = s;
}

void RegisterTrack(int taskIndex, DownTaskInfo& t, const std::string& title) {
  {
    TLockGuard g(EngineLock);
    TMP3StreamingLocalInfo m;
    m.TrackState = 1;
    m.TrackTitle = title;
    // The first track's file also holds the audio recorded before the first title came.
    const bool continued = t.Mp3TrackCount == 0 || t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackState == 2;
    m.TrackSize = continued && t.LocalStream ? static_cast<int32_t>(static_cast<uint32_t>(t.LocalStream->Size())) : 0;
    m.TrackFileName = t.SaveName;
    m.TrackFolder = IncludeTrailingPathDelimiter(t.SaveDir);
    t.Mp3Tracks.resize(static_cast<size_t>(t.Mp3TrackCount));
    t.Mp3Tracks.push_back(m);
    t.Mp3TrackCount = static_cast<int32_t>(t.Mp3Tracks.size());
    SavePending = 1;
  }
  NotifyTrackAdded(SplitTrackRow(taskIndex, t, t.Mp3TrackCount, 1));
}

// The first title of a run whose task's last track is still recording: the earlier run ended
// without finishing it (the program was killed). Its partial file, under the track's own name, is
// finished as a title change would finish it; what this run has recorded so far stays in this
// run's partial file, which the title goes on with.
void FinishEarlierRunTrack(int taskIndex, DownTaskInfo& t) {
  const TMP3StreamingLocalInfo& last = t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)];
  std::string saveName, localFile;
  {
    TLockGuard g(EngineLock);
    saveName = t.SaveName;
    localFile = t.LocalFile;
    t.SaveName = last.TrackFileName;
    t.LocalFile = ExtractFilePath(localFile) + last.TrackFileName;
  }
  try {
    FinishTrack(taskIndex, t);
  } catch (...) {
    TLockGuard g(EngineLock);
    t.SaveName = saveName;
    t.LocalFile = localFile;
    throw;
  }
  TLockGuard g(EngineLock);
  t.SaveName = saveName;
  t.LocalFile = localFile;
}

}  // namespace

void SplitIcyTrack(int taskIndex, const std::string& title) {
  DownTaskInfo& t = Task(taskIndex);
  const bool firstOfRun = t.NewTrackOnTitle != 0;
  if (!firstOfRun && t.Mp3TrackCount > 0 &&
      SameText(t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackTitle, title)) {
    return;
  }
  t.NewTrackOnTitle = 0;
  if (t.SplitTagSongs == 0) return;
  if (firstOfRun && t.Mp3TrackCount > 0 && t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackState == 1)
    FinishEarlierRunTrack(taskIndex, t);
  if (t.Mp3TrackCount > 0 && t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackState == 2) {
    // The last track was finished when an earlier run ended: what this run recorded before its
    // first title begins the new track, whose partial file it becomes.
    ContinueIntoNewTrack(taskIndex, t);
  } else if (t.Mp3TrackCount > 0) {
    FinishTrack(taskIndex, t);
    OpenNextTrack(taskIndex, t);
  }
  RegisterTrack(taskIndex, t, title);
}

void TIcyTaskSink::IcyAudio(const uint8_t* data, size_t len) {
  DownTaskInfo& t = Task(task_);
  TFileStream* s = t.LocalStream;
  if (!s) throw EWriteError("No local file to write the stream to");
  s->WriteBuffer(data, static_cast<int64_t>(len));
  // A track's size is the audio written into its file (the metadata is not part of it).
  if (t.SplitTagSongs == 0) return;
  TLockGuard g(EngineLock);
  // Audio before a run's first title belongs to the track that title opens, not to the last track
  // of an earlier run: that track's size stays the size of its file.
  if (t.NewTrackOnTitle == 0 && t.Mp3TrackCount > 0 &&
      t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackState == 1) {
    TMP3StreamingLocalInfo& last = t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)];
    last.TrackSize = static_cast<int32_t>(static_cast<uint32_t>(last.TrackSize) + static_cast<uint32_t>(len));
  }
}

void FinishRecordedTrack(int taskIndex) {
  DownTaskInfo& t = Task(taskIndex);
  if (t.SplitTagSongs == 0 || t.Mp3TrackCount <= 0 ||
      t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackState != 1)
    return;
  FinishTrack(taskIndex, t);
}

void TIcyTaskSink::IcyTitle(const std::string& title) {
  {
    TLockGuard g(EngineLock);
    Task(task_).IcyMetaText = title;
  }
  SplitIcyTrack(task_, title);
}
