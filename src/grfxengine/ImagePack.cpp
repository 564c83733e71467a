/*
 * Turns a pack's index into a hash table keyed by name, flags and class, and answers lookups from
 * it. The constructor gives m_file a check and a callback; Visit sends each record it receives
 * through ReadRecord to AddRecord. AddRecord and Find share BucketOf, and Find compares with the
 * same FoldedName, so a change to the folding must reach both. Nodes hold name pointers into the
 * index, which is why Close drops them before it closes m_file.
 */
#include "grfxengine/ImagePack.h"

#include <cstring>
#include <new>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr uint32_t kFlagsFactor = 59;
constexpr uint32_t kClassFactor = 19;

// The name as UTF-16, case-folded, as the hash and the comparison see it.
std::u16string FoldedName(const char* name) {
    std::u16string wide;
    if (name == nullptr || name[0] == 0) return wide;
    const int32_t units = NarrowToWideLength(name, -1);
    // Room for surrogate pairs and the terminator.
    wide.resize(size_t(units) * 2 + 1);
    NarrowToWide(name, -1, wide.data(), int32_t(wide.size()));
    // Cuts at the first zero, so that the spare room does not enter the hash or the comparison.
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    for (char16_t& c : wide)
        c = ToLowerChar(c);
    return wide;
}

} // namespace

uint32_t HashImageName(const char16_t* name, int32_t length) {
    if (name == nullptr || length <= 0) return 0;
    const uint32_t n = uint32_t(length);
    auto unit = [&](uint32_t i) { return uint32_t(ToLowerChar(name[i])); };
    // "abcd" has n = 4 and picks units 0, 1, 2 and 3: 0x61 ^ 0x636200 ^ 4 ^ 0x64000000 gives
    // 0x64636265.
    uint32_t hash = unit(0) ^ ((unit(n / 3) ^ (unit(2 * n / 3) << 8)) << 8) ^ n;
    if (n > 1) hash ^= unit(n - 1) << 24;
    return hash;
}

ImagePack::ImagePack(const CWideString& base, bool dataInMemory) {
    // Visit may run during this call; the buckets are already null and the count 0, because member
    // initialisers run before the body.
    m_file.Open(base, kMinRecordLength, &IsSoundRecord, &Visit, this, dataInMemory);
}

ImagePack::~ImagePack() {
    Close();
}

bool ImagePack::IsSoundRecord(const uint8_t* bytes, uint32_t length) {
    // The length test comes first: a length below the name offset would make the unsigned
    // subtraction wrap.
    return length >= kMinRecordLength && std::memchr(bytes + kNameOffset, 0, length - kNameOffset) != nullptr;
}

PackIndexRecord ImagePack::ReadRecord(const uint8_t* bytes) {
    PackIndexRecord r;
    r.dataOffset = ReadLe32(bytes + 4);
    r.dataLength = ReadLe32(bytes + 8);
    r.flags = int16_t(ReadLe16(bytes + 12));
    r.displayClass = bytes[14];
    r.width = int16_t(ReadLe16(bytes + 16));
    r.height = int16_t(ReadLe16(bytes + 18));
    r.name = reinterpret_cast<const char*>(bytes + kNameOffset);
    return r;
}

void ImagePack::Visit(const uint8_t* bytes, uint32_t, void* context) {
    static_cast<ImagePack*>(context)->AddRecord(ReadRecord(bytes));
}

uint32_t ImagePack::BucketOf(const char* name, int16_t flags, uint8_t displayClass) {
    const std::u16string folded = FoldedName(name);
    // Flags 2 and class 3 give 118 ^ 57 = 79, which is then XORed into the name's hash.
    const uint32_t hash = HashImageName(folded.c_str(), int32_t(folded.size())) ^ (uint32_t(int32_t(flags)) * kFlagsFactor) ^
                          (uint32_t(displayClass) * kClassFactor);
    return hash % kBuckets;
}

bool ImagePack::AddRecord(const PackIndexRecord& record) {
    if (record.name == nullptr) return false;
    auto* node = static_cast<Node*>(AllocBlock(sizeof(Node), "pack record", true, false));
    if (node == nullptr) return false;
    const uint32_t bucket = BucketOf(record.name, record.flags, record.displayClass);
    // The old head becomes the next node. A duplicate key is kept and counted, ahead of the older
    // one.
    new (node) Node{record, m_buckets[bucket]};
    m_buckets[bucket] = node;
    ++m_count;
    return true;
}

const PackIndexRecord* ImagePack::Find(const PackIndexRecord& key) const {
    if (key.name == nullptr) return nullptr;
    const std::u16string wanted = FoldedName(key.name);
    for (const Node* n = m_buckets[BucketOf(key.name, key.flags, key.displayClass)]; n != nullptr; n = n->next)
        if (n->record.flags == key.flags && n->record.displayClass == key.displayClass &&
            FoldedName(n->record.name) == wanted)
            return &n->record;
    return nullptr;
}

void ImagePack::ForEachRecord(RecordFunction function, void* argument) const {
    if (function == nullptr) return;
    for (const Node* head : m_buckets)
        for (const Node* n = head; n != nullptr; n = n->next)
            function(n->record, argument);
}

void ImagePack::Close() {
    for (Node*& head : m_buckets) {
        while (head != nullptr) {
            Node* next = head->next;
            // Nodes are freed without a destructor call, so Node must stay trivially destructible.
            ProgramFree(head);
            head = next;
        }
    }
    m_count = 0;
    m_file.Close();
}
