// The "src" values of embeds that pages hand to the browser plug-in: the input is one value.
// What the plug-in would start the main program with is a prefix of it that fits the buffer,
// cut at a character boundary, of a download scheme, free of control characters and quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/SrcHandOver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  const std::string address = HandOverAddress(src);
  if (address.empty()) {
    // Refused only when the cut value is not an address to hand over.
    if (size > 0 && size <= 511 && IsHandOverAddress(src)) abort();
    return 0;
  }
  if (address.size() > 511 || src.substr(0, address.size()) != address) abort();
  if (address.size() < src.size() && (static_cast<uint8_t>(src[address.size()]) & 0xC0) == 0x80) abort();
  if (!IsHandOverAddress(address)) abort();
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') abort();
  }
  // Never an option of the program, never a file of the page's choosing.
  if (address[0] == '-' || address[0] == '/' || address.find("://") == std::string::npos) abort();
  return 0;
}
