/*
 * Feeds the three report lists from one mileage log, either the one given to the constructor or
 * the running module's, looked up anew at each use. The month list has a fixed length and asks the
 * log about each month as it fills. The state and day lists instead copy their data out of the log
 * in GetCount, and FillRow reads only that copy, so a count must come before the fills.
 */
#include "app_windows/destinations/MileageReportSources.h"

#include <cmath>
#include <cstdio>

#include "config/ConfigStore.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/QorWidget.h"

namespace {

// The month names are the report's own abbreviations, shown untranslated in every language.
constexpr const char16_t* kMonthNames[mileagereport::kMonths] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// One NaN or infinite part would spoil the whole sum of a row; counted as 0, a NaN toll beside 12
// other miles still gives 12.
double Finite(double miles) {
    return std::isfinite(miles) ? miles : 0.0;
}

} // namespace

namespace mileagereport {

// The module is tested before its log is asked for, so a stopped module yields null and the lists
// treat that as an empty log.
MileageLog* RunningLog() {
    return TripModule::Instance().IsInitialised() ? Trip_GetMileageLog() : nullptr;
}

bool KilometresFor(bool currentTrip) {
    if (!currentTrip) return false;
    ConfigStore* store = GetConfigStore();
    // Without a configuration store the report falls back to miles.
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

bool ReportInKilometres() {
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    return KilometresFor(trips != nullptr && trips->GetTrip(TripManager::kCurrentTrip) != nullptr);
}

} // namespace mileagereport

// ---- months ----

ReportMonthListDS::ReportMonthListDS(uint32_t eventId, MileageLog* log) : UIDataSource(eventId), m_log(log) {
    Subscribe();
}

ReportMonthListDS::~ReportMonthListDS() {
    Unsubscribe();
}

MileageLog* ReportMonthListDS::Log() const {
    return m_log != nullptr ? m_log : mileagereport::RunningLog();
}

uint32_t ReportMonthListDS::GetCount() {
    return mileagereport::kMonths;
}

void ReportMonthListDS::FillRow(uint32_t index, DSItem& item) {
    if (index >= mileagereport::kMonths) return;
    CWideString name;
    name.Assign(kMonthNames[index]);
    item.text[0] = name;
    if (item.rowWidget == nullptr) return;
    item.rowWidget->SetText(name);
    MileageLog* log = Log();
    // The log numbers months from 1, the rows from 0: row 0 asks for month 1. Without a log every
    // month counts as not driven.
    const bool driven = log != nullptr && log->HasMonth(index + 1) != 0;
    // The state is set both ways, so a widget disabled earlier is enabled again once its month has
    // a record.
    item.rowWidget->SetState(WidgetState::kDisabled, !driven);
}

// ---- the states of a month ----

ReportMonthDetailDS::ReportMonthDetailDS(uint32_t eventId, MileageLog* log) : UIDataSource(eventId), m_log(log) {
    Subscribe();
}

ReportMonthDetailDS::~ReportMonthDetailDS() {
    Unsubscribe();
}

MileageLog* ReportMonthDetailDS::Log() const {
    return m_log != nullptr ? m_log : mileagereport::RunningLog();
}

uint32_t ReportMonthDetailDS::GetCount() {
    // Emptied first, so that a log that has gone away gives no rows instead of the states of the
    // last count.
    m_states.SetCount(0);
    if (MileageLog* log = Log()) log->ListStates(&m_states);
    return m_states.Count();
}

void ReportMonthDetailDS::FillRow(uint32_t index, DSItem& item) {
    if (index >= m_states.Count()) return;
    const uint16_t code = m_states.Data()[index];
    char16_t name[mileagereport::kStateNameChars + 1] = {};
    // Without region tables the name stays empty, but the row still carries its state code in
    // item.value.
    if (region::RegionTables* tables = GetRegionTables())
        tables->GetJurisdictionName(nullptr, code, region::kSpaceState, region::kFormState, name,
                                    mileagereport::kStateNameChars + 1);
    item.text[0].Assign(name);
    item.value = code;
    if (item.rowWidget != nullptr) item.rowWidget->SetText(item.text[0]);
}

// ---- the days of a state ----

ReportStateDetailDS::ReportStateDetailDS(uint32_t eventId, MileageLog* log, UnitsTest units)
    : UIDataSource(eventId), m_log(log), m_units(units) {
    Subscribe();
}

ReportStateDetailDS::~ReportStateDetailDS() {
    Unsubscribe();
}

MileageLog* ReportStateDetailDS::Log() const {
    return m_log != nullptr ? m_log : mileagereport::RunningLog();
}

uint32_t ReportStateDetailDS::GetCount() {
    m_records.SetCount(0);
    if (MileageLog* log = Log()) {
        // The month is selected anew at each count, before the state's records are gathered, so
        // the rows follow the log's present selection.
        log->SelectMonth();
        log->RecordsOfState(&m_records);
    }
    return m_records.Count();
}

// Adds the three parts in miles and converts only the sum. Toll 10, other 5.5 and ferry 0 on 7
// March 2009 give "03/07/2009  -  15.5 MI", or with kilometres 15.5 * 1.609344 = 24.94, shown as
// "24.9 KM". Text too long for the buffer is cut by snprintf.
CWideString ReportStateDetailDS::RowText(const MileageRecord& record, bool kilometres) {
    double distance = Finite(record.toll) + Finite(record.other) + Finite(record.ferry);
    if (kilometres) distance *= mileagereport::kKilometresPerMile;
    char text[mileagereport::kRowTextChars + 1];
    std::snprintf(text, sizeof text, "%0.2ld/%0.2ld/%ld  -  %0.1f%s", long(record.month), long(record.day),
                  long(record.year), distance, kilometres ? " KM" : " MI");
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

void ReportStateDetailDS::FillRow(uint32_t index, DSItem& item) {
    // The copy taken at the count: a selection changed since leaves the rows past it empty.
    if (index >= m_records.Count()) return;
    // The unit is asked for at each fill, so a changed setting shows when the rows are next
    // filled.
    const bool kilometres = m_units != nullptr ? m_units() : mileagereport::ReportInKilometres();
    item.text[0] = RowText(m_records.Data()[index], kilometres);
    if (item.rowWidget != nullptr) item.rowWidget->SetText(item.text[0]);
}
