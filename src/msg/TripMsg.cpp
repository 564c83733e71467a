/*
 * Holds a trip with its stops and entries, and turns it into the three trip messages and back. The
 * exports work on handles: Msg_TripLoad or Msg_TripParse makes the registry object, TripMsgOf
 * finds it again for each call, and Msg_SendTrip measures, writes and sends it. The message id
 * decides the layout: entries travel only in "Friend Trip", grid and option records only in
 * "TripNew". Stops, grid records and option records are three lists joined by index, and AddStop
 * keeps them in step. Trip_ExtractMessage runs the whole receiving path over a temporary handle.
 */
#include "msg/TripMsg.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/SdkCore.h"

using namespace msgwire;

namespace {

constexpr const char* kExportSourceTrip = "msg_trip";
constexpr uint32_t kHeadNumbersBytes = 8;  // tripFlags, reference
constexpr uint32_t kEntryNumbersBytes = 8; // value, tag
constexpr uint32_t kCountBytes = 4;        // the Friend Trip's entry count
constexpr uint32_t kEtaTailBytes = 12;     // date, minute, i16 0, two bytes of padding
constexpr int32_t kNoOption = -1;
constexpr int32_t kEntryTagNone = -1;
constexpr int32_t kShown = 1;
constexpr uint32_t kEntryTextMaxBytes = kTripEntryTextBytes - 1;
// One byte of each grid field is left for the terminating zero.
constexpr uint32_t kGridLetterBytes = sizeof(StopGridText::letters) - 1;
constexpr uint32_t kGridDigitBytes = sizeof(StopGridText::northing) - 1;

// One object type serves all three ids; its id field tells them apart and steers Write, WireLength
// and Parse.
ParsedResult* MakeTrip() {
    return HeapNew<TripMsg>();
}

// The three ids get their kind at the first trip call: the registry's table is extended, not edited.
void RegisterTripKinds() {
    // A static local is initialised once, even when several threads arrive together. Msg_TripLoad
    // and Msg_TripParse come through here before CreateParser, which needs the kinds to be known.
    static const bool registered = [] {
        RegisterParsedKind(MSG_ID_Trip, &MakeTrip);
        RegisterParsedKind(MSG_ID_TripNew, &MakeTrip);
        RegisterParsedKind(MSG_ID_FriendTrip, &MakeTrip);
        return true;
    }();
    (void)registered;
}

// Bytes of text to keep within limit without splitting a UTF-8 character.
uint32_t CutUtf8(const char* text, uint32_t bytes, uint32_t limit) {
    if (bytes <= limit) return bytes;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to that character's
    // first byte. With "abc" and a two-byte letter (5 bytes) and a limit of 4, text[4] is a
    // continuation byte, n drops to 3 and the whole letter is left out.
    uint32_t n = limit;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// The field's UTF-8 and its length; "" when empty or without a narrow copy.
const char* Utf8(const MsgString& field, uint32_t* bytes) {
    const char* text = field.text.IsEmpty() ? "" : field.text.GetNarrowText();
    if (text == nullptr) text = "";
    *bytes = uint32_t(std::strlen(text));
    return text;
}

// At most limit bytes of the field's UTF-8 into out (zero-filled over size first).
void CopyUtf8(const MsgString& field, char* out, uint32_t size, uint32_t limit) {
    if (out == nullptr || size == 0) return;
    // The whole buffer is overwritten, however short the text, so size must not exceed what the
    // caller owns. The fill also supplies the terminator, since the limit below leaves at least
    // the last byte untouched.
    std::memset(out, 0, size);
    if (limit > size - 1) limit = size - 1;
    uint32_t bytes = 0;
    const char* text = Utf8(field, &bytes);
    std::memcpy(out, text, CutUtf8(text, bytes, limit));
}

void CopyOut(const MsgString& field, char* out, uint32_t size) {
    // A size of 0 is caught here, as size - 1 would wrap to a huge limit.
    CopyUtf8(field, out, size, size ? size - 1 : 0);
}

// The field's text cut to units - 1 bytes of UTF-8, as UTF-16 into a StopRecord field of units.
void ToRecordField(const MsgString& field, char16_t* out, int units) {
    out[0] = 0;
    uint32_t bytes = 0;
    const char* text = Utf8(field, &bytes);
    // The limit counts UTF-8 bytes and not letters: a field of 32 units takes 31 bytes, which is
    // 31 ASCII letters but only 15 two-byte ones.
    bytes = CutUtf8(text, bytes, uint32_t(units - 1));
    if (bytes == 0) return;
    CWideString wide;
    wide.AssignNarrow(text, int32_t(bytes));
    uint32_t n = wide.GetLength();
    // A second bound, in UTF-16 units this time, keeps the copy and its terminator inside the
    // field whatever length the conversion gives.
    if (n > uint32_t(units - 1)) n = uint32_t(units - 1);
    if (n) std::memcpy(out, wide.GetBuffer(), n * sizeof(char16_t));
    out[n] = 0;
}

int32_t SendBytes(const uint8_t* message, uint32_t length, int32_t dest) {
    // Without a messenger the result is 0, the same value the exports give for a trip that could
    // not be written.
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(message, length, dest) : 0;
}

// The line comes in as a parameter because __LINE__ written here would name this helper instead of
// the export.
int32_t Logged(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kExportSourceTrip, line, name);
}

// The stop of the exports: show as given, options -1, -1, 0, 0, 0, 0, 0.
int32_t AddExportStop(int32_t handle, const char* name, const char* address, const char* city,
                      const char* state, const char* zip, const char* county, int32_t latitude,
                      int32_t longitude, const char* gridNorthing, const char* gridEasting,
                      const char* gridLetters, int32_t show) {
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr) return 0;
    StopAddressBlock stop;
    SetTextField(stop.name, name);
    SetTextField(stop.address, address);
    SetTextField(stop.city, city);
    SetTextField(stop.state, state);
    SetTextField(stop.zip, zip);
    SetTextField(stop.county, county);
    stop.longitude = longitude;
    stop.latitude = latitude;
    StopGridRef grid;
    SetTextField(grid.gridLetters, gridLetters);
    SetTextField(grid.gridNorthing, gridNorthing);
    SetTextField(grid.gridEasting, gridEasting);
    // Stops added through the exports carry both a grid and an option record, whatever the trip's
    // id. Write and WireLength leave the two out unless the id is "TripNew".
    const StopOptionBlock option{kNoOption, kNoOption, 0, 0, 0, 0, 0, show};
    return trip->AddStop(stop, &grid, &option) ? 1 : 0;
}

int32_t StopInfo(int32_t handle, uint32_t index, char* name, uint32_t nameSize, char* city, uint32_t citySize,
                 char* state, uint32_t stateSize, char* address, uint32_t addressSize, char* zip,
                 uint32_t zipSize, char* county, uint32_t countySize, int32_t* latitude, int32_t* longitude,
                 int32_t* show) {
    TripMsg* trip = TripMsgOf(handle);
    // A bad handle or index returns before any output is touched. After this test each output is
    // optional on its own: a null buffer, a size of 0 or a null pointer is skipped.
    if (trip == nullptr || index >= trip->StopCount()) return 0;
    const StopAddressBlock* stop = trip->stops.GetAt(index);
    CopyOut(stop->name, name, nameSize);
    CopyOut(stop->city, city, citySize);
    CopyOut(stop->state, state, stateSize);
    CopyOut(stop->address, address, addressSize);
    CopyOut(stop->zip, zip, zipSize);
    CopyOut(stop->county, county, countySize);
    if (latitude) *latitude = stop->latitude;
    if (longitude) *longitude = stop->longitude;
    if (show) {
        // A stop read from "Trip" or "Friend Trip" has no option block: the parser's preset, shown.
        const StopOptionBlock* option = trip->options.GetAt(index);
        *show = option ? option->show : kShown;
    }
    return 1;
}

// Presets appended before a failure stay in the list. That does no harm to the pairing, because
// the list is still no longer than the stops and its records keep their indexes.
template <class T> bool PadTo(OwnedPtrArray<T>& list, uint32_t count, const T& preset) {
    while (list.Count() < count) {
        T copy = preset;
        if (list.AppendCopy(&copy) == CPtrArray::kFailed) return false;
    }
    return true;
}

} // namespace

bool TripMsg::IsTripId(uint32_t messageId) {
    return messageId == MSG_ID_Trip || messageId == MSG_ID_TripNew || messageId == MSG_ID_FriendTrip;
}

bool TripMsg::AddStop(const StopAddressBlock& stop, const StopGridRef* grid, const StopOptionBlock* option) {
    // Stops read from a "Trip" have no grid or option records: a stop added to them with its own
    // records first gives the earlier ones the parser's presets, so that index i stays stop i.
    const StopGridRef noGrid;
    const StopOptionBlock noOption{0, 0, 0, 0, 0, 0, 0, kShown};
    // With two stops read from a "Trip" and a third added with records, both lists grow from 0 to
    // 2 here, and the new records then land at index 2 beside their stop.
    if ((grid && !PadTo(gridRefs, stops.Count(), noGrid)) ||
        (option && !PadTo(options, stops.Count(), noOption)))
        return false;
    // All copies are made before any list takes one, and Append comes last in the test below. A
    // failed allocation therefore leaves the stops as they were, and the copies are still this
    // method's to delete.
    StopAddressBlock* s = HeapNew<StopAddressBlock>(stop);
    StopGridRef* g = grid ? HeapNew<StopGridRef>(*grid) : nullptr;
    StopOptionBlock* o = option ? HeapNew<StopOptionBlock>(*option) : nullptr;
    if (s == nullptr || (grid && g == nullptr) || (option && o == nullptr) ||
        stops.Append(s) == CPtrArray::kFailed) {
        HeapDelete(s);
        HeapDelete(g);
        HeapDelete(o);
        return false;
    }
    // From here the stop is the list's: taking it back out deletes it.
    if (g && gridRefs.Append(g) == CPtrArray::kFailed) {
        stops.RemoveAt(stops.Count() - 1);
        HeapDelete(g);
        HeapDelete(o);
        return false;
    }
    if (o && options.Append(o) == CPtrArray::kFailed) {
        // The new stop, and its grid record if there is one, are taken back out, so that a failed
        // call does not leave a stop without the records it came with.
        stops.RemoveAt(stops.Count() - 1);
        if (g) gridRefs.RemoveAt(gridRefs.Count() - 1);
        HeapDelete(o);
        return false;
    }
    return true;
}

void TripMsg::ClearLists() {
    entries.RemoveAll();
    stops.RemoveAll();
    gridRefs.RemoveAll();
    options.RemoveAll();
}

// Must count exactly what Write puts out, since Msg_SendTrip allocates this many bytes. The sum is
// 64-bit so that it can be compared with the message limit before it is narrowed. A "Friend Trip"
// with empty texts, two entries and no stops takes 16 + 8 + 2 + 2 + 4 + 2 * (8 + 2) = 52 bytes.
uint64_t TripMsg::WireLength() const {
    uint64_t n = kMsgHeaderBytes + kHeadNumbersBytes + title.WireSize();
    if (id == MSG_ID_FriendTrip) {
        n += text.WireSize() + kCountBytes;
        for (uint32_t i = 0; i < entries.Count(); ++i)
            n += kEntryNumbersBytes + entries.GetAt(i)->text.WireSize();
    }
    for (uint32_t i = 0; i < stops.Count(); ++i) {
        n += stops.GetAt(i)->WireSize();
        if (id != MSG_ID_TripNew) continue;
        // The grid list can be shorter than the stops. A stop without a record still takes three
        // empty strings of 2 bytes each, because the layout has no mark for a missing one.
        const StopGridRef* g = gridRefs.GetAt(i);
        n += g ? g->gridLetters.WireSize() + g->gridNorthing.WireSize() + g->gridEasting.WireSize()
               : 3 * kMsgStringCountBytes;
        n += StopOptionBlock::kBytes;
    }
    return n;
}

// Returns the bytes written, or 0 as soon as something does not fit. A null p carries the failure
// through the loops to the end, and the contents of out are then not a usable message.
uint32_t TripMsg::Write(uint8_t* out, uint32_t capacity, int32_t headerDestination, int32_t headerSource) {
    if (out == nullptr || capacity < kMsgHeaderBytes + kHeadNumbersBytes) return 0;
    MsgHeader header(id, headerDestination);
    header.source = headerSource;
    // "TripNew" is sent without a wish for an acknowledgement; the other ids ask for one.
    header.ackByte = id == MSG_ID_TripNew ? kAckNone : kAckWanted;
    header.Write(out);
    uint8_t* end = out + capacity;
    PutI32(out + kMsgHeaderBytes, tripFlags);
    PutI32(out + kMsgHeaderBytes + 4, reference);
    uint8_t* p = MsgString::Write(title, out + kMsgHeaderBytes + kHeadNumbersBytes, end);
    if (p && id == MSG_ID_FriendTrip) {
        p = MsgString::Write(text, p, end);
        // The stored count is brought in line with the list before it is sent, so the number on
        // the wire matches the entries that follow.
        entryCount = int32_t(entries.Count());
        if (p && Left(p, end) >= kCountBytes) {
            PutI32(p, entryCount);
            p += kCountBytes;
        } else {
            p = nullptr;
        }
        for (uint32_t i = 0; p && i < entries.Count(); ++i) {
            const TripEntry* e = entries.GetAt(i);
            // The two numbers are written without a check of their own, so the room is tested
            // first; the text checks its own room against end.
            if (Left(p, end) < kEntryNumbersBytes) return 0;
            PutI32(p, e->value);
            PutI32(p + 4, e->tag);
            p = MsgString::Write(e->text, p + kEntryNumbersBytes, end);
        }
    }
    const StopGridRef noGrid;
    // A stop without an option record goes out with -1 in the first two options, as AddExportStop
    // sets them, and not with the zeros that AddStop pads with.
    const StopOptionBlock noOption{kNoOption, kNoOption, 0, 0, 0, 0, 0, kShown};
    for (uint32_t i = 0; p && i < stops.Count(); ++i) {
        p = stops.GetAt(i)->Write(p, end);
        if (p == nullptr || id != MSG_ID_TripNew) continue;
        const StopGridRef* g = gridRefs.GetAt(i) ? gridRefs.GetAt(i) : &noGrid;
        const StopOptionBlock* o = options.GetAt(i) ? options.GetAt(i) : &noOption;
        // The order letters, northing, easting is the one Parse reads. The position is tested
        // once, after the third string, so the chain depends on MsgString::Write handing a null
        // position on.
        p = MsgString::Write(g->gridLetters, p, end);
        p = MsgString::Write(g->gridNorthing, p, end);
        p = MsgString::Write(g->gridEasting, p, end);
        p = p ? o->Write(p, end) : nullptr;
    }
    return p ? uint32_t(p - out) : 0;
}

bool TripMsg::Parse(const uint8_t* message, uint32_t length) {
    // The lists are emptied before anything is checked, so a refused message does not leave the
    // stops of an earlier one behind.
    ClearLists();
    MsgHeader header;
    if (!header.Read(message, length)) return false;
    id = header.id;
    // Another message's id is no failure: the call returns true with the new id and empty lists. A
    // caller that needs a trip must also ask IsTripId, as Trip_ExtractMessage does.
    if (!IsTripId(id)) return true;
    source = header.source;
    destination = header.destination;
    const uint8_t* end = message + length;
    const uint8_t* p = message + kMsgHeaderBytes;
    // The tests are chained through ok, and p is used only while ok holds, because a failed read
    // leaves it null.
    bool ok = Left(p, end) >= kHeadNumbersBytes;
    if (ok) {
        tripFlags = GetI32(p);
        reference = GetI32(p + 4);
        p = MsgString::Read(title, p + kHeadNumbersBytes, end);
        ok = p != nullptr;
    }
    if (ok && id == MSG_ID_FriendTrip) {
        p = MsgString::Read(text, p, end);
        ok = p != nullptr && Left(p, end) >= kCountBytes;
        if (ok) {
            // A count of zero or less reads no entry. A count of 1000 with bytes for only two
            // entries fails at the third; no memory is reserved by the count itself.
            entryCount = GetI32(p);
            p += kCountBytes;
        }
        // The count is the peer's: the entries must be there, each at least its numbers and its count.
        for (int32_t i = 0; ok && i < entryCount; ++i) {
            ok = Left(p, end) >= kEntryNumbersBytes;
            if (!ok) break;
            TripEntry e;
            e.value = GetI32(p);
            e.tag = GetI32(p + 4);
            p = MsgString::Read(e.text, p + kEntryNumbersBytes, end);
            ok = p != nullptr && entries.AppendCopy(&e) != CPtrArray::kFailed;
        }
    }
    // Stops have no count on the wire: they run to the end of the message. Bytes left over that do
    // not make a whole stop therefore refuse the entire trip.
    while (ok && p < end) {
        StopAddressBlock stop;
        p = stop.Read(p, end);
        ok = p != nullptr;
        if (!ok) break;
        if (id != MSG_ID_TripNew) {
            // "Trip" and "Friend Trip" carry the bare address block, so the grid and option lists
            // stay empty for them and readers must expect missing records.
            ok = AddStop(stop, nullptr, nullptr);
            continue;
        }
        StopGridRef grid;
        p = MsgString::Read(grid.gridLetters, p, end);
        p = MsgString::Read(grid.gridNorthing, p, end);
        p = MsgString::Read(grid.gridEasting, p, end);
        // The show flag is not part of the option bytes on the wire, so it is preset to shown
        // here; the seven options are then read over the zeros.
        StopOptionBlock option{0, 0, 0, 0, 0, 0, 0, kShown};
        p = p ? option.Read(p, end) : nullptr;
        ok = p != nullptr && AddStop(stop, &grid, &option);
    }
    if (ok) return true;
    // A trip cut short keeps none of its stops or entries. The id and whatever head fields were
    // read before the failure stay in the object, where GetHeader can still report them.
    ClearLists();
    entryCount = 0;
    return false;
}

bool TripMsg::AddEntry(TripMsg* trip, int32_t value, const char16_t* entryText) {
    if (trip == nullptr) return false;
    TripEntry e;
    e.value = value;
    e.tag = kEntryTagNone;
    SetTextFieldW(e.text, entryText);
    const bool ok = trip->entries.AppendCopy(&e) != CPtrArray::kFailed;
    // The count is taken from the list again and not incremented, so it is right after a failed
    // append too.
    trip->entryCount = int32_t(trip->entries.Count());
    return ok;
}

int32_t TripMsg::GetHeader(int32_t handle, uint32_t* outId, int32_t* flags, int32_t* reference,
                           int32_t* stopCount, int32_t* outSource, int32_t* outDestination,
                           int32_t* outEntryCount, char* titleBuffer, uint32_t titleSize, char* textBuffer,
                           uint32_t textSize) {
    // The outputs are optional, and a bad handle leaves them as they were. The stop count is the
    // list's present length, while the entry count is the stored field that Parse, Write and
    // AddEntry set.
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr) return 0;
    if (outId) *outId = trip->id;
    if (flags) *flags = trip->tripFlags;
    if (reference) *reference = trip->reference;
    if (stopCount) *stopCount = int32_t(trip->StopCount());
    if (outSource) *outSource = trip->source;
    if (outDestination) *outDestination = trip->destination;
    if (outEntryCount) *outEntryCount = trip->entryCount;
    CopyOut(trip->title, titleBuffer, titleSize);
    CopyOut(trip->text, textBuffer, textSize);
    return 1;
}

int32_t TripMsg::GetEntry(int32_t handle, uint32_t index, char* buffer319, int32_t* value, int32_t* tag) {
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr || index >= trip->entries.Count()) return 0;
    const TripEntry* e = trip->entries.GetAt(index);
    // The buffer has no size parameter: it must hold kTripEntryTextBytes, because the fill with
    // zeros covers all of that even for a one-letter text. A null buffer gets size 0 and is
    // skipped.
    CopyUtf8(e->text, buffer319, buffer319 ? kTripEntryTextBytes : 0, kEntryTextMaxBytes);
    if (value) *value = e->value;
    if (tag) *tag = e->tag;
    return 1;
}

int32_t TripMsg::GetStopRecord(int32_t handle, uint32_t index, StopRecord* record) {
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr || record == nullptr || index >= trip->StopCount()) return 0;
    TripStopToRecord(*trip->stops.GetAt(index), record);
    return 1;
}

int32_t TripMsg::GetStopRecordEx(int32_t handle, uint32_t index, StopRecord* record, StopGridText* grid,
                                 StopOptionValues* optionValues) {
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr || record == nullptr || index >= trip->StopCount()) return 0;
    TripStopToRecord(*trip->stops.GetAt(index), record);
    if (grid) {
        // The grid is cleared first, so a stop without a grid record gives empty strings and not
        // the texts of the stop asked for before.
        std::memset(grid, 0, sizeof *grid);
        if (const StopGridRef* g = trip->gridRefs.GetAt(index)) {
            CopyUtf8(g->gridLetters, grid->letters, sizeof grid->letters, kGridLetterBytes);
            CopyUtf8(g->gridNorthing, grid->northing, sizeof grid->northing, kGridDigitBytes);
            CopyUtf8(g->gridEasting, grid->easting, sizeof grid->easting, kGridDigitBytes);
        }
    }
    // The record carries the show flag the option block leaves out: a waypoint is not shown.
    if (const StopOptionBlock* o = trip->options.GetAt(index)) record->Show = o->show ? 1 : 0;
    if (optionValues) {
        // Without an option record the values are left as the caller set them, so a caller that
        // wants a default must fill it in beforehand; Trip_ExtractMessage puts -1 in all of them.
        if (const StopOptionBlock* o = trip->options.GetAt(index)) {
            const int32_t v[7] = {o->option1, o->option2, o->option3, o->option4,
                                  o->option5, o->option6, o->option7};
            std::memcpy(optionValues->values, v, sizeof v);
        }
    }
    return 1;
}

TripMsg* TripMsgOf(int32_t handle) {
    if (handle < 0) return nullptr;
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    // The cast yields null for an object of another message kind as well as for no object, so the
    // callers need only one test. The registry keeps the object; the pointer must not be used
    // after its handle is deleted.
    return registry ? dynamic_cast<TripMsg*>(registry->GetQueue(handle)) : nullptr;
}

// Fills the six texts and the coordinates and nothing else. A new record has to be reset by the
// caller first, as Trip_ExtractMessage does.
void TripStopToRecord(const StopAddressBlock& stop, StopRecord* record) {
    if (record == nullptr) return;
    ToRecordField(stop.name, record->Name, StopRecord::kNameUnits);
    ToRecordField(stop.address, record->Address, StopRecord::kAddressUnits);
    ToRecordField(stop.city, record->City, StopRecord::kCityUnits);
    ToRecordField(stop.state, record->State, StopRecord::kStateUnits);
    ToRecordField(stop.zip, record->Zip, StopRecord::kZipUnits);
    ToRecordField(stop.county, record->County, StopRecord::kCountyUnits);
    record->Longitude = stop.longitude;
    record->Latitude = stop.latitude;
}

const uint8_t* StopAddressBlock::ReadStopRecord(const uint8_t* pos, const uint8_t* end, StopRecord* record) {
    StopAddressBlock block;
    pos = block.Read(pos, end);
    // On a failed read the record is untouched. Without a record the answer is null too, even when
    // the block itself was read.
    if (pos == nullptr || record == nullptr) return nullptr;
    TripStopToRecord(block, record);
    // The coordinates in the block are read to get past them but are not handed on: the record
    // gets 0 for both.
    record->Longitude = 0;
    record->Latitude = 0;
    return pos;
}

int32_t Trip_ExtractMessage(const uint8_t* message, uint32_t length, char* titleBuffer, uint32_t titleSize,
                            char* textBuffer, uint32_t textSize, int32_t* flags, int32_t* outSource,
                            int32_t* outDestination, int32_t* reference, uint32_t* messageId,
                            const TripExtractLists& lists) {
    // The id given here only picks a slot with a trip object; Parse then replaces it with the id
    // found in the message, so one handle serves all three kinds.
    const int32_t handle = Msg_TripLoad(0, 0, MSG_ID_Trip);
    bool ok = Msg_TripParseEx(handle, message, length) == 1;
    uint32_t id = 0;
    int32_t stopCount = 0, entryCount = 0, tripFlags = 0;
    // GetHeader stands left of ok so that it runs after a failed parse too. The caller then still
    // gets the id and head fields that were read, along with a result of 0.
    ok = TripMsg::GetHeader(handle, &id, &tripFlags, reference, &stopCount, outSource, outDestination,
                            &entryCount, titleBuffer, titleSize, textBuffer, textSize) == 1 &&
         ok;
    if (flags) *flags = tripFlags;
    if (messageId) *messageId = id;
    const TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr || !TripMsg::IsTripId(id)) ok = false;
    if (ok && id != MSG_ID_TripNew) {
        // A trip whose flags have a bit of the mask set gives no stops, and neither does a null
        // list. Both still count as success.
        if (lists.stops && (tripFlags & kTripFlagsNoStopsMask) == 0) {
            for (int32_t i = 0; ok && i < stopCount; ++i) {
                // The record is allocated here and passes to the list on success; if the append
                // fails it is still this function's and is deleted.
                StopRecord* r = HeapNew<StopRecord>();
                if (r) {
                    ResetStopRecord(r);
                    TripMsg::GetStopRecord(handle, uint32_t(i), r);
                }
                ok = r != nullptr && lists.stops->Append(r) != CPtrArray::kFailed;
                if (!ok) HeapDelete(r);
            }
        }
        // Texts and values are matched by index, so they are filled only when the caller gives
        // both lists.
        if (ok && entryCount > 0 && lists.entryTexts && lists.entryValues) {
            char text[kTripEntryTextBytes];
            for (uint32_t i = 0; ok && i < trip->entries.Count(); ++i) {
                int32_t value = 0;
                // One local buffer serves every entry, because GetEntry clears all of it before it
                // writes the next text.
                TripMsg::GetEntry(handle, i, text, &value, nullptr);
                CWideString wide;
                wide.AssignNarrow(text);
                ok = lists.entryTexts->AppendCopy(&wide) != CPtrArray::kFailed &&
                     lists.entryValues->AppendCopy(&value) != CPtrArray::kFailed;
            }
        }
    } else if (ok && lists.stops && lists.gridTexts && lists.optionValues) {
        for (int32_t i = 0; ok && i < stopCount; ++i) {
            StopRecord record;
            ResetStopRecord(&record);
            StopGridText grid;
            std::memset(&grid, 0, sizeof grid);
            StopOptionValues values;
            for (int32_t& v : values.values)
                v = kNoOption;
            TripMsg::GetStopRecordEx(handle, uint32_t(i), &record, &grid, &values);
            ok = lists.stops->AppendCopy(&record) != CPtrArray::kFailed;
            if (!ok) break;
            ok = lists.gridTexts->AppendCopy(&grid) != CPtrArray::kFailed;
            if (!ok) {
                // Each later failure takes back what this stop had already put in the other lists,
                // so the three keep equal growth. Stops completed before it remain in them.
                lists.stops->RemoveAt(lists.stops->Count() - 1);
                break;
            }
            ok = lists.optionValues->AppendCopy(&values) != CPtrArray::kFailed;
            if (!ok) {
                lists.stops->RemoveAt(lists.stops->Count() - 1);
                lists.gridTexts->RemoveAt(lists.gridTexts->Count() - 1);
            }
        }
    }
    // This ends the life of the trip behind the handle, so everything the caller gets has been
    // copied by now. Every path of the function comes through here.
    Msg_ParserDelete(handle);
    return ok ? 1 : 0;
}

int32_t SendEtaMessage(const char16_t* name, const char16_t* address, const char16_t* city,
                       const char16_t* state, int32_t latitude, int32_t longitude, int32_t arrivalDate,
                       int32_t arrivalMinute) {
    StopAddressBlock stop;
    SetTextFieldW(stop.name, name);
    SetTextFieldW(stop.address, address);
    SetTextFieldW(stop.city, city);
    SetTextFieldW(stop.state, state);
    stop.longitude = longitude;
    stop.latitude = latitude;
    // The address block's size depends on its texts, so the tail has no fixed offset; it starts
    // where the block's Write stops.
    const uint32_t size = kMsgHeaderBytes + stop.WireSize() + kEtaTailBytes;
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size, "SendEtaMessage", true, false));
    if (buffer == nullptr) return 0;
    // Only 8 of the 12 tail bytes are written below. The last 4, the 16-bit zero and the padding,
    // get their value from this fill.
    std::memset(buffer, 0, size);
    MsgHeader(MSG_ID_Eta).Write(buffer);
    uint8_t* p = stop.Write(buffer + kMsgHeaderBytes, buffer + size);
    int32_t result = 0;
    if (p && Left(p, buffer + size) >= kEtaTailBytes) {
        PutI32(p, arrivalDate);
        PutI32(p + 4, arrivalMinute);
        // The full size is sent, including the zero bytes at the end that no statement below the
        // fill writes.
        result = SendBytes(buffer, size, -1);
    }
    ProgramFree(buffer);
    return result;
}

int32_t Msg_TripLoad(int32_t flags, int32_t reference, uint32_t messageId) {
    // The kinds have to be registered before CreateParser is asked for one of them.
    RegisterTripKinds();
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(messageId) : -1;
    // The handle is returned as the registry gave it, even when there is no trip object behind it;
    // calls that use it then fail in TripMsgOf.
    if (TripMsg* trip = TripMsgOf(handle)) {
        trip->id = messageId;
        trip->tripFlags = flags;
        trip->reference = reference;
        SetTextField(trip->title, nullptr);
        trip->stops.RemoveAll();
        trip->gridRefs.RemoveAll();
        trip->options.RemoveAll();
    }
    return Logged(handle, __LINE__, "Msg_TripLoad");
}

int32_t Msg_TripAddStop(int32_t handle, const char* name, const char* address, const char* city,
                        const char* state, const char* zip, const char* county, int32_t latitude,
                        int32_t longitude, int32_t, const char* gridNorthing, const char* gridEasting,
                        const char* gridLetters) {
    // The unnamed number between the longitude and the grid texts is ignored. The stop is added as
    // shown; the variant with a house number lets the caller choose.
    return Logged(AddExportStop(handle, name, address, city, state, zip, county, latitude, longitude,
                                gridNorthing, gridEasting, gridLetters, kShown),
                  __LINE__, "Msg_TripAddStop");
}

int32_t Msg_TripAddStopWithHouseNum(int32_t handle, const char* name, const char* houseNumber,
                                    const char* streetAddress, const char* city, const char* state,
                                    const char* zip, const char* county, int32_t latitude, int32_t longitude,
                                    int32_t, const char* gridNorthing, const char* gridEasting,
                                    const char* gridLetters, int32_t show) {
    // Only the leading digits of the house number count: "123A" on "Main St" is "123 Main St".
    size_t digits = 0;
    while (houseNumber && houseNumber[digits] >= '0' && houseNumber[digits] <= '9')
        ++digits;
    int32_t result = 0;
    // A missing house number, or one that starts with a letter such as "A12", has no leading
    // digits, and the street address is used alone.
    if (digits == 0) {
        result = AddExportStop(handle, name, streetAddress, city, state, zip, county, latitude, longitude,
                               gridNorthing, gridEasting, gridLetters, show);
    } else {
        const size_t street = streetAddress ? std::strlen(streetAddress) : 0;
        // The 2 extra bytes are the space and the terminator: "123" with "Main St" takes 3 + 2 + 7
        // = 12 bytes. With no street address the result is "123 " in 5 bytes.
        char* address = static_cast<char*>(AllocBlock(digits + 2 + street, "TripAddress", true, false));
        if (address) {
            std::memcpy(address, houseNumber, digits);
            address[digits] = ' ';
            if (street) std::memcpy(address + digits + 1, streetAddress, street);
            address[digits + 1 + street] = 0;
            result = AddExportStop(handle, name, address, city, state, zip, county, latitude, longitude,
                                   gridNorthing, gridEasting, gridLetters, show);
            ProgramFree(address);
        }
    }
    return Logged(result, __LINE__, "Msg_TripAddStopWithHouseNum");
}

int32_t Msg_SendTrip(int32_t handle, int32_t dest, int32_t src) {
    TripMsg* trip = TripMsgOf(handle);
    int32_t result = 0;
    const uint64_t length = trip ? trip->WireLength() : 0;
    // The limit is tested on the 64-bit length, before the casts below, so a length beyond 32 bits
    // cannot shrink into an allowed one.
    if (trip && length <= kMsgMaxMessageBytes) {
        uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size_t(length), "Msg_SendTrip", true, false));
        if (buffer) {
            const uint32_t n = trip->Write(buffer, uint32_t(length), dest, src);
            // A trip that could not be written whole gives n = 0 and is not sent. The destination
            // goes both into the header and to the messenger.
            if (n) result = SendBytes(buffer, n, dest);
            ProgramFree(buffer);
        }
    }
    return Logged(result, __LINE__, "Msg_SendTrip");
}

int32_t Msg_TripParse(const uint8_t* message, uint32_t length, uint32_t registryId) {
    RegisterTripKinds();
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(registryId) : -1;
    // The parse result is not reported: the caller gets the handle either way, and a refused
    // message shows as a trip without stops. Msg_TripParseEx is the call that returns the outcome.
    if (TripMsg* trip = TripMsgOf(handle)) trip->Parse(message, length);
    return Logged(handle, __LINE__, "Msg_TripParse");
}

int32_t Msg_TripParseEx(int32_t handle, const uint8_t* message, uint32_t length) {
    TripMsg* trip = TripMsgOf(handle);
    // A cut trip is refused as well as a missing one: the peer's message is not a trip.
    return Logged(trip && trip->Parse(message, length) ? 1 : 0, __LINE__, "Msg_TripParseEx");
}

int32_t Msg_TripGet(int32_t handle, int32_t* flags, int32_t* reference, int32_t* stopCount, int32_t* source,
                    int32_t* destination, char* title, uint32_t titleSize, int32_t) {
    // The id, the entry count and the text are left out by passing null for them, so a "Friend
    // Trip" gives only its common head here.
    return Logged(TripMsg::GetHeader(handle, nullptr, flags, reference, stopCount, source, destination,
                                     nullptr, title, titleSize, nullptr, 0),
                  __LINE__, "Msg_TripGet");
}

int32_t Msg_TripGetStopInfo(int32_t handle, uint32_t index, char* name, uint32_t nameSize, char* city,
                            uint32_t citySize, char* state, uint32_t stateSize, char* address,
                            uint32_t addressSize, char* zip, uint32_t zipSize, char* county,
                            uint32_t countySize, int32_t* latitude, int32_t* longitude) {
    // The null at the end leaves out the show flag; Msg_TripGetStopWaypointInfo is the same lookup
    // with it.
    return Logged(StopInfo(handle, index, name, nameSize, city, citySize, state, stateSize, address,
                           addressSize, zip, zipSize, county, countySize, latitude, longitude, nullptr),
                  __LINE__, "Msg_TripGetStopInfo");
}

int32_t Msg_TripGetStopWaypointInfo(int32_t handle, uint32_t index, char* name, uint32_t nameSize, char* city,
                                    uint32_t citySize, char* state, uint32_t stateSize, char* address,
                                    uint32_t addressSize, char* zip, uint32_t zipSize, char* county,
                                    uint32_t countySize, int32_t* latitude, int32_t* longitude,
                                    int32_t* show) {
    return Logged(StopInfo(handle, index, name, nameSize, city, citySize, state, stateSize, address,
                           addressSize, zip, zipSize, county, countySize, latitude, longitude, show),
                  __LINE__, "Msg_TripGetStopWaypointInfo");
}
