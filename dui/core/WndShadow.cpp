/*
 * Gives a dialog a soft shadow: a layered popup window that lies around the dialog and lets the
 * mouse through. RegisterShadowClass has to run before Create, which makes the popup and puts
 * ParentProc in front of the dialog's own window procedure. From then on the dialog's messages
 * move, hide or redraw the shadow, with the status bits recording what is on screen. Update builds
 * the picture, either from a frame image or through MakeShadow, and hands it to the layered
 * window. The map from dialog handle to shadow object is what lets the static ParentProc find its
 * object.
 */
#include "dui/core/WndShadow.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "dui/core/DrawingHelpers.h"
#include "platform/DC.h"
#include "platform/Windowing.h"

namespace {

const char16_t kShadowClass[] = u"ZevriShadowWnd";

// The module of the shadow class, and the shadow of each dialog window (UI thread only).
HINSTANCE g_hInstance = nullptr;

bool ShadowClassRegistered() {
    WNDCLASSEXW wc;
    return ::GetClassInfoExW(g_hInstance, kShadowClass, &wc) != FALSE;
}
// Create adds an entry and ParentProc erases it at WM_NCDESTROY. The map holds plain pointers and
// deletes no object.
std::map<HWND, CWndShadow*>& Shadows() {
    static std::map<HWND, CWndShadow*> shadows;
    return shadows;
}

// Layered windows take colours already multiplied by alpha: a channel of 200 at alpha 64 becomes
// 200 * 64 / 255 = 50. Alpha must lie in 0..255, or it spills out of the top byte; the callers
// clamp it.
uint32_t Premultiplied(COLORREF color, int alpha) {
    auto a = static_cast<uint32_t>(alpha);
    return a << 24 | (GetRValue(color) * a / 255) << 16 | (GetGValue(color) * a / 255) << 8 |
           (GetBValue(color) * a / 255);
}

struct Span {
    int left;
    int right;  // exclusive; left >= right is empty
};

// The leftmost pixel and one past the rightmost pixel of a window row inside the region; an empty
// row reads as the span (`emptyLeft`, 0).
Span RegionRow(const std::vector<RECT>& region, int width, int y, int emptyLeft) {
    // These start values mean "nothing found"; in the loop `right` is the last pixel itself, not
    // one past it. Several rectangles on a row merge into one span, gaps included: 10..20 and
    // 30..40 give 10..40.
    int left = width;
    int right = -1;
    for (const RECT& rc : region) {
        if (y < rc.top || y >= rc.bottom) continue;
        int l = std::max<int>(rc.left, 0);
        int r = std::min<int>(rc.right, width);
        if (l >= r) continue;
        left = std::min(left, l);
        right = std::max(right, r - 1);
    }
    if (right < left) return Span{emptyLeft, 0};
    return Span{left, right + 1};
}

}  // namespace

BOOL CWndShadow::RegisterShadowClass(HINSTANCE hInstance) {
    // A second call finds the class under the stored module and answers FALSE, just as a failed
    // registration does.
    if (ShadowClassRegistered()) return FALSE;
    g_hInstance = hInstance;
    WNDCLASSEXW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kShadowClass;
    return ::RegisterClassExW(&wc) != 0 ? TRUE : FALSE;
}

void CWndShadow::Create(HWND hParentWnd) {
    if (!hParentWnd || !ShadowClassRegistered()) return;
    // The dialog becomes the owner of this popup, which is why GetParent(m_hWnd) gives the dialog
    // back in SetSize and SetPosition.
    m_hWnd = ::CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, u"", WS_POPUPWINDOW, CW_USEDEFAULT, 0, 0,
                              0, hParentWnd, nullptr, g_hInstance, nullptr);
    if (!m_hWnd) return;
    Shadows()[hParentWnd] = this;
    if (!::IsWindowVisible(hParentWnd)) {
        m_Status = SS_ENABLED;
    } else if (::IsIconic(hParentWnd) || ::IsZoomed(hParentWnd)) {
        // A minimized or maximized dialog counts as visible but has no shadow; the WM_SIZE of its
        // restoring shows it.
        m_Status = SS_ENABLED | SS_PARENTVISIBLE;
    } else {
        m_Status = SS_ENABLED | SS_VISIBLE | SS_PARENTVISIBLE;
        ::ShowWindow(m_hWnd, SW_SHOWNA);
        Update(hParentWnd);
    }
    // Done last, when the map entry and the status that ParentProc relies on are in place.
    m_OriParentProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hParentWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWndShadow::ParentProc)));
}

BOOL CWndShadow::SetSize(int nSize) {
    // A value out of range changes nothing. The limits also keep the number within the int8_t
    // member.
    if (nSize > 20 || nSize < -20) return FALSE;
    m_nSize = static_cast<int8_t>(nSize);
    // A hidden shadow is not redrawn here; it takes the new size at its next Update.
    if (m_Status & SS_VISIBLE) Update(::GetParent(m_hWnd));
    return TRUE;
}

BOOL CWndShadow::SetPosition(int nX, int nY) {
    if (nX > 20 || nX < -20 || nY > 20 || nY < -20) return FALSE;
    m_nxOffset = static_cast<int8_t>(nX);
    m_nyOffset = static_cast<int8_t>(nY);
    if (m_Status & SS_VISIBLE) Update(::GetParent(m_hWnd));
    return TRUE;
}

BOOL CWndShadow::SetImage(Gdiplus::Image* pImage, int nLeft, int nTop, int nRight, int nBottom) {
    // Nothing is redrawn here. Update reads the image at each redraw, so it must stay valid; null
    // returns to the computed shadow.
    m_pImage = pImage;
    m_nImageLeft = nLeft;
    m_nImageTop = nTop;
    m_nImageRight = nRight;
    m_nImageBottom = nBottom;
    return TRUE;
}

CWndShadow::Params CWndShadow::CurrentParams() const {
    Params params;
    params.size = m_nSize;
    params.sharpness = m_nSharpness;
    params.darkness = m_nDarkness;
    params.color = m_Color;
    params.xOffset = m_nxOffset;
    params.yOffset = m_nyOffset;
    return params;
}

void CWndShadow::Show(HWND) {
    ::ShowWindow(m_hWnd, SW_SHOWNA);
    m_Status |= SS_VISIBLE;
}

LRESULT CWndShadow::ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto found = Shadows().find(hwnd);
    if (found == Shadows().end()) return ::DefWindowProc(hwnd, uMsg, wParam, lParam);
    CWndShadow* self = found->second;
    // Copied before the switch, so that the final call needs neither the map entry, which
    // WM_NCDESTROY erases, nor the object.
    WNDPROC previous = self->m_OriParentProc;

    switch (uMsg) {
        case WM_DESTROY:
            if (self->m_hWnd) ::DestroyWindow(self->m_hWnd);
            // Messages still arrive until WM_NCDESTROY; the null handle makes Update return at
            // once.
            self->m_hWnd = nullptr;
            break;
        case WM_MOVE:
            if (self->m_Status & SS_VISIBLE) {
                RECT rc{};
                ::GetWindowRect(hwnd, &rc);
                // A move keeps the picture and shifts the window. The position must follow the
                // same formula as in Update: a dialog at 100 with offset 2 and size 5 puts the
                // shadow at 97.
                int x, y;
                if (self->m_pImage) {
                    x = rc.left - self->m_nImageLeft;
                    y = rc.top - self->m_nImageTop;
                } else {
                    x = rc.left + self->m_nxOffset - self->m_nSize;
                    y = rc.top + self->m_nyOffset - self->m_nSize;
                }
                ::SetWindowPos(self->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
            }
            break;
        case WM_SIZE:
            if (self->m_Status & SS_ENABLED) {
                if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
                    ::ShowWindow(self->m_hWnd, SW_HIDE);
                    // SS_PARENTVISIBLE stays set, so that the next WM_SIZE after restoring can
                    // show the shadow again.
                    self->m_Status &= static_cast<BYTE>(~SS_VISIBLE);
                } else if (self->m_Status & SS_PARENTVISIBLE) {
                    // Growing waits for the next paint; shrinking is redrawn at once.
                    if (LOWORD(lParam) > LOWORD(self->m_WndSize) || HIWORD(lParam) > HIWORD(self->m_WndSize)) {
                        self->m_bUpdate = true;
                    } else {
                        self->Update(hwnd);
                    }
                    if (!(self->m_Status & SS_VISIBLE)) self->Show(hwnd);
                }
                // Stored after the comparison above, which needs the previous size.
                self->m_WndSize = lParam;
            }
            break;
        case WM_PAINT:
            // Runs before the dialog's own painting, since the original procedure is called after
            // the switch.
            if (self->m_bUpdate) {
                self->Update(hwnd);
                self->m_bUpdate = false;
            }
            break;
        case WM_SHOWWINDOW:
            if ((self->m_Status & SS_ENABLED) && !(self->m_Status & SS_DISABLED)) {
                if (!wParam) {
                    ::ShowWindow(self->m_hWnd, SW_HIDE);
                    self->m_Status &= static_cast<BYTE>(~(SS_VISIBLE | SS_PARENTVISIBLE));
                } else {
                    // The dialog is visible again: the size message below brings the shadow back.
                    self->m_Status |= SS_PARENTVISIBLE;
                    self->m_bUpdate = true;
                    ::ShowWindow(self->m_hWnd, SW_HIDE);
                    // The message is posted, so it is handled after this one. An unchanged client
                    // size does not count as growth, so WM_SIZE calls Update at once and then Show
                    // if the shadow was hidden.
                    if (::GetWindowLongPtr(hwnd, GWL_STYLE) & WS_POPUP) {
                        RECT client{};
                        ::GetClientRect(hwnd, &client);
                        ::PostMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                                      MAKELPARAM(client.right - client.left, client.bottom - client.top));
                    }
                }
            }
            break;
        case WM_NCDESTROY:
            Shadows().erase(found);
            break;
        case WM_EXITSIZEMOVE:
            if (self->m_Status & SS_VISIBLE) self->Update(hwnd);
            break;
        default:
            break;
    }
    return previous ? ::CallWindowProc(previous, hwnd, uMsg, wParam, lParam)
                    : ::DefWindowProc(hwnd, uMsg, wParam, lParam);
}

void CWndShadow::Update(HWND hParent) {
    if (!m_hWnd || !hParent) return;
    RECT rcWnd{};
    ::GetWindowRect(hParent, &rcWnd);
    int width = rcWnd.right - rcWnd.left;
    int height = rcWnd.bottom - rcWnd.top;
    int shadowWidth, shadowHeight, x, y;
    if (m_pImage) {
        shadowWidth = width + m_nImageLeft + m_nImageRight;
        shadowHeight = height + m_nImageTop + m_nImageBottom;
        x = rcWnd.left - m_nImageLeft;
        y = rcWnd.top - m_nImageTop;
    } else {
        // Size 5 around a 300 x 200 dialog gives a 310 x 210 picture; size -5 gives 290 x 190.
        shadowWidth = width + 2 * m_nSize;
        shadowHeight = height + 2 * m_nSize;
        x = rcWnd.left + m_nxOffset - m_nSize;
        y = rcWnd.top + m_nyOffset - m_nSize;
    }
    // A window smaller than a negative shadow size leaves no picture.
    if (shadowWidth <= 0 || shadowHeight <= 0) return;

    CBitmap bitmap;
    bitmap.Attach(CreateDIB32(CRect(0, 0, shadowWidth, shadowHeight)));
    platform::Surface* pixels = platform::BitmapSurface(bitmap.Handle());
    if (!pixels) return;
    if (m_pImage) {
        CDC memDC;
        memDC.CreateCompatibleDC(nullptr);
        HBITMAP old = memDC.SelectObject(&bitmap);
        {
            Gdiplus::Graphics graphics(memDC.GetSafeHdc());
            DrawImageFrameSides(graphics, m_pImage, CRect(0, 0, shadowWidth, shadowHeight), 0, 0,
                                static_cast<int>(m_pImage->GetWidth()), static_cast<int>(m_pImage->GetHeight()),
                                m_nImageLeft, m_nImageTop, m_nImageRight + 1, m_nImageBottom + 1);
        }
        // The inner block has destroyed the Graphics by now, so nothing still draws through the DC
        // when the bitmap leaves it.
        memDC.SelectObject(old);
    } else {
        std::vector<RECT> region;
        platform::GetWindowShape(hParent, &region);
        // MakeShadow resizes the surface itself, to the same width and height as computed above.
        MakeShadow(*pixels, width, height, region, CurrentParams());
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, shadowWidth, shadowHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    POINT position{x, y};
    platform::UpdateLayeredWindowSurface(m_hWnd, &position, *pixels);
}

// Works in four steps: the window's shape as one span per row, eroded if the sharpness exceeds the
// size; a round kernel of falling alpha; that kernel stamped along the shape's edge; then the
// inside filled and the window's own area cleared. Stamping keeps the larger value, so the picture
// has to start out as zeros.
void CWndShadow::MakeShadow(platform::Surface& picture, int width, int height, const std::vector<RECT>& region,
                            const Params& params) {
    const int S = params.size;
    const int P = params.sharpness;
    const int D = params.darkness;
    const int bw = width + 2 * S;
    const int bh = height + 2 * S;
    picture.Resize(std::max(bw, 0), std::max(bh, 0));
    if (bw <= 0 || bh <= 0 || width <= 0 || height <= 0) return;

    // Spans of the window's rows in picture columns; rows without a pixel are empty spans that read
    // as (picture width, 0), so that a neighbour's edge is stamped whole.
    const Span empty{bw, 0};
    std::vector<Span> spans(static_cast<size_t>(bh), empty);
    for (int y = 0; y < height; ++y) {
        // Window row 0 lies at picture row S. With a negative size the outer window rows fall
        // outside the picture and are skipped.
        int row = S + y;
        if (row < 0 || row >= bh) continue;
        // Real spans are clipped to 0 or more, so -1 marks a row without pixels, which must not be
        // shifted by S.
        Span s = RegionRow(region, width, y, -1);
        spans[static_cast<size_t>(row)] = s.left < 0 ? empty : Span{s.left + S, s.right + S};
    }
    // Rows outside the picture read as empty, so looking at row - 1 and row + 1 needs no bounds
    // check.
    auto spanAt = [&](int row) { return row < 0 || row >= bh ? empty : spans[static_cast<size_t>(row)]; };

    // A sharp shadow larger than its size is eroded first.
    for (int pass = 0; pass < P - S; ++pass) {
        // Each pass takes one pixel off every side, reading the old spans while it writes new
        // ones. With size 5 and sharpness 8, three passes turn a 100 pixel wide window's span
        // 5..105 into 8..102, and the kernel of radius 8 then reaches the picture's borders again.
        std::vector<Span> eroded(spans.size());
        for (int row = 0; row < bh; ++row) {
            Span a = spanAt(row - 1), b = spanAt(row), c = spanAt(row + 1);
            eroded[static_cast<size_t>(row)] =
                Span{std::max({a.left, b.left, c.left}) + 1, std::min({a.right, b.right, c.right}) - 1};
        }
        spans.swap(eroded);
    }

    // The kernel: solid inside r0, fading to nothing at K.
    const int K = std::max(S, P);
    const double r0 = P < S ? S - P : 0;
    const int side = 2 * K + 1;
    std::vector<uint32_t> kernel(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    for (int ky = -K; ky <= K; ++ky) {
        for (int kx = -K; kx <= K; ++kx) {
            double d = std::sqrt(static_cast<double>(kx) * kx + static_cast<double>(ky) * ky);
            int alpha = 0;
            if (d < r0) {
                alpha = D;
            } else if (d <= K) {
                // With size 5, sharpness 3 and darkness 200, K is 5 and r0 is 2: distance 4 gives
                // (1 - 2 / 4) * 200 = 100, and distance 5 still gives 50. The + 1 keeps the
                // divisor from being 0 at sharpness 0.
                alpha = static_cast<int>((1 - (d - r0) / (P + 1)) * D);
            }
            kernel[static_cast<size_t>((ky + K) * side + (kx + K))] =
                Premultiplied(params.color, std::clamp(alpha, 0, 255));
        }
    }
    auto stamp = [&](int cx, int cy) {
        for (int ky = -K; ky <= K; ++ky) {
            int py = cy + ky;
            if (py < 0 || py >= bh) continue;
            uint32_t* row = picture.Row(py);
            for (int kx = -K; kx <= K; ++kx) {
                int px = cx + kx;
                if (px < 0 || px >= bw) continue;
                uint32_t value = kernel[static_cast<size_t>((ky + K) * side + (kx + K))];
                // Taking the larger value instead of adding keeps overlapping stamps from
                // darkening. Comparing whole pixels works because alpha is the top byte and all of
                // them share one colour.
                if (value > row[px]) row[px] = value;
            }
        }
    };

    // Edges: the kernel along the parts of each row that its neighbours do not cover.
    for (int r = K; r <= bh - K - 1; ++r) {
        Span s = spanAt(r), above = spanAt(r - 1), below = spanAt(r + 1);
        // On a straight side this is one stamp per row. If the row starts at 10 and the one above
        // at 14, columns 10 to 14 are stamped; next to an empty row the whole span is.
        int leftEnd = std::min(std::max(above.left, below.left) + 1, s.right);
        for (int x = s.left; x < leftEnd; ++x) stamp(x, r);
        for (int x = std::max(std::min(above.right, below.right) - 1, s.left); x < s.right; ++x) stamp(x, r);
    }

    // Core: solid inside the eroded shape, clear under the window itself.
    const uint32_t solid = Premultiplied(params.color, std::clamp(D, 0, 255));
    auto fill = [&](uint32_t* row, int from, int to, uint32_t value) {
        from = std::max(from, 0);
        to = std::min(to, bw);
        for (int x = from; x < to; ++x) row[x] = value;
    };
    // The rows must cover both the shadow's shape and the window's area to be cleared. With size
    // 5, sharpness up to 5, offset 2 and height 100, the window takes picture rows 3..102 and the
    // shape 5..104, so the loop runs from 3 up to 105.
    const int yc = std::max(S - params.yOffset, 0);
    const int first = std::min(K, yc);
    const int last = std::max(height + std::min(S - params.yOffset, 2 * S), height + 2 * S - K);
    for (int r = std::max(first, 0); r < last && r < bh; ++r) {
        Span s = spanAt(r);
        uint32_t* row = picture.Row(r);
        int windowRow = r + params.yOffset - S;
        if (windowRow < 0 || windowRow >= height) {
            fill(row, s.left, s.right, solid);
            continue;
        }
        // A window row without pixels reads as (bw, 0): nothing is cleared and the whole span
        // becomes solid.
        Span own = RegionRow(region, width, windowRow, bw);
        // The shadow window sits at the dialog's left + xOffset - S, so window column 0 is picture
        // column S - xOffset: 3 for size 5 and offset 2.
        int ownLeft = own.left + S - params.xOffset;
        int ownRight = own.right + S - params.xOffset;
        fill(row, s.left, std::min(ownLeft, s.right), solid);
        // Also wipes the stamps that reached under the window, which would otherwise show through
        // a translucent dialog.
        fill(row, ownLeft, ownRight, 0);
        fill(row, std::max(ownRight, s.left), s.right, solid);
    }
}
