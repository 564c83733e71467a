// What the route graph tests share: grids stated as a few nodes and links, built into blobs and served
// through the trip's grid opener; a message box that records what it is shown; the search memory of a
// page heap of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CPageHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridMessages.h"
#include "grid/GridRecords.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/RouteGraphBuilder.h"

namespace routetest {

struct Node {
    int32_t x, y;
    int8_t border = 0;
};

struct Link {
    uint16_t a, b;
    uint8_t roadClass = 4;
    uint8_t directions = 3; // 1 a to b, 2 b to a
    uint16_t headingA = 0;  // degrees (stored in units of 2)
    uint16_t headingB = 0;
    uint32_t length = 100;
};

// The grids a test serves; one set at a time.
class TestGrids {
public:
    TestGrids() {
        Served() = &m_grids;
        Trip_SetGridOpener(Open);
    }
    ~TestGrids() {
        Trip_SetGridOpener(nullptr);
        Served() = nullptr;
    }

    void Add(GridBlobBuilder& builder) {
        GridRef ref;
        ref.Adopt(builder.Build());
        m_grids[builder.GridId()] = ref;
    }

    static int Open(uint32_t gridId, GridRef& ref) {
        std::map<uint32_t, GridRef>* grids = Served();
        auto it = grids ? grids->find(gridId) : decltype(grids->end()){};
        if (!grids || it == grids->end()) {
            ref.SetBlob(nullptr);
            return kGridNotDone;
        }
        ref = it->second;
        return kGridDone;
    }

private:
    static std::map<uint32_t, GridRef>*& Served() {
        static std::map<uint32_t, GridRef>* served = nullptr;
        return served;
    }
    std::map<uint32_t, GridRef> m_grids;
};

// Node Coords, Link Base, Link Info and Link Angle of a road grid.
inline void AddRoadTables(GridBlobBuilder& b, const std::vector<Node>& nodes,
                          const std::vector<Link>& links) {
    b.ListTable(GridTableId::kNodeCoords);
    b.ListTable(GridTableId::kLinkBase);
    b.ListTable(GridTableId::kLinkInfo);
    b.ListTable(GridTableId::kLinkAngle);
    for (const Node& n : nodes)
        b.Append(NodeCoordsRecord{n.x, n.y, 0, n.border, 0});
    for (const Link& l : links) {
        b.Append(LinkBaseRecord{l.a, l.b, uint8_t(l.roadClass << 4), uint8_t(l.directions << 3)});
        b.Append(LinkInfoRecord{0, 0, 0, l.length});
        b.Append(LinkAngleRecord{uint8_t(l.headingA / 2), uint8_t(l.headingB / 2)});
    }
}

inline TurnDataRecord Turn(uint16_t from, uint16_t to, uint32_t toGrid, uint16_t condition = 0x313F) {
    return TurnDataRecord{from, uint16_t(to & TurnDataRecord::kToLinkMask), toGrid, condition, 0, 0};
}

// Records the texts of message boxes while installed.
class RecordingBox final : public MessageBoxHandler {
public:
    RecordingBox() { SetMessageBoxHandler(this); }
    ~RecordingBox() override { SetMessageBoxHandler(nullptr); }
    int Show(const char16_t* text, const char* title, uint32_t) override {
        char narrow[256];
        if (!WideToNarrow(text, -1, narrow, int32_t(sizeof narrow))) narrow[0] = 0;
        shown.push_back(std::string(title) + ": " + narrow);
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    std::vector<std::string> shown;
};

// Keeps the store's log lines from the log manager.
class QuietGridLog final : public GridMessageSink {
public:
    QuietGridLog() { SetGridMessageSink(this); }
    ~QuietGridLog() override { SetGridMessageSink(nullptr); }
    void Fatal(const char* text) override { logged.emplace_back(text); }
    void Warning(const char* text) override { logged.emplace_back(text); }
    void Log(const char* text) override { logged.emplace_back(text); }
    std::vector<std::string> logged;
};

class RouteGraphTest : public ::testing::Test {
protected:
    static constexpr uint32_t kGridA = 0x00000001; // level 0
    static constexpr uint32_t kGridB = 0x00000002;
    static constexpr uint32_t kGridC = 0x00000003;

    SearchMemory Memory() { return SearchMemory(&m_heap); }

    // A builder over the grids in list order, border nodes merged.
    RouteGraphBuilder& Load(std::vector<uint32_t> ids, bool monument = false) {
        m_list.Init(ids.data(), uint32_t(ids.size()));
        m_builder = std::make_unique<RouteGraphBuilder>(m_list, monument, Memory(), TestGrids::Open);
        for (uint32_t id : ids)
            m_builder->AddGrid(id);
        m_builder->MergeSharedNodes();
        return *m_builder;
    }

    // The graph of the loaded grids with the level flags.
    RouteGraph& Graph(uint8_t flags, bool vendorRules = false) {
        m_graph = std::make_unique<RouteGraph>(Memory());
        m_graph->SetFlags(flags, vendorRules);
        EXPECT_TRUE(m_graph->BuildFromBuilder(*m_builder));
        return *m_graph;
    }

    static std::vector<int32_t> SuccessorsOf(const RouteGraph& g, int32_t node) {
        std::vector<int32_t> out;
        for (int32_t i = g.FirstEdge(node); i < g.EndEdge(node); ++i)
            out.push_back(g.Successor(i));
        return out;
    }

    CPageHeap m_heap{2097152, CSyncLock::kCriticalSection, false};
    TestGrids m_grids;
    QuietGridLog m_log;
    LevelGridList m_list;
    std::unique_ptr<RouteGraphBuilder> m_builder;
    std::unique_ptr<RouteGraph> m_graph;
};

} // namespace routetest
