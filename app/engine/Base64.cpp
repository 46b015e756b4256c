#include "app/engine/Base64.h"

#include <cstdint>

namespace {

uint32_t ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// The 24 bits of a group of four characters; characters past the end of text count as 0.
uint32_t GroupBits(std::string_view text, size_t start) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) {
    size_t at = start + i;
    bits = (bits << 6) | (at < text.size() ? ValueOf(text[at]) : 0);
  }
  return bits;
}

}  // namespace

std::string Base64Decode(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() / 4 * 3 + 3);
  size_t start = 0;
  // Every group before the last one gives three bytes, whatever it holds ("=" counts as 0).
  for (; text.size() - start > 4; start += 4) {
    uint32_t v = GroupBits(text, start);
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  }
  // The last one to four characters: the first "=" in them decides how many bytes they give.
  std::string_view last = text.substr(start);
  size_t pad = last.find('=');
  size_t count = 3;
  if (pad == 0 || pad == 1) count = 0;
  else if (pad == 2) count = 1;
  else if (pad == 3) count = 2;
  uint32_t v = GroupBits(text, start);
  if (count >= 1) out.push_back(static_cast<char>((v >> 16) & 0xFF));
  if (count >= 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
  if (count >= 3) out.push_back(static_cast<char>(v & 0xFF));
  return out;
}
