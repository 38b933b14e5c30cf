// DCs on windows' backing surfaces, window regions and layered-window content.
#include "platform/WindowPaint.h"

#include <mutex>
#include <unordered_map>

#include "platform/Windowing.h"
#include "platform/internal/Gdi.h"

using namespace platform;
using namespace platform::gdi;

namespace {

// The DCs handed out for windows, so that EndPaint and ReleaseDC know what to show.
struct WindowDcRecord {
    HWND hwnd;
    RECT shown;  // client coordinates
    bool paint;
};
// Maps each handed-out DC to its record. The mutex covers only the map, so lookups copy a record
// out instead of keeping a pointer into it.
struct WindowDcs {
    std::mutex mutex;
    std::unordered_map<HDC, WindowDcRecord> records;
};
WindowDcs& Records() {
    // Allocated once and never deleted, so the table outlives static destruction and a DC released
    // late in shutdown still finds it.
    static WindowDcs* dcs = new WindowDcs();
    return *dcs;
}

void Remember(HDC dc, HWND hwnd, RECT shown, bool paint) {
    auto& r = Records();
    std::lock_guard lock(r.mutex);
    // Assignment, not insert: if a DC value turns up again, the new record replaces the old one.
    r.records[dc] = WindowDcRecord{hwnd, shown, paint};
}

// Takes the record of a DC of the given kind (paint or not) out of the table.
bool Take(HDC dc, bool paint, WindowDcRecord* out) {
    auto& r = Records();
    std::lock_guard lock(r.mutex);
    auto it = r.records.find(dc);
    // On a kind mismatch the record stays in the table, so the matching release call can still
    // take it.
    if (it == r.records.end() || it->second.paint != paint) return false;
    *out = it->second;
    r.records.erase(it);
    return true;
}

// A DC that draws nowhere: for a hidden window, and for the screen DC.
HDC NowhereDc() {
    static Surface* nowhere = new Surface();
    // The empty limit rectangle is what keeps drawing off the shared surface.
    return CreateSurfaceDC(*nowhere, POINT{0, 0}, RECT{0, 0, 0, 0});
}

std::vector<RECT> Shifted(std::vector<RECT> rects, POINT by) {
    for (RECT& r : rects) ::OffsetRect(&r, by.x, by.y);
    return rects;
}

// Where the window's whole rectangle lies relative to its client origin.
RECT WindowRectInClient(HWND hwnd) {
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    POINT client{0, 0};
    ::ClientToScreen(hwnd, &client);
    ::OffsetRect(&window, -client.x, -client.y);
    return window;
}

// Makes the DC behind GetDC and GetWindowDC. `shown` is kept in client coordinates in both cases,
// because ReleaseDC passes it to PresentWindowRect.
HDC WindowDc(HWND hwnd, bool whole) {
    if (!hwnd) {
        HDC dc = NowhereDc();
        Remember(dc, nullptr, RECT{}, false);
        return dc;
    }
    if (!::IsWindow(hwnd)) return nullptr;
    WindowPaintTarget t;
    HDC dc;
    RECT shown{};
    // Without a paint target `shown` stays empty, so ReleaseDC presents nothing for this DC.
    if (!GetWindowPaintTarget(hwnd, &t)) {
        dc = NowhereDc();
    } else if (whole) {
        shown = WindowRectInClient(hwnd);
        RECT inSurface = shown;
        ::OffsetRect(&inSurface, t.origin.x, t.origin.y);
        // The DC's origin is the window's corner, not the client's. With the window at (100, 100)
        // on screen and its client area at (108, 130), `shown` starts at (-8, -30); a target
        // origin of (8, 30) moves that to (0, 0) on the surface.
        POINT origin{inSurface.left, inSurface.top};
        dc = CreateSurfaceDC(*t.surface, origin, std::vector<RECT>{inSurface});
    } else {
        ::GetClientRect(hwnd, &shown);
        dc = CreateSurfaceDC(*t.surface, t.origin, CombineRects({t.clip}, t.childRects, RGN_DIFF));
    }
    Remember(dc, hwnd, shown, false);
    return dc;
}

}  // namespace

HDC GetDC(HWND hwnd) { return WindowDc(hwnd, false); }
HDC GetWindowDC(HWND hwnd) { return WindowDc(hwnd, true); }

int ReleaseDC(HWND, HDC dc) {
    WindowDcRecord record;
    if (!dc || !Take(dc, false, &record)) return 0;  // a paint DC goes back with EndPaint
    // The window may have been destroyed while the DC was out; the DC is still released below.
    if (record.hwnd && ::IsWindow(record.hwnd) && !::IsRectEmpty(&record.shown))
        PresentWindowRect(record.hwnd, record.shown);
    ReleaseSurfaceDC(dc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps || !::IsWindow(hwnd)) return nullptr;
    *ps = PAINTSTRUCT{};
    bool erase = false;
    // Read before ValidateRect further down, which would leave nothing to fetch.
    std::vector<RECT> update = GetInvalidRects(hwnd, &erase);
    WindowPaintTarget t;
    HDC dc;
    if (GetWindowPaintTarget(hwnd, &t)) {
        // The update rectangles are in client coordinates, while the clip and the child rectangles
        // are in the surface's, so they are shifted before being combined.
        std::vector<RECT> limit = CombineRects(Shifted(update, t.origin), {t.clip}, RGN_AND);
        if (!t.childRects.empty()) limit = CombineRects(limit, t.childRects, RGN_DIFF);
        dc = CreateSurfaceDC(*t.surface, t.origin, std::move(limit));
    } else {
        dc = NowhereDc();
    }
    ps->hdc = dc;
    ps->rcPaint = BoundingBox(CombineRects(update, {}, RGN_COPY));
    // The window erases in WM_ERASEBKGND, or answers 0 and leaves it to its painting.
    if (erase) ps->fErase = ::SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    ::ValidateRect(hwnd, nullptr);
    // EndPaint presents this bounding box, which can be larger than the area the DC lets through.
    Remember(dc, hwnd, ps->rcPaint, true);
    return dc;
}

// The window comes from the record made by BeginPaint; the HWND argument is ignored.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    WindowDcRecord record;
    if (!ps || !ps->hdc || !Take(ps->hdc, true, &record)) return FALSE;
    if (::IsWindow(record.hwnd) && !::IsRectEmpty(&record.shown)) PresentWindowRect(record.hwnd, record.shown);
    ReleaseSurfaceDC(ps->hdc);
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    if (region && !IsLiveObject(region)) return 0;
    if (!region) return SetWindowShape(hwnd, nullptr, redraw) ? 1 : 0;
    // Copied first, since the region object is deleted once the shape is set. On failure it is
    // left alive and remains the caller's.
    std::vector<RECT> rects = region->rects;
    if (!SetWindowShape(hwnd, &rects, redraw)) return 0;
    DeleteObject(region);  // the window owns it now
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    std::vector<RECT> rects;
    // A window without a shape gives the same RGN_ERROR as a dead region handle, and `region` is
    // left unchanged.
    if (!IsLiveObject(region) || !GetWindowShape(hwnd, &rects)) return RGN_ERROR;
    region->rects = CombineRects(rects, {}, RGN_COPY);
    return RegionKind(region->rects);
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* dstPoint, const SIZE* size, HDC hsrc, const POINT* srcPoint,
                         COLORREF key, const BLENDFUNCTION* blend, DWORD flags) {
    if (!::IsWindow(hwnd)) return FALSE;
    if (!hsrc || !size) {
        // Only a move.
        if (!dstPoint) return TRUE;
        return ::SetWindowPos(hwnd, nullptr, dstPoint->x, dstPoint->y, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The size is checked before `pixels` is allocated from it.
    if (!IsLiveDc(hsrc) || size->cx <= 0 || size->cy <= 0 || !Surface::SizeAllowed(size->cx, size->cy)) return FALSE;
    DeviceContext* src = hsrc;
    const Surface& from = src->Target();
    POINT o = src->LogicalOrigin();
    POINT at = srcPoint ? *srcPoint : POINT{0, 0};
    Surface pixels(size->cx, size->cy);
    bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    uint32_t keyRgb = cairo::OpaqueFromColorRef(key) & 0xFFFFFF;
    for (int y = 0; y < size->cy; ++y)
        for (int x = 0; x < size->cx; ++x) {
            // The source point is logical, so the DC's origin is added to reach the surface pixel:
            // point 5 with origin 10 starts at column 15.
            int sx = at.x + o.x + x, sy = at.y + o.y + y;
            if (sx < 0 || sy < 0 || sx >= from.Width() || sy >= from.Height()) continue;  // stays transparent
            uint32_t p = from.Pixel(sx, sy);
            // Without per-pixel alpha the source's top byte carries no meaning, so the pixel is
            // made opaque.
            if ((flags & ULW_OPAQUE) || !perPixel) p |= 0xFF000000u;
            // The pixel goes through COLORREF and back so that it is compared in the same form as
            // the key, with alpha masked off. A match clears alpha as well as colour.
            if ((flags & ULW_COLORKEY) && (cairo::OpaqueFromColorRef(cairo::ColorRefFromPixel(p)) & 0xFFFFFF) == keyRgb)
                p = 0;
            pixels.SetPixel(x, y, p);
        }
    if ((flags & ULW_ALPHA) && blend && blend->SourceConstantAlpha < 255) {
        uint32_t c = blend->SourceConstantAlpha;
        for (int y = 0; y < pixels.Height(); ++y)
            for (int x = 0; x < pixels.Width(); ++x) {
                uint32_t p = pixels.Pixel(x, y), out = 0;
                // Scales alpha and the three colour bytes alike, as premultiplied pixels need.
                // Adding 127 rounds to nearest: byte 200 with constant 128 gives (25600 + 127) /
                // 255 = 100.
                for (int shift = 0; shift < 32; shift += 8) out |= ((((p >> shift) & 0xFF) * c + 127) / 255) << shift;
                pixels.SetPixel(x, y, out);
            }
    }
    return UpdateLayeredWindowSurface(hwnd, dstPoint, pixels) ? TRUE : FALSE;
}
