// The data-region page ("settings_dataregion"): the installed data sets in the drop-down
// "DataRegionDrop" (its source "RegionDataDS"), the active one selected with its delete button disabled,
// deleting an inactive one after a question, and switching to another, which rewrites the data
// directory keys and quits so that the next start reads the new data.
//
// The active data set is the one whose data folder is the current "LRGridDir". Folders are compared as
// the device resolves them (letter case and either separator alike), never as plain text: a difference
// of case must not make the folder in use look like another one that may be deleted.
//
// A delete target is built from single folder names only (the record's code and subfolder: no
// separator, no "." or ".."), must lie strictly below "RootDir" and must not hold the active data;
// anything else is refused without deleting and the list is refreshed.
//
// The drop-down draws only its value box, never its rows' widgets, so the page's "deleteregion" button
// runs the delete of the chosen row and follows that row's "delete" state.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"

class DataSetInfo;
class QorWidget;
struct RegionRecord;

// Message-box answers of ChangeDataRegion.
namespace DataRegionAnswer {
constexpr int32_t kAlreadyActive = 5;
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
} // namespace DataRegionAnswer

// Event the bus sends (no payload) once a data set was deleted.
constexpr uint32_t kEventDataRegionDeleted = 145;

int32_t LoadDataRegionInfo(QorWidget* source, QorWidget* dialog);
int32_t OnIndexChangedDataRegionDrop(QorWidget* source, QorWidget* dialog);
int32_t OnClickDataRegionDelete(QorWidget* source, QorWidget* dialog);
int32_t SaveDataRegionInfo(QorWidget* source, QorWidget* dialog);

void RefreshDataRegionList(QorWidget* dialog);
int32_t ChangeDataRegion(const RegionRecord& region);

// The device folder to delete for the record ("RootDir\code[\subfolder]"), or false when it is refused:
// a name that is no single folder, a target not strictly below RootDir, or one holding the active data.
bool DataRegionDeleteTarget(const RegionRecord& region, std::string* target);
// Whether the record's data folder is the active "LRGridDir".
bool IsActiveDataRegion(const RegionRecord& region);

// What the page reaches outside itself; tests give their own. Null members (or a null table) take the
// program's: the message popup, QuitApplication, the Data module's state and the Config module's data set.
struct DataRegionHooks {
    int32_t (*ask)(int32_t buttons, const CWideString& text, const CWideString& header) = nullptr;
    void (*quit)() = nullptr;
    bool (*dataStarted)() = nullptr;
    DataSetInfo* (*dataSets)() = nullptr;
};
void SetDataRegionHooks(const DataRegionHooks* hooks);

const UIFunctionEntry* DataRegionPageFunctions(uint32_t* count);
