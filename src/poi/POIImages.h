// Whether the image cache knows an image, for the category icons. The image cache belongs to the
// graphics engine; the POI screens install its look-up here at start (POIImages_SetLookup). Without
// one the answer comes from a set of names (empty, so every list icon falls back to
// "cat_poi_other_2d"), which tests fill.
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
