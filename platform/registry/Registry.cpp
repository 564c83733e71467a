#include "platform/registry/Registry.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/fs/DeviceFiles.h"

namespace platform::registry {

namespace {

constexpr const char* kHiveNames[] = {"HKLM", "HKCU"};
constexpr const char* kDwordTag = "dword:";
constexpr int kHexDigits = 8;

struct StoredValue {
    std::string name; // as first written
    Value value;
    uint64_t order = 0;
};

struct Key {
    std::string name;                          // full path as first written, without its hive
    std::map<std::string, StoredValue> values; // by folded name
};

using Tree = std::map<std::string, Key>; // by hive number, tab and folded key path

struct Watch {
    NotificationHandle handle;
    std::string where; // folded tree key, tab, folded value name
    ChangeCallback callback;
    void* context;
};

struct Change {
    NotificationHandle handle;
    bool present;
    Value value;
};

std::string Fold(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// Both separators are accepted; the stored form uses '\' and has none at either end.
std::string CleanKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        char s = c == '/' ? '\\' : c;
        if (s == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += s;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string TreeKey(Hive hive, const std::string& cleanKey) {
    return std::to_string(int(hive)) + "\t" + Fold(cleanKey);
}

class State {
public:
    std::mutex lock;
    Tree tree;
    std::string file;
    bool fileChosen = false;
    uint64_t nextOrder = 1;
    std::vector<Watch> watches;
    NotificationHandle nextHandle = 1;

    // Notification thread: started with the first watch, stopped at exit.
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Change> pending;
    NotificationHandle running = 0;
    std::thread::id notifierId;
    std::thread notifier;
    bool stopping = false;

    ~State() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        if (notifier.joinable()) notifier.join();
    }

    void EnsureFile() {
        if (fileChosen) return;
        fileChosen = true;
        file = platform::fs::DeviceRoot() + kDefaultFileSuffix;
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        std::ostringstream s;
        s << in.rdbuf();
        ParseInto(s.str());
    }

    int ParseInto(const std::string& text);
    std::string Format() const;
    bool Save();
    void Queue(const std::string& where, bool present, const Value& value);
    void Run();
};

State& S() {
    static State state;
    return state;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads a quoted text at pos; false when the line does not hold one.
bool ReadQuoted(const std::string& line, size_t* pos, std::string* out) {
    size_t i = *pos;
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    out->clear();
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
            *pos = i;
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (i >= line.size()) return false;
        char e = line[i++];
        *out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return false;
}

bool ReadHex(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > size_t(kHexDigits)) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        v = v * 16 + uint32_t(d);
    }
    *out = v;
    return true;
}

int HiveOf(const std::string& name) {
    for (int i = 0; i < 2; ++i)
        if (Fold(name) == Fold(kHiveNames[i])) return i;
    return -1;
}

int State::ParseInto(const std::string& text) {
    tree.clear();
    int count = 0;
    Key* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            current = nullptr;
            if (line.back() != ']' || line.size() < 2) continue;
            std::string full = line.substr(1, line.size() - 2);
            size_t slash = full.find('\\');
            int hive = HiveOf(full.substr(0, slash));
            std::string key = slash == std::string::npos ? std::string() : CleanKey(full.substr(slash + 1));
            if (hive < 0 || key.empty()) continue;
            Key& k = tree[TreeKey(Hive(hive), key)];
            if (k.name.empty()) k.name = key;
            current = &k;
            continue;
        }
        if (current == nullptr) continue;
        size_t pos = 0;
        std::string name;
        if (!ReadQuoted(line, &pos, &name) || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        StoredValue v;
        v.name = name;
        if (line.compare(pos, 6, kDwordTag) == 0) {
            v.value.type = kDword;
            if (!ReadHex(line.substr(pos + 6), &v.value.dword)) continue;
        } else {
            v.value.type = kString;
            if (!ReadQuoted(line, &pos, &v.value.text) || pos != line.size()) continue;
        }
        v.order = nextOrder++;
        current->values[Fold(name)] = v;
        ++count;
    }
    return count;
}

std::string State::Format() const {
    std::string out;
    for (const auto& [id, key] : tree) {
        out += "[" + std::string(kHiveNames[id[0] - '0']) + "\\" + key.name + "]\n";
        std::vector<const StoredValue*> ordered;
        for (const auto& [n, v] : key.values)
            ordered.push_back(&v);
        std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->order < b->order; });
        for (const StoredValue* v : ordered) {
            out += "\"" + Escape(v->name) + "\"=";
            if (v->value.type == kDword) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08x", v->value.dword);
                out += std::string(kDwordTag) + hex + "\n";
            } else {
                out += "\"" + Escape(v->value.text) + "\"\n";
            }
        }
        out += "\n";
    }
    return out;
}

bool State::Save() {
    if (file.empty()) return false;
    std::string tmp = file + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wbe");
    if (f == nullptr) return false;
    std::string text = Format();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void State::Queue(const std::string& where, bool present, const Value& value) {
    bool any = false;
    for (const Watch& w : watches) {
        if (w.where != where) continue;
        pending.push_back({w.handle, present, value});
        any = true;
    }
    if (any) wake.notify_all();
}

void State::Run() {
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
        wake.wait(guard, [this] { return stopping || !pending.empty(); });
        if (stopping) return;
        Change c = pending.front();
        pending.pop_front();
        ChangeCallback callback = nullptr;
        void* context = nullptr;
        for (const Watch& w : watches) {
            if (w.handle != c.handle) continue;
            callback = w.callback;
            context = w.context;
        }
        if (callback == nullptr) continue;
        running = c.handle;
        guard.unlock();
        callback(context, c.present ? &c.value : nullptr);
        guard.lock();
        running = 0;
        idle.notify_all();
    }
}

// Applies one change under the lock; on a failed write the tree is put back.
bool ApplyChange(Hive hive, const std::string& key, const std::string& name, const Value* value) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    std::string clean = CleanKey(key);
    if (clean.empty() || (hive != kLocalMachine && hive != kCurrentUser)) return false;
    std::string id = TreeKey(hive, clean);
    Tree saved = s.tree;
    if (value) {
        Key& k = s.tree[id];
        if (k.name.empty()) k.name = clean;
        StoredValue& v = k.values[Fold(name)];
        if (v.order == 0) {
            v.order = s.nextOrder++;
            v.name = name;
        }
        v.value = *value;
    } else {
        auto k = s.tree.find(id);
        if (k == s.tree.end() || k->second.values.erase(Fold(name)) == 0) return false;
    }
    if (!s.Save()) {
        s.tree = saved;
        return false;
    }
    s.Queue(id + "\t" + Fold(name), value != nullptr, value ? *value : Value());
    return true;
}

} // namespace

bool UseFile(const std::string& hostPath) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fileChosen = true;
    s.file = hostPath;
    s.tree.clear();
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return access(hostPath.c_str(), F_OK) != 0;
    std::ostringstream text;
    text << in.rdbuf();
    s.ParseInto(text.str());
    return true;
}

std::string CurrentFile() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    return s.file;
}

bool GetValue(Hive hive, const std::string& key, const std::string& name, Value* out) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    auto k = s.tree.find(TreeKey(hive, CleanKey(key)));
    if (k == s.tree.end()) return false;
    auto v = k->second.values.find(Fold(name));
    if (v == k->second.values.end()) return false;
    if (out) *out = v->second.value;
    return true;
}

bool GetDword(Hive hive, const std::string& key, const std::string& name, uint32_t* out) {
    Value v;
    if (!GetValue(hive, key, name, &v) || v.type != kDword) return false;
    if (out) *out = v.dword;
    return true;
}

bool GetString(Hive hive, const std::string& key, const std::string& name, std::string* out) {
    Value v;
    if (!GetValue(hive, key, name, &v) || v.type != kString) return false;
    if (out) *out = v.text;
    return true;
}

bool SetDword(Hive hive, const std::string& key, const std::string& name, uint32_t value) {
    Value v;
    v.type = kDword;
    v.dword = value;
    return ApplyChange(hive, key, name, &v);
}

bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    Value v;
    v.type = kString;
    v.text = value;
    return ApplyChange(hive, key, name, &v);
}

bool DeleteValue(Hive hive, const std::string& key, const std::string& name) {
    return ApplyChange(hive, key, name, nullptr);
}

bool DeleteKey(Hive hive, const std::string& key) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    std::string clean = CleanKey(key);
    if (clean.empty()) return false;
    std::string id = TreeKey(hive, clean);
    Tree saved = s.tree;
    std::vector<std::pair<std::string, std::string>> gone; // tree key, folded value name
    for (auto it = s.tree.begin(); it != s.tree.end();) {
        bool below = it->first == id || it->first.compare(0, id.size() + 1, id + "\\") == 0;
        if (!below) {
            ++it;
            continue;
        }
        for (const auto& [n, v] : it->second.values)
            gone.push_back({it->first, n});
        it = s.tree.erase(it);
    }
    if (saved.size() == s.tree.size()) return false;
    if (!s.Save()) {
        s.tree = saved;
        return false;
    }
    for (const auto& [k, n] : gone)
        s.Queue(k + "\t" + n, false, Value());
    return true;
}

bool KeyExists(Hive hive, const std::string& key) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    return s.tree.count(TreeKey(hive, CleanKey(key))) != 0;
}

std::vector<std::string> ValueNames(Hive hive, const std::string& key) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    std::vector<std::string> names;
    auto k = s.tree.find(TreeKey(hive, CleanKey(key)));
    if (k == s.tree.end()) return names;
    std::vector<const StoredValue*> ordered;
    for (const auto& [n, v] : k->second.values)
        ordered.push_back(&v);
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->order < b->order; });
    for (const StoredValue* v : ordered)
        names.push_back(v->name);
    return names;
}

NotificationHandle NotifyChange(Hive hive, const std::string& key, const std::string& name,
                                ChangeCallback callback, void* context) {
    std::string clean = CleanKey(key);
    if (callback == nullptr || clean.empty()) return 0;
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.notifier.joinable()) {
        s.notifier = std::thread([&s] { s.Run(); });
        s.notifierId = s.notifier.get_id();
    }
    NotificationHandle h = s.nextHandle++;
    s.watches.push_back({h, TreeKey(hive, clean) + "\t" + Fold(name), callback, context});
    return h;
}

bool CloseNotification(NotificationHandle handle) {
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    bool found = false;
    for (auto it = s.watches.begin(); it != s.watches.end(); ++it) {
        if (it->handle != handle) continue;
        s.watches.erase(it);
        found = true;
        break;
    }
    if (std::this_thread::get_id() != s.notifierId)
        s.idle.wait(guard, [&s, handle] { return s.running != handle; });
    return found;
}

int ParseText(const std::string& text) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fileChosen = true;
    return s.ParseInto(text);
}

std::string FormatText() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.EnsureFile();
    return s.Format();
}

} // namespace platform::registry
