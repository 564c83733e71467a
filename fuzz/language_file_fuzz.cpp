// Language text files come with downloaded content and from the user's storage card. Any bytes must
// load without a fault; every look-up afterwards must answer a terminated text within the caller's
// buffer, and the text flags must keep to it too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/Language.h"
#include "language/TextFlags.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr int32_t kOutChars = 24;
constexpr char16_t kGuard = u'#';

Language* Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "language-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    // The program's folder (settings and log files) does not exist: nothing is written during the run.
    SetProgramFileName((folder + "-program/absent/language-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    char directory[1024];
    GetProgramDirectory(nullptr, directory, sizeof directory);
    static ConfigStore store(&defaults, directory);
    SetConfigStoreInstance(&store);

    static Language language(GetTextConverter());
    // German with no text file in the device: the images come from the fuzzer.
    language.SetLanguage(kLanguageGerman, false);
    return &language;
}

void Check(Language* language, const char* key, uint32_t flags) {
    char16_t out[kOutChars + 1];
    out[kOutChars] = kGuard;
    language->Translate(key, out, kOutChars, flags);
    if (out[kOutChars] != kGuard) __builtin_trap();
    bool terminated = false;
    for (int32_t i = 0; i < kOutChars && !terminated; ++i)
        terminated = out[i] == 0;
    if (!terminated) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Language* language = Setup();
    language->LoadTextImage(data, size);
    // Keys of the input itself, so that found entries are checked as well as missing ones.
    char key[64] = {};
    size_t n = size < sizeof key - 1 ? size : sizeof key - 1;
    std::memcpy(key, data, n);
    const uint32_t flags = size ? uint32_t(data[size - 1]) * 3u : 0u;
    Check(language, key, flags);
    Check(language, "Cancel", flags);
    Check(language, "", kTextCapitalise | kTextLeadingSpace | kTextTwoSpaces);
    return 0;
}
