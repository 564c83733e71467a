/*
 * Installs a content folder onto the device: each Install function reads one kind of source,
 * converts it where needed and writes it below a folder named by a setting in the ConfigStore.
 * DirectoryTarget turns that setting into a host path, RunTool makes speech and sounds with
 * outside programs, and WriteReplacing or the pack writer stores results. A function stops at its
 * first failure and returns the code, with the text in the optional report; files already written
 * stay. InstallContent writes the language files first, then passes the same sorted source list on
 * for the traffic event texts.
 */
#include "ContentInstall.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/ConfigStore.h"
#include "dqorutil/UtfConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "tools/packwriter/PackWriter.h"

// POSIX leaves the declaration of this variable to the program. RunTool hands it on so that the
// tools run with this process's environment.
extern char** environ;

namespace content {
namespace {

namespace fs = std::filesystem;

// Spelled like kLanguageFolder but on the other side: this is the source folder inside the content
// folder, the other is the target folder below SpeechDir.
constexpr const char* kLanguageSources = "language";
constexpr const char* kSourceExtension = ".txt";
// The name of a setting, not of a folder; the path comes from the ConfigStore.
constexpr const char* kSpeechDirectory = "SpeechDir";
constexpr const char* kLanguageFolder = "language";
constexpr const char* kLanguageFilePrefix = "language_";
constexpr const char* kLanguageFileExtension = ".dat";
constexpr const char* kTmcEventSource = "tmc/events.txt";
constexpr const char* kTmcEventFile = "lang_tmcevt.dat";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr size_t kDirectoryBytes = 512;

// Returns the result it was given, so that a caller can record the problem and leave in one
// statement. The report may be null, and then just the code survives.
int32_t Fail(InstallReport* report, int32_t result, const std::string& problem) {
    if (report != nullptr) report->problem = problem;
    return result;
}

// Binary mode keeps every byte as it is, which the Ogg and lingware files need. The end of the
// file is no error here: bad() reports a failed read, so an empty file succeeds with empty bytes.
bool ReadWhole(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written under a temporary name beside the target, then renamed over it.
bool WriteReplacing(const fs::path& target, const std::string& bytes) {
    // += joins the suffix to the file name, where / would make a sub-path: "language_x.dat"
    // becomes "language_x.dat.tmp" in the same folder. Staying in one folder keeps the rename
    // within one file system.
    fs::path temporary = target;
    temporary += kTemporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Buffered bytes may meet a full disk only when flushed, so the stream is tested after
        // this. On failure the partial temporary file is removed and the old target stays
        // untouched.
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

// The host folder of a directory setting followed by a sub-folder (may be empty).
bool DirectoryTarget(ConfigStore& store, const char* directory, const std::string& sub, fs::path* folder) {
    // The sub-folder is joined to the setting's text as it stands, with no separator put between
    // them. The device path is completed first and mapped to the host afterwards, so the mapping
    // judges the whole path, sub-folder included.
    char base[kDirectoryBytes];
    store.GetDirectory(directory, base, sizeof base, true);
    std::string device(base);
    device += sub;
    std::string host;
    if (!platform::fs::ToHostPath(device.c_str(), &host)) return false;
    *folder = host;
    return true;
}

// The host folder of "<SpeechDir>\language".
bool LanguageTarget(ConfigStore& store, fs::path* folder) {
    return DirectoryTarget(store, kSpeechDirectory, kLanguageFolder, folder);
}

// Runs a program found on the path with its arguments; true when it ran and exited 0.
bool RunTool(const std::vector<std::string>& arguments) {
    // The first argument names the program. The pointers lead into the caller's strings, which
    // outlive the call, and the null at the end is how the spawned program finds the end of its
    // list. No shell is involved, so quotes, dollar signs and spaces in a prompt reach the tool as
    // plain text within one argument.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns an error number instead of setting errno, so anything but 0 means that
    // no child was started and there is nothing to wait for.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A child ended by a signal has no exit status, so WIFEXITED is asked first; such an end
    // counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "name = text" lines; '#' starts a comment line. Names are file names: no separators, no "..".
struct NamedLine {
    std::string name;
    std::string text;
};

// Strips the carriage return too, so that sources with CRLF line ends read the same as those with
// LF. Text of blanks alone gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Stops at the first malformed line with the problem set; the lines read before it remain in the
// list, so callers use the list only on success.
bool ReadNamedLines(const fs::path& file, std::vector<NamedLine>* lines, std::string* problem) {
    std::string text;
    if (!ReadWhole(file, &text)) {
        *problem = file.string() + ": cannot be read";
        return false;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(at, end - at));
        // When the last line has no newline, end is the text's size, and this step goes past it
        // and ends the loop.
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // The first '=' splits the line, so the text may hold more of them: "a = b = c" gives the
        // name "a" and the text "b = c". A line without '=' gives two empty strings and is refused
        // below.
        const size_t equals = line.find('=');
        NamedLine named{equals == std::string::npos ? "" : Trimmed(line.substr(0, equals)),
                        equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1))};
        // Names become file names in the target folder, so a separator or ".." could lead out of
        // it. The test is for ".." anywhere, so "a..b" is refused as well.
        if (named.name.empty() || named.text.empty() || named.name.find_first_of("/\\") != std::string::npos ||
            named.name.find("..") != std::string::npos) {
            *problem = file.string() + ": not a \"name = text\" line: " + line;
            return false;
        }
        lines->push_back(named);
    }
    return true;
}

// This prompt goes into the voice's pack like the others and is also written as a loose .ogg file
// beside it.
constexpr const char* kWelcomePrompt = "trvowelcome";

// One voice folder of content/speech: its prompts spoken, encoded and packed.
int32_t InstallVoice(const fs::path& source, const std::string& locale, const std::string& voice,
                     ConfigStore& store, InstallReport* report) {
    std::vector<NamedLine> lines;
    std::string problem;
    if (!ReadNamedLines(source / "prompts.txt", &lines, &problem)) return Fail(report, kInstallBadText, problem);
    fs::path target;
    if (!DirectoryTarget(store, kSpeechDirectory, locale + "\\" + voice, &target))
        return Fail(report, kInstallWriteFailed, "SpeechDir leaves the device");
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    // One pair of scratch files serves all the prompts in turn. Each prompt's encoded bytes are
    // held in memory before the next one overwrites the files.
    const fs::path wave = target / "prompt.tmp.wav";
    const fs::path ogg = target / "prompt.tmp.ogg";
    std::vector<packwriter::Entry> entries;
    std::string welcome;
    for (const NamedLine& line : lines) {
        std::string bytes;
        // The order matters: speech to wave, wave to Ogg, then the read, each run only if the one
        // before succeeded. The locale folder's name doubles as the espeak-ng voice, and "--" ends
        // the options so that a text beginning with '-' is spoken.
        if (!RunTool({"espeak-ng", "-v", locale, "-w", wave.string(), "--", line.text}) ||
            !RunTool({"oggenc", "-Q", "-o", ogg.string(), wave.string()}) || !ReadWhole(ogg, &bytes)) {
            fs::remove(wave, error);
            fs::remove(ogg, error);
            return Fail(report, kInstallToolFailed, "espeak-ng or oggenc failed on " + line.name);
        }
        if (line.name == kWelcomePrompt) welcome = bytes;
        entries.push_back({line.name + ".ogg", bytes});
    }
    fs::remove(wave, error);
    fs::remove(ogg, error);
    if (!packwriter::WritePack((target / voice).string(), entries))
        return Fail(report, kInstallWriteFailed, (target / voice).string() + ": cannot be written");
    if (!welcome.empty() && !WriteReplacing(target / (std::string(kWelcomePrompt) + ".ogg"), welcome))
        return Fail(report, kInstallWriteFailed, target.string() + ": welcome cannot be written");
    if (report != nullptr) {
        // Counted after the pack and the welcome file are written, so a failed voice adds nothing
        // to the totals.
        report->prompts += int32_t(entries.size());
        ++report->voices;
    }
    return kInstallOk;
}

// Directory iteration has no fixed order; sorting makes the runs, and the point where a failure
// stops them, repeatable. A folder that is absent gives an empty list, not an error.
std::vector<fs::path> SortedFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory()) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace

// Expects speech/<locale>/<voice>/prompts.txt. Folders without that file are passed over, since
// speech also holds the "svox" folder that InstallEngine reads.
int32_t InstallPrompts(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path speech = fs::path(contentFolder) / "speech";
    for (const fs::path& locale : SortedFolders(speech)) {
        for (const fs::path& voice : SortedFolders(locale)) {
            if (!fs::exists(voice / "prompts.txt")) continue;
            const int32_t result =
                InstallVoice(voice, locale.filename().string(), voice.filename().string(), store, report);
            if (result != kInstallOk) return result;
        }
    }
    return kInstallOk;
}

int32_t InstallSounds(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path source = fs::path(contentFolder) / "audio" / "sounds.txt";
    if (!fs::exists(source)) return kInstallOk;
    std::vector<NamedLine> lines;
    std::string problem;
    if (!ReadNamedLines(source, &lines, &problem)) return Fail(report, kInstallBadText, problem);
    fs::path target;
    if (!DirectoryTarget(store, "AudioDir", "", &target))
        return Fail(report, kInstallWriteFailed, "AudioDir leaves the device");
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    for (const NamedLine& line : lines) {
        const fs::path file = target / (line.name + ".wav");
        // The temporary name keeps .wav at its end because sox picks the output format from the
        // extension. The rename then puts the finished sound in place.
        const fs::path temporary = target / (line.name + ".tmp.wav");
        // "-n" stands for no input file: the sound comes wholly from the effects added after the
        // output name. The output is 22050 Hz, mono, 16 bits.
        std::vector<std::string> arguments = {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", temporary.string()};
        // The effects, one argument a word.
        size_t at = 0;
        // "synth 1 sine 440" becomes four arguments. Doubled spaces give empty words, which are
        // dropped; quotes have no meaning here, so an argument cannot contain a space.
        while (at < line.text.size()) {
            const size_t end = line.text.find(' ', at);
            const std::string word = line.text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!word.empty()) arguments.push_back(word);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (!RunTool(arguments)) {
            fs::remove(temporary, error);
            return Fail(report, kInstallToolFailed, "sox failed on " + line.name);
        }
        fs::rename(temporary, file, error);
        if (error) return Fail(report, kInstallWriteFailed, file.string() + ": cannot be written");
        if (report != nullptr) ++report->sounds;
    }
    return kInstallOk;
}

// Copies the .pil files unchanged. Lingware is optional: with no folder or no such file the result
// is success, and no target folder is made.
int32_t InstallEngine(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path source = fs::path(contentFolder) / "speech" / "svox";
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".pil") files.push_back(it->path());
    if (files.empty()) return kInstallOk;
    std::sort(files.begin(), files.end());
    fs::path target;
    if (!DirectoryTarget(store, kSpeechDirectory, "svox", &target))
        return Fail(report, kInstallWriteFailed, "SpeechDir leaves the device");
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    for (const fs::path& file : files) {
        std::string bytes;
        if (!ReadWhole(file, &bytes)) return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        if (!WriteReplacing(target / file.filename(), bytes))
            return Fail(report, kInstallWriteFailed, (target / file.filename()).string() + ": cannot be written");
        if (report != nullptr) ++report->lingware;
    }
    return kInstallOk;
}

// With loose set, each document is written under its own file name. Otherwise they all go into the
// one pack "uiconfig", where an entry is named without its extension: "menu.cfg" is stored as
// "menu".
int32_t InstallUIConfig(const std::string& contentFolder, ConfigStore& store, bool loose, InstallReport* report) {
    const fs::path source = fs::path(contentFolder) / "ui";
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".cfg") files.push_back(it->path());
    if (files.empty()) return kInstallOk;
    std::sort(files.begin(), files.end());
    fs::path target;
    if (!DirectoryTarget(store, "UIConfigDir", "", &target))
        return Fail(report, kInstallWriteFailed, "UIConfigDir leaves the device");
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    std::vector<packwriter::Entry> entries;
    for (const fs::path& file : files) {
        std::string bytes;
        if (!ReadWhole(file, &bytes)) return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        if (loose && !WriteReplacing(target / file.filename(), bytes))
            return Fail(report, kInstallWriteFailed, (target / file.filename()).string() + ": cannot be written");
        entries.push_back({file.stem().string(), std::move(bytes)});
        if (report != nullptr) ++report->uiDocuments;
    }
    if (!loose && !packwriter::WritePack((target / "uiconfig").string(), entries))
        return Fail(report, kInstallWriteFailed, (target / "uiconfig").string() + ": cannot be written");
    return kInstallOk;
}

// Keeps the tree's shape: addon/a/b.txt goes to a/b.txt below GlobalAddonDir.
int32_t InstallAddons(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path source = fs::path(contentFolder) / "addon";
    std::error_code error;
    if (!fs::is_directory(source, error)) return kInstallOk;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files.push_back(it->path());
    // Checked before anything is written, so a listing that breaks off halfway does not install
    // part of the tree.
    if (error) return Fail(report, kInstallNoContent, source.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    fs::path target;
    if (!DirectoryTarget(store, "GlobalAddonDir", "", &target))
        return Fail(report, kInstallWriteFailed, "GlobalAddonDir leaves the device");
    for (const fs::path& file : files) {
        const fs::path place = target / fs::relative(file, source);
        std::string bytes;
        if (!ReadWhole(file, &bytes)) return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        // Parents are made for each file, because sub-folders come up only through the files in
        // them; an empty source folder therefore leaves no trace in the target.
        fs::create_directories(place.parent_path(), error);
        if (error || !WriteReplacing(place, bytes))
            return Fail(report, kInstallWriteFailed, place.string() + ": cannot be written");
        if (report != nullptr) ++report->addonFiles;
    }
    return kInstallOk;
}

// A missing info folder is accepted, but one that cannot be listed is an error. Each text is
// converted before its target is touched, so a text that is not UTF-8 leaves the installed file as
// it was.
int32_t InstallInfoFiles(const std::string& contentFolder, ConfigStore& store, InstallReport* report) {
    const fs::path source = fs::path(contentFolder) / "info";
    std::error_code error;
    if (!fs::is_directory(source, error)) return kInstallOk;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
    if (error) return Fail(report, kInstallNoContent, source.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    fs::path target;
    if (!DirectoryTarget(store, "LRInfoDir", "", &target))
        return Fail(report, kInstallWriteFailed, "LRInfoDir leaves the device");
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    for (const fs::path& file : files) {
        std::string text, bytes;
        if (!ReadWhole(file, &text)) return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        // The screens read these texts as UTF-16 with its byte-order mark.
        if (!LanguageFileBytes(text, &bytes)) return Fail(report, kInstallBadText, file.string() + ": not UTF-8");
        if (!WriteReplacing(target / file.filename(), bytes))
            return Fail(report, kInstallWriteFailed, (target / file.filename()).string() + ": cannot be written");
        if (report != nullptr) ++report->infoFiles;
    }
    return kInstallOk;
}

// Takes the finished records from the caller instead of a content folder and writes the same bytes
// under both names.
int32_t InstallOnlineCategories(const std::string& records, ConfigStore& store, InstallReport* report) {
    fs::path target;
    if (!DirectoryTarget(store, "LRInfoDir", "", &target))
        return Fail(report, kInstallWriteFailed, "LRInfoDir leaves the device");
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());
    for (const char* name : {"davod_poi_EU.typ2", "davod_poi_NA.typ2"}) {
        if (!WriteReplacing(target / name, records))
            return Fail(report, kInstallWriteFailed, (target / name).string() + ": cannot be written");
        if (report != nullptr) ++report->onlineCategoryFiles;
    }
    return kInstallOk;
}

// Gives UTF-16 with the low byte first, after the byte-order mark FF FE. False means the text did
// not convert, and *bytes is then left as it was.
bool LanguageFileBytes(const std::string& utf8, std::string* bytes) {
    // One unit for each input byte is enough: sequences of one to three bytes give one unit, and
    // those of four bytes give two.
    std::vector<char16_t> wide(utf8.size() + 1);
    const auto* source = reinterpret_cast<const uint8_t*>(utf8.data());
    char16_t* target = wide.data();
    if (Utf8ToUtf16(&source, source + utf8.size(), &target, wide.data() + wide.size()) != utf::kConversionOk)
        return false;
    bytes->assign("\xFF\xFE");
    // The conversion has moved target to the end of what it wrote, so the rest of the buffer is
    // not output. The euro sign U+20AC becomes the bytes AC 20.
    for (const char16_t* c = wide.data(); c < target; ++c) {
        bytes->push_back(char(*c & 0xFF));
        bytes->push_back(char(*c >> 8));
    }
    return true;
}

// Changes A to Z alone and does not depend on the C locale. The bytes of multi-byte UTF-8
// characters lie outside that range and pass through whole.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The translated lines of the language sources ("Ger=...", "Fre=..."; English reads the events' own
// lines) by their key, compared as the language object compares keys: ignoring case, without trailing
// spaces.
std::map<std::string, std::vector<std::string>> TranslatedLines(const std::vector<fs::path>& files) {
    std::map<std::string, std::vector<std::string>> lines;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        // The key is declared per file, so the last entry of one file cannot claim lines at the
        // start of the next.
        std::string line, key;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("Key=", 0) == 0) {
                key = line.substr(4);
                while (!key.empty() && key.back() == ' ') key.pop_back();
                // Lines up to the next "Key=" are gathered under this form: both "Key=Closed" and
                // "Key=closed " lead to "closed".
                key = LowerAscii(key);
            } else if (!key.empty() && line.rfind("US=", 0) != 0 && line.rfind("UK=", 0) != 0 &&
                       line.rfind("//", 0) != 0 && line.find('=') != std::string::npos &&
                       line.find('=') < line.find(' ')) {
                // Stored with its language prefix, ready to be copied out. The '=' must come
                // before the first space, so "Ger=gesperrt" is taken and "see Ger=x" is not;
                // without a space, find gives npos, the largest value, and the test holds. A key
                // found in several files collects the lines of all, in file order.
                lines[key].push_back(line);
            }
        }
    }
    return lines;
}

// The texts of the project's traffic events (content/tmc/events.txt: code, urgency, update class and
// English text, tab-separated, '#' comments) as the event-text file beside the language texts: per
// event a "Key=<code>" line, the "UK=<text>" line every English reads, and the lines the language
// sources hold for that text ("Ger=gesperrt" under "Key=closed").
int32_t InstallTmcEventTexts(const std::string& contentFolder, const std::vector<fs::path>& languages,
                             const fs::path& target, InstallReport* report) {
    const std::map<std::string, std::vector<std::string>> translated = TranslatedLines(languages);
    const fs::path source = fs::path(contentFolder) / kTmcEventSource;
    std::error_code error;
    // A project without traffic events is accepted, and no event file is written.
    if (!fs::exists(source, error)) return kInstallOk;
    std::string text;
    if (!ReadWhole(source, &text)) return Fail(report, kInstallNoContent, source.string() + ": cannot be read");
    std::string lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // These three are positions of tabs, not field values, and npos carries through the chain,
        // so testing the last is enough. In "401<tab>1<tab>5<tab>closed" they are 3, 5 and 7, and
        // the English text starts at 8. Urgency and update class are not written out.
        const size_t code = line.find('\t');
        const size_t urgency = code == std::string::npos ? code : line.find('\t', code + 1);
        const size_t updateClass = urgency == std::string::npos ? urgency : line.find('\t', urgency + 1);
        if (updateClass == std::string::npos)
            return Fail(report, kInstallBadText, source.string() + ": a line without its four fields");
        const std::string english = line.substr(updateClass + 1);
        // The example above gives "Key=401" and "UK=closed", then "Ger=gesperrt" if the sources
        // hold that line under "closed". The lookup goes by the English text, not by the event
        // code.
        lines += "Key=" + line.substr(0, code) + "\r\nUK=" + english + "\r\n";
        if (const auto found = translated.find(LowerAscii(english)); found != translated.end())
            for (const std::string& other : found->second)
                lines += other + "\r\n";
    }
    // The whole file is built and converted in memory first, so a bad line or text leaves the
    // installed event file alone.
    std::string bytes;
    if (!LanguageFileBytes(lines, &bytes)) return Fail(report, kInstallBadText, source.string() + ": not UTF-8");
    if (!WriteReplacing(target / kTmcEventFile, bytes))
        return Fail(report, kInstallWriteFailed, (target / kTmcEventFile).string() + ": cannot be written");
    return kInstallOk;
}

// Unlike the optional kinds of content, the language folder must exist: a listing error is
// reported as missing content.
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
    // Must come before both the loop and the event texts, which write into this folder without
    // creating it.
    fs::create_directories(target, error);
    if (error) return Fail(report, kInstallWriteFailed, target.string() + ": " + error.message());

    for (const fs::path& file : files) {
        std::string text;
        std::string bytes;
        if (!ReadWhole(file, &text))
            return Fail(report, kInstallNoContent, file.string() + ": cannot be read");
        if (!LanguageFileBytes(text, &bytes))
            return Fail(report, kInstallBadText, file.string() + ": not UTF-8");
        // The source's name without its extension goes between prefix and extension: "ger.txt" is
        // installed as "language_ger.dat".
        const std::string name = kLanguageFilePrefix + file.stem().string() + kLanguageFileExtension;
        if (!WriteReplacing(target / name, bytes))
            return Fail(report, kInstallWriteFailed, (target / name).string() + ": cannot be written");
        if (report != nullptr) ++report->languageFiles;
    }
    return InstallTmcEventTexts(contentFolder, files, target, report);
}

} // namespace content
