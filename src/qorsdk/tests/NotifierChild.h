// The test program run as another process of the device: with this argument alone it only sets the
// shared notifier event and ends (TestMain.cpp), for the tests that wait on it.
#pragma once

namespace qorsdktest {

constexpr const char* kSetNotifierEventArgument = "--set-notifier-event";

} // namespace qorsdktest
