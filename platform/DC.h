// MFC's device-context and GDI-object classes over the layer's GDI (platform/Gdi.h).
//
// One difference from MFC: SelectObject answers the handle it displaced (HBITMAP, HFONT, ...) instead
// of a temporary wrapper object, so nothing hides a handle map with a lifetime of its own.
#pragma once

#include <utility>

#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include "platform/String.h"

// Ties GDI handles to C++ objects and forwards drawing calls on a device context to the layer's
// global functions. CGdiObject holds one handle and deletes it on destruction; the Create
// functions of the derived classes pass their new handle to Take, which drops the old one. CDC
// holds one HDC in the same way and hands it to the global function behind each drawing call. The
// objects cannot be copied, so no copy deletes a handle a second time. A caller that selects an
// object keeps the handle SelectObject answers and selects it back before the object is destroyed.
class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // Virtual, so that deleting a CPen or CFont through a CGdiObject pointer runs the derived
    // destructor too. Call Detach first when the handle has to outlive the object.
    virtual ~CGdiObject() { DeleteObject(); }

    // The member is cleared before the global function gets the handle, so a second call finds
    // null and answers FALSE instead of deleting twice. The handle is forgotten even when the
    // global call fails.
    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        return ::DeleteObject(std::exchange(m_hObject, nullptr));
    }
    // Takes ownership of a non-null handle, and only while this object is empty. On FALSE the
    // caller still owns the handle it passed.
    BOOL Attach(HGDIOBJ object) {
        if (!object || m_hObject) return FALSE;
        m_hObject = object;
        return TRUE;
    }
    // Gives the handle up without deleting it; from then on the caller has to delete it. Answers
    // null when the object was empty.
    HGDIOBJ Detach() { return std::exchange(m_hObject, nullptr); }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    int GetObject(int size, void* out) const { return ::GetObject(m_hObject, size, out); }

    // Writing this member directly goes past Attach and Take, so the handle it held before is not
    // deleted.
    HGDIOBJ m_hObject = nullptr;

protected:
    // Shared last step of the Create functions. The new object was made before this body runs, so
    // a failed creation (null) still deletes the old object and leaves the wrapper empty with
    // FALSE. The handle must not be the one already held, because that one is deleted first.
    BOOL Take(HGDIOBJ object) {
        DeleteObject();
        m_hObject = object;
        return object ? TRUE : FALSE;
    }
};

// CBitmap needs just the name for a parameter; the function that reads the DC's member is defined
// after CDC.
class CDC;

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bm) const { return ::GetObject(m_hObject, sizeof(BITMAP), bm); }
    // The base class keeps an untyped handle and Attach does not check its kind, so this cast is
    // right only when a bitmap was attached.
    HBITMAP Handle() const { return static_cast<HBITMAP>(m_hObject); }
    operator HBITMAP() const { return Handle(); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // A constructor has no result to report a failed creation with; GetSafeHandle is null in that
    // case.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Take(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Take(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* lf) { return Take(::CreateFontIndirect(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR face) {
        return Take(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                 outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    int GetLogFont(LOGFONTW* lf) const { return ::GetObject(m_hObject, sizeof(LOGFONTW), lf); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

// Apart from the two Create functions, the methods work on a region that already exists: they pass
// its handle on and do not make one. So even a region that is to receive a result, as in
// CombineRgn or CopyRgn, needs a CreateRectRgn first.
class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Take(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* rect) { return Take(::CreateRectRgnIndirect(rect)); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    void SetRectRgn(const RECT* rect) { ::SetRectRgn(*this, rect->left, rect->top, rect->right, rect->bottom); }
    // This region is the destination. A null operand goes on as a null handle, which fits a mode
    // that reads one source, such as the RGN_COPY used by CopyRgn.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
    }
    int CopyRgn(const CRgn* source) { return ::CombineRgn(*this, source ? HRGN(*source) : nullptr, nullptr, RGN_COPY); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT p) { return ::OffsetRgn(*this, p.x, p.y); }
    int GetRgnBox(RECT* box) const { return ::GetRgnBox(*this, box); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
    BOOL RectInRegion(const RECT* rect) const { return ::RectInRegion(*this, rect); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // A derived class's destructor runs before this one, so it can still release or detach a DC
    // that must not reach DeleteDC.
    virtual ~CDC() { DeleteDC(); }

    // The DC held so far is deleted first, even when the creation then fails. Do not pass this
    // object as its own reference: its member is already null when it is read.
    BOOL CreateCompatibleDC(CDC* reference) {
        DeleteDC();
        m_hDC = ::CreateCompatibleDC(reference ? reference->m_hDC : nullptr);
        return m_hDC ? TRUE : FALSE;
    }
    // Deletes a memory DC; a window DC is forgotten here and goes back with ReleaseDC or EndPaint.
    BOOL DeleteDC() {
        if (!m_hDC) return FALSE;
        HDC dc = std::exchange(m_hDC, nullptr);
        return ::DeleteDC(dc);
    }
    // Refuses to replace a DC that is already held, so no handle is lost unnoticed; call Detach or
    // DeleteDC first. On FALSE the caller keeps the DC.
    BOOL Attach(HDC dc) {
        if (!dc || m_hDC) return FALSE;
        m_hDC = dc;
        return TRUE;
    }
    HDC Detach() { return std::exchange(m_hDC, nullptr); }
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Selection: each answers the object it displaced.
    HBITMAP SelectObject(CBitmap* bitmap) { return ::SelectObject(m_hDC, bitmap ? HBITMAP(*bitmap) : nullptr); }
    // The conditional has the type HFONT even for a null pointer, so the global overload for fonts
    // is still the one chosen; the other wrapper overloads work likewise.
    HFONT SelectObject(CFont* font) { return ::SelectObject(m_hDC, font ? HFONT(*font) : nullptr); }
    HPEN SelectObject(CPen* pen) { return ::SelectObject(m_hDC, pen ? HPEN(*pen) : nullptr); }
    HBRUSH SelectObject(CBrush* brush) { return ::SelectObject(m_hDC, brush ? HBRUSH(*brush) : nullptr); }
    // The raw-handle overloads take back what the wrapper overloads answered: keep the result of
    // SelectObject(&bitmap), draw, then select that handle again before the bitmap object goes out
    // of scope and deletes its handle.
    HBITMAP SelectObject(HBITMAP bitmap) { return ::SelectObject(m_hDC, bitmap); }
    HFONT SelectObject(HFONT font) { return ::SelectObject(m_hDC, font); }
    HPEN SelectObject(HPEN pen) { return ::SelectObject(m_hDC, pen); }
    HBRUSH SelectObject(HBRUSH brush) { return ::SelectObject(m_hDC, brush); }
    // The answer is untyped because the index may name a pen, a brush or a font. Stock objects
    // belong to the system and need no deletion.
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
    // A null region is passed as a null handle, which in GDI removes the clip region rather than
    // clipping everything away.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? HRGN(*region) : nullptr); }

    // Blits.
    BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, DWORD rop) {
        // A null source gives a null source DC, which suits raster operations that read no source,
        // such as BLACKNESS.
        return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, xs, ys, rop);
    }
    BOOL StretchBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, xs, ys, cxs, cys, rop);
    }
    BOOL AlphaBlend(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, BLENDFUNCTION blend) {
        return ::AlphaBlend(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, xs, ys, cxs, cys, blend);
    }
    BOOL TransparentBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, UINT key) {
        return ::TransparentBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, xs, ys, cxs, cys, key);
    }
    BOOL PatBlt(int x, int y, int cx, int cy, DWORD rop) { return ::PatBlt(m_hDC, x, y, cx, cy, rop); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }

    // Fills and shapes. FillSolidRect leaves the background colour set to the fill colour, as MFC's does.
    void FillSolidRect(const RECT* rect, COLORREF color) {
        // Turns edges into origin and size: {10, 20, 110, 50} becomes x 10, y 20, 100 wide and 30
        // high.
        FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
    }
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    CPoint MoveTo(int x, int y) {
        // Zeroed, so that the answer is (0, 0) rather than an undefined point if the call does not
        // fill it.
        POINT old{};
        ::MoveToEx(m_hDC, x, y, &old);
        return CPoint(old);
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* rc) { return ::Rectangle(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* rc) { return ::Ellipse(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(const RECT* rc, POINT corner) {
        return ::RoundRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom, corner.x, corner.y);
    }
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }

    // Text.
    int DrawText(const CString& text, RECT* rect, UINT format) {
        // The string's own length is passed, so the text is drawn by count and not up to a
        // terminator.
        return ::DrawText(m_hDC, text.GetString(), text.GetLength(), rect, format);
    }
    int DrawText(LPCWSTR text, int length, RECT* rect, UINT format) {
        return ::DrawText(m_hDC, text, length, rect, format);
    }
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
    CSize GetTextExtent(LPCWSTR text, int length) const {
        SIZE size{};
        ::GetTextExtentPoint32(m_hDC, text, length, &size);
        return CSize(size);
    }
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetrics(m_hDC, metrics); }

    // State.
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    // In GDI a positive value is a number that SaveDC answered and a negative one counts back from
    // the latest save, so -1 undoes the last SaveDC.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    CPoint SetViewportOrg(int x, int y) {
        POINT old{};
        ::SetViewportOrgEx(m_hDC, x, y, &old);
        return CPoint(old);
    }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    // Moves relative to the current origin and answers the old one: from (10, 5), an offset of (3,
    // -2) leads to (13, 3) and answers (10, 5).
    CPoint OffsetViewportOrg(int dx, int dy) {
        POINT old{};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
        return CPoint(old);
    }
    CPoint GetViewportOrg() const {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return CPoint(p);
    }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(const RECT* rc) {
        return ::IntersectClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom);
    }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(const RECT* rc) { return ::ExcludeClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    int GetClipBox(RECT* box) const { return ::GetClipBox(m_hDC, box); }

    // Null while no DC is held. CBitmap and the blits read it directly from other CDC objects.
    HDC m_hDC = nullptr;
};

// A null dc becomes a null handle for the global function. As with the other Create functions,
// Take drops the previous bitmap whether or not the new one could be made.
inline BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Take(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

inline void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    // Size becomes edges again, the right and bottom ones exclusive: x 10 with cx 100 gives right
    // 110, so columns 10 to 109 are filled.
    RECT rc{x, y, x + cx, y + cy};
    // The brush is handed to FillRect and not selected into the DC, so it can be deleted straight
    // after and the DC's own brush stays as it was.
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, &rc, brush);
    ::DeleteObject(brush);
}
