// The voice recogniser library (platform/asr/VhaInterface.h). A knowledge base is a JSGF grammar:
// "online" and "online_street" are made from the entries the program gives, any other is the file
// "<name>.gram" of the asr folder. Listening on "vac0" decodes the next WAV file of the folder that
// TROVELA_ASR_INPUT names (16 kHz, mono, 16-bit; one file per listening, in name order) as one
// utterance; with nothing to hear the listening ends with the time-out code once its time is up.
//
// Built with TROVELA_VHA_SCRIPTED, the library decodes nothing: each listening takes the next line of
// "answers.txt" in the asr folder, "<score>\t<id>\t<text>" (text "(null)" for none) or "timeout".
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asr/VhaInterface.h"
#include "platform/tts/SvoxInterface.h"

#ifndef TROVELA_VHA_SCRIPTED
#include <pocketsphinx.h>
#endif

namespace {

namespace asr = platform::asr;

constexpr uint32_t kSampleRate = 16000;
// 16 MiB; at 16000 samples of two bytes a second this is nearly nine minutes of sound.
constexpr uint32_t kMaxWavBytes = 16u << 20;
constexpr uint32_t kHostPathBytes = 1024;
constexpr int32_t kPercent = 100;
constexpr const char* kInputVariable = "TROVELA_ASR_INPUT";
constexpr const char* kAnswersFile = "answers.txt";

// Each 16-bit unit becomes one to three bytes, so 0x00E9 gives C3 A9. A null text gives an empty
// string.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const char32_t c = *text;
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

// The reverse of Utf8: C3 A9 gives 0x00E9. A byte that begins no complete sequence of one to three
// bytes is skipped alone, so the loop moves on whatever the input.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) { out += char16_t(c); i += 1; }
        else if ((c >> 5) == 6 && i + 1 < text.size()) { out += char16_t(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)); i += 2; }
        else if ((c >> 4) == 14 && i + 2 < text.size()) {
            out += char16_t(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        } else { i += 1; }
    }
    return out;
}

// The program's translation of a device path to the host's, reached through its exports.
std::string HostPath(const std::string& device) {
    using HostPathFn = int32_t (*)(const char*, char*, uint32_t);
    auto fn = reinterpret_cast<HostPathFn>(dlsym(RTLD_DEFAULT, platform::tts::kHostPathEntry));
    char host[kHostPathBytes];
    // An empty result means failure, whether the export is absent or the translation answered 0;
    // Initialize tests for it.
    if (fn == nullptr || fn(device.c_str(), host, sizeof host) == 0) return std::string();
    std::string out = host;
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

// What a grammar says for a text: lower-case words of letters, digits and apostrophes.
std::string SpokenForm(const std::string& text) {
    std::string out;
    // A separator is only remembered here and written before the next word, so none stands at
    // either end and runs collapse: "Main St. 5" becomes "main st 5".
    bool space = false;
    for (char c : text) {
        // The character functions take values of unsigned char; a negative char would be out of
        // their range.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '\'') {
            if (space && !out.empty()) out += ' ';
            out += char(std::tolower(u));
            space = false;
        } else {
            space = true;
        }
    }
    return out;
}

// Holds either the text of a grammar file or the entries from which the engine builds a grammar at
// each listening. LoadKnowledgeBase creates it and UnloadKnowledgeBase deletes it. The listening
// thread reads the entries without a lock, so fill them before StartRecognition and leave them
// alone until the listening has ended.
class Kb final : public asr::VhaKnowledgeBase {
public:
    Kb(std::string name, std::string grammar) : m_name(std::move(name)), m_grammar(std::move(grammar)) {}
    const char* Name() override { return m_name.c_str(); }
    int32_t BeginEntry() override {
        // A provisional id below the list range, 14999 for the first entry and 14998 for the
        // second, until SetEntryText puts the index in its place.
        entries.push_back({asr::kVhaFirstListId - 1 - int32_t(entries.size()), std::string()});
        m_current = int32_t(entries.size()) - 1;
        return 1;
    }
    int32_t EntryIndex() override { return m_current; }
    int32_t SetEntryText(int32_t index, const char16_t* text, int32_t) override {
        if (index < 0 || index >= int32_t(entries.size()) || text == nullptr) return asr::kVhaFailed;
        entries[size_t(index)] = {index, Utf8(text)};
        return asr::kVhaOk;
    }
    int32_t SetWordList(const int32_t* ids, int32_t count, int32_t, int32_t, const char* const* texts, int32_t) override {
        if (ids == nullptr || texts == nullptr || count < 0) return asr::kVhaFailed;
        // The begun entry stands for the list.
        if (!entries.empty()) entries.pop_back();
        // A null text is left out together with its id, so ids follow the caller's rows: 15000,
        // 15001 and 15002 with no second text leave 15000 and 15002.
        for (int32_t i = 0; i < count; ++i)
            if (texts[i] != nullptr) entries.push_back({ids[i], texts[i]});
        return asr::kVhaOk;
    }
    const std::string& Grammar() const { return m_grammar; }

    // {id, text}; ids of single entries are their index.
    std::vector<std::pair<int32_t, std::string>> entries;

private:
    std::string m_name;
    std::string m_grammar;
    int32_t m_current = -1;
};

// Runs each listening on a worker thread, one at a time, since a new one first joins the last.
// That is why the decoder and m_next need no lock; the mutex guards only m_stop. Initialize comes
// first, and Shutdown comes before Delete.
class Engine final : public asr::VhaEngine {
public:
    int32_t Initialize(const char16_t* folder, int32_t, const char* configFile) override {
        m_folder = HostPath(Utf8(folder));
        if (m_folder.empty()) return asr::kVhaFailed;
#ifdef TROVELA_VHA_SCRIPTED
        (void)configFile;
        std::ifstream answers(m_folder + kAnswersFile);
        // The whole script is read here. Without the file there are no answers, and each listening
        // runs as silence.
        for (std::string line; std::getline(answers, line);)
            m_answers.push_back(line);
        return asr::kVhaOk;
#else
        std::ifstream config(m_folder + (configFile != nullptr ? configFile : ""));
        std::string model;
        // The last "model=" line wins; the 6 below is the length of that prefix.
        for (std::string line; std::getline(config, line);)
            if (line.rfind("model=", 0) == 0) model = line.substr(6);
        if (model.empty()) return asr::kVhaFailed;
        // A relative model path is taken from the asr folder, whose host path already ends in a
        // slash.
        if (model[0] != '/') model = m_folder + model;
        if (model.back() != '/') model += '/';
        const std::string hmm = model + "en-us", dict = model + "cmudict-en-us.dict";
        cmd_ln_t* args = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(),
                                     "-logfn", "/dev/null", nullptr);
        if (args == nullptr) return asr::kVhaFailed;
        m_decoder = ps_init(args);
        // The decoder keeps its own reference to the arguments, so this gives up only ours, also
        // when ps_init failed.
        cmd_ln_free_r(args);
        return m_decoder != nullptr ? asr::kVhaOk : asr::kVhaFailed;
#endif
    }

    int32_t LoadKnowledgeBase(const char* name, int32_t, asr::VhaKnowledgeBase** out) override {
        if (out == nullptr || name == nullptr) return asr::kVhaFailed;
        *out = nullptr;
        std::string grammar;
        // These two names start with an empty grammar, which tells the engine to build one from
        // the entries.
        if (std::strcmp(name, "online") != 0 && std::strcmp(name, "online_street") != 0) {
            std::ifstream file(m_folder + name + ".gram");
            if (!file) return asr::kVhaFailed;
            grammar.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        *out = new Kb(name, grammar);
        return asr::kVhaOk;
    }

    int32_t LoadListKnowledgeBase(const char* name, int32_t flags, int32_t, asr::VhaKnowledgeBase** out) override {
        // The size is not needed, as the entries grow when SetWordList fills them.
        return LoadKnowledgeBase(name, flags, out);
    }

    int32_t StartRecognition(asr::VhaKnowledgeBase* kb, int32_t timeoutMs, asr::VhaListener* listener,
                             const char*) override {
        if (kb == nullptr || listener == nullptr) return asr::kVhaFailed;
        // A std::thread that is still joinable must not be assigned over, or the program ends. The
        // join waits and does not stop: one second into a silent listening of five, this call
        // blocks for about four more unless Stop came first.
        Join();
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Cleared before the worker exists, so an old Stop does not cut this listening short
            // and one that comes right after the start is kept.
            m_stop = false;
        }
        // The worker keeps plain pointers: the listener has to live until its Completed has
        // returned, and the knowledge base until UnloadKnowledgeBase.
        m_worker = std::thread([this, kb = static_cast<Kb*>(kb), timeoutMs, listener] {
            Listen(*kb, timeoutMs, *listener);
        });
        return asr::kVhaOk;
    }

    // Only sets the flag and wakes Silence; it does not wait for the end. A decoding under way
    // runs on and still delivers its result, while a stopped silence completes with the time-out
    // code.
    int32_t Stop(int32_t) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
        m_wake.notify_all();
        return asr::kVhaOk;
    }

    int32_t UnloadKnowledgeBase(asr::VhaKnowledgeBase* kb) override {
        // The worker may still be reading the entries, so it has to end before they are deleted.
        Join();
        delete static_cast<Kb*>(kb);
        return asr::kVhaOk;
    }

    void Shutdown() override {
        // Stopping first keeps the join from waiting out a silence. The decoder is freed only
        // afterwards, because the worker uses it.
        Stop(0);
        Join();
#ifndef TROVELA_VHA_SCRIPTED
        if (m_decoder != nullptr) ps_free(m_decoder);
        m_decoder = nullptr;
#endif
    }

    // Does not join the worker; Shutdown has to have done so, since destroying a joinable
    // std::thread ends the program.
    void Delete() override { delete this; }

private:
    void Join() {
        // The listener is called on the worker, and a thread cannot join itself, so a call from
        // there passes through without waiting.
        if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
    }

    // Nothing heard: the listening runs out its time unless stopped first.
    void Silence(int32_t timeoutMs, asr::VhaListener& listener) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before sleeping and at each wake, so a Stop that came before the
        // wait counts and a chance wake does not end the silence.
        m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_stop; });
        // Released before the notice, since a listener that calls Stop from Completed takes this
        // same mutex.
        lock.unlock();
        listener.Completed(0, nullptr, asr::kVhaTimeout);
    }

    void Deliver(int32_t id, int32_t score, const std::u16string* text, Kb& kb, asr::VhaListener& listener) {
        // The result comes before the end, both on the worker thread. The result and its text last
        // only until Deliver returns, so a listener that needs them later has to copy them.
        asr::VhaResult result;
        result.id = id;
        result.score = score;
        result.text = text != nullptr ? text->c_str() : nullptr;
        listener.Recognized(this, &kb, &result);
        listener.Completed(0, nullptr, asr::kVhaOk);
    }

#ifdef TROVELA_VHA_SCRIPTED
    void Listen(Kb& kb, int32_t timeoutMs, asr::VhaListener& listener) {
        // With the script used up, the listening lasts its full time; a "timeout" line below ends
        // it at once.
        if (m_next >= m_answers.size()) return Silence(timeoutMs, listener);
        const std::string line = m_answers[m_next++];
        int32_t score = 0, id = 0;
        char text[1024] = {};
        // The score comes first: "12\t15003\tmain street" gives score 12 and id 15003. Two numbers
        // suffice, leaving an empty text; fewer count as a time-out. The width 1023 leaves room
        // for the closing zero.
        if (line == "timeout" || std::sscanf(line.c_str(), "%d\t%d\t%1023[^\n]", &score, &id, text) < 2)
            return listener.Completed(0, nullptr, asr::kVhaTimeout);
        const std::u16string said = Utf16(text);
        Deliver(id, score, std::strcmp(text, "(null)") == 0 ? nullptr : &said, kb, listener);
    }
#else
    // The next WAV file of the input folder, in name order; empty when there is none.
    std::string NextInput() {
        // The folder is read anew at each listening and m_next counts into the sorted names, so
        // files added during a run must sort after those already used.
        const char* folder = std::getenv(kInputVariable);
        if (folder == nullptr) return std::string();
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder)) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) names.push_back(name);
            }
            closedir(dir);
        }
        // readdir promises no order.
        std::sort(names.begin(), names.end());
        if (m_next >= names.size()) return std::string();
        return std::string(folder) + "/" + names[m_next++];
    }

    // 16-bit mono samples at the decoder's rate; empty for any other WAV.
    static std::vector<int16_t> ReadWav(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples;
        // Twelve bytes hold "RIFF", the size and "WAVE". A file that cannot be opened yields no
        // bytes and ends here too.
        if (bytes.size() < 12 || bytes.size() > kMaxWavBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
            return samples;
        // WAV numbers are little-endian. These readers do not check bounds, so each use must have
        // made sure of its bytes.
        auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        bool format = false;
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const uint32_t size = u32(at + 4);
            const size_t body = at + 8;
            // Compared with what is left rather than added to body, so a huge size cannot wrap
            // around; the loop condition ensures that body is within the file.
            if (size > bytes.size() - body) break;
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
                format = u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == kSampleRate && u16(body + 14) == 16;
            // Samples count only after an accepted format chunk. An odd last byte is dropped: 5
            // bytes give 2 samples.
            if (std::memcmp(bytes.data() + at, "data", 4) == 0 && format) {
                samples.resize(size / 2);
                std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
                break;
            }
            // Chunks are padded to an even length: one at 12 with 5 bytes has its body at 20, and
            // the next chunk starts at 26.
            at = body + size + (size & 1);
        }
        return samples;
    }

    // The grammar of the base, with the entries it names (those the dictionary knows).
    std::string Grammar(const Kb& kb, std::vector<std::pair<std::string, size_t>>& spoken) {
        // A grammar from a file leaves spoken empty, so its results carry the id -1.
        if (!kb.Grammar().empty()) return kb.Grammar();
        std::string rule;
        for (size_t i = 0; i < kb.entries.size(); ++i) {
            const std::string form = SpokenForm(kb.entries[i].second);
            if (form.empty()) continue;
            // One word the dictionary lacks leaves out the whole entry, as pocketsphinx would
            // otherwise refuse the grammar and no entry could be heard.
            bool known = true;
            for (size_t at = 0; known && at < form.size();) {
                // For the last word find gives npos, which min turns into the length: "main
                // street" is cut at 4 and 11, and at becomes 5, then 12, which ends the loop.
                const size_t end = std::min(form.find(' ', at), form.size());
                known = ps_lookup_word(m_decoder, form.substr(at, end - at).c_str()) != nullptr;
                at = end + 1;
            }
            if (!known) continue;
            // The entry's index is kept, because after a skipped entry the positions in the two
            // lists differ.
            spoken.push_back({form, i});
            // Alternatives bind more loosely than words in a row, so "main street | oak" needs no
            // brackets.
            rule += (rule.empty() ? "" : " | ") + form;
        }
        if (rule.empty()) return std::string();
        return "#JSGF V1.0;\ngrammar commands;\npublic <command> = " + rule + ";\n";
    }

    void Listen(Kb& kb, int32_t timeoutMs, asr::VhaListener& listener) {
        // The file is used up even when it turns out to be unreadable or of another format.
        const std::string input = NextInput();
        const std::vector<int16_t> samples = input.empty() ? std::vector<int16_t>() : ReadWav(input);
        std::vector<std::pair<std::string, size_t>> spoken;
        const std::string grammar = samples.empty() ? std::string() : Grammar(kb, spoken);
        // No input, no usable entry and a refused grammar all end as silence. Setting the search
        // under the same name replaces that of the last listening.
        if (grammar.empty() || ps_set_jsgf_string(m_decoder, "commands", grammar.c_str()) != 0 ||
            ps_set_search(m_decoder, "commands") != 0)
            return Silence(timeoutMs, listener);
        ps_start_utt(m_decoder);
        // The count is in samples, not bytes. The last two arguments ask for the search to run now
        // and say that this is the whole utterance.
        ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, TRUE);
        ps_end_utt(m_decoder);
        int32 best = 0;
        const char* hyp = ps_get_hyp(m_decoder, &best);
        if (hyp == nullptr || *hyp == 0) return listener.Completed(0, nullptr, asr::kVhaTimeout);
        const double posterior = logmath_exp(ps_get_logmath(m_decoder), ps_get_prob(m_decoder));
        // Turned round so that lower is surer: a posterior of 0.87 rounds to 87 and gives 13, and
        // certainty gives 0.
        const int32_t score = kPercent - int32_t(posterior * kPercent + 0.5);
        // Brought to the same form as the entries, so that the two can be compared as strings.
        const std::string heard = SpokenForm(hyp);
        for (const auto& [form, index] : spoken) {
            // Of entries that sound alike the first wins, and the program gets the entry's own
            // spelling, not the spoken form.
            if (form != heard) continue;
            const std::u16string text = Utf16(kb.entries[index].second);
            return Deliver(kb.entries[index].first, score, &text, kb, listener);
        }
        // No entry matched, as with any grammar from a file, so the heard words go out under the
        // id -1.
        const std::u16string text = Utf16(hyp);
        Deliver(-1, score, &text, kb, listener);
    }

    ps_decoder_t* m_decoder = nullptr;
#endif

    std::string m_folder;
    std::vector<std::string> m_answers;
    // The next script line or input file, depending on the build; it is not reset between
    // listenings.
    size_t m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace

extern "C" __attribute__((visibility("default"))) asr::VhaEngine* CreateClassIVHA() {
    return new Engine();
}

// Call Shutdown first. The engine is deleted inside the library that allocated it, and null is
// ignored.
extern "C" __attribute__((visibility("default"))) void DestroyClassIVHA(asr::VhaEngine* engine) {
    if (engine != nullptr) engine->Delete();
}
