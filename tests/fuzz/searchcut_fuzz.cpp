// Result pages come from outside search services. Byte 0 picks the site kind, the rest is the
// page. Whatever the page: every result has a link, made absolute against the service address
// when it was relative, and no text holds markup or line breaks; kind 1 gives
// nothing.
#include <cstdint>
#include <string>

#include "app/media/VideoSearch.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = 1 + data[0] % 5;  // 5 is no kind
  const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string base = "http://search.example/media/";
  const auto results = CutSearchResults(kind, page, base);
  if (kind == skGoogleVideo || kind == 5) Check(results.empty());
  Check(results.size() <= page.size());
  for (const TSearchResultInfo& r : results) {
    Check(!r.URL.empty());
    Check(r.URL.find("://") != std::string::npos);
    for (const std::string* t : {&r.Title, &r.Description, &r.Time}) {
      Check(t->find('\n') == std::string::npos && t->find('\r') == std::string::npos);
      // Markup is dropped: a "<" can only come from an entity of the page.
      if (page.find("&lt;") == std::string::npos) Check(t->find('<') == std::string::npos);
    }
  }
  return 0;
}
