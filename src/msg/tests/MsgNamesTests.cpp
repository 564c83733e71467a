#include "msg/MsgNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MsgNames, NamesAndTheirBounds) {
    struct Case {
        uint32_t id;
        uint32_t length;
        const char* text;
        bool named;
    };
    const Case cases[] = {
        {0xF1000122, 31, "0xF1000122", false},
        {0xF100031E, 31, "Resize Trovela", true},
        {0xF1000212, 31, "Request Truck Routing Profile", true},
        {0xF1000214, 31, "Request Truck Routing Profile", true},
        {0xF1000F0E, 8, "Friend2", true},
        {0xF1000F0E, 1, "", true},
        {0xF1000122, 1, "", false},
        {1, 24, "0x00000001", false},
        {0xF1000129, 24, "Login (ext)", true},
        {0xF1001003, 24, "0xF1001003", false},
        {0xF1000F15, 24, "Amicor Msg Ack", true},
        {0xF1000317, 24, "Reset Total Trip Mileag", true},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.length + 1, '#');
        EXPECT_EQ(MsgIdToName(c.id, buffer.data(), c.length), c.named) << std::hex << c.id;
        EXPECT_EQ(std::string(buffer.data()), c.text) << std::hex << c.id;
        EXPECT_EQ(buffer[c.length], '#') << "wrote past its length";
    }
}

} // namespace
