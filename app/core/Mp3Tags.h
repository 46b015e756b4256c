// MP3 tags of a task's file or of one of its split tracks: reading ID3v2 (else ID3v1) into seven
// texts, and writing an ID3v1.1 block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The seven texts of a tag.
struct TMp3TagTexts {
  std::string Title, Artist, Album, Year, Comment, Genre, Track;
};

// The file of a task (track 0) or of its split track n (1-based); "" when there is none.
std::string Mp3TrackFile(int taskIndex, int track);

// Reads the tag of the task's file or track: the ID3v2 tag at the start of the file, else the
// ID3v1 tag in its last 128 bytes. True when a tag was found.
bool ReadMp3Tag(int taskIndex, int track, TMp3TagTexts& out);

// Results of WriteId3v1Tag.
enum : int {
  kTagWritten = 0,
  kTagNoFile = 1,      // no such task, track or file, or a file of 128 bytes or less
  kTagWriteFailed = 2, // the file could not be opened or written
};
// Writes an ID3v1.1 block (title 30, artist 30, album 30, year 4, comment 28, a zero byte, the
// track byte, the genre byte): over the file's last 128 bytes when they are a "TAG" block,
// otherwise appended, so that no audio is overwritten. The texts are cut to their fields.
int WriteId3v1Tag(int taskIndex, int track, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& year, const std::string& comment,
                  const std::string& genre, const std::string& trackText = "");

// The parsers, on bytes: an ID3v2 tag at data[0] (bounded by size), and a 128-byte ID3v1 block.
bool ParseId3v2(const uint8_t* data, size_t size, TMp3TagTexts& out);
bool ParseId3v1(const uint8_t* block, size_t size, TMp3TagTexts& out);
// Size of the whole ID3v2 tag (header + body + footer) that starts at data; 0 when none.
size_t Id3v2TagSize(const uint8_t* data, size_t size);
