// CDlgBase: painting and the skin background. A dialog paints itself entirely: the background colour,
// the skin picture, then every control, into one memory DC per WM_PAINT restricted to the update
// rectangle (a picture of the client area kept between paints), copied to the screen. The skin (a colour, a built-in
// picture or a picture file) comes from the dialog's own attributes or from the choice the application saved; dropping
// an image file on a dialog changes it for every dialog.
#include <algorithm>

#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiSystem.h"
#include "platform/CommDlg.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WindowDC.h"

namespace {

// A picture file by its name: the last three characters are "bmp", "jpg" or "png", in any case.
bool IsSkinPictureName(const CString& path) {
    if (path.GetLength() < 3) return false;
    CString ext = path.Right(3);
    ext.MakeLower();
    return ext == u"bmp" || ext == u"jpg" || ext == u"png";
}

// The platform's file-open dialog for a skin picture over `owner`; FALSE when none was chosen.
BOOL ChooseSkinPictureFile(HWND owner, CString& path) {
    // The filter in its MFC form, "|" between the parts, as the file dialog class takes it.
    CString filter = u"Skin picture(*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg||";
    filter.Replace(u'|', u'\0');
    char16_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn;
    ofn.lStructSize = 88;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.GetString();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = u"Open";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&ofn)) return FALSE;
    path = file;
    return TRUE;
}

}  // namespace

// ---- Painting ----------------------------------------------------------------------------------------

void CDlgBase::OnPaint() {
    CPaintDC dc(this);
    if (IsIconic()) return;
    CRect rcUpdate(dc.m_ps.rcPaint);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (rcUpdate.IsRectEmpty() || rcClient.IsRectEmpty()) return;

    // The paint draws straight into the window's own picture, which the layer keeps off screen and
    // shows only once the paint has ended: a second picture of the client area would only double the
    // window's memory. The paint DC is clipped to what needs drawing.
    dc.FillSolidRect(&rcUpdate, m_clrBK);
    if (m_bDrawImage && m_MemBKDC.GetSafeHdc()) {
        // The picture is copied at the same coordinates from (1, 1); it never reads beyond the skin
        // picture itself, whose last column and row are (cx - 1, cy - 1).
        CRect rcSkin(1, 1, m_sizeBKImage.cx + 1, m_sizeBKImage.cy + 1);
        CRect rcPicture(0, 0, m_sizeBKImage.cx, m_sizeBKImage.cy);
        CRect rcCopy;
        if (rcCopy.IntersectRect(&rcSkin, &rcPicture) && rcCopy.IntersectRect(&rcCopy, &rcUpdate)) {
            dc.BitBlt(rcCopy.left, rcCopy.top, rcCopy.Width(), rcCopy.Height(), &m_MemBKDC, rcCopy.left, rcCopy.top,
                      SRCCOPY);
        }
    }
    DrawControl(dc, rcUpdate);
}

void CDlgBase::OnNcPaint() {
    // Only the first WM_NCPAINT paints (black behind a client area inset for resizing).
    if (m_nNcPaintCount > 0) return;
    ++m_nNcPaintCount;
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    rcWindow.OffsetRect(-rcWindow.left, -rcWindow.top);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (rcWindow == rcClient) return;
    CWindowDC dc(this);
    CBrush brush(RGB(0, 0, 0));
    HBRUSH oldBrush = dc.SelectObject(&brush);
    dc.PatBlt(0, 0, rcWindow.Width(), rcWindow.Height(), PATCOPY);
    dc.SelectObject(oldBrush);
}

void CDlgBase::DrawControl(CDC& dc, CRect rcUpdate) {
    m_controls.ForEachInDrawOrder([&](CControlBase* control) { control->Draw(dc, rcUpdate); });
}

void CDlgBase::ClearControlsUpdate() { m_controls.ClearUpdate(m_clrBK); }

LRESULT CDlgBase::OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) {
    if (!pControl) return 0;
    if (bUpdate) pControl->SetUpdate(FALSE, m_clrBK);
    if (m_bLayingOut) return 0;  // the layout pass marks every control and the whole window at its end
    CRect area = rect;
    if (m_bInit) {
        // Controls drawn above the changed one, where they meet it, are drawn again too.
        bool after = false;
        m_controls.ForEachInDrawOrder([&](CControlBase* control) {
            if (after && control->GetVisible()) {
                CRect rcControl = control->GetRect();
                CRect meet;
                if (meet.IntersectRect(&rcControl, &rect)) {
                    control->SetUpdate(FALSE, m_clrBK);
                    area.UnionRect(&area, &rcControl);
                }
            }
            if (control == pControl) after = true;
        });
    }
    if (GetSafeHwnd()) InvalidateRect(&area, TRUE);
    return 0;
}

LRESULT CDlgBase::OnRepaintMessage(WPARAM, LPARAM) {
    ClearControlsUpdate();
    InvalidateRect(nullptr);
    UpdateWindow();
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::InvalidateRect(child, nullptr, TRUE);
        ::UpdateWindow(child);
    }
    return 0;
}

// ---- Skin background ---------------------------------------------------------------------------------

void CDlgBase::LoadSkinBackground() {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    DuiSkinChoice choice;  // the skin's own picture, unless the dialog or the user chose another
    if (!m_strBkImg.IsEmpty()) {
        CString value = m_strBkImg;
        if (value.Left(5) == u"skin:") value = system ? system->GetSkin(value) : CString();
        if (value.Find(u'.') < 0) {
            choice = DuiSkinChoice::OfResource(wtoi16(value));
        } else {
            choice = DuiSkinChoice::OfFile(value);
        }
    } else if (m_crlBack.GetColor() != 0) {
        choice = DuiSkinChoice::OfColor(m_crlBack.GetColor());
    } else if (system && system->GetSkinChoice(choice)) {
        // The saved choice is the user's: a picture of their own may lie anywhere. One that can no
        // longer be read (moved, deleted, damaged) leaves the skin's own picture, never none.
        if (!ApplySkinChoice(choice, SkinPictureOrigin::User)) ApplySkinChoice(DuiSkinChoice());
        return;
    }
    ApplySkinChoice(choice);
}

BOOL CDlgBase::ApplySkinChoice(const DuiSkinChoice& choice, SkinPictureOrigin origin) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (choice.kind == DuiSkinKind::Color) {
        SetBackgroundColorSkin(choice.color);
        return TRUE;
    }
    if (choice.kind == DuiSkinKind::File) return LoadSkinPicture(choice.file, origin);
    if (choice.kind == DuiSkinKind::Resource && choice.number != 0) {
        CBitmap bitmap;
        CSize size;
        if (!LoadBitmapFromResource(static_cast<UINT>(choice.number), bitmap, size, u"PNG")) return FALSE;
        m_BKImage.DeleteObject();
        m_BKImage.Attach(bitmap.Detach());
        m_sizeBKImage = size;
        SetSkinBitmap(m_BKImage);
        return TRUE;
    }
    // Resource 0: the skin's own picture. A picture of the skin is not applied here but chosen
    // (ChooseSkin), which keeps it as its file.
    if (choice.kind != DuiSkinKind::Resource) return FALSE;
    return system ? LoadSkinPicture(system->GetSkin(u"SKIN_PIC_0")) : FALSE;
}

void CDlgBase::SetBackgroundColorSkin(COLORREF clr) {
    m_clrBK = clr;
    m_bDrawImage = FALSE;
    ClearControlsUpdate();
}

BOOL CDlgBase::LoadSkinPicture(const CString& strFile, SkinPictureOrigin origin) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system || strFile.IsEmpty()) return FALSE;
    CBitmap bitmap;
    CSize size;
    const BOOL read = origin == SkinPictureOrigin::User ? system->LoadUserBitmapFile(strFile, bitmap, size)
                                                        : system->LoadBitmapFile(strFile, bitmap, size);
    if (!read || !bitmap.GetSafeHandle() || size.cx <= 0 || size.cy <= 0) return FALSE;
    m_BKImage.DeleteObject();
    m_BKImage.Attach(bitmap.Detach());
    m_sizeBKImage = size;
    SetSkinBitmap(m_BKImage);
    return TRUE;
}

void CDlgBase::SetSkinBitmap(CBitmap& bitmap) {
    const int cx = m_sizeBKImage.cx;
    const int cy = m_sizeBKImage.cy;
    // The picture fades into the average colour over its last columns (rows) when the dialog is
    // wider (taller) than the picture; a margin is never negative, however small the picture.
    m_nOverRegioX = m_nWidth - 2 > cx ? std::max(0, std::min(cx - 2, 100)) : 0;
    m_nOverRegioY = m_nHeight - 2 > cy ? std::max(0, std::min(cy - 2, 100)) : 0;
    if (!bitmap.GetSafeHandle() || cx <= 0 || cy <= 0) return;

    m_bDrawImage = TRUE;
    CClientDC windowDC(this);
    if (m_MemBKDC.GetSafeHdc()) {
        m_MemBKDC.SelectObject(m_pOldMemBK);
        m_MemBKDC.DeleteDC();
    }
    m_MemBK.DeleteObject();
    m_MemBKDC.CreateCompatibleDC(&windowDC);
    GetAverageColor(&windowDC, bitmap, CSize(cx, cy), m_clrBK);
    m_MemBK.CreateCompatibleBitmap(&windowDC, cx, cy);
    m_pOldMemBK = m_MemBKDC.SelectObject(&m_MemBK);

    CDC sourceDC;
    sourceDC.CreateCompatibleDC(&windowDC);
    HBITMAP oldSource = sourceDC.SelectObject(&bitmap);
    m_MemBKDC.FillSolidRect(0, 0, cx, cy, m_clrBK);

    const int mx = m_nOverRegioX;
    const int my = m_nOverRegioY;
    if (mx == 0 && my == 0) {
        m_MemBKDC.BitBlt(0, 0, cx, cy, &sourceDC, 0, 0, SRCCOPY);
    } else if (mx == 0) {
        m_MemBKDC.BitBlt(0, 0, cx, cy - my, &sourceDC, 0, 0, SRCCOPY);
        CRect band(0, cy - my, cx, cy);
        DrawVerticalTransition(m_MemBKDC, &sourceDC, band, band, 0, 100);
    } else if (my == 0) {
        m_MemBKDC.BitBlt(0, 0, cx - mx, cy, &sourceDC, 0, 0, SRCCOPY);
        CRect band(cx - mx, 0, cx, cy);
        DrawHorizontalTransition(m_MemBKDC, &sourceDC, band, band, 0, 100);
    } else {
        const int e = std::min(mx, my);
        m_MemBKDC.BitBlt(0, 0, cx - e, cy - e, &sourceDC, 0, 0, SRCCOPY);
        DrawCircleTransition(m_MemBKDC, &sourceDC, CRect(0, 0, cx, cy), e);
        CRect right(cx - e, 0, cx, cy - e);
        DrawHorizontalTransition(m_MemBKDC, &sourceDC, right, right, 0, 100);
        CRect bottom(0, cy - e, cx - e, cy);
        DrawVerticalTransition(m_MemBKDC, &sourceDC, bottom, bottom, 0, 100);
    }
    sourceDC.SelectObject(oldSource);
    ClearControlsUpdate();
}

void CDlgBase::ChooseSkin(const DuiSkinChoice& choice) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return;
    if (choice.kind == DuiSkinKind::Color) {
        SetBackgroundColorSkin(choice.color);
        system->SaveSkinChoice(choice);
    } else if (choice.kind == DuiSkinKind::Picture) {
        CString key;
        key.Format(u"SKIN_PIC_%d", choice.number);
        const DuiSkinChoice kept = DuiSkinChoice::OfFile(system->GetSkin(key));
        // A picture the skin does not have changes nothing and is not kept.
        if (!LoadSkinPicture(kept.file)) return;
        system->SaveSkinChoice(kept);
    } else {
        return;
    }
    system->ReloadAllDialogSkins();
}

LRESULT CDlgBase::OnSkinMessage(WPARAM wParam, LPARAM) {
    if (wParam == DUI_SKIN_OPEN_FILE && DuiSystem::GetInstancePointer()) {
        CString path;
        if (ChooseSkinPictureFile(m_hWnd, path)) TakeUserPicture(path);
    }
    return 0;
}

void CDlgBase::TakeUserPicture(const CString& strPath) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return;
    if (!IsSkinPictureName(strPath) || !LoadSkinPicture(strPath, SkinPictureOrigin::User)) {
        CString text;
        // The file as the user's desktop names it ("/tmp/a.png"), not in the program's own form.
        text.Format(u"無法讀取所選的圖片，背景維持不變。\n%s", CString::FromUtf8(platform::ResolvePath(strPath)));
        DuiMessageBox(this, text, u"訊息通知", MB_ICONWARNING, 450);
        return;
    }
    system->SaveSkinChoice(DuiSkinChoice::OfFile(strPath));
    system->ReloadAllDialogSkins();
}

void CDlgBase::OnDropFiles(HDROP hDropInfo) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    CPoint point;
    BOOL havePoint = DragQueryPoint(hDropInfo, &point);
    CString mode = system ? system->GetConfig(u"enableDragFile") : CString();
    CString picture;
    UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFile(hDropInfo, i, nullptr, 0);
        std::u16string buffer(length + 1, u'\0');
        DragQueryFile(hDropInfo, i, buffer.data(), length + 1);
        CString path(buffer.c_str());
        DWORD attributes = GetFileAttributes(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // Re-read for every file: a control's handler may have changed the layout.
        CControlBase* hover = m_host.GetHoverControl();
        if (mode != u"2" && havePoint && hover && hover->OnDropFile(point, path)) continue;
        if (mode != u"1" && IsSkinPictureName(path)) {
            picture = path;
            break;
        }
    }
    DragFinish(hDropInfo);
    // The drop is over before a box about a picture that cannot be read may wait for the user.
    if (!picture.IsEmpty()) TakeUserPicture(picture);
}

void CDlgBase::ApplyTransparency() {
    if (m_nBackTranslucent != 255) {
        ModifyStyleEx(0, WS_EX_LAYERED);
        ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(m_nBackTranslucent), LWA_ALPHA);
    } else if (m_crlBackTransParent.GetColor() != RGB(255, 255, 255)) {
        ModifyStyleEx(0, WS_EX_LAYERED);
        ::SetLayeredWindowAttributes(m_hWnd, m_crlBackTransParent.GetColor(), 255, LWA_COLORKEY);
    }
}
