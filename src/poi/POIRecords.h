// The places of a POI set in memory: what a set search produces, what the POI screens list and the map
// asks about, what a set receives when a place is added. One family of classes, from a bare position up
// to a record with several names, streets and an address, so each search asks only for what it needs.
//
// Every record object comes from a block pool of the set manager (one pool per class) and goes back
// to it when deleted; while the manager is not there the program heap serves. Texts are UTF-8 and
// owned; an absent text is the one shared empty text, compared by address and never freed. Texts are
// addressed by letter codes: 'A' address, 'P' phone, 'C' city, 'J' jurisdiction, 'Z' postcode,
// 'M' attributes.
//
// No locks: a record belongs to one thread at a time. AddressCombination is shared between records
// (an atomic count).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"

// The pools of the set manager, by record class.
enum class POIPool : uint32_t {
    kPlain = 0,
    kDistance = 1,
    kNamed = 2,
    kDetail = 3,
    kRecord = 4,
    kLandmark = 5,
    kGridInfo = 6,
};
constexpr uint32_t kPOIPoolCount = 7;

// The shared empty text.
const char* POIEmptyText();

class POIPlainRecord {
public:
    POIPlainRecord() = default;
    POIPlainRecord(int32_t poiIndex, int32_t setId) : setId(setId), poiIndex(poiIndex) {}
    POIPlainRecord(const POIPlainRecord&) = default;
    POIPlainRecord& operator=(const POIPlainRecord&) = delete;
    virtual ~POIPlainRecord() = default;

    virtual void SetName(const char*, int32_t) {}
    virtual void SetField(char, const char*, int32_t) {}
    virtual void SetDistance(double) {}
    virtual const char* GetField(char) const { return POIEmptyText(); }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    uint16_t typeCode = 0;
    uint8_t stateCode = 0;
    uint8_t countryCode = 0;
    int32_t setId = 0;
    int32_t poiIndex = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t gridId = 0;
};

class POIDistanceRecord : public POIPlainRecord {
public:
    using POIPlainRecord::POIPlainRecord;
    POIDistanceRecord(const POIDistanceRecord&) = default;
    void SetDistance(double miles) override { distance = miles; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    double distance = 0.0;
};

class POINamedRecord : public POIDistanceRecord {
public:
    POINamedRecord() = default;
    POINamedRecord(int32_t poiIndex, int32_t setId) : POIDistanceRecord(poiIndex, setId) {}
    // From a stop: position, first grid, the name as UTF-8 cut to 255 bytes at a character.
    POINamedRecord(int32_t poiIndex, int32_t setId, const StopRecord& stop, uint16_t typeCode);
    POINamedRecord(const POINamedRecord& other);
    ~POINamedRecord() override;

    // Null or length 0 clears the name; length below 1 takes the whole text.
    void SetName(const char* text, int32_t length) override;
    const char* Name() const { return name; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    char* name = const_cast<char*>(POIEmptyText());
};

class POIRecord : public POINamedRecord {
public:
    static constexpr int32_t kAddressBytes = 63;
    static constexpr int32_t kCityBytes = 31;
    static constexpr int32_t kCountyBytes = 31;
    static constexpr int32_t kZipBytes = 11;
    static constexpr int32_t kStopNameUnits = 255;

    POIRecord() = default;
    POIRecord(int32_t poiIndex, int32_t setId) : POINamedRecord(poiIndex, setId) {}
    // From a stop: the named part, the state code of the stop's State, 'A', 'C', 'J' (County), 'Z'.
    POIRecord(int32_t poiIndex, int32_t setId, const StopRecord& stop, uint16_t typeCode);
    POIRecord(const POIRecord& other) = delete;
    ~POIRecord() override;

    // Null or length 0 keeps the field; unknown codes change nothing.
    void SetField(char code, const char* text, int32_t length) override;
    const char* GetField(char code) const override;
    void ClearFields();
    // Copies the other's texts into a record that holds none yet.
    void CopyFields(const POIRecord& from);
    // Becomes a copy of the other: place, ids, codes, distance, name and texts.
    void Assign(const POIRecord& from);

    CWideString Describe(bool withName, bool withCityLine, bool withPhone) const;
    // The record's place into the stop, attached to the nearest road link.
    static void FillStop(StopRecord* stop, const POIRecord& record, const NearestLinkSources& sources = {});
    // For a record of which only the named part is at hand; with load, the full record from its set.
    static void FillStopBrief(StopRecord* stop, const POINamedRecord& record, bool load,
                              const NearestLinkSources& sources = {});

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    char** FieldSlot(char code);
    char* m_fields[6] = {};
};

// A list of records that owns them: they came from the manager's pools through the classes' own new
// and go back through their own delete, whatever class each is.
template <class T> class POIRecordList final : public TypedPtrArray<T> {
public:
    using TypedPtrArray<T>::TypedPtrArray;
    ~POIRecordList() override { this->ClearFrom(0); }

protected:
    void ReleaseElement(void* element, void**) override { delete static_cast<T*>(element); }
};

struct POINameEntry {
    POINameEntry() = default;
    POINameEntry(const POINameEntry& other);
    POINameEntry& operator=(const POINameEntry&) = delete;
    ~POINameEntry();

    char* text = nullptr;
    int32_t language = 0;
    uint8_t order = 0;
};

// City names, state names, postcode and codes of an address; shared between records.
class AddressCombination {
public:
    AddressCombination() = default;
    AddressCombination(const char* city, const char* state, const char* postcode, uint8_t stateCode,
                       uint8_t countryCode);
    AddressCombination(const AddressCombination&) = delete;
    AddressCombination& operator=(const AddressCombination&) = delete;

    ~AddressCombination() = default;
    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object at the last reference.
    void Release();

    bool hasCity = false;
    bool hasState = false;
    OwnedPtrArray<CNarrowString> cityNames{4};
    OwnedPtrArray<CNarrowString> stateNames{4};
    uint8_t stateCode = 0;
    uint8_t countryCode = 0;
    CNarrowString postcode;

private:
    std::atomic<int32_t> m_refs{1};
};

class POIDetailRecord : public POIDistanceRecord {
public:
    POIDetailRecord(int32_t poiIndex, int32_t setId);
    POIDetailRecord(const POIDetailRecord& other);
    // From a standard record: its name, address split into house number and street, codes and texts.
    explicit POIDetailRecord(const POIRecord& record);
    ~POIDetailRecord() override;
    // Becomes what the constructor from a standard record makes of it.
    void Assign(const POIRecord& record);

    // Only 'P' and 'M'.
    void SetField(char code, const char* text, int32_t length) override;
    void Clear();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    void FillFrom(const POIRecord& record);

public:
    OwnedPtrArray<POINameEntry> names{4};
    int32_t houseNumber = -1;
    OwnedPtrArray<POINameEntry> streets{4};
    AddressCombination* address = nullptr;
    int32_t counters[2] = {0, 0};
    char* phone = nullptr;
    char* attributes = nullptr;
};

class LandmarkRecord : public POIPlainRecord {
public:
    static constexpr int kHeaderWords = 13;
    static constexpr int kExtraWords = 4;
    static constexpr int kFirstSizeWord = 8; // the ninth and tenth words size the two buffers

    LandmarkRecord() = default;
    LandmarkRecord(const LandmarkRecord& other);
    ~LandmarkRecord() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    uint32_t header[kHeaderWords] = {};
    uint32_t extra[kExtraWords] = {};
    uint8_t* buffers[2] = {nullptr, nullptr};
};

// The fixed-buffer copy of a record that the map's POI drawer hands out.
struct POIInfoRecord {
    int32_t poiIndex;
    int32_t setId;
    int32_t gridId;
    char name[256];
    uint16_t unused1;
    uint32_t typeCode;
    int32_t x;
    int32_t y;
    uint32_t unused2;
    char phone[20];
    char city[32];
    char jurisdiction[32];
    char county[32];
    char address[50];
    char postcode[10];
    char attributes[256];
    uint8_t flag;

    static POIInfoRecord From(const POIRecord& record);
};

// The owned copy of an 8-bit text: length below 1 takes up to the terminator. The empty text for none.
char* POIDuplicateText(const char* text, int32_t length);
void POIFreeText(char* text);
