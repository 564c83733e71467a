// Two small makers other screens share: the search object of a POI set manager, and the speech record
// of a plain text.
#pragma once

#include "dqorutil/CWideString.h"

class POISearchWrapper;
class POISetManager;
class Utterance;

// A new search over the manager (registered with it; end it with POISearchWrapper::Release), or null
// when memory runs out.
POISearchWrapper* CreatePoiSearchObject(POISetManager* manager);
// The record for saying a plain text: the instruction class, both caller ids -1, no prompt and no name
// pronunciations. The caller sets its own fields and hands it to the speech manager.
void SpeechUtterance_InitText(Utterance* utterance, const CWideString& text);
