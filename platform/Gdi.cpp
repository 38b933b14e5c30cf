// GDI objects and device contexts: creation, selection, deletion, saved states, origin and clip.
#include "platform/Gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "platform/internal/Gdi.h"

namespace platform::gdi {
namespace {

// Every live object and DC, so that a handle of a deleted one is refused instead of followed.
struct Registry {
    // Guards both sets and also the selections, deletePending and selectedInto fields of the
    // objects. std::mutex is not recursive, so code that holds it must not call RegisterObject,
    // IsLiveObject or IsLiveDc, which lock it themselves.
    std::mutex mutex;
    std::unordered_set<const GdiObject*> objects;
    std::unordered_set<const DeviceContext*> dcs;
};
Registry& GetRegistry() {
    static Registry* registry = new Registry();  // never destroyed: objects may outlive static destruction
    return *registry;
}

// Called with the registry lock held.
void Destroy(GdiObject* object) {
    // The entry goes before the memory does, and both happen under the caller's lock, so a lookup
    // cannot find a freed object. Object destructors must therefore not lock the registry.
    GetRegistry().objects.erase(object);
    delete object;
}

// Counts one selection of the object by a DC's current or saved state; needs the registry lock. A
// null slot is ignored, since a surface DC has no bitmap.
void Hold(GdiObject* object, DeviceContext* dc) {
    if (!object) return;
    ++object->selections;
    // A bitmap remembers its DC so that SelectBitmap can refuse it to a second one. The stock
    // bitmap is left out because memory DCs share it from the moment they are created.
    if (object->Kind() == ObjectKind::Bitmap && !object->IsStock())
        static_cast<BitmapObject*>(object)->selectedInto = dc;
}

// Undoes one Hold; needs the registry lock. The object may be gone on return: when the last
// selection ends, a deletion that DeleteObject postponed is carried out here.
void Release(GdiObject* object) {
    if (!object) return;
    // A bitmap that is still in a saved state keeps its selectedInto, so it stays tied to its DC
    // until the last of those states is dropped.
    if (--object->selections > 0) return;
    if (object->Kind() == ObjectKind::Bitmap) static_cast<BitmapObject*>(object)->selectedInto = nullptr;
    if (object->deletePending) Destroy(object);
}

// Current and saved states each own one hold on their four objects. A bitmap selected once and
// then saved twice has three selections.
void HoldState(DcState& s, DeviceContext* dc) {
    Hold(s.bitmap, dc);
    Hold(s.font, dc);
    Hold(s.pen, dc);
    Hold(s.brush, dc);
}

void ReleaseState(DcState& s) {
    Release(s.bitmap);
    Release(s.font);
    Release(s.pen);
    Release(s.brush);
}

template <typename T>
T* MakeStock(T* object) {
    // The stock mark makes DeleteObject leave the object alone and keeps Hold from tying a bitmap
    // to one DC.
    object->MarkStock();
    return Adopt(object);
}

LOGFONTW GuiFont() {
    LOGFONTW lf;
    // A negative height asks for the character height without internal leading, here 12 units.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const char16_t face[] = u"新細明體";
    // std::end of the array lies past its terminating zero, so the terminator is copied too.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return lf;
}

struct StockObjects {
    // The order must follow the constants from WHITE_BRUSH to NULL_BRUSH, because GetStockObject
    // uses the index directly. Index 3, for example, is the RGB 64 brush.
    HBRUSH brushes[6] = {
        MakeStock(new BrushObject(BS_SOLID, RGB(255, 255, 255))),
        MakeStock(new BrushObject(BS_SOLID, RGB(192, 192, 192))),
        MakeStock(new BrushObject(BS_SOLID, RGB(128, 128, 128))),
        MakeStock(new BrushObject(BS_SOLID, RGB(64, 64, 64))),
        MakeStock(new BrushObject(BS_SOLID, RGB(0, 0, 0))),
        MakeStock(new BrushObject(BS_NULL, 0)),
    };
    // Same order as WHITE_PEN, BLACK_PEN and NULL_PEN; the default pen is entry 1, the black one.
    HPEN pens[3] = {MakeStock(new PenObject(PS_SOLID, 1, RGB(255, 255, 255))),
                    MakeStock(new PenObject(PS_SOLID, 1, RGB(0, 0, 0))), MakeStock(new PenObject(PS_NULL, 1, 0))};
    HFONT guiFont = MakeStock(new FontObject(GuiFont()));
    HBITMAP defaultBitmap = MakeStock(new BitmapObject(1, 1, false, false));
};
StockObjects& Stock() {
    // Built on first use and not destroyed, so DCs that outlive static destruction can still
    // release their stock objects.
    static StockObjects* stock = new StockObjects();
    return *stock;
}

std::atomic<int> g_dpi{96};

}  // namespace

void RegisterObject(GdiObject* object) {
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    reg.objects.insert(object);
}

bool IsLiveObject(const GdiObject* object) {
    if (!object) return false;
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    // The set is searched by address first, so deletePending is read from an object that still
    // exists. An object waiting for its last release counts as dead: it keeps working where it is
    // selected but cannot be selected again.
    return reg.objects.count(object) != 0 && !object->deletePending;
}

bool IsLiveDc(const DeviceContext* dc) {
    if (!dc) return false;
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    return reg.dcs.count(dc) != 0;
}

HPEN DefaultPen() { return Stock().pens[1]; }
HBRUSH DefaultBrush() { return Stock().brushes[0]; }
HFONT DefaultFont() { return Stock().guiFont; }

// Makes a memory DC, which starts with the stock bitmap, font, black pen and white brush.
DeviceContext::DeviceContext() {
    // Fetched before the lock is taken: the first call creates objects, and RegisterObject locks
    // the same mutex.
    auto& stock = Stock();
    state.bitmap = stock.defaultBitmap;
    state.font = stock.guiFont;
    state.pen = stock.pens[1];
    state.brush = stock.brushes[0];
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    HoldState(state, this);
    reg.dcs.insert(this);
}

DeviceContext::DeviceContext(Surface& surface, POINT origin, std::vector<RECT> limit)
    : external_(&surface), origin_(origin), limit_(std::move(limit)) {
    // A surface DC draws on the caller's surface, which it refers to by pointer, so the surface
    // must outlive the DC. Its bitmap slot is not filled.
    auto& stock = Stock();
    state.font = stock.guiFont;
    state.pen = stock.pens[1];
    state.brush = stock.brushes[0];
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    HoldState(state, this);
    reg.dcs.insert(this);
}

DeviceContext::~DeviceContext() {
    // The cairo objects go first because they refer to the target's pixels, and releasing the
    // states below may destroy a bitmap whose deletion was pending.
    cr_.reset();
    surface_.reset();
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    reg.dcs.erase(this);
    // Saves that were not restored still own holds; without this loop their objects would stay
    // selected for good and a postponed deletion would not happen.
    for (auto& s : saved) ReleaseState(s);
    ReleaseState(state);
}

Surface& DeviceContext::Target() {
    // The order of choice is the external surface, then a selected bitmap, then the DC's own
    // default pixels. The last case keeps drawing off the stock bitmap, which other memory DCs
    // share.
    if (external_) return *external_;
    if (state.bitmap && !state.bitmap->IsStock()) return state.bitmap->pixels;
    return defaultPixels_;
}

void DeviceContext::TargetChanged() {
    // The cairo context and its wrapper belong to the old target's pixels, and the clip was cut to
    // the old target's size, so everything cached is dropped and rebuilt on demand.
    cr_.reset();
    surface_.reset();
    clipValid_ = false;
    prepared_ = false;
}

// Works out, in target pixels, where drawing may land: the target's bounds, cut by the DC's limit
// and then by the program's clip. The result is cached, and the returned reference shows later
// changes, so copy it if the clip is about to be altered.
const std::vector<RECT>& DeviceContext::EffectiveClip() {
    if (clipValid_) return effectiveClip_;
    Surface& target = Target();
    RECT bounds{0, 0, target.Width(), target.Height()};
    effectiveClip_ = limit_ ? IntersectRects(*limit_, bounds) : std::vector<RECT>{bounds};
    // An empty target must give an empty list and not a list with one empty rectangle, since
    // callers test for empty().
    if (::IsRectEmpty(&bounds)) effectiveClip_.clear();
    if (state.clip && !effectiveClip_.empty()) {
        std::vector<RECT> shifted = *state.clip;
        // The program's clip is relative to the DC's origin, while the limit is in target pixels.
        // With origin (10, 10), a clip of {0, 0, 50, 50} becomes {10, 10, 60, 60}. The shift is
        // made on a copy so that the stored clip stays as it was set.
        for (auto& r : shifted) ::OffsetRect(&r, origin_.x, origin_.y);
        effectiveClip_ = CombineRects(effectiveClip_, shifted, RGN_AND);
    }
    clipValid_ = true;
    return effectiveClip_;
}

void DeviceContext::Prepare() {
    if (!cr_) {
        surface_ = cairo::Wrap(Target());
        // When wrapping fails, cr_ stays null and prepared_ false, so Cairo() returns null and the
        // next call tries again.
        if (!surface_) return;
        cr_.reset(cairo_create(surface_.get()));
    }
    cairo_t* cr = cr_.get();
    // The old clip must be removed first because cairo_clip can only shrink the current one. The
    // matrix is reset before the rectangles are added, as they are in target pixels; the logical
    // translation comes last so that it does not move them.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    const auto& clip = EffectiveClip();
    // With no rectangle to add, a zero-sized one makes a clip that lets nothing through.
    if (clip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    for (const RECT& r : clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    POINT o = LogicalOrigin();
    cairo_translate(cr, o.x, o.y);
    prepared_ = true;
}

cairo_t* DeviceContext::Cairo() {
    // Setup is put off until drawing needs it, so several state changes in a row cost one Prepare.
    // Fetch the context anew after a change of target, clip or origin instead of keeping the
    // pointer.
    if (!prepared_ || !cr_) Prepare();
    return cr_.get();
}

HBITMAP DeviceContext::SelectBitmap(HBITMAP bitmap) {
    if (!IsMemory()) return nullptr;  // only memory DCs take bitmaps
    auto& reg = GetRegistry();
    HBITMAP old;
    {
        std::lock_guard lock(reg.mutex);
        // A bitmap can be in one DC at a time; selecting it again into the same DC is allowed.
        if (bitmap->selectedInto && bitmap->selectedInto != this) return nullptr;
        old = state.bitmap;
        // The new hold comes before the old release, so selecting the current bitmap again goes
        // from 1 to 2 and back to 1 without touching zero.
        Hold(bitmap, this);
        state.bitmap = bitmap;
        Release(old);
    }
    // Even a bitmap of the same size has other pixels, so the cached context cannot be kept.
    TargetChanged();
    // If its deletion was pending, the old bitmap was destroyed by the release above. The pointer
    // then serves as a handle value and must not be followed.
    return old;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

// Exchange for fonts, pens and brushes, with the same hold-before-release order as SelectBitmap.
// These do not change the target, so the cairo context stays valid.
template <typename T>
T* SwapSelected(DeviceContext* dc, T*& slot, T* object) {
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    T* old = slot;
    Hold(object, dc);
    slot = object;
    Release(old);
    return old;
}

}  // namespace

// ---- Device contexts ------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) { return new DeviceContext(); }

BOOL DeleteDC(HDC dc) {
    // Window DCs go back with ReleaseDC or EndPaint.
    if (!LiveDc(dc) || !dc->IsMemory()) return FALSE;
    delete dc;
    return TRUE;
}

int SaveDC(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return 0;
    {
        std::lock_guard lock(GetRegistry().mutex);
        dc->saved.push_back(dc->state);
        // The copy needs holds of its own; otherwise selecting something else could destroy an
        // object that the saved state still names.
        HoldState(dc->saved.back(), dc);
    }
    // The new depth doubles as the number that RestoreDC accepts for this state; 0 means failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int which) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // Negative values count back from the latest save, positive ones are the numbers SaveDC gave.
    // With three saves, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused below.
    int index = which < 0 ? count + which : which - 1;  // the state to return to
    if (index < 0 || index >= count) return FALSE;
    HBITMAP bitmapBefore = dc->state.bitmap;
    {
        std::lock_guard lock(GetRegistry().mutex);
        // Objects shared by the current and the restored state survive this release because the
        // saved copy has its own hold.
        ReleaseState(dc->state);
        dc->state = dc->saved[index];
        // Saves newer than the chosen one are discarded with their holds. The chosen one is
        // skipped, as its hold is handed over.
        for (int i = count - 1; i > index; --i) ReleaseState(dc->saved[i]);
        dc->saved.resize(index);  // the restored state's hold moves to the current state
    }
    // Rebuilding the cairo context is needed only for another bitmap; the clip and the origin may
    // differ in either case.
    if (dc->state.bitmap != bitmapBefore) dc->TargetChanged();
    dc->ClipChanged();
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    // The answers do not depend on the DC: bitmaps are 32-bit with one plane, and both resolutions
    // are the display DPI.
    switch (index) {
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return g_dpi.load();
        default:
            return 0;
    }
}

// Zero and negative values fall back to 96.
void platform::SetDisplayDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 96; }
int platform::GetDisplayDpi() { return g_dpi.load(); }

HDC platform::CreateSurfaceDC(Surface& surface, POINT origin, const RECT& clip) {
    return new DeviceContext(surface, origin, std::vector<RECT>{clip});
}

HDC platform::CreateSurfaceDC(Surface& surface, POINT origin, std::vector<RECT> limit) {
    return new DeviceContext(surface, origin, std::move(limit));
}

void platform::ReleaseSurfaceDC(HDC dc) {
    // Counterpart of DeleteDC: a memory DC is ignored here, as a surface DC is refused there.
    if (LiveDc(dc) && !dc->IsMemory()) delete dc;
}

platform::Surface* platform::DcSurface(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    // For a memory DC the answer changes with the selected bitmap, so do not keep it across a
    // selection.
    return dc ? &dc->Target() : nullptr;
}

// ---- Selection and deletion -----------------------------------------------------------------------

HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !IsLiveObject(bitmap)) return nullptr;
    return dc->SelectBitmap(bitmap);
}

HFONT SelectObject(HDC hdc, HFONT font) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !IsLiveObject(font)) return nullptr;
    return SwapSelected(dc, dc->state.font, font);
}

HPEN SelectObject(HDC hdc, HPEN pen) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !IsLiveObject(pen)) return nullptr;
    return SwapSelected(dc, dc->state.pen, pen);
}

HBRUSH SelectObject(HDC hdc, HBRUSH brush) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !IsLiveObject(brush)) return nullptr;
    return SwapSelected(dc, dc->state.brush, brush);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    // Checked before Kind() is called, which would follow the pointer. The typed overloads check
    // again, along with the DC.
    if (!IsLiveObject(object)) return nullptr;
    switch (object->Kind()) {
        case ObjectKind::Bitmap:
            return SelectObject(hdc, static_cast<HBITMAP>(object));
        case ObjectKind::Font:
            return SelectObject(hdc, static_cast<HFONT>(object));
        case ObjectKind::Pen:
            return SelectObject(hdc, static_cast<HPEN>(object));
        case ObjectKind::Brush:
            return SelectObject(hdc, static_cast<HBRUSH>(object));
        case ObjectKind::Region: {
            // Selecting a region sets the clip; the answer is the region kind, as on Windows.
            int kind = SelectClipRgn(hdc, static_cast<HRGN>(object));
            // This is a small number in a pointer's type, not an object; do not select or follow
            // it.
            return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(kind));
        }
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_BITMAP:
            return dc->state.bitmap;
        case OBJ_FONT:
            return dc->state.font;
        case OBJ_PEN:
            return dc->state.pen;
        case OBJ_BRUSH:
            return dc->state.brush;
        default:
            return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    auto& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    // Looked up before it is followed, so a handle already deleted gives FALSE, and so does a
    // second call while the deletion is pending.
    if (!reg.objects.count(object) || object->deletePending) return FALSE;
    // Deleting a stock object reports success and does nothing.
    if (object->IsStock()) return TRUE;
    // An object in use by a current or saved state lives on until Release drops the last
    // selection; the caller is still told that it worked.
    if (object->selections > 0) {
        object->deletePending = true;
        return TRUE;
    }
    Destroy(object);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    auto& stock = Stock();
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return stock.brushes[index];
    // Pens follow the brushes in the numbering, so BLACK_PEN, 7, less WHITE_PEN, 6, gives entry 1.
    if (index >= WHITE_PEN && index <= NULL_PEN) return stock.pens[index - WHITE_PEN];
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) return stock.guiFont;
    return nullptr;
}

DWORD GetObjectType(HGDIOBJ object) { return IsLiveObject(object) ? static_cast<DWORD>(object->Kind()) : 0; }

int GetObject(HGDIOBJ object, int size, void* out) {
    if (!IsLiveObject(object)) return 0;
    switch (object->Kind()) {
        case ObjectKind::Bitmap: {
            auto* b = static_cast<BitmapObject*>(object);
            DIBSECTION ds;
            ds.dsBm.bmWidth = b->pixels.Width();
            ds.dsBm.bmHeight = b->pixels.Height();
            ds.dsBm.bmWidthBytes = b->pixels.Stride();
            ds.dsBm.bmPlanes = 1;
            ds.dsBm.bmBitsPixel = 32;
            // Pixel memory is shown for DIB sections alone; other bitmaps report null.
            ds.dsBm.bmBits = b->dibSection ? b->pixels.Data() : nullptr;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = ds.dsBm.bmWidth;
            // The sign carries the row order: positive for bottom-up, negative for top-down.
            ds.dsBmih.biHeight = b->bottomUp ? ds.dsBm.bmHeight : -ds.dsBm.bmHeight;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = 32;
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(b->pixels.Stride() * b->pixels.Height());
            // Without a buffer the answer is the size to allocate, as for the other kinds below.
            if (!out) return b->dibSection ? sizeof(DIBSECTION) : sizeof(BITMAP);
            // A DIB section fills the larger structure when the buffer has room for it; with a
            // smaller buffer the caller still gets the plain BITMAP part.
            if (b->dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
                std::memcpy(out, &ds, sizeof(DIBSECTION));
                return sizeof(DIBSECTION);
            }
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
            return sizeof(BITMAP);
        }
        case ObjectKind::Font: {
            if (!out) return sizeof(LOGFONTW);
            if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
            std::memcpy(out, &static_cast<FontObject*>(object)->logFont, sizeof(LOGFONTW));
            return sizeof(LOGFONTW);
        }
        case ObjectKind::Pen: {
            if (!out) return sizeof(LOGPEN);
            if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
            auto* p = static_cast<PenObject*>(object);
            LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
            std::memcpy(out, &lp, sizeof lp);
            return sizeof(LOGPEN);
        }
        case ObjectKind::Brush: {
            if (!out) return sizeof(LOGBRUSH);
            if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
            auto* b = static_cast<BrushObject*>(object);
            LOGBRUSH lb{b->style, b->color, 0};
            std::memcpy(out, &lb, sizeof lb);
            return sizeof(LOGBRUSH);
        }
        case ObjectKind::Region:
            return 0;
    }
    return 0;
}

// ---- Bitmaps and icons ----------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (!platform::Surface::SizeAllowed(width, height)) return nullptr;
    return Adopt(new BitmapObject(width, height, false, false));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
    // Cleared first, so that a caller sees null after any of the refusals below.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    // The lowest 32-bit value has no positive counterpart, so negating it in the next line would
    // overflow.
    if (h.biHeight == INT32_MIN) return nullptr;
    int height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    if (!platform::Surface::SizeAllowed(h.biWidth, height)) return nullptr;
    // A positive height means bottom-up: 20 gives a bottom-up bitmap and -20 a top-down one, both
    // 20 rows high.
    auto* b = Adopt(new BitmapObject(h.biWidth, height, true, h.biHeight > 0));
    if (bits) *bits = b->pixels.Data();
    return b;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    if (!IsLiveObject(bitmap) || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const platform::Surface& px = bitmap->pixels;
    // Without a buffer this is a query: the header is filled in, with a positive height and so
    // bottom-up order, and the number of rows is returned.
    if (!bits) {
        h.biWidth = px.Width();
        h.biHeight = px.Height();
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(px.Stride() * px.Height());
        return px.Height();
    }
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != px.Width()) return 0;
    bool bottomUp = h.biHeight > 0;
    int rows = std::min<int64_t>(lines, std::max(0, px.Height() - static_cast<int>(std::min<UINT>(start, INT32_MAX))));
    auto* out = static_cast<uint32_t*>(bits);
    for (int i = 0; i < rows; ++i) {
        int dibRow = static_cast<int>(start) + i;
        // The header's sign picks the order. In a bottom-up copy of 10 rows from start 7, DIB rows
        // 7, 8 and 9 come from surface rows 2, 1 and 0.
        int surfaceRow = bottomUp ? px.Height() - 1 - dibRow : dibRow;
        // Output rows are packed from the start of the buffer, Width() pixels of 4 bytes apart,
        // which relies on Stride() being exactly that many bytes.
        std::memcpy(out + static_cast<size_t>(i) * px.Width(), px.Row(surfaceRow), static_cast<size_t>(px.Stride()));
    }
    return rows;
}

HICON CreateIconFromSurface(const platform::Surface& pixels) {
    if (pixels.IsEmpty()) return nullptr;
    auto* icon = new IconObject(pixels.Width(), pixels.Height());
    icon->pixels = pixels;
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    // Icons are not looked up in the registry, so the handle must be one that has not been
    // destroyed yet.
    if (!icon) return FALSE;
    delete icon;
    return TRUE;
}

platform::Surface* platform::BitmapSurface(HBITMAP bitmap) { return IsLiveObject(bitmap) ? &bitmap->pixels : nullptr; }

const platform::Surface* platform::IconSurface(HICON icon) { return icon ? &icon->pixels : nullptr; }

uint32_t* platform::DibRow(HBITMAP bitmap, int row) {
    if (!IsLiveObject(bitmap)) return nullptr;
    Surface& px = bitmap->pixels;
    if (row < 0 || row >= px.Height()) return nullptr;
    // The row counts in DIB order. In a bottom-up bitmap of height 10, row 0 is surface row 9; in
    // a top-down one it is surface row 0.
    return px.Row(bitmap->bottomUp ? px.Height() - 1 - row : row);
}

// ---- State ----------------------------------------------------------------------------------------

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return CLR_INVALID;
    // The top byte is dropped, so a stored colour cannot be mistaken for CLR_INVALID, the failure
    // answer.
    return std::exchange(dc->state.textColor, color & 0xFFFFFF);
}
COLORREF GetTextColor(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->state.bkColor, color & 0xFFFFFF);
}
COLORREF GetBkColor(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    return dc ? dc->state.bkColor : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
    DeviceContext* dc = LiveDc(hdc);
    // Both valid modes are nonzero, which leaves 0 free to mean failure.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->state.bkMode, mode);
}
int GetBkMode(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    return dc ? dc->state.bkMode : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
    DeviceContext* dc = LiveDc(hdc);
    // The four modes are consecutive numbers, so a range check is enough.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->state.stretchMode, mode);
}
int GetStretchBltMode(HDC hdc) {
    DeviceContext* dc = LiveDc(hdc);
    return dc ? dc->state.stretchMode : 0;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.viewportOrg;
    dc->state.viewportOrg = POINT{x, y};
    // The program's clip is kept in device coordinates and does not move with the origin, but the
    // translation made by Prepare has to be set up again.
    dc->ClipChanged();
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* previous) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    POINT o = dc->state.viewportOrg;
    // From origin (10, 20), an offset of (5, -5) gives (15, 15), and previous receives (10, 20).
    return SetViewportOrgEx(hdc, o.x + dx, o.y + dy, previous);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* origin) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !origin) return FALSE;
    *origin = dc->state.viewportOrg;
    return TRUE;
}

// ---- Clipping -------------------------------------------------------------------------------------

namespace {

// The device rectangles drawing is limited to before the program's own clip: the target's bounds and
// the DC's limit, in device coordinates.
RECT DeviceBounds(DeviceContext* dc) {
    // The program's clip is dropped for good, not just for the measurement, so call this only when
    // there is none or when it is replaced right after.
    dc->state.clip.reset();
    dc->ClipChanged();
    // A copy is taken, since the reference points into the DC's cache.
    std::vector<RECT> all = dc->EffectiveClip();
    RECT box = BoundingBox(all);
    POINT o = dc->SurfaceOrigin();
    ::OffsetRect(&box, -o.x, -o.y);
    return box;
}

int CurrentClipKind(DeviceContext* dc) { return RegionKind(dc->EffectiveClip()); }

}  // namespace

int SelectClipRgn(HDC hdc, HRGN region) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return RGN_ERROR;
    if (region && !IsLiveObject(region)) return RGN_ERROR;
    // The DC copies the rectangles and does not hold the region, which may be deleted afterwards.
    // They are taken as device coordinates, without the viewport origin; a null region removes the
    // clip.
    if (region)
        dc->state.clip = region->rects;
    else
        dc->state.clip.reset();
    dc->ClipChanged();
    // The kind describes what is left after the target's bounds and the limit, so a region wholly
    // outside the target reports an empty clip.
    return CurrentClipKind(dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return RGN_ERROR;
    POINT v = dc->state.viewportOrg;
    // Logical to device coordinates: with viewport origin (10, 20), the rectangle {0, 0, 50, 50}
    // becomes {10, 20, 60, 70}.
    RECT r{left + v.x, top + v.y, right + v.x, bottom + v.y};
    if (dc->state.clip) {
        dc->state.clip = IntersectRects(*dc->state.clip, r);
    } else {
        // Without a clip, the drawable area itself is the starting point, and the result becomes
        // the program's clip.
        RECT bounds = DeviceBounds(dc);
        dc->state.clip = IntersectRects({bounds}, r);
    }
    dc->ClipChanged();
    return CurrentClipKind(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return RGN_ERROR;
    POINT v = dc->state.viewportOrg;
    RECT r{left + v.x, top + v.y, right + v.x, bottom + v.y};
    // Taking a rectangle away needs something to take it from, so the device bounds stand in when
    // no clip is set. DeviceBounds runs in that case only, so its reset loses nothing.
    std::vector<RECT> current = dc->state.clip ? *dc->state.clip : std::vector<RECT>{DeviceBounds(dc)};
    dc->state.clip = CombineRects(current, {r}, RGN_DIFF);
    dc->ClipChanged();
    return CurrentClipKind(dc);
}

int GetClipBox(HDC hdc, RECT* box) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !box) return RGN_ERROR;
    const auto& clip = dc->EffectiveClip();
    *box = BoundingBox(clip);
    POINT o = dc->LogicalOrigin();
    // Converts target pixels back to the coordinates the program draws in, by the same origin
    // Prepare translates by. An empty box is left unshifted.
    if (!::IsRectEmpty(box)) ::OffsetRect(box, -o.x, -o.y);
    return RegionKind(clip);
}

// ---- Fonts ----------------------------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONTW* lf) {
    if (!lf) return nullptr;
    LOGFONTW copy = *lf;
    // Ends the name even if the caller filled the whole array; done on a copy because the input is
    // const.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return Adopt(new FontObject(copy));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Stops one short of the array's end to leave room for the terminator, so longer names are
    // cut. A null face copies nothing.
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirect(&lf);
}
