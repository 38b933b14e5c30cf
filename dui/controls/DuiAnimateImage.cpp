/*
 * Loads an animated GIF or a plain picture strip and plays it from one wide memory picture.
 * LoadGif has WalkGifBlocks record the byte range of each frame, BuildGifFrame wraps each range as
 * a complete GIF, and the decoded pictures land in m_vecFrame. DrawControl lays the frames side by
 * side and copies out the cell that ShownFrame picks, while OnControlTimer moves m_nIndex on.
 * m_bGifMode decides whether frames come from m_vecFrame or are cut from m_pImage. The picture has
 * to be loaded before "maxindex" is set, because that attribute is refused while there are no
 * frames.
 */
#include "dui/controls/DuiAnimateImage.h"

#include <algorithm>
#include <cstring>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/PictureLimits.h"
#include "platform/Surface.h"

// The control factory makes CDuiAnimateImage from its tag.
DUI_REGISTER_CONTROL(CDuiAnimateImage);

namespace {

// GetBlockType returns these values as a plain int, and its callers compare against them. Zero
// also stands for a position at or past the end of the data.
enum GifBlock {
    kUnknownBlock = 0,
    kApplicationExtension = 1,
    kCommentExtension = 2,
    kGraphicControlExtension = 3,
    kPlainTextExtension = 4,
    kImageDescriptor = 5,
    kTrailer = 6,
};

// GIF stores its 16-bit numbers low byte first: the bytes 0x2C 0x01 read as 300. There is no range
// check here, so the caller must know that pos + 1 lies inside the data.
int Le16(const uint8_t* data, size_t pos) { return data[pos] | (data[pos + 1] << 8); }

// The size of a colour table whose flag and size bits are in `packed`; 0 without one.
size_t ColourTableSize(uint8_t packed) { return (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0u; }

}  // namespace

// ---- The GIF walk --------------------------------------------------------------------------------------

int CDuiAnimateImage::GetBlockType(const uint8_t* data, size_t size, size_t pos) {
    if (pos >= size) return kUnknownBlock;
    switch (data[pos]) {
        case 0x21:
            // An introducer as the very last byte has no label after it to read.
            if (pos + 1 >= size) return kUnknownBlock;
            switch (data[pos + 1]) {
                case 0x01:
                    return kPlainTextExtension;
                case 0xF9:
                    return kGraphicControlExtension;
                case 0xFE:
                    return kCommentExtension;
                case 0xFF:
                    return kApplicationExtension;
                default:
                    return kUnknownBlock;
            }
        case 0x2C:
            return kImageDescriptor;
        case 0x3B:
            return kTrailer;
        default:
            return kUnknownBlock;
    }
}

// Follows the chain of length bytes up to the zero one: 02 AA BB 00 counts 3, then 1 for the
// terminator, giving 4. A length that jumps past the data ends the loop just as a missing
// terminator does, and both give -1.
int64_t CDuiAnimateImage::GetSubBlocksSize(const uint8_t* data, size_t size, size_t pos) {
    int64_t total = 0;
    while (pos < size) {
        const uint8_t length = data[pos];
        if (length == 0) return total + 1;
        total += length + 1;
        pos += length + 1u;
    }
    return -1;
}

// Each kind has a fixed head, and most are followed by sub-blocks. A head that already reaches
// past the data needs no test of its own: GetSubBlocksSize then starts at or beyond `size`, reads
// nothing and returns -1.
int64_t CDuiAnimateImage::GetBlockSize(const uint8_t* data, size_t size, size_t pos) {
    auto withSubBlocks = [&](size_t head) -> int64_t {
        int64_t sub = GetSubBlocksSize(data, size, pos + head);
        return sub < 0 ? -1 : static_cast<int64_t>(head) + sub;
    };
    switch (GetBlockType(data, size, pos)) {
        case kApplicationExtension:
            // Introducer, label, size byte and 11 bytes of application identifier. The plain text
            // head below is one byte longer, as it carries 12 bytes of settings.
            return withSubBlocks(14);
        case kCommentExtension:
            return withSubBlocks(2);
        case kGraphicControlExtension:
            // The subtraction cannot wrap: GetBlockType returned a known kind, so pos is below
            // size.
            return size - pos >= 8 ? 8 : -1;
        case kPlainTextExtension:
            return withSubBlocks(15);
        case kImageDescriptor: {
            // The packed byte at offset 9 tells whether a local colour table follows, so it must
            // be inside the data before it is read.
            if (pos + 9 >= size) return -1;
            // Ten descriptor bytes and the LZW code size, with the local colour table between
            // them. A packed byte of 0x81 means 4 colours, 12 bytes, so the sub-blocks start 23
            // bytes in.
            return withSubBlocks(11 + ColourTableSize(data[pos + 9]));
        }
        case kTrailer:
            return 1;
        default:
            return -1;
    }
}

BOOL WalkGifBlocks(const uint8_t* data, size_t size, GifBlockLayout& layout) {
    layout = GifBlockLayout{};
    // 13 bytes are the 6-byte signature and the 7-byte screen descriptor; the fixed reads below,
    // up to offset 10, rely on this test. The version digits are not looked at.
    if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0) return FALSE;
    layout.screenWidth = Le16(data, 6);
    layout.screenHeight = Le16(data, 8);
    // A packed byte of 0xF7 announces 256 colours, 768 bytes, and so a header of 781.
    layout.headerLength = 13 + ColourTableSize(data[10]);
    // A colour table cut short still counts as a GIF, only one without frames. LoadGif then
    // refuses the file instead of trying it as another kind of picture.
    if (layout.headerLength > size) return TRUE;

    bool pending = false;  // a graphic control extension waits for its image
    GifFrameRun run;
    for (size_t pos = layout.headerLength; pos < size;) {
        const int type = CDuiAnimateImage::GetBlockType(data, size, pos);
        if (type == kUnknownBlock || type == kTrailer) break;
        const int64_t length = CDuiAnimateImage::GetBlockSize(data, size, pos);
        // Catches the -1 of GetBlockSize and also guarantees progress: every block taken moves pos
        // forward by at least one byte and never past size.
        if (length <= 0 || static_cast<uint64_t>(length) > size - pos) break;
        // Only the first graphic control extension before an image sets the run's values. A second
        // one, or a comment in between, is stepped over but stays inside the run's bytes.
        if (type == kGraphicControlExtension && !pending) {
            pending = true;
            run = GifFrameRun{};
            run.begin = pos;
            // GetBlockSize has confirmed all 8 bytes of this block. The disposal sits in bits 2 to
            // 4 of the packed byte: 0x09 gives 2.
            run.delay = Le16(data, pos + 4);
            run.disposal = (data[pos + 3] >> 2) & 7;
        } else if (type == kImageDescriptor || type == kPlainTextExtension) {
            // An image without a graphic control extension starts at its own descriptor and keeps
            // the defaults, delay -1 and disposal 0.
            if (!pending) {
                run = GifFrameRun{};
                run.begin = pos;
            }
            // A plain text block also ends a run and uses up the pending extension, but its place
            // and size stay zero.
            if (type == kImageDescriptor) {
                run.left = Le16(data, pos + 1);
                run.top = Le16(data, pos + 3);
                run.width = Le16(data, pos + 5);
                run.height = Le16(data, pos + 7);
            }
            run.end = pos + static_cast<size_t>(length);
            layout.frames.push_back(run);
            pending = false;
            // One frame more than a picture may hold is enough to refuse the file: the walk stops there
            // rather than note every frame of a file of millions.
            if (static_cast<int64_t>(layout.frames.size()) > Gdiplus::kMaxPictureFrames) break;
        }
        pos += static_cast<size_t>(length);
    }
    return TRUE;
}

// The global colour table is copied into every frame, since an image without a local table takes
// its colours from there. `data` must be the buffer the layout was made from, as the run holds
// only offsets into it.
std::vector<uint8_t> BuildGifFrame(const uint8_t* data, const GifBlockLayout& layout, const GifFrameRun& run) {
    std::vector<uint8_t> gif(data, data + layout.headerLength);
    gif.insert(gif.end(), data + run.begin, data + run.end);
    gif.push_back(0x3B);
    return gif;
}

// One tick covers three hundredths of a second, rounded up: a delay of 3 gives 1 tick, 4 gives 2
// and 10 gives 4. Delays of 0 and -1 give 1, so a frame lasts at least one tick.
int CDuiAnimateImage::TicksForDelay(int delay) { return delay > 1 ? (delay - 1) / 3 + 1 : delay / 3 + 1; }

// ---- The control ---------------------------------------------------------------------------------------

CDuiAnimateImage::CDuiAnimateImage(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    // Matches the default of m_nMaxIndex; "maxindex" also sets both to the same count.
    m_nImagePicCount = 10;
}

CDuiAnimateImage::~CDuiAnimateImage() = default;

HRESULT CDuiAnimateImage::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // Names the base class accepts end here; the table below sees only those it turned down.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiAnimateImage>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Call<&CDuiAnimateImage::SetGifAttribute>(u"img-gif"),
        A::Int<&CDuiAnimateImage::m_nIndex, kLoading>(u"index"),
        A::Custom(u"maxindex",
                  [](CDuiAnimateImage& image, const CString& value, BOOL loading) -> HRESULT {
                      const bool haveFrames = image.m_pImage || (image.m_bGifMode && !image.m_vecFrame.empty());
                      // A count below 1 has no frame to show and nothing to divide the strip by: refused.
                      int count = wtoi16(value);
                      if (value.IsEmpty() || !haveFrames || count < 1) return E_FAIL;
                      // A GIF may be cut to its first frames by a smaller count but never
                      // stretched past those it holds.
                      if (image.m_bGifMode) count = std::min(count, static_cast<int>(image.m_vecFrame.size()));
                      image.m_nMaxIndex = count;
                      image.m_nImagePicCount = count;
                      // A strip 400 pixels wide with "maxindex" 8 gives frames of 50; pixels left
                      // over by the division are not shown.
                      if (!image.m_bGifMode && image.m_pImage) {
                          image.m_sizeImage = CSize(static_cast<int>(image.m_pImage->GetWidth()) / count,
                                                    static_cast<int>(image.m_pImage->GetHeight()));
                      }
                      image.UpdateControl(TRUE, FALSE);
                      return loading;
                  }),
        A::Int<&CDuiAnimateImage::m_nTimerCount, kLoading>(u"timer-count"),
        A::Custom(u"run",
                  [](CDuiAnimateImage& image, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty() || image.m_bIsDisable) return E_FAIL;
                      // Any value other than "1" stops the animation.
                      const BOOL run = value == u"1";
                      const BOOL changed = run != image.m_bRunTime;
                      image.m_bRunTime = run;
                      image.SetAnimating(run);
                      if (changed && image.m_bIsVisible) image.UpdateControl(FALSE, FALSE);
                      return loading;
                  }),
        A::Bool<&CDuiAnimateImage::m_bGifExtrude, kLoading>(u"gif-extrude"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

HRESULT CDuiAnimateImage::SetGifAttribute(const CString& strValue, BOOL bLoading) {
    if (strValue.IsEmpty()) return E_FAIL;
    CString file = strValue;
    // The key is resolved first, so the test for a dot below applies to the file name behind it.
    if (file.Left(5) == u"skin:") {
        file = DuiSkinValue(file);
        if (file.IsEmpty()) return E_FAIL;
    }
    if (file.Find(u'.') < 0) return bLoading;
    return LoadGif(file) ? bLoading : E_FAIL;
}

BOOL CDuiAnimateImage::LoadGif(const CString& strFile) {
    // The old frames go before the file is read, so a load that fails leaves GIF mode off and the
    // list empty.
    m_bGifMode = FALSE;
    m_vecFrame.clear();
    std::unique_ptr<BYTE[]> bytes;
    DWORD size = 0;
    if (!DuiLoadSkinFile(strFile, bytes, size, DUI_MAX_SKIN_PICTURE_BYTES)) return FALSE;
    m_nImagePicCount = 1;

    GifBlockLayout layout;
    if (!WalkGifBlocks(bytes.get(), size, layout)) {
        // Another picture: a still image of one frame.
        if (!SetImage(strFile)) return FALSE;
        m_nMaxIndex = 1;
        m_nIndex = 0;
        return TRUE;
    }
    const int count = static_cast<int>(layout.frames.size());
    // Every frame is decoded as a picture of the GIF's screen (grown to hold a frame that reaches past
    // it): together they stay within what one picture may hold, as the frames of any animation do.
    int64_t width = layout.screenWidth, height = layout.screenHeight;
    // A frame at left 80 and 40 wide on a screen of 100 makes the width 120.
    for (const GifFrameRun& run : layout.frames) {
        width = std::max<int64_t>(width, int64_t{run.left} + run.width);
        height = std::max<int64_t>(height, int64_t{run.top} + run.height);
    }
    // Tested before any decoding, so no memory is spent on pictures that would be refused.
    if (count == 0 || !Gdiplus::PictureSizeAllowed(width, height, count)) return FALSE;
    // Each frame becomes a GIF of its own. A file cut short keeps the frames it holds whole.
    auto decode = [&](const GifFrameRun& run) {
        std::vector<uint8_t> gif = BuildGifFrame(bytes.get(), layout, run);
        std::unique_ptr<Gdiplus::Image> image;
        // A frame that does not decode becomes null instead of failing the load. In an animation
        // it keeps its place, so indexes and delays still match the file.
        if (!LoadImageFromMemory(gif.data(), static_cast<DWORD>(gif.size()), m_nImageEcm, image)) image.reset();
        if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
        return image;
    };
    if (count == 1) {
        // One frame: a still image, also when the rest of the file is missing.
        if (!TakeImage(decode(layout.frames[0]))) return FALSE;
        m_nMaxIndex = 1;
        m_nIndex = 0;
        return TRUE;
    }
    for (const GifFrameRun& run : layout.frames) {
        GifFrameInfo frame;
        frame.image = decode(run);
        frame.left = run.left;
        frame.top = run.top;
        frame.width = run.width;
        frame.height = run.height;
        frame.delay = run.delay;
        frame.disposal = run.disposal;
        m_vecFrame.push_back(std::move(frame));
    }
    m_bGifMode = TRUE;
    m_pImage.reset();
    // The GIF's screen, not a single frame, is what DrawControl aligns and scales by.
    m_sizeImage = CSize(layout.screenWidth, layout.screenHeight);
    m_nMaxIndex = count;
    m_nImagePicCount = count;
    m_nIndex = 0;
    m_nCount = 0;
    // The file's delay replaces any earlier "timer-count". The index is valid, as at least two
    // frames were pushed.
    m_nTimerCount = TicksForDelay(m_vecFrame[0].delay);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// m_nIndex can lie outside after "maxindex" lowers the count; the paint falls back to frame 0
// without changing it.
int CDuiAnimateImage::ShownFrame() const { return m_nIndex >= 0 && m_nIndex < m_nMaxIndex ? m_nIndex : 0; }

void CDuiAnimateImage::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0 || m_nMaxIndex < 1) return;
    // The memory picture holds every frame side by side; one larger than a picture may be is not made.
    if (!platform::Surface::SizeAllowed(int64_t{width} * m_nMaxIndex, height)) return;
    // With a control 60 wide and 8 frames the memory picture is 480 wide, and frame 3 is copied
    // from x = 180.
    if (!m_bUpdate) {
        UpdateMemDC(dc, width * m_nMaxIndex, height);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        CPoint origin = GetAlignOffset(width, height, m_sizeImage.cx, m_sizeImage.cy, GetHAlignFlag(m_uAlignment),
                                       GetVAlignFlag(m_uVAlignment));
        // An empty picture size scales by 1 instead of dividing by zero.
        const double sx = m_sizeImage.cx > 0 ? static_cast<double>(width) / m_sizeImage.cx : 1.0;
        const double sy = m_sizeImage.cy > 0 ? static_cast<double>(height) / m_sizeImage.cy : 1.0;
        // origin.x moves on in the loop header, so the `continue` for a frame without a picture
        // still steps to the next cell.
        for (int i = 0; i < m_nMaxIndex; ++i, origin.x += width) {
            // Each cell starts from what already lies under the control, so transparent pixels
            // show the background and not the previous frame.
            m_memDC.BitBlt(i * width, 0, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
            if (m_bGifMode) {
                if (i >= static_cast<int>(m_vecFrame.size()) || !m_vecFrame[static_cast<size_t>(i)].image) continue;
                const GifFrameInfo& frame = m_vecFrame[static_cast<size_t>(i)];
                Gdiplus::Image* image = frame.image.get();
                // The frame's own GIF keeps the screen's size with the frame at its place.
                const bool onScreen = static_cast<int>(image->GetWidth()) >= frame.left + frame.width &&
                                      static_cast<int>(image->GetHeight()) >= frame.top + frame.height;
                // A picture too small to hold the frame at its place is taken to be the frame
                // alone and is read from its corner.
                const int srcX = onScreen ? frame.left : 0;
                const int srcY = onScreen ? frame.top : 0;
                Gdiplus::Rect dest(origin.x + frame.left, origin.y + frame.top, frame.width, frame.height);
                // Place and size are scaled separately and cut to whole pixels: a left of 5 at
                // scale 1.5 becomes 7.
                if (m_bGifExtrude) {
                    dest = Gdiplus::Rect(origin.x + static_cast<int>(frame.left * sx),
                                         origin.y + static_cast<int>(frame.top * sy),
                                         static_cast<int>(frame.width * sx), static_cast<int>(frame.height * sy));
                }
                graphics.DrawImage(image, dest, srcX, srcY, frame.width, frame.height, Gdiplus::UnitPixel);
            } else if (m_pImage) {
                graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(origin.x, origin.y, m_sizeImage.cx, m_sizeImage.cy),
                                   m_sizeImage.cx * i, 0, m_sizeImage.cx, m_sizeImage.cy, Gdiplus::UnitPixel);
            }
        }
    }
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, width * ShownFrame(), 0, SRCCOPY);
}

BOOL CDuiAnimateImage::OnControlTimer() {
    // Stopped or not shown (its own flag, or a hidden page above it): one test a tick, nothing else.
    if (!m_bRunTime || !m_bIsVisible || !IsControlVisible()) return FALSE;
    // A "timer-count" of 5 changes the frame on the fifth tick; zero or less changes it on every
    // tick.
    if (++m_nCount < m_nTimerCount) return FALSE;
    if (++m_nIndex >= m_nMaxIndex || m_nIndex < 0) m_nIndex = 0;
    m_nCount = 0;
    UpdateControl(FALSE, FALSE);
    // Each GIF frame brings its own delay, so the tick count is renewed after every step; a strip
    // keeps its fixed one.
    if (m_bGifMode && m_nIndex < static_cast<int>(m_vecFrame.size())) {
        m_nTimerCount = TicksForDelay(m_vecFrame[static_cast<size_t>(m_nIndex)].delay);
    }
    return TRUE;
}
