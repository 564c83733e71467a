// Helpers shared by the parts of the installed data set: 8-bit device paths, file tests, the mounted
// storage cards, the candidate roots of the searches and folder listings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ConfigStore;

namespace datasetlocator {

// Names the searches look for.
constexpr const char* kTrovelaFolder = "trovela";
constexpr const char* kDataFolder = "data";
constexpr const char* kInfoFolder = "info";
extern const char* const kGridFiles[];
extern const char* const kInfoFiles[];

bool EndsInSeparator(const char* text);
// first + '\' (unless first ends in a separator) + second into out, so an empty first gives a path
// from the device root; false, with out empty, when it does not fit: a cut path would name another
// folder.
bool JoinPath(char* out, size_t size, const char* first, const char* second);
bool IsFolder(const char* path);
bool IsPlainFile(const char* path);

// The names of the mounted storage cards, in the platform's order.
std::vector<std::string> MountedCards();
// The passes of a search: a second one, a wait later, only where a storage card is declared, since
// only a card still mounting can change the answer; without any the first pass is the answer.
int SearchPasses();
// "\" + first card + "\trovela\", or "trovela\" without a card: where data goes when none is found.
std::string FallbackRoot();

struct Candidate {
    std::string root;
    bool onCard;
};
// The roots a search tries, in order: on each card its "trovela" folder and the one below the
// program-files folder, then the bare "trovela" and the one below the program-files folder.
std::vector<Candidate> CandidateRoots();

// The subfolder names of folder in name order (ASCII letters folded), then an empty name.
std::vector<std::string> SubfoldersAndSelf(const char* folder);
// root\code\ + subfolder\ (nothing for an empty subfolder) + "data", without a trailing separator.
bool DataFolderOf(char* out, size_t size, const char* root, const char* code, const std::string& subfolder);

// The folder of a Directories key; false when the key is empty or there is no store.
bool ReadDirectory(ConfigStore* store, const char* key, char* out, size_t size, bool withSeparator);

} // namespace datasetlocator
