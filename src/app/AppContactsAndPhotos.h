// The hub's rows of the contacts and of the photo library: the POI module's ContactSource and
// PhotoNavLibrary, made on first use once the application has registered their makers at start.
#pragma once

#include <atomic>

#include "app/AppHub.h"
#include "poi/ContactSource.h"
#include "poi/PhotoNavLibrary.h"

class AppContacts final : public ContactsSource {
public:
    AppContacts();
    int32_t AddRef() override { return ++m_references; }
    int32_t Release() override;
    // The address kinds of entry contact of the current level.
    uint32_t AddressFlags(int32_t contact) override;

    ContactSource source;

private:
    std::atomic<int32_t> m_references{1};
};

class AppPhotoLibrary final : public AppHubMember {
public:
    explicit AppPhotoLibrary(AppHub* hub) : m_hub(hub) {}
    // Marks photo i on the hub's current map; 1 when that map has the photo marker.
    int ShowOnMap(int32_t i);

    PhotoNavLibrary library;

private:
    AppHub* m_hub;
};

void RegisterContactsAndPhotos();
// The rows' objects, made when needed; null without the hub or before registration.
ContactSource* AppHub_GetContactSource(AppHub* hub);
AppPhotoLibrary* AppHub_GetPhotoLibrary(AppHub* hub);
