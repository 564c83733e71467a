// The application's side of input recording and playback: the recording of queued input events, the
// player made before the user interface starts, and what the player asks of the application.
#include <memory>
#include <string>

#include "app/QorAppContainer.h"
#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

// The name a replay setting gives, or "".
std::string SettingText(const char* key) {
    return GetConfigStore() != nullptr ? Config_GetStringObject("Internal", key).GetNarrowText() : std::string();
}

bool IsFileInProgramFolder(const std::string& name) {
    CFileSystem* fs = File_GetFileSystem();
    return !name.empty() && fs != nullptr && fs->IsFileNarrow(MacroThread::ProgramFolderPath(name.c_str()).c_str());
}

// A question of the player answered on the UI thread, in the completion of an event posted for it: the
// player may have stopped waiting by then, so the answer is shared.
struct WidgetQuestion {
    CWideString name;
    int32_t status = kAppEventRefused;
    bool found = false;
    AppPoint at{};
    platform::KernelEvent answered{true, false};
};

void AnswerWidgetQuestion(int32_t status, void* data) {
    auto* held = static_cast<std::shared_ptr<WidgetQuestion>*>(data);
    WidgetQuestion& question = **held;
    question.status = status;
    GuiRoot* root = status == kAppEventHandled ? GetGuiRoot() : nullptr;
    QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
    if (QorWidget* widget = top != nullptr ? top->FindChild(question.name, true) : nullptr) {
        // Each level scrolls its own children and asks its parent for itself.
        if (QorWidget* parent = widget->Parent()) parent->EnsureVisibility(widget);
        const ShortRect r = widget->GetAbsoluteRect();
        question.at = AppPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        question.found = true;
    }
    question.answered.Set();
    delete held;
}

} // namespace

void QorAppContainer::RecordInput(const AppEvent& event) {
    if (!Recording() || event.code < AppCode::kFirstInput || event.code > AppCode::kLastInput) return;
    uint8_t bytes[MacroThread::kRecordBytes];
    MacroThread::EncodeRecord(MacroThread::Record{kAppEventSourcePosted, event.tick, event.code, event.param, event.x,
                                                  event.y},
                              bytes);
    CLockGuard guard(m_recordLock);
    // Opened, written and closed for every event, so that the recording survives however the program
    // ends; the opener makes missing folders once and tries again.
    CFileStream* file = File_OpenA(kRecordingFile, kOpenAppend, kKindBinary);
    if (file == nullptr) return;
    File_Write(file, bytes, MacroThread::kRecordBytes);
    File_Close(file);
}

void QorAppContainer::SetUpInputReplay() {
    const std::string recording = SettingText("UserInput_Replay_Bin");
    const std::string script = SettingText("UserInput_Replay_Log");
    std::unique_ptr<MacroThread> player;
    CWideString name;
    if (IsFileInProgramFolder(recording)) {
        name.AssignNarrow(recording.c_str());
        player = std::make_unique<MacroThread>(static_cast<MacroHost&>(*this), name, true);
    } else if (IsFileInProgramFolder(script)) {
        name.AssignNarrow(script.c_str());
        player = std::make_unique<MacroThread>(static_cast<MacroHost&>(*this), name, false);
    } else {
        CWideString old;
        old.AssignNarrow(kRecordingFile);
        File_Delete(old);
        return;
    }
    player->Launch();
    CLockGuard guard(m_playerLock);
    m_player = std::move(player);
    if (!m_firstDispatchPending) m_player->Release();
}

MacroThread* QorAppContainer::Player() {
    CLockGuard guard(m_playerLock);
    return m_player.get();
}

bool QorAppContainer::PlayerRunning() {
    CLockGuard guard(m_playerLock);
    return m_player != nullptr;
}

void QorAppContainer::StopPlayer() {
    std::unique_ptr<MacroThread> player;
    {
        CLockGuard guard(m_playerLock);
        player = std::move(m_player);
    }
    // Outside the lock: the player's step may be asking the application while its thread is stopped.
    player.reset();
}

bool QorAppContainer::PausePlayerForClose() {
    CLockGuard guard(m_playerLock);
    if (m_player == nullptr || !m_player->RecordingMode() || !m_player->Looping()) return false;
    m_player->Pause();
    return true;
}

void QorAppContainer::PostPlayed(int32_t code, int32_t param, AppPoint point) {
    PostEvent(code, param, point, nullptr, true);
}

bool QorAppContainer::DuplicateWaiting(const AppEvent& probe) {
    CLockGuard guard(m_lock);
    return m_queue != nullptr && m_queue->DuplicateWaiting(probe);
}

// As the surface manager's ScaleX and ScaleY scale, from the display record it keeps.
int32_t QorAppContainer::ScaleX(int32_t length) {
    return ScaleLength(CurrentDisplay(), length, true);
}

int32_t QorAppContainer::ScaleY(int32_t length) {
    return ScaleLength(CurrentDisplay(), length, false);
}

bool QorAppContainer::ShowWidget(const CWideString& name, AppPoint* at, platform::KernelEvent* stop) {
    constexpr uint32_t kRetryMs = 10;
    for (;;) {
        auto question = std::make_shared<WidgetQuestion>();
        question->name = name;
        const AppEventCompletion completion{&AnswerWidgetQuestion, new std::shared_ptr<WidgetQuestion>(question)};
        // A repaint: handled by the UI thread at once, whose completion then looks.
        PostEvent(AppCode::kRepaint, 0, AppPoint{}, &completion, false);
        platform::WaitObject* objects[] = {&question->answered, stop};
        if (platform::WaitForMultipleObjects(2, objects, false, platform::kInfinite) != platform::kWaitObject0)
            return false;
        if (question->status == kAppEventHandled) {
            if (question->found) *at = question->at;
            return question->found;
        }
        // Refused: a repaint was waiting already.
        if (platform::WaitForSingleObject(stop, kRetryMs) == platform::kWaitObject0) return false;
    }
}
