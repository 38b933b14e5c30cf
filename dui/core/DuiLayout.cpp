/*
 * Divides its rectangle among panels laid end to end with draggable bars between them, and saves
 * and restores their sizes as JSON. Load makes the panels and their DuiSplitRecords from the
 * "layout-div" elements; placing, hit tests, drawing and saving all work from those records. A
 * panel's size is its currentSize in pixels, or its divPos while currentSize is -1. The mouse
 * handlers find a bar with HitSplitter, measure with DragSize and resize through MoveSplitter.
 * Code that changes a size in a record has to call SetControlRect afterwards, since the panel, bar
 * and grip rectangles are computed only there.
 */
#include "dui/core/DuiLayout.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"

// The control factory makes CDuiLayout from its tag.
DUI_REGISTER_CONTROL(CDuiLayout);

namespace {

// Rows of the layout's picture: normal, over a grip, pressed. One more row is kept, as drawn.
constexpr int kStateRows = 4;
// These are values of m_nState as well as row numbers: DrawControl copies the row that m_nState
// names, and 0 is the normal one.
constexpr int kStatePressed = 2;
constexpr int kStateOverThumb = 1;

// SaveState and LoadState both build the layout's JSON key here; if only one of them changed its
// encoding, saved states would no longer be found.
std::string AnsiKey(const CString& text) { return WideToAnsi(text.View()); }

// The ASCII text of a saved number ("." decimal point, no locale involved).
std::string AsciiText(const CString& text) {
    std::string out;
    for (char16_t c : text.View()) {
        // One character outside ASCII voids the whole text, and ParseSavedPos refuses the empty
        // result.
        if (c > 0x7F) return std::string();
        out += static_cast<char>(c);
    }
    return out;
}

// Widens char by char without decoding, so it suits ASCII only, such as the output of
// std::to_chars. That output has no terminating null, hence the end pointer.
CString FromAscii(const char* begin, const char* end) {
    std::u16string text(begin, end);
    return CString(text);
}

// The words of "layout-type".
constexpr DuiWord<int> kLayoutTypeWords[] = {{u"horizontal", DUI_LAYOUT_HORIZONTAL},
                                             {u"vertical", DUI_LAYOUT_VERTICAL}};

}  // namespace

CDuiLayout::CDuiLayout(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) { m_nImagePicCount = 2; }

CDuiLayout::~CDuiLayout() = default;

// ---- Attributes and loading --------------------------------------------------------------------------

HRESULT CDuiLayout::LoadLayoutImage(const CString& strValue, BOOL bLoading, std::unique_ptr<Gdiplus::Image>& image,
                                    int& nWidth, int& nHeight) {
    // Loaded into a local first: when the value gives no picture, the old picture and its
    // measurements stay as a matching pair.
    std::unique_ptr<Gdiplus::Image> loaded = LoadDuiImageValue(strValue, m_nImageEcm);
    if (!loaded) return E_FAIL;
    image = std::move(loaded);
    nWidth = static_cast<int>(image->GetWidth());
    nHeight = static_cast<int>(image->GetHeight());
    // The flag doubles as the result: FALSE and TRUE are 0 and 1, both of which count as success
    // for an HRESULT.
    return bLoading;
}

HRESULT CDuiLayout::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base class has the first say. The table below is consulted only for an attribute the
    // base answers with a failure code, so a row here cannot replace an attribute the base
    // accepts.
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiLayout>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Choice<&CDuiLayout::m_nLayoutType, kLayoutTypeWords, kZero>(u"layout-type"),
        A::Custom(u"img-split",
                  [](CDuiLayout& layout, const CString& value, BOOL loading) {
                      return layout.LoadLayoutImage(value, loading, layout.m_pImageSplit, layout.m_nSplitImageWidth,
                                                    layout.m_nSplitImageHeight);
                  }),
        A::Custom(u"img-thumb",
                  [](CDuiLayout& layout, const CString& value, BOOL loading) {
                      return layout.LoadLayoutImage(value, loading, layout.m_pImageThumb, layout.m_nThumbWidth,
                                                    layout.m_nThumbHeight);
                  }),
        A::Custom(u"split-width",
                  [](CDuiLayout& layout, const CString& value, BOOL) -> HRESULT {
                      // A negative width becomes 0, and 0 makes SetControlRect take the thickness
                      // of the bar picture instead.
                      layout.m_nSplitWidth = std::max(0, DuiSkinExtent<u"split-width">(value));
                      return 1;
                  }),
        A::Bool<&CDuiLayout::m_bSplitImm>(u"split-imm"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiLayout::Load(DuiXmlNode node, BOOL bLoading) {
    CDuiObject::Load(node, bLoading);
    for (DuiXmlNode element = node.Child(u"layout-div"); element.IsValid();
         element = element.NextSibling(u"layout-div")) {
        CString divPos = element.Attribute(u"div-pos").Value();
        DuiXmlAttribute resetAttribute = element.Attribute(u"reset_pos");
        // A minimum of 0 means none, see LimitSize.
        int minPos = wtoi16(element.Attribute(u"min-pos").Value());
        CString maxPos = element.Attribute(u"max-pos").Value();
        std::unique_ptr<CControlBase> control = DuiMakeControl(u"div", m_hWnd, this);
        auto* panel = DuiCast<CDuiPanel>(control.get());
        // A control that is no panel is freed here with its unique_ptr, and its element leaves
        // neither a child nor a record.
        if (!panel) continue;
        AddControl(std::move(control));
        panel->Load(element, TRUE);
        DuiSplitRecord record;
        ParsePosItem(divPos, record.divPos);
        // Without "reset_pos" a reset returns the panel to its "div-pos".
        ParsePosItem(resetAttribute.IsValid() ? resetAttribute.Value() : divPos, record.resetPos);
        ParsePosItem(maxPos, record.maxPos);
        record.minPos = minPos;
        // A plain pointer: ownership went to AddControl above. A panel removed from the layout's
        // controls must lose its record too, or the record dangles.
        record.div = panel;
        m_vecDivs.push_back(record);
    }
    SetRect(m_rc);
    m_bInit = TRUE;
    return node.IsValid();
}

// ---- Layout ------------------------------------------------------------------------------------------

int CDuiLayout::Extent() const { return m_nLayoutType == DUI_LAYOUT_HORIZONTAL ? m_rc.Height() : m_rc.Width(); }

// Walks along the layout with p, the near edge of the next panel. For a vertical layout from 0 to
// 300 with bars of 4 and a first size of 100, the panel spans 0 to 99, the bar 100 to 104, and the
// next panel starts at 104. The last panel runs to the far edge whatever its size says.
void CDuiLayout::SetControlRect(CRect rc) {
    m_rc = rc;
    // The layout's picture shows the bars where they are now.
    m_bUpdate = FALSE;
    // Horizontal names the direction of the bars: the panels then follow one another from top to
    // bottom and the extent is the height.
    bool horizontal = m_nLayoutType == DUI_LAYOUT_HORIZONTAL;
    // The picture's thickness is stored as the width, so it is taken once: a bar picture loaded
    // later no longer changes it. Without a picture it stays 0 and is tried again at the next
    // placing.
    if (m_nSplitWidth == 0) m_nSplitWidth = horizontal ? m_nSplitImageHeight : m_nSplitImageWidth;
    int extent = horizontal ? rc.Height() : rc.Width();
    int p = horizontal ? rc.top : rc.left;
    const int end = horizontal ? rc.bottom : rc.right;
    for (size_t i = 0; i < m_vecDivs.size(); ++i) {
        DuiSplitRecord& record = m_vecDivs[i];
        int size = record.currentSize != -1 ? record.currentSize : ComputePosItem(record.divPos, 0, extent);
        // Every panel and bar stays inside the layout: a size (from the skin or a saved state) larger
        // than what is left of it takes what is left, a negative one nothing.
        size = static_cast<int>(std::clamp<int64_t>(size, 0, std::max<int64_t>(0, int64_t{end} - p)));
        bool last = i + 1 == m_vecDivs.size();
        CRect rcPanel = horizontal ? CRect(rc.left, p, rc.right, last ? rc.bottom : p + size - 1)
                                   : CRect(p, rc.top, last ? rc.right : p + size - 1, rc.bottom);
        record.div->SetRect(rcPanel);
        record.div->RefreshPosition();
        // Summed in 64 bits and cut at the far edge, so p never passes the end and the panels that
        // follow get a size of 0 at worst.
        const int barEnd = static_cast<int>(std::min<int64_t>(int64_t{p} + size + m_nSplitWidth, end));
        if (horizontal) {
            record.rcSplit = CRect(rc.left, p + size, rc.right, barEnd);
            int x = rc.left + (rc.Width() - m_nThumbWidth) / 2;
            int y = p + size + (m_nSplitWidth - m_nThumbHeight) / 2;
            record.rcThumb = CRect(x, y, x + m_nThumbWidth, y + m_nThumbHeight);
        } else {
            record.rcSplit = CRect(p + size, rc.top, barEnd, rc.bottom);
            // The grip is centred on the bar and may stick out of it: a grip 10 wide on a bar of 4
            // starts 3 before the bar, as (4 - 10) / 2 is -3.
            int x = p + size + (m_nSplitWidth - m_nThumbWidth) / 2;
            int y = rc.top + (rc.Height() - m_nThumbHeight) / 2;
            record.rcThumb = CRect(x, y, x + m_nThumbWidth, y + m_nThumbHeight);
        }
        p = barEnd;
    }
}

void CDuiLayout::RefreshPosition() {
    SetPos(m_strPos, FALSE);
    CallDuiHandler(
        DuiEvent(DuiEventKind::SizeChanged, static_cast<WPARAM>(m_rc.Width()), static_cast<LPARAM>(m_rc.Height())));
}

// The largest size "max-pos" allows, where 0 means no limit. It is measured against the parent's
// rectangle, not the layout's own: 50% under a parent 400 wide gives 200. Without a parent the
// extent is 0, so a percentage then limits nothing.
int CDuiLayout::MaxLimit(const DuiSplitRecord& record) const {
    CRect rcParent = m_pParent ? m_pParent->GetRect() : CRect();
    int extent = m_nLayoutType == DUI_LAYOUT_HORIZONTAL ? rcParent.Height() : rcParent.Width();
    const DuiPositionItem& item = record.maxPos;
    // A skin's value may be far past the int range, or no number at all.
    auto toInt = [](double v) {
        return std::isnan(v)
                   ? 0
                   : static_cast<int>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    };
    switch (item.kind) {
        case DUI_POS_PERCENT:
            return toInt(item.value / 100.0f * static_cast<float>(extent));
        case DUI_POS_PLAIN: {
            int64_t value = toInt(item.value);
            // A value counted from the far side is taken off the extent, 400 - 100 giving 300. The
            // subtraction is done in 64 bits because the value may already sit at an end of the
            // int range.
            return toInt(static_cast<double>(item.fromFar ? extent - value : value));
        }
        default:
            return 0;
    }
}

// The order decides which rule wins: the extent first, then the minimum, the maximum last. With a
// minimum of 100 and a maximum of 80 the answer is 80. The minimum may also lift the size above
// the extent; SetControlRect cuts that when it places the panel.
int CDuiLayout::LimitSize(const DuiSplitRecord& record, int size) const {
    if (size > Extent()) size = Extent();
    if (size < 0) size = 0;
    if (record.minPos != 0 && size < record.minPos) size = record.minPos;
    int limit = MaxLimit(record);
    if (limit != 0 && limit < size) size = limit;
    return size;
}

// Gives the panel at `index` a new size and lays everything out again. A disabled layout or an
// index out of range changes nothing and returns `size` as it came. Otherwise the answer is the
// limited size in pixels, or -1 for a panel kept as a percentage.
int CDuiLayout::MoveSplitter(int index, int size) {
    if (m_bIsDisable || index < 0 || index >= static_cast<int>(m_vecDivs.size())) return size;
    DuiSplitRecord& record = m_vecDivs[static_cast<size_t>(index)];
    int extent = Extent();
    size = LimitSize(record, size);
    record.currentSize = size;
    // Placed while currentSize still holds the pixels, so the bar lands exactly where it was asked
    // to, before the size is turned into a share.
    SetControlRect(m_rc);
    if (record.divPos.kind == DUI_POS_PERCENT) {
        // The panel keeps its share of the layout when the layout is resized. A layout of no extent
        // has no share to take: the old one stays.
        if (extent > 0) record.divPos.value = static_cast<float>(size) / static_cast<float>(extent) * 100.0f;
        // Back to -1 so that the next placing uses the share: 150 of 600 was stored as 25%, which
        // becomes 200 when the layout grows to 800.
        record.currentSize = -1;
    }
    UpdateControl(TRUE);
    return record.currentSize;
}

void CDuiLayout::ResetLayout() {
    for (DuiSplitRecord& record : m_vecDivs) {
        // Dragging and restoring overwrite divPos, which is why the reset position is kept apart
        // in the record.
        record.divPos = record.resetPos;
        record.currentSize = -1;
        // Only layouts that are direct children of a panel are reached here; each of them goes on
        // to its own panels in the same way.
        for (const auto& child : record.div->GetControls()) {
            if (auto* layout = DuiCast<CDuiLayout>(child.get())) layout->ResetLayout();
        }
    }
    SetControlRect(m_rc);
    UpdateControl(TRUE);
}

// ---- Visibility --------------------------------------------------------------------------------------

void CDuiLayout::SetVisible(BOOL bIsVisible) {
    m_bIsVisible = bIsVisible;
    SetControlVisible(bIsVisible);
}

// The argument is ignored: each child is handed its own GetVisible answer, not the layout's new
// state.
void CDuiLayout::SetControlVisible(BOOL) {
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SetControlVisible(m_vecControl[i]->GetVisible());
}

// ---- Mouse -------------------------------------------------------------------------------------------

int CDuiLayout::DragSize(int index, CPoint point) const {
    // The size that puts the near edge of the bar under the pointer: with the panel's left at 104
    // and the pointer at 250 it is 146. The index is not checked here, so callers pass one that
    // HitSplitter returned.
    CRect rcPanel = m_vecDivs[static_cast<size_t>(index)].div->GetRect();
    return m_nLayoutType == DUI_LAYOUT_HORIZONTAL ? point.y - rcPanel.top : point.x - rcPanel.left;
}

// Returns the first record whose bar holds the point, or -1. Pressing and releasing count the grip
// as well, since it can be wider than the bar; hovering asks for the bar alone.
int CDuiLayout::HitSplitter(CPoint point, bool bThumbToo) const {
    for (size_t i = 0; i < m_vecDivs.size(); ++i) {
        const DuiSplitRecord& record = m_vecDivs[i];
        if (record.rcSplit.PtInRect(point) || (bThumbToo && record.rcThumb.PtInRect(point))) return static_cast<int>(i);
    }
    return -1;
}

void CDuiLayout::SetSizingCursor(bool bSizing) const {
    LPCTSTR cursor = IDC_ARROW;
    // Bars of a horizontal layout move up and down, those of a vertical one left and right.
    if (bSizing) cursor = m_nLayoutType == DUI_LAYOUT_HORIZONTAL ? IDC_SIZENS : IDC_SIZEWE;
    ::SetCursor(::LoadCursor(nullptr, cursor));
}

BOOL CDuiLayout::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int index = HitSplitter(point, true);
    if (index < 0) return FALSE;
    int old = m_nState;
    m_nDragIndex = index;
    m_nState = kStatePressed;
    SetSizingCursor(true);
    // The press itself already moves the bar to the pointer, within the limits, even when
    // "split-imm" is off.
    MoveSplitter(index, DragSize(index, point));
    return old != m_nState;
}

BOOL CDuiLayout::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    if (m_nState == kStatePressed) {
        // Without "split-imm" the bar stays put during the drag and OnControlLButtonUp moves it
        // once. The move is reported as handled either way.
        if (m_bSplitImm && m_nDragIndex >= 0) MoveSplitter(m_nDragIndex, DragSize(m_nDragIndex, point));
        return TRUE;
    }
    if (m_bMouseDown) return FALSE;
    int oldState = m_nState;
    BOOL oldOver = m_bOverSplitter;
    int index = HitSplitter(point, false);
    if (index >= 0) {
        m_bOverSplitter = TRUE;
        m_nState = m_vecDivs[static_cast<size_t>(index)].rcThumb.PtInRect(point) ? kStateOverThumb : 0;
        SetSizingCursor(true);
    } else {
        m_bOverSplitter = FALSE;
        m_nState = 0;
        SetSizingCursor(false);
    }
    bool changed = oldState != m_nState || oldOver != m_bOverSplitter;
    if (changed || !m_bUpdate) {
        SetUpdate(FALSE);
        UpdateControl(FALSE);
    }
    return changed;
}

BOOL CDuiLayout::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int old = m_nState;
    m_nState = HitSplitter(point, true) >= 0 ? kStateOverThumb : 0;
    // The single move of a drag without "split-imm". It has to come before the index is cleared,
    // and a release with no bar grabbed moves nothing.
    if (!m_bSplitImm && m_nDragIndex >= 0) MoveSplitter(m_nDragIndex, DragSize(m_nDragIndex, point));
    m_nDragIndex = -1;
    if (old != m_nState) UpdateControl(TRUE);
    return old != m_nState;
}

// ---- Drawing -----------------------------------------------------------------------------------------

void CDuiLayout::DrawControl(CDC& dc, CRect) {
    int width = m_rc.Width();
    int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    if (!IsMemDCCurrent()) {
        UpdateMemDC(dc, width, height * kStateRows);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        for (int row = 0; row < kStateRows; ++row) {
            // Each row starts as a copy of what `dc` already shows beneath the layout, because the
            // final copy to `dc` covers the whole rectangle, panels included.
            m_memDC.BitBlt(0, row * height, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
            for (size_t i = 0; i + 1 < m_vecDivs.size(); ++i) {
                const DuiSplitRecord& record = m_vecDivs[i];
                // Takes window coordinates to the row's place in the memory picture. With a top of
                // 50, a height of 200 and row 2, dy is 350, so a bar at y 80 is drawn at 430, 30
                // below the row's start at 400.
                int dy = row * height - m_rc.top;
                if (m_pImageSplit) {
                    CRect rc = record.rcSplit;
                    rc.OffsetRect(-m_rc.left, dy);
                    graphics.DrawImage(m_pImageSplit.get(), Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()), 0,
                                       0, m_nSplitImageWidth, m_nSplitImageHeight, Gdiplus::UnitPixel);
                }
                if (m_pImageThumb) {
                    // Every bar shows the whole grip picture.
                    CRect rc = record.rcThumb;
                    rc.OffsetRect(-m_rc.left, dy);
                    graphics.DrawImage(m_pImageThumb.get(), Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()), 0,
                                       0, m_nThumbWidth, m_nThumbHeight, Gdiplus::UnitPixel);
                }
            }
        }
    }
    // A state outside the rows is drawn as the normal one instead of reading past the picture.
    int row = m_nState >= 0 && m_nState < kStateRows ? m_nState : 0;
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, row * height, SRCCOPY);
}

// ---- Saved state -------------------------------------------------------------------------------------

CString CDuiLayout::FormatSavedPos(const DuiSplitRecord& record) {
    char buffer[64];
    std::to_chars_result result{};
    if (record.divPos.kind == DUI_POS_PERCENT) {
        // One byte is held back for the percent sign added below. A share of 25 is saved as
        // "25.000000%", a pixel size as plain digits, and a size never set as "-1". std::to_chars
        // keeps the decimal point the same in every locale.
        result = std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<double>(record.divPos.value),
                               std::chars_format::fixed, 6);
        if (result.ec != std::errc()) return CString(u"0.000000%");
        *result.ptr++ = '%';
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, record.currentSize);
    }
    return FromAscii(buffer, result.ptr);
}

// Reads what FormatSavedPos writes. FALSE means the text was refused and the record is untouched.
// A text ending in "%" turns the record into a percentage whatever the skin gave it; a plain
// number sets only currentSize.
BOOL CDuiLayout::ParseSavedPos(const CString& strPos, DuiSplitRecord& record) const {
    std::string text = AsciiText(strPos);
    if (text.empty()) return FALSE;
    if (text.back() == '%') {
        float value = 0;
        const char* end = text.data() + text.size() - 1;
        auto result = std::from_chars(text.data(), end, value);
        // Everything before the sign has to be the number, so "%" and "12x%" are both refused.
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return FALSE;
        record.divPos = DuiPositionItem();
        record.divPos.kind = DUI_POS_PERCENT;
        record.divPos.value = value > 0 ? std::min(value, 100.0f) : 0.0f;
        // The share as its saved text gives it, so that saving and restoring it again changes nothing.
        std::string saved = FormatSavedPos(record).ToUtf8();
        // The last character, the percent sign, is left out of the parse. A text of "0.12345678%"
        // ends up as 0.123457.
        std::from_chars(saved.data(), saved.data() + saved.size() - 1, record.divPos.value);
        record.currentSize = -1;
        return TRUE;
    }
    int64_t size = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), size);
    if (result.ec == std::errc::result_out_of_range) {
        // std::from_chars leaves `size` alone when the number does not fit, so the sign picks the
        // end of the range and LimitSize brings it back to a usable size.
        size = text[0] == '-' ? INT32_MIN : INT32_MAX;
    } else if (result.ec != std::errc()) {
        return FALSE;
    }
    // -1 is a size never set: the panel keeps its "div-pos".
    record.currentSize =
        size == -1 ? -1 : LimitSize(record, static_cast<int>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX)));
    return TRUE;
}

void CDuiLayout::SaveState(rapidjson::Value& object,
                           rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
    // A hidden layout writes no entry at all, and LoadState without an entry keeps the sizes it
    // has.
    if (!IsControlVisible()) return;
    rapidjson::Value divs(rapidjson::kArrayType);
    for (const DuiSplitRecord& record : m_vecDivs) {
        rapidjson::Value entry(rapidjson::kObjectType);
        std::string name = AnsiKey(record.div->GetName());
        // Built with the allocator so that the text is copied into the document: `name` is gone at
        // the end of this pass, while the JSON lives on.
        entry.AddMember("name",
                        rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator),
                        allocator);
        std::string pos = FormatSavedPos(record).ToUtf8();
        entry.AddMember("pos", rapidjson::Value(pos.c_str(), static_cast<rapidjson::SizeType>(pos.size()), allocator),
                        allocator);
        // The panel writes its own state into the same entry, beside "name" and "pos"; LoadState
        // hands that entry back to it.
        record.div->SaveState(entry, allocator);
        divs.PushBack(entry, allocator);
    }
    rapidjson::Value state(rapidjson::kObjectType);
    state.AddMember("layout-div", divs, allocator);
    std::string key = AnsiKey(m_strName);
    object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator), state,
                     allocator);
}

// Restores sizes by panel name, not by position, so a skin may reorder its panels. Entries without
// a matching panel are dropped, and panels without an entry keep their size. A missing or mistyped
// member ends the restore or counts as an empty text.
void CDuiLayout::LoadState(const rapidjson::Value& object) {
    if (!object.IsObject()) return;
    std::string key = AnsiKey(m_strName);
    auto it = object.FindMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size())));
    if (it == object.MemberEnd() || !it->value.IsObject()) return;
    auto divs = it->value.FindMember("layout-div");
    if (divs == it->value.MemberEnd() || !divs->value.IsArray()) return;
    auto text = [](const rapidjson::Value& entry, const char* member) {
        auto m = entry.FindMember(member);
        if (m == entry.MemberEnd() || !m->value.IsString()) return CString();
        return CString(AnsiToWide(std::string_view(m->value.GetString(), m->value.GetStringLength())));
    };
    std::vector<std::pair<CDuiPanel*, const rapidjson::Value*>> restored;
    for (const rapidjson::Value& entry : divs->value.GetArray()) {
        if (!entry.IsObject()) continue;
        CString name = text(entry, "name");
        CString pos = text(entry, "pos");
        for (DuiSplitRecord& record : m_vecDivs) {
            if (record.div->GetName() != name) continue;
            // The answer is not needed: with a refused position the panel keeps its size and still
            // gets the rest of its state below. When panels share a name, only the first is
            // restored.
            ParseSavedPos(pos, record);
            restored.emplace_back(record.div, &entry);
            break;
        }
    }
    // Panels are placed before their own state is loaded. A layout nested in a panel limits its
    // saved pixel sizes by its present extent, so it needs its new rectangle first. The entry
    // pointers lead into `object` and are used only during this call.
    SetControlRect(m_rc);
    for (const auto& [panel, entry] : restored) panel->LoadState(*entry);
}
