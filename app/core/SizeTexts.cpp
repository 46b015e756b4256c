#include "app/core/SizeTexts.h"

#include "app/core/InterfaceTexts.h"
#include "platform/Strings.h"

std::string ByteAmountText(int64_t n, std::string_view bytesGap) {
  if (n < 1024) return IntToStr(n) + std::string(bytesGap) + TxtBytes;
  if (n < 1048576) return FormatFloat("0.00", static_cast<double>(n) / 1024.0) + "K";
  if (n < 1073741824) return FormatFloat("0.00", static_cast<double>(n) / 1048576.0) + "M";
  return FormatFloat("0.00", static_cast<double>(n) / 1073741824.0) + "G";
}
