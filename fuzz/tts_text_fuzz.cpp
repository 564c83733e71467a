// Texts to speak carry map names and their transcriptions, both from map data. Any bytes split into a
// text, a written name and a transcription: the markup never lets a name or transcription open an
// element of its own, and the prepared text stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dqorutil/CWideString.h"
#include "language/KeyTextList.h"
#include "speech/TtsText.h"

namespace {

// Counts the '<' of the text.
int32_t Opens(const CWideString& text) {
    int32_t n = 0;
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        n += text.GetBuffer()[i] == u'<' ? 1 : 0;
    return n;
}

CWideString Part(const uint8_t* data, size_t size) {
    CWideString text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c[2] = {char16_t(data[i] | data[i + 1] << 8), 0};
        if (c[0] != 0) text.Append(c);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three parts, split at the first two 0xFF 0xFF pairs.
    const uint8_t* parts[3] = {data, data, data};
    size_t sizes[3] = {size, 0, 0};
    int found = 0;
    for (size_t i = 0; i + 1 < size && found < 2; i += 2) {
        if (data[i] != 0xFF || data[i + 1] != 0xFF) continue;
        sizes[found] = size_t(data + i - parts[found]);
        parts[found + 1] = data + i + 2;
        sizes[found + 1] = size - (i + 2);
        ++found;
    }
    CWideString text = Part(parts[0], sizes[0]);
    KeyTextList names;
    names.Add(Part(parts[2], sizes[2]), Part(parts[1], sizes[1]));
    // The same parts the other way round: a second name may be found in what the first put in.
    names.Add(Part(parts[1], sizes[1]), Part(parts[2], sizes[2]));
    const CWideString prefix = PhonemePrefix(u"en-us", 0);
    CWideString marked = text;
    MarkPhonemes(marked, names, prefix);
    // Each element opens with "<phoneme" and closes with "</phoneme>": two '<' per element, none else.
    int32_t elements = 0;
    for (int32_t at = marked.Find(u"<phoneme "); at >= 0; at = marked.Find(u"<phoneme ", at + 1))
        ++elements;
    if (Opens(marked) != 2 * elements) __builtin_trap();
    for (bool english : {true, false}) {
        CWideString prepared = marked;
        PrepareText(prepared, english);
        if (prepared.GetLength() > 2 * uint32_t(kMaxPreparedChars) + 8 &&
            prepared.GetLength() > marked.GetLength())
            __builtin_trap();
    }
    return 0;
}
