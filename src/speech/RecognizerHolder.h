// The holder of the voice recogniser. The recogniser itself (a library loaded from the speech folder)
// is not part of this program yet: the holder stays empty, and a reload request finds nothing to
// load.
#pragma once

class RecognizerHolder {
public:
    // Whether a recogniser was made (and started); never, so far.
    bool Reload() { return false; }

    bool enabled = false;
};
