#include "dqorutil/CUrl.h"

#include <atomic>
#include <limits>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr char16_t kSchemeSeparator[] = u"://";
constexpr int32_t kSchemeSeparatorChars = 3;
constexpr char16_t kPathStart[] = u"/";
constexpr char16_t kPortSeparator[] = u":";
constexpr char16_t kQueryStart[] = u"?";
constexpr int32_t kDecimalBase = 10;

std::atomic<bool> g_portListChecked{false};

// Only the first address object of the run asks for the port list to be filled.
void CheckPortListOnce() {
    if (g_portListChecked.exchange(true, std::memory_order_acq_rel)) return;
    CDynArray<uint32_t>* ports = GetTcpPortList();
    if (ports == nullptr || ports->Count() != 0) return;
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventFillPortList, nullptr);
}

// The decimal digits at the start of text; 0 when there are none or when they do not fit a port
// number's type.
int32_t LeadingNumber(const char16_t* text) {
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * kDecimalBase + (*text - u'0');
        if (value > std::numeric_limits<int32_t>::max()) return 0;
    }
    return int32_t(value);
}

} // namespace

CUrl::CUrl() {
    CheckPortListOnce();
}

void CUrl::ResetPortListCheckForTesting() {
    g_portListChecked.store(false, std::memory_order_release);
}

void CUrl::Clear() {
    scheme.Assign(u"");
    host.Assign(u"");
    path.Assign(u"");
    query.Assign(u"");
    port = 0;
    parsed = 0;
}

void CUrl::Parse(const CWideString& address) {
    const int32_t length = int32_t(address.GetLength());
    int32_t hostStart = address.Find(kSchemeSeparator);
    if (hostStart >= 0) {
        hostStart += kSchemeSeparatorChars;
        scheme = address.Mid(0, hostStart);
    } else {
        hostStart = 0;
    }

    int32_t pathStart = address.Find(kPathStart, hostStart);
    if (pathStart < 0) pathStart = length;
    host = address.Mid(hostStart, pathStart - hostStart);

    int32_t colon = host.Find(kPortSeparator);
    if (colon >= 0) {
        port = LeadingNumber(host.GetBuffer() + colon + 1);
        host.SetLength(colon);
    }

    // Without a path a "?" stays in the host: the query is only looked for from the path on.
    int32_t queryStart = pathStart < length ? address.Find(kQueryStart, pathStart) : -1;
    if (queryStart < 0) {
        if (pathStart < length) path = address.Mid(pathStart);
    } else {
        path = address.Mid(pathStart, queryStart - pathStart);
        query = address.Mid(queryStart);
    }
    parsed = 1;
}

CWideString& CUrl::GetUrl(CWideString& out) const {
    out = scheme;
    out.Append(host);
    if (port > 0) {
        out.Append(kPortSeparator);
        out.Append(CWideString::FromInt(port));
    }
    out.Append(path);
    out.Append(query);
    return out;
}
