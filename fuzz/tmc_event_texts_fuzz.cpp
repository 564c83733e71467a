// The traffic event texts (lang_tmcevt) come from the medium. The first byte picks the language's
// prefix; the rest is the file image, read whole and every text shown in its display form. Nothing may
// be read past the bytes or a line, and the display form never outgrows its buffer.
#include <cstddef>
#include <cstdint>

#include "language/TmcEventTexts.h"

namespace {

constexpr const char16_t* kPrefixes[] = {u"UK=", u"Ger=", u"Fre=", u""};

volatile int64_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TmcEventTexts texts;
    texts.Load(data + 1, size - 1, kPrefixes[data[0] % 4], nullptr);
    int64_t sum = texts.Rejected();
    for (int32_t code = 0; code < TmcEventTexts::kCodes; ++code) {
        const char16_t* text = texts.Text(code);
        if (text == nullptr) continue;
        char16_t shown[256];
        TmcEventTexts::Clean(text, shown, 256);
        sum += shown[0];
    }
    g_sink = sum;
    return 0;
}
