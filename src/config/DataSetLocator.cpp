/*
 * Finds the folders an installed data set may live in and builds the paths to its parts.
 * CandidateRoots combines the mounted cards with the program-files folder into an ordered list of
 * roots. Below a root, SubfoldersAndSelf and DataFolderOf lead from a region code to its data
 * folder. Paths are built in fixed buffers through JoinPath, whose result must be tested before
 * the buffer is used. Nothing is kept between calls, so each call sees the cards and folders as
 * they are at that moment.
 */
#include "config/DataSetLocator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/ConfigStore.h"
#include "dqorutil/DevicePath.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/shell/SpecialFolders.h"

namespace datasetlocator {

// Both lists end in a null pointer because they are passed on without a count.
const char* const kGridFiles[] = {"00000000.hsh", "00000000.qd", nullptr};
const char* const kInfoFiles[] = {"routecod.syn", "synonym.afx", nullptr};

namespace {

constexpr int kSearchPassesWithCards = 2;

// A null or empty path gives the invalid value without asking the platform, so IsFolder and
// IsPlainFile are both false for it.
uint32_t Attributes(const char* path) {
    if (path == nullptr || path[0] == 0) return platform::fs::kInvalidAttributes;
    return platform::fs::GetAttributes(DevicePathNarrow(path).c_str());
}

std::string ProgramFilesFolder() {
    return platform::GetSpecialFolderPath(platform::kSpecialFolderProgramFiles);
}

} // namespace

bool EndsInSeparator(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    return n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/');
}

bool JoinPath(char* out, size_t size, const char* first, const char* second) {
    if (out == nullptr || size == 0) return false;
    const char* a = first ? first : "";
    const char* separator = EndsInSeparator(a) ? "" : "\\";
    int n = std::snprintf(out, size, "%s%s%s", a, separator, second ? second : "");
    // snprintf counts without the terminator, so a count equal to size is already a cut path: "a"
    // and "b" give the 3 characters a\b and need a size of at least 4.
    if (n >= 0 && size_t(n) < size) return true;
    out[0] = 0;
    return false;
}

bool IsFolder(const char* path) {
    uint32_t a = Attributes(path);
    // The invalid value is ruled out first, since its bits are not attributes and must not be read
    // as a directory flag.
    return a != platform::fs::kInvalidAttributes && (a & platform::fs::kAttrDirectory) != 0;
}

bool IsPlainFile(const char* path) {
    uint32_t a = Attributes(path);
    return a != platform::fs::kInvalidAttributes && (a & platform::fs::kAttrDirectory) == 0;
}

// A card counts once its folder is there with the attributes of a mounted card.
std::vector<std::string> MountedCards() {
    constexpr uint32_t kMounted = platform::fs::kAttrDirectory | platform::fs::kAttrTemporary;
    std::vector<std::string> mounted;
    for (const std::string& card : platform::fs::StorageCards()) {
        uint32_t a = platform::fs::GetAttributes(("\\" + card).c_str());
        if (a != platform::fs::kInvalidAttributes && (a & kMounted) == kMounted) mounted.push_back(card);
    }
    return mounted;
}

int SearchPasses() {
    return platform::fs::StorageCards().empty() ? 1 : kSearchPassesWithCards;
}

std::string FallbackRoot() {
    std::vector<std::string> cards = MountedCards();
    std::string root = cards.empty() ? std::string() : "\\" + cards.front() + "\\";
    return root + kTrovelaFolder + "\\";
}

std::vector<Candidate> CandidateRoots() {
    // This folder is appended directly to a card name below, so it has to bring its own leading
    // separator.
    std::string programFiles = ProgramFilesFolder();
    std::vector<Candidate> candidates;
    for (const std::string& card : MountedCards()) {
        candidates.push_back({"\\" + card + "\\" + kTrovelaFolder, true});
        candidates.push_back({"\\" + card + programFiles + "\\" + kTrovelaFolder, true});
    }
    candidates.push_back({kTrovelaFolder, false});
    candidates.push_back({programFiles + "\\" + kTrovelaFolder, false});
    return candidates;
}

// The host lists a folder in no particular order; name order makes every scan pick the same first
// data set.
std::vector<std::string> SubfoldersAndSelf(const char* folder) {
    std::vector<std::string> names;
    char pattern[1024];
    std::vector<platform::fs::FindEntry> entries;
    // A pattern that does not fit or a listing that fails adds no names; the caller still gets the
    // empty one and so tries the folder itself.
    if (JoinPath(pattern, sizeof pattern, folder, "*") &&
        platform::fs::FindFiles(DevicePathNarrow(pattern).c_str(), &entries) == platform::fs::kFindOk) {
        for (const platform::fs::FindEntry& e : entries)
            if ((e.info.attributes & platform::fs::kAttrDirectory) != 0) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    // Added after the sort, because an empty name would sort to the front and the folder itself
    // would be tried before its subfolders.
    names.emplace_back();
    return names;
}

// For root "\trovela\", code "eu" and subfolder "x" the result is "\trovela\eu\x\data". Only the
// last join writes to out: when an earlier one fails, out keeps its old content, so go by the
// return value.
bool DataFolderOf(char* out, size_t size, const char* root, const char* code, const std::string& subfolder) {
    char codeFolder[1024];
    char base[1024];
    if (!JoinPath(codeFolder, sizeof codeFolder, root, code)) return false;
    if (subfolder.empty()) return JoinPath(out, size, codeFolder, kDataFolder);
    return JoinPath(base, sizeof base, codeFolder, subfolder.c_str()) &&
           JoinPath(out, size, base, kDataFolder);
}

// Reads the key twice when a separator is wanted: the plain read shows whether the key is empty,
// the second one fetches the form to return. With a usable buffer, a false result leaves out
// empty.
bool ReadDirectory(ConfigStore* store, const char* key, char* out, size_t size, bool withSeparator) {
    if (out && size) out[0] = 0;
    if (store == nullptr || out == nullptr || size == 0) return false;
    // An empty key would read as a single separator once one is added.
    store->GetDirectory(key, out, size, false);
    if (out[0] == 0) return false;
    if (withSeparator) store->GetDirectory(key, out, size, true);
    return true;
}

} // namespace datasetlocator
