// Whether the image cache knows an image, for the category icons. The image cache belongs to the
// graphics engine and is not built yet: until it is, the answer comes from a set of names (empty, so
// every list icon falls back to "cat_poi_other_2d"), which tests fill. The graphics module installs its
// cache's look-up here once it exists, and then the set is no longer consulted.
//
// Threads: any thread may ask; the set and the installed look-up are guarded by one lock.
#pragma once

// The image cache's look-up: true when an image of that name can be found.
using POIImageLookup = bool (*)(const char16_t* name);

// Null returns to the name set.
void POIImages_SetLookup(POIImageLookup lookup);
bool POIImages_HasImage(const char16_t* name);

// The stand-in set of known names.
void POIImages_AddName(const char16_t* name);
void POIImages_ClearNames();
