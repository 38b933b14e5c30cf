/*
 * Implements a toolbar button that carries a window's XML text into a control drag. SetAttribute
 * gathers that text, the key, the type and the "new" flag while the skin loads, and asks the
 * instructions file whether the key was used before. PaintCells draws the button's states side by
 * side into the memory picture. A press completes the text, records the key and then hands text,
 * key and type to the parent dialog, so the attributes must be set before the first press.
 */
#include "shell/FunctionButton.h"

#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiXml.h"
#include "dui/core/SkinParsers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr char16_t kToolbarSection[] = u"Toolbar";
constexpr char16_t kUsedValue[] = u"1";
constexpr ARGB32 kNewDotColor = 0xFFFF0000;
constexpr int kNewDotSize = 8;
constexpr int kBarWidth = 3;
constexpr int kTitleIndent = 5;

// A skin file's text, read whole as UTF-8; empty when it cannot be read.
CString ReadSkinText(const CString& file) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;
    if (file.IsEmpty() || !system || !system->LoadFileData(file, data, size)) return CString();
    // The length comes from the loaded size, so the bytes need no terminating zero.
    return CString::FromUtf8(std::string(reinterpret_cast<const char*>(data.get()), size));
}

}  // namespace

CFunctionButton::CFunctionButton(HWND hWnd, CDuiObject* pParent) : CTextButton(hWnd, pParent) {}

CFunctionButton::~CFunctionButton() = default;

CString CFunctionButton::InstructionsFile() {
    CString path;
    path.Format(u"%s\\USER\\UPDATE\\%s", platform::GetProgramFolder(), u"User_Instructions.Ini");
    return path;
}

// The base class is asked first; a name it refuses with a negative result goes through this
// class's own table. Unless the table answers E_FAIL, m_bUpdate is cleared, as the first press
// does when it removes the dot.
HRESULT CFunctionButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CTextButton::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CFunctionButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CFunctionButton::m_clrLine>(u"crline"),
        A::Custom(u"xml",
                  [](CFunctionButton& button, const CString& value, BOOL loading) -> HRESULT {
                      // With the prefix the value itself is the window's XML: "win:<div/>" stores
                      // "<div/>". Without it the value names a skin XML file, whose text is read
                      // now; if that fails, the stored text is empty.
                      if (value.Left(4) == u"win:") {
                          button.m_strXml = value.Mid(4);
                      } else {
                          DuiSystem* system = DuiSystem::GetInstancePointer();
                          button.m_strXml = ReadSkinText(system ? system->GetXmlFile(value) : CString());
                      }
                      // The loading flag serves as the result: FALSE is 0 (S_OK) and TRUE is 1
                      // (S_FALSE), so both count as success for the caller.
                      return loading;
                  }),
        A::Custom(u"div",
                  [](CFunctionButton& button, const CString& value, BOOL loading) -> HRESULT {
                      button.m_strDiv = value;
                      if (!button.m_strDiv.IsEmpty()) {
                          char16_t text[2048] = {};
                          GetPrivateProfileString(kToolbarSection, button.m_strDiv, u"", text, 2048,
                                                  InstructionsFile());
                          // This can clear the flag but does not set it: a missing entry reads as
                          // the empty default and leaves m_bNew as it was.
                          if (CString(text) == kUsedValue) button.m_bNew = false;
                      }
                      return loading;
                  }),
        A::KeyedText<&CFunctionButton::m_strType, kLoading>(u"type"),
        A::Bool<&CFunctionButton::m_bNew, kLoading>(u"isnew"),
    };
    hr = A::Apply(kRows, *this, strName, strValue, bLoading);
    if (hr != E_FAIL) m_bUpdate = FALSE;
    return hr;
}

void CFunctionButton::PaintCells(int nWidth, int nHeight) {
    const ARGB32 line = m_clrLine.GetColor();
    // Turns ARGB into a COLORREF, which keeps red in the lowest byte: 0xFF112233 gives red 0x11,
    // green 0x22 and blue 0x33, stored as 0x00332211. The alpha is dropped.
    const COLORREF bar = RGB((line >> 16) & 0xFF, (line >> 8) & 0xFF, line & 0xFF);
    // With cells 100 wide and 30 high, the bar of cell 1 starts at x = 100 and runs from y = 2 to
    // 26, leaving 2 pixels free above and 4 below.
    for (int cell = 0; cell < kCells; ++cell) m_memDC.FillSolidRect(cell * nWidth, 2, kBarWidth, nHeight - 6, bar);

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    for (int cell = 0; cell < kCells; ++cell) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(GetCellColor(cell))};
        Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(cell * nWidth + kTitleIndent), 0,
                              static_cast<Gdiplus::REAL>(nWidth), static_cast<Gdiplus::REAL>(nHeight));
        graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font, layout, &format, &brush);
    }
    if (m_bNew) {
        // The dot only in the normal picture, just after the title.
        Gdiplus::Size size;
        GetTextSize(size, font, &format, m_strTitle);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        Gdiplus::SolidBrush red{Gdiplus::Color(kNewDotColor)};
        graphics.FillEllipse(&red, size.Width + 2, 0, kNewDotSize, kNewDotSize);
    }
}

BOOL CFunctionButton::OnLButtonDown(UINT nFlags, CPoint point) {
    // The placeholders are replaced in the stored text itself: later presses carry it as it is. The
    // title and the key go in as XML text ("&", "<" and quotes as references), so the carried page
    // still loads whatever they hold.
    m_strXml.Replace(u"${TITLE}", DuiXmlEscapeAttribute(m_strTitle));
    m_strXml.Replace(u"${DIV}", DuiXmlEscapeAttribute(m_strDiv));
    // A button without a key has nothing to record.
    if (!m_strDiv.IsEmpty()) WritePrivateProfileString(kToolbarSection, m_strDiv, kUsedValue, InstructionsFile());
    if (m_bNew) {
        m_bNew = false;
        m_bUpdate = FALSE;
    }
    // The text must be complete by now, since it leaves with the drag. Without a parent dialog no
    // drag starts, but the use has been recorded all the same.
    if (CDlgBase* dialog = GetParentDialog(TRUE)) {
        dialog->SetDragStartPoint(point);
        dialog->StartControlDrag(this, m_strXml, m_strDiv, m_strType);
    }
    return CTextButton::OnLButtonDown(nFlags, point);
}
