// Sound fixtures of the player tests: tones encoded as Ogg Vorbis with the reference encoder
// (libvorbisenc) or written as WAV, the sink file the wave output writes into, and what sox reads
// back from a WAV file (its length in samples and its peak level).
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/WaveFile.h"

namespace soundtest {

constexpr long kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

// frames sample frames of a sine of hz at amplitude (of full scale), each channel alike.
inline std::vector<int16_t> Tone(size_t frames, int channels = 1, double hz = 440.0, double amplitude = 0.5) {
    std::vector<int16_t> samples;
    samples.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(kTwoPi * hz * double(i) / double(kRate)) * amplitude * 32767.0;
        for (int c = 0; c < channels; ++c)
            samples.push_back(int16_t(std::lround(v)));
    }
    return samples;
}

inline void AppendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

// The samples (interleaved) as an Ogg Vorbis stream; its decoded length is exactly theirs. The quality
// (-0.1 to 1) chooses the encoder's setup, codebooks and all.
inline std::string EncodeOgg(const std::vector<int16_t>& samples, int channels = 1, long rate = kRate,
                             float quality = 0.2f) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) return {};
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers)
        ogg_stream_packetin(&stream, &header);
    std::string out;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const size_t frames = samples.size() / size_t(channels);
    constexpr size_t kChunk = 1024;
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = frames - at < kChunk ? frames - at : kChunk;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(samples[(at + i) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        if (n == 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

inline std::string EncodeWav(const std::vector<int16_t>& samples, int channels = 1, long rate = kRate) {
    platform::audio::WaveFormat format;
    format.channels = uint16_t(channels);
    format.samplesPerSec = uint32_t(rate);
    std::string file = platform::audio::WaveHeader(format, uint32_t(samples.size() * 2));
    for (int16_t s : samples) {
        file.push_back(char(uint16_t(s) & 0xFF));
        file.push_back(char(uint16_t(s) >> 8));
    }
    return file;
}

inline std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// What sox reads in a WAV file: its length in sample frames (-1 when it cannot read it) and its
// peak as a share of full scale.
struct SoxReading {
    long frames = -1;
    double peak = 0;
};

inline SoxReading ReadWithSox(const std::string& path) {
    SoxReading reading;
    const std::string frames = Run("soxi -s '" + path + "' 2>/dev/null");
    if (!frames.empty()) reading.frames = std::strtol(frames.c_str(), nullptr, 10);
    const std::string stat = Run("sox '" + path + "' -n stat 2>&1");
    const size_t at = stat.find("Maximum amplitude:");
    if (at != std::string::npos) reading.peak = std::strtod(stat.c_str() + at + 18, nullptr);
    return reading;
}

} // namespace soundtest
