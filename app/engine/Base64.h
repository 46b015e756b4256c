// Base64 over the program's 8-bit text: the alphabet and padding of RFC 4648, no line breaks.
// Decoding never fails: characters outside the alphabet count as "A" (value 0) and still take
// their place in a group of four, so callers strip line breaks first.
#pragma once

#include <string>
#include <string_view>

#include "platform/Base64.h"  // Base64Encode

std::string Base64Decode(std::string_view text);
