// Comma texts come from settings files and peers: reading one, writing it back and reading that
// again must give the same items, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TStringList first;
  first.SetCommaText(text);
  const std::string written = first.CommaText();
  TStringList second;
  second.SetCommaText(written);
  if (second.Count() != first.Count()) abort();
  for (int i = 0; i < first.Count(); ++i)
    if (first[i] != second[i]) abort();
  if (second.CommaText() != written) abort();

  // The same with a strict delimiter.
  TStringList strict;
  strict.StrictDelimiter = true;
  strict.Delimiter = ';';
  strict.SetDelimitedText(text);
  TStringList strictBack;
  strictBack.StrictDelimiter = true;
  strictBack.Delimiter = ';';
  strictBack.SetDelimitedText(strict.DelimitedText());
  if (strictBack.Count() != strict.Count()) abort();
  for (int i = 0; i < strict.Count(); ++i)
    if (strict[i] != strictBack[i]) abort();
  return 0;
}
