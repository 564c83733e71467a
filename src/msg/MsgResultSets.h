// The result-set messages: "Generic Information" (an info id, one value and rows of six numbers and two
// texts), the "POI Search" request and its result pages, and the address searches ("Address Search"
// request and pages, "Geocode Result Set", "Request Geocode").
//
// A client builds or parses a result set under a handle of the parsed-message registry and reads it
// out through the Get exports; the navigator builds its answers on result objects it created and sends
// them with the _Send operations. Pages come from any peer: readers stop at the length given, and a row
// cut short by it is dropped with whatever follows. Text buffers: a null pointer (and, for the details
// exports, size 0) is left alone; otherwise zeroed over their size and at most size - 1 bytes copied.
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/ParsedMessageRegistry.h"

constexpr uint32_t MSG_ID_RequestGeocode = 0xF1000410;
constexpr uint32_t MSG_ID_GeocodeResultSet = 0xF1000411;
constexpr uint32_t MSG_ID_PoiSearch = 0xF1000A03;
// The information id a client's name travels under.
constexpr uint32_t kInfoIdClientName = 0xF1000504;

constexpr uint32_t kResultRowsGrowBy = 5;
constexpr uint32_t kGenericInformationPrefixBytes = 24;
constexpr uint32_t kPoiResultPrefixBytes = 24;
constexpr uint32_t kAddressResultPrefixBytes = 28;
// The numbers of the requests, before their texts.
constexpr uint32_t kPoiRequestNumbersEnd = 44;
constexpr uint32_t kAddressRequestNumbersEnd = 48;
constexpr uint32_t kGeocodeRequestTextsStart = 20;

// The navigator's largest decoded texts: the buffer and the bytes kept.
constexpr uint32_t kPoiNameBufferBytes = 128;
constexpr uint32_t kAddressTextBufferBytes[5] = {63, 31, 11, 3, 31};

constexpr int32_t kPoiNewSearch = 1;
constexpr int32_t kPoiNextPage = 2;
constexpr int32_t kPoiDefaultSearchType = 5;

using PoiResultRecord = PoiEntry;
using SearchResultRecord = SearchResultEntry;

// The result object of "Generic Information" (0xF1000125).
struct GenericInformationResult final : ParsedResult {
    int32_t source = 0;
    int32_t destination = 0;
    uint32_t infoId = 0;
    int32_t infoValue = 0;
    OwnedPtrArray<GenericInfoDetail> rows{kResultRowsGrowBy};
};

// The result object of "POI Search" (0xF1000A03).
struct PoiSearchResult final : ParsedResult {
    int32_t source = 0;
    int32_t destination = 0;
    int32_t status = 0;
    int32_t moreFlag = 0;
    OwnedPtrArray<PoiResultRecord> rows{kResultRowsGrowBy};
};

// The result object of "Address Search" (0xF1000E00) and "Geocode Result Set" (0xF1000411).
struct AddressSearchResult final : ParsedResult {
    int32_t source = 0;
    int32_t destination = 0;
    int32_t kind = 0;
    int32_t status = 0;
    int32_t moreFlag = 0;
    OwnedPtrArray<SearchResultRecord> rows{kResultRowsGrowBy};
};

// "POI Search" request, 46 + the name's count: [16] categoryId, [20] radius, [24] latitude, [28]
// longitude, [32] searchType, [36] pageSize, [40] requestKind, [44] nameText.
struct PoiSearchRequest {
    MsgHeader header{MSG_ID_PoiSearch};
    int32_t categoryId = 0;
    int32_t radius = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t pageSize = 0;
    int32_t requestKind = kPoiNewSearch;
    int32_t searchType = kPoiDefaultSearchType;
    MsgString nameText;

    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // The numbers that lie wholly within length, then the name when it does; the rest keeps its value.
    void Read(const uint8_t* message, uint32_t length);
};

// "Address Search" request, 58 + the five counts: [16] searchType, [20] maxResults, [24] latitude, [28]
// longitude, [32] stopType, [36] grid, [40] searchNumber, [44] choiceIndex, then text1 to text5. The
// record's searchKind is the search type, values[] latitude to choiceIndex, callerValue maxResults.
struct AddressSearchRequest : AddressSearchMsg {
    AddressSearchRequest();
    AddressSearchRequest(int32_t searchType, int32_t latitude, int32_t longitude, int32_t stopType,
                         int32_t grid, int32_t searchNumber, int32_t choiceIndex, const char* text1,
                         const char* text2, const char* text3, const char* text4, const char* text5,
                         int32_t maxResults);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // As PoiSearchRequest::Read.
    void Read(const uint8_t* message, uint32_t length);
};

// The body of "Request Geocode" from offset 20: six texts (name, address, city, state, postcode,
// county), then two 32-bit numbers (0 from a client).
struct GeocodeRequestRecord {
    MsgString name, address, city, state, postcode, county;
    int32_t number1 = 0;
    int32_t number2 = 0;

    GeocodeRequestRecord() = default;
    GeocodeRequestRecord(const char* nameText, const char* addressText, const char* cityText,
                         const char* stateText, const char* postcodeText, const char* countyText, int32_t n1,
                         int32_t n2);
    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    // The texts there are read; the numbers only when both are whole. Null once a field runs past end.
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

// The navigator's side (and the exports' own).
void GenericInformation_AddRow(GenericInformationResult* result, int32_t number1, int32_t number2,
                               int32_t number3, int32_t number4, int32_t number5, int32_t number6,
                               const char* text1, const char* text2);
// Header {0xF1000125, src, dest}; 0 without memory, messenger or object.
int32_t GenericInformation_Send(GenericInformationResult* result, int32_t dest, int32_t src);
void GenericInformation_Read(GenericInformationResult* result, const uint8_t* message, uint32_t length);

int32_t PoiSearch_SendRequest(const PoiSearchRequest& request, int32_t dest, int32_t src);
// Always 1. name: up to 128 bytes (a smaller size is honoured), zeroed, at most size - 1 copied.
int32_t DecodePoiSearchRequest(const uint8_t* message, uint32_t length, char* name, uint32_t nameSize,
                               int32_t* categoryId, int32_t* radius, int32_t* pageSize, int32_t* latitude,
                               int32_t* longitude, int32_t* searchType, int32_t* requestKind);
void PoiSearchResult_AddRow(PoiSearchResult* result, const char* name, const char* address, const char* city,
                            const char* jurisdiction, const char* postcode, const char* regionCode,
                            int32_t latitude, int32_t longitude, const char* phone, const char* extraText,
                            int32_t categoryNumber, double distance);
// To dest (-1: every client; the connection a request came on for its answer), header source -1.
int32_t PoiSearchResult_Send(PoiSearchResult* result, int32_t dest = -1);
void PoiSearchResult_Read(PoiSearchResult* result, const uint8_t* message, uint32_t length);

int32_t AddressSearch_SendRequest(const AddressSearchRequest& request, int32_t dest, int32_t src);
// Always 1. The five buffers take at most 63, 31, 11, 3 and 31 bytes (smaller sizes are honoured).
int32_t DecodeAddressSearchRequest(const uint8_t* message, uint32_t length, int32_t* searchType, char* text1,
                                   uint32_t size1, char* text2, uint32_t size2, char* text3, uint32_t size3,
                                   char* text4, uint32_t size4, char* text5, uint32_t size5,
                                   int32_t* latitude, int32_t* longitude, int32_t* stopType, int32_t* grid,
                                   int32_t* searchNumber, int32_t* choiceIndex, int32_t* maxResults);
void AddressSearchResult_AddRow(AddressSearchResult* result, int32_t latitude, int32_t longitude,
                                int32_t stopType, int32_t grid, int32_t stopSize, int32_t resultIndex,
                                const char* address, const char* city, const char* postcode,
                                const char* state, const char* county);
// id 0xF1000E00 or 0xF1000411; to dest as PoiSearchResult_Send.
int32_t AddressSearchResult_Send(AddressSearchResult* result, uint32_t id, int32_t dest = -1);
void AddressSearchResult_Read(AddressSearchResult* result, const uint8_t* message, uint32_t length);

extern "C" {
int32_t Msg_CreateGenericInformation(uint32_t infoId);
int32_t Msg_GenericInformationAddDetail(int32_t handle, int32_t number1, int32_t number2, int32_t number3,
                                        int32_t number4, int32_t number5, int32_t number6, const char* text1,
                                        const char* text2);
int32_t Msg_SendGenericInformation(int32_t handle, int32_t dest, int32_t src);
int32_t Msg_GenericInformationParse(const uint8_t* message, uint32_t length);
int32_t Msg_GenericInformationGetHeader(int32_t handle, uint32_t* infoId, int32_t* infoValue,
                                        int32_t* rowCount);
// pair1 {number3, number4} and pair2 {number5, number6}: two 32-bit values each.
int32_t Msg_GenericInformationGetDetails(int32_t handle, int32_t index, int32_t* number1, int32_t* number2,
                                         int32_t* pair1, int32_t* pair2, char* text1, uint32_t size1,
                                         char* text2, uint32_t size2);

int32_t Msg_SearchPOI(const char* name, int32_t categoryId, int32_t radius, int32_t pageSize,
                      int32_t latitude, int32_t longitude, int32_t dest, int32_t src);
int32_t Msg_SearchPOIEx(const char* name, int32_t categoryId, int32_t radius, int32_t pageSize,
                        int32_t latitude, int32_t longitude, int32_t searchType, int32_t dest, int32_t src);
int32_t Msg_RequestMorePOI(int32_t pageSize, int32_t dest, int32_t src);
int32_t Msg_POIParse(const uint8_t* message, uint32_t length);
int32_t Msg_POIGetHeader(int32_t handle, int32_t* status, int32_t* rowCount, uint8_t* more);
int32_t Msg_POIGetDetails(int32_t handle, int32_t index, char* name, uint32_t nameSize, char* address,
                          uint32_t addressSize, char* city, uint32_t citySize, char* jurisdiction,
                          uint32_t jurisdictionSize, char* postcode, uint32_t postcodeSize, char* regionCode,
                          uint32_t regionCodeSize, int32_t* latitude, int32_t* longitude, char* phone,
                          uint32_t phoneSize, char* extraText, uint32_t extraTextSize,
                          int32_t* categoryNumber, double* distance);

int32_t Msg_SearchCity(const char* city, const char* state, int32_t maxResults, int32_t dest, int32_t src);
int32_t Msg_SearchPostcode(const char* postcode, const char* state, int32_t maxResults, int32_t dest,
                           int32_t src);
int32_t Msg_SearchStreet(const char* street, const char* city, const char* postcode, const char* state,
                         const char* county, int32_t latitude, int32_t longitude, int32_t stopType,
                         int32_t grid, int32_t searchNumber, int32_t choiceIndex, int32_t maxResults,
                         int32_t dest, int32_t src);
int32_t Msg_SearchExtendedStreet(int32_t searchNumber, const char* text, int32_t choiceIndex,
                                 int32_t maxResults, int32_t dest, int32_t src);
int32_t Msg_RequestMoreSearch(int32_t searchType, int32_t maxResults, int32_t dest, int32_t src);
int32_t Msg_RequestGeocode(const char* name, int32_t houseNumber, const char* address, const char* city,
                           const char* state, const char* postcode, const char* county, int32_t dest,
                           int32_t src);
int32_t Msg_SearchParse(const uint8_t* message, uint32_t length);
int32_t Msg_SearchGetHeader(int32_t handle, int32_t* kind, int32_t* status, int32_t* rowCount, uint8_t* more);
int32_t Msg_SearchGetDetails(int32_t handle, int32_t index, char* address, uint32_t addressSize, char* city,
                             uint32_t citySize, char* postcode, uint32_t postcodeSize, char* state,
                             uint32_t stateSize, char* county, uint32_t countySize, int32_t* latitude,
                             int32_t* longitude, int32_t* stopType, int32_t* grid, int32_t* stopSize,
                             int32_t* resultIndex);
int32_t Msg_MultiStopParse(const uint8_t* message, uint32_t length);
int32_t Msg_MultiStopGetHeader(int32_t handle, int32_t* status, int32_t* rowCount);
int32_t Msg_MultiStopGetDetails(int32_t handle, int32_t index, char* address, uint32_t addressSize,
                                char* city, uint32_t citySize, char* postcode, uint32_t postcodeSize,
                                char* state, uint32_t stateSize, char* county, uint32_t countySize,
                                int32_t* latitude, int32_t* longitude);
}
