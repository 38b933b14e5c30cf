/*
 * Ties a window DC to an object's lifetime: constructors acquire and attach it, destructors give
 * it back, which shows the drawing.
 */
#include "platform/WindowDC.h"

#include "platform/Wnd.h"

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
    EndPaint(m_hWnd, &m_ps);
    // EndPaint has already released the DC, so the base destructor must not find it attached.
    Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(GetDC(m_hWnd)); }
CClientDC::~CClientDC() { ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ReleaseDC(m_hWnd, Detach()); }
