/*
 * Turns requests to speak into queued messages and plays them one at a time on a thread of its
 * own. Posting methods make a message and hand it to the queue; RunMessageLoop takes each one,
 * publishes its utterance for Current, lets Handle pass it to a player and deletes it. Preloading
 * uses the same queue, one list item per message, each step posting the next. StopThread queues a
 * quit request and keeps stopping the player in use until the thread has ended, which the
 * destructor needs before the members go.
 */
#include "speech/SpeechMgr.h"

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LogRecord.h"
#include "platform/kernel/WaitObjects.h"
#include "speech/RecognizerHolder.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"

namespace {

constexpr const char* kSpeechSection = "Speech";
constexpr const char* kTtsHelpKey = "ttsHelp";
constexpr const char* kVoiceTypeKey = "VoiceType";
// A text-to-speech voice: its welcome is a sound file, and the engine's voice is loaded after it.
constexpr int32_t kVoiceTypeTts = 2;

bool ReadTtsHelp() {
    // Without a configuration store, spoken help is off.
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt(kSpeechSection, kTtsHelpKey) != 0;
}

uint32_t SpeechThreadMain(void* manager) {
    return uint32_t(static_cast<SpeechMgr*>(manager)->RunMessageLoop());
}

} // namespace

SpeechMgr::SpeechMgr(SpeechBase& module) : ttsHelp(ReadTtsHelp()), m_module(module) {}

SpeechMgr::~SpeechMgr() {
    StopThread();
}

// ---- posting ----

int32_t SpeechMgr::PostNew(int32_t type, const Utterance& utterance) {
    SpeechMsg* message = HeapNew<SpeechMsg>();
    if (message == nullptr) return SpeechQueue::kDropped;
    message->type = type;
    message->utterance = utterance;
    // From here on the message belongs to the queue and must not be touched; RunMessageLoop
    // deletes it after handling.
    return m_queue.Post(message);
}

int32_t SpeechMgr::PostFile(SpeechPlayer* player, const CWideString& path, int32_t msgClass) {
    SpeechMsg* message = HeapNew<SpeechMsg>();
    if (message == nullptr) return SpeechQueue::kDropped;
    message->type = kMsgPlayFile;
    message->utterance.msgClass = msgClass;
    message->player = player;
    message->path = path;
    return m_queue.Post(message);
}

void SpeechMgr::Say(Utterance& utterance) {
    if (m_module.muted.load(std::memory_order_acquire)) return;
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventSpeechStarting, nullptr);
    int32_t type = kMsgSpeak;
    if (utterance.promptId != kNoPrompt) {
        type = kMsgPrompt;
        // The class must be set before PostNew copies the utterance into the message.
        utterance.SetClassForPrompt();
    }
    PostNew(type, utterance);
    // A player in the middle of an instruction or a help text may want to cut it short.
    SpeechPlayer* active = m_module.GetActivePlayer();
    if (active == nullptr || !active->playing.load(std::memory_order_acquire)) return;
    // A copy is taken because the speech thread may move on to another utterance at any moment.
    // The player is given the utterance in hand, not the new one, and decides itself whether to
    // break off.
    const Utterance current = Current();
    if (current.msgClass == kClassInstruction || current.msgClass == kClassHelpSpeech)
        active->OnNewMessage(current);
}

int32_t SpeechMgr::SayPrompt(int32_t promptId) {
    if (m_module.muted.load(std::memory_order_acquire)) return SpeechQueue::kDropped;
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventSpeechStarting, nullptr);
    Utterance prompt;
    prompt.promptId = promptId;
    prompt.SetClassForPrompt();
    return PostNew(kMsgPrompt, prompt);
}

void SpeechMgr::SetPreloadList(const Utterance* items, uint32_t count) {
    // Cuts the item in hand short, so that the lock below is not held for all its clips.
    if (SpeechPlayer* player = m_module.GetActivePlayer())
        player->continueFlag.store(false, std::memory_order_release);
    {
        // The lock covers just the exchange of the list and is released before PostNew, so it is
        // never held together with the queue's locks.
        CLockGuard guard(m_preloadLock);
        m_preload.Clear();
        // Items 1, 2, 3 are stored as 3, 2, 1, and PreloadStep takes from the front, so item 3 is
        // loaded first. A null items pointer leaves the list empty, and the step posted below then
        // finds nothing to do.
        for (uint32_t i = count; i > 0 && items != nullptr; --i)
            m_preload.AppendCopy(const_cast<Utterance*>(&items[i - 1]));
    }
    Utterance step;
    step.msgClass = kClassPreload;
    PostNew(kMsgPreload, step);
}

void SpeechMgr::PostRecognizerReload() {
    PostNew(kMsgReloadRecognizer, Utterance());
}

Utterance SpeechMgr::Current() {
    CLockGuard guard(m_currentLock);
    return m_current;
}

uint32_t SpeechMgr::PreloadCount() {
    CLockGuard guard(m_preloadLock);
    return m_preload.Count();
}

// ---- the thread ----

int SpeechMgr::StartThread() {
    if (m_thread != nullptr) return 1;
    m_thread =
        ::StartThread(kThreadName, &SpeechThreadMain, this, CThread::kPriorityNormal, kThreadStackBytes);
    return m_thread != nullptr ? 1 : 0;
}

void SpeechMgr::StopThread() {
    // Without a thread nobody would take the quit request, so there is nothing to wait for. This
    // also makes a second call harmless.
    if (m_thread == nullptr) return;
    Utterance quit;
    quit.msgClass = kClassQueuedFile;
    PostNew(kMsgQuit, quit);
    // The quit request waits behind the message in hand: a player sounding it is told to stop, again
    // each second, since the thread may have gone into the next player meanwhile.
    bool logged = false;
    while (m_thread->IsRunning()) {
        // The pointer is read afresh in each round, because the thread may have entered another
        // player or none. If one player goes on for 3.5 seconds, Stop is called four times, at
        // about 0, 1, 2 and 3 seconds, and the warning is logged once.
        if (SpeechPlayer* player = m_playerInUse.load(std::memory_order_acquire)) player->Stop();
        if (platform::WaitForSingleObject(&m_thread->EndedEvent(), kStopWaitMs) == platform::kWaitObject0)
            break;
        if (!logged) {
            logged = true;
            LogPrintf(
                Speech::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__,
                "SpeechMgr::StopThread() -- the speech thread has not ended after %u ms; waiting for it.",
                unsigned(kStopWaitMs));
        }
    }
    CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
    // Lets StartThread start a new thread later, as it does so just when this is null.
    m_thread = nullptr;
}

int32_t SpeechMgr::RunMessageLoop() {
    for (;;) {
        SpeechMsg* message = m_queue.Take(kIdleWaitMs);
        // An idle wait can end without a message; the loop then simply waits again.
        if (message == nullptr) continue;
        {
            CLockGuard guard(m_currentLock);
            // Stored before Handle, so that Say can see what is being spoken. It is not cleared
            // afterwards: between messages Current still gives the last utterance, which is why
            // Say checks the player's playing flag first.
            m_current = message->utterance;
        }
        // Noted now because the message is gone by the time the loop decides whether to end.
        const bool quit = message->type == kMsgQuit;
        Handle(*message);
        HeapDelete(message);
        if (quit) break;
    }
    m_queue.ClearAndSignal();
    return 0;
}

SpeechPlayer* SpeechMgr::EnterPlayer(SpeechPlayer* player) {
    // Marked before the call into the player, so that StopThread, on another thread, can reach a
    // player that is still busy. Each EnterPlayer needs its LeavePlayer once the call returns.
    m_playerInUse.store(player, std::memory_order_release);
    return player;
}

void SpeechMgr::LeavePlayer() {
    m_playerInUse.store(nullptr, std::memory_order_release);
}

void SpeechMgr::Handle(SpeechMsg& message) {
    switch (message.type) {
    case kMsgSpeak:
        Speak(message.utterance);
        break;
    case kMsgPrompt:
        if (message.utterance.msgClass == kClassWelcome)
            PlayWelcome(message.utterance);
        else
            PlayPrompt(message.utterance);
        break;
    case kMsgPlayFile:
        EnterPlayer(message.player);
        m_module.PlayFileNow(message.player, message.path);
        LeavePlayer();
        break;
    case kMsgReloadRecognizer:
        if (RecognizerHolder* holder = m_module.GetRecognizerHolder()) holder->Reload();
        break;
    case kMsgPreload:
        PreloadStep();
        break;
    default:
        // The quit request is answered by the loop; other types are freed without effect.
        break;
    }
}

void SpeechMgr::Speak(const Utterance& utterance) {
    // Vibration replaces spoken texts only; PlayPrompt goes to the active player whatever this
    // switch says.
    SpeechPlayer* player = m_module.vibrate.load(std::memory_order_acquire)
                               ? m_module.FindPlayer(kPlayerVibration)
                               : m_module.GetActivePlayer();
    if (player == nullptr) return;
    EnterPlayer(player)->Speak(utterance);
    LeavePlayer();
}

void SpeechMgr::PlayPrompt(const Utterance& utterance) {
    SpeechPlayer* player = m_module.GetActivePlayer();
    if (player == nullptr) return;
    EnterPlayer(player)->PlayPrompt(utterance);
    LeavePlayer();
}

// The welcome is the first thing said after start-up: the voice list is built here, on this thread.
void SpeechMgr::PlayWelcome(const Utterance& utterance) {
    SpeechSettings* settings = m_module.GetSettings();
    ConfigStore* store = GetConfigStore();
    // With a text-to-speech voice the welcome comes from a file through the Ogg player, so it does
    // not need the engine's voice, which is loaded afterwards.
    if (store != nullptr && store->GetInt(kSpeechSection, kVoiceTypeKey) == kVoiceTypeTts) {
        const CWideString welcome =
            settings != nullptr ? settings->GetWelcomePath(utterance.promptId) : CWideString();
        if (!welcome.IsEmpty()) {
            SpeechPlayer* ogg = m_module.FindPlayer(kPlayerOgg);
            EnterPlayer(ogg);
            m_module.PlayFileNow(ogg, welcome);
            LeavePlayer();
        }
        // Reached even when there is no welcome file, so the voice is loaded in either case.
        m_module.ReloadVoice();
        return;
    }
    // A fresh utterance carries over the prompt id alone, leaving behind the welcome class and
    // everything else in the request.
    Utterance prompt;
    prompt.promptId = utterance.promptId;
    PlayPrompt(prompt);
    if (settings != nullptr) {
        // The scan comes after the prompt call, so the welcome does not have to wait for the voice
        // list.
        settings->ScanVoices();
        settings->MatchTtsVoices();
    }
}

void SpeechMgr::PreloadStep() {
    SpeechPlayer* player = m_module.GetActivePlayer();
    // The chain of steps ends here without a player; the remaining items stay listed until a later
    // step is posted.
    if (player == nullptr) return;
    bool more;
    {
        CLockGuard guard(m_preloadLock);
        if (m_preload.Count() > 0) {
            const bool muted = m_module.muted.load(std::memory_order_acquire);
            // An item is removed only when the player answers true. Otherwise, for instance, after
            // being cut short, it stays in front and the next step tries it again.
            if (EnterPlayer(player)->PreloadPrompts(*m_preload.GetAt(0), muted)) m_preload.RemoveAt(0);
            LeavePlayer();
        }
        more = m_preload.Count() > 0;
    }
    if (!more) return;
    Utterance step;
    step.msgClass = kClassPreload;
    // One item per message lets other requests be handled between two loads. For three items that
    // each finish in one go, SetPreloadList posts the first step, two more are posted here, and
    // the third step finds the list empty and posts none.
    PostNew(kMsgPreload, step);
}
