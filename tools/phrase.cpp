// Prints what the language object makes of a sentence or a turn instruction in one language, with
// the texts installed in a device folder (`content install` writes them).
//
// Usage: phrase <device root> <language id> marked "<text>"
//        phrase <device root> <language id> turn <kind>
//        phrase <device root> <language id> ahead "<distance>"
//        phrase <device root> <language id> exit <n>
// The device's settings are read but nothing is written to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/TextFlags.h"
#include "language/TurnPhrases.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr int32_t kPhraseChars = 256;
constexpr int32_t kPrintBytes = 4096;

int Usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s <device root> <language id> marked \"<text>\" | turn <kind> | ahead \"<distance>\" | "
        "exit <n>\n",
        program);
    return 2;
}

void Print(const char16_t* text) {
    char narrow[kPrintBytes];
    WideToNarrow(text, -1, narrow, kPrintBytes);
    std::printf("%s\n", narrow);
}

// 0 when the request was understood.
int Run(Language& language, const char* what, const char* argument) {
    char16_t phrase[kPhraseChars];
    CWideString text;
    text.AssignNarrow(argument);
    if (std::strcmp(what, "marked") == 0) {
        Print(language.TranslateMarkedText(text).GetBuffer());
    } else if (std::strcmp(what, "turn") == 0) {
        language.GetTurnPhrase(std::atoi(argument), phrase, kPhraseChars, kTextCapitalise);
        Print(phrase);
    } else if (std::strcmp(what, "ahead") == 0) {
        language.GetAheadPhrase(text.GetBuffer(), phrase, kPhraseChars);
        Print(phrase);
    } else if (std::strcmp(what, "exit") == 0) {
        language.GetRoundaboutExitPhrase(std::atoi(argument), phrase, kPhraseChars, false, true);
        Print(phrase);
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 1;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        LanguageModule::Instance().AddRef();
        Language* language = GetLanguage();
        if (language == nullptr) {
            std::fprintf(stderr, "no language object\n");
        } else if (!language->SetLanguage(std::atoi(argv[2]), false) &&
                   language->CurrentLanguageId() != std::atoi(argv[2])) {
            std::fprintf(stderr, "no language %s\n", argv[2]);
        } else {
            status = Run(*language, argv[3], argv[4]);
            if (status == 2) Usage(argv[0]);
        }
        LanguageModule::Instance().Release();
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return status;
}
