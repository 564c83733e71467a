/*
 * Builds, sends and decodes the search and information messages: the requests, and the result
 * pages that answer them. A result lives as an object in the parsed-message registry and is
 * reached through an integer handle, which the exports resolve by a checked cast. To send a page,
 * its rows are measured, written behind a fixed prefix and handed to MsgSendThroughCore. To read
 * one, the prefix is checked and rows are appended until the message ends or a row is cut. A
 * client parses first, takes the row count from the header export, then fetches rows by an index
 * that starts at 0.
 */
#include "msg/MsgResultSets.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgExportText.h"

using msgwire::GetI32;
using msgwire::Left;
using msgwire::PutI32;
using msgwire::PutU32;

namespace {

// Gives the registry a plain function address for a result type; the new object goes back as its
// ParsedResult base.
template <class T> ParsedResult* Make() {
    return HeapNew<T>();
}

// The kinds exist before any handle of them is made: the navigator creates its answers' objects
// through the registry without calling an export of this file first.
[[maybe_unused]] const bool g_kindsRegistered =
    RegisterParsedKind(MSG_ID_GenericInformation, &Make<GenericInformationResult>) &&
    RegisterParsedKind(MSG_ID_PoiSearch, &Make<PoiSearchResult>) &&
    RegisterParsedKind(MSG_ID_AddressSearch, &Make<AddressSearchResult>) &&
    RegisterParsedKind(MSG_ID_GeocodeResultSet, &Make<AddressSearchResult>);

// The cast answers null both when the handle has no object and when the object is of another type,
// so a POI handle given to an address-search export is treated like an unknown one. The pointer is
// borrowed: callers here never free it.
template <class T> T* ObjectOf(int32_t handle) {
    return dynamic_cast<T*>(GetParsedMessageRegistry()->GetQueue(handle));
}

// A new slot of the id's kind filled from the message; the handle, or -1 when no object was made (its
// slot is given back: a client holding -1 could never delete it).
template <class T>
int32_t ParseInto(uint32_t kind, const uint8_t* message, uint32_t length,
                  void (*read)(T*, const uint8_t*, uint32_t)) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry->CreateParser(kind);
    T* result = dynamic_cast<T*>(registry->GetQueue(handle));
    if (result == nullptr) {
        registry->Delete(handle);
        return -1;
    }
    // The reader reports nothing back, so a null, short or foreign message still yields a handle.
    // It then leads to an object without rows, and the header export shows a row count of 0.
    read(result, message, length);
    return handle;
}

int32_t Log(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kExportSourceTracking, line, name);
}

// A value that lies wholly within the message, else the fallback.
int32_t NumberAt(const uint8_t* message, uint32_t length, uint32_t at, int32_t fallback) {
    // The whole four bytes must be there: a number at 16 needs a length of at least 20, and with
    // 19 the fallback is answered. Callers pass small fixed offsets, so at + 4 cannot wrap.
    return message != nullptr && length >= at + 4 ? GetI32(message + at) : fallback;
}

// The header and prefix numbers of a page, then the rows until the first that does not fit; false when
// the header is not there or the id is not the page's.
bool PageStart(const uint8_t* message, uint32_t length, uint32_t prefixBytes, MsgHeader& header) {
    // Once this is true, the length covers the whole prefix and the callers read its numbers
    // without further tests. They compare the id themselves, because address pages are accepted
    // under two ids.
    return message != nullptr && length >= prefixBytes && header.Read(message, length);
}

template <class Row, class List> void ReadRows(List& rows, const uint8_t* pos, const uint8_t* end) {
    // No row count travels in the message, so its end is what ends the list: after the last whole
    // row pos equals end. A prefix with nothing behind it gives no rows.
    while (pos != nullptr && pos < end) {
        Row row;
        pos = row.Read(pos, end);
        if (pos == nullptr) break; // cut short: dropped
        // The list gets its own copy because row is a local that is destroyed at the end of this
        // pass.
        rows.AppendCopy(&row);
    }
}

template <class List> uint64_t RowsSize(const List& rows) {
    // Summed in 64 bits so that many large rows cannot wrap to a small total and slip under the
    // size limit that SendPage tests.
    uint64_t size = 0;
    for (uint32_t i = 0; i < rows.Count(); ++i)
        size += rows.GetAt(i)->WireSize();
    return size;
}

// Allocates the page, lets the prefix be written, appends the rows and sends; 0 when it is too large
// for any reader, without memory, or when a row did not fit.
template <class List, class Prefix>
int32_t SendPage(const List& rows, uint32_t prefixBytes, int32_t dest, Prefix writePrefix) {
    const uint64_t size = prefixBytes + RowsSize(rows);
    if (size > kMsgMaxMessageBytes) return 0;
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size_t(size), "ResultSetPage", true, false));
    if (buffer == nullptr) return 0;
    // Clears the prefix alone, so bytes the prefix writer leaves out travel as 0. The rest needs
    // no clearing, since the rows must fill it exactly before anything is sent.
    std::memset(buffer, 0, prefixBytes);
    writePrefix(buffer);
    uint8_t* pos = buffer + prefixBytes;
    uint8_t* const end = buffer + size;
    for (uint32_t i = 0; i < rows.Count() && pos != nullptr; ++i)
        pos = rows.GetAt(i)->Write(pos, end);
    // The rows must end exactly at the measured size. A row that did not fit leaves pos null, and
    // one shorter than its WireSize leaves pos before end; in both cases nothing is sent, so no
    // unwritten heap bytes leave the process.
    const int32_t result = pos == end ? MsgSendThroughCore(buffer, uint32_t(size), dest) : 0;
    // The block stays this function's own and is freed whatever the send answered.
    ProgramFree(buffer);
    return result;
}

// Source comes before destination here, while the exports take dest before src. Both are int32_t,
// so a swapped call would compile and send the message with its ends exchanged. The header's
// constructor takes the destination; the source is set afterwards.
void WriteHeader(uint8_t* out, uint32_t id, int32_t source, int32_t destination) {
    MsgHeader h(id, destination);
    h.source = source;
    h.Write(out);
}

// A whole request record written into a heap block and sent.
template <class Record> int32_t SendRequest(const Record& record, int32_t dest) {
    // Works for a record whose Write takes a buffer and its capacity and answers a byte count.
    // Records that write from a position to an end, such as GeocodeRequestRecord, need their own
    // sender.
    const uint32_t size = record.WireSize();
    if (size == 0) return 0;
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size, "ResultSetRequest", true, false));
    if (buffer == nullptr) return 0;
    const uint32_t n = record.Write(buffer, size);
    // Sends the count Write reports; a count of 0 means the record did not fit, and nothing goes
    // out.
    const int32_t result = n ? MsgSendThroughCore(buffer, n, dest) : 0;
    ProgramFree(buffer);
    return result;
}

// Takes pointers, so that texts held as separate named fields can be handled as one list. The
// order of the list is the order on the wire, so the size, write and read lists of a record must
// agree.
uint32_t TextsSize(const MsgString* const* texts, uint32_t count) {
    uint32_t size = 0;
    for (uint32_t i = 0; i < count; ++i)
        size += texts[i]->WireSize();
    return size;
}

uint8_t* WriteTexts(const MsgString* const* texts, uint32_t count, uint8_t* pos, uint8_t* end) {
    // A null position ends the loop and is passed on, so a caller can test once after the last
    // text instead of after each one.
    for (uint32_t i = 0; i < count && pos != nullptr; ++i)
        pos = MsgString::Write(*texts[i], pos, end);
    return pos;
}

// Reads texts in order; those past a cut stay empty. Null once one runs past end.
const uint8_t* ReadTexts(MsgString* const* texts, uint32_t count, const uint8_t* pos, const uint8_t* end) {
    // The loop does not stop at a cut: with the third of five texts cut, the fourth and fifth are
    // still emptied. Otherwise a record that is used again would keep texts of an earlier message.
    for (uint32_t i = 0; i < count; ++i) {
        *texts[i] = MsgString();
        if (pos != nullptr) pos = MsgString::Read(*texts[i], pos, end);
    }
    return pos;
}

// Fills a decoder's buffer with at most the navigator's size (smaller caller sizes are honoured).
void CopyBounded(const MsgString& field, char* buffer, uint32_t size, uint32_t largest) {
    // The smaller size wins: with a largest of 100, a caller's 500 becomes 100 and a caller's 20
    // stays 20.
    MsgCopyTextOut(field, buffer, size < largest ? size : largest);
}

void Put(int32_t* out, int32_t value) {
    // Makes an output optional: a caller passes null for a number it does not want, as the
    // multi-stop exports do.
    if (out) *out = value;
}

bool RowMissing(uint32_t index, uint32_t count) {
    // The detail exports cast their signed index to unsigned, so -1 arrives as 4294967295 and
    // fails this same comparison. One test thus covers both ends, and in an empty result index 0
    // is missing too.
    return index >= count;
}

} // namespace

// ---- records ----

uint32_t PoiSearchRequest::WireSize() const {
    return kPoiRequestNumbersEnd + nameText.WireSize();
}

uint32_t PoiSearchRequest::Write(uint8_t* out, uint32_t capacity) const {
    // Testing the full size first means a buffer that is too small is left untouched.
    if (out == nullptr || capacity < WireSize()) return 0;
    header.Write(out);
    // The array order is the wire order: categoryId at 16, radius at 20, latitude at 24, longitude
    // at 28, searchType at 32, pageSize at 36, requestKind at 40. Read lists the same fields in
    // the same order, and the two must change together.
    const int32_t numbers[] = {categoryId, radius, latitude, longitude, searchType, pageSize, requestKind};
    for (uint32_t i = 0; i < 7; ++i)
        PutI32(out + 16 + 4 * i, numbers[i]);
    uint8_t* end = MsgString::Write(nameText, out + kPoiRequestNumbersEnd, out + capacity);
    return end ? uint32_t(end - out) : 0;
}

void PoiSearchRequest::Read(const uint8_t* message, uint32_t length) {
    if (!header.Read(message, length)) return;
    int32_t* numbers[] = {&categoryId, &radius, &latitude, &longitude, &searchType, &pageSize, &requestKind};
    // Numbers are taken one by one, so a short message fills what it covers and the rest keep
    // their present values. With length 30, categoryId, radius and latitude (bytes 24 to 27) are
    // read, while longitude would need 32.
    for (uint32_t i = 0; i < 7; ++i)
        *numbers[i] = NumberAt(message, length, 16 + 4 * i, *numbers[i]);
    if (length > kPoiRequestNumbersEnd) {
        // Read into a temporary, so that a name running past the message leaves nameText as it
        // was.
        MsgString name;
        if (MsgString::Read(name, message + kPoiRequestNumbersEnd, message + length)) nameText = name;
    }
}

// The {} arguments are null text pointers.
AddressSearchRequest::AddressSearchRequest()
    : AddressSearchRequest(0, 0, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, 0) {}

// The arguments are regrouped for the base record: searchType becomes searchKind, maxResults
// becomes callerValue, and the six numbers from latitude to choiceIndex become values[0] to
// values[5]. Write sends callerValue second, at 20, so maxResults travels ahead of the latitude
// although it is the last argument here.
AddressSearchRequest::AddressSearchRequest(int32_t searchType, int32_t latitude, int32_t longitude,
                                           int32_t stopType, int32_t grid, int32_t searchNumber,
                                           int32_t choiceIndex, const char* text1, const char* text2,
                                           const char* text3, const char* text4, const char* text5,
                                           int32_t maxResults)
    : AddressSearchMsg(searchType, {latitude, longitude, stopType, grid, searchNumber, choiceIndex},
                       {text1, text2, text3, text4, text5}, maxResults) {}

uint32_t AddressSearchRequest::WireSize() const {
    uint32_t size = kAddressRequestNumbersEnd;
    for (const MsgString& t : texts)
        size += t.WireSize();
    return size;
}

uint32_t AddressSearchRequest::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < WireSize()) return 0;
    header.Write(out);
    PutI32(out + 16, searchKind);
    PutI32(out + 20, callerValue);
    for (uint32_t i = 0; i < 6; ++i)
        PutI32(out + 24 + 4 * i, values[i]);
    uint8_t* pos = out + kAddressRequestNumbersEnd;
    // Stops at a text that did not fit, which leaves pos null and makes the answer 0.
    for (uint32_t i = 0; i < 5 && pos != nullptr; ++i)
        pos = MsgString::Write(texts[i], pos, out + capacity);
    return pos ? uint32_t(pos - out) : 0;
}

void AddressSearchRequest::Read(const uint8_t* message, uint32_t length) {
    if (!header.Read(message, length)) return;
    // As in the POI request, a number the message does not reach keeps its present value.
    searchKind = NumberAt(message, length, 16, searchKind);
    callerValue = NumberAt(message, length, 20, callerValue);
    for (uint32_t i = 0; i < 6; ++i)
        values[i] = NumberAt(message, length, 24 + 4 * i, values[i]);
    // A message that ends with its numbers leaves the texts alone. One byte more and the five
    // texts are replaced, those behind a cut by empty ones; the POI name, by contrast, is kept
    // when it is cut.
    if (length <= kAddressRequestNumbersEnd) return;
    MsgString* t[5] = {&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]};
    ReadTexts(t, 5, message + kAddressRequestNumbersEnd, message + length);
}

GeocodeRequestRecord::GeocodeRequestRecord(const char* nameText, const char* addressText,
                                           const char* cityText, const char* stateText,
                                           const char* postcodeText, const char* countyText, int32_t n1,
                                           int32_t n2)
    : number1(n1), number2(n2) {
    SetTextField(name, nameText);
    SetTextField(address, addressText);
    SetTextField(city, cityText);
    SetTextField(state, stateText);
    SetTextField(postcode, postcodeText);
    SetTextField(county, countyText);
}

uint32_t GeocodeRequestRecord::WireSize() const {
    // This order, with state ahead of postcode, is repeated in Write and Read. Address-search rows
    // put postcode ahead of state, so the two lists cannot be exchanged.
    const MsgString* t[] = {&name, &address, &city, &state, &postcode, &county};
    return TextsSize(t, 6) + 8;
}

uint8_t* GeocodeRequestRecord::Write(uint8_t* pos, uint8_t* end) const {
    const MsgString* t[] = {&name, &address, &city, &state, &postcode, &county};
    pos = WriteTexts(t, 6, pos, end);
    // WriteTexts answers null when a text did not fit, and this is the one test between that and
    // the two stores, so Left has to count a null position as no room.
    if (Left(pos, end) < 8) return nullptr;
    PutI32(pos, number1);
    PutI32(pos + 4, number2);
    return pos + 8;
}

const uint8_t* GeocodeRequestRecord::Read(const uint8_t* pos, const uint8_t* end) {
    MsgString* t[] = {&name, &address, &city, &state, &postcode, &county};
    pos = ReadTexts(t, 6, pos, end);
    // The texts have been replaced by now, so a null answer leaves the record partly changed: new
    // or empty texts beside the old numbers.
    if (Left(pos, end) < 8) return nullptr;
    number1 = GetI32(pos);
    number2 = GetI32(pos + 4);
    return pos + 8;
}

// ---- Generic Information ----

void GenericInformation_AddRow(GenericInformationResult* result, int32_t number1, int32_t number2,
                               int32_t number3, int32_t number4, int32_t number5, int32_t number6,
                               const char* text1, const char* text2) {
    if (result == nullptr) return;
    GenericInfoDetail* row = HeapNew<GenericInfoDetail>();
    if (row == nullptr) return;
    const int32_t n[6] = {number1, number2, number3, number4, number5, number6};
    std::memcpy(row->numbers, n, sizeof n);
    SetTextField(row->text1, text1);
    SetTextField(row->text2, text2);
    // The list owns the row once Append succeeds. On failure nobody else holds it, so it is
    // deleted here; the other two AddRow functions follow the same rule.
    if (result->rows.Append(row) == CPtrArray::kFailed) HeapDelete(row);
}

int32_t GenericInformation_Send(GenericInformationResult* result, int32_t dest, int32_t src) {
    if (result == nullptr) return 0;
    // The lambda captures by reference, which holds because SendPage calls it before returning.
    // The rows are not consumed, so the same result can be sent again, for instance to another
    // destination.
    return SendPage(result->rows, kGenericInformationPrefixBytes, dest, [&](uint8_t* out) {
        WriteHeader(out, MSG_ID_GenericInformation, src, dest);
        PutU32(out + 16, result->infoId);
        PutI32(out + 20, result->infoValue);
    });
}

void GenericInformation_Read(GenericInformationResult* result, const uint8_t* message, uint32_t length) {
    if (result == nullptr) return;
    // Rows go before the message is checked, so a rejected message leaves no rows, while infoId,
    // infoValue and the two ends keep their earlier values.
    result->rows.Clear();
    MsgHeader h;
    if (!PageStart(message, length, kGenericInformationPrefixBytes, h) || h.id != MSG_ID_GenericInformation)
        return;
    result->source = h.source;
    result->destination = h.destination;
    result->infoId = msgwire::GetU32(message + 16);
    result->infoValue = GetI32(message + 20);
    ReadRows<GenericInfoDetail>(result->rows, message + kGenericInformationPrefixBytes, message + length);
}

// Starts a page to be sent: add rows with Msg_GenericInformationAddDetail, then pass the handle to
// Msg_SendGenericInformation.
int32_t Msg_CreateGenericInformation(uint32_t infoId) {
    const int32_t handle = GetParsedMessageRegistry()->CreateParser(MSG_ID_GenericInformation);
    if (auto* result = ObjectOf<GenericInformationResult>(handle)) result->infoId = infoId;
    return Log(handle, __LINE__, "Msg_CreateGenericInformation");
}

int32_t Msg_GenericInformationAddDetail(int32_t handle, int32_t number1, int32_t number2, int32_t number3,
                                        int32_t number4, int32_t number5, int32_t number6, const char* text1,
                                        const char* text2) {
    GenericInformation_AddRow(ObjectOf<GenericInformationResult>(handle), number1, number2, number3, number4,
                              number5, number6, text1, text2);
    // The same 0 is logged whether or not the row was stored, for example with an unknown handle.
    // The row count from Msg_GenericInformationGetHeader shows whether it went in.
    return Log(0, __LINE__, "Msg_GenericInformationAddDetails");
}

int32_t Msg_SendGenericInformation(int32_t handle, int32_t dest, int32_t src) {
    return Log(GenericInformation_Send(ObjectOf<GenericInformationResult>(handle), dest, src), __LINE__,
               "Msg_SendGenericInformation");
}

int32_t Msg_GenericInformationParse(const uint8_t* message, uint32_t length) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry->CreateParser(MSG_ID_GenericInformation);
    // The reader accepts a null object, so the handle needs no test before this call.
    GenericInformation_Read(ObjectOf<GenericInformationResult>(handle), message, length);
    return Log(handle, __LINE__, "Msg_GenericInformationParse");
}

int32_t Msg_GenericInformationGetHeader(int32_t handle, uint32_t* infoId, int32_t* infoValue,
                                        int32_t* rowCount) {
    auto* result = ObjectOf<GenericInformationResult>(handle);
    if (result != nullptr) {
        if (infoId) *infoId = result->infoId;
        Put(infoValue, result->infoValue);
        Put(rowCount, int32_t(result->rows.Count()));
    }
    // With a 0 the outputs have not been touched.
    return Log(result ? 1 : 0, __LINE__, "Msg_GenericInformationGetHeader");
}

int32_t Msg_GenericInformationGetDetails(int32_t handle, int32_t index, int32_t* number1, int32_t* number2,
                                         int32_t* pair1, int32_t* pair2, char* text1, uint32_t size1,
                                         char* text2, uint32_t size2) {
    auto* result = ObjectOf<GenericInformationResult>(handle);
    // Three answers: 0 when the handle has no result of this kind, -1 when the result exists but
    // the index is outside its rows, 1 when the outputs were filled. The POI and address detail
    // exports answer the same way, and outputs are left alone unless the answer is 1.
    int32_t answer = 0;
    if (result != nullptr) {
        const GenericInfoDetail* row =
            RowMissing(uint32_t(index), result->rows.Count()) ? nullptr : result->rows.GetAt(uint32_t(index));
        answer = -1;
        if (row != nullptr) {
            Put(number1, row->numbers[0]);
            Put(number2, row->numbers[1]);
            // Both pairs point to room for two numbers: pair1 takes numbers[2] and [3], pair2
            // takes numbers[4] and [5].
            if (pair1) pair1[0] = row->numbers[2], pair1[1] = row->numbers[3];
            if (pair2) pair2[0] = row->numbers[4], pair2[1] = row->numbers[5];
            MsgCopyTextOut(row->text1, text1, size1);
            MsgCopyTextOut(row->text2, text2, size2);
            answer = 1;
        }
    }
    return Log(answer, __LINE__, "Msg_GenericInformationGetDetails");
}

// ---- POI search ----

int32_t PoiSearch_SendRequest(const PoiSearchRequest& request, int32_t dest, int32_t src) {
    // A copy is needed because the request is const and its header is replaced as a whole.
    // Whatever ids the caller's header held are not sent.
    PoiSearchRequest copy = request;
    copy.header = MsgHeader(MSG_ID_PoiSearch, dest);
    copy.header.source = src;
    return SendRequest(copy, dest);
}

int32_t DecodePoiSearchRequest(const uint8_t* message, uint32_t length, char* name, uint32_t nameSize,
                               int32_t* categoryId, int32_t* radius, int32_t* pageSize, int32_t* latitude,
                               int32_t* longitude, int32_t* searchType, int32_t* requestKind) {
    // Starts from a default request and reads over it only when the id matches. A null, short or
    // foreign message therefore still fills the outputs, with the defaults, and the answer is 1 as
    // well, so the caller has to check the id itself.
    PoiSearchRequest request;
    if (message != nullptr && length >= kMsgHeaderBytes && MsgId(message) == MSG_ID_PoiSearch)
        request.Read(message, length);
    CopyBounded(request.nameText, name, nameSize, kPoiNameBufferBytes);
    Put(categoryId, request.categoryId);
    Put(radius, request.radius);
    Put(pageSize, request.pageSize);
    Put(latitude, request.latitude);
    Put(longitude, request.longitude);
    Put(searchType, request.searchType);
    Put(requestKind, request.requestKind);
    return 1;
}

void PoiSearchResult_AddRow(PoiSearchResult* result, const char* name, const char* address, const char* city,
                            const char* jurisdiction, const char* postcode, const char* regionCode,
                            int32_t latitude, int32_t longitude, const char* phone, const char* extraText,
                            int32_t categoryNumber, double distance) {
    if (result == nullptr) return;
    PoiResultRecord* row =
        HeapNew<PoiResultRecord>(name, address, city, jurisdiction, postcode, regionCode, latitude, longitude,
                                 phone, extraText, categoryNumber, distance);
    if (row == nullptr) return;
    if (result->rows.Append(row) == CPtrArray::kFailed) HeapDelete(row);
}

int32_t PoiSearchResult_Send(PoiSearchResult* result, int32_t dest) {
    if (result == nullptr) return 0;
    return SendPage(result->rows, kPoiResultPrefixBytes, dest, [&](uint8_t* out) {
        // Result pages name -1 as their source because this function takes none; the request
        // senders and Msg_SendGenericInformation let the caller choose it.
        WriteHeader(out, MSG_ID_PoiSearch, -1, dest);
        PutI32(out + 16, result->status);
        PutI32(out + 20, result->moreFlag);
    });
}

void PoiSearchResult_Read(PoiSearchResult* result, const uint8_t* message, uint32_t length) {
    if (result == nullptr) return;
    result->rows.Clear();
    MsgHeader h;
    if (!PageStart(message, length, kPoiResultPrefixBytes, h) || h.id != MSG_ID_PoiSearch) return;
    result->source = h.source;
    result->destination = h.destination;
    result->status = GetI32(message + 16);
    result->moreFlag = GetI32(message + 20);
    ReadRows<PoiResultRecord>(result->rows, message + kPoiResultPrefixBytes, message + length);
}

int32_t Msg_SearchPOIEx(const char* name, int32_t categoryId, int32_t radius, int32_t pageSize,
                        int32_t latitude, int32_t longitude, int32_t searchType, int32_t dest, int32_t src) {
    PoiSearchRequest request;
    request.categoryId = categoryId;
    request.radius = radius;
    request.pageSize = pageSize;
    request.latitude = latitude;
    request.longitude = longitude;
    request.searchType = searchType;
    // Marks a fresh search. Msg_RequestMorePOI sends the same record with kPoiNextPage instead.
    request.requestKind = kPoiNewSearch;
    SetTextField(request.nameText, name);
    // Answers the send's result without an export log entry; Msg_SearchPOI calls this and adds one
    // under its own name.
    return PoiSearch_SendRequest(request, dest, src);
}

int32_t Msg_SearchPOI(const char* name, int32_t categoryId, int32_t radius, int32_t pageSize,
                      int32_t latitude, int32_t longitude, int32_t dest, int32_t src) {
    return Log(Msg_SearchPOIEx(name, categoryId, radius, pageSize, latitude, longitude, kPoiDefaultSearchType,
                               dest, src),
               __LINE__, "Msg_SearchPOI");
}

int32_t Msg_RequestMorePOI(int32_t pageSize, int32_t dest, int32_t src) {
    // Just the page size and the kind are filled in, and no search terms are repeated, so the
    // receiver must still hold the search that this continues.
    PoiSearchRequest request;
    request.pageSize = pageSize;
    request.requestKind = kPoiNextPage;
    request.searchType = 0;
    return Log(PoiSearch_SendRequest(request, dest, src), __LINE__, "Msg_RequestMorePOI");
}

int32_t Msg_POIParse(const uint8_t* message, uint32_t length) {
    const int32_t handle =
        ParseInto<PoiSearchResult>(MSG_ID_PoiSearch, message, length, &PoiSearchResult_Read);
    // A failed parse answers -1 without a log entry.
    return handle < 0 ? -1 : Log(handle, __LINE__, "Msg_POIParse");
}

int32_t Msg_POIGetHeader(int32_t handle, int32_t* status, int32_t* rowCount, uint8_t* more) {
    auto* result = ObjectOf<PoiSearchResult>(handle);
    if (result != nullptr) {
        Put(status, result->status);
        Put(rowCount, int32_t(result->rows.Count()));
        // Reduces the flag to 0 or 1: a moreFlag of 3 gives 1, while 0 and -1 give 0.
        if (more) *more = result->moreFlag > 0 ? 1 : 0;
    }
    return Log(result ? 1 : 0, __LINE__, "Msg_POIGetHeader");
}

int32_t Msg_POIGetDetails(int32_t handle, int32_t index, char* name, uint32_t nameSize, char* address,
                          uint32_t addressSize, char* city, uint32_t citySize, char* jurisdiction,
                          uint32_t jurisdictionSize, char* postcode, uint32_t postcodeSize, char* regionCode,
                          uint32_t regionCodeSize, int32_t* latitude, int32_t* longitude, char* phone,
                          uint32_t phoneSize, char* extraText, uint32_t extraTextSize,
                          int32_t* categoryNumber, double* distance) {
    auto* result = ObjectOf<PoiSearchResult>(handle);
    int32_t answer = 0;
    if (result != nullptr) {
        answer = -1;
        if (!RowMissing(uint32_t(index), result->rows.Count())) {
            const PoiResultRecord* row = result->rows.GetAt(uint32_t(index));
            // Buffers, sizes and the row's texts are matched by position, so the three must keep
            // one order. A name moved in one array alone would put a text into another field's
            // buffer, limited by the wrong size.
            char* buffers[PoiResultRecord::kTexts] = {name,     address,    city,  jurisdiction,
                                                      postcode, regionCode, phone, extraText};
            const uint32_t sizes[PoiResultRecord::kTexts] = {nameSize,         addressSize,  citySize,
                                                             jurisdictionSize, postcodeSize, regionCodeSize,
                                                             phoneSize,        extraTextSize};
            for (uint32_t i = 0; i < PoiResultRecord::kTexts; ++i)
                MsgCopyTextOut(row->texts[i], buffers[i], sizes[i]);
            // The numbers look crossed because the row keeps latitude in value3 and longitude in
            // value2. Tidying them into numerical order would swap the coordinates.
            Put(latitude, row->value3);
            Put(longitude, row->value2);
            Put(categoryNumber, row->value1);
            // Bit for bit: a NaN's payload and the sign of zero reach the caller unchanged.
            if (distance) std::memcpy(distance, &row->distance, sizeof row->distance);
            answer = 1;
        }
    }
    return Log(answer, __LINE__, "Msg_POIGetDetails");
}

// ---- address search ----

int32_t AddressSearch_SendRequest(const AddressSearchRequest& request, int32_t dest, int32_t src) {
    AddressSearchRequest copy = request;
    copy.header = MsgHeader(MSG_ID_AddressSearch, dest);
    copy.header.source = src;
    return SendRequest(copy, dest);
}

int32_t DecodeAddressSearchRequest(const uint8_t* message, uint32_t length, int32_t* searchType, char* text1,
                                   uint32_t size1, char* text2, uint32_t size2, char* text3, uint32_t size3,
                                   char* text4, uint32_t size4, char* text5, uint32_t size5,
                                   int32_t* latitude, int32_t* longitude, int32_t* stopType, int32_t* grid,
                                   int32_t* searchNumber, int32_t* choiceIndex, int32_t* maxResults) {
    AddressSearchRequest request;
    // The header length is tested before MsgId looks at the message. As in the POI decoder, a
    // message that is not taken yields the default request and still the answer 1.
    if (message != nullptr && length >= kMsgHeaderBytes && MsgId(message) == MSG_ID_AddressSearch)
        request.Read(message, length);
    char* buffers[5] = {text1, text2, text3, text4, text5};
    const uint32_t sizes[5] = {size1, size2, size3, size4, size5};
    // Each text has its own upper limit from the table, matched by index.
    for (uint32_t i = 0; i < 5; ++i)
        CopyBounded(request.texts[i], buffers[i], sizes[i], kAddressTextBufferBytes[i]);
    Put(searchType, request.searchKind);
    // Same order as values[] in the request: values[0] is the latitude and values[5] the
    // choiceIndex. The maximum of results is apart from these, in callerValue.
    int32_t* numbers[6] = {latitude, longitude, stopType, grid, searchNumber, choiceIndex};
    for (uint32_t i = 0; i < 6; ++i)
        Put(numbers[i], request.values[i]);
    Put(maxResults, request.callerValue);
    return 1;
}

void AddressSearchResult_AddRow(AddressSearchResult* result, int32_t latitude, int32_t longitude,
                                int32_t stopType, int32_t grid, int32_t stopSize, int32_t resultIndex,
                                const char* address, const char* city, const char* postcode,
                                const char* state, const char* county) {
    if (result == nullptr) return;
    SearchResultRecord* row = HeapNew<SearchResultRecord>(
        latitude, longitude, stopType, grid, stopSize, resultIndex, address, city, postcode, state, county);
    if (row == nullptr) return;
    if (result->rows.Append(row) == CPtrArray::kFailed) HeapDelete(row);
}

// One page layout serves two messages, so the caller names the id. It is not checked here, but
// AddressSearchResult_Read takes just MSG_ID_AddressSearch and MSG_ID_GeocodeResultSet.
int32_t AddressSearchResult_Send(AddressSearchResult* result, uint32_t id, int32_t dest) {
    if (result == nullptr) return 0;
    return SendPage(result->rows, kAddressResultPrefixBytes, dest, [&](uint8_t* out) {
        WriteHeader(out, id, -1, dest);
        // This prefix holds three numbers, one more than the other two pages: status is at 20 here
        // and at 16 in a POI page.
        PutI32(out + 16, result->kind);
        PutI32(out + 20, result->status);
        PutI32(out + 24, result->moreFlag);
    });
}

void AddressSearchResult_Read(AddressSearchResult* result, const uint8_t* message, uint32_t length) {
    if (result == nullptr) return;
    result->rows.Clear();
    MsgHeader h;
    // The id is looked at after PageStart has filled h. Which of the two ids it was is not stored
    // in the result.
    if (!PageStart(message, length, kAddressResultPrefixBytes, h) ||
        (h.id != MSG_ID_AddressSearch && h.id != MSG_ID_GeocodeResultSet))
        return;
    result->source = h.source;
    result->destination = h.destination;
    result->kind = GetI32(message + 16);
    result->status = GetI32(message + 20);
    result->moreFlag = GetI32(message + 24);
    ReadRows<SearchResultRecord>(result->rows, message + kAddressResultPrefixBytes, message + length);
}

namespace {

// The line and name come from the export, because __LINE__ written here would log this helper's
// line for every search.
int32_t SendSearch(const AddressSearchRequest& request, int32_t dest, int32_t src, int32_t line,
                   const char* name) {
    return Log(AddressSearch_SendRequest(request, dest, src), line, name);
}

} // namespace

int32_t Msg_SearchCity(const char* city, const char* state, int32_t maxResults, int32_t dest, int32_t src) {
    // Kind 1. The five text slots are those of the street search (street, city, postcode, state,
    // county), but the text searched for goes into the first. The city therefore sits in slot 1,
    // not slot 2, while the state keeps slot 4.
    return SendSearch(
        AddressSearchRequest(1, 0, 0, 0, 0, 0, 0, city, nullptr, nullptr, state, nullptr, maxResults), dest,
        src, __LINE__, "Msg_SearchCity");
}

int32_t Msg_SearchPostcode(const char* postcode, const char* state, int32_t maxResults, int32_t dest,
                           int32_t src) {
    // Kind 2, with the postcode in slot 1 as the text searched for and slot 3 left null.
    return SendSearch(
        AddressSearchRequest(2, 0, 0, 0, 0, 0, 0, postcode, nullptr, nullptr, state, nullptr, maxResults),
        dest, src, __LINE__, "Msg_SearchPostcode");
}

int32_t Msg_SearchStreet(const char* street, const char* city, const char* postcode, const char* state,
                         const char* county, int32_t latitude, int32_t longitude, int32_t stopType,
                         int32_t grid, int32_t searchNumber, int32_t choiceIndex, int32_t maxResults,
                         int32_t dest, int32_t src) {
    // Kind 3 is the one search that fills all five texts and all six numbers.
    return SendSearch(AddressSearchRequest(3, latitude, longitude, stopType, grid, searchNumber, choiceIndex,
                                           street, city, postcode, state, county, maxResults),
                      dest, src, __LINE__, "Msg_SearchStreet");
}

int32_t Msg_SearchExtendedStreet(int32_t searchNumber, const char* text, int32_t choiceIndex,
                                 int32_t maxResults, int32_t dest, int32_t src) {
    // Kind 4 refers to numbers instead of a place: searchNumber and choiceIndex go into values[4]
    // and values[5], and the coordinates, stopType and grid stay 0.
    return SendSearch(AddressSearchRequest(4, 0, 0, 0, 0, searchNumber, choiceIndex, text, nullptr, nullptr,
                                           nullptr, nullptr, maxResults),
                      dest, src, __LINE__, "Msg_SearchExtendedStreet");
}

int32_t Msg_RequestMoreSearch(int32_t searchType, int32_t maxResults, int32_t dest, int32_t src) {
    constexpr int32_t kNextPageOffset = 4;
    // The next page of a search has its own kind, four above the first one: 1 to 4 become 5 to 8,
    // so a street search (3) continues as 7. Without this test a caller passing 7 would send kind
    // 11. Nothing is sent for a refused type.
    if (searchType < 1 || searchType > 4) return Log(0, __LINE__, "Msg_RequestMoreSearch");
    return SendSearch(AddressSearchRequest(searchType + kNextPageOffset, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, maxResults),
                      dest, src, __LINE__, "Msg_RequestMoreSearch");
}

int32_t Msg_RequestGeocode(const char* name, int32_t houseNumber, const char* address, const char* city,
                           const char* state, const char* postcode, const char* county, int32_t dest,
                           int32_t src) {
    GeocodeRequestRecord* record =
        HeapNew<GeocodeRequestRecord>(name, address, city, state, postcode, county, 0, 0);
    int32_t result = 0;
    if (record != nullptr) {
        // Allocated at the exact size, which lets the test after Write demand that the texts end
        // at the block's end.
        const uint32_t size = kGeocodeRequestTextsStart + record->WireSize();
        uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size, "RequestGeocode", true, false));
        if (buffer != nullptr) {
            WriteHeader(buffer, MSG_ID_RequestGeocode, src, dest);
            PutI32(buffer + 16, houseNumber);
            // Write answers null when something did not fit, which also fails this comparison, so
            // the result stays 0 and nothing is sent.
            if (record->Write(buffer + kGeocodeRequestTextsStart, buffer + size) == buffer + size)
                result = MsgSendThroughCore(buffer, size, dest);
            ProgramFree(buffer);
        }
        // Freed outside the buffer's branch, so the record is released also when the buffer could
        // not be allocated.
        HeapDelete(record);
    }
    return Log(result, __LINE__, "Msg_RequestGeocode");
}

int32_t Msg_SearchParse(const uint8_t* message, uint32_t length) {
    // The object is made under the address-search kind even for a geocode result set. Both kinds
    // are registered with the same class, and the reader accepts both ids.
    const int32_t handle =
        ParseInto<AddressSearchResult>(MSG_ID_AddressSearch, message, length, &AddressSearchResult_Read);
    return handle < 0 ? -1 : Log(handle, __LINE__, "Msg_SearchParse");
}

int32_t Msg_SearchGetHeader(int32_t handle, int32_t* kind, int32_t* status, int32_t* rowCount,
                            uint8_t* more) {
    auto* result = ObjectOf<AddressSearchResult>(handle);
    if (result != nullptr) {
        Put(kind, result->kind);
        Put(status, result->status);
        Put(rowCount, int32_t(result->rows.Count()));
        if (more) *more = result->moreFlag > 0 ? 1 : 0;
    }
    return Log(result ? 1 : 0, __LINE__, "Msg_SearchGetHeader");
}

int32_t Msg_SearchGetDetails(int32_t handle, int32_t index, char* address, uint32_t addressSize, char* city,
                             uint32_t citySize, char* postcode, uint32_t postcodeSize, char* state,
                             uint32_t stateSize, char* county, uint32_t countySize, int32_t* latitude,
                             int32_t* longitude, int32_t* stopType, int32_t* grid, int32_t* stopSize,
                             int32_t* resultIndex) {
    auto* result = ObjectOf<AddressSearchResult>(handle);
    int32_t answer = 0;
    if (result != nullptr) {
        answer = -1;
        if (!RowMissing(uint32_t(index), result->rows.Count())) {
            const SearchResultRecord* row = result->rows.GetAt(uint32_t(index));
            // In these rows postcode comes before state, unlike in the geocode request. The order
            // must match texts[], since the copy goes by index.
            char* buffers[5] = {address, city, postcode, state, county};
            const uint32_t sizes[5] = {addressSize, citySize, postcodeSize, stateSize, countySize};
            for (uint32_t i = 0; i < 5; ++i)
                MsgCopyTextOut(row->texts[i], buffers[i], sizes[i]);
            // The order of values[0] to values[5], the same in which AddressSearchResult_AddRow
            // takes them.
            int32_t* numbers[6] = {latitude, longitude, stopType, grid, stopSize, resultIndex};
            for (uint32_t i = 0; i < 6; ++i)
                Put(numbers[i], row->values[i]);
            answer = 1;
        }
    }
    return Log(answer, __LINE__, "Msg_SearchGetDetails");
}

int32_t Msg_MultiStopParse(const uint8_t* message, uint32_t length) {
    // Logs a second entry after the one from Msg_SearchParse; a failed parse gets its entry here
    // alone. The handle is an ordinary address-search handle, so the search exports accept it too.
    return Log(Msg_SearchParse(message, length), __LINE__, "Msg_MultiStopParse");
}

int32_t Msg_MultiStopGetHeader(int32_t handle, int32_t* status, int32_t* rowCount) {
    // Null drops the kind and the more flag, which this export does not offer.
    return Log(Msg_SearchGetHeader(handle, nullptr, status, rowCount, nullptr), __LINE__,
               "Msg_MultiStopGetHeader");
}

int32_t Msg_MultiStopGetDetails(int32_t handle, int32_t index, char* address, uint32_t addressSize,
                                char* city, uint32_t citySize, char* postcode, uint32_t postcodeSize,
                                char* state, uint32_t stateSize, char* county, uint32_t countySize,
                                int32_t* latitude, int32_t* longitude) {
    // The four nulls leave out stopType, grid, stopSize and resultIndex. The answers 1, -1 and 0
    // mean the same as in Msg_SearchGetDetails.
    return Log(Msg_SearchGetDetails(handle, index, address, addressSize, city, citySize, postcode,
                                    postcodeSize, state, stateSize, county, countySize, latitude, longitude,
                                    nullptr, nullptr, nullptr, nullptr),
               __LINE__, "Msg_MultiStopGetDetails");
}
