// CDuiAnimateImage ("animateimg"): shows one frame at a time of an animation and moves on every
// "timer-count" animation ticks of its dialog while it runs ("run" "1") and is shown. The frames come
// from the control image cut into "maxindex" equal frames (a strip), or from an animated GIF file
// ("img-gif"), which the control splits into one small GIF per frame by walking the file's blocks; the
// frame delays come from the file. Every frame is drawn once into one memory picture, so a tick only
// changes which part of it is copied. It takes no input and reports nothing.
//
// GIF files are outside input: every read of the walk stays within the file, a file cut short shows
// the frames it holds whole, and an animation of more frames, or of frames together of more pixels,
// than a picture may hold is refused as any such picture is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "platform/GdiPlus.h"

// One frame of a GIF as its own decoded picture, with its place on the GIF's screen.
struct GifFrameInfo {
    std::unique_ptr<Gdiplus::Image> image;  // null when the frame did not decode
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int delay = -1;    // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;  // recorded, not applied
};

// What a walk over a GIF's blocks found: the bytes of each frame (from its graphic control extension,
// or its image descriptor, to the end of its image data) and its descriptor values.
struct GifFrameRun {
    size_t begin = 0;
    size_t end = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = -1;
    int disposal = 0;
};
struct GifBlockLayout {
    int screenWidth = 0;
    int screenHeight = 0;
    size_t headerLength = 0;  // header, logical screen descriptor and global colour table
    std::vector<GifFrameRun> frames;
};
// Walks the blocks of GIF bytes; FALSE when they do not start like a GIF. The walk ends at the trailer,
// at a block it does not know, or at a block that would end past the data, keeping the frames found
// whole before it; it also ends once it holds one frame more than a picture may hold (too many).
BOOL WalkGifBlocks(const uint8_t* data, size_t size, GifBlockLayout& layout);
// One frame of a walked GIF as a GIF of its own: the header with the global colour table, the frame's
// bytes and the trailer.
std::vector<uint8_t> BuildGifFrame(const uint8_t* data, const GifBlockLayout& layout, const GifFrameRun& run);

class CDuiAnimateImage : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"animateimg", CControlBaseFont)

public:
    CDuiAnimateImage(HWND hWnd, CDuiObject* pParent);
    ~CDuiAnimateImage() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // One animation tick: the next frame every "timer-count" ticks (for a GIF, the ticks its frame's
    // delay asks for). Nothing while stopped or not shown.
    BOOL OnControlTimer() override;

    // "img-gif": a "skin:" key or a file name; a value without "." loads nothing.
    HRESULT SetGifAttribute(const CString& strValue, BOOL bLoading);
    // Loads a GIF as frames (one frame: the control image), or any other picture as the control image.
    // FALSE when the file is missing, has no frame or is too large.
    BOOL LoadGif(const CString& strFile);

    // The block kinds of a GIF: 0 unknown, 1 application, 2 comment, 3 graphic control and 4 plain text
    // extension, 5 image descriptor, 6 trailer.
    static int GetBlockType(const uint8_t* data, size_t size, size_t pos);
    // The length of the block at `pos` with its data sub-blocks; -1 for an unknown block or one that
    // runs past the data: a length never reaches past `size`.
    static int64_t GetBlockSize(const uint8_t* data, size_t size, size_t pos);
    // The length of the data sub-blocks at `pos` with their terminator; -1 when they run past the data.
    static int64_t GetSubBlocksSize(const uint8_t* data, size_t size, size_t pos);
    // The animation ticks a frame of that delay lasts.
    static int TicksForDelay(int delay);

    int GetCurrentFrame() const { return m_nIndex; }
    int GetFrameCount() const { return m_nMaxIndex; }
    int GetTicksPerFrame() const { return m_nTimerCount; }
    BOOL IsRunning() const { return m_bRunTime; }
    BOOL IsGifMode() const { return m_bGifMode; }
    const std::vector<GifFrameInfo>& GetGifFrames() const { return m_vecFrame; }

private:
    // The frame a paint shows: the current one, or the first while the current one lies outside.
    int ShownFrame() const;

    int m_nIndex = 0;
    int m_nMaxIndex = 10;
    int m_nCount = 0;
    int m_nTimerCount = 5;
    BOOL m_bRunTime = FALSE;
    BOOL m_bGifMode = FALSE;
    BOOL m_bGifExtrude = FALSE;
    std::vector<GifFrameInfo> m_vecFrame;
};
