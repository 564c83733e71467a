// The language, voice, speech-option and volume pages: the language list by language id, the voice list
// of the current language with its buttons by the voice's state, the switch of the program language
// (with the compass's qibla mode for Arabic), the spoken-help choice and the volume control's positions
// (one more, vibration only, where the device can vibrate).
//
// Voice downloads go through the content-update client (VoiceDownloads, by default the program's
// OTAData). Without that client the download handlers change nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class OTAData;
class ProgressHandle;
class QorWidget;
struct UIFunctionEntry;
struct VoiceEntry;

// The content-update client's share of the voice page.
class VoiceDownloads {
public:
    // Download kinds, the content-update client's (0 is its map-set download).
    static constexpr int32_t kKindNone = -1;
    static constexpr int32_t kKindVoiceWithSupport = 1;
    static constexpr int32_t kKindVoice = 4;

    virtual ~VoiceDownloads() = default;
    // false: there is no client, and nothing is downloaded.
    virtual bool Available() = 0;
    // The kind of the download under way, kKindNone when none is.
    virtual int32_t RunningKind() = 0;
    virtual bool QueueDownload(const CWideString& url, const CWideString& path) = 0;
    // The voice the running kind-1 download installs.
    virtual void SetPendingVoice(const VoiceEntry& voice) = 0;
    virtual bool StartDownload(int32_t kind, ProgressHandle& progress) = 0;
};

// The share over a content-update client: the given one, else the hub's (the program's default). A
// finished run is reset before the page looks or queues, so a new run fetches only its own files.
class OTAVoiceDownloads final : public VoiceDownloads {
public:
    explicit OTAVoiceDownloads(OTAData* client = nullptr);
    bool Available() override;
    int32_t RunningKind() override;
    bool QueueDownload(const CWideString& url, const CWideString& path) override;
    void SetPendingVoice(const VoiceEntry& voice) override;
    bool StartDownload(int32_t kind, ProgressHandle& progress) override;

private:
    OTAData* Client() const;
    OTAData* Settled() const;
    OTAData* m_client;
};

// Null puts the content-update client's back.
void SetVoiceDownloads(VoiceDownloads* downloads);
VoiceDownloads& GetVoiceDownloads();

int32_t PopulateWaveFiles(QorWidget* source, QorWidget* page);
int32_t PopulateSpeechDlg(QorWidget* source, QorWidget* page);
int32_t PopulateWaveVoices(QorWidget* source, QorWidget* page);
int32_t VoiceSelectionChanged(QorWidget* source, QorWidget* page);
int32_t PlaySelectedLanguage(QorWidget* source, QorWidget* page);
int32_t DownloadSelectedVoice(QorWidget* source, QorWidget* page);
int32_t SetVoice(QorWidget* source, QorWidget* page);
int32_t SetVoiceAtSetup(QorWidget* source, QorWidget* page);
int32_t SetLanguage(QorWidget* source, QorWidget* page);
int32_t SetLanguageFirstRun(QorWidget* source, QorWidget* page);
int32_t CancelVoice(QorWidget* source, QorWidget* page);
int32_t SetSpeech(QorWidget* source, QorWidget* page);
int32_t OnLoadVolumeSettings(QorWidget* source, QorWidget* page);
int32_t SaveVolumeSettings(QorWidget* source, QorWidget* page);
int32_t OnCancelVolumeSettings(QorWidget* source, QorWidget* page);

// "testbtn" and "OK" only for an installed voice, "downloadbtn" only for a downloadable one.
void UpdateVoiceButtons(QorWidget* page, int32_t voiceIndex);
void ApplySelectedVoice(QorWidget* page, bool downloadAllowed);
// The three vibrate widgets, each where the page has it (also the driving screens' volume control's).
void ShowVibrateWidgets(QorWidget* page, bool shown);
// "User Settings\ShowCompass" for a switch to the language: 0 or 1 become 2 (qibla) for Arabic, 2
// becomes 1 for any other; other values stay.
void ApplyCompassRule(int32_t languageId);
// The volume control's position of an output level (0..5, clamped) and the vibrate choice.
int32_t VolumePosition(int32_t level, bool vibrate, bool canVibrate);

const UIFunctionEntry* VoicePageFunctions(uint32_t* count);
