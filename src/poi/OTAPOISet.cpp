/*
 * Answers searches from a live server and keeps the places received in m_held, whose positions
 * serve as the POI indices handed out. A search takes the set's lock, lets NewQuery decide whether
 * the held places still apply, requests the page that starts after them, has ReceiveReply append
 * the answer, and copies only the new places into the caller's results. An index therefore holds
 * until a different query empties the list. Category overrides take a separate path: they live in
 * the category tree and are written to the user's file when the set is marked modified.
 */
#include "poi/OTAPOISet.h"

#include <cmath>
#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "poi/MainPOISet.h"
#include "poi/POISearchWrapper.h"
#include "qorapp/qorlivemain/live/LiveModule.h"

namespace {

constexpr uint32_t kEventTextForKey = 11;
constexpr char16_t kTextTable[] = u"text";
constexpr const char* kNoResponseKey = "ota_noresponse";
constexpr const char* kTitle = "Trovela";
constexpr uint32_t kBoxOk = 0x30; // exclamation icon, OK
constexpr uint32_t kHeaderWords = 6;
// The word holding the number of the request last dealt with; ReceiveReply compares it with the
// waiter's number to see whether anything new is to come.
constexpr uint32_t kSerialWord = 4;
// Two 16-bit counts in one word, the total in the low half and the entries in the high half:
// 0x000A0019 means 25 in total and 10 entries.
constexpr uint32_t kCountsWord = 5;
// The request's first index is 16 bits wide.
constexpr uint32_t kMostFirstIndex = 0xFFFF;
// A reply's distance counts tenths of a mile.
constexpr double kDistanceUnit = 0.1;

CWideString Directory(const char* key) {
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(key, folder, true);
    return folder;
}

// Without a configuration store the region reads as 0, which selects the European file.
CWideString CategoryFileName() {
    ConfigStore* store = GetConfigStore();
    const int32_t region = store ? store->GetInt("User Settings", "OTADataRegion") : 0;
    CWideString name;
    name.Assign(region == kOTARegionNorthAmerica ? u"davod_poi_NA.typ2" : u"davod_poi_EU.typ2");
    return name;
}

// Appends the override records of the entry and below it, each category before its children.
void CollectOverrides(const POICategoryRef& entry, RecordArrayFile<POIUsrRecord>& file) {
    const int32_t word = entry->GetOverrideMask();
    if (word & POITypeBits::kOverrideActive) {
        POIUsrRecord record;
        record.id = entry.Id();
        // The whole word is kept, including the bit that marks the override as active.
        record.mask = uint32_t(word);
        file.Append(record);
    }
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(entry); ++i) {
        POICategoryRef child;
        POICategoryRef::GetEntry(entry, child, i);
        CollectOverrides(child, file);
    }
}

// No list and an empty list count as the same. The order matters: 5, 7 against 7, 5 is a different
// query and drops the held places.
bool SameCodes(const CDynArray<uint16_t>& kept, const CDynArray<uint16_t>* codes) {
    const uint32_t n = codes ? codes->Count() : 0;
    if (kept.Count() != n) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (kept[i] != (*codes)[i]) return false;
    return true;
}

bool HoldsOnlineArea(const CDynArray<uint32_t>* areas) {
    if (areas == nullptr) return false;
    // Areas are stored unsigned while the special ones are negative, hence the cast: 0xFFFFFFFE
    // reads as -2.
    for (uint32_t i = 0; i < areas->Count(); ++i)
        if (int32_t((*areas)[i]) == kPOIWholeSetArea) return true;
    return false;
}

// POISearchParams::Differs without the radius, as the set compares queries.
bool SameQuery(const POISearchParams& a, const POISearchParams& b) {
    return a.query.Equals(b.query) && a.matchMode == b.matchMode && a.setTypeFilter == b.setTypeFilter &&
           a.centreX == b.centreX && a.centreY == b.centreY && a.originX == b.originX && a.originY == b.originY &&
           a.radiusOn == b.radiusOn && a.stateFilter == b.stateFilter;
}

} // namespace

OTAPOISet::OTAPOISet(const CWideString& name, int32_t setId, POISetManager* manager)
    : POISet(manager), m_info(kPOISetKindNone, setId) {
    // The root must exist before LoadCategories, which empties and refills it; both files must be
    // given their paths before that call as well.
    POICategoryRef::InitRoot(m_categories);
    m_info.name = name;
    m_info.type = kPOISetTypeOverTheAir;
    m_typ2.Init(Directory("LRInfoDir"), CategoryFileName());
    CWideString usr;
    usr.Assign(u"poi_");
    usr.Append(name);
    usr.Append(u".usr");
    m_usr.Init(Directory("LRSaveDir"), usr);
    m_usr.SetWritable(true);
    LoadCategories();
    // The set counts as open from construction on, so Save works without an earlier Open.
    m_state = kPOISetOpen;
}

OTAPOISet::~OTAPOISet() {
    // The files and the tree are still intact here, since members are destroyed only after this
    // body. A failed save cannot be reported.
    if (m_modified) Save(false);
}

// The create flag has no effect; the categories are read again from the files.
bool OTAPOISet::Open(bool) {
    LoadCategories();
    m_info.type = kPOISetTypeOverTheAir;
    m_state = kPOISetOpen;
    return true;
}

bool OTAPOISet::Close() {
    // Passes false, so that closing writes the changes but leaves the state as it is.
    return m_modified ? Save(false) : true;
}

bool OTAPOISet::Save(bool close) {
    // Nothing to write counts as success.
    if (m_state != kPOISetOpen || !m_modified) return true;
    if (!m_usr.Clear()) return false;
    // Starts at the root's entries, so an override on the root itself is not written.
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(m_categories); ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(m_categories, entry, i);
        CollectOverrides(entry, m_usr);
    }
    if (!m_usr.Save(true)) return false;
    // Cleared only after the file is written, so that a failed save leaves the set modified and a
    // later one tries again.
    m_modified = 0;
    if (close) m_state = kPOISetClosed;
    return true;
}

void OTAPOISet::LoadCategories() {
    // Detached first, so that others holding the old root keep their tree unchanged while this
    // set's root is emptied and filled again.
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    LoadCategoryFiles(m_typ2, m_usr);
}

// Answers 1 when the record was filled and 0 when its index is outside the held places; in that
// case the record is untouched.
int32_t OTAPOISet::FillPOI(POIRecord& record, int32_t) {
    POISetLockGuard hold(*this);
    if (record.poiIndex < 0 || uint32_t(record.poiIndex) >= m_held.Count()) return 0;
    // Assign overwrites the index and the set id, and held records carry -1 for both, so the index
    // is saved here and both are put back afterwards.
    const int32_t index = record.poiIndex;
    record.Assign(*m_held.GetAt(uint32_t(index)));
    record.poiIndex = index;
    record.setId = m_info.setId;
    return 1;
}

int32_t OTAPOISet::ReadPOI(POIDetailRecord& record, int32_t flag) {
    // Read through a standard record, because that is what the set holds; the caller's record
    // changes only on success. FillPOI takes the lock.
    POIRecord standard(record.poiIndex, m_info.setId);
    const int32_t answer = FillPOI(standard, flag);
    if (answer == 1) record.Assign(standard);
    return answer;
}

int32_t OTAPOISet::ListPOIsBrief(CPtrArray& out) {
    for (int32_t i = 0; i < GetPOICount(); ++i) {
        POIRecord* copy = new POIRecord(i, m_info.setId);
        if (copy == nullptr) continue;
        // The list owns the copy once Append succeeds; otherwise it is deleted here.
        if (FillPOI(*copy, 1) != 1 || out.Append(copy) == CPtrArray::kFailed) delete copy;
    }
    // The count covers whatever the list held before the call, not just the places added now.
    return int32_t(out.Count());
}

int32_t OTAPOISet::ListPOIs(CPtrArray& out) {
    for (int32_t i = 0; i < GetPOICount(); ++i) {
        // Read into a local record first, so that nothing is allocated for a place that cannot be
        // read.
        POIDetailRecord read(i, m_info.setId);
        if (ReadPOI(read, 1) != 1) continue;
        POIDetailRecord* copy = new POIDetailRecord(read);
        if (copy && out.Append(copy) == CPtrArray::kFailed) delete copy;
    }
    return int32_t(out.Count());
}

// Answers true when the held places were dropped. The first call does so in any case, since
// m_queried is still false. The caller must hold the set's lock.
bool OTAPOISet::NewQuery(const CDynArray<uint16_t>* codes, const POISearchParams& params) {
    if (m_queried && SameCodes(m_lastCodes, codes) && SameQuery(m_lastParams, params)) return false;
    m_held.ClearFrom(0);
    m_lastCodes.SetCount(0);
    if (codes && codes->Count()) m_lastCodes.Append(codes->Data(), codes->Count());
    m_lastParams = params;
    m_queried = true;
    return true;
}

void OTAPOISet::TellNoResponse() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    CWideString key;
    key.AssignNarrow(kNoResponseKey);
    CWideString table;
    table.Assign(kTextTable);
    TextKeyPayload request(table, key.GetBuffer());
    bus->Send(kEventTextForKey, &request);
    // Without a text from the event's receivers no box is shown.
    if (!request.output.IsEmpty())
        DQorUtil::Instance().ShowMessageBox(request.output.GetBuffer(), false, kTitle, kBoxOk, true);
}

void OTAPOISet::ReceiveReply(bool sent) {
    PoiListWaiter* waiter = LiveModule::GetPoiListWaiter();
    // Equal numbers mean this request was already dealt with, so waiting would bring nothing.
    if (waiter == nullptr || waiter->RequestNumber() == m_header[kSerialWord]) return;
    // A request no connection took gets no reply: the user hears so at once, not after the wait.
    if (!sent || waiter->Wait(LiveModule::ReplyWaitMs()) != kReplyArrived) {
        m_header[kSerialWord] = waiter->RequestNumber();
        // The counts are zeroed so that those of an earlier reply are not taken for this one's.
        m_header[kCountsWord] = 0;
        TellNoResponse();
        return;
    }
    uint32_t length = 0;
    // The copy belongs to this method and is freed on each way out below.
    uint8_t* reply = waiter->CopyReply(&length);
    // The length is tested before the header is read, because the loop over the words has no check
    // of its own.
    if (reply == nullptr || length < kPoiListHeadBytes) {
        // Kept as seen, so that it is not waited for again.
        m_header[kSerialWord] = waiter->RequestNumber();
        m_header[kCountsWord] = 0;
        ProgramFree(reply);
        return;
    }
    // Each word takes 4 bytes, so the counts in word 5 come from bytes 20 to 23.
    for (uint32_t w = 0; w < kHeaderWords; ++w)
        m_header[w] = msgwire::GetU32(reply + 4 * w);
    const uint8_t* pos = reply + kPoiListHeadBytes;
    const uint8_t* end = reply + length;
    PoiListEntry entry;
    // Parse moves the position past one entry; null ends the loop and keeps the places read so
    // far.
    while ((pos = entry.Parse(pos, end)) != nullptr) {
        // The index and set id stay -1 in the held list, where the position says it all; they are
        // filled in when a place is handed out.
        POIRecord* record = new POIRecord(-1, -1);
        if (record == nullptr) break;
        record->x = entry.x;
        record->y = entry.y;
        record->typeCode = entry.type;
        // A distance of 25 becomes 2.5 miles.
        record->SetDistance(entry.distance * kDistanceUnit);
        const std::string name = WideToUtf8Text(entry.name.text.GetBuffer());
        const std::string address = WideToUtf8Text(entry.address.text.GetBuffer());
        const std::string phone = WideToUtf8Text(entry.phone.text.GetBuffer());
        record->SetName(name.c_str(), int32_t(name.size()));
        record->SetField('A', address.c_str(), int32_t(address.size()));
        record->SetField('P', phone.c_str(), int32_t(phone.size()));
        if (m_held.Append(record) == CPtrArray::kFailed) {
            delete record;
            break;
        }
    }
    ProgramFree(reply);
}

// The slot chooses the kind of record handed out: 44 full, 45 with a name, otherwise plain.
// Answers how many records this call appended, and 0 when the request is incomplete or does not
// cover the online area.
int32_t OTAPOISet::Search(POISearchRequest* request, int slot) {
    if (request == nullptr || request->results == nullptr || request->params == nullptr ||
        !HoldsOnlineArea(request->areas))
        return 0;
    POISetLockGuard hold(*this);
    POISearchParams& params = *request->params;
    NewQuery(request->typeCodes, params);
    // Must be read after NewQuery, which may have emptied the list. It is both the first index
    // asked for and the start of the loop below: 0 for a new query, 10 when 10 places are held.
    const uint32_t first = m_held.Count();
    const uint32_t codes = request->typeCodes ? request->typeCodes->Count() : 0;
    // The radius as a whole number of miles; one no int holds asks for no limit.
    const double miles = std::isfinite(params.radius) && params.radius >= 0 && params.radius < 2147483647.0
                             ? std::floor(params.radius)
                             : 0;
    const int32_t sent =
        RequestPoiList(params.centreX, params.centreY, miles, codes ? request->typeCodes->Data() : nullptr, codes,
                       params.query.GetBuffer(), uint16_t(first > kMostFirstIndex ? kMostFirstIndex : first));
    ReceiveReply(sent == kLiveSent);
    int32_t appended = 0;
    for (uint32_t i = first; i < m_held.Count(); ++i) {
        const POIRecord& held = *m_held.GetAt(i);
        POIPlainRecord* record = nullptr;
        if (slot == 44) {
            auto* full = new POIRecord(int32_t(i), m_info.setId);
            if (full) {
                // Assign brings the held record's -1 values with it, so the index and the set id
                // are set again.
                full->Assign(held);
                full->poiIndex = int32_t(i);
                full->setId = m_info.setId;
            }
            record = full;
        } else if (slot == 45) {
            auto* named = new POINamedRecord(int32_t(i), m_info.setId);
            if (named) named->SetName(held.Name(), -1);
            record = named;
        } else {
            record = new POIPlainRecord(int32_t(i), m_info.setId);
        }
        if (record == nullptr) continue;
        record->x = held.x;
        record->y = held.y;
        record->typeCode = held.typeCode;
        // The full record already has its distance from Assign.
        if (slot != 44) record->SetDistance(held.distance);
        if (request->results->Append(record) == CPtrArray::kFailed) {
            // A record the list did not take is deleted and not counted, but the place stays held.
            delete record;
            continue;
        }
        ++appended;
    }
    const int32_t total = int32_t(LastTotal()), entries = int32_t(LastEntries());
    // Adds what the server counted beyond this page and the places held before it: 25 in total, 10
    // in this reply and 10 held earlier add 5.
    params.radiusRejects += total - entries - int32_t(first);
    return appended;
}
