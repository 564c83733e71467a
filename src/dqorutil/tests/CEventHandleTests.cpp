#include <gtest/gtest.h>

#include "dqorutil/CEventHandle.h"

TEST(CEventHandle, AdmitsAsManyAsWereReleasedUpToTheMaximum) {
    struct Case {
        uint32_t initial;
        uint32_t max;
        uint32_t released;
        int admitted;
    } cases[] = {
        {0, 1, 3, 1}, // a two-state gate released three times still admits one
        {0, CEventHandle::kNoBound, 3, 3},
        {2, CEventHandle::kNoBound, 0, 2},
        {0, CEventHandle::kNoBound, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.max << "/" << c.released);
        CEventHandle e(c.initial, c.max);
        e.Release(c.released);
        int admitted = 0;
        while (e.Acquire(0))
            ++admitted;
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(e.Count(), 0u);
    }
}
