// One voice command of a screen: the text to say, the widget (or handler) it names, and whether it is
// offered to the recogniser as it stands. Screens collect them (QorWidget::CollectTexts); the
// recogniser turns them into its vocabulary (Recognizer::SetVoiceCommands).
#pragma once

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

struct VoiceCommandEntry {
    CWideString text;
    CWideString name;
    bool offered = true;
};
using VoiceCommandList = OwnedPtrArray<VoiceCommandEntry>;
