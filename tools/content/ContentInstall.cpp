#include "ContentInstall.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/UtfConversion.h"
#include "platform/fs/DeviceFiles.h"

namespace content {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLanguageSources = "language";
constexpr const char* kSourceExtension = ".txt";
constexpr const char* kSpeechDirectory = "SpeechDir";
constexpr const char* kLanguageFolder = "language";
constexpr const char* kLanguageFilePrefix = "language_";
constexpr const char* kLanguageFileExtension = ".dat";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr size_t kDirectoryBytes = 512;

int32_t Fail(InstallReport* report, int32_t result, const std::string& problem) {
    if (report != nullptr) report->problem = problem;
    return result;
}

bool ReadWhole(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written under a temporary name beside the target, then renamed over it.
bool WriteReplacing(const fs::path& target, const std::string& bytes) {
    fs::path temporary = target;
    temporary += kTemporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

// The host folder of "<SpeechDir>\language".
bool LanguageTarget(ConfigStore& store, fs::path* folder) {
    char speech[kDirectoryBytes];
    store.GetDirectory(kSpeechDirectory, speech, sizeof speech, true);
    std::string device(speech);
    device += kLanguageFolder;
    std::string host;
    if (!platform::fs::ToHostPath(device.c_str(), &host)) return false;
    *folder = host;
    return true;
}

} // namespace

bool LanguageFileBytes(const std::string& utf8, std::string* bytes) {
    std::vector<char16_t> wide(utf8.size() + 1);
    const auto* source = reinterpret_cast<const uint8_t*>(utf8.data());
    char16_t* target = wide.data();
    if (Utf8ToUtf16(&source, source + utf8.size(), &target, wide.data() + wide.size()) != utf::kConversionOk)
        return false;
    bytes->assign("\xFF\xFE");
    for (const char16_t* c = wide.data(); c < target; ++c) {
        bytes->push_back(char(*c & 0xFF));
        bytes->push_back(char(*c >> 8));
    }
    return true;
}

int32_t InstallContent(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path sources = fs::path(contentFolder) / kLanguageSources;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(sources, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == kSourceExtension) files.push_back(it->path());
    if (error) return Fail(report, kInstallNoContent, sources.string() + ": " + error.message());
    std::sort(files.begin(), files.end());

    fs::path target;
    if (!LanguageTarget(store, &target))
        return Fail(report, kInstallWriteFailed, "SpeechDir leaves the device");
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());

    for (const fs::path& file : files) {
        std::string text;
        std::string bytes;
        if (!ReadWhole(file, &text))
            return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        if (!LanguageFileBytes(text, &bytes))
            return Fail(report, kInstallBadText, file.string() + ": not UTF-8");
        const std::string name = kLanguageFilePrefix + file.stem().string() + kLanguageFileExtension;
        if (!WriteReplacing(target / name, bytes))
            return Fail(report, kInstallWriteFailed, (target / name).string() + ": cannot be written");
        if (report != nullptr) ++report->languageFiles;
    }
    return kInstallOk;
}

} // namespace content
