/*
 * Keeps the club of each country in a chained hash table filled from an XML file, and finds the
 * club for a position through the road nearest to it. Load empties the table, takes the current
 * region and the configured path, and hands the file's bytes to ReadClubs, which checks, parses
 * and inserts. FindForLocation goes from position to road to jurisdiction code, and that code is
 * the key for Lookup. Insert needs the bucket array, which Reset sets up; without it the table
 * stays empty and lookups fail.
 */
#include "qorapp/qorroadside/RoadsideClubs.h"

#include <cstring>
#include <new>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/HashTableStorage.h"
#include "dqorutil/MarkupBounds.h"
#include "dqorutil/StopRecord.h"
#include "ixml.h"
#include "link/CleanupMatches.h"
#include "region/LinkJurisdiction.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"

namespace {

constexpr char kLogCategory[] = "roadside";
constexpr uint32_t kLogLevelError = 2;
constexpr char kInfoFolderKey[] = "LRInfoDir";
constexpr char kSettingsSection[] = "RoadsideAsst";
constexpr char kDataFileKey[] = "DataFile";
// The snap takes the nearest road at any distance: a road farther than 10 km (in the thousandths of a
// mile the snap measures) does not tell where the vehicle is, and across a sea it names another
// country.
constexpr int32_t kMaxRoadMilliMiles = 6214;

// Compared exactly, case included: a field element spelled otherwise is skipped and leaves its
// member at the default.
constexpr char kRegionElement[] = "DataRegion";
constexpr char kClubNameElement[] = "ClubName";
constexpr char kServiceNameElement[] = "ServiceName";
constexpr char kPhoneElement[] = "Phone";
constexpr char kIconNameElement[] = "IconName";
constexpr char kCountryCodeElement[] = "CountryCode";

// The format must hold exactly one %s, which text fills. Without a log manager the message is
// dropped.
void LogLine(const char* format, const char* text) {
    if (CLogMgr* log = GetLogMgr()) {
        const int32_t category = log->GetCategory(kLogCategory);
        log->Printf(category, kLogLevelError, __FILE__, __LINE__, format, text);
        log->ReleaseCategory(category);
    }
}

// The map is only a list over the element's attributes, so the value outlives its release. It
// belongs to the document and must not be used after ixmlDocument_free.
const char* FirstAttributeValue(IXML_Node* element) {
    IXML_NamedNodeMap* attributes = ixmlNode_getAttributes(element);
    if (attributes == nullptr) return nullptr;
    IXML_Node* first = ixmlNamedNodeMap_item(attributes, 0);
    const char* value = first != nullptr ? ixmlNode_getNodeValue(first) : nullptr;
    ixmlNamedNodeMap_free(attributes);
    return value;
}

// The club of one child of a data region: each field is the text of an element's first child.
RoadsideClub ReadClub(IXML_Node* entry) {
    RoadsideClub club;
    for (IXML_Node* field = ixmlNode_getFirstChild(entry); field; field = ixmlNode_getNextSibling(field)) {
        if (ixmlNode_getNodeType(field) != eELEMENT_NODE) continue;
        IXML_Node* first = ixmlNode_getFirstChild(field);
        // An empty element has no first child and is passed over, so the club keeps an empty text,
        // or code 0. If an element is repeated, the last one with text wins.
        if (first == nullptr || ixmlNode_getNodeType(first) != eTEXT_NODE) continue;
        const char* value = ixmlNode_getNodeValue(first);
        const char* name = ixmlNode_getNodeName(field);
        if (value == nullptr || name == nullptr) continue;
        if (std::strcmp(name, kClubNameElement) == 0) {
            club.clubName.AssignNarrow(value);
        } else if (std::strcmp(name, kServiceNameElement) == 0) {
            club.serviceName.AssignNarrow(value);
        } else if (std::strcmp(name, kPhoneElement) == 0) {
            club.phone.AssignNarrow(value);
        } else if (std::strcmp(name, kIconNameElement) == 0) {
            club.iconName.AssignNarrow(value);
        } else if (std::strcmp(name, kCountryCodeElement) == 0) {
            club.countryCode = ParseRoadsideCountryCode(value);
        }
    }
    return club;
}

AppHubMember* MakeRoadsideClubs(AppHub*) {
    return MakeLoadedRoadsideClubs();
}

} // namespace

// Reads like atoi but with a defined result on overflow: " 12xy" gives 12, "-5" gives -5, "abc"
// gives 0. A second sign stops the digits, so "--5" gives 0.
int32_t ParseRoadsideCountryCode(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Beyond 32 bits the text names no country: 0, never a value cut or wrapped.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Checked after each digit, so value is at most 2147483648 before the next multiplication
        // by ten and the 64-bit arithmetic cannot overflow.
        if (value > kLimit) return 0;
    }
    if (negative) value = -value;
    // The limit lets 2147483648 through because its negative is a valid code; without a minus sign
    // it is refused here.
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return int32_t(value);
}

RoadsideClubs::~RoadsideClubs() {
    Destroy();
}

// Creates only what is not there yet, so repeated calls do no harm. On a newly constructed table
// the bucket count is 0 and just the pool is made; the buckets come with Reset, which sets the
// count first.
void RoadsideClubs::InitTable() {
    if (m_usePool && m_nodePool == nullptr) m_nodePool = hashtable::CreateNodePool(sizeof(Node));
    if (!m_bucketsAllocated && m_bucketCount > 0) {
        m_buckets = reinterpret_cast<Node**>(hashtable::AllocBuckets(uint32_t(m_bucketCount)));
        if (m_buckets != nullptr) m_bucketsAllocated = true;
    }
}

RoadsideClubs::Node* RoadsideClubs::NewNode() {
    void* block = hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node));
    return block != nullptr ? new (block) Node{0, RoadsideClub(), nullptr} : nullptr;
}

void RoadsideClubs::FreeNode(Node* node) {
    if (node == nullptr) return;
    // The texts go with the node whether or not the table owns its records: they are its own copies.
    node->~Node();
    // The block is returned by the current pool and flag, so neither may change while nodes exist.
    hashtable::FreeNode(m_nodePool, m_usePool, node);
}

RoadsideClubs::Node* RoadsideClubs::FindNode(int32_t key) {
    if (m_buckets == nullptr) return nullptr;
    for (Node* node = m_buckets[BucketOf(key)]; node != nullptr; node = node->next)
        if (node->key == key) return node;
    return nullptr;
}

bool RoadsideClubs::Lookup(int32_t countryCode, RoadsideClub& out) {
    Node* node = FindNode(countryCode);
    if (node == nullptr) return false;
    out = node->club;
    return true;
}

// An existing key is left as it is, which is how the first club of a country wins. A new node goes
// to the head of its chain.
void RoadsideClubs::Insert(int32_t key, const RoadsideClub& club) {
    if (m_buckets == nullptr || FindNode(key) != nullptr) return;
    Node* node = NewNode();
    if (node == nullptr) return;
    node->key = key;
    node->club = club;
    const uint32_t bucket = BucketOf(key);
    node->next = m_buckets[bucket];
    m_buckets[bucket] = node;
    ++m_itemCount;
}

void RoadsideClubs::RemoveAll() {
    if (m_buckets != nullptr) {
        for (int32_t b = 0; b < m_bucketCount; ++b) {
            for (Node* node = m_buckets[b]; node != nullptr;) {
                // Read before FreeNode, since the node's memory is gone afterwards.
                Node* next = node->next;
                FreeNode(node);
                node = next;
            }
            m_buckets[b] = nullptr;
        }
    }
    m_itemCount = 0;
}

bool RoadsideClubs::Reset() {
    // The nodes lie in the pool and own texts, so they are destroyed before the pool is deleted.
    RemoveAll();
    hashtable::DeleteNodePool(m_nodePool);
    m_nodePool = nullptr;
    hashtable::FreeBuckets(reinterpret_cast<void**>(m_buckets));
    m_buckets = nullptr;
    // The count and the cleared flag must be set before InitTable, which allocates no buckets for
    // a count of 0 or while the flag says they exist.
    m_bucketCount = kBucketCount;
    m_bucketsAllocated = false;
    InitTable();
    return m_buckets != nullptr;
}

// Pointers are nulled as they are released, so the destructor can run this again after an explicit
// call. The bucket count stays, and the null bucket array is what marks the table as unusable.
void RoadsideClubs::Destroy() {
    RemoveAll();
    hashtable::DeleteNodePool(m_nodePool);
    m_nodePool = nullptr;
    hashtable::FreeBuckets(reinterpret_cast<void**>(m_buckets));
    m_buckets = nullptr;
    m_bucketsAllocated = false;
    if (m_auxiliary != nullptr) ProgramFree(m_auxiliary);
    m_auxiliary = nullptr;
}

bool RoadsideClubs::ReadClubs(const char* bytes, size_t size, int32_t regionNumber) {
    // The number in the message is kMaxFileBytes written out; change the two together.
    if (bytes == nullptr || size > kMaxFileBytes) {
        LogLine("roadside clubs: the data file is larger than %s bytes", "1048576");
        return false;
    }
    // The parser wants a terminated text; a zero byte inside ends the document there.
    auto* text = static_cast<char*>(AllocBlock(size + 1, nullptr, true, false));
    if (text == nullptr) return false;
    std::memcpy(text, bytes, size);
    text[size] = 0;
    // Works on the raw text, before any tree is built from it.
    if (!MarkupWithinBounds(text, kMaxElements, kMaxDepth)) {
        ProgramFree(text);
        LogLine("roadside clubs: %s", "the data file holds too many elements or nests too deep");
        return false;
    }
    IXML_Document* document = nullptr;
    const int parsed = ixmlParseBufferEx(text, &document);
    ProgramFree(text);
    if (parsed != IXML_SUCCESS || document == nullptr) {
        if (document != nullptr) ixmlDocument_free(document);
        LogLine("roadside clubs: %s", "the data file is not well-formed XML");
        return false;
    }
    // The first data region only: the walk goes on through its siblings, not through the list.
    IXML_NodeList* found = ixmlDocument_getElementsByTagName(document, kRegionElement);
    IXML_Node* first = found != nullptr ? ixmlNodeList_item(found, 0) : nullptr;
    // Frees the list alone; the nodes stay with the document.
    if (found != nullptr) ixmlNodeList_free(found);
    bool matched = false;
    for (IXML_Node* region = first; region != nullptr; region = ixmlNode_getNextSibling(region)) {
        const char* name = FirstAttributeValue(region);
        // Ends the whole walk, unlike a region of another number, which is merely skipped.
        if (name == nullptr || *name == 0) break;
        if (Region_FindJurisdictionW(nullptr, name, region::kFormRegion, region::kSpaceRegion) != regionNumber)
            continue;
        for (IXML_Node* entry = ixmlNode_getFirstChild(region); entry; entry = ixmlNode_getNextSibling(entry)) {
            // Each child node becomes a club whatever its name; one without a usable code goes
            // under key 0.
            const RoadsideClub club = ReadClub(entry);
            Insert(club.countryCode, club);
        }
        // Set even when the region holds no clubs, so true does not mean that the table has
        // entries.
        matched = true;
        break;
    }
    ixmlDocument_free(document);
    if (!matched) LogLine("roadside clubs: %s", "no data region of the file is the current one");
    return matched;
}

void RoadsideClubs::Load() {
    // Emptied before any check, so a load that fails does not leave the clubs of an earlier one.
    RemoveAll();
    Reset();
    region::RegionTables* tables = GetRegionTables();
    const int32_t current = tables != nullptr ? tables->currentRegion.load() : 0;
    if (current == 0) {
        LogLine("roadside clubs: %s", "no current data region");
        return;
    }
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(kInfoFolderKey, folder, true);
    const CWideString name = Config_GetStringObject(kSettingsSection, kDataFileKey);
    if (folder.IsEmpty() || name.IsEmpty()) {
        LogLine("roadside clubs: %s", "no data file is set");
        return;
    }
    CWideString path = folder;
    // A plain join: the folder setting has to end with its own separator.
    path.Append(name);
    CFileSystem* files = DQorUtil::Instance().GetFileSystem();
    uint8_t* bytes = nullptr;
    size_t size = 0;
    const int read = files != nullptr ? files->ReadWholeFile(path.GetBuffer(), &bytes, &size, kMaxFileBytes)
                                      : CFileSystem::kFileMissing;
    if (read != CFileSystem::kFileRead) {
        LogLine("roadside clubs: cannot read %s", path.GetNarrowText() ? path.GetNarrowText() : "");
        return;
    }
    ReadClubs(reinterpret_cast<const char*>(bytes), size, current);
    // ReadClubs parses a copy of its own, so the buffer is released here whether or not it was
    // accepted.
    ProgramFree(bytes);
}

bool RoadsideClubs::FindForLocation(int32_t latitude, int32_t longitude, RoadsideClub& out) {
    if (m_itemCount == 0) return false;
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Latitude = latitude;
    stop.Longitude = longitude;
    if (Geo_CleanupMatches(&stop, nullptr, kCleanupModeLiveResult, 1, 1) != 1) return false;
    // 6214 thousandths of a mile are 6.214 miles, or 10 km. A road 8.9 km away measures about 5530
    // and passes; one at 11.1 km measures about 6910 and is refused.
    if (stop.Distance[0] < 0 || stop.Distance[0] > kMaxRoadMilliMiles) return false;
    // The cast through uint16_t keeps the link number within 0 to 65535, so a high one does not
    // arrive negative.
    const int32_t key = GetRegionTables() != nullptr
                            ? Link_GetJurisdiction(uint32_t(stop.Grid[0]), int32_t(uint16_t(stop.Link[0])))
                            : 0;
    return Lookup(key, out);
}

// The flags come before InitTable, which reads the pool flag. A failed load still returns a table,
// an empty one; null means only that the table itself could not be allocated.
RoadsideClubs* MakeLoadedRoadsideClubs() {
    auto* table = HeapNew<RoadsideClubs>();
    if (table == nullptr) return nullptr;
    table->SetOwns(true);
    table->SetUsePool(true);
    table->InitTable();
    table->Load();
    return table;
}

void RegisterRoadsideClubs() {
    AppHub::RegisterMaker(HubRow::kRoadside, &MakeRoadsideClubs);
}

// The hub keeps ownership, so callers must not delete the result or hold it beyond the hub's life.
RoadsideClubs* GetRoadsideClubs() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? dynamic_cast<RoadsideClubs*>(hub->GetRoadside()) : nullptr;
}
