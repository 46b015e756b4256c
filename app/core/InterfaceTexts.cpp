#include "app/core/InterfaceTexts.h"

#define STREVANT_DEFINE_TEXT(n, name, text) std::string String_##n = text;
STREVANT_INTERFACE_TEXTS(STREVANT_DEFINE_TEXT)
#undef STREVANT_DEFINE_TEXT

const InterfaceTextDesc InterfaceTexts[] = {
#define STREVANT_TEXT_DESC(n, name, text) {n, #name, text, &String_##n},
    STREVANT_INTERFACE_TEXTS(STREVANT_TEXT_DESC)
#undef STREVANT_TEXT_DESC
};
const int InterfaceTextCount = static_cast<int>(sizeof(InterfaceTexts) / sizeof(InterfaceTexts[0]));

void ResetInterfaceTexts() {
  for (const InterfaceTextDesc& t : InterfaceTexts) *t.Global = t.Default;
}
