// The internals of the GDI shared by its drawing .cpp files: the device context behind an HDC, the
// table of live objects, and region arithmetic on rectangle lists.
#pragma once

#include <optional>
#include <vector>

#include "platform/GdiTypes.h"
#include "platform/internal/CairoSurface.h"

namespace platform::gdi {

// What SaveDC saves and RestoreDC restores.
struct DcState {
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    POINT viewportOrg;  // device position of the logical origin
    POINT position;     // current position of MoveToEx / LineTo, logical
    // The clip selected by the program, in device coordinates; none means no clip of its own.
    std::optional<std::vector<RECT>> clip;
};

class DeviceContext {
public:
    // A memory DC: draws into the bitmap selected into it (a 1 by 1 picture until one is).
    DeviceContext();
    // A DC on a surface it does not own, device origin at `origin`, drawing limited to `limit`
    // (rectangles of the surface).
    DeviceContext(Surface& surface, POINT origin, std::vector<RECT> limit);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    bool IsMemory() const { return external_ == nullptr; }
    Surface& Target();
    // Device to surface coordinates.
    POINT SurfaceOrigin() const { return origin_; }
    // Logical to surface coordinates.
    POINT LogicalOrigin() const { return POINT{origin_.x + state.viewportOrg.x, origin_.y + state.viewportOrg.y}; }

    // The Cairo context on the target with the clip applied and the logical origin as its matrix.
    // Callers bracket their changes with cairo_save / cairo_restore. Null when the target is empty.
    cairo_t* Cairo();
    // The rectangles drawing is limited to, in surface coordinates (the target's bounds, the DC's own
    // limit and the selected clip intersected).
    const std::vector<RECT>& EffectiveClip();

    HBITMAP SelectBitmap(HBITMAP bitmap);
    void ClipChanged() {
        clipValid_ = false;
        ApplyLater();
    }
    void TargetChanged();

    DcState state;
    std::vector<DcState> saved;

private:
    void ApplyLater() { prepared_ = false; }
    void Prepare();

    Surface* external_ = nullptr;
    POINT origin_{0, 0};
    std::optional<std::vector<RECT>> limit_;  // surface coordinates
    Surface defaultPixels_{1, 1};
    cairo::SurfacePtr surface_;
    cairo::ContextPtr cr_;
    bool prepared_ = false;
    bool clipValid_ = false;
    std::vector<RECT> effectiveClip_;
};

// Enters a new object in the table of live objects and hands it back.
void RegisterObject(GdiObject* object);
template <typename T>
T* Adopt(T* object) {
    RegisterObject(object);
    return object;
}

// Whether a handle names a live object of this layer (handles of deleted objects do not).
bool IsLiveObject(const GdiObject* object);
bool IsLiveDc(const DeviceContext* dc);
// The DC behind a handle, or null for a handle that is not a live DC.
inline DeviceContext* LiveDc(HDC dc) { return IsLiveDc(dc) ? dc : nullptr; }

// Region arithmetic on rectangle lists (y-x banded results).
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
std::vector<RECT> IntersectRects(const std::vector<RECT>& a, const RECT& r);
int RegionKind(const std::vector<RECT>& rects);
RECT BoundingBox(const std::vector<RECT>& rects);

// Fills a rectangle given in logical coordinates with an opaque colour (within the clip).
void FillSolidLogical(DeviceContext* dc, int x, int y, int cx, int cy, COLORREF color);

// The pen, brush and font a DC uses when nothing was selected.
HPEN DefaultPen();
HBRUSH DefaultBrush();
HFONT DefaultFont();

}  // namespace platform::gdi
