// The entry of the SDK module's tests: GoogleTest's run, or the child process a test starts.
#include <gtest/gtest.h>

#include <cstring>

#include "NotifierChild.h"
#include "dqorutil/NamedEvent.h"
#include "msg/SdkCore.h"

int main(int argc, char** argv) {
    // The notifier's name came through the environment before main (OwnNotifierName.h).
    if (argc == 2 && std::strcmp(argv[1], qorsdktest::kSetNotifierEventArgument) == 0) {
        NamedEvent notifier(1, SdkCore::NotifierName());
        notifier.Set();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
