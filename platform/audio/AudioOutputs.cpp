/*
 * Chooses and opens the destination for a new wave output, and implements the ones that are WAV
 * files. A set shared-file variable decides alone, even when that file fails; otherwise ALSA is
 * tried, then a numbered file in the sink folder. Both kinds of file go through SinkFile, which
 * reopens its file for each write and locks itself, so outputs on different threads can append to
 * the same one.
 */
#include "platform/audio/AudioOutputs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/audio/WaveOut.h"

namespace platform::audio {
namespace {

constexpr long kRiffSizeAt = 4;
// Follows from a format chunk of 16 bytes: 12 for the RIFF header, 8 + 16 for the format, 4 for
// the "data" name.
constexpr long kDataSizeAt = 40;

std::atomic<uint32_t> g_sinkFiles{0};

void Put32At(FILE* file, long at, uint32_t v) {
    const unsigned char bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fseek(file, at, SEEK_SET);
    std::fwrite(bytes, 1, sizeof bytes, file);
}

// One WAV file being appended to, its header rewritten after every write so that the file is whole
// between writes. Its own lock, since the shared file takes every output's samples.
class SinkFile {
public:
    bool Create(const std::string& path, const WaveFormat& format) {
        std::lock_guard<std::mutex> guard(m_lock);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const std::string header = WaveHeader(format, 0);
        const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
        // Closed before written is looked at, so a short header does not leak the file. The fields
        // change only after success.
        if (std::fclose(file) != 0 || !written) return false;
        m_path = path;
        m_format = format;
        m_dataBytes = 0;
        return true;
    }

    bool Append(const uint8_t* samples, uint32_t bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Neither truncates the file nor forces writes to its end, as append mode would, so the
        // header can be rewritten.
        FILE* file = std::fopen(m_path.c_str(), "r+b");
        if (file == nullptr) return false;
        std::fseek(file, 0, SEEK_END);
        bool ok = std::fwrite(samples, 1, bytes, file) == bytes;
        if (ok) {
            m_dataBytes += bytes;
            // The RIFF size leaves out its own name and size field, 8 bytes.
            Put32At(file, kRiffSizeAt, kWaveHeaderBytes - 8 + m_dataBytes);
            Put32At(file, kDataSizeAt, m_dataBytes);
        }
        ok = std::fclose(file) == 0 && ok;
        return ok;
    }

    std::string Path() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_path;
    }
    WaveFormat Format() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_format;
    }

private:
    std::mutex m_lock;
    std::string m_path;
    WaveFormat m_format;
    uint32_t m_dataBytes = 0;
};

class SinkOutput final : public AudioOutput {
public:
    explicit SinkOutput(std::shared_ptr<SinkFile> file) : m_file(std::move(file)) {}
    bool Write(const uint8_t* samples, uint32_t bytes) override { return m_file->Append(samples, bytes); }

private:
    std::shared_ptr<SinkFile> m_file;
};

std::mutex g_sharedLock;
// Keeps the file known after its outputs have closed, so a later open of the same path carries on
// instead of truncating it.
std::shared_ptr<SinkFile> g_shared;

// The shared file of the name: the one in use when the name and format are the same, else a new one.
std::shared_ptr<SinkFile> SharedSink(const std::string& path, const WaveFormat& format, int* error) {
    // Held through the creation, so that two opens at once cannot both create the file.
    std::lock_guard<std::mutex> guard(g_sharedLock);
    if (g_shared && g_shared->Path() == path) {
        if (g_shared->Format() == format) return g_shared;
        *error = kWaveBadFormat;
        return nullptr;
    }
    auto file = std::make_shared<SinkFile>();
    if (!file->Create(path, format)) {
        *error = kMmNoDevice;
        return nullptr;
    }
    g_shared = file;
    return file;
}

} // namespace

uint32_t NextSinkFileNumber() {
    // fetch_add answers the old value, so the first number is 1.
    return g_sinkFiles.fetch_add(1) + 1;
}

std::unique_ptr<AudioOutput> OpenAudioOutput(const WaveFormat& format, int* error) {
    *error = kMmOk;
    const char* shared = std::getenv(kAudioWavVariable);
    if (shared != nullptr && shared[0] != 0) {
        std::shared_ptr<SinkFile> file = SharedSink(shared, format, error);
        if (!file) return nullptr;
        return std::make_unique<SinkOutput>(std::move(file));
    }
    if (std::unique_ptr<AudioOutput> alsa = OpenAlsaOutput(format)) return alsa;
    const char* folder = std::getenv(kAudioSinkVariable);
    if (folder != nullptr && folder[0] != 0) {
        auto file = std::make_shared<SinkFile>();
        // The number is spent even if the file cannot be created.
        const std::string path = std::string(folder) + "/wave-" + std::to_string(NextSinkFileNumber()) + ".wav";
        if (file->Create(path, format)) return std::make_unique<SinkOutput>(std::move(file));
    }
    *error = kMmNoDevice;
    return nullptr;
}

} // namespace platform::audio
