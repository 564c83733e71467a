// The Ogg Vorbis decoder behind the player, beside the reference decoder (libvorbisfile) reading the
// same bytes. The decoder keeps decoded setups between streams, so the cases mix streams of different
// setups, reuse them, and hold one open while others come and go.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SoundFixtures.h"
#include "speech/tremor/VorbisDecoder.h"

namespace {

using soundtest::EncodeOgg;
using soundtest::Tone;

struct Memory {
    const std::string* bytes;
    size_t at = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t n = size * count;
    n = std::min(n, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size != 0 ? n / size : 0;
}

class Decoder {
public:
    Decoder() : m_state((trovela_vorbis_state_size() + 7) / 8) {}
    ~Decoder() { Close(); }
    int Open(const std::string& bytes) {
        m_memory = Memory{&bytes};
        const TrovelaVorbisCallbacks callbacks = {&ReadMemory};
        const int r = trovela_vorbis_open(m_state.data(), &m_memory, &callbacks);
        m_open = r == 0;
        return r;
    }
    // Everything left, as 16-bit samples; the holes and bad packets on the way are passed over.
    std::vector<int16_t> ReadAll(int chunk = 4096) {
        std::vector<int16_t> out;
        std::vector<char> buffer(static_cast<size_t>(chunk));
        long n;
        int errors = 0;
        while ((n = trovela_vorbis_read(m_state.data(), buffer.data(), chunk)) != 0 && errors < 64) {
            if (n < 0) {
                ++errors;
                continue;
            }
            const size_t at = out.size();
            out.resize(at + size_t(n) / 2);
            std::memcpy(out.data() + at, buffer.data(), size_t(n));
        }
        return out;
    }
    void Close() {
        if (m_open) trovela_vorbis_clear(m_state.data());
        m_open = false;
    }
    void* State() { return m_state.data(); }

private:
    std::vector<uint64_t> m_state;
    Memory m_memory;
    bool m_open = false;
};

std::vector<int16_t> DecodeOnce(const std::string& bytes) {
    Decoder d;
    return d.Open(bytes) == 0 ? d.ReadAll() : std::vector<int16_t>();
}

std::vector<int16_t> Reference(const std::string& bytes) {
    Memory source{&bytes};
    const ov_callbacks callbacks = {&ReadMemory, nullptr, nullptr, nullptr};
    OggVorbis_File file;
    std::vector<int16_t> out;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return out;
    char buffer[4096];
    int section = 0;
    long n;
    while ((n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (n < 0) continue;
        const size_t at = out.size();
        out.resize(at + size_t(n) / 2);
        std::memcpy(out.data() + at, buffer, size_t(n));
    }
    ov_clear(&file);
    return out;
}

int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

struct Stream {
    const char* what;
    int channels;
    long rate;
    std::string bytes;
};

// Three setups: the mono rate of the prompts, stereo at CD rate, mono at CD rate.
std::vector<Stream> Streams() {
    std::vector<Stream> s;
    s.push_back({"mono 22050", 1, 22050, EncodeOgg(Tone(9000, 1, 440.0), 1, 22050)});
    s.push_back({"stereo 44100", 2, 44100, EncodeOgg(Tone(12000, 2, 660.0), 2, 44100)});
    s.push_back({"mono 44100", 1, 44100, EncodeOgg(Tone(7000, 1, 300.0, 0.9), 1, 44100)});
    return s;
}

TEST(VorbisDecoderTest, StreamsDecodeAsTheReferenceWhateverSetupsCameBefore) {
    const std::vector<Stream> streams = Streams();
    std::vector<std::vector<int16_t>> first;
    for (const Stream& s : streams) {
        Decoder d;
        ASSERT_EQ(d.Open(s.bytes), 0) << s.what;
        int channels = 0;
        long rate = 0;
        ASSERT_EQ(trovela_vorbis_info(d.State(), &channels, &rate), 0);
        EXPECT_EQ(channels, s.channels) << s.what;
        EXPECT_EQ(rate, s.rate) << s.what;
        first.push_back(d.ReadAll());
        const std::vector<int16_t> reference = Reference(s.bytes);
        EXPECT_EQ(first.back().size(), reference.size()) << s.what << ": the stream's exact length";
        EXPECT_LE(MaxDifference(first.back(), reference), 8)
            << s.what << ": the integer decoder's rounding only";
    }
    // Over and over in an order that makes each setup leave the cache and come back, with odd read
    // sizes: the same samples every time.
    const size_t order[] = {0, 0, 1, 2, 0, 2, 1, 1, 0};
    for (size_t i : order) {
        Decoder d;
        ASSERT_EQ(d.Open(streams[i].bytes), 0);
        EXPECT_EQ(d.ReadAll(int(2 * streams[i].channels * 37)), first[i]) << streams[i].what;
    }
}

TEST(VorbisDecoderTest, ASetupInUseOutlivesItsTurnInTheCache) {
    const std::vector<Stream> streams = Streams();
    const std::vector<int16_t> expected = DecodeOnce(streams[1].bytes);
    Decoder held;
    ASSERT_EQ(held.Open(streams[1].bytes), 0);
    Decoder twin;
    ASSERT_EQ(twin.Open(streams[1].bytes), 0);
    const std::vector<int16_t> twinSamples = twin.ReadAll();
    twin.Close();
    // Other setups fill the cache and push each other out while the first is still being decoded.
    for (int round = 0; round < 3; ++round) {
        DecodeOnce(streams[0].bytes);
        DecodeOnce(streams[2].bytes);
    }
    EXPECT_EQ(held.ReadAll(), expected);
    EXPECT_EQ(twinSamples, expected);
}

TEST(VorbisDecoderTest, AChainedStreamPlaysEachLinkInItsOwnFormat) {
    const std::vector<Stream> streams = Streams();
    const std::string chained = streams[0].bytes + streams[1].bytes + streams[0].bytes;
    std::vector<int16_t> expected = DecodeOnce(streams[0].bytes);
    const std::vector<int16_t> stereo = DecodeOnce(streams[1].bytes);
    const std::vector<int16_t> mono = expected;
    expected.insert(expected.end(), stereo.begin(), stereo.end());
    expected.insert(expected.end(), mono.begin(), mono.end());
    EXPECT_EQ(DecodeOnce(chained), expected);
}

TEST(VorbisDecoderTest, DamagedStreamsFailOrPlayWhatTheyHold) {
    const std::vector<Stream> streams = Streams();
    const std::string& good = streams[0].bytes;
    const std::vector<int16_t> whole = DecodeOnce(good);
    Decoder d;
    EXPECT_NE(d.Open(std::string(3000, 'x')), 0) << "no Ogg at all";
    EXPECT_NE(d.Open(std::string()), 0) << "nothing";
    EXPECT_NE(d.Open(good.substr(0, 200)), 0) << "cut inside the headers";
    // A cut stream plays a beginning of the whole one.
    std::vector<int16_t> noise(60000);
    uint32_t seed = 12345;
    for (int16_t& v : noise)
        v = int16_t((seed = seed * 1664525u + 1013904223u) >> 18); // many pages of audio, unlike a tone
    const std::string longer = EncodeOgg(noise, 1, 22050);
    const std::vector<int16_t> cut = DecodeOnce(longer.substr(0, longer.size() / 2));
    ASSERT_FALSE(cut.empty()) << longer.size() << " bytes";
    const std::vector<int16_t> uncut = DecodeOnce(longer);
    EXPECT_LT(cut.size(), uncut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + long(cut.size() / 2), uncut.begin()));
    // Bytes flipped in the audio: the damaged page is passed over and the stream's end still reached.
    std::string flipped = longer;
    for (size_t i = flipped.size() * 3 / 4; i < flipped.size() * 3 / 4 + 40; ++i)
        flipped[i] = char(flipped[i] ^ 0x55);
    const std::vector<int16_t> afterDamage = DecodeOnce(flipped);
    EXPECT_GT(afterDamage.size(), uncut.size() / 2);
    EXPECT_LT(afterDamage.size(), uncut.size());
    // Another setup of the same format is not taken for the cached one.
    const std::string finer = EncodeOgg(Tone(9000, 1, 440.0), 1, 22050, 0.8f);
    EXPECT_EQ(DecodeOnce(good), whole);
    EXPECT_LE(MaxDifference(DecodeOnce(finer), Reference(finer)), 8);
    EXPECT_EQ(DecodeOnce(good), whole);
    // A buffer smaller than one sample frame is refused without losing the stream.
    Decoder small;
    ASSERT_EQ(small.Open(streams[1].bytes), 0);
    char tiny[4];
    EXPECT_LT(trovela_vorbis_read(small.State(), tiny, 3), 0);
    EXPECT_EQ(small.ReadAll(), DecodeOnce(streams[1].bytes));
}

TEST(VorbisDecoderTest, ConcurrentDecodersShareTheCachedSetups) {
    const std::vector<Stream> streams = Streams();
    std::vector<std::vector<int16_t>> expected;
    for (const Stream& s : streams)
        expected.push_back(DecodeOnce(s.bytes));
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const size_t i = size_t(t + r) % streams.size();
                if (DecodeOnce(streams[i].bytes) != expected[i]) ++wrong[size_t(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

} // namespace
