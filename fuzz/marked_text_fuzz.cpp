// Marked texts carry names from the map and from the user: any characters, digits, "<<" without
// ">>", names longer than the template. Any UTF-16 text must translate without reading or writing
// past the template, the argument list or the name, also while a listener of event 10 expands names
// into long texts and claims more than the room it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/Language.h"
#include "language/MarkedText.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// A German table with the placeholders a translation may use, reordered and repeated.
constexpr const char16_t* kGermanTable =
    u"Key=## km\nGer=## km\nKey=From ## to ##\nGer=Bis %2 ab %1 und %9\n"
    u"Key=Turn onto %s\nGer=Abbiegen auf %s %s %1\nKey=%s\nGer=%s ## %s\\n%3\n";

// Names beginning with "L" fill the room and claim far more; other names expand to a tenfold copy of
// themselves as far as the room allows; names beginning with "-" are left as arguments.
class Expander final : public CEventListener {
public:
    Expander() : CEventListener(kEventTextVariable, 0) { Subscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<TextVariableRequest*>(payload);
        if (request->name[0] == u'-') return 0;
        if (request->name[0] == u'L') {
            for (int32_t i = 0; i < request->room; ++i)
                request->target[i] = u'#';
            request->written = request->room + 5000;
            return 0;
        }
        int32_t length = 0;
        while (length < kTextVariableNameChars && request->name[length] != 0)
            ++length;
        int32_t n = 0;
        for (int copy = 0; copy < 10 && length > 0; ++copy)
            for (int32_t i = 0; i < length && n < request->room; ++i)
                request->target[n++] = request->name[i];
        request->written = n;
        return 0;
    }
};

std::string Utf16Le(const char16_t* text) {
    std::string bytes("\xFF\xFE");
    for (; *text != 0; ++text) {
        bytes += char(*text & 0xFF);
        bytes += char(*text >> 8);
    }
    return bytes;
}

Language* Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "marked-text-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    // The program's folder does not exist: nothing is written during the run.
    SetProgramFileName((folder + "-program/absent/marked-text-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    char directory[1024];
    GetProgramDirectory(nullptr, directory, sizeof directory);
    static ConfigStore store(&defaults, directory);
    SetConfigStoreInstance(&store);

    static Language language(GetTextConverter());
    language.SetLanguage(kLanguageGerman, false);
    const std::string image = Utf16Le(kGermanTable);
    language.LoadTextImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    static Expander expander;
    return &language;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Language* language = Setup();
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    CWideString text;
    text.Assign(units.c_str(), int32_t(units.size()));
    CWideString result = language->TranslateMarkedText(text);
    // Sentence, inverted mark and tail: nothing can be longer.
    if (result.GetLength() > uint32_t(2 * kMarkedTemplateChars + 1)) __builtin_trap();
    return 0;
}
