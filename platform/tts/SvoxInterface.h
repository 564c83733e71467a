// The entry points of the text-to-speech engine library, "svoxdll.dll" of the speech folder's "svox"
// sub-folder, as the program binds them by name: a system, lingware (one language's data, a ".pil"
// file of the engine folder), an engine over the lingware and channels of the engine, each an opaque
// handle. A speech channel sounds what it synthesises; a channel set to output type 1 writes a WAV
// file instead. Every entry point answers 0 on success.
//
// Here the library is our stand-in over espeak-ng (stubs/SvoxStandIn.cpp): a ".pil" file names the
// espeak-ng voice, and a speech channel plays through the program's own wave output, reached through
// the entry points below that the program exports (never a copy of its sink in the library).
#pragma once

#include <cstdint>

namespace platform::tts {

using SvoxHandle = void*;
using SvoxResult = int32_t;

constexpr SvoxResult kSvoxOk = 0;
constexpr SvoxResult kSvoxFailed = -1;
constexpr SvoxResult kSvoxNoFile = -2;
constexpr SvoxResult kSvoxBadHandle = -3;
constexpr SvoxResult kSvoxAborted = -4;
constexpr int32_t kSvoxOutputFile = 1;

using SvoxInitialize = SvoxResult (*)(const char* engineDir, SvoxHandle* system);
using SvoxTerminate = SvoxResult (*)(SvoxHandle* system);
using SvoxLoadLingware = SvoxResult (*)(SvoxHandle system, const char* engineDir, const char* file,
                                        SvoxHandle* lingware);
using SvoxUnloadLingware = SvoxResult (*)(SvoxHandle system, SvoxHandle* lingware);
using SvoxNewEngine = SvoxResult (*)(SvoxHandle system, const char* options, SvoxHandle* engine);
using SvoxCloseEngine = SvoxResult (*)(SvoxHandle system, SvoxHandle* engine);
using SvoxNewChannel = SvoxResult (*)(SvoxHandle engine, const char* options, SvoxHandle* channel,
                                      int32_t* unused);
using SvoxCloseChannel = SvoxResult (*)(SvoxHandle engine, SvoxHandle* channel);
using SvoxSynthString = SvoxResult (*)(SvoxHandle engine, SvoxHandle channel, const char* text, int32_t flags);
using SvoxAbort = SvoxResult (*)(SvoxHandle engine, SvoxHandle channel);
using SvoxResetAbort = SvoxResult (*)(SvoxHandle engine, SvoxHandle channel);
using SvoxSetOutputType = SvoxResult (*)(SvoxHandle engine, SvoxHandle channel, int32_t type);
using SvoxSetOutputFile = SvoxResult (*)(SvoxHandle engine, SvoxHandle channel, const char* path);

// The program's sound output for the stand-in's speech channel, exported by every executable that
// links the speech module (its names are kept in the dynamic symbol table): open a synchronous
// output of 16-bit PCM, write samples (returning once they have been played), close.
extern "C" {
void* trovela_tts_output_open(uint32_t sampleRate, uint32_t channels);
int32_t trovela_tts_output_write(void* output, const int16_t* samples, uint32_t count);
void trovela_tts_output_close(void* output);
// The host path of a device path (the engine folder, an output file); 0 when it has none or it does
// not fit.
int32_t trovela_tts_host_path(const char* devicePath, char* hostPath, uint32_t size);
}
constexpr const char* kOutputOpenEntry = "trovela_tts_output_open";
constexpr const char* kOutputWriteEntry = "trovela_tts_output_write";
constexpr const char* kOutputCloseEntry = "trovela_tts_output_close";
constexpr const char* kHostPathEntry = "trovela_tts_host_path";

// Keeps the output's object in every program that links the speech module; answers whether the
// entry points are there.
bool TtsOutputLinked();

} // namespace platform::tts
