// The friends layer of the map: the user's friends who are online and on the installed map (the
// friends engine's friends-on-map list), each at its last position. Friends whose icons would lie
// within 40 pixels of each other on screen share one group, drawn as one icon ("amicor", or
// "amicor_group" for two or more) with a label naming the first friend ("and others" from the second
// on). Flat, the layer draws icons and labels itself; pitched, each group becomes a sprite of the
// view's 3D icon list, which draws the icons of every layer from the back to the front. A tap on an
// icon selects its group; the friends screens read the selected group's members.
//
// Threads: the passes run on the thread that draws the map; HitTest and GetSelectedFriend come from the
// user-interface thread. The groups, the sprites and the selection are kept under the layer's lock;
// every friend field is read and written under the friend's own lock (through AmicorFriend), and the
// engine's list is copied under the engine's lock, so the engine's processing thread may change friends
// between passes. Groups hold a reference on each member, so a friend the engine drops meanwhile lives
// until the next pass.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/OwnedPtrArray.h"
#include "map/Icon3DList.h"
#include "map/MapDrawer.h"
#include "qorapp/qorlivemain/amicor/AmicorFriendTable.h"

class AmicorMessaging;
class MapIconTable;

// Where the layers find the friends engine (the program: the hub's row as it stands, never made on the
// drawing thread); none until set.
using FriendsEngineLookup = AmicorMessaging* (*)();
void SetFriendsEngineLookup(FriendsEngineLookup lookup);

// -1 when a's id is below b's, else 1 (each id read under its friend's lock).
int CompareFriendIds(const AmicorFriend* a, const AmicorFriend* b);

class FriendGroup {
public:
    // The largest distance in x and in y, pixels, between a friend and the group's mean screen point.
    static constexpr int64_t kJoinPixels = 40;
    static constexpr const char16_t* kAndOthersKey = u"amicor_andothers";
    static constexpr const char16_t* kTextSection = u"text";

    // Any friend joins an empty group; otherwise one whose screen point (0, 0 while it has none) lies
    // within kJoinPixels of the mean in x and in y.
    bool CanJoin(AmicorFriend* member) const;
    // Appends the friend (with a reference) when it can join, relabels the group (the first friend's
    // marked alias; "and others" around it once a second came) and moves the means. False when it
    // cannot join or no memory.
    bool Add(AmicorFriend* member);

    uint32_t Count() const { return members.Count(); }

    AmicorFriendList members;
    // Means of the members' positions (micro-degrees) and screen points (pixels), truncated toward zero.
    int32_t meanLongitude = 0;
    int32_t meanLatitude = 0;
    int32_t meanScreenX = 0;
    int32_t meanScreenY = 0;
    CWideString label;
};

// One group handed to the view's 3D icon list: its icon at the group's mean position, standing on it.
class FriendSprite final : public Icon3DItem {
public:
    // Without a group: world (0, 0), screen (-16000, -16000).
    static constexpr int32_t kNoScreen = -16000;

    // sizeLock: the lock the size is written under (the layer's, which its taps read it under).
    FriendSprite(const FriendGroup* group, const char* iconName, MapIconTable* icons, uint32_t build,
                 CLock* sizeLock = nullptr);
    // Draws the icon and keeps its pixel size.
    void Draw3D(MapContext* context) override;

    int32_t width = 0;
    int32_t height = 0;
    // The group the sprite was made for and the grouping pass it came from: a group of another pass
    // is gone, and never looked at.
    const FriendGroup* group;
    uint32_t build;
    char iconName[32] = {};

private:
    MapIconTable* m_icons;
    CLock* m_sizeLock;
};

class AmicorFriendsDrawer : public MapDrawer {
public:
    static constexpr const char* kIconName = "amicor";
    static constexpr const char* kGroupSuffix = "_group";
    static constexpr uint32_t kHitKind = 0x1000000;
    static constexpr uint32_t kGrowBy = 8;
    // The font manager's alignment that stands a label on its point, centred across it.
    static constexpr uint32_t kLabelAlignment = 2;

    // icons: where icons are drawn (null: the program's image cache).
    explicit AmicorFriendsDrawer(MapIconTable* icons = nullptr);
    ~AmicorFriendsDrawer() override;

    void OnStylesChanged() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    // Only with kHitKind in the mask: a tap on a group's icon selects it and sets kHitKind in the
    // record's first word. Always 0.
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;

    // The grouping step of the pre-draw pass: the friends on the map, sorted by id, offered to the
    // groups in order (a new group when none takes one), their screen points written first.
    void BuildGroups();
    // Member n of the selected group with a reference the caller gives back; null when none is
    // selected or n is not below its member count.
    AmicorFriend* GetSelectedFriend(uint32_t n);

    // What the last passes left, for the screens and tests (under the layer's lock).
    int32_t SelectedGroup();
    uint32_t GroupCount();
    // A copy of group i's summary: false past the groups.
    bool GroupAt(uint32_t i, uint32_t* members, CWideString* label, int32_t* screenX, int32_t* screenY);
    uint32_t SpriteCount();
    uint32_t DrawnIcons() const { return m_drawnIcons; }
    int32_t LabelStyle() const { return m_labelStyle; }
    int32_t IconWidth() const { return m_iconSize[0]; }
    int32_t IconHeight() const { return m_iconSize[1]; }

protected:
    // The engine's friends on the map, each with a reference (none without an engine).
    virtual uint32_t CopyFriendsOnMap(AmicorFriendList& list);
    // The label as drawn: its marked names translated (without the marks when no language is up).
    virtual CWideString TranslateLabel(const CWideString& label);

private:
    bool Draws3D() const;
    void DrawGroup2D(MapContext* context, const FriendGroup& group, const char* iconName);

    CritSectionLock m_lock;
    OwnedPtrArray<FriendSprite> m_sprites{kGrowBy};
    OwnedPtrArray<FriendGroup> m_groups{kGrowBy};
    int32_t m_labelStyle = -1;
    int32_t m_iconSize[2] = {0, 0};
    int32_t m_selectedGroup = -1;
    // Counts the grouping passes, so that a sprite knows whether its group still exists.
    uint32_t m_build = 0;
    bool m_registered3D = false;
    uint32_t m_drawnIcons = 0;
    MapIconTable* m_icons;
};
