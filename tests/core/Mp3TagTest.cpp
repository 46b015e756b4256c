// ID3v1.1 writing over an existing tag or appended, and reading ID3v2 before ID3v1.
#include <cstring>

#include "app/core/Mp3Tags.h"
#include "tests/core/CoreFixture.h"

namespace {

using Mp3TagTest = CoreTest;

std::string Id3v1Block(const std::string& title, uint8_t track, uint8_t genre) {
  std::string b(128, '\0');
  std::memcpy(&b[0], "TAG", 3);
  std::memcpy(&b[3], title.data(), std::min<size_t>(30, title.size()));
  b[125] = 0;
  b[126] = static_cast<char>(track);
  b[127] = static_cast<char>(genre);
  return b;
}

std::string Audio(size_t n) {
  std::string a(n, '\0');
  for (size_t k = 0; k < n; ++k) a[k] = static_cast<char>(0x40 + k % 50);
  return a;
}

TEST_F(Mp3TagTest, WriteOverwritesAnExistingTagOnly) {
  const int i = AddPlain("http://e/t.mp3");
  const std::string audio = Audio(1000);
  WriteFile(Task(i).LocalFile, audio + Id3v1Block("Old title", 1, 12));
  ASSERT_EQ(WriteId3v1Tag(i, 0, "New title", "Artist", "Album", "2011", "A comment", "17", "5"), kTagWritten);
  const std::string bytes = ReadFile(Task(i).LocalFile);
  ASSERT_EQ(bytes.size(), 1128u);
  EXPECT_EQ(bytes.substr(0, 1000), audio);
  const std::string tag = bytes.substr(1000);
  EXPECT_EQ(tag.substr(0, 3), "TAG");
  EXPECT_EQ(tag.substr(3, 9), "New title");
  EXPECT_EQ(tag[12], '\0');
  EXPECT_EQ(tag.substr(33, 6), "Artist");
  EXPECT_EQ(tag.substr(63, 5), "Album");
  EXPECT_EQ(tag.substr(93, 4), "2011");
  EXPECT_EQ(tag.substr(97, 9), "A comment");
  EXPECT_EQ(tag[125], '\0');
  EXPECT_EQ(static_cast<uint8_t>(tag[126]), 5);
  EXPECT_EQ(static_cast<uint8_t>(tag[127]), 17);

  TMp3TagTexts read;
  ASSERT_TRUE(ReadMp3Tag(i, 0, read));
  EXPECT_EQ(read.Title, "New title");
  EXPECT_EQ(read.Artist, "Artist");
  EXPECT_EQ(read.Year, "2011");
  EXPECT_EQ(read.Comment, "A comment");
  EXPECT_EQ(read.Genre, "17");
  EXPECT_EQ(read.Track, "5");
}

TEST_F(Mp3TagTest, WriteAppendsToAnUntaggedFileAndKeepsItsAudio) {
  const int i = AddPlain("http://e/split.mp3");
  // A split track: the file's tracks live in their own folder.
  TMP3StreamingLocalInfo track;
  track.TrackFolder = saveDir + "tracks/";
  track.TrackFileName = "01 - Song.mp3";
  Task(i).Mp3Tracks = {track};
  Task(i).Mp3TrackCount = 1;
  const std::string audio = Audio(300);
  WriteFile(track.TrackFolder + track.TrackFileName, audio);
  const std::string longTitle(40, 'T');
  ASSERT_EQ(WriteId3v1Tag(i, 1, longTitle, "Band", "", "", "", "", ""), kTagWritten);
  const std::string bytes = ReadFile(track.TrackFolder + track.TrackFileName);
  ASSERT_EQ(bytes.size(), 428u);
  EXPECT_EQ(bytes.substr(0, 300), audio);
  EXPECT_EQ(bytes.substr(300, 3), "TAG");
  EXPECT_EQ(bytes.substr(303, 30), std::string(30, 'T'));
  EXPECT_EQ(static_cast<uint8_t>(bytes[300 + 127]), 255);  // no genre
  EXPECT_EQ(static_cast<uint8_t>(bytes[300 + 126]), 0);    // no track
  // Writing again replaces the appended tag rather than adding a second one.
  ASSERT_EQ(WriteId3v1Tag(i, 1, "Again", "", "", "", "", "", ""), kTagWritten);
  EXPECT_EQ(ReadFile(track.TrackFolder + track.TrackFileName).size(), 428u);
  EXPECT_EQ(WriteId3v1Tag(i, 2, "No such track", "", "", "", "", "", ""), kTagNoFile);
}

TEST_F(Mp3TagTest, TooShortOrMissingFileIsLeftAlone) {
  const int i = AddPlain("http://e/short.mp3");
  EXPECT_EQ(WriteId3v1Tag(i, 0, "T", "", "", "", "", "", ""), kTagNoFile);  // no file yet
  WriteFile(Task(i).LocalFile, std::string(128, 'x'));
  EXPECT_EQ(WriteId3v1Tag(i, 0, "T", "", "", "", "", "", ""), kTagNoFile);
  EXPECT_EQ(ReadFile(Task(i).LocalFile), std::string(128, 'x'));
  EXPECT_EQ(WriteId3v1Tag(0, 0, "T", "", "", "", "", "", ""), kTagNoFile);
}

// An ID3v2.3 tag with a title, an artist (UTF-16) and a comment, before the audio.
std::string Id3v23(const std::string& title) {
  auto frame = [](const std::string& id, const std::string& body) {
    std::string f = id;
    const uint32_t n = static_cast<uint32_t>(body.size());
    f += static_cast<char>(n >> 24);
    f += static_cast<char>(n >> 16);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
    f += std::string(2, '\0');
    return f + body;
  };
  std::string body = frame("TIT2", std::string(1, '\0') + title);
  body += frame("TPE1", std::string("\x01\xFF\xFE" "B\0o\0b\0", 9));
  body += frame("COMM", std::string("\0eng", 4) + std::string("desc\0", 5) + "Nice");
  body += frame("TCON", std::string(1, '\0') + "(13)");
  body += std::string(20, '\0');  // padding
  std::string h = "ID3";
  h += '\x03';
  h += '\0';
  h += '\0';
  const uint32_t n = static_cast<uint32_t>(body.size());
  h += static_cast<char>((n >> 21) & 0x7F);
  h += static_cast<char>((n >> 14) & 0x7F);
  h += static_cast<char>((n >> 7) & 0x7F);
  h += static_cast<char>(n & 0x7F);
  return h + body;
}

TEST_F(Mp3TagTest, ReadPrefersId3v2) {
  const int i = AddPlain("http://e/both.mp3");
  WriteFile(Task(i).LocalFile, Id3v23("Version two") + Audio(500) + Id3v1Block("Version one", 2, 1));
  TMp3TagTexts t;
  ASSERT_TRUE(ReadMp3Tag(i, 0, t));
  EXPECT_EQ(t.Title, "Version two");
  EXPECT_EQ(t.Artist, "Bob");
  EXPECT_EQ(t.Comment, "Nice");
  EXPECT_EQ(t.Genre, "13");
  // No ID3v2: the ID3v1 block.
  WriteFile(Task(i).LocalFile, Audio(500) + Id3v1Block("Version one", 2, 1));
  ASSERT_TRUE(ReadMp3Tag(i, 0, t));
  EXPECT_EQ(t.Title, "Version one");
  EXPECT_EQ(t.Track, "2");
  // Neither.
  WriteFile(Task(i).LocalFile, Audio(500));
  EXPECT_FALSE(ReadMp3Tag(i, 0, t));
  EXPECT_EQ(t.Title, "");
}

TEST_F(Mp3TagTest, TruncatedId3v2HeaderIsBounded) {
  std::string tag = Id3v23("Cut short");
  tag.resize(tag.size() - 30);  // the header claims more than there is
  TMp3TagTexts t;
  ParseId3v2(reinterpret_cast<const uint8_t*>(tag.data()), tag.size(), t);
  EXPECT_EQ(t.Title, "Cut short");
  const uint8_t tiny[] = {'I', 'D', '3', 3, 0};
  EXPECT_FALSE(ParseId3v2(tiny, sizeof tiny, t));
}

}  // namespace
