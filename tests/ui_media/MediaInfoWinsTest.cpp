// The media information windows offscreen, over files that ffmpeg makes for each test: the
// properties memo, the file information text, the split-track rows and the ID3v1 editor, whose
// tag ffprobe must read back.
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QLineEdit>

#include <map>

#include "app/core/TaskStore.h"
#include "app/media/MediaInfo.h"
#include "app/ui/media/UMediaInfoWins.h"
#include "tests/media/MediaTools.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

using MediaInfoWinsTest = dlgtest::DialogTest;

// ffprobe's view of the format tags ("title", "artist" ...), read in one run.
std::map<std::string, std::string> ProbeTags(const std::string& file) {
  std::map<std::string, std::string> tags;
  std::string out;
  if (!mediatest::RunTool("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1", file},
                          &out))
    return tags;
  size_t from = 0;
  while (from < out.size()) {
    size_t end = out.find('\n', from);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(from, end - from);
    from = end + 1;
    const size_t eq = line.find('=');
    if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos) tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
  }
  return tags;
}

void MakeMp3(const std::string& path, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                   "-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path);
  std::string out;
  ASSERT_TRUE(mediatest::RunTool("ffmpeg", args, &out)) << out;
}

TEST_F(MediaInfoWinsTest, PropertiesMemoHasTheFiveLines) {
  const int i = AddPlain("http://example.com/v/clip.flv");
  DownTaskInfo& t = Task(i);
  t.FileSize = 3 * 1048576 + 524288;
  t.TimeLength = 3723000;  // 1:02:03
  TMediaPropertiesWin w;
  w.TaskIndex = i;
  w.show();
  EXPECT_EQ(w.Memo->toPlainText().toStdString(),
            "URL: http://example.com/v/clip.flv\nFolder: " + t.SaveDir + "\nFileName: " + t.SaveName +
                "\nSize: 3.50M\nTime Length: 1:02:03");
  EXPECT_EQ(MediaPropertiesText(t).find("\r\n"), MediaPropertiesText(t).find("\r\nFolder: "));
  w.ButtCloseClick();
  EXPECT_FALSE(w.isVisible());
  // Unknown size and length stay empty rather than showing 0.
  t.FileSize = 0;
  t.TimeLength = 400;
  const std::string text = MediaPropertiesText(t);
  EXPECT_NE(text.find("\r\nSize: \r\nTime Length: "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 13), "Time Length: ");
}

TEST_F(MediaInfoWinsTest, FileInfoShowsWhatTheLibrariesReadAndItsTags) {
  const int i = AddPlain("http://example.com/clip.mp4");
  const std::string file = saveDir + "clip.mp4";
  ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
  {
    std::string out;
    ASSERT_TRUE(mediatest::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                              "-metadata", "title=Harbour at dusk", file},
                                   &out))
        << out;
  }
  Task(i).LocalFile = file;
  TViewFileInfoWin w;
  w.TaskIndex = i;
  w.show();
  const std::string text = w.InfoMemo->toPlainText().toStdString();
  EXPECT_NE(text.find("File Name: clip.mp4"), std::string::npos) << text;
  EXPECT_NE(text.find("Duration: 00:00:02"), std::string::npos) << text;
  EXPECT_NE(text.find("h264"), std::string::npos) << text;
  EXPECT_NE(text.find("160x120"), std::string::npos) << text;
  EXPECT_NE(text.find("title: Harbour at dusk"), std::string::npos) << text;
  // A missing file and a file that is no media give a reason, never an empty window.
  Task(i).LocalFile = saveDir + "gone.mp4";
  w.FormShow();
  EXPECT_NE(w.InfoMemo->toPlainText().toStdString().find("does not exist"), std::string::npos);
  WriteFile(saveDir + "junk.mp4", std::string(64, 'x'));
  Task(i).LocalFile = saveDir + "junk.mp4";
  w.FormShow();
  EXPECT_NE(w.InfoMemo->toPlainText().toStdString().find("can not be read as media"), std::string::npos);
}

TEST_F(MediaInfoWinsTest, StreamsWindowListsTracksButDeletedOnes) {
  const int i = AddPlain("http://radio.example/stream");
  DownTaskInfo& t = Task(i);
  t.IcyName = "Night Radio";
  auto track = [](const char* title, int size, int state) {
    TMP3StreamingLocalInfo x;
    x.TrackTitle = title;
    x.TrackSize = size;
    x.TrackState = state;
    x.TrackFolder = "/music/";
    x.TrackFileName = std::string(title) + ".mp3";
    return x;
  };
  t.Mp3Tracks = {track("One", 1000, 2), track("Two", 5000, 4), track("Three", 2 * 1048576, 1)};
  t.Mp3TrackCount = 3;
  TMP3StreamsInfo w;
  w.TaskIndex = i;
  w.show();
  EXPECT_EQ(w.windowTitle().toStdString(), "Broadcaster: Night Radio");
  ASSERT_EQ(w.TrackList->topLevelItemCount(), 2);
  auto row = [&](int r, int c) { return w.TrackList->topLevelItem(r)->text(c).toStdString(); };
  EXPECT_EQ(row(0, 0), "One");
  EXPECT_EQ(row(0, 1), "1000 Byte");
  EXPECT_EQ(row(0, 3), "One.mp3");
  EXPECT_EQ(row(0, 4), "0");
  EXPECT_EQ(row(1, 0), "Three");
  EXPECT_EQ(row(1, 1), "2.00M");
  EXPECT_EQ(row(1, 2), "/music/");
  EXPECT_EQ(row(1, 4), "2");
}

TEST_F(MediaInfoWinsTest, Id3v1EditorWritesATagThatFfprobeReads) {
  const int i = AddPlain("http://example.com/song.mp3");
  ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
  const std::string file = saveDir + "song.mp3";
  MakeMp3(file);
  Task(i).LocalFile = file;
  const int64_t before = GetFileSize(file);
  TMP3InfoWin w;
  w.TaskIndex = i;
  w.show();
  EXPECT_EQ(w.EditTitle->text().toStdString(), "");
  w.EditTitle->setText("Blue Water");
  w.EditArtist->setText("The Pells");
  w.EditAlbum->setText("Shores");
  w.EditYear->setText("1999");
  w.EditComment->setText("live");
  w.EditGenre->setText("17");
  w.EditTrack->setText("4");
  w.Button1Click();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Update MP3 ID3v1 information OK."});
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(GetFileSize(file), before + 128);
  const std::map<std::string, std::string> expected = {{"title", "Blue Water"}, {"artist", "The Pells"},
                                                       {"album", "Shores"},     {"date", "1999"},
                                                       {"comment", "live"},     {"track", "4"},
                                                       {"genre", "Rock"}};
  EXPECT_EQ(ProbeTags(file), expected);

  // Shown again, the window reads the saved tag back into its edits.
  w.show();
  EXPECT_EQ(w.EditArtist->text().toStdString(), "The Pells");
  EXPECT_EQ(w.EditTrack->text().toStdString(), "4");
}

TEST_F(MediaInfoWinsTest, Id3v1EditorReportsFailureAndStaysOpen) {
  const int i = AddPlain("http://example.com/missing.mp3");
  Task(i).LocalFile = saveDir + "missing.mp3";
  TMP3InfoWin w;
  w.TaskIndex = i;
  w.show();
  w.EditTitle->setText("x");
  w.Button1Click();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Update MP3 ID3v1 information Failed."});
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(FileExists(saveDir + "missing.mp3"));
}

}  // namespace
