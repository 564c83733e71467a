#include "app/AppCustomWidgets.h"

#include <cmath>
#include <new>

#include "app/AppHub.h"

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteShield.h"
#include "widgets/GuiDrawContext.h"

namespace {

CBlockPool* g_pool = nullptr;
ScreenWidgetMaker g_screenMaker = nullptr;
bool (*g_flowLoading)() = nullptr;
uint32_t g_inUse = 0;
bool g_destroyPending = false;

void DeletePool() {
    SetPooledWidgetRelease(nullptr);
    HeapDelete(g_pool);
    g_pool = nullptr;
    g_destroyPending = false;
}

bool ReleasePooledWidget(QorWidget* widget) {
    if (g_pool == nullptr || !g_pool->HoldsBlock(widget)) return false;
    widget->~QorWidget();
    g_pool->Free(widget);
    --g_inUse;
    if (g_inUse == 0 && g_destroyPending) DeletePool();
    return true;
}

template <class W> QorWidget* MakeOnHeap(const CWideString& declPath) {
    GetWidgetBlockPool();
    return HeapNew<W>(declPath);
}

QorWidget* MakeRouteShield(const CWideString& declPath) {
    CBlockPool* pool = GetWidgetBlockPool();
    void* block = pool != nullptr ? pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    ++g_inUse;
    return new (block) RouteShieldWidget(declPath);
}

struct CustomType {
    const char16_t* name;
    QorWidget* (*make)(const CWideString& declPath);
};

// Compared exactly, in this order.
constexpr CustomType kTypes[] = {
    {u"turnarrowwidget", &MakeOnHeap<TurnArrowWidget>},
    {u"scaleofmiles", &MakeOnHeap<ScaleOfMilesWidget>},
    {u"laneassistwidget", &MakeOnHeap<LaneAssistWidget>},
    {u"routeshieldwidget", &MakeRouteShield},
    {u"flowtrafficstatus", &MakeOnHeap<FlowTrafficStatusWidget>},
};

} // namespace

TurnArrowWidget::TurnArrowWidget(const CWideString& declPath) : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kSlicedStrip, true);
}

LaneAssistWidget::LaneAssistWidget(const CWideString& declPath) : QorWidget(WidgetKind::kCustom, declPath) {}

ScaleOfMilesWidget::ScaleOfMilesWidget(const CWideString& declPath)
    : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kInactive, true);
}

// A status display: it takes no input.
FlowTrafficStatusWidget::FlowTrafficStatusWidget(const CWideString& declPath)
    : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kInactive, true);
}

const char16_t* FlowTrafficStatusWidget::StatusKey(bool loading, const Rect* visible) {
    if (loading) return u"flowtrafficloading";
    if (visible == nullptr) return nullptr;
    const double w = std::fabs(double(visible->right) - double(visible->left)) * kMilesPerMicroDegree;
    const double h = std::fabs(double(visible->top) - double(visible->bottom)) * kMilesPerMicroDegree;
    return w > kZoomMoreMiles || h > kZoomMoreMiles ? u"flowtrafficzoommore" : nullptr;
}

void FlowTrafficStatusWidget::SetLoadingSource(bool (*loading)()) {
    g_flowLoading = loading;
}

void FlowTrafficStatusWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    Rect visible{0, 0, 0, 0};
    bool hasView = false;
    AppHub* hub = PeekAppHub();
    if (hub != nullptr && hub->CurrentMapId() > 0 && MapModule::Instance().IsInitialised()) {
        if (MapInstance* map = Map_AcquireInstance(hub->CurrentMapId())) {
            hasView = map->View() != nullptr && map->View()->ExtentSet();
            if (hasView) visible = map->CurrentWorldRect();
            map->Release();
        }
    }
    const char16_t* key =
        StatusKey(g_flowLoading != nullptr && g_flowLoading(), hasView ? &visible : nullptr);
    if (key == nullptr) return;
    CWideString section, name;
    section.Assign(u"text");
    name.Assign(key);
    const CWideString text = GetGuiDataString(section, name);
    if (text.IsEmpty()) return;
    DrawBackground(context);
    const ShortRect rect = GetRect();
    const ShortRect box{0, 0, int16_t(rect.right - rect.left), int16_t(rect.bottom - rect.top)};
    context->DrawText(box, text, this, 0, GuiDrawContext::kOneLine);
}

RouteShieldWidget::RouteShieldWidget(const CWideString& declPath) : QorLabel(declPath) {
    if (ImageCache* cache = GetImageCache()) m_picture = cache->NewImageRef();
}

RouteShieldWidget::~RouteShieldWidget() {
    m_picture = ImageRef::Release(m_picture);
}

void RouteShieldWidget::SetShield(const RouteNumRecord& record, uint8_t style) {
    m_record = record;
    m_style = style;
}

void RouteShieldWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const ShortRect rect = GetRect();
    const int32_t x = context->origin.x + (rect.right - rect.left) / 2;
    const int32_t y = context->origin.y + (rect.bottom - rect.top) / 2;
    Map_DrawRouteShield(context, m_record, m_style, x, y);
}

CBlockPool* GetWidgetBlockPool() {
    if (g_pool != nullptr) {
        g_destroyPending = false;
        return g_pool;
    }
    g_pool = HeapNew<CBlockPool>(kWidgetBlockBytes, CSyncLock::kNone, kWidgetBlockPage);
    if (g_pool != nullptr) SetPooledWidgetRelease(&ReleasePooledWidget);
    return g_pool;
}

void DestroyWidgetBlockPool() {
    if (g_pool == nullptr) return;
    if (g_inUse == 0)
        DeletePool();
    else
        g_destroyPending = true;
}

uint32_t WidgetBlocksInUse() {
    return g_inUse;
}

void SetScreenWidgetMaker(ScreenWidgetMaker maker) {
    g_screenMaker = maker;
}

bool CreateCustomWidget(const CWideString& type, const CWideString& declPath, QorWidget** out) {
    if (g_screenMaker != nullptr) {
        GetWidgetBlockPool();
        if (g_screenMaker(type, declPath, out)) return true;
    }
    for (const CustomType& row : kTypes) {
        if (!type.EqualsText(row.name)) continue;
        *out = row.make(declPath);
        return true;
    }
    return false;
}
