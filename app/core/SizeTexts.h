// Byte counts as the windows show them: below 1024 the number and "Bytes" (the interface text),
// else two decimals of K, M or G (1024-based).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// n < 1024 (negative counts as small): n + gap + "Bytes"; n < 1048576: n / 1024 as "0.00" + "K";
// n < 1073741824: "M"; else "G".
std::string ByteAmountText(int64_t n, std::string_view bytesGap);
