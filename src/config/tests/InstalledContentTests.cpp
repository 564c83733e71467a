// The installed content list over a temporary device: which folders are looked at and which version
// files make an item.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTree.h"
#include "config/ContentItem.h"
#include "config/DataSetInfo.h"

using namespace configtest;

namespace {

// Gives each test a new device with a running store and the five directory keys set. Version
// writes what the collector should find, and Collect turns the result into "type|name|version"
// texts.
class InstalledContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device.StartStore();
        m_device.PutInfo("trovela");
        m_info = std::make_unique<DataSetInfo>();
        // The values are device paths, so "\trovela\" is the host folder "trovela" below the
        // device root. LRGridDir lies below RootDir, which lets one folder be reached in two ways.
        Folder("RootDir", "\\trovela\\");
        Folder("LRGeoDir", "\\geo\\");
        Folder("SpeechDir", "\\speech\\");
        Folder("LRSaveDir", "\\save\\");
        Folder("LRGridDir", "\\trovela\\EU\\data\\");
    }
    void Folder(const char* key, const char* path) {
        CWideString text;
        text.AssignNarrow(path);
        // ASSERT_EQ leaves just this helper when it fails: SetUp goes on with its next line, and
        // the test is marked as failed.
        ASSERT_EQ(m_device.Store()->SetUserDirectory(key, text), 1);
    }
    void Version(const std::string& folder, const std::string& product, const std::string& version) {
        m_device.Put(folder + "/version.dat",
                     "Product Name: " + product + "\r\nData Version: " + version + "\r\n");
    }
    std::vector<std::string> Collect() {
        OwnedPtrArray<ContentItem> items{8};
        CollectInstalledContent(items, m_info.get());
        std::vector<std::string> out;
        for (uint32_t i = 0; i < items.Count(); ++i) {
            const ContentItem* item = items.GetAt(i);
            out.push_back(std::string(item->contentType.GetNarrowText()) + "|" +
                          item->contentName.GetNarrowText() + "|" + item->versionNumber.GetNarrowText());
        }
        return out;
    }

    // Members are destroyed from the last to the first: m_info while the store still runs, then
    // the device, and the clock at the end.
    SteppingClock m_clock;
    DeviceTree m_device;
    std::unique_ptr<DataSetInfo> m_info;
};

// "POI_Europe" splits at the underscore into type and name. The second product name has no
// underscore, and the third folder has no version.dat, so neither gives an item.
TEST_F(InstalledContentTest, OnlyTwoPartProductNamesWithAVersionAreListed) {
    Version("geo/POI_Europe", "POI_Europe", "2.0");
    Version("geo/Trovela OpenStreetMap.EU-monaco-3", "Trovela OpenStreetMap.EU-monaco-3", "3");
    m_device.Put("geo/bare/readme.txt", "no version file");
    EXPECT_EQ(Collect(), (std::vector<std::string>{"POI|Europe|2.0"}));
}

TEST_F(InstalledContentTest, FoldersOfDataSetsVoicesAndUserPlacesAreWalked) {
    // The grid folder and the same folder found below RootDir: one item.
    Version("trovela/EU/data", "MAP_Europe", "6.1");
    Version("trovela/EU/polygons", "PLY_Europe", "1");
    Version("trovela/EU/places/fuel", "POI_Fuel", "3");
    Version("trovela/EU/places/food", "POI_Food", "4");
    // Three of the eleven version files give no item: this one, "VCS_Kate_UK" with its three
    // parts, and "LNG_Inner", which lies one folder below another language pack.
    Version("trovela/EU/other", "XXX_Other", "1");
    Version("speech/English/Kate", "VCS_Kate", "1.2");
    Version("speech/English/Kate_UK", "VCS_Kate_UK", "1.2");
    Version("speech/Language Pack", "LNG_English", "5");
    Version("speech/Language Pack/inner", "LNG_Inner", "5");
    Version("save/user_places/mine", "LMK_Mine", "1");
    Version("trovela/Products/NA/data", "MAP_America", "6.1"); // below a root of several products
    std::vector<std::string> items = Collect();
    // Sorted so that the test does not depend on the order in which the folders are walked.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items,
              (std::vector<std::string>{"LMK|Mine|1", "LNG|English|5", "MAP|America|6.1", "MAP|Europe|6.1",
                                        "PLY|Europe|1", "POI|Food|4", "POI|Fuel|3", "VCS|Kate|1.2"}));
}

} // namespace
