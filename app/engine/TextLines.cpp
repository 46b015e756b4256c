#include "app/engine/TextLines.h"

TTextLines TTextLines::FromFile(const std::string& path) {
  TTextLines lines;
  lines.file_ = std::fopen(path.c_str(), "rb");
  return lines;
}

TTextLines::TTextLines(TTextLines&& other) noexcept
    : text_(other.text_), at_(other.at_), inMemory_(other.inMemory_), file_(other.file_), pending_(other.pending_) {
  other.file_ = nullptr;
}

TTextLines::~TTextLines() {
  if (file_ != nullptr) std::fclose(file_);
}

int TTextLines::Get() {
  if (inMemory_) return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF;
  if (file_ == nullptr) return EOF;
  if (pending_ != -2) {
    int c = pending_;
    pending_ = -2;
    return c;
  }
  return std::fgetc(file_);
}

int TTextLines::Peek() {
  if (inMemory_) return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : EOF;
  if (pending_ == -2) pending_ = file_ != nullptr ? std::fgetc(file_) : EOF;
  return pending_;
}

bool TTextLines::Next(std::string& line) {
  line.clear();
  int c = Get();
  if (c == EOF) return false;
  while (c != EOF && c != '\r' && c != '\n') {
    if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
    c = Get();
  }
  if (c == '\r' && Peek() == '\n') Get();
  return true;
}
