/*
 * Builds the display texts of the media information windows from a task's record. The properties
 * and track rows come from the record's fields alone, while TaskFileInfoText opens the task's file
 * through TMediaSource.
 */
#include "app/media/MediaInfo.h"

#include "app/core/SizeTexts.h"
#include "app/core/TaskTypes.h"
#include "app/media/MediaSource.h"
#include "app/protocols/http/IcyStream.h"
#include "platform/Files.h"
#include "platform/Strings.h"

std::string TimeLengthText(int64_t ms) {
  const int64_t t = ms / 1000;
  if (t <= 0) return "";
  // 3725000 ms is 3725 s and gives "1:02:05"; the hours are not padded and may pass 24.
  return Format("%d:%.2d:%.2d", static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
}

std::string MediaPropertiesText(const DownTaskInfo& t) {
  const int64_t size = t.FileSize;
  const std::string sizeText = size > 0 ? ByteAmountText(size, " ") : "";
  return "URL: " + t.URL + "\r\n" + "Folder: " + t.SaveDir + "\r\n" + "FileName: " + t.SaveName + "\r\n" +
         "Size: " + sizeText + "\r\n" + "Time Length: " + TimeLengthText(t.TimeLength);
}

std::string Mp3StreamsCaption(const DownTaskInfo& t) { return "Broadcaster: " + t.IcyName; }

std::vector<TMp3StreamRow> Mp3StreamRows(const DownTaskInfo& t) {
  std::vector<TMp3StreamRow> rows;
  for (size_t k = 0; k < t.Mp3Tracks.size(); ++k) {
    const TMP3StreamingLocalInfo& tr = t.Mp3Tracks[k];
    if (tr.TrackState == 4) continue;
    TMp3StreamRow r;
    r.Title = tr.TrackTitle;
    // 1023 gives "1023 Byte"; from 1024 on TrackSizeText chooses the form.
    r.Size = tr.TrackSize < 1024 ? IntToStr(tr.TrackSize) + " Byte" : TrackSizeText(tr.TrackSize);
    r.Folder = tr.TrackFolder;
    r.File = tr.TrackFileName;
    // Skipped tracks leave gaps, so a row's position is not its track index: with track 0 skipped,
    // the first row carries 1.
    r.TrackIndex = static_cast<int>(k);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string TaskFileInfoText(const DownTaskInfo& t) {
  const std::string& file = t.LocalFile;
  // Tested first so that a missing file gets its own reason instead of a library error.
  if (file.empty() || !FileExists(file)) return "The file does not exist: " + file;
  TMediaSource src;
  std::string error;
  if (!src.Open(file, error)) return "The file can not be read as media: " + error;
  const std::string tags = src.TagLines();
  return src.InfoText() + (tags.empty() ? "" : "Tags:\n" + tags);
}
