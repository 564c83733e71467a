/*
 * Builds, sends and decodes the traffic messages. An outgoing request is filled in a registry
 * object, measured by its wire size, written into a block of that size by SendBuilt and handed to
 * the messenger. An incoming message runs the other way: ParseTrafficMessage walks it item by
 * item, each item giving the position of the next, and the getters copy the results out. Sizes are
 * worked out before writing, so the size functions and the writers must change together.
 */
#include "msg/TrafficMessages.h"

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"
#include "msg/SdkCore.h"

namespace {

// The flag lands in the header's flags as 4 or 0; the writers put their bodies straight after this
// header.
void WriteRequestHeader(uint32_t id, uint8_t* out, bool flag) {
    MsgHeader header(id);
    header.flags = flag ? kTrafficRequestFlag : 0;
    header.Write(out);
}

// Serialises into a block of its own size and sends it to every client (-1); 0 without memory or a
// messenger.
template <class WriteFn> int32_t SendBuilt(uint32_t size, WriteFn write) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || size == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(AllocBlock(size, "TrafficRequest", true, false));
    if (bytes == nullptr) return 0;
    // The writer returns the bytes it used. With 0 nothing is sent, and the block is freed here on
    // both paths.
    const uint32_t n = write(bytes, size);
    const int32_t result = n ? messenger->Send(bytes, n, -1) : 0;
    ProgramFree(bytes);
    return result;
}

// The application has no client text to give yet: the requests go without one.
void SetClientText(MsgString& field) {
    SetTextField(field, nullptr);
}

// There is no bounds check here: both callers compare the room with their WireSize first, which
// counts 8 bytes for each link.
uint8_t* PutLinks(const OwnedPtrArray<TrafficLinkRef>& links, uint8_t* pos) {
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const TrafficLinkRef* ref = links.GetAt(i);
        msgwire::PutI32(pos, ref->first);
        msgwire::PutI32(pos + 4, ref->second);
        pos += kTrafficLinkBytes;
    }
    return pos;
}

// Reads n link references at pos into the list; false when they do not lie before end or memory fails.
bool ReadLinks(OwnedPtrArray<TrafficLinkRef>& links, uint64_t n, const uint8_t* pos, const uint8_t* end) {
    // The product is taken in 64 bits because n comes from the message: 0x20000000 links make
    // 0x100000000 bytes, which 32 bits would turn into 0 and let through.
    if (uint64_t(end - pos) < n * kTrafficLinkBytes) return false;
    for (uint64_t i = 0; i < n; ++i, pos += kTrafficLinkBytes) {
        TrafficLinkRef ref{msgwire::GetI32(pos), msgwire::GetI32(pos + 4)};
        // Links appended before a failure stay in the list, so on false the caller must not treat
        // the list as complete.
        if (links.AppendCopy(&ref) == CPtrArray::kFailed) return false;
    }
    return true;
}

} // namespace

uint32_t TrafficRequest::WireSize() const {
    // The fixed 22 bytes are the header's 16, the link count's 4 and the text's own 2-byte count.
    // That count is also in the text's WireSize, hence the subtraction: three links and an empty
    // text give 22 + 24 + 0 = 46.
    return kTrafficRequestFixedBytes + links.Count() * kTrafficLinkBytes + (text.WireSize() - kMsgStringCountBytes);
}

uint32_t TrafficRequest::Write(uint8_t* out, uint32_t capacity, bool flag) const {
    const uint32_t size = WireSize();
    // This one test covers the header, the count and the links, which are written without further
    // checks; the text gets the end position as its bound.
    if (out == nullptr || capacity < size) return 0;
    WriteRequestHeader(MSG_ID_TrafficReq, out, flag);
    msgwire::PutU32(out + kMsgHeaderBytes, links.Count());
    uint8_t* pos = PutLinks(links, out + kMsgHeaderBytes + 4);
    return MsgString::Write(text, pos, out + size) ? size : 0;
}

bool TrafficRequest::Read(const uint8_t* message, uint32_t length) {
    links.Clear();
    linkCount = 0;
    if (message == nullptr || length < kTrafficRequestFixedBytes || MsgId(message) != MSG_ID_TrafficReq)
        return false;
    const uint8_t* end = message + length;
    const uint32_t n = msgwire::GetU32(message + kMsgHeaderBytes);
    const uint8_t* pos = message + kMsgHeaderBytes + 4;
    // The text's count follows the links.
    if (uint64_t(end - pos) < uint64_t(n) * kTrafficLinkBytes + kMsgStringCountBytes) return false;
    // ReadLinks moves its own copy of pos, so the text's place is worked out again below from n.
    if (!ReadLinks(links, n, pos, end)) return false;
    linkCount = int32_t(links.Count());
    return MsgString::Read(text, pos + uint64_t(n) * kTrafficLinkBytes, end) != nullptr;
}

const uint8_t* TrafficItem::Parse(const uint8_t* pos, const uint8_t* end) {
    if (pos == nullptr || end == nullptr || pos >= end) return nullptr;
    pos = MsgString::Read(text, pos, end);
    if (pos == nullptr || text.text.IsEmpty()) return nullptr;
    // The 25 bytes are tested once here for all seven fields. The kind is a single byte at 12,
    // which puts the link count at 13 and the last two values at 17 and 21, off any 4-byte
    // boundary.
    if (uint32_t(end - pos) < kTrafficItemFieldBytes) return nullptr;
    value1 = msgwire::GetI32(pos);
    value2 = msgwire::GetI32(pos + 4);
    value3 = msgwire::GetI32(pos + 8);
    kind = pos[12];
    linkCount = msgwire::GetU32(pos + 13);
    value4 = msgwire::GetI32(pos + 17);
    value5 = msgwire::GetI32(pos + 21);
    pos += kTrafficItemFieldBytes;
    // The count is stored before it is proved, so after a failure linkCount can be larger than the
    // list. ParseTrafficMessage deletes such an item.
    if (!ReadLinks(links, linkCount, pos, end)) return nullptr;
    return pos + uint64_t(linkCount) * kTrafficLinkBytes;
}

uint32_t TrafficItem::WireSize() const {
    return text.WireSize() + kTrafficItemFieldBytes + links.Count() * kTrafficLinkBytes;
}

uint8_t* TrafficItem::Write(uint8_t* pos, uint8_t* end) const {
    if (pos == nullptr || end == nullptr || uint64_t(end - pos) < WireSize()) return nullptr;
    pos = MsgString::Write(text, pos, end);
    if (pos == nullptr) return nullptr;
    msgwire::PutI32(pos, value1);
    msgwire::PutI32(pos + 4, value2);
    msgwire::PutI32(pos + 8, value3);
    pos[12] = kind;
    // The count on the wire comes from the list and not from linkCount, so it matches the links
    // that PutLinks writes after it.
    msgwire::PutU32(pos + 13, links.Count());
    msgwire::PutI32(pos + 17, value4);
    msgwire::PutI32(pos + 21, value5);
    return PutLinks(links, pos + kTrafficItemFieldBytes);
}

int32_t CreateTrafficRequest() {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(MSG_ID_TrafficReq) : -1;
    auto* request = handle >= 0 ? dynamic_cast<TrafficRequest*>(registry->GetQueue(handle)) : nullptr;
    if (request == nullptr) {
        // A slot whose object is not a TrafficRequest is given back, so the handle returned can be
        // used with TrafficRequest_AddLink.
        if (handle >= 0) registry->Delete(handle);
        return -1;
    }
    request->links.Clear();
    request->linkCount = 0;
    SetClientText(request->text);
    return handle;
}

int32_t TrafficRequest_AddLink(int32_t handle, int32_t second, int32_t first) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    auto* request = registry ? dynamic_cast<TrafficRequest*>(registry->GetQueue(handle)) : nullptr;
    if (request == nullptr) return 0;
    // The parameters come second word first; the reference is stored and sent in wire order, first
    // then second.
    TrafficLinkRef ref{first, second};
    request->links.AppendCopy(&ref);
    request->linkCount = int32_t(request->links.Count());
    return 1;
}

int32_t SendTrafficRequest(const TrafficRequest* request, int32_t, bool flag) {
    if (request == nullptr) return 0;
    // The size passed here becomes the capacity Write checks against its own WireSize, so the
    // request must not change between the two calls.
    return SendBuilt(request->WireSize(),
                     [&](uint8_t* out, uint32_t size) { return request->Write(out, size, flag); });
}

uint32_t WriteTrafficRadius(const TrafficRadiusResult& radius, uint8_t* out, uint32_t capacity) {
    const uint32_t size = kTrafficRadiusFixedBytes + radius.text.WireSize() - kMsgStringCountBytes;
    if (out == nullptr || capacity < size) return 0;
    // The header is copied so that setting the flag leaves the caller's object alone. The three
    // values fill bytes 16 to 27 and the text starts at 28, which with its 2-byte count makes the
    // fixed 30.
    MsgHeader header = radius.header;
    header.flags = kTrafficRequestFlag;
    header.Write(out);
    for (int i = 0; i < 3; ++i)
        msgwire::PutI32(out + kMsgHeaderBytes + 4 * i, radius.values[i]);
    return MsgString::Write(radius.text, out + kMsgHeaderBytes + 12, out + size) ? size : 0;
}

int32_t SendTrafficRadius(int32_t first, int32_t second, int32_t third, int32_t) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(MSG_ID_TrafficRadius) : -1;
    auto* radius = handle >= 0 ? dynamic_cast<TrafficRadiusResult*>(registry->GetQueue(handle)) : nullptr;
    int32_t result = 0;
    if (radius != nullptr) {
        radius->header = MsgHeader(MSG_ID_TrafficRadius);
        radius->values[0] = first;
        radius->values[1] = second;
        radius->values[2] = third;
        SetClientText(radius->text);
        result = SendBuilt(kTrafficRadiusFixedBytes + radius->text.WireSize() - kMsgStringCountBytes,
                           [&](uint8_t* out, uint32_t size) { return WriteTrafficRadius(*radius, out, size); });
    }
    // The registry object serves only as a workspace for this call, so the handle goes whether or
    // not the message was sent.
    if (handle >= 0) registry->Delete(handle);
    return result;
}

uint32_t ParseTrafficMessage(TrafficResult* result, const uint8_t* message, uint32_t length) {
    if (result == nullptr || message == nullptr || length < kMsgHeaderBytes || MsgId(message) != MSG_ID_Traffic)
        return 0;
    MsgHeader header;
    header.Read(message, length);
    result->source = header.source;
    const uint8_t* end = message + length;
    const uint8_t* pos = message + kMsgHeaderBytes;
    uint32_t appended = 0;
    // Items are added behind those already in the result. A parsed item moves pos by at least its
    // 25 field bytes, so the loop ends.
    while (pos < end) {
        TrafficItem* item = HeapNew<TrafficItem>();
        if (item == nullptr) break;
        pos = item->Parse(pos, end);
        if (pos == nullptr || result->items.Append(item) == CPtrArray::kFailed) {
            // Until Append succeeds the item belongs to this function; afterwards the list owns
            // it.
            HeapDelete(item);
            break;
        }
        ++appended;
    }
    return appended;
}

int32_t Traffic_GetItem(const TrafficResult* result, uint32_t index, TrafficItemInfo* out) {
    const TrafficItem* item = result && index < result->items.Count() ? result->items.GetAt(index) : nullptr;
    if (item == nullptr || out == nullptr) return 0;
    out->value1 = item->value1;
    out->value2 = item->value2;
    out->value3 = item->value3;
    out->value4 = item->value4;
    out->value5 = item->value5;
    out->kind = item->kind;
    out->linkCount = item->linkCount;
    out->text = item->text.text;
    return 1;
}

int32_t Traffic_GetLink(int32_t handle, uint32_t item, uint32_t link, int32_t* second, int32_t* first) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const auto* result = registry ? dynamic_cast<TrafficResult*>(registry->GetQueue(handle)) : nullptr;
    if (result == nullptr || item >= result->items.Count()) return 0;
    const TrafficItem* row = result->items.GetAt(item);
    // Both counts are tested because linkCount is the number the message gave, while the list
    // holds the links that were stored.
    if (row == nullptr || link >= row->linkCount || link >= row->links.Count()) return 0;
    const TrafficLinkRef* ref = row->links.GetAt(link);
    if (second) *second = ref->second;
    if (first) *first = ref->first;
    return 1;
}
