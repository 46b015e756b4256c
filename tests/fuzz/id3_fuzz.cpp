// MP3 tags read from downloaded files: the ID3v2 parser over the whole input, the ID3v1 parser
// over its last 128 bytes.
#include <cstddef>
#include <cstdint>

#include "app/core/Mp3Tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMp3TagTexts t;
  ParseId3v2(data, size, t);
  Id3v2TagSize(data, size);
  if (size >= 128) ParseId3v1(data + size - 128, 128, t);
  return 0;
}
