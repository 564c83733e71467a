// The live server of the navigator's server connection, on 127.0.0.1, for the tests of the Live module
// and tools/liveclient: the messenger's frames through commio's socket channel (its cap on what a frame
// may state), a thread per link and at most kMostLiveLinks of them.
//
// A link gets the listening side's handshake ("UserIDs" with its id, "Generic Data" 19 without
// compression). Before its log-in it is heard only for log-ins and "Ping", each at most 1024 bytes. A
// log-in the accounts file knows gets a second "UserIDs" {flag 1, the link's id, group 0 = the account
// id}; one it refuses gets "Error Response" with the code at offset 20 (-1 no such account, -9993 wrong
// password) and the link stays open, heard as before: closing it would clear the refusal on the
// navigator's side. After a log-in: "Ask Num City Addresses" is answered with "Match Stops" from the
// geocoder over the data set (at most 20 records, 0 none, -1 more), "Create POI List" with 0xF1000A02
// (the places of the categories, any when none, whose names hold the filter, nearest first within the
// miles, a page of 20 from the results held; [20] u16 total, [22] u16 entries), "RouteRequest" with the
// route planned on the set ("RouteSummary" of 3 answers, 2 for the guidance's kind, the length in
// thousandths of a mile; "Segments"; "Map Response" with a PNG of the route; a summary of 1 without a
// route), "TrafficReq" and "TrafficRadius" with "Traffic" for the TMC locations within 500 m of an asked
// point by a fixed pattern of their codes (else "No Traffic"); "NewMon2Mon" and "TravTimeReq" are
// logged. Without a data set they answer none. One log line per message, never a password.
//
// Accounts file: one "account <name> <salt> <hash>" line per account (hex; PBKDF2-HMAC-SHA256), the
// account id its line number among the accounts; written mode 0600, passwords compared in constant
// time. Friends, in any order after the accounts they name: "friends <a> <b>" (mutual), "webfriend <a>
// <name> <yyyy-mm-dd> <hh:mm>" (a web user of a's whose entry expires then, never logged in) and
// "position <a> <lat,lon>" (degrees; where a is while logged in) and "text <a> "<title>" "<body>"
// [<value>:<button>]..." (a service Text, source 0, numbered by its line among the texts, given to a at
// each log-in; an answer to it is logged "response <a> <number> <code>").
//
// Friends, for the link's own account only: "Friend List Request" gets "Friend List Response" (the own
// row first; per friend the account id, the relation flags and alias kept per pair, presence 1 while
// logged in and visible, 2 a web user, the position while shown, the expiry, the name), "Friend States
// Request" its 16-byte records {id, presence, longitude, latitude}; options, alias and visibility
// requests are kept in memory and answered. "Delete Friend Req" ends the friendship (or the web user's
// entry) for both sides: "Delete Friend Rsp" {the friend's id} to the link and {the requester's id} to
// every logged-in link of the friend, so that both lists follow. A request about one who is no friend
// changes nothing and is logged.
//
// Reports from a logged-in link, each logged ("position <name> <lat>,<lon>", "eta <name> <stop> |
// <city> <yyyymmdd> <minute>", "panic <name> <lat>,<lon>"; off-earth ones only as such): a Position
// becomes the account's position in its friends' lists and states and goes at once, while the account
// is seen online, as "Friend Positions Response" {id, longitude, latitude} to each logged-in friend. A
// log-in without a name is refused with -9987.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServiceState;

constexpr int kMostLiveLinks = 64;

struct LiveAccount {
    std::string name;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
    int32_t id = 0;
};

// Who is whose friend, as the accounts file says.
struct LiveFriendBook {
    struct WebFriend {
        int32_t owner = 0;
        int32_t id = 0;
        std::string name;
        int32_t expiryDate = -1; // ddmmyy
        int32_t expiryTime = -1; // hhmmss
        // Deleted by its owner: its id stays taken, so that the others' keep theirs.
        bool deleted = false;
    };
    struct Position {
        int32_t account = 0;
        int32_t latitude = 0;
        int32_t longitude = 0;
    };
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<WebFriend> web;
    std::vector<Position> positions;
    // The service's own texts for an account, given at each of its log-ins (source 0).
    struct ServiceText {
        int32_t account = 0;
        std::string title;
        std::string body;
        std::vector<std::pair<int32_t, std::string>> buttons;
    };
    std::vector<ServiceText> texts;
    // The friend lines as written, kept when an account is added.
    std::vector<std::string> lines;
};

// Web users' ids start here, above any account's.
constexpr int32_t kFirstWebFriendId = 1000000;

// False with a message when the file cannot be read or a line breaks the format (a friend line naming
// no account among them).
bool LoadLiveAccounts(const std::string& path, std::vector<LiveAccount>* accounts, std::string* error,
                      LiveFriendBook* friends = nullptr);
// Adds the account (replacing one of that name), the file rewritten mode 0600; false with a message.
bool AddLiveAccount(const std::string& path, const std::string& name, const std::string& password,
                    std::string* error);
// 0 and the account's id when the name and password are one of the accounts; -1 no such account;
// -9993 a wrong password.
int32_t CheckLiveAccount(const std::vector<LiveAccount>& accounts, const std::string& name,
                         const std::string& password, int32_t* accountId);

// Binds 127.0.0.1:port (0: a free one), prints "live server on 127.0.0.1:<port>" and serves on a thread
// of its own until the process ends; non-zero when the port cannot be bound.
int StartLiveServer(int port, ServiceState* state, std::vector<LiveAccount> accounts,
                    LiveFriendBook friends = {});
