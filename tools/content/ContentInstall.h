// Turns the project's content sources (content/ at the top of the tree) into the files a device
// folder holds:
//   - content/language/<locale>.txt, UTF-8 in the line format of the language files, become
//     "<SpeechDir>\language\language_<locale>.dat", UTF-16LE with the byte-order mark;
//   - content/speech/<locale>/<voice>/prompts.txt ("name = words" lines) become the voice's prompt pack
//     "<SpeechDir>\<locale>\<voice>\<voice>.inx/.dat" of Ogg Vorbis prompts spoken by espeak-ng in
//     the locale's language and encoded by oggenc, with its welcome also loose as "trvowelcome.ogg";
//   - content/audio/sounds.txt ("name = sox effects" lines) becomes "<AudioDir>\<name>.wav" by sox;
//   - content/ui/*.cfg, the UI configuration documents, become the pack "<UIConfigDir>\uiconfig.inx/.dat"
//     (entries named after the documents, without the extension), or loose files in that folder.
// Each file is written beside its target under a temporary name and renamed into place, so a device
// never holds half a file. The tools are run directly (never through a shell), each text one argument.
//
// The speech folder comes from the settings store given (its "Directories" key SpeechDir, a device
// path) and is resolved under the current device root (platform/fs).
#pragma once

#include <cstdint>
#include <string>

class ConfigStore;

namespace content {

constexpr int32_t kInstallOk = 0;
// The content folder, or its language folder, cannot be read.
constexpr int32_t kInstallNoContent = -1;
// A source file is not valid UTF-8.
constexpr int32_t kInstallBadText = -2;
// The speech folder lies outside the device root, or a file could not be written.
constexpr int32_t kInstallWriteFailed = -3;
// espeak-ng, oggenc or sox failed (or is not installed).
constexpr int32_t kInstallToolFailed = -4;

struct InstallReport {
    int32_t languageFiles = 0;
    int32_t prompts = 0;
    int32_t voices = 0;
    int32_t sounds = 0;
    int32_t lingware = 0;
    int32_t uiDocuments = 0;
    int32_t addonFiles = 0;
    int32_t infoFiles = 0;
    int32_t onlineCategoryFiles = 0;
    // The file that stopped the installation, with what was wrong with it.
    std::string problem;
};

// Installs every language text of the content folder; stops at the first file that fails.
int32_t InstallContent(const std::string& contentFolder, ConfigStore& store, InstallReport* report);
// Installs every voice of content/speech.
int32_t InstallPrompts(const std::string& contentFolder, ConfigStore& store, InstallReport* report);
// Installs the sounds of content/audio.
int32_t InstallSounds(const std::string& contentFolder, ConfigStore& store, InstallReport* report);
// The text-to-speech engine's lingware files, content/speech/svox/*.pil, into "<SpeechDir>svox\"
// (the engine is found through that folder).
int32_t InstallEngine(const std::string& contentFolder, ConfigStore& store, InstallReport* report);

// The UI configuration documents of content/ui into "<UIConfigDir>": packed as "uiconfig", or with
// loose each copied as it is.
int32_t InstallUIConfig(const std::string& contentFolder, ConfigStore& store, bool loose, InstallReport* report);

// The add-ons of content/addon (the second skin, "skins\Night\skin"), each file copied to the same
// place under "<GlobalAddonDir>".
int32_t InstallAddons(const std::string& contentFolder, ConfigStore& store, InstallReport* report);
// The texts of content/info (UTF-8) into "LRInfoDir" as UTF-16 with a byte-order mark, as the screens
// read them.
int32_t InstallInfoFiles(const std::string& contentFolder, ConfigStore& store, InstallReport* report);

// The category records of the over-the-air POI set (76 bytes each, as "poi.typ2" holds them) into
// "LRInfoDir" as "davod_poi_EU.typ2" and "davod_poi_NA.typ2", both regions offering the same tree.
int32_t InstallOnlineCategories(const std::string& records, ConfigStore& store, InstallReport* report);

// The bytes of a language file for the UTF-8 text: the mark, then the text as UTF-16LE. False for
// text that is not valid UTF-8.
bool LanguageFileBytes(const std::string& utf8, std::string* bytes);

} // namespace content
