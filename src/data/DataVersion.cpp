#include "data/DataVersion.h"

#include <cstring>

#include "config/DataSetInfo.h"
#include "dqorutil/CNarrowString.h"

namespace {

constexpr char16_t kDot = u'.';
constexpr int32_t kNoNumber = -1;
constexpr int32_t kNotComparable = 0;
constexpr int32_t kEmptyText = 1;

// The slots of a record one text fills, in the order of its parts.
struct Slots {
    const int* indexes;
    int count;
};

constexpr int kProductSlots[] = {0, 1, 2, 3};
constexpr int kFormatSlots[] = {4};
constexpr int kVersionSlots[] = {5, 6, 8, 9};
constexpr int kGridDataSlots[] = {0, 1, 2, 3, 5};
constexpr int kGridTextParts[] = {0, 1, 2, 3, 5};
constexpr int kEqualsParts[] = {0, 2, 3, 4, 5, 6};
constexpr int kMatchesParts[] = {0, 1, 2, 3, 4, 5};

// Fills the slots with the non-empty "."-parts of the text (cut to kMaxTextBytes) until either runs
// out; empty parts between adjacent dots are skipped.
void SplitInto(DataVersionInfo& record, const char* text, Slots slots) {
    if (text == nullptr) return;
    size_t length = strnlen(text, DataVersion::kMaxTextBytes);
    size_t at = 0;
    for (int slot = 0; slot < slots.count && at < length;) {
        size_t end = at;
        while (end < length && text[end] != '.')
            ++end;
        if (end > at) record.parts[slots.indexes[slot++]].AssignNarrow(text + at, int32_t(end - at));
        at = end + 1;
    }
}

void Reset(DataVersionInfo& record) {
    for (CWideString& part : record.parts)
        part.Release();
}

template <size_t K>
bool SameParts(const DataVersionInfo& a, const DataVersionInfo& b, const int (&parts)[K]) {
    for (int i : parts)
        if (!a.parts[i].Equals(b.parts[i])) return false;
    return true;
}

// The decimal value of the leading digits of text[from, end); 0 without digits. Saturates.
int64_t LeadingNumber(const char16_t* text, uint32_t from, uint32_t end) {
    int64_t value = 0;
    for (uint32_t i = from; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (value < INT32_MAX) value = value * 10 + (text[i] - u'0');
    return value < INT32_MAX ? value : INT32_MAX;
}

// The number at *position up to the next dot (kNoNumber for an empty part); the position moves past
// that dot, also after an empty part: a position that stayed would compare "6." with "6." for ever.
int64_t NextNumber(const CWideString& text, uint32_t* position) {
    uint32_t length = text.GetLength();
    if (length == 0) return kNoNumber;
    const char16_t* units = text.GetBuffer();
    uint32_t from = *position;
    uint32_t end = from;
    while (end < length && units[end] != kDot)
        ++end;
    if (from <= length) *position = end + 1;
    if (from >= end) return kNoNumber;
    return LeadingNumber(units, from, end);
}

int32_t Clamp(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

} // namespace

void DataVersion::Build(DataVersionInfo& record, const char* productName, const char* dataFormat,
                        const char* dataVersion) {
    Reset(record);
    SplitInto(record, productName, {kProductSlots, 4});
    SplitInto(record, dataFormat, {kFormatSlots, 1});
    SplitInto(record, dataVersion, {kVersionSlots, 4});
}

void DataVersion::BuildFromGridData(DataVersionInfo& record, const char* gridData, const char* dataFormat) {
    Reset(record);
    SplitInto(record, gridData, {kGridDataSlots, 5});
    SplitInto(record, dataFormat, {kFormatSlots, 1});
}

void DataVersion::GetCurrent(DataVersionInfo& record) {
    // Empty unless the installed data's format is the program's.
    CNarrowString product = DataSetInfo::GetActiveVersionField(DataSetInfo::kProductName);
    CNarrowString format = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataFormat);
    CNarrowString version = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    Build(record, product.GetBuffer(), format.GetBuffer(), version.GetBuffer());
}

bool DataVersion::Equals(const DataVersionInfo& a, const DataVersionInfo& b) {
    return SameParts(a, b, kEqualsParts);
}

bool DataVersion::Matches(const DataVersionInfo& a, const DataVersionInfo& b) {
    return SameParts(a, b, kMatchesParts);
}

void DataVersion::GridDataText(const DataVersionInfo& record, CWideString& out) {
    out.Release();
    bool first = true;
    for (int i : kGridTextParts) {
        if (!first) out.Append(u".");
        out.Append(record.parts[i]);
        first = false;
    }
}

int32_t DataVersion::Compare(const CWideString& a, const CWideString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return kEmptyText;
    uint32_t pa = 0;
    uint32_t pb = 0;
    bool first = true;
    for (;;) {
        if (pb > b.GetLength()) return 0;
        int64_t difference = NextNumber(a, &pa) - NextNumber(b, &pb);
        if (difference != 0) return first ? kNotComparable : Clamp(difference);
        first = false;
        if (pa > a.GetLength()) return 0;
    }
}

int32_t VendorCodeToEnum(const CWideString& code) {
    struct Vendor {
        const char16_t* code;
        int32_t value;
    };
    static constexpr Vendor kVendors[] = {
        {u"GRD_QOR", DataVendor::kOwn},      {u"GRD_NAVTEQ", DataVendor::kNavteq},
        {u"GRD_NT", DataVendor::kNavteq},    {u"GRD_TELEATLAS", DataVendor::kTeleAtlas},
        {u"GRD_TA", DataVendor::kTeleAtlas}, {u"GRD_AND", DataVendor::kAnd},
        {u"GRD_MMI", DataVendor::kMmi},
    };
    for (const Vendor& vendor : kVendors) {
        CWideString known;
        known.Assign(vendor.code);
        if (code.GetLength() == known.GetLength() && code.Compare(known, true) == 0) return vendor.value;
    }
    return DataVendor::kUnknown;
}
