// Base64 encoding with the alphabet and padding of RFC 4648, no line breaks. The readers differ
// by use (the secret store decodes strictly, the engine leniently) and live with their users.
#pragma once

#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);
