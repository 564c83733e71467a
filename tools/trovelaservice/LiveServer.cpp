/*
 * Serves account holders over framed TCP links on the loopback address and keeps the accounts file
 * they log in with. StartLiveServer builds the shared Server and starts AcceptLoop, which gives
 * each accepted connection a thread running a LiveLink. Run shakes hands, reads messages and
 * passes them to Handle, which takes log-ins and pings at once and the rest after a log-in.
 * Friends, presence and held messages are shared under friendLock, while geocoding, place searches
 * and routing share the data set under dataLock. One link may send on another's socket, so Send
 * has its own lock.
 */
#include "LiveServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/TransportMsgs.h"
#include "TrovelaService.h"
#include "commio/SocketConnection.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/StopRecord.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/PlaceText.h"
#include "link/LinkListCache.h"
#include "msg/FriendMessages.h"
#include "msg/MsgNames.h"
#include "msg/MsgRecords.h"
#include "msg/TripMsg.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qorapp/qorlivemain/live/LiveMessages.h"
#include "qorapp/qorlivemain/live/LiveRoute.h"
#include "dqorutil/GeoMath.h"
#include "grfxengine/DisplaySurface.h"
#include "msg/AmicorMessages.h"
#include "msg/TrafficMessages.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/CTrip.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "region/RegionTables.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

// The accounts file does not store this count, so after a change the stored hashes no longer match
// their passwords.
constexpr uint32_t kPbkdf2Iterations = 100000;
// Both lengths are fixed in the accounts file as hex: 32 digits of salt and 64 of hash.
// LoadLiveAccounts refuses other lengths, so a change here makes existing files unreadable.
constexpr uint32_t kSaltBytes = 16;
constexpr uint32_t kHashBytes = 32;
constexpr int kBacklog = 16;
// How long one poll waits before AcceptLoop goes round again; a waiting connection ends it sooner.
constexpr int kAcceptPollMs = 500;
// What a link may send before its log-in, and after it (a request is a few hundred bytes).
constexpr uint32_t kPreLoginBytes = 1024;
constexpr uint32_t kRequestBytes = 65536;
// As a signed number this is -2147483547 and ids count up from it, so link ids are negative while
// account ids start at 1. Both kinds appear in the destination field of messages without meeting.
constexpr int32_t kFirstLinkId = int32_t(0x80000065u);
// Match Stops: above this many matches the count is -1 and no record goes.
constexpr int32_t kMostMatches = 20;
constexpr int32_t kTooManyMatches = -1;
// Places: the farthest a search reaches and the most one search ranks.
constexpr double kMostMiles = 50.0;
constexpr int32_t kMostPlaces = 500;
// What a link's socket holds of answers its peer has not read: a peer that never reads costs this much.
constexpr int kLinkSendBufferBytes = 65536;
// The answer is built in a stack buffer of this size, which is enough because Geocode gives at
// most 20 records.
constexpr uint32_t kMatchStopsMaxBytes = kMatchStopsHeadBytes + kMostMatches * ServerAddressMatch::kBytes;
// Positions in millionths of a degree, and the bounds of one on the earth.
constexpr double kMicro = 1000000.0;
constexpr int32_t kMostLatitudeMicro = 90000000;
constexpr int32_t kMostLongitudeMicro = 180000000;
// Friend Positions Response: {account, longitude, latitude} per friend.
constexpr uint32_t kPositionRecordBytes = 12;
// A route's answers: the summary, the maneuvers and, for a trip's request, its picture.
constexpr int32_t kRouteAnswersWithImage = 3;
constexpr int32_t kRouteAnswersGuidance = 2;
// Without a route the summary is the one answer, and it counts itself.
constexpr int32_t kRouteNoRoute = 1;
// The picture: the route's box with this share of margin, the line this many pixels either side.
constexpr double kImageMargin = 0.1;
constexpr int32_t kRoutePen = 1;
constexpr uint32_t kRouteColour = 0x2050D0;
// Traffic: the locations within this much of an asked point, and the pattern of their codes (mod 4: 0
// both directions over it and the next, 1 one way, else nothing).
constexpr double kTrafficReachMetres = 500.0;
constexpr uint32_t kTrafficPattern = 4;
constexpr int32_t kEventBothWays = 101; // stationary traffic
constexpr int32_t kEventOneWay = 108;   // queuing traffic
// Messages held for an account not logged in.
constexpr size_t kMostHeldMessages = 50;
// Friend Invitation Response {header, value, the invitation's number}; 7 accepts.
constexpr uint32_t kFriendInvitationResponseBytesServer = 24;
constexpr int32_t kInvitationAccepted = 7;

// The digits are lower case because FromHex reads no others: 0x1F becomes "1f".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Takes exactly two lower-case digits per byte. The second digit shifts the first one up, so "1f"
// goes through 0x01 to 0x1F. After a bad digit *out is partly filled and the caller must drop it.
bool FromHex(const std::string& text, size_t bytes, std::vector<uint8_t>* out) {
    if (text.size() != 2 * bytes) return false;
    out->assign(bytes, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        (*out)[i / 2] = uint8_t((*out)[i / 2] << 4 | v);
    }
    return true;
}

// PBKDF2 with HMAC-SHA256 over the password's bytes. The same password and salt give the same
// hash, which lets CheckLiveAccount compare without a stored password. False when the library
// fails, and the hash must not be used then.
bool Derive(const std::string& password, const std::vector<uint8_t>& salt, std::vector<uint8_t>* hash) {
    hash->assign(kHashBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()),
                             int(kPbkdf2Iterations), EVP_sha256(), int(kHashBytes), hash->data()) == 1;
}

// A name is one word of the space-separated accounts file, so a blank would split its line. The
// limit is 31 bytes, not letters. Where char is signed, the bytes of a non-ASCII letter are
// negative and are refused too.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 31) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c != 0x7F; });
}

} // namespace

namespace {

// The pointer goes into the vector, so it holds while the vector is unchanged. Names are compared
// byte for byte, upper and lower case being different.
const LiveAccount* AccountNamed(const std::vector<LiveAccount>& accounts, const std::string& name) {
    for (const LiveAccount& a : accounts)
        if (a.name == name) return &a;
    return nullptr;
}

// "yyyy-mm-dd" and "hh:mm" as the friend rows carry them: ddmmyy and hhmmss.
bool ParseExpiry(const std::string& date, const std::string& time, int32_t* packedDate, int32_t* packedTime) {
    // The %c catches leftovers: a good date converts three fields, and a fourth means that more
    // text follows. "2031-05-09" packs to 90531 and "14:05" to 140500. The day is checked against
    // 31 whatever the month.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3 || y < 2000 || y > 2080 || mo < 1 ||
        mo > 12 || d < 1 || d > 31)
        return false;
    if (std::sscanf(time.c_str(), "%2d:%2d%c", &h, &mi, &tail) != 2 || h < 0 || h > 23 || mi < 0 || mi > 59)
        return false;
    *packedDate = d * 10000 + mo * 100 + y % 100;
    *packedTime = h * 10000 + mi * 100;
    return true;
}

// A friend line of the accounts file; false when it is none or names no account.
bool ReadFriendLine(const std::string& line, const std::vector<LiveAccount>& accounts, LiveFriendBook* book) {
    std::istringstream words(line);
    std::string kind, a, b, c, d, rest;
    // The first word picks the form, and the second is the owning account in all four of them, so
    // the owner is looked up once here.
    if (!(words >> kind >> a >> b)) return false;
    const LiveAccount* owner = AccountNamed(accounts, a);
    if (owner == nullptr) return false;
    if (kind == "friends") {
        // An account cannot be its own friend. The pair is stored once, in the order of the line,
        // so readers such as Friends test both sides.
        const LiveAccount* other = AccountNamed(accounts, b);
        if (other == nullptr || other == owner || (words >> rest)) return false;
        book->pairs.emplace_back(owner->id, other->id);
        return true;
    }
    if (kind == "webfriend") {
        LiveFriendBook::WebFriend w;
        w.owner = owner->id;
        w.name = b;
        // The id is the web friend's place among these lines, counted from kFirstWebFriendId: the
        // third gets that value plus 2. OnUserMessage tells web friends from accounts by this
        // range.
        w.id = kFirstWebFriendId + int32_t(book->web.size());
        if (!ValidName(b) || !(words >> c >> d) || (words >> rest) || !ParseExpiry(c, d, &w.expiryDate, &w.expiryTime))
            return false;
        book->web.push_back(w);
        return true;
    }
    if (kind == "text") {
        LiveFriendBook::ServiceText t;
        t.account = owner->id;
        // Title and body may hold blanks, so the line is read again with std::quoted, past the two
        // words already known. The title may be empty, the body may not.
        std::istringstream quoted(line);
        std::string skip;
        if (!(quoted >> skip >> skip >> std::quoted(t.title) >> std::quoted(t.body)) || t.body.empty()) return false;
        for (std::string button; quoted >> button;) {
            // A button is one word of number, colon and label: 7:Accept gives 7 and "Accept". The
            // number must end exactly at the first colon, so 7x:Accept is refused, and a label
            // cannot hold a blank.
            const size_t colon = button.find(':');
            char* end = nullptr;
            const long value = colon == std::string::npos ? 0 : std::strtol(button.c_str(), &end, 10);
            if (colon == std::string::npos || end != button.c_str() + colon) return false;
            t.buttons.emplace_back(int32_t(value), button.substr(colon + 1));
        }
        book->texts.push_back(t);
        return true;
    }
    if (kind == "position") {
        double lat = 0, lon = 0;
        char tail = 0;
        // The point must be one word: a further word, or a character after the second number,
        // fails the line. Degrees are stored in millionths, 52.5 as 52500000.
        if ((words >> rest) || std::sscanf(b.c_str(), "%lf,%lf%c", &lat, &lon, &tail) != 2 || std::fabs(lat) > 90 ||
            std::fabs(lon) > 180)
            return false;
        book->positions.push_back({owner->id, int32_t(std::lround(lat * 1e6)), int32_t(std::lround(lon * 1e6))});
        return true;
    }
    return false;
}

} // namespace

bool LoadLiveAccounts(const std::string& path, std::vector<LiveAccount>* accounts, std::string* error,
                      LiveFriendBook* friends) {
    // Emptied first and filled as lines are read, so after a failure it may hold part of the file.
    // *friends is set only on success, and the pointer may be null.
    accounts->clear();
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    LiveFriendBook book;
    std::vector<std::pair<int, std::string>> friendLines;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A line is passed over when it has no characters or begins with #. One made of blanks
        // fails as a bad account line.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind, salt, hash, rest;
        LiveAccount a;
        // Other kinds are put aside with their line number, so that the second pass can still
        // report where an error stands.
        if ((words >> kind) && kind != "account") {
            friendLines.emplace_back(number, line);
            continue;
        }
        if (!(words >> a.name >> salt >> hash) || (words >> rest) || !ValidName(a.name) ||
            !FromHex(salt, kSaltBytes, &a.salt) || !FromHex(hash, kHashBytes, &a.hash)) {
            *error = path + ":" + std::to_string(number) + ": not \"account <name> <salt> <hash>\"";
            return false;
        }
        // An account's id is its place among the account lines, from 1. AccountName indexes by it,
        // so the order of the vector must not change later.
        a.id = int32_t(accounts->size()) + 1;
        accounts->push_back(a);
    }
    // Friend lines name accounts, which may come later in the file.
    for (const auto& [number, text] : friendLines) {
        if (!ReadFriendLine(text, *accounts, &book)) {
            *error = path + ":" + std::to_string(number) +
                     ": not \"friends <a> <b>\", \"webfriend <a> <name> <yyyy-mm-dd> <hh:mm>\" nor \"position <a> "
                     "<lat,lon>\" over known accounts";
            return false;
        }
        // Kept as read, so that AddLiveAccount can write the friend lines back unchanged.
        book.lines.push_back(text);
    }
    if (friends) *friends = std::move(book);
    return true;
}

// Adds an account, or gives an existing one a new password, by rewriting the whole file from what
// LoadLiveAccounts read. Account lines come first, then the friend lines; blank lines and # lines
// are not carried over. *error is set on each path that returns false.
bool AddLiveAccount(const std::string& path, const std::string& name, const std::string& password,
                    std::string* error) {
    if (!ValidName(name)) {
        *error = "an account name is 1 to 31 characters without blanks";
        return false;
    }
    std::vector<LiveAccount> accounts;
    LiveFriendBook friends;
    // A file that does not exist yet counts as an empty list. One that does not load stops the
    // call here, so it is not overwritten.
    if (std::filesystem::exists(path) && !LoadLiveAccounts(path, &accounts, error, &friends)) return false;
    LiveAccount account;
    account.name = name;
    account.salt.assign(kSaltBytes, 0);
    // The salt is drawn anew for each call, so two accounts with the same password get different
    // hashes.
    if (RAND_bytes(account.salt.data(), int(kSaltBytes)) != 1 || !Derive(password, account.salt, &account.hash)) {
        *error = "no key derivation";
        return false;
    }
    // An account of the same name is replaced where it stands and a new one goes to the end. Ids
    // are places in the file, so in both cases the other accounts keep theirs.
    auto same = std::find_if(accounts.begin(), accounts.end(), [&](const LiveAccount& a) { return a.name == name; });
    if (same != accounts.end())
        *same = account;
    else
        accounts.push_back(account);
    // Written beside the file and renamed over it, readable by its owner alone from its first byte.
    const std::string temporary = path + ".new";
    // The mode given to open counts only when the file is created. The fchmod covers a ".new" file
    // left behind with wider rights, and it runs before the first byte is written.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        if (fd >= 0) close(fd);
        *error = "cannot write " + temporary;
        return false;
    }
    std::string text;
    for (const LiveAccount& a : accounts)
        text += "account " + a.name + " " + Hex(a.salt) + " " + Hex(a.hash) + "\n";
    for (const std::string& line : friends.lines)
        text += line + "\n";
    // A short write counts as a failure. The fsync comes before the rename, so that the real name
    // does not come to stand for contents that have not reached the disk.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    close(fd);
    // The rename replaces the old file in one step, so a reader finds either the old list or the
    // new one. When it fails, the old file stays and the temporary one is removed.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Gives 0 for a match, otherwise the code that OnLogin sends in its refusal. *accountId is written
// only on success, and the pointer may be null.
int32_t CheckLiveAccount(const std::vector<LiveAccount>& accounts, const std::string& name,
                         const std::string& password, int32_t* accountId) {
    const LiveAccount* found = nullptr;
    for (const LiveAccount& a : accounts)
        if (a.name == name) found = &a;
    // An unknown name costs the same derivation, so that the time taken tells no one which names exist.
    static const std::vector<uint8_t> kNoSalt(kSaltBytes, 0);
    std::vector<uint8_t> hash;
    const bool derived = Derive(password, found ? found->salt : kNoSalt, &hash);
    if (found == nullptr) return kLiveErrorNoAccount;
    // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads 32 bytes of
    // the stored hash, a length FromHex has made sure of while loading.
    if (!derived || CRYPTO_memcmp(hash.data(), found->hash.data(), kHashBytes) != 0) return kLiveErrorWrongPassword;
    if (accountId) *accountId = found->id;
    return 0;
}

namespace {

// What the data set answers with: the geocoder's sources and the places, read under the state's lock.
struct LiveData {
    // sources holds pointers to tables, lists and parts of the data set, so a LiveData must stay
    // where it was built; Server keeps it behind a unique_ptr. lists takes its registry from data,
    // which is declared earlier and so is bound first.
    explicit LiveData(ServicePlaces& places)
        : data(ServicePlacesData(places)), manager(ServicePlacesManager(places)), lists(&data.Registry()) {
        tables.Load(region::RegionSettings::FromConfigStore());
        sources.registry = &data.Registry();
        sources.links = {&data.Indexes(), &data.Manager(), &tables};
        sources.names.tables = &tables;
        sources.names.lists = &lists;
    }
    ToolDataSet& data;
    POISetManager& manager;
    region::RegionTables tables;
    LinkListCache lists;
    GeoPlaceSources sources;
};

// What one account keeps about one of its friends.
struct FriendPair {
    // The kFriendBlocked and kFriendAlertOnline bits; OnFriendOptions masks out the others.
    int32_t relation = 0;
    // The account's own name for the friend. KeptPair starts it as the friend's account name.
    std::string alias;
};

// One friend of an account as the friend answers list it.
struct FriendView {
    int32_t id = 0;
    int32_t relation = 0;
    int32_t presence = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    // Stays -1 for accounts and pending invitees; web friends bring a date and a time.
    int32_t expiryDate = -1;
    int32_t expiryTime = -1;
    std::string name;
    std::string alias;
};

class LiveLink;

// State shared by the link threads. state, accounts and data are set before the accept thread
// starts and not replaced afterwards, so these fields are read without friendLock. What the links
// change among the friends stays in memory; nothing here writes it back to the accounts file.
struct Server {
    ServiceState* state = nullptr;
    std::vector<LiveAccount> accounts;
    // The friends, what each account changed of them, who is logged in and visible: under friendLock.
    std::mutex friendLock;
    LiveFriendBook friends;
    // Keyed {account, friend} and separate for the two directions: what account 3 keeps about 5 is
    // under {3, 5}, and what 5 keeps about 3 is under {5, 3}.
    std::map<std::pair<int32_t, int32_t>, FriendPair> pairs;
    // How many logged-in links an account has, since it may be on several at once. The entry stays
    // with a count of 0 after the last one closes, so readers must look at the number and not just
    // for the key.
    std::map<int32_t, int> online;
    // The logged-in links of each account, for the answers one account's request owes another's.
    std::multimap<int32_t, LiveLink*> accountLinks;
    // An account without an entry is visible. The setting belongs to the account, not to a link,
    // and outlasts a log-out.
    std::map<int32_t, bool> hidden;
    // Messages for the driver held for an account not logged in, given at its next log-in.
    std::map<int32_t, std::vector<std::vector<uint8_t>>> held;
    // Invitations not answered yet: the inviter lists the invitee as pending.
    struct Invitation {
        int32_t inviter = 0;
        int32_t invitee = 0;
        int32_t number = 0;
    };
    std::vector<Invitation> invitations;
    // Counts up for the life of the process and is not set back when an invitation ends, so a late
    // answer does not hit a newer invitation.
    int32_t nextInvitation = 1;
    // Null when the service has no places. Address and place requests then get answers with a
    // count of 0.
    std::unique_ptr<LiveData> data;
    int listener = -1;
    int port = 0;
    // Links open now; AcceptLoop holds it against kMostLiveLinks.
    std::atomic<int> links{0};
    std::atomic<int32_t> nextId{kFirstLinkId};
    std::mutex logLock;

    // The format is argument 3 for the printf check, because the hidden this counts as the first.
    void Log(int32_t link, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// The text is formatted before logLock is taken, so threads wait for one another only while a line
// is written. It is cut at 511 bytes. Callers may hold friendLock, so nothing done under logLock
// may ask for that lock.
void Server::Log(int32_t link, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(logLock);
    std::fprintf(state->log, "live: link 0x%08X %s\n", unsigned(link), text);
    std::fflush(state->log);
}

constexpr int32_t kPresenceOnline = 1;
// Delete Friend Req {header, friend id, web-user byte, padding}; its answer {header, friend id}.
constexpr uint32_t kDeleteFriendRequestBytes = 24;
constexpr uint32_t kDeleteFriendResponseBytes = 20;
constexpr int32_t kPresenceWebUser = 2;

void PutValue(std::vector<uint8_t>& out, int32_t value) {
    // Kept as an offset and not a pointer, because resize may move the bytes.
    const size_t at = out.size();
    out.resize(at + 4);
    msgwire::PutI32(out.data() + at, value);
}

// A counted text; the longest a friend answer carries is an account name or an alias of 318 bytes.
void PutWireText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t at = out.size();
    out.resize(at + 2);
    // The count includes the closing zero: "Ann" goes out as the count 4, three letters and a
    // zero, six bytes in all. An empty text is a count of 0 with nothing after it, not even the
    // zero.
    const uint16_t count = text.empty() ? 0 : uint16_t(text.size() + 1);
    msgwire::PutU16(out.data() + at, count);
    if (count == 0) return;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string NameOf(uint32_t id) {
    char name[64];
    MsgIdToName(id, name, sizeof name);
    return name;
}

std::string Narrow(const MsgString& field) {
    return WideToUtf8Text(field.text.GetBuffer());
}

// Copies at most kept bytes of text into the field, cut on a character boundary, zero filled.
template <size_t N> void PutText(char (&field)[N], const std::string& text, uint32_t kept) {
    std::memset(field, 0, N);
    size_t n = std::min<size_t>(text.size(), kept);
    // text[n] is the first byte dropped. While it continues a UTF-8 character, the cut moves back
    // to that character's start: "Zoë" is 5A 6F C3 AB, so with kept 3 the cut falls before AB,
    // moves to C3 and leaves "Zo". kept must not exceed N, and the field ends in a zero only when
    // it is smaller.
    if (n < text.size())
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
}

// The server's end of one link.
class LiveLink {
public:
    // The channel takes the socket here, and Run closes it through the channel at its end.
    LiveLink(Server& server, int socket, int32_t id) : m_server(server), m_id(id) { m_channel.Attach(socket); }

    // Runs the link from handshake to close on its own thread. The assigned id goes out first,
    // then the compression value 0, and reading starts once both are sent.
    void Run() {
        UserIdsMsg ids;
        ids.assignedId = m_id;
        ids.header.destination = m_id;
        GenericDataMsg compression;
        compression.header.destination = m_id;
        compression.dataId = kGenericDataCompression;
        compression.value = 0;
        uint8_t bytes[kUserIdsBytes];
        uint8_t data[kGenericDataBytes];
        if (!Send(bytes, ids.Write(bytes, sizeof bytes)) || !Send(data, compression.Write(data, sizeof data))) {
            m_server.Log(m_id, "handshake not taken");
            return;
        }
        m_server.Log(m_id, "opened");
        while (!m_ended) {
            // Set again in each round, because a log-in handled in the round before raises the
            // limit.
            m_channel.SetMessageLimit(m_account ? kRequestBytes : kPreLoginBytes);
            uint8_t* message = nullptr;
            uint32_t length = 0, header = 0, frames = 0;
            const int r = m_channel.ReadFrame(&message, &length, &header, &frames);
            // The message is freed right after Handle, so a handler that wants to keep or relay it
            // must copy it, as OnUserMessage does.
            if (r == kFrameComplete) Handle(message, length);
            ProgramFree(message);
            // No message came, so the loop goes round again, which also notices an m_ended set by
            // a failed Send from another thread.
            if (r == kFrameNone) continue;
            if (r < 0) {
                m_server.Log(m_id, "closed (%d)", r);
                break;
            }
        }
        if (m_ended) m_server.Log(m_id, "closed: the peer takes nothing");
        if (m_account) {
            // Other threads reach this object through accountLinks and send to it while they hold
            // friendLock. Once the entry is removed under the same lock, none of them is still
            // sending and none can start, so the channel may close and the object may go.
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            --m_server.online[m_account];
            auto [first, last] = m_server.accountLinks.equal_range(m_account);
            // The account may have further links, so the entry that points here is searched for.
            // Erasing by key would cut the others off from their messages.
            for (auto at = first; at != last; ++at)
                if (at->second == this) {
                    m_server.accountLinks.erase(at);
                    break;
                }
        }
        m_channel.Close();
    }

    int32_t Id() const { return m_id; }

    // Any thread: the link's own and, under the friend lock, the one answering another account.
    bool Send(const uint8_t* message, uint32_t length) {
        // One message at a time, since two threads sending together could mix their frames. This
        // lock may be taken while friendLock is held, so code holding it must not ask for
        // friendLock.
        std::lock_guard<std::mutex> guard(m_sendLock);
        uint32_t frames = 0;
        // Callers pass the result of a Write straight in, and a length of 0 is treated like a
        // failed send. Run then leaves its loop at the next test of m_ended.
        if (length == 0 || m_channel.SendMessage(message, length, nullptr, 0, &frames) <= 0) {
            m_ended = true;
            return false;
        }
        return true;
    }

private:

    // Sorts a message by its id in two steps: the first switch is open to a link without an
    // account, the second is not. Here only the header is known to be complete, so handlers check
    // the length of the body themselves.
    void Handle(uint8_t* message, uint32_t length) {
        if (length < kMsgHeaderBytes) {
            m_server.Log(m_id, "short message of %u bytes", unsigned(length));
            return;
        }
        const uint32_t id = MsgId(message);
        // Byte 12 of the header asks for an acknowledgement. It goes out before the id is looked
        // at, so it tells the peer that the message arrived, not that it was served; one ignored
        // for want of a log-in is acknowledged too.
        if (message[12] != kAckNone) {
            WordMsg ack = MakeAckMsg(message[12], m_id);
            uint8_t bytes[kAckBytes];
            Send(bytes, ack.Write(bytes, sizeof bytes));
        }
        switch (id) {
        case MSG_ID_Login:
        case MSG_ID_LoginExt:
            return OnLogin(message, length);
        case MSG_ID_Ping:
            return OnPing(message, length);
        default:
            break;
        }
        if (m_account == 0) {
            m_server.Log(m_id, "%s ignored before a log-in", NameOf(id).c_str());
            return;
        }
        switch (id) {
        case MSG_ID_AskNumCityAddresses:
            return OnCityAddresses(message, length);
        case MSG_ID_CreatePoiList:
            return OnPoiList(message, length);
        case MSG_ID_FriendListRequest:
            return OnFriendList();
        case MSG_ID_FriendStatesRequest:
            return OnFriendStates();
        case MSG_ID_FriendOptionsChangeRequest:
            return OnFriendOptions(message, length);
        case MSG_ID_FriendAliasChangeRequest:
            return OnFriendAlias(message, length);
        case MSG_ID_AmicorVisibilityRequest:
            return OnVisibility(message, length);
        case MSG_ID_DeleteFriendRequest:
            return OnDeleteFriend(message, length);
        case MSG_ID_Position:
            return OnPosition(message, length);
        case MSG_ID_Eta:
            return OnEta(message, length);
        case MSG_ID_Panic:
            return OnPanic(message, length);
        case MSG_ID_RouteRequest:
            return OnRouteRequest(message, length);
        case MSG_ID_TrafficReq:
            return OnTrafficRequest(message, length);
        case MSG_ID_TrafficRadius:
            return OnTrafficRadius(message, length);
        // These share one relay because it decides by the header and passes the body on as it
        // came.
        case MSG_ID_Text:
        case MSG_ID_Trip:
        case MSG_ID_FriendTextMessage:
        case MSG_ID_FriendTrip:
        case MSG_ID_Response:
            return OnUserMessage(message, length);
        case MSG_ID_FriendInvitationOrigination:
            return OnInvitation(message, length);
        case MSG_ID_FriendInvitationResponse:
            return OnInvitationResponse(message, length);
        case MSG_ID_AmicorMsgAck:
            if (length >= kAmicorMsgAckBytes)
                m_server.Log(m_id, "Amicor Msg Ack %d", int(msgwire::GetI32(message + 16)));
            return;
        // Both kinds are logged and get no answer beyond the acknowledgement. The size passed
        // along is the part of the message that has to be present.
        case MSG_ID_NewMon2Mon:
            return OnMonitoring(message, length, kNewMon2MonBytes);
        case MSG_ID_TravTimeReq:
            return OnMonitoring(message, length, kTravTimeReqBytes);
        default:
            m_server.Log(m_id, "%s not served", NameOf(id).c_str());
        }
    }

    // Checks the password, registers the link, confirms, then hands over held messages and service
    // texts. A refusal leaves the link open without an account, so the peer may try again under
    // the smaller message limit. m_account is set here once and used by this link's thread alone,
    // so it needs no lock.
    void OnLogin(const uint8_t* message, uint32_t length) {
        LoginMsg login;
        if (!login.Read(message, length)) {
            m_server.Log(m_id, "log-in that does not read");
            return;
        }
        const std::string name = Narrow(login.loginName);
        if (m_account) {
            m_server.Log(m_id, "log-in of %s ignored: logged in", name.c_str());
            return;
        }
        std::string password = Narrow(login.password);
        int32_t account = 0;
        // A log-in without a name is an anonymous one, which this server serves no one.
        const int32_t code =
            name.empty() ? kLiveErrorAnonymous : CheckLiveAccount(m_server.accounts, name, password, &account);
        // A plain memset of a buffer that is not read again may be optimised away, which
        // OPENSSL_cleanse prevents. It stands before the test of the code, so a refused log-in
        // passes it as well.
        OPENSSL_cleanse(password.data(), password.size());
        if (code != 0) {
            m_server.Log(m_id, "log-in of %s refused %d", name.c_str(), int(code));
            uint8_t refusal[kErrorResponseBytes] = {};
            MsgHeader header(MSG_ID_ErrorResponse, m_id);
            header.Write(refusal);
            msgwire::PutI32(refusal + kErrorCodeOffset, code);
            Send(refusal, sizeof refusal);
            return;
        }
        m_account = account;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            // Registered before the held messages are taken. From here on DeliverTo finds this
            // link and adds nothing more to the held list, so the swap below leaves no message
            // behind.
            ++m_server.online[m_account];
            m_server.accountLinks.emplace(m_account, this);
        }
        m_server.Log(m_id, "log-in of %s account %d", name.c_str(), int(account));
        UserIdsMsg ids;
        // The flag and the account id in the first group are what this message adds to the one
        // sent in the handshake, which sets neither.
        ids.flag = 1;
        ids.assignedId = m_id;
        ids.header.destination = m_id;
        ids.groups[0] = account;
        uint8_t bytes[kUserIdsBytes];
        Send(bytes, ids.Write(bytes, sizeof bytes));
        std::vector<std::vector<uint8_t>> held;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            // Taken out under the lock but sent after it, so a slow peer does not hold up other
            // accounts. When two links of one account log in together, the first to get here
            // receives the messages.
            held.swap(m_server.held[m_account]);
        }
        for (std::vector<uint8_t>& m : held) {
            MsgHeader header;
            header.Read(m.data(), uint32_t(m.size()));
            // A held message could not know which link would fetch it, so the destination is
            // filled in now. The source remains the sender's account.
            header.destination = m_id;
            header.Write(m.data());
            Send(m.data(), uint32_t(m.size()));
        }
        if (!held.empty()) m_server.Log(m_id, "%zu held messages given", held.size());
        GiveServiceTexts();
    }

    // The service's texts for the account, numbered from 1 in file order.
    void GiveServiceTexts() {
        // Read without friendLock, because the texts are not changed after the start.
        const std::vector<LiveFriendBook::ServiceText>& texts = m_server.friends.texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            // The number sent counts the texts of all accounts: when two lines for others come
            // first, this account's first text is number 3.
            if (texts[i].account != m_account) continue;
            std::vector<uint8_t> text(kMsgHeaderBytes);
            MsgHeader header(MSG_ID_Text, m_id);
            header.source = 0;
            header.Write(text.data());
            PutWireText(text, texts[i].title);
            PutWireText(text, texts[i].body);
            PutValue(text, int32_t(i + 1));
            // A button goes out as its value, a zero and its label. No count precedes them, so the
            // end of the message ends the list.
            for (const auto& [value, label] : texts[i].buttons) {
                PutValue(text, value);
                PutValue(text, 0);
                PutWireText(text, label);
            }
            Send(text.data(), uint32_t(text.size()));
            m_server.Log(m_id, "service text %zu given", i + 1);
        }
    }

    // A message for the driver addressed to a friend's account id goes to that account's links with the
    // sender's account as its source (whatever source it claimed); an account not logged in gets at
    // most 50 at its next log-in; one to an account that is no friend is dropped.
    void OnUserMessage(const uint8_t* message, uint32_t length) {
        MsgHeader header;
        header.Read(message, length);
        const std::string name = NameOf(header.id);
        // Service texts go out with source 0, so a Response addressed back to that source has
        // destination 0 and no account to be relayed to.
        if (header.id == MSG_ID_Response && header.destination == 0) {
            // An answer to the service's own text.
            if (length >= kResponseBytes)
                m_server.Log(m_id, "response %s %d %d", AccountName(m_account).c_str(),
                             int(msgwire::GetI32(message + 20)), int(msgwire::GetI32(message + 24)));
            return;
        }
        std::lock_guard<std::mutex> guard(m_server.friendLock);
        // Web friends pass IsFriend but cannot log in, so a message to one would be held and not
        // fetched. A pending invitee does not pass at all. The lock is kept from this test to the
        // delivery, so the friendship cannot end in between.
        if (!IsFriend(header.destination) || header.destination >= kFirstWebFriendId) {
            m_server.Log(m_id, "%s to %d dropped: no friend", name.c_str(), int(header.destination));
            return;
        }
        std::vector<uint8_t> relayed(message, message + length);
        header.source = m_account;
        const int32_t to = header.destination;
        header.Write(relayed.data());
        // Counted under the same lock as the delivery, so the number logged is that of the links
        // tried; 0 means that the message was held.
        const size_t links = m_server.accountLinks.count(to);
        DeliverTo(to, std::move(relayed));
        m_server.Log(m_id, "%s from %d to %d: %zu links%s", name.c_str(), int(m_account), int(to), links,
                     links ? "" : ", held");
    }

    void OnPing(const uint8_t* message, uint32_t length) {
        WordMsg ping;
        if (!ping.Read(message, length)) {
            m_server.Log(m_id, "Ping that does not read");
            return;
        }
        // A reply is never answered, so two ends cannot ping each other for ever.
        m_server.Log(m_id, "Ping %d", int(ping.value));
        if (ping.value != 0) return;
        WordMsg reply = MakePingMsg(m_id);
        reply.value = 1;
        uint8_t bytes[kPingBytes];
        Send(bytes, reply.Write(bytes, sizeof bytes));
    }

    void OnCityAddresses(const uint8_t* message, uint32_t length) {
        CityAddressRequest request;
        if (!request.Read(message, length)) {
            m_server.Log(m_id, "Ask Num City Addresses that does not read");
            return;
        }
        std::vector<ServerAddressMatch> matches;
        int32_t count = 0;
        // Without a data set the count stays 0 and the answer is just its head. The same goes for
        // a count of -1, for which Geocode leaves matches empty.
        if (m_server.data) count = Geocode(request, &matches);
        uint8_t answer[kMatchStopsMaxBytes] = {};
        MsgHeader(MSG_ID_MatchStops, m_id).Write(answer);
        msgwire::PutU32(answer + 16, request.requestNumber);
        msgwire::PutI32(answer + 20, count);
        uint32_t size = kMatchStopsHeadBytes;
        for (const ServerAddressMatch& m : matches) {
            m.Write(answer + size);
            size += ServerAddressMatch::kBytes;
        }
        m_server.Log(m_id, "Ask Num City Addresses %u \"%s\" \"%s\": %d", unsigned(request.requestNumber),
                     Narrow(request.street).c_str(), Narrow(request.place).c_str(), int(count));
        Send(answer, size);
    }

    // Runs one address through a geocoder context of its own, made and deleted under dataLock.
    // Fills *out with a record per match and returns their number, unless there are too many to
    // send.
    int32_t Geocode(CityAddressRequest& request, std::vector<ServerAddressMatch>* out) {
        std::lock_guard<std::mutex> guard(m_server.state->dataLock);
        LiveData& data = *m_server.data;
        GeoContextList* list = Geo_GetContextList();
        const int32_t index = list ? list->Create(data.sources) : GeoContextList::kNoContext;
        GeoContext* context = Geo_GetContext(index);
        // With no list the index is kNoContext, so this one test covers both a missing list and a
        // context that could not be made.
        if (context == nullptr) return 0;
        CWideString place = request.place.text;
        // The place line is split first, because the geocoder takes postcode, town, state and
        // county one by one. The parser's extra field is passed as the county.
        context->parser.Parse(place);
        const CWideString postcode = context->parser.postcode, city = context->parser.place;
        const CWideString state = context->parser.state, county = context->parser.extra;
        int32_t confidence = 0;
        uint32_t flags = 0, extra = 0;
        const int32_t found = Geo_GeocodeAddress(index, postcode.IsEmpty() ? nullptr : postcode.GetBuffer(),
                                                 city.IsEmpty() ? nullptr : city.GetBuffer(), state.GetBuffer(),
                                                 county.GetBuffer(), request.street.text.GetBuffer(), 0, &confidence,
                                                 &flags, &extra, 0);
        int32_t count = found;
        // With 20 found, 20 records go out. With 21 the count is -1 and the loop is skipped, which
        // keeps the answer within its buffer.
        if (found > kMostMatches) {
            count = kTooManyMatches;
        } else {
            for (int32_t i = 0; i < found; ++i) {
                StopRecord stop;
                ResetStopRecord(&stop);
                Geo_GetResultAt(index, i, &stop, false);
                ServerAddressMatch m{};
                PutText(m.address, WideToUtf8Text(stop.Address), ServerAddressMatch::kAddressKept);
                PutText(m.city, WideToUtf8Text(stop.City), ServerAddressMatch::kCityKept);
                PutText(m.state, WideToUtf8Text(stop.State), ServerAddressMatch::kStateKept);
                PutText(m.county, WideToUtf8Text(stop.County), ServerAddressMatch::kCountyKept);
                PutText(m.postcode, WideToUtf8Text(stop.Zip), ServerAddressMatch::kPostcodeKept);
                m.longitude = stop.Longitude;
                m.latitude = stop.Latitude;
                m.version = stop.Version;
                // Grid, Link and Percent are arrays that run side by side, and the first entry of
                // each goes into the record.
                m.gridId = stop.Grid[0];
                m.linkId = stop.Link[0];
                m.percent = int16_t(stop.Percent[0]);
                out->push_back(m);
            }
        }
        // Both branches end here to give the context back; a return added above would leave it in
        // the list.
        list->Delete(index);
        return count;
    }

    void OnPoiList(const uint8_t* message, uint32_t length) {
        PoiListRequest request;
        if (!request.Read(message, length)) {
            m_server.Log(m_id, "Create POI List that does not read");
            return;
        }
        std::vector<PoiListEntry> entries;
        uint16_t total = 0;
        if (m_server.data) total = FindPlaces(request, &entries);
        // The size is summed before anything is written, because the buffer must not move once pos
        // points into it. WireSize and Write therefore have to agree for each entry.
        uint32_t size = kPoiListHeadBytes;
        for (const PoiListEntry& e : entries)
            size += e.WireSize();
        std::vector<uint8_t> answer(size, 0);
        MsgHeader(MSG_ID_PoiList, m_id).Write(answer.data());
        msgwire::PutU32(answer.data() + 16, request.requestNumber);
        // total is the number of places found and the next field the number in this answer. By
        // comparing them the peer can tell whether another page is left.
        msgwire::PutU16(answer.data() + 20, total);
        msgwire::PutU16(answer.data() + 22, uint16_t(entries.size()));
        uint8_t* pos = answer.data() + kPoiListHeadBytes;
        for (const PoiListEntry& e : entries)
            pos = e.Write(pos, answer.data() + answer.size());
        m_server.Log(m_id, "Create POI List %u, %u categories, from %u: %u of %u", unsigned(request.requestNumber),
                     unsigned(request.categories.Count()), unsigned(request.held), unsigned(entries.size()),
                     unsigned(total));
        // The answer goes out only if the last Write gave a position; otherwise the peer gets
        // none.
        if (pos) Send(answer.data(), uint32_t(answer.size()));
    }

    // Fetches one page of the places around a point. The result is how many were found, not how
    // many are in *out. A point off the earth gives 0 before the lock is taken or a search made.
    uint16_t FindPlaces(const PoiListRequest& request, std::vector<PoiListEntry>* out) {
        if (request.y < -90000000 || request.y > 90000000 || request.x < -180000000 || request.x > 180000000)
            return 0;
        std::lock_guard<std::mutex> guard(m_server.state->dataLock);
        POISearchWrapper* search = m_server.data->manager.CreateSearch();
        if (search == nullptr) return 0;
        // A distance of 0 or less stands for the full reach, and a larger one is cut to it: 0
        // gives 50 miles, 10 gives 10 and 80 gives 50.
        const double miles = request.distance > 0 ? std::min<double>(request.distance, kMostMiles) : kMostMiles;
        search->SetCircle(request.x, request.y, miles);
        search->SetReferencePoint(request.x, request.y);
        search->SetLimit(kMostPlaces);
        // An empty category list or name sets no filter, so a request with neither finds places of
        // whatever kind in the circle.
        if (request.categories.Count()) search->SetCategories(request.categories, true);
        if (!request.name.text.IsEmpty()) search->SetQuery(request.name.text, kPOIMatchAnywhere);
        search->Start(true, nullptr, true);
        const uint32_t count = search->GetCount();
        const uint32_t page = std::min<uint32_t>(request.pageSize, kPoiPageSize);
        // The peer says how many places it already holds, and the page starts there: with 60
        // found, 25 held and a page of 25, it gets places 25 to 49, counted from 0. When held
        // reaches the count the page is empty.
        for (uint32_t i = request.held; i < count && i < uint32_t(request.held) + page; ++i) {
            const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
            if (r == nullptr) continue;
            PoiListEntry e;
            // Sent in tenths, so 3.14 becomes 31. A negative distance is raised to 0 first,
            // because the field is unsigned and would wrap to a huge value.
            e.distance = uint32_t(std::lround(std::max(0.0, r->distance) * 10.0));
            e.x = r->x;
            e.y = r->y;
            e.type = r->typeCode;
            SetTextField(e.name, r->Name());
            SetTextField(e.address, r->GetField('A'));
            SetTextField(e.phone, r->GetField('P'));
            out->push_back(e);
        }
        // The search is owned by this function and is freed after the last use of its results.
        delete search;
        return uint16_t(std::min<uint32_t>(count, 0xFFFF));
    }

    // ---- friends ----

    std::string AccountName(int32_t id) const {
        // Ids are places from 1, so id 1 is element 0. An id outside the list, such as 0, gives an
        // empty name. The accounts do not change after the start, so this needs no lock.
        return id >= 1 && size_t(id) <= m_server.accounts.size() ? m_server.accounts[size_t(id) - 1].name : "";
    }

    // Under the friend lock: whether the account is seen online, and where it is while it is.
    int32_t PresenceOf(int32_t account) const {
        // Seen online takes a link count above 0 and no hidden mark. An account with two links
        // that has hidden itself therefore has presence 0, the same as one that is away.
        auto on = m_server.online.find(account);
        auto hidden = m_server.hidden.find(account);
        const bool visible = hidden == m_server.hidden.end() || !hidden->second;
        return on != m_server.online.end() && on->second > 0 && visible ? kPresenceOnline : 0;
    }
    void PositionOf(int32_t account, FriendView* view) const {
        // The caller must set view->presence first. Someone not seen online keeps the position 0,
        // 0, so hiding also hides where the account is.
        if (view->presence == 0) return;
        for (const LiveFriendBook::Position& p : m_server.friends.positions)
            if (p.account == account) {
                view->latitude = p.latitude;
                view->longitude = p.longitude;
            }
    }

    // Under the friend lock: the own account's friends, accounts in file order, then its web users.
    std::vector<FriendView> Friends() {
        std::vector<FriendView> out;
        for (const auto& [a, b] : m_server.friends.pairs) {
            // A pair is stored once, in either order, so both sides are tested and the one that is
            // not this account is the friend.
            if (a != m_account && b != m_account) continue;
            FriendView v;
            v.id = a == m_account ? b : a;
            v.name = AccountName(v.id);
            const FriendPair& kept = KeptPair(v.id, v.name);
            v.relation = kept.relation;
            v.alias = kept.alias;
            v.presence = PresenceOf(v.id);
            PositionOf(v.id, &v);
            out.push_back(v);
        }
        for (const LiveFriendBook::WebFriend& w : m_server.friends.web) {
            if (w.owner != m_account || w.deleted) continue;
            FriendView v;
            v.id = w.id;
            v.name = w.name;
            const FriendPair& kept = KeptPair(v.id, v.name);
            v.relation = kept.relation;
            v.alias = kept.alias;
            v.presence = kPresenceWebUser;
            v.expiryDate = w.expiryDate;
            v.expiryTime = w.expiryTime;
            out.push_back(v);
        }
        // Only the inviter's side is listed. The invitee learns of the invitation from the message
        // that DeliverTo brings.
        for (const Server::Invitation& i : m_server.invitations) {
            if (i.inviter != m_account) continue;
            FriendView v;
            v.id = i.invitee;
            v.name = v.alias = AccountName(i.invitee);
            v.presence = kFriendPending;
            out.push_back(v);
        }
        return out;
    }

    static void PutFriendRow(std::vector<uint8_t>& out, const FriendView& v) {
        // Seven numbers in wire order, latitude before longitude, then name and alias. The friend
        // list and Add New Friend both use this row, so a change here changes both messages.
        for (int32_t value : {v.id, v.relation, v.presence, v.latitude, v.longitude, v.expiryDate, v.expiryTime})
            PutValue(out, value);
        PutWireText(out, v.name);
        PutWireText(out, v.alias);
    }

    FriendPair& KeptPair(int32_t friendId, const std::string& name) {
        // try_emplace makes the record at first sight, with the friend's name as alias. IsFriend
        // goes through Friends and so through here, which is why OnFriendOptions can index the map
        // afterwards without creating a record that has an empty alias.
        auto [at, made] = m_server.pairs.try_emplace({m_account, friendId});
        if (made) at->second.alias = name;
        return at->second;
    }

    bool IsFriend(int32_t friendId) {
        // Builds the whole list to look for one id, which also makes missing kept records.
        // friendLock is not recursive, so the caller holds it and nothing called from here may
        // take it.
        for (const FriendView& v : Friends())
            if (v.id == friendId && v.presence != kFriendPending) return true;
        return false;
    }

    // Under the friend lock: to every logged-in link of the account, else held for its next log-in.
    void DeliverTo(int32_t account, std::vector<uint8_t> message) {
        MsgHeader header;
        header.Read(message.data(), uint32_t(message.size()));
        auto [first, last] = m_server.accountLinks.equal_range(account);
        bool sent = false;
        // Each link gets the message under its own id, so the header is rewritten in the one
        // buffer between sends. The source stays as the caller wrote it.
        for (auto at = first; at != last; ++at, sent = true) {
            header.destination = at->second->Id();
            header.Write(message.data());
            at->second->Send(message.data(), uint32_t(message.size()));
        }
        if (sent) return;
        std::vector<std::vector<uint8_t>>& held = m_server.held[account];
        // With 50 held, the oldest is dropped to make room for the new one. OnLogin fills in the
        // destination when the messages are fetched.
        if (held.size() >= kMostHeldMessages) held.erase(held.begin());
        held.push_back(std::move(message));
    }

    // "Friend Invitation Origination" by name: the invitee is told with an extension {the inviter's id,
    // the invitation's number, the inviter's name, the words} and listed as pending by the inviter.
    void OnInvitation(const uint8_t* message, uint32_t length) {
        MsgString texts[3];
        const uint8_t* end = message + length;
        // The texts begin at byte 21, and a message too short for the fixed part starts with a
        // null pos. pos is tested once, after all three texts: the first is the invitee's name,
        // the second the words, and the third has to read but is not used.
        const uint8_t* pos = length >= kFriendInvitationFixedBytes ? message + 21 : nullptr;
        for (MsgString& t : texts)
            pos = MsgString::Read(t, pos, end);
        const std::string invitee = pos ? Narrow(texts[0]) : "";
        const LiveAccount* account = AccountNamed(m_server.accounts, invitee);
        // An unknown name and the account's own are turned down alike, with a log line and no
        // answer to the peer.
        if (account == nullptr || account->id == m_account) {
            m_server.Log(m_id, "Friend Invitation Origination to \"%s\": no such account", invitee.c_str());
            return;
        }
        std::lock_guard<std::mutex> guard(m_server.friendLock);
        if (IsFriend(account->id)) {
            m_server.Log(m_id, "Friend Invitation Origination to %s: a friend already", invitee.c_str());
            return;
        }
        const int32_t number = m_server.nextInvitation++;
        m_server.invitations.push_back({m_account, account->id, number});
        std::vector<uint8_t> extension(kMsgHeaderBytes);
        MsgHeader(MSG_ID_FriendInvitationExtension).Write(extension.data());
        PutValue(extension, m_account);
        PutValue(extension, number);
        PutWireText(extension, AccountName(m_account));
        PutWireText(extension, Narrow(texts[1]));
        MsgHeader header(MSG_ID_FriendInvitationExtension);
        header.source = m_account;
        header.Write(extension.data());
        // DeliverTo puts in the id of each of the invitee's links, or holds the message until the
        // invitee logs in.
        DeliverTo(account->id, std::move(extension));
        m_server.Log(m_id, "Friend Invitation Origination %d to %s", int(number), invitee.c_str());
    }

    // The invitee's answer: 7 makes them friends both ways (Add New Friend to each), 8 ends the
    // invitation (Delete Friend Rsp to the inviter).
    void OnInvitationResponse(const uint8_t* message, uint32_t length) {
        if (length < kFriendInvitationResponseBytesServer) {
            m_server.Log(m_id, "Friend Invitation Response of %u bytes", unsigned(length));
            return;
        }
        const int32_t value = msgwire::GetI32(message + 16), number = msgwire::GetI32(message + 20);
        std::lock_guard<std::mutex> guard(m_server.friendLock);
        auto& invitations = m_server.invitations;
        // Number and invitee must both match, so an account cannot answer an invitation meant for
        // another.
        auto found = std::find_if(invitations.begin(), invitations.end(), [&](const Server::Invitation& i) {
            return i.number == number && i.invitee == m_account;
        });
        if (found == invitations.end()) {
            m_server.Log(m_id, "Friend Invitation Response %d to no invitation of this account", int(number));
            return;
        }
        // Copied out first, because the erase makes found invalid.
        const int32_t inviter = found->inviter;
        invitations.erase(found);
        // A value other than 7 ends the invitation, not just 8.
        if (value == kInvitationAccepted) {
            m_server.friends.pairs.emplace_back(inviter, m_account);
            // Runs twice with the roles turned round: the inviter gets a row about this account,
            // and this account one about the inviter. PositionOf is not called, so the row's
            // position is 0, 0 until a later list, states answer or position message brings it.
            for (const auto& [to, other] : {std::pair{inviter, m_account}, {m_account, inviter}}) {
                FriendView v;
                v.id = other;
                v.name = v.alias = AccountName(other);
                v.presence = PresenceOf(other);
                std::vector<uint8_t> added(kMsgHeaderBytes);
                MsgHeader(MSG_ID_AddNewFriend).Write(added.data());
                PutFriendRow(added, v);
                DeliverTo(to, std::move(added));
            }
        } else {
            std::vector<uint8_t> gone(kDeleteFriendResponseBytes, 0);
            MsgHeader(MSG_ID_DeleteFriendResponse).Write(gone.data());
            msgwire::PutI32(gone.data() + 16, m_account);
            DeliverTo(inviter, std::move(gone));
        }
        m_server.Log(m_id, "Friend Invitation Response %d: %d", int(number), int(value));
    }

    void OnFriendList() {
        std::vector<uint8_t> answer(kMsgHeaderBytes);
        MsgHeader(MSG_ID_FriendListResponse, m_id).Write(answer.data());
        size_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            // The account's own row comes first, with its own presence and position. The count in
            // the log leaves it out.
            FriendView own;
            own.id = m_account;
            own.name = AccountName(m_account);
            own.presence = PresenceOf(m_account);
            PositionOf(m_account, &own);
            std::vector<FriendView> rows = Friends();
            rows.insert(rows.begin(), own);
            for (const FriendView& v : rows)
                PutFriendRow(answer, v);
            count = rows.size() - 1;
        }
        m_server.Log(m_id, "Friend List Request: %zu friends", count);
        // Sent after the lock is released, so a peer that reads slowly does not keep the other
        // links waiting for the friends.
        Send(answer.data(), uint32_t(answer.size()));
    }

    void OnFriendStates() {
        std::vector<uint8_t> answer(kMsgHeaderBytes);
        MsgHeader(MSG_ID_FriendStatesResponse, m_id).Write(answer.data());
        size_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            for (const FriendView& v : Friends()) {
                // Longitude comes before latitude here, the reverse of the friend list's row.
                // Records are 16 bytes and no count is sent, so the length gives their number:
                // three friends make 48 bytes after the header.
                for (int32_t value : {v.id, v.presence, v.longitude, v.latitude})
                    PutValue(answer, value);
                ++count;
            }
        }
        m_server.Log(m_id, "Friend States Request: %zu records", count);
        Send(answer.data(), uint32_t(answer.size()));
    }

    void OnFriendOptions(const uint8_t* message, uint32_t length) {
        if (length < kFriendOptionsRequestBytes) {
            m_server.Log(m_id, "Friend Options Change Request of %u bytes", unsigned(length));
            return;
        }
        const int32_t friendId = msgwire::GetI32(message + 16);
        // Other bits are dropped, and the answer carries the masked value, so the peer learns what
        // was really stored.
        const int32_t options = msgwire::GetI32(message + 20) & (kFriendBlocked | kFriendAlertOnline);
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            if (!IsFriend(friendId)) {
                m_server.Log(m_id, "Friend Options Change Request about %d, no friend", int(friendId));
                return;
            }
            m_server.pairs[{m_account, friendId}].relation = options;
        }
        m_server.Log(m_id, "Friend Options Change Request %d: %d", int(friendId), int(options));
        std::vector<uint8_t> answer(kMsgHeaderBytes);
        MsgHeader(MSG_ID_FriendOptionsChangeResponse, m_id).Write(answer.data());
        PutValue(answer, friendId);
        PutValue(answer, options);
        Send(answer.data(), uint32_t(answer.size()));
    }

    void OnFriendAlias(const uint8_t* message, uint32_t length) {
        int32_t source = 0, friendId = 0;
        char alias[kFriendAliasBufferBytes] = {};
        if (ParseFriendAliasChange(message, length, &source, &friendId, alias) != 1) {
            m_server.Log(m_id, "Friend Alias Change Request that does not read");
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            if (!IsFriend(friendId)) {
                m_server.Log(m_id, "Friend Alias Change Request about %d, no friend", int(friendId));
                return;
            }
            // Changes this account's side alone: the friend is not told, and the name sent beside
            // the alias stays the account name.
            m_server.pairs[{m_account, friendId}].alias = alias;
        }
        m_server.Log(m_id, "Friend Alias Change Request %d", int(friendId));
        std::vector<uint8_t> answer(kMsgHeaderBytes);
        MsgHeader(MSG_ID_FriendAliasChangeResponse, m_id).Write(answer.data());
        PutValue(answer, friendId);
        PutWireText(answer, alias);
        Send(answer.data(), uint32_t(answer.size()));
    }

    void OnVisibility(const uint8_t* message, uint32_t length) {
        if (length < kFriendVisibilityRequestBytes) {
            m_server.Log(m_id, "Amicor Visibility Request of %u bytes", unsigned(length));
            return;
        }
        const int32_t visible = msgwire::GetI32(message + 16) >= 1 ? 1 : 0;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            // Friends are not told at once; they see the change in their next list or states
            // answer. While the account is hidden, OnPosition stores its positions without passing
            // them on.
            m_server.hidden[m_account] = visible == 0;
        }
        m_server.Log(m_id, "Amicor Visibility Request %d", int(visible));
        std::vector<uint8_t> answer(kMsgHeaderBytes);
        MsgHeader(MSG_ID_AmicorVisibilityResponse, m_id).Write(answer.data());
        PutValue(answer, visible);
        Send(answer.data(), uint32_t(answer.size()));
    }

    void OnDeleteFriend(const uint8_t* message, uint32_t length) {
        if (length < kDeleteFriendRequestBytes) {
            m_server.Log(m_id, "Delete Friend Req of %u bytes", unsigned(length));
            return;
        }
        const int32_t friendId = msgwire::GetI32(message + 16);
        // Used for the log line; whether the friend is a web friend is settled by its id below.
        const int webUser = message[20];
        uint8_t theirs[kDeleteFriendResponseBytes] = {};
        size_t told = 0;
        {
            std::lock_guard<std::mutex> guard(m_server.friendLock);
            if (!IsFriend(friendId)) {
                m_server.Log(m_id, "Delete Friend Req about %d, no friend", int(friendId));
                return;
            }
            // Friends skips a web friend with this mark, so from here on IsFriend fails for it as
            // well.
            for (LiveFriendBook::WebFriend& w : m_server.friends.web)
                if (w.id == friendId && w.owner == m_account) w.deleted = true;
            auto& pairs = m_server.friends.pairs;
            // Either side may stand first in a stored pair, so both orders are removed.
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                       [&](const std::pair<int32_t, int32_t>& p) {
                                           return (p.first == m_account && p.second == friendId) ||
                                                  (p.first == friendId && p.second == m_account);
                                       }),
                        pairs.end());
            // What both sides kept goes too. If the two become friends again, the alias starts as
            // the name and the options as 0.
            m_server.pairs.erase({m_account, friendId});
            m_server.pairs.erase({friendId, m_account});
            msgwire::PutI32(theirs + 16, m_account);
            // Links logged in now are told at once. Unlike DeliverTo, this holds nothing for a
            // friend who is away, whose next friend list simply lacks the row. A web friend has no
            // links, so told stays 0.
            auto [first, last] = m_server.accountLinks.equal_range(friendId);
            for (auto at = first; at != last; ++at, ++told) {
                MsgHeader(MSG_ID_DeleteFriendResponse, at->second->Id()).Write(theirs);
                at->second->Send(theirs, sizeof theirs);
            }
        }
        m_server.Log(m_id, "Delete Friend Req %d (web user %d): %zu of its links told", int(friendId), webUser, told);
        uint8_t answer[kDeleteFriendResponseBytes] = {};
        MsgHeader(MSG_ID_DeleteFriendResponse, m_id).Write(answer);
        msgwire::PutI32(answer + 16, friendId);
        Send(answer, sizeof answer);
    }

    // ---- reports ----

    static bool OnEarth(int32_t latitude, int32_t longitude) {
        // The limits themselves pass: latitude 90000000 is the pole, and 90000001 is off the
        // earth.
        return latitude >= -kMostLatitudeMicro && latitude <= kMostLatitudeMicro &&
               longitude >= -kMostLongitudeMicro && longitude <= kMostLongitudeMicro;
    }

    // The account's position for its friends' lists and states, and at once to every logged-in friend
    // while it is seen online.
    void OnPosition(const uint8_t* message, uint32_t length) {
        PositionMsg position;
        if (!position.Read(message, length) || !OnEarth(position.latitude, position.longitude)) {
            m_server.Log(m_id, "Position that does not read or lies off the earth");
            return;
        }
        const std::string name = AccountName(m_account);
        m_server.Log(m_id, "position %s %.6f,%.6f", name.c_str(), position.latitude / kMicro,
                     position.longitude / kMicro);
        // One record serves all the friends: the 12 bytes after the header stay the same, and just
        // the header is rewritten for each link.
        uint8_t record[kMsgHeaderBytes + kPositionRecordBytes] = {};
        msgwire::PutI32(record + 16, m_account);
        msgwire::PutI32(record + 20, position.longitude);
        msgwire::PutI32(record + 24, position.latitude);
        std::lock_guard<std::mutex> guard(m_server.friendLock);
        auto& positions = m_server.friends.positions;
        auto kept = std::find_if(positions.begin(), positions.end(),
                                 [&](const LiveFriendBook::Position& p) { return p.account == m_account; });
        // An account without a position in the file gets its entry at the first report; later
        // reports overwrite it in place.
        if (kept == positions.end()) kept = positions.insert(positions.end(), {m_account, 0, 0});
        kept->latitude = position.latitude;
        kept->longitude = position.longitude;
        // The position is stored before this return, so friends find the latest one when the
        // account becomes visible again.
        if (PresenceOf(m_account) == 0) return;
        for (const auto& [a, b] : m_server.friends.pairs) {
            if (a != m_account && b != m_account) continue;
            // Friends who are away get nothing held for them. They find the stored position in
            // their next list, if this account is still seen online.
            auto [first, last] = m_server.accountLinks.equal_range(a == m_account ? b : a);
            for (auto at = first; at != last; ++at) {
                MsgHeader(MSG_ID_FriendPositionsResponse, at->second->Id()).Write(record);
                at->second->Send(record, sizeof record);
            }
        }
    }

    void OnEta(const uint8_t* message, uint32_t length) {
        StopAddressBlock stop;
        const uint8_t* end = message + length;
        // The address block varies in length, so the two numbers are looked for where it ends, and
        // eight bytes must be left for them. The handler logs them and sends no answer.
        const uint8_t* tail = stop.Read(message + kMsgHeaderBytes, end);
        if (tail == nullptr || end - tail < 8) {
            m_server.Log(m_id, "ETA that does not read");
            return;
        }
        m_server.Log(m_id, "eta %s %s | %s %d %d", AccountName(m_account).c_str(), Narrow(stop.name).c_str(),
                     Narrow(stop.city).c_str(), int(msgwire::GetI32(tail)), int(msgwire::GetI32(tail + 4)));
    }

    void OnPanic(const uint8_t* message, uint32_t length) {
        PositionReportMsg panic;
        if (!panic.Read(message, length) || !OnEarth(panic.latitude, panic.longitude)) {
            m_server.Log(m_id, "Panic that does not read or lies off the earth");
            return;
        }
        // The report goes to the log alone and is not relayed to friends.
        m_server.Log(m_id, "panic %s %.6f,%.6f", AccountName(m_account).c_str(), panic.latitude / kMicro,
                     panic.longitude / kMicro);
    }

    // ---- routes and traffic ----

    void SendRouteAnswer(uint32_t id, uint32_t number, const uint8_t* body, uint32_t bodyAt, size_t bodyLength) {
        // The body is placed at bodyAt, and bytes between the number at 16 and that place stay
        // zero. bodyAt must be at least 20, or the body would overwrite the number.
        std::vector<uint8_t> answer(bodyAt + bodyLength, 0);
        MsgHeader(id, m_id).Write(answer.data());
        msgwire::PutU32(answer.data() + 16, number);
        // The data of an empty vector may be null, which memcpy must not be given even for 0
        // bytes.
        if (bodyLength) std::memcpy(answer.data() + bodyAt, body, bodyLength);
        Send(answer.data(), uint32_t(answer.size()));
    }

    // The route of the request over the data set (as tools/route plans it): its Segments records, its
    // length (thousandths of a mile) and, when asked, its picture; false without a route.
    bool PlanRoute(const RouteRequestFields& request, std::vector<uint8_t>* segments, int32_t* length,
                   std::vector<uint8_t>* png) {
        // The lock covers snapping, routing and drawing, so one route is planned at a time and
        // address and place searches wait until it is done.
        std::lock_guard<std::mutex> guard(m_server.state->dataLock);
        ToolTripSet& trips = ServicePlacesTrips(*m_server.state->places);
        StopRecord from, to;
        // The tests run from left to right and stop at the first failure, so a point off the earth
        // is not snapped. Snap takes degrees, hence the division by a million.
        if (!OnEarth(request.originLatitude, request.originLongitude) ||
            !OnEarth(request.destinationLatitude, request.destinationLongitude) ||
            !trips.Snap(request.originLatitude / kMicro, request.originLongitude / kMicro, &from) ||
            !trips.Snap(request.destinationLatitude / kMicro, request.destinationLongitude / kMicro, &to))
            return false;
        Trip_GetManager();
        CTrip trip(1);
        trip.AppendStop(from);
        trip.AppendStop(to);
        // A result other than 0 is taken as no route. The directions are built after it, because
        // they describe the legs it has routed.
        if (trip.RunRoute(nullptr, false, false) != 0) return false;
        trip.BuildDirections(0);
        const ManeuverList& list = trip.Directions()->Maneuvers();
        // Room for the full number of maneuvers comes first, then the vector is cut to the bytes
        // that WriteSegments reports. The call finishes before the resize that uses its result.
        segments->assign(size_t(list.Count()) * ManeuverList::kSegmentRecordBytes, 0);
        segments->resize(list.WriteSegments(segments->data(), segments->size()));
        *length = int32_t(std::lround(trip.SumLegTotals()));
        // png is null for guidance, which gets no picture.
        if (png) DrawRoute(trip, request.width, request.height, png);
        return true;
    }

    // The route's line over its box (north up, the box widened to the picture's shape).
    static void DrawRoute(CTrip& trip, int32_t width, int32_t height, std::vector<uint8_t>* png) {
        std::vector<RoutePoint> line;
        for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
            const RoutePoint* points = nullptr;
            RouteLeg* leg = trip.GetLeg(l);
            const uint32_t n = leg ? leg->GetShapePoints(&points, RouteLeg::kShapePoints) : 0;
            // For a missing leg points is null and n is 0, so the insert adds nothing.
            line.insert(line.end(), points, points + n);
        }
        // png is left as it was, and the map answer then carries no image bytes.
        if (line.empty()) return;
        double minX = line[0].x, maxX = minX, minY = line[0].y, maxY = minY;
        for (const RoutePoint& p : line) {
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
        // A degree of longitude gets shorter with the cosine of the latitude, taken here at the
        // middle of the box for the whole picture. At 60 degrees it is 0.5, so 2000 units across
        // count as 1000.
        const double shrink = std::cos((minY + maxY) / 2 / kMicro * M_PI / 180.0);
        // At least 1, so that a single point or a line straight along one axis does not divide by
        // zero.
        const double spanX = std::max(1.0, (maxX - minX) * shrink), spanY = std::max(1.0, maxY - minY);
        // The tighter direction sets one scale for both, which keeps the shape. For 200 by 100
        // pixels and spans of 1000 by 1000 it is min(0.2, 0.1) * 0.8 = 0.08, so the line is 80
        // pixels high with 10 left free above and below.
        const double scale = std::min(width / spanX, height / spanY) * (1 - 2 * kImageMargin);
        const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        // The centre of the box lands in the middle of the picture. y is subtracted because pixel
        // rows count downward while latitude grows to the north.
        auto pixel = [&](const RoutePoint& p, double* x, double* y) {
            *x = width / 2.0 + (p.x - cx) * shrink * scale;
            *y = height / 2.0 - (p.y - cy) * scale;
        };
        ServiceDrawPng(width, height, png, [&](DisplaySurface565& surface) {
            // Three points give two passes. A line of one point still gets one, from the point to
            // itself, so it shows as a dot.
            for (size_t i = 0; i + 1 < line.size() || (line.size() == 1 && i == 0); ++i) {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                pixel(line[i], &x1, &y1);
                pixel(line[std::min(i + 1, line.size() - 1)], &x2, &y2);
                // The longer side in pixels sets the number of steps, so neighbouring squares lie
                // at most about a pixel apart and leave no gap. It is at least 1 because k is
                // divided by it.
                const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1)))));
                for (int k = 0; k <= steps; ++k) {
                    const int32_t x = int32_t(std::lround(x1 + (x2 - x1) * k / steps));
                    const int32_t y = int32_t(std::lround(y1 + (y2 - y1) * k / steps));
                    surface.FillRectXYColor(x - kRoutePen, y - kRoutePen, x + kRoutePen + 1, y + kRoutePen + 1,
                                            kRouteColour, 0, nullptr);
                }
            }
        });
    }

    // The summary goes first and says how many answers there are, itself included; then come the
    // maneuvers, and the picture unless guidance was asked for. The peer relies on that order and
    // number to know when the route is complete.
    void OnRouteRequest(const uint8_t* message, uint32_t length) {
        RouteRequestFields request;
        if (!request.Read(message, length)) {
            m_server.Log(m_id, "RouteRequest that does not read");
            return;
        }
        const bool guidance = request.kind == kRouteKindGuidance;
        std::vector<uint8_t> segments, png;
        // Holds thousandths of a mile in spite of its name: 12500 stands for 12.5 miles.
        int32_t miles = 0;
        const bool routed = m_server.state->places != nullptr &&
                            PlanRoute(request, &segments, &miles, guidance ? nullptr : &png);
        uint8_t summary[kRouteSummaryBytes] = {};
        const int32_t answers = !routed ? kRouteNoRoute : guidance ? kRouteAnswersGuidance : kRouteAnswersWithImage;
        // summary stands for the message from byte 16 on, so the wire offsets are taken less 16.
        // Its first four bytes are the place of the request number, which SendRouteAnswer writes
        // itself; that is why summary + 4 is handed over to go at byte 20.
        msgwire::PutI32(summary + kRouteSummaryCountAt - 16, answers);
        msgwire::PutI32(summary + kRouteSummaryValueAt - 16, miles);
        m_server.Log(m_id, "RouteRequest %u kind 0x%X %.6f,%.6f -> %.6f,%.6f: %s %d, %zu maneuvers, image %zu bytes",
                     unsigned(request.requestNumber), unsigned(request.kind), request.originLatitude / kMicro,
                     request.originLongitude / kMicro, request.destinationLatitude / kMicro,
                     request.destinationLongitude / kMicro, routed ? "length" : "no route", int(miles),
                     segments.size() / ManeuverList::kSegmentRecordBytes, png.size());
        SendRouteAnswer(MSG_ID_RouteSummary, request.requestNumber, summary + 4, 20, kRouteSummaryBytes - 20);
        if (!routed) return;
        SendRouteAnswer(MSG_ID_Segments, request.requestNumber, segments.data(), kSegmentsRecordsAt, segments.size());
        if (!guidance)
            SendRouteAnswer(MSG_ID_MapResponse, request.requestNumber, png.data(), kMapResponseImageAt, png.size());
    }

    // The TMC locations within reach of any point, by the pattern of their codes; "No Traffic" for none.
    void AnswerTraffic(const char* name, const std::vector<std::pair<int32_t, int32_t>>& points) {
        const std::vector<ServiceLocation>& locations = m_server.state->locations;
        std::vector<std::unique_ptr<TrafficItem>> items;
        // Grows with each item, so that the buffer below has its final size before anything is
        // written into it.
        uint32_t size = kMsgHeaderBytes;
        for (size_t i = 0; i < locations.size(); ++i) {
            const ServiceLocation& l = locations[i];
            // Code 4108 gives 0, both directions, and 4109 gives 1, one way; 4110 and 4111 give 2
            // and 3 and are passed over. This test comes before the distances, which take more
            // work.
            const uint32_t pattern = l.code % kTrafficPattern;
            if (pattern > 1) continue;
            // One point within 500 metres is enough, so a location near several of them still
            // gives a single item. Points are held with longitude first.
            const bool near = std::any_of(points.begin(), points.end(), [&](const std::pair<int32_t, int32_t>& p) {
                return GeoDistance(p.first, p.second, l.lon, l.lat, kGeoUnitMetres) <= kTrafficReachMetres;
            });
            if (!near) continue;
            auto item = std::make_unique<TrafficItem>();
            const bool both = pattern == 0;
            const char* event = both ? "stationary traffic" : "queuing traffic";
            char text[96];
            std::snprintf(text, sizeof text, "TMC %s*%s*location %u*", l.key.c_str(), event, unsigned(l.code));
            SetTextField(item->text, text);
            item->value2 = both ? kEventBothWays : kEventOneWay;
            item->value4 = l.code;
            // Both directions give 'A'. One way gives 'N' when the key holds a plus sign and 'S'
            // when it does not.
            item->kind = both ? 'A' : l.key.find('+') != std::string::npos ? 'N' : 'S';
            TrafficLinkRef here{l.lon, l.lat};
            item->links.AppendCopy(&here);
            // Traffic in both directions reaches to the next location in the list, which becomes a
            // second point. The last location has no next one and keeps just its own.
            if (both && i + 1 < locations.size()) {
                TrafficLinkRef next{locations[i + 1].lon, locations[i + 1].lat};
                item->links.AppendCopy(&next);
            }
            size += item->WireSize();
            items.push_back(std::move(item));
        }
        m_server.Log(m_id, "%s of %zu points: %zu items", name, points.size(), items.size());
        // An empty result gets a message of its own that is just a header, so the peer is not left
        // waiting.
        if (items.empty()) {
            uint8_t none[kMsgHeaderBytes];
            MsgHeader(MSG_ID_NoTraffic, m_id).Write(none);
            Send(none, sizeof none);
            return;
        }
        std::vector<uint8_t> answer(size, 0);
        MsgHeader(MSG_ID_Traffic, m_id).Write(answer.data());
        uint8_t* pos = answer.data() + kMsgHeaderBytes;
        for (const auto& item : items)
            pos = item->Write(pos, answer.data() + answer.size());
        if (pos) Send(answer.data(), uint32_t(answer.size()));
    }

    void OnTrafficRequest(const uint8_t* message, uint32_t length) {
        TrafficRequest request;
        if (!request.Read(message, length)) {
            m_server.Log(m_id, "TrafficReq that does not read");
            return;
        }
        // AnswerTraffic reads the first of each pair as the longitude and the second as the
        // latitude.
        std::vector<std::pair<int32_t, int32_t>> points;
        for (uint32_t i = 0; i < request.links.Count(); ++i)
            points.emplace_back(request.links.GetAt(i)->first, request.links.GetAt(i)->second);
        AnswerTraffic("TrafficReq", points);
    }

    void OnTrafficRadius(const uint8_t* message, uint32_t length) {
        if (length < kTrafficRadiusFixedBytes) {
            m_server.Log(m_id, "TrafficRadius of %u bytes", unsigned(length));
            return;
        }
        // Longitude at byte 16 and latitude at byte 20 make a list of one point for the same
        // search.
        AnswerTraffic("TrafficRadius", {{msgwire::GetI32(message + 16), msgwire::GetI32(message + 20)}});
    }

    // Logs the fixed part of a message as whole numbers from byte 16 on: a size of 24 would give
    // two. A longer message is accepted, and the bytes past size are left out.
    void OnMonitoring(const uint8_t* message, uint32_t length, uint32_t size) {
        if (length < size) {
            m_server.Log(m_id, "%s of %u bytes", NameOf(MsgId(message)).c_str(), unsigned(length));
            return;
        }
        std::string values;
        for (uint32_t at = 16; at + 4 <= size; at += 4)
            values += " " + std::to_string(msgwire::GetI32(message + at));
        m_server.Log(m_id, "%s%s", NameOf(MsgId(message)).c_str(), values.c_str());
    }

    Server& m_server;
    // Read by this link's own thread alone, but written by other threads too, under m_sendLock.
    SocketConnection m_channel;
    const int32_t m_id;
    // 0 means not logged in, which works because account ids start at 1.
    int32_t m_account = 0;
    // Atomic, because a Send from another link's thread may set it while Run tests it.
    std::atomic<bool> m_ended{false};
    std::mutex m_sendLock;
};

void AcceptLoop(Server* server) {
    for (;;) {
        pollfd p{server->listener, POLLIN, 0};
        // A timeout gives 0 and an error -1; both just go round again.
        if (poll(&p, 1, kAcceptPollMs) != 1) continue;
        const int s = accept4(server->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        // Taken before the limit is checked, so a refused connection has an id in the log as well.
        const int32_t id = server->nextId.fetch_add(1);
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, &kLinkSendBufferBytes, sizeof kLinkSendBufferBytes);
        // fetch_add gives the count before the new link: with kMostLiveLinks open it returns that
        // number, and the link is refused and its count taken back. The places are counted this
        // way without a lock.
        if (server->links.fetch_add(1) >= kMostLiveLinks) {
            server->links.fetch_sub(1);
            server->Log(id, "refused: %d links", kMostLiveLinks);
            close(s);
            continue;
        }
        // The thread is detached and holds a plain pointer, which works because the Server is not
        // deleted. The link object is gone at the end of its own statement, so its place is given
        // back only after it has closed.
        std::thread([server, s, id] {
            LiveLink(*server, s, id).Run();
            server->links.fetch_sub(1);
        }).detach();
    }
}

} // namespace

// Returns 0 once the listener is up, leaving the accepting to a background thread, and 1 when the
// port cannot be taken. state is kept as a pointer, so it must live as long as the process.
int StartLiveServer(int port, ServiceState* state, std::vector<LiveAccount> accounts, LiveFriendBook friends) {
    auto* server = new Server; // lives as long as the process
    server->state = state;
    server->accounts = std::move(accounts);
    server->friends = std::move(friends);
    if (state->places) server->data = std::make_unique<LiveData>(*state->places);
    server->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted service take its port again while old connections are still in TIME_WAIT.
    setsockopt(server->listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Bound to the loopback address, so only programs on the same machine can connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t size = sizeof a;
    if (server->listener < 0 || bind(server->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(server->listener, kBacklog) != 0 ||
        getsockname(server->listener, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        std::fprintf(stderr, "trovelaservice: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // With port 0 the system picks a free one, so the real number is read back from the socket and
    // logged.
    server->port = ntohs(a.sin_port);
    std::fprintf(state->log, "trovelaservice: live server on 127.0.0.1:%d\n", server->port);
    std::fflush(state->log);
    // Started last, when the fields of Server are set, so the link threads find the accounts
    // complete and can read them without a lock.
    std::thread(AcceptLoop, server).detach();
    return 0;
}
