// Address text is typed by the user or sent by other programs: any UTF-16 goes through the place-line
// parse and the street parse, once with the word lists and aliases an import writes and once with
// empty lists. Every parse must answer a known kind, keep its postcode within the candidate's
// characters and its words and readings within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzDataFiles.h"
#include "geocode/address/AddressParser.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/tests/AddressWorld.h"
#include "link/LinkListCache.h"
#include "tools/mapset/MapSetDataFiles.h"
#include "tools/mapset/OsmStreetTypes.h"
#include "tools/mapset/RoadNetwork.h"

namespace {

// Generous: the ten reading rows over at most kMaxStreetWords words, with aliases and spellings.
constexpr uint32_t kMaxReadings = 100000;

// Members stand in dependency order: the registries point at files, whose entries point into data,
// and each cache and table set is built on a member above it. Reverse-order destruction would
// therefore remove users before what they use.
struct World {
    std::vector<fuzzdata::File> files;
    MapSetDataFiles data;
    std::unique_ptr<DataFileRegistry> registry;
    std::unique_ptr<DataFileRegistry> emptyRegistry;
    std::unique_ptr<LinkListCache> lists;
    std::unique_ptr<LinkListCache> emptyLists;
    std::unique_ptr<SynonymTables> imported;
    std::unique_ptr<SynonymTables> empty;
    std::unique_ptr<region::RegionTables> regions;
};

// A file that cannot be opened yields an empty string and no error, so a wrong source folder first
// shows in the caller's checks.
std::string ReadContent(const char* name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/geocode/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

World* MakeWorld() {
    fuzzdata::Setup("address-parser-fuzz");
    auto* w = new World;
    RoadNetwork network;
    AddOsmStreetTypes(&network);
    FillDeclaredDataFiles(network, &w->data);
    // The entries hold raw pointers into w->data, so it must be filled before this and left
    // unchanged afterwards.
    w->files = {{"street.pfx", w->data.prefixes.data(), w->data.prefixes.size()},
                {"street.sfx", w->data.suffixes.data(), w->data.suffixes.size()},
                {"street.typ", w->data.streetTypes.data(), w->data.streetTypes.size()}};
    w->registry = std::make_unique<DataFileRegistry>(fuzzdata::MakeStream, &w->files);
    w->registry->Register(LinkListCache::kPrefixFile, "", "street.pfx");
    w->registry->Register(LinkListCache::kSuffixFile, "", "street.sfx");
    w->registry->Register(LinkListCache::kTypeFile, "", "street.typ");
    w->lists = std::make_unique<LinkListCache>(w->registry.get());
    w->imported = std::make_unique<SynonymTables>(w->lists.get());
    const std::string types = ReadContent(SynonymTables::kTypeFile);
    const std::string affixes = ReadContent(SynonymTables::kAffixFile);
    w->imported->TypeSynonyms.LoadImage(reinterpret_cast<const uint8_t*>(types.data()), types.size());
    w->imported->AffixSynonyms.LoadImage(reinterpret_cast<const uint8_t*>(affixes.data()), affixes.size());
    // Stops at set-up if the lists did not load; otherwise the pass with word lists would quietly
    // test much the same as the empty one.
    if (w->imported->TypeNames.Count() < 2 || w->imported->TypeSynonyms.Count() == 0) std::abort();
    // Shares the stream maker and files, but no file id is registered, which is what leaves these
    // lists empty.
    w->emptyRegistry = std::make_unique<DataFileRegistry>(fuzzdata::MakeStream, &w->files);
    w->emptyLists = std::make_unique<LinkListCache>(w->emptyRegistry.get());
    w->empty = std::make_unique<SynonymTables>(w->emptyLists.get());
    w->regions = addressworld::SmallAddressRegions();
    return w;
}

// Works in every build, whereas assert disappears under NDEBUG.
void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = MakeWorld();
    if (size < 2) return 0;
    // The first byte picks the region and options, the rest is the text up to its first NUL.
    static const char* const kRegions[] = {"NA", "EU", "AS", "OC", "", "XX"};
    // Region and options share one byte: 0x1A is 26, so 26 % 6 = 2 picks "AS", and bits 0x08 and
    // 0x10 set both options.
    const char* region = kRegions[data[0] % 6];
    uint32_t options = (data[0] & 0x08 ? AddressParser::kOptionNoHouseNumbers : 0) |
                       (data[0] & 0x10 ? AddressParser::kOptionNlIsNx : 0);
    std::u16string text;
    // Units are little-endian pairs, so 41 00 becomes 0x0041; an odd last byte is dropped, and
    // unpaired surrogates pass through.
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    for (SynonymTables* tables : {world->imported.get(), world->empty.get()}) {
        // A new parser for each table set keeps readings from carrying over. It receives the
        // address of options, which both passes share.
        AddressParser parser(&options, tables, world->regions.get());
        parser.SetRegion(region);
        CWideString line;
        line.Assign(text.c_str(), int32_t(text.size()));
        const int16_t kind = parser.Parse(line);
        // The gaps count too: 3, 6 or 7 aborts, so a new kind has to be added here.
        Check(kind == -1 || kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 8 ||
              kind == 16);
        Check(parser.postcode.GetLength() <= uint32_t(AddressParser::kPostcodeCandidateChars));
        // Built afresh from the input, so the street parse gets the full text whatever Parse did
        // to its own string.
        CWideString street;
        street.Assign(text.c_str(), int32_t(text.size()));
        // Taken after Parse, so the comparison covers ParseStreet alone.
        const uint32_t before = options;
        const int32_t words = parser.ParseStreet(street, region, parser.state);
        Check(options == before);
        Check(words >= 0 && words <= 2 * AddressParser::kMaxStreetWords);
        Check(parser.tokens.Count() <= uint32_t(AddressParser::kMaxStreetWords) + 1);
        // Both lists share one limit, but only variants is examined entry by entry below.
        Check(parser.variants.Count() + parser.crossVariants.Count() <= kMaxReadings);
        for (uint32_t i = 0; i < parser.variants.Count(); ++i) {
            const StreetVariant* v = parser.variants.GetAt(i);
            // A reading with a display name needs a search name of two characters or more; one
            // without a display name is exempt.
            Check(v->displayName.IsEmpty() || v->searchName.GetLength() >= 2);
            if (options & AddressParser::kOptionNoHouseNumbers) Check(v->houseNumber.IsEmpty());
        }
    }
    return 0;
}
