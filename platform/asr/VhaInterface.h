// The voice recogniser library, "vha.dll" of the speech folder's "asr" sub-folder ("libvha.so" there
// on this system), as the program uses it: two exports bound by name make and destroy an engine; the
// engine loads knowledge bases (grammars) and listens on a channel for one utterance, calling the
// program's listener on a thread of its own. Every operation answers 0 on success.
//
// Our library (platform/asr/VhaEngine.cpp) decodes with pocketsphinx against a JSGF grammar; its test
// build answers from a script instead of decoding (VhaScript.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::asr {

// The completion code of a listening that heard nothing within its time.
constexpr int32_t kVhaTimeout = -120;
constexpr int32_t kVhaOk = 0;
constexpr int32_t kVhaFailed = -1;
// Ids of a word list's entries start here, so a result names the list's row.
constexpr int32_t kVhaFirstListId = 15000;

// What the recognised operation hands over; the program reads id, score and text.
struct VhaResult {
    int32_t id = -1;
    int32_t reserved0 = 0;
    // 0 to 100, lower is surer.
    int32_t score = 100;
    int32_t reserved1[3] = {};
    const char16_t* text = nullptr;
};
static_assert(offsetof(VhaResult, score) == 8 && offsetof(VhaResult, text) == 24);

class VhaListener {
public:
    virtual void Recognized(void* engine, void* kb, const VhaResult* result) = 0;
    virtual void Completed(int32_t number, void* unused, int32_t code) = 0;
    virtual void CompletedAll(int32_t number, void* unused, int32_t code) = 0;
    virtual void Started() {}
    virtual void SpeechDetected() {}

protected:
    ~VhaListener() = default;
};

class VhaKnowledgeBase {
public:
    virtual const char* Name() = 0;
    // Nonzero when a new entry was begun.
    virtual int32_t BeginEntry() = 0;
    // The begun entry's index; negative when there is none.
    virtual int32_t EntryIndex() = 0;
    virtual int32_t SetEntryText(int32_t index, const char16_t* text, int32_t flags) = 0;
    virtual int32_t SetWordList(const int32_t* ids, int32_t count, int32_t, int32_t, const char* const* texts,
                                int32_t) = 0;

protected:
    ~VhaKnowledgeBase() = default;
};

class VhaEngine {
public:
    virtual int32_t Initialize(const char16_t* folder, int32_t flags, const char* configFile) = 0;
    virtual int32_t LoadKnowledgeBase(const char* name, int32_t flags, VhaKnowledgeBase** out) = 0;
    virtual int32_t LoadListKnowledgeBase(const char* name, int32_t flags, int32_t size, VhaKnowledgeBase** out) = 0;
    // Listens for one utterance of at most timeoutMs; the listener hears the result and the end.
    virtual int32_t StartRecognition(VhaKnowledgeBase* kb, int32_t timeoutMs, VhaListener* listener,
                                     const char* channel) = 0;
    virtual int32_t Stop(int32_t flags) = 0;
    virtual int32_t UnloadKnowledgeBase(VhaKnowledgeBase* kb) = 0;
    virtual void Shutdown() = 0;
    virtual void Delete() = 0;

protected:
    ~VhaEngine() = default;
};

using CreateVha = VhaEngine* (*)();
using DestroyVha = void (*)(VhaEngine*);
constexpr const char* kCreateEntry = "CreateClassIVHA";
constexpr const char* kDestroyEntry = "DestroyClassIVHA";
// The library's file in the asr folder.
constexpr const char* kLibraryFile = "libvha.so";

// The library of the asr folder (a device path), opened with the system's dynamic loader; null when it
// is not there or does not load. It stays loaded.
void* OpenVhaLibrary(const char* deviceFolder);
void* FindVhaEntry(void* library, const char* entry);

} // namespace platform::asr
