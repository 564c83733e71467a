/*
 * Turns the friends list into groups by screen distance and shows each group in view as one icon.
 * PrepareDraw has to run before Draw: it drops the old sprites, registers with the view's 3D list
 * when pitched, and rebuilds the groups. Draw then either paints the groups itself or makes a
 * sprite of each and hands in. HitTest works on what those two left behind and stores the index of
 * a group, which GetSelectedFriend looks up later. The pass number m_build ties a sprite to the
 * groups it was made from.
 */
#include "qorapp/qorlivemain/friendsmap/AmicorFriendsDrawer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "dqorutil/SafeSort.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/FontManager.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/MapContext.h"
#include "map/MapIconTable.h"
#include "map/MapView.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "widgets/QorWidget.h"

namespace {

// Stored with release and loaded with acquire, so what the setting thread wrote before the store
// is visible to the drawing thread that calls the lookup.
std::atomic<FriendsEngineLookup> g_engineLookup{nullptr};

// The running mean after the n-th value, truncated toward zero; wide enough for any n and any
// micro-degree or pixel value (n - 1 times a longitude near 10^8 leaves 32 bits from 23 members on).
int32_t NextMean(int32_t mean, int32_t value, uint32_t n) {
    // n counts the new value and is at least 1; at 1 the old mean is multiplied by 0 and drops
    // out. Truncation carries over from step to step: 1, 2, 2 gives 1, 1, 1, although the exact
    // mean is 1.67.
    return int32_t((int64_t(value) + (int64_t(n) - 1) * mean) / int64_t(n));
}

// Takes 64 bits because two 32-bit coordinates can lie further apart than 32 signed bits hold.
int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

// The sort passes the addresses of array slots, and the slots themselves hold friend pointers,
// hence the extra dereference.
int SortFriendIds(const void* a, const void* b) {
    return CompareFriendIds(*static_cast<AmicorFriend* const*>(a), *static_cast<AmicorFriend* const*>(b));
}

} // namespace

void SetFriendsEngineLookup(FriendsEngineLookup lookup) {
    g_engineLookup.store(lookup, std::memory_order_release);
}

int CompareFriendIds(const AmicorFriend* a, const AmicorFriend* b) {
    return a->Id() < b->Id() ? -1 : 1;
}

// ---- groups ----

bool FriendGroup::CanJoin(AmicorFriend* member) const {
    if (members.Count() == 0) return true;
    int32_t x = 0, y = 0;
    member->GetScreenPoint(&x, &y);
    // The mean counts, not the nearest member, so a group can spread: friends at x 100 and 140
    // give a mean of 120, and one at 160 still joins, 60 pixels from the first.
    return Distance(meanScreenX, x) <= kJoinPixels && Distance(meanScreenY, y) <= kJoinPixels;
}

bool FriendGroup::Add(AmicorFriend* member) {
    if (member == nullptr || !CanJoin(member)) return false;
    // The reference is taken before the append so that the list's entry owns one from the start; a
    // failed append gives it back.
    member->AddRef();
    if (members.Append(member) == CPtrArray::kFailed) {
        member->Release();
        return false;
    }
    // Counts the new member already, as NextMean expects, and picks the label step: from the third
    // member on the label stays as it is.
    const uint32_t n = members.Count();
    if (n == 1) {
        label = member->GetAlias();
        WrapTranslationKey(label);
    } else if (n == 2) {
        CWideString text = GetGuiDataString(wideliteral::Wide(kTextSection), wideliteral::Wide(kAndOthersKey));
        // The first friend's marked alias goes into the text before the label is overwritten,
        // since it is read from the label: "<<bob>>" becomes "<<bob>> and others".
        text.Replace(u"%s", label.GetBuffer() ? label.GetBuffer() : u"");
        label = text;
    }
    int32_t x = 0, y = 0;
    member->GetScreenPoint(&x, &y);
    meanLongitude = NextMean(meanLongitude, member->Longitude(), n);
    meanLatitude = NextMean(meanLatitude, member->Latitude(), n);
    meanScreenX = NextMean(meanScreenX, x, n);
    meanScreenY = NextMean(meanScreenY, y, n);
    return true;
}

// ---- sprites ----

FriendSprite::FriendSprite(const FriendGroup* group, const char* icon, MapIconTable* icons, uint32_t build,
                           CLock* sizeLock)
    : group(group), build(build), m_icons(icons), m_sizeLock(sizeLock) {
    visible = 1;
    flags = 0;
    // The means are copied, so drawing and hit-testing the sprite work without following the group
    // pointer, which the next grouping pass leaves dangling.
    if (group) {
        world = {group->meanLongitude, group->meanLatitude};
        screen = {group->meanScreenX, group->meanScreenY};
    } else {
        world = {0, 0};
        screen = {kNoScreen, kNoScreen};
    }
    std::snprintf(iconName, sizeof iconName, "%s", icon ? icon : "");
}

void FriendSprite::Draw3D(MapContext* context) {
    int32_t size[2] = {0, 0};
    // An icon that could not be drawn leaves the size as it was. With the initial 0 by 0, just a
    // tap exactly on the sprite's point hits it.
    if (m_icons == nullptr || !m_icons->DrawIconAtWorld(iconName, world, context, size)) return;
    // Held for the two writes and not for the drawing, so a tap never sees a new width beside an
    // old height.
    if (m_sizeLock) m_sizeLock->Lock();
    width = size[0];
    height = size[1];
    if (m_sizeLock) m_sizeLock->Unlock();
}

// ---- the layer ----

AmicorFriendsDrawer::AmicorFriendsDrawer(MapIconTable* icons)
    : m_icons(icons ? icons : &MapIconTable::Shared()) {}

AmicorFriendsDrawer::~AmicorFriendsDrawer() {
    CLockGuard hold(m_lock);
    m_groups.Clear();
    m_sprites.Clear();
}

void AmicorFriendsDrawer::OnStylesChanged() {
    m_labelStyle = LoadLabelStyle();
    MapDrawer::OnStylesChanged();
}

bool AmicorFriendsDrawer::Draws3D() const {
    return MapContext_Draws3D(GetView());
}

uint32_t AmicorFriendsDrawer::CopyFriendsOnMap(AmicorFriendList& list) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // sets a new one.
    FriendsEngineLookup lookup = g_engineLookup.load(std::memory_order_acquire);
    AmicorMessaging* engine = lookup ? lookup() : nullptr;
    return engine ? engine->FriendsOnMap(list) : 0;
}

CWideString AmicorFriendsDrawer::TranslateLabel(const CWideString& label) {
    if (LanguageModule::Instance().IsInitialised())
        if (Language* language = GetLanguage()) return language->TranslateMarkedText(label);
    // Reached without an initialised module and also when it has no language yet: "<<bob>> and
    // others" is then shown as "bob and others".
    CWideString plain = label;
    plain.ReplaceAll(u"<<", u"", 2);
    plain.ReplaceAll(u">>", u"", 2);
    return plain;
}

int AmicorFriendsDrawer::PrepareDraw(MapContext* /*context*/) {
    {
        CLockGuard hold(m_lock);
        m_sprites.Clear();
    }
    MapView* view = GetView();
    // Draw goes by this flag instead of asking the view again, so a change of pitch between the
    // two calls does not part Register from Finish.
    m_registered3D = view && Draws3D();
    if (m_registered3D) view->Icons3D().Register();
    BuildGroups();
    return 0;
}

void AmicorFriendsDrawer::BuildGroups() {
    AmicorFriendList friends;
    // Copied and sorted before the layer's lock is taken, so taps do not wait for the engine's
    // list or the sort.
    CopyFriendsOnMap(friends);
    if (friends.Count() > 1)
        SortElements(friends.Items().Data(), friends.Count(), sizeof(void*), &SortFriendIds);
    MapView* view = GetView();
    CLockGuard hold(m_lock);
    m_groups.Clear();
    // Raised under the same lock that clears the groups. A new group may get the address of a
    // freed one, so comparing pointers alone could match an old sprite to the wrong group.
    ++m_build;
    for (uint32_t i = 0; i < friends.Count(); ++i) {
        AmicorFriend* member = friends.GetAt(i);
        if (member == nullptr) continue;
        GeoPoint screen = {0, 0};
        const GeoPoint world = {member->Longitude(), member->Latitude()};
        // Without a view the points stay (0, 0), and the friends all fall into one group.
        if (view) view->WorldToScreenClipped(&world, 1, &screen, false);
        member->SetScreenPoint(screen.x, screen.y);
        bool taken = false;
        // The first group that accepts wins, not the nearest. Friends at x 100, 130 and 160 on one
        // row: the first two average 115, the third is 45 away and starts its own group.
        for (uint32_t g = 0; g < m_groups.Count() && !taken; ++g)
            taken = m_groups.GetAt(g)->Add(member);
        if (taken) continue;
        // A group that cannot be had leaves the friend out of this pass.
        FriendGroup* group = HeapNew<FriendGroup>();
        if (group == nullptr) continue;
        group->Add(member);
        if (m_groups.Append(group) == CPtrArray::kFailed) HeapDelete(group);
    }
}

int AmicorFriendsDrawer::Draw(MapContext* context) {
    m_drawnIcons = 0;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    context->SelectStyle(m_labelStyle, nullptr);
    // Tested against the group's mean with the edges included; a group whose mean is outside is
    // left out even when some members are inside. The rectangle's top holds the smaller latitude.
    const Rect world = view->VisibleRect();
    const bool threeD = m_registered3D;
    {
        CLockGuard hold(m_lock);
        for (uint32_t i = 0; i < m_groups.Count(); ++i) {
            const FriendGroup* group = m_groups.GetAt(i);
            if (group == nullptr || group->meanLongitude < world.left || group->meanLongitude > world.right ||
                group->meanLatitude < world.top || group->meanLatitude > world.bottom)
                continue;
            char icon[sizeof FriendSprite::iconName];
            std::snprintf(icon, sizeof icon, "%s%s", kIconName, group->Count() >= 2 ? kGroupSuffix : "");
            if (!threeD) {
                DrawGroup2D(context, *group, icon);
                continue;
            }
            FriendSprite* sprite = HeapNew<FriendSprite>(group, icon, m_icons, m_build, &m_lock);
            if (sprite == nullptr) continue;
            // m_sprites owns the sprite, so it has to be stored there before the view's list gets
            // the pointer.
            if (m_sprites.Append(sprite) == CPtrArray::kFailed) {
                HeapDelete(sprite);
                continue;
            }
            view->Icons3D().Add(sprite);
            ++m_drawnIcons;
        }
    }
    if (threeD) {
        // The list draws the sprites when the last layer that registered hands in; the lock is not held
        // then, as the list may draw other layers' icons too.
        view->Icons3D().SetContext(context);
        view->Icons3D().Finish(false, view);
        // One registration is answered by one Finish; another Draw without a new PrepareDraw would
        // take the flat path.
        m_registered3D = false;
    }
    return 0;
}

void AmicorFriendsDrawer::DrawGroup2D(MapContext* context, const FriendGroup& group, const char* iconName) {
    MapView* view = GetView();
    const GeoPoint world = {group.meanLongitude, group.meanLatitude};
    // The size kept here is that of the last icon drawn, and flat taps measure every group with
    // it. Draw holds the lock around this call, so HitTest does not read it half written.
    if (!m_icons->DrawIconAtWorld(iconName, world, context, m_iconSize)) return;
    ++m_drawnIcons;
    // The label stands on the icon's top edge.
    GeoPoint screen;
    view->WorldToScreen2D(&world, &screen, 1);
    // Half the height, as the flat icon is centred on its point: 24 pixels high at y 100 puts the
    // label at y 88. The point then goes back to world coordinates, which the text call takes.
    screen.y -= m_iconSize[1] / 2;
    GeoPoint at;
    view->ScreenToWorld(&screen, &at, 1);
    const CWideString text = TranslateLabel(group.label);
    const char* narrow = text.GetNarrowText();
    if (narrow == nullptr || narrow[0] == 0) return;
    FontManager* fonts = context->Fonts();
    // The layers after this one keep the alignment they found.
    const uint32_t alignment = fonts ? fonts->Alignment() : 0;
    if (fonts) fonts->SetAlignment(kLabelAlignment);
    context->DrawTextAtWorld(at, narrow);
    if (fonts) fonts->SetAlignment(alignment);
}

int AmicorFriendsDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if ((kindMask & kHitKind) == 0) return 0;
    MapView* view = GetView();
    const bool threeD = view && view->Is3D();
    // In 64 bits, so that taps and sprite points near the 32-bit limits do not overflow in the
    // sums below.
    const int64_t x = point.x, y = point.y;
    CLockGuard hold(m_lock);
    if (threeD) {
        for (uint32_t i = 0; i < m_sprites.Count(); ++i) {
            const FriendSprite* s = m_sprites.GetAt(i);
            if (s == nullptr || s->group == nullptr) continue;
            const int64_t sx = s->screen.x, sy = s->screen.y;
            // The sprite stands on its point: 24 by 24 at (100, 100) takes x from 88 to 112 and y
            // from 76 to 100, edges included.
            if (x < sx - s->width / 2 || x > sx + s->width / 2 || y < sy - s->height || y > sy) continue;
            // A group of an earlier pass is no longer in the list: the selection stays.
            if (s->build == m_build)
                for (uint32_t g = 0; g < m_groups.Count(); ++g)
                    if (m_groups.GetAt(g) == s->group) m_selectedGroup = int32_t(g);
            if (hit) hit->words[0] = kHitKind;
            return 0;
        }
        return 0;
    }
    const int64_t half = m_iconSize[0] / 2;
    for (uint32_t g = 0; g < m_groups.Count(); ++g) {
        const FriendGroup* group = m_groups.GetAt(g);
        if (group == nullptr) continue;
        const int64_t gx = group->meanScreenX, gy = group->meanScreenY;
        if (x < gx - half || x > gx + half || y < gy - half || y > gy + half) continue;
        m_selectedGroup = int32_t(g);
        if (hit) hit->words[0] = kHitKind;
        return 0;
    }
    return 0;
}

AmicorFriend* AmicorFriendsDrawer::GetSelectedFriend(uint32_t n) {
    CLockGuard hold(m_lock);
    // The selection is an index that outlives the grouping pass, so it is looked up among the
    // present groups and gives null once it lies past them.
    if (m_selectedGroup < 0) return nullptr;
    const FriendGroup* group = m_groups.GetAt(uint32_t(m_selectedGroup));
    AmicorFriend* member = group && n < group->Count() ? group->members.GetAt(n) : nullptr;
    // Taken under the lock, before a new pass could drop the group's reference.
    if (member) member->AddRef();
    return member;
}

int32_t AmicorFriendsDrawer::SelectedGroup() {
    CLockGuard hold(m_lock);
    return m_selectedGroup;
}

uint32_t AmicorFriendsDrawer::GroupCount() {
    CLockGuard hold(m_lock);
    return m_groups.Count();
}

bool AmicorFriendsDrawer::GroupAt(uint32_t i, uint32_t* members, CWideString* label, int32_t* screenX,
                                  int32_t* screenY) {
    CLockGuard hold(m_lock);
    const FriendGroup* group = m_groups.GetAt(i);
    if (group == nullptr) return false;
    if (members) *members = group->Count();
    if (label) *label = group->label;
    if (screenX) *screenX = group->meanScreenX;
    if (screenY) *screenY = group->meanScreenY;
    return true;
}

uint32_t AmicorFriendsDrawer::SpriteCount() {
    CLockGuard hold(m_lock);
    return m_sprites.Count();
}
