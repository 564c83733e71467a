// The driver's own places: the wizard "AddPOI" that adds a place from the map popup or a destination
// wizard and edits a listed one, the place list and the set list with their buttons, and the two list
// sources over the user sets (POISetDS) and the places of the current set (POIListDS). A set is changed
// only while it is taken out of the manager, and handed back at once.
//
// User-interface thread only. The manager's own lock guards the set list; a set taken out is ours alone.
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "poi/POISetInfo.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetHost.h"

class POIRecord;
class POISetManager;
class QorWidget;

namespace PoiManage {
constexpr uint32_t kEventSetsChanged = 109;
constexpr uint32_t kEventPlacesChanged = 110;
// The set type the user's sets have, and the one whose buttons stay off.
constexpr int32_t kUserSetType = 2;
constexpr int32_t kLockedSetType = 1;
// The category type bit of safety cameras.
constexpr int32_t kSafetyCamTypeBit = 64;
constexpr const char* kOwnSetName = "My POIs";
constexpr const char16_t* kWizardName = u"AddPOI";
// The record's text fields, in bytes without the terminator.
constexpr int32_t kNameBytes = 255;
constexpr int32_t kFieldBytes = 255;
constexpr int32_t kMessageBoxYesNo = 4;
constexpr int32_t kMessageBoxYes = 6;
} // namespace PoiManage

// The user sets (type 2, kind other than 0): text the name, value the set id.
class POISetDS final : public UIDataSource {
public:
    explicit POISetDS(uint32_t eventId = PoiManage::kEventSetsChanged);
    ~POISetDS() override;
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    uint32_t GetCount() override { return m_sets.Count(); }
    void FillRow(uint32_t index, DSItem& item) override;

private:
    void Load();
    OwnedPtrArray<POISetInfo> m_sets{8};
};

// The places of WizMgr's current POI set: name and address, the category's icon.
class POIListDS final : public UIDataSource {
public:
    explicit POIListDS(uint32_t eventId = PoiManage::kEventPlacesChanged);
    ~POIListDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

// The wizard "AddPOI" over a copy of the record (edit) or WizMgr's stop (none): 0 when it ran to its
// end, non-zero when cancelled or not started.
int32_t StartManagePOIWizard(const POIRecord* record);

int32_t OnClickMapPopupAddPOI(QorWidget* source, QorWidget* dialog);
int32_t UseCustomPOISet(QorWidget* source, QorWidget* dialog);
int32_t POIManageNameDetailsClicked(QorWidget* source, QorWidget* dialog);
int32_t POIManageNameOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIManagePhoneOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIManageNotesOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIManageSpeedOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIManageNameOnNext(QorWidget* source, QorWidget* dialog);
int32_t POIManageNotesOnNext(QorWidget* source, QorWidget* dialog);
int32_t AddWizMgrStopToPOISet(QorWidget* source, QorWidget* dialog);
int32_t POIManageOnShowPOIList(QorWidget* source, QorWidget* dialog);
int32_t POIManageOnShowSetList(QorWidget* source, QorWidget* dialog);
int32_t ToggleManagePOIListButtons(QorWidget* source, QorWidget* dialog);
int32_t ToggleManagePOISetButtons(QorWidget* source, QorWidget* dialog);
int32_t EditSelectedPOI(QorWidget* source, QorWidget* dialog);
int32_t DeleteSelectedPOI(QorWidget* source, QorWidget* dialog);
int32_t EditSelectedPOISet(QorWidget* source, QorWidget* dialog);
int32_t DeleteSelectedPOISet(QorWidget* source, QorWidget* dialog);

// The map popup's point, given by the map popup's owner; without one the popup adds nothing.
using PoiManagePopupPoint = bool (*)(StopRecord* out);
void PoiManage_SetPopupPoint(PoiManagePopupPoint source);
// The Yes/No question of the set deletion (tests); null: the message popup.
using PoiManageQuestion = int32_t (*)(const char16_t* text, const char* title);
void PoiManage_SetQuestion(PoiManageQuestion ask);

// The functions for the handler registry.
void RegisterPoiManageScreens();
