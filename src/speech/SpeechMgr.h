// The speech manager: the queue of sound requests, the thread "SpeechMsgHandler" that hands each to a
// player in order of urgency, and the preload list of the instructions guidance expects to say next.
//
// Any thread posts (Say, SayPrompt, SetPreloadList, PostRecognizerReload); none waits for a sound.
// Only the speech thread calls the players, except the UI's unqueued sounds (SpeechModule.h).
//
// Locks, never nested with each other: the queue's own locks (SpeechQueue.h); the current lock around
// the copy of the utterance being handled, which Say reads; the preload lock around the preload
// list, held by the thread while one item's clips load, so a new list waits for the clip in hand
// (clearing the player's continue flag first ends that item early).
//
// Shut-down: the quit request goes before everything else; the player in use is told to stop; the
// manager waits for the thread's end (a wait past a second is logged and goes on) before anything
// is destroyed, so a player that is slow to return never finds its queue freed.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CThread.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechMsg.h"
#include "speech/SpeechQueue.h"
#include "speech/Utterance.h"

class SpeechBase;
class SpeechPlayer;

class SpeechMgr {
public:
    static constexpr const char* kThreadName = "SpeechMsgHandler";
    static constexpr uint32_t kThreadStackBytes = 16384;
    static constexpr uint32_t kIdleWaitMs = 20000;
    static constexpr uint32_t kStopWaitMs = 1000;
    static constexpr uint32_t kPreloadGrowBy = 8;

    // Reads Speech\ttsHelp; the thread is started apart (StartThread).
    explicit SpeechMgr(SpeechBase& module);
    // Stops the thread first.
    ~SpeechMgr();
    SpeechMgr(const SpeechMgr&) = delete;
    SpeechMgr& operator=(const SpeechMgr&) = delete;

    // Queues the utterance: a prompt when it has a prompt id (whose class is set in the caller's own
    // utterance), else a text. Nothing while muted. Event 43 goes out first.
    void Say(Utterance& utterance);
    // Queues a recorded prompt of class 16 or the prompt's own class; the queue index, or -1 when
    // muted or dropped.
    int32_t SayPrompt(int32_t promptId);
    // Replaces the preload list with copies of the items, the last first, and starts preloading.
    void SetPreloadList(const Utterance* items, uint32_t count);
    void PostRecognizerReload();
    // Posts a type-3 request of the class (0 unless told) that plays path through the player.
    int32_t PostFile(SpeechPlayer* player, const CWideString& path, int32_t msgClass = kClassQueuedFile);

    // 1 when the thread runs.
    int StartThread();
    void StopThread();
    // The thread's loop; 0 when it quits.
    int32_t RunMessageLoop();

    // A copy of the utterance being handled.
    Utterance Current();
    SpeechQueue& Queue() { return m_queue; }
    // The clips of the players; emptied with the manager.
    SpeechCache& Cache() { return m_cache; }
    uint32_t PreloadCount();

    // Spoken help texts: read from Speech\ttsHelp here, changed by the speech settings page.
    std::atomic<bool> ttsHelp;

private:
    // Posts a message made here; -1 when it could not be made.
    int32_t PostNew(int32_t type, const Utterance& utterance);
    void Handle(SpeechMsg& message);
    void Speak(const Utterance& utterance);
    void PlayPrompt(const Utterance& utterance);
    void PlayWelcome(const Utterance& utterance);
    void PreloadStep();
    // Calls into a player with it marked as the one in use, so shut-down can stop it.
    SpeechPlayer* EnterPlayer(SpeechPlayer* player);
    void LeavePlayer();

    SpeechBase& m_module;
    CritSectionLock m_preloadLock;
    OwnedPtrArray<Utterance> m_preload{kPreloadGrowBy};
    SpeechQueue m_queue;
    CThread* m_thread = nullptr;
    CritSectionLock m_currentLock;
    Utterance m_current;
    std::atomic<SpeechPlayer*> m_playerInUse{nullptr};
    SpeechCache m_cache;
};
