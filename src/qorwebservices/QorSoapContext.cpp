#include "qorwebservices/QorSoapContext.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "qorwebservices/QorNamespaces.h"

namespace {

constexpr char kDtdGuardId[] = "qor-dtd-guard";
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// The runtime's time-outs count microseconds when negative, seconds when positive.
constexpr int64_t kLongestMicrosecondTimeout = 2000LL * kMicrosecondsPerSecond;

// Where the declaration scan stands across the received blocks: "<!" may be split between two of them.
enum class Scan { Text, Open, Bang };
// Where the attribute count stands: outside a tag, just after "<", inside a start tag, inside one
// of its quoted values.
enum class Tag { Outside, Open, Inside, Quoted };

using Clock = std::chrono::steady_clock;

struct DtdGuard {
    Scan scan = Scan::Text;
    Tag tag = Tag::Outside;
    char quote = 0;
    unsigned attributes = 0;
    int (*chained)(struct soap*, const char*, size_t) = nullptr;
    int (*chainedInit)(struct soap*) = nullptr;
    // The exchange's deadline, and the runtime's transport it shortens the waits of.
    int exchangeSeconds = kSoapDefaultExchangeSeconds;
    bool armed = false;
    bool passed = false;
    Clock::time_point deadline;
    SOAP_SOCKET (*open)(struct soap*, const char*, const char*, int) = nullptr;
    size_t (*recv)(struct soap*, char*, size_t) = nullptr;
    int (*send)(struct soap*, const char*, size_t) = nullptr;
};

DtdGuard* GuardOf(struct soap* soap) {
    return static_cast<DtdGuard*>(soap_lookup_plugin(soap, kDtdGuardId));
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "<!" opens a comment ("<!-"), a CDATA section ("<![") or a declaration ("<!" and a letter); only
// the last is refused. Bytes of an HTTP header pass here too, where "<!" followed by a letter does
// not occur either.
bool DeclarationAt(DtdGuard& guard, char c) {
    switch (guard.scan) {
    case Scan::Text:
        if (c == '<') guard.scan = Scan::Open;
        break;
    case Scan::Open:
        guard.scan = c == '!' ? Scan::Bang : (c == '<' ? Scan::Open : Scan::Text);
        break;
    case Scan::Bang:
        if (IsLetter(c)) return true;
        guard.scan = c == '<' ? Scan::Open : Scan::Text;
        break;
    }
    return false;
}

// A start tag is "<" and a name; each "=" outside its quoted values is one attribute. Text, end
// tags, comments and processing instructions count nothing.
bool TooManyAttributesAt(DtdGuard& guard, char c) {
    switch (guard.tag) {
    case Tag::Outside:
        if (c == '<') guard.tag = Tag::Open;
        break;
    case Tag::Open:
        guard.attributes = 0;
        guard.tag = IsLetter(c) || c == '_' || c == ':' ? Tag::Inside : (c == '<' ? Tag::Open : Tag::Outside);
        break;
    case Tag::Inside:
        if (c == '"' || c == '\'') {
            guard.quote = c;
            guard.tag = Tag::Quoted;
        } else if (c == '>') {
            guard.tag = Tag::Outside;
        } else if (c == '=') {
            return ++guard.attributes > kSoapMaxAttributes;
        }
        break;
    case Tag::Quoted:
        if (c == guard.quote) guard.tag = Tag::Inside;
        break;
    }
    return false;
}

int ScanReceived(struct soap* soap, const char* bytes, size_t length) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return SOAP_OK;
    for (size_t i = 0; i < length; ++i) {
        if (DeclarationAt(*guard, bytes[i])) return soap->error = kSoapDtdRefused;
        if (TooManyAttributesAt(*guard, bytes[i])) return soap->error = kSoapAttributesRefused;
    }
    return guard->chained ? guard->chained(soap, bytes, length) : SOAP_OK;
}

// Each message starts the scan afresh.
int StartScan(struct soap* soap) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return SOAP_OK;
    guard->scan = Scan::Text;
    guard->tag = Tag::Outside;
    guard->attributes = 0;
    return guard->chainedInit ? guard->chainedInit(soap) : SOAP_OK;
}

// Microseconds left of the exchange; 0 once it has passed (and marked so).
int64_t Remaining(DtdGuard& guard) {
    const int64_t left =
        std::chrono::duration_cast<std::chrono::microseconds>(guard.deadline - Clock::now()).count();
    if (left > 0) return left;
    guard.passed = true;
    return 0;
}

// The runtime's time-out no longer than what is left (at least a microsecond).
int Shortened(int timeout, int64_t left) {
    const int64_t current = timeout > 0   ? int64_t(timeout) * kMicrosecondsPerSecond
                            : timeout < 0 ? -int64_t(timeout)
                                          : INT64_MAX;
    if (current <= left) return timeout;
    if (left > kLongestMicrosecondTimeout) return int(left / kMicrosecondsPerSecond);
    return -int(std::max<int64_t>(left, 1));
}

// While armed, every wait of the transport ends by the deadline: the time-out it waits with is cut to
// what is left, and past the deadline nothing more is waited for.
SOAP_SOCKET OpenWithin(struct soap* soap, const char* endpoint, const char* host, int port) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr || guard->open == nullptr) return SOAP_INVALID_SOCKET;
    if (!guard->armed) return guard->open(soap, endpoint, host, port);
    const int64_t left = Remaining(*guard);
    if (left == 0) return soap->error = SOAP_TCP_ERROR, SOAP_INVALID_SOCKET;
    const int connect = soap->connect_timeout, receive = soap->recv_timeout, send = soap->send_timeout;
    soap->connect_timeout = Shortened(connect, left);
    // The runtime makes the socket non-blocking only when it has a send or receive time-out, and only
    // a non-blocking socket lets a wait be cut short.
    if (receive == 0 && send == 0) soap->recv_timeout = soap->send_timeout = Shortened(0, left);
    const SOAP_SOCKET socket = guard->open(soap, endpoint, host, port);
    soap->connect_timeout = connect;
    soap->recv_timeout = receive;
    soap->send_timeout = send;
    return socket;
}

size_t ReceiveWithin(struct soap* soap, char* bytes, size_t length) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr || guard->recv == nullptr) return 0;
    if (!guard->armed) return guard->recv(soap, bytes, length);
    const int64_t left = Remaining(*guard);
    if (left == 0) return 0;
    const int timeout = soap->recv_timeout;
    soap->recv_timeout = Shortened(timeout, left);
    const size_t n = guard->recv(soap, bytes, length);
    soap->recv_timeout = timeout;
    if (n == 0) Remaining(*guard);
    return n;
}

int SendWithin(struct soap* soap, const char* bytes, size_t length) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr || guard->send == nullptr) return SOAP_EOF;
    if (!guard->armed) return guard->send(soap, bytes, length);
    const int64_t left = Remaining(*guard);
    if (left == 0) return soap->error = SOAP_EOF;
    const int timeout = soap->send_timeout;
    soap->send_timeout = Shortened(timeout, left);
    const int result = guard->send(soap, bytes, length);
    soap->send_timeout = timeout;
    if (result != SOAP_OK) Remaining(*guard);
    return result;
}

void DeleteGuard(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<DtdGuard*>(plugin->data);
}

int CopyGuard(struct soap*, struct soap_plugin* to, struct soap_plugin* from) {
    to->data = new (std::nothrow) DtdGuard(*static_cast<DtdGuard*>(from->data));
    return to->data ? SOAP_OK : SOAP_EOM;
}

int RegisterGuard(struct soap* soap, struct soap_plugin* plugin, void*) {
    DtdGuard* guard = new (std::nothrow) DtdGuard;
    if (guard == nullptr) return SOAP_EOM;
    plugin->id = kDtdGuardId;
    plugin->data = guard;
    plugin->fcopy = CopyGuard;
    plugin->fdelete = DeleteGuard;
    guard->chained = soap->fpreparerecv;
    guard->chainedInit = soap->fprepareinitrecv;
    soap->fpreparerecv = ScanReceived;
    soap->fprepareinitrecv = StartScan;
    guard->open = soap->fopen;
    guard->recv = soap->frecv;
    guard->send = soap->fsend;
    soap->fopen = OpenWithin;
    soap->frecv = ReceiveWithin;
    soap->fsend = SendWithin;
    return SOAP_OK;
}

} // namespace

void QorSoap_ApplyLimits(struct soap* soap) {
    soap->maxlevel = kSoapMaxNestingLevels;
    soap->maxoccurs = kSoapMaxOccurs;
    soap->maxlength = kSoapMaxTextBytes;
    soap->recv_maxlength = kSoapMaxMessageBytes;
}

int QorSoap_SetUpContext(struct soap* soap) {
    soap_set_namespaces(soap, namespaces);
    soap_set_imode(soap, SOAP_C_UTFSTRING);
    soap_set_omode(soap, SOAP_C_UTFSTRING);
    soap_clr_imode(soap, SOAP_XML_STRICT | SOAP_IO_KEEPALIVE);
    soap_clr_omode(soap, SOAP_IO_KEEPALIVE);
    QorSoap_ApplyLimits(soap);
    if (GuardOf(soap) != nullptr) return SOAP_OK;
    return soap_register_plugin_arg(soap, RegisterGuard, nullptr);
}

void QorSoap_SetExchangeSeconds(struct soap* soap, int seconds) {
    if (DtdGuard* guard = GuardOf(soap)) guard->exchangeSeconds = seconds;
}

void QorSoap_BeginExchange(struct soap* soap) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return;
    guard->passed = false;
    guard->armed = guard->exchangeSeconds > 0;
    if (guard->armed) guard->deadline = Clock::now() + std::chrono::seconds(guard->exchangeSeconds);
}

int QorSoap_EndExchange(struct soap* soap, int result) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return result;
    const bool passed = guard->armed && guard->passed;
    guard->armed = guard->passed = false;
    if (!passed || result == SOAP_OK) return result;
    return soap_set_receiver_error(soap, "Deadline passed", "The exchange took longer than its deadline",
                                   kSoapDeadlinePassed);
}
