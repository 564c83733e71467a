// The shape overlay over a framed view with a recording drawer: ids and their slots, what a frame
// draws (levels, visibility, the view's rectangle) and the translucency a style is drawn at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "map/MapContext.h"
#include "map/ShapeDrawer.h"

namespace {

// Replaces only the final drawing step, so the base class still decides which shapes get here and
// with what style. An entry reads tag:kind@alpha, for example 1:0@128, with alpha taken from the
// context at the moment of the call.
class RecordingShapes final : public ShapeDrawer {
public:
    std::vector<std::string> log;

protected:
    void DrawShape(MapContext* context, ShapeRecord& shape) override {
        log.push_back(std::to_string(shape.header.tag) + ":" + std::to_string(shape.header.kind) + "@" +
                      std::to_string(context->Style().alpha));
    }
};

// Makes a visible box 200 units on a side, its centre dx east of the view's centre. The default
// levels 1 to 12 span the full range Level() can return.
ShapeHeader Around(uint32_t tag, int32_t dx, uint8_t kind = ShapeHeader::kRect, int8_t minLevel = 1,
                   int8_t maxLevel = 12) {
    ShapeHeader h = {};
    h.tag = tag;
    h.x0 = maptest::kMonacoX + dx - 100;
    h.x1 = maptest::kMonacoX + dx + 100;
    h.y0 = maptest::kMonacoY - 100;
    h.y1 = maptest::kMonacoY + 100;
    h.kind = kind;
    h.minLevel = minLevel;
    h.maxLevel = maxLevel;
    h.visible = 1;
    return h;
}

class ShapeDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The view spans 4000 by 3000 units, so its west and east edges lie 2000 from the centre.
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 4000, 3000);
    }
    int32_t Add(const ShapeHeader& h, int16_t alpha = 128) {
        DrawStyle style = {};
        style.alpha = alpha;
        int32_t id = 0;
        EXPECT_EQ(shapes.AddShape(&h, &style, &id), 0);
        return id;
    }
    // Band plus offset, clamped to 1 to 12, the range the shapes' level limits use.
    int32_t Level() const {
        const int32_t level = view.ZoomBand() + view.ZoomOffset();
        return level < 1 ? 1 : level > 12 ? 12 : level;
    }

    // The context is built from the view's address, so the view must be declared first; it is then
    // also destroyed after the context.
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    RecordingShapes shapes;
};

TEST_F(ShapeDrawerTest, IdsStayTheShapesAndEmptySlotsAreReusedOnlyWhenFull) {
    DrawStyle style = {};
    ShapeHeader h = Around(1, 0);
    EXPECT_EQ(shapes.AddShape(nullptr, &style, nullptr), kMapErrorMissingArgument);
    EXPECT_EQ(shapes.AddShape(&h, nullptr, nullptr), kMapErrorMissingArgument);
    EXPECT_EQ(Add(h), 1);
    EXPECT_EQ(shapes.RemoveShape(1), 0);
    // Ids are slot numbers counted from 1, and the sequence shows room for four at first. With
    // slot 1 empty the next shapes take 2, 3 and 4, then slot 1 is filled again, and 5 needs a
    // larger array.
    EXPECT_EQ(Add(h), 2) << "the empty first slot waits until the array is full";
    EXPECT_EQ(Add(h), 3);
    EXPECT_EQ(Add(h), 4);
    EXPECT_EQ(Add(h), 1) << "full: the empty slot is taken";
    EXPECT_EQ(Add(h), 5) << "and then the array grows";
    // Zero and negative ids fail just like ids past the last one given out, which is 5 here.
    for (int32_t bad : {0, -3, 6, 99})
        EXPECT_EQ(shapes.RemoveShape(bad), kMapErrorNoTrip) << bad;
    EXPECT_EQ(shapes.RemoveShape(3), 0);
    EXPECT_EQ(shapes.RemoveShape(3), kMapErrorNoTrip) << "already gone";
    EXPECT_EQ(shapes.Shape(3), nullptr);
    ASSERT_NE(shapes.Shape(2), nullptr);
    EXPECT_EQ(shapes.Shape(2)->header.x0, h.x0);
}

TEST_F(ShapeDrawerTest, AFrameDrawsTheVisibleShapesOfItsLevelInsideTheView) {
    const int32_t level = Level();
    Add(Around(1, 0, ShapeHeader::kLine));
    // At level 12 the minimum would be 13, above the maximum, so the shape stays out at that level
    // as well.
    Add(Around(2, 0, ShapeHeader::kItem, int8_t(level + 1), 12)); // not at this level
    ShapeHeader hidden = Around(3, 0);
    hidden.visible = 0;
    Add(hidden);
    // Its box runs from -10100 to -9900 relative to the centre, far beyond the edge at -2000.
    Add(Around(4, -10000));                                                 // entirely west of the view
    // The box covers offsets 1800 to 2000, just inside the east edge. Equal minimum and maximum
    // levels show that both limits are inclusive.
    Add(Around(5, 1900, ShapeHeader::kRect, int8_t(level), int8_t(level))); // reaches into the view
    Add(Around(6, 0, ShapeHeader::kRect), 0);
    Add(Around(7, 0, ShapeHeader::kRect), 255);
    EXPECT_EQ(shapes.Draw(&context), 0);
    // The log follows the order in which the shapes were added.
    EXPECT_EQ(shapes.log, (std::vector<std::string>{"1:0@128", "5:2@128", "6:2@80", "7:2@80"}))
        << "a style level of 0 or 255 draws at 80";
    EXPECT_EQ(shapes.DrawnCount(), 4u);
    EXPECT_EQ(shapes.Draw(nullptr), 0);
}

} // namespace
