#include <gtest/gtest.h>

#include <string>

#include "DeviceFixture.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StoredValue.h"

namespace {

class DecryptDataFileTest : public DeviceFixture {};

} // namespace

TEST_F(DecryptDataFileTest, ReadsAndDeciphersAWholeFileAndRefusesEmptyOrMissingOnes) {
    const std::string text = "tmcloccode.dat 42";
    uint8_t* cipher = nullptr;
    uint32_t cipherLength = 0;
    ASSERT_EQ(EncryptBuffer(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &cipher,
                            &cipherLength),
              1);
    m_dir.Write("data/tables.enc", std::string(reinterpret_cast<char*>(cipher), cipherLength));
    m_dir.Write("data/empty.enc", "");
    ProgramFree(cipher);

    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    ASSERT_EQ(DecryptDataFile("\\data\\tables.enc", &plain, &plainLength, nullptr, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLength), text);
    ProgramFree(plain);

    for (const char* path : {"\\data\\empty.enc", "\\data\\missing.enc"}) {
        SCOPED_TRACE(path);
        plain = nullptr;
        EXPECT_EQ(DecryptDataFile(path, &plain, &plainLength, nullptr, 0), 0);
        ProgramFree(plain);
    }
    EXPECT_EQ(DecryptDataFile(nullptr, &plain, &plainLength, nullptr, 0), 0);
}
