// What the map screens' widgets (the compass and the map window) read and ask of the engines: the map
// by id, the guidance and GPS state, the controller's view and the settings. The program's answers go
// through the engines' public calls; tests install sources of their own that record the map calls.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

class CHeadingSensor;
class Surface;

class AppWidgetSources {
public:
    virtual ~AppWidgetSources() = default;

    // ---- settings ----
    virtual int32_t SettingInt(const char* section, const char* key);
    virtual void SetSettingInt(const char* section, const char* key, int32_t value);
    virtual void SetSettingBool(const char* section, const char* key, bool value);

    // ---- the compass's bearing ----
    virtual bool QiblaBearing(double* bearing);
    // Guidance keeps no device-heading flag yet: false.
    virtual bool UsesDeviceHeading();
    virtual CHeadingSensor* HeadingSensor();
    // The fix's course while the fix quality's first field is above 0 and no receiver of type 12 runs.
    virtual bool FixCourse(double* course);
    // The map turns with the vehicle (guidance's heading-up flag).
    virtual bool MapHeadingFollowed();
    virtual bool LatestPositionHeading(double* heading);
    virtual void PlayFeedbackSound();
    // The flow-traffic service is loading; no such service yet: false.
    virtual bool FlowTrafficLoading();
    // The map's heading in degrees; false without the map or its view.
    virtual bool MapHeading(int32_t mapId, double* heading);

    // ---- the map window ----
    // The navigation screen controller's views are three-dimensional.
    virtual bool ControllerThreeD();
    virtual bool HasTouchScreen();
    virtual int32_t CreateMap(const char* section);
    virtual int32_t DestroyMap(int32_t id);
    virtual bool Is3D(int32_t id);
    // The zoom radius × 100, false when there is no map or it has no view.
    virtual bool ZoomRadiusx100(int32_t id, int32_t* radius);
    virtual int32_t ShowDrawer(int32_t id, const char* name, bool show);
    virtual bool HasDrawer(int32_t id, const char* name);
    virtual int32_t SetCenterAndHeading(int32_t id, const Rect& world);
    virtual int32_t SetDefaultZoom(int32_t id);
    // Guidance's speed-dependent zoom distance of its current row, in thousandths of the map's zoom.
    virtual void ApplySpeedZoom(int32_t id);
    virtual void SetPitch(int32_t id, double pitch);
    virtual void ResetCustomChevron(int32_t id);
    virtual void SelectDayNightStyle(bool daytime);
    virtual bool IsDaytime();
    virtual bool HasGpsManager();
    virtual void SetFollowMode(bool headingUp);
    virtual void AttachGuidanceMap(int32_t id);
    virtual void SetPickStopMode(bool on);
    virtual int32_t SetMouseMode(int32_t id, int32_t mode);
    virtual void SetToolTipHideAfterDelay(int32_t id, bool hide);
    virtual int32_t GetViewport(int32_t id, Rect* out);
    virtual bool PrepareDrawers(int32_t id);
    virtual bool InstanceBusy(int32_t id);
    // The map's view draws onto the target in the screen rectangle; the view changes size only when
    // the size changed or force is set. false without a map or view.
    virtual bool SetViewport(int32_t id, Surface* target, const Rect& screen, bool force);
    virtual bool VisibleWorldRect(int32_t id, Rect* out);
    // One frame, under the view's lock.
    virtual void DrawMap(int32_t id);
    virtual bool GuidanceMapSubscribed();
    virtual intptr_t SendInput(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
    virtual intptr_t SendGesture(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The driving screen's pan step in the direction.
    virtual void Pan(int32_t id, uint32_t direction);
    // The pick-stop cursor moved by the key: false without the drawer, *pan when the map must follow.
    virtual bool MovePickStopCursor(int32_t id, uint32_t direction, bool* pan);
    virtual bool PickStopCursor(int32_t id, int32_t* x, int32_t* y);
    virtual void SendEvent(uint32_t id, const int32_t* value);
};

AppWidgetSources& GetAppWidgetSources();
// Null puts the program's back.
void SetAppWidgetSources(AppWidgetSources* sources);
