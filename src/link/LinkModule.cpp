/*
 * Owns the link module's shared objects: the affix lists, the route coder slot, the spline
 * smoother and two open data streams. Init creates them and publishes each through an atomic
 * pointer, the getters run EnsureInit before loading one, and Uninit takes them back. The free
 * functions at the end reach the same getters through the single instance.
 */
#include "link/LinkModule.h"

#include "config/ConfigModule.h"
#include "data/DataFileRegistry.h"
#include "data/DataModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkListCache.h"
#include "link/SplineSmoother.h"
#include "link/StreetNames.h"
#include "region/RegionModule.h"
#include "region/RouteCoder.h"

// Shutting down here, while the object is still a LinkModule, lets virtual calls reach this
// class's overrides.
LinkModule::~LinkModule() {
    ShutDownAtExit();
}

LinkModule& LinkModule::Instance() {
    // The modules it stands on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    DataModule::Instance();
    GridModule::Instance();
    RegionModule::Instance();
    LanguageModule::Instance();
    static LinkModule module;
    return module;
}

// Names the same modules that Instance makes first; keep the two lists in step.
void LinkModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(LanguageModule::Instance());
}

// A registry set on the module takes precedence over the Data module's files. Null when the file
// has no entry.
DataStream* LinkModule::OpenFile(int32_t fileId) {
    DataFileRegistry* registry = Registry();
    DataFileEntry* entry = registry ? registry->GetEntry(fileId) : DataModule::Instance().GetEntry(fileId);
    return entry ? entry->Open() : nullptr;
}

// Answers 1 even when an object or file could not be had; its pointer is then null, and so is the
// getter's answer.
int LinkModule::Init() {
    m_lists.store(HeapNew<LinkListCache>(Registry()), std::memory_order_release);
    region::RouteCoderSlot* slot = HeapNew<region::RouteCoderSlot>();
    // The coder reads a street-type word as no prefix of a route number ("RUE 5" is no route).
    if (slot) slot->streetTypeByWord = static_cast<int32_t (*)(const char*)>(&StreetType_FindByWord);
    // Stored only after the word lookup is set, so a thread that loads the slot with acquire also
    // sees the lookup.
    m_coderSlot.store(slot, std::memory_order_release);
    m_smoother.store(HeapNew<SplineSmoother>(SplineSettings::FromConfigStore()), std::memory_order_release);
    m_nameStream.store(OpenFile(kStreetNameFile), std::memory_order_release);
    m_phonemeStream.store(OpenFile(kPhonemeFile), std::memory_order_release);
    return 1;
}

int LinkModule::Uninit(int, int) {
    // Each exchange takes the pointer and leaves null in one step, so no later load hands out the
    // old object.
    HeapDelete(m_lists.exchange(nullptr, std::memory_order_acq_rel));
    HeapDelete(m_smoother.exchange(nullptr, std::memory_order_acq_rel));
    if (region::RouteCoderSlot* slot = m_coderSlot.exchange(nullptr, std::memory_order_acq_rel)) {
        // The coder goes first, since it is reached through the slot that is freed next.
        region::RouteCoder::DeleteFromSlot(*slot);
        HeapDelete(slot);
    }
    // The streams came from registry entries, so their use is given back instead of deleting them.
    for (std::atomic<DataStream*>* kept : {&m_nameStream, &m_phonemeStream})
        if (DataStream* stream = kept->exchange(nullptr, std::memory_order_acq_rel)) stream->ReleaseUse();
    return 1;
}

// The pointer stays the module's property and is valid only until Uninit; callers must not delete
// it.
LinkListCache* LinkModule::GetLinkListCache() {
    EnsureInit();
    return m_lists.load(std::memory_order_acquire);
}

region::RouteCoderSlot* LinkModule::GetRouteCoderSlot() {
    EnsureInit();
    return m_coderSlot.load(std::memory_order_acquire);
}

DataStream* LinkModule::GetStreetNameStream() {
    EnsureInit();
    return m_nameStream.load(std::memory_order_acquire);
}

DataStream* LinkModule::GetPhonemeStream() {
    EnsureInit();
    return m_phonemeStream.load(std::memory_order_acquire);
}

SplineSmoother* LinkModule::GetSplineSmoother() {
    EnsureInit();
    return m_smoother.load(std::memory_order_acquire);
}

// The first call through Instance also makes the module and those it stands on.
SplineSmoother* GetSplineSmoother() {
    return LinkModule::Instance().GetSplineSmoother();
}

LinkListCache* GetLinkListCache() {
    return LinkModule::Instance().GetLinkListCache();
}
region::RouteCoderSlot* Link_GetRouteCoderSlot() {
    return LinkModule::Instance().GetRouteCoderSlot();
}
DataStream* Link_GetStreetNameStream() {
    return LinkModule::Instance().GetStreetNameStream();
}
DataStream* Link_GetPhonemeStream() {
    return LinkModule::Instance().GetPhonemeStream();
}
