// Reads a text line by line as the engine's page and playlist readers want it: a line ends at
// CR, LF or CR LF, the break is not part of the line, and a last line without a break counts.
// Reads from a file or from text held in memory (the fuzz targets and tests use the latter).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class TTextLines {
 public:
  // Lines longer than this are cut; the rest of such a line is skipped. Pages and playlists
  // have far shorter lines; the cap keeps a file without line breaks from filling memory.
  static constexpr size_t kMaxLine = 16u << 20;

  explicit TTextLines(std::string_view text) : text_(text), inMemory_(true) {}
  // Opens the file for reading; Ok() tells whether that worked.
  static TTextLines FromFile(const std::string& path);
  TTextLines(TTextLines&& other) noexcept;
  TTextLines(const TTextLines&) = delete;
  TTextLines& operator=(const TTextLines&) = delete;
  ~TTextLines();

  bool Ok() const { return inMemory_ || file_ != nullptr; }
  // The next line; false at the end of the text or after a read error.
  bool Next(std::string& line);

 private:
  TTextLines() = default;
  int Get();    // next byte or EOF
  int Peek();

  std::string_view text_;
  size_t at_ = 0;
  bool inMemory_ = false;
  FILE* file_ = nullptr;
  int pending_ = -2;  // a byte read ahead from the file (-2 none)
};
