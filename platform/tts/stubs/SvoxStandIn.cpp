// The text-to-speech engine's stand-in, "svoxdll.dll" of the program's folder (libsvoxdll.so): the
// engine's entry points over espeak-ng. A lingware file of the engine folder is a text naming the
// espeak-ng voice ("voice=de"); a phoneme element of the text, <phoneme alphabet='..' ph='..'> </phoneme>,
// is spoken from its transcription through espeak-ng's phoneme input ([[..]]), and the markup's
// entities are read back as characters. A speech channel plays through the program's own output
// (its exported trovela_tts_output_* entry points); a channel of output type 1 writes a WAV file.
//
// espeak-ng keeps one synthesiser per process: every entry point runs under one lock, except
// SVOX_Abort, which only raises the channel's flag for the synthesis in progress to see.
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/WaveFile.h"
#include "platform/tts/SvoxInterface.h"

namespace tts = platform::tts;

namespace {

// The length of sound espeak-ng hands to OnSamples at a time, and so about how often an abort is
// looked at: at 22050 Hz, 200 ms are 4410 samples.
constexpr int kBufferMs = 200;
constexpr const char* kVoiceKey = "voice";

std::mutex g_lock;

struct System {
    std::string directory;
    int sampleRate = 0;
    // SVOX_NewEngine is given no lingware, so the voice reaches it through here: the lingware
    // loaded last decides. Loading "de" and then "fr" makes the next engine speak "fr", while
    // engines already made keep their own copy.
    std::string lastVoice;
};
struct Lingware {
    std::string voice;
};
struct Engine {
    // Not owned. The system must outlive its engines, as SVOX_SynthString reads the sample rate
    // through this pointer.
    System* system;
    std::string voice;
};
struct Channel {
    Engine* engine;
    int32_t outputType = 0;
    std::string file;
    // Atomic because SVOX_Abort sets it from another thread while SVOX_SynthString holds g_lock.
    // It stays raised until SVOX_ResetAbort, so a synthesis begun in between ends as aborted too.
    std::atomic<bool> abort{false};
};

// The synthesis in progress, for the callback.
struct Synthesis {
    Channel* channel;
    // Refers to the buffer SVOX_SynthString keeps between calls; it fills only when output is
    // null, that is for a channel writing a file.
    std::vector<int16_t>& samples;
    void* output = nullptr;
    bool failed = false;
};

using OutputOpen = void* (*)(uint32_t, uint32_t);
using OutputWrite = int32_t (*)(void*, const int16_t*, uint32_t);
using OutputClose = void (*)(void*);
using HostPath = int32_t (*)(const char*, char*, uint32_t);

// The program's paths are device paths; the program says where they lie on the host.
bool ToHost(const std::string& devicePath, std::string* host) {
    // Looked up among the symbols the running program exports, once per process; a lookup that
    // finds nothing is remembered as well, and every later call then fails.
    static auto resolve = reinterpret_cast<HostPath>(dlsym(RTLD_DEFAULT, tts::kHostPathEntry));
    if (resolve == nullptr) return false;
    char path[4096];
    if (resolve(devicePath.c_str(), path, sizeof path) == 0) return false;
    *host = path;
    return true;
}

// Called by espeak-ng from within espeak_Synth, with the Synthesis passed there as the events'
// user data. Answering 1 stops the synthesis, 0 lets it go on.
int OnSamples(short* samples, int count, espeak_EVENT* events) {
    auto* synthesis = static_cast<Synthesis*>(events != nullptr ? events->user_data : nullptr);
    if (synthesis == nullptr) return 0;
    if (synthesis->channel->abort.load()) return 1;
    // espeak-ng marks the end of a synthesis with a call that has no samples; there is nothing to
    // store or play then.
    if (samples == nullptr || count <= 0) return 0;
    if (synthesis->output != nullptr) {
        static auto write = reinterpret_cast<OutputWrite>(dlsym(RTLD_DEFAULT, tts::kOutputWriteEntry));
        // A failed write does not stop the synthesis; it is only noted, and SVOX_SynthString
        // answers kSvoxFailed once espeak_Synth has returned.
        if (write == nullptr || write(synthesis->output, samples, uint32_t(count)) != 0) synthesis->failed = true;
    } else {
        synthesis->samples.insert(synthesis->samples.end(), samples, samples + count);
    }
    // Asked again because the write above blocks until the samples have been played, and an abort
    // may have come in meanwhile.
    return synthesis->channel->abort.load() ? 1 : 0;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The voice a lingware file names.
bool ReadVoice(const std::string& devicePath, std::string* voice) {
    std::string path;
    if (!ToHost(devicePath, &path)) return false;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        // Split at the first '=', with blanks around both sides dropped, so " voice = de " gives
        // "de". If several lines name a voice the last one wins.
        if (Trimmed(line.substr(0, equals)) == kVoiceKey) *voice = Trimmed(line.substr(equals + 1));
    }
    // A file that cannot be opened yields no lines and ends here as well, with the voice still
    // empty. The caller must therefore pass in an empty string.
    return !voice->empty();
}

// Works in one pass and never rereads what it has put out: "&amp;lt;" becomes "&lt;", not "<". An
// '&' that starts none of the five entities is copied as it stands.
std::string Unescaped(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            const size_t n = std::strlen(entity);
            if (text.compare(i, n, entity) == 0) {
                out += c;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// Phoneme elements become espeak-ng's phoneme input; the rest is text.
std::string ForEspeak(const std::string& text) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = text.find("<phoneme", at);
        if (open == std::string::npos) break;
        const size_t close = text.find("</phoneme>", open);
        const size_t ph = text.find("ph='", open);
        // An element without its end tag or its own ph attribute ends the conversion, and all from
        // there on is passed on as text. A ph found beyond the end tag belongs to a later element
        // and must not be taken for this one.
        if (close == std::string::npos || ph == std::string::npos || ph > close) break;
        const size_t phEnd = text.find('\'', ph + 4);
        if (phEnd == std::string::npos || phEnd > close) break;
        out += Unescaped(text.substr(at, open - at));
        // The 4 skips "ph='". For "Go <phoneme alphabet='x' ph='abc'> </phoneme>!" the output is
        // "Go  [[abc]] !": the transcription replaces the element, and whatever stood between its
        // tags is dropped.
        out += " [[" + Unescaped(text.substr(ph + 4, phEnd - ph - 4)) + "]] ";
        at = close + std::strlen("</phoneme>");
    }
    out += Unescaped(text.substr(at));
    return out;
}

// Creates the file anew at each call, so a second synthesis to the same path replaces the first.
// With no samples the result is a header alone, which still counts as success.
bool WriteWave(const std::string& devicePath, const std::vector<int16_t>& samples, int rate) {
    std::string path;
    if (!ToHost(devicePath, &path)) return false;
    platform::audio::WaveFormat format;
    format.channels = 1;
    format.samplesPerSec = uint32_t(rate);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const std::string header = platform::audio::WaveHeader(format, uint32_t(samples.size() * 2));
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    if constexpr (std::endian::native == std::endian::little) {
        ok = ok && std::fwrite(samples.data(), 2, samples.size(), file) == samples.size();
    } else {
        // The file's samples are little-endian.
        for (int16_t s : samples) {
            // Low byte first: -2 is 0xFFFE and is written as FE FF.
            const unsigned char bytes[2] = {uint8_t(uint16_t(s) & 0xFF), uint8_t(uint16_t(s) >> 8)};
            ok = ok && std::fwrite(bytes, 1, 2, file) == 2;
        }
    }
    // The file is closed first, whatever ok says, and the result of closing counts: buffered data
    // may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && ok;
}

} // namespace

#define SVOX_EXPORT extern "C" __attribute__((visibility("default")))

SVOX_EXPORT tts::SvoxResult SVOX_Initialize(const char* engineDir, tts::SvoxHandle* system) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (system == nullptr) return tts::kSvoxFailed;
    // One synthesiser per process, started once.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, 0);
    // espeak_Initialize answers the sample rate, or a negative number on failure. The static keeps
    // either, so a failed start is not tried again in this process.
    if (rate <= 0) return tts::kSvoxFailed;
    *system = new System{engineDir != nullptr ? engineDir : "", rate, ""};
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_Terminate(tts::SvoxHandle* system) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (system == nullptr || *system == nullptr) return tts::kSvoxBadHandle;
    // Only the handle's own data goes; espeak-ng keeps running, because the static in
    // SVOX_Initialize would not start it a second time.
    delete static_cast<System*>(*system);
    *system = nullptr;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_LoadLingware(tts::SvoxHandle system, const char* engineDir, const char* file,
                                               tts::SvoxHandle* lingware) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (system == nullptr || lingware == nullptr || file == nullptr) return tts::kSvoxBadHandle;
    std::string voice;
    // The two parts are joined as they are, so engineDir must end in its own separator.
    if (!ReadVoice(std::string(engineDir != nullptr ? engineDir : "") + file, &voice)) return tts::kSvoxNoFile;
    static_cast<System*>(system)->lastVoice = voice;
    *lingware = new Lingware{voice};
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_UnloadLingware(tts::SvoxHandle, tts::SvoxHandle* lingware) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (lingware == nullptr || *lingware == nullptr) return tts::kSvoxBadHandle;
    delete static_cast<Lingware*>(*lingware);
    *lingware = nullptr;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_NewEngine(tts::SvoxHandle system, const char*, tts::SvoxHandle* engine) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto* s = static_cast<System*>(system);
    // An engine can be made only after a lingware of this system has been loaded; until then
    // lastVoice is empty.
    if (s == nullptr || engine == nullptr || s->lastVoice.empty()) return tts::kSvoxBadHandle;
    *engine = new Engine{s, s->lastVoice};
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_CloseEngine(tts::SvoxHandle, tts::SvoxHandle* engine) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (engine == nullptr || *engine == nullptr) return tts::kSvoxBadHandle;
    delete static_cast<Engine*>(*engine);
    *engine = nullptr;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_NewChannel(tts::SvoxHandle engine, const char*, tts::SvoxHandle* channel,
                                             int32_t* unused) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (engine == nullptr || channel == nullptr) return tts::kSvoxBadHandle;
    auto* made = new Channel();
    made->engine = static_cast<Engine*>(engine);
    *channel = made;
    if (unused != nullptr) *unused = 0;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_CloseChannel(tts::SvoxHandle, tts::SvoxHandle* channel) {
    // A synthesis holds this lock to its end, so closing waits for it and the callback never sees
    // its channel deleted.
    std::lock_guard<std::mutex> guard(g_lock);
    if (channel == nullptr || *channel == nullptr) return tts::kSvoxBadHandle;
    delete static_cast<Channel*>(*channel);
    *channel = nullptr;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_SetOutputType(tts::SvoxHandle, tts::SvoxHandle channel, int32_t type) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (channel == nullptr) return tts::kSvoxBadHandle;
    static_cast<Channel*>(channel)->outputType = type;
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_SetOutputFile(tts::SvoxHandle, tts::SvoxHandle channel, const char* path) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (channel == nullptr || path == nullptr) return tts::kSvoxBadHandle;
    static_cast<Channel*>(channel)->file = path;
    return tts::kSvoxOk;
}

// Takes no lock: SVOX_SynthString holds it until the speech has ended, and an abort waiting for it
// would come too late. The caller must keep the channel open during the call.
SVOX_EXPORT tts::SvoxResult SVOX_Abort(tts::SvoxHandle, tts::SvoxHandle channel) {
    if (channel == nullptr) return tts::kSvoxBadHandle;
    static_cast<Channel*>(channel)->abort.store(true);
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_ResetAbort(tts::SvoxHandle, tts::SvoxHandle channel) {
    if (channel == nullptr) return tts::kSvoxBadHandle;
    static_cast<Channel*>(channel)->abort.store(false);
    return tts::kSvoxOk;
}

SVOX_EXPORT tts::SvoxResult SVOX_SynthString(tts::SvoxHandle engine, tts::SvoxHandle channel, const char* text,
                                              int32_t) {
    // Held through the whole synthesis, including the playing of its sound, so the entry points
    // that take the lock wait that long. It also guards the static sample buffer below.
    std::lock_guard<std::mutex> guard(g_lock);
    auto* e = static_cast<Engine*>(engine);
    auto* c = static_cast<Channel*>(channel);
    if (e == nullptr || c == nullptr || c->engine != e || text == nullptr) return tts::kSvoxBadHandle;
    // Set for every synthesis: others in the process may use the synthesiser with their own.
    espeak_SetSynthCallback(&OnSamples);
    if (espeak_SetVoiceByName(e->voice.c_str()) != EE_OK) return tts::kSvoxFailed;
    // The samples of a file keep their room from one sentence to the next.
    static std::vector<int16_t> samples;
    samples.clear();
    Synthesis synthesis{c, samples, nullptr, false};
    // Any type other than kSvoxOutputFile plays through the program's output, including the 0 a
    // new channel starts with.
    const bool toFile = c->outputType == tts::kSvoxOutputFile;
    if (!toFile) {
        auto open = reinterpret_cast<OutputOpen>(dlsym(RTLD_DEFAULT, tts::kOutputOpenEntry));
        if (open == nullptr) return tts::kSvoxFailed;
        synthesis.output = open(uint32_t(e->system->sampleRate), 1);
        if (synthesis.output == nullptr) return tts::kSvoxFailed;
    }
    const std::string input = ForEspeak(text);
    // The size includes the terminator. espeakPHONEMES makes espeak-ng read the [[..]] parts
    // ForEspeak wrote as phonemes. The synthesiser was started in synchronous mode, so synthesis
    // is complete when this returns and may live on the stack.
    const espeak_ERROR result = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | espeakPHONEMES, nullptr, &synthesis);
    // Closed before the results are looked at, so that failed and aborted syntheses release the
    // output too.
    if (synthesis.output != nullptr) {
        auto close = reinterpret_cast<OutputClose>(dlsym(RTLD_DEFAULT, tts::kOutputCloseEntry));
        if (close != nullptr) close(synthesis.output);
    }
    // A failure is reported ahead of an abort when both happened. The file is written only after
    // both checks, so an aborted synthesis leaves an existing file untouched.
    if (result != EE_OK || synthesis.failed) return tts::kSvoxFailed;
    if (c->abort.load()) return tts::kSvoxAborted;
    if (toFile && !WriteWave(c->file, synthesis.samples, e->system->sampleRate)) return tts::kSvoxNoFile;
    return tts::kSvoxOk;
}
