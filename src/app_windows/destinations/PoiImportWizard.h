// The wizard "POIIntegration": each place file waiting in the save folders becomes a user POI set.
// At start-up (once a data set is set up) and after unpacked content with places or a data region,
// StartPendingPOIImports runs the wizard once per waiting file, in list order. The pages ask for the
// set's name, its category (or a new category and type with a picture) and whether the places are
// safety cameras; the status page has the POI engine read the file into the set on its update thread
// and goes on when notification 74 comes. A file of a set imported before (same name, letter case
// and accents aside) is read into that set without a page; a file whose name says safety cameras
// becomes a camera set without a page. "poi_regrid_status" waits while sets are fitted to the grid.
//
// User-interface thread only; the two event listeners run on the POI workers and only post.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CEventPayload;
class QorWidget;

namespace PoiImport {
constexpr uint32_t kEventImportEnded = 20;
constexpr uint32_t kEventRegridEnded = 21;
constexpr int32_t kNotifyImportEnded = 74;
constexpr int32_t kNotifyRegridEnded = 75;
constexpr const char* kImportProgress = "PoiIntegration";
constexpr const char* kRegridProgress = "RegridPOIs";
constexpr int32_t kSafetyCameraBit = 64;
constexpr uint8_t kNewCategoryCodes[2] = {6, 18};
// Content flags of unpacked content that may bring place files: places, a data region.
constexpr int32_t kContentFlagsWithPlaces = 0x80 | 0x20;
// The message box's exclamation type.
constexpr uint32_t kMessageExclamation = 48;
} // namespace PoiImport

void StartPendingPOIImports();
// The content screens' call once unpacking ended, with the OR of the unpacked content's flags.
void StartPendingPOIImportsAfterContent(int32_t contentFlags);
bool CreateImportSet(const CWideString& name);
void ImportSafetyCameraSet();
void ReimportPOISet(int32_t setId);
int32_t OnPOIImportDone(uint32_t id, CEventPayload* payload);
int32_t OnPOIRegridDone(uint32_t id, CEventPayload* payload);
void ClosePOIRegridStatus();
// Row 74 of the notification dispatcher: the listener removed, the wizard one page on.
void PoiImportStepDone();

int32_t POIIntSetNameOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewSetNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewCatBtnClicked(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewCatNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewCatImageNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewTypeBtnClicked(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewTypeNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntNewTypeImageNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntOptionsNext(QorWidget* source, QorWidget* dialog);
int32_t POIIntOnLoadStatus(QorWidget* source, QorWidget* dialog);
int32_t POIIntStatusCancel(QorWidget* source, QorWidget* dialog);
int32_t POIIntegrationWizardCancel(QorWidget* source, QorWidget* dialog);
int32_t POIRegridOnLoad(QorWidget* source, QorWidget* dialog);

// The notification rows and the start-up check installed (RegisterPoiManageScreens calls it).
void RegisterPoiImportWizard();
