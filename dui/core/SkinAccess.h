// What controls and windows read from the running skin without depending on the runtime object: its
// tables (images, strings, fonts), its files (XML, bytes, pictures) and the program folder. Each
// answers "not found" (empty, FALSE) while no runtime exists. The runtime (DuiSystem) keeps the
// tables and finds the files, and defines these beside its resource list (DuiSystemResource.cpp), so
// this header and its readers stay below the runtime.
#pragma once

#include <functional>
#include <memory>

#include "dui/core/DuiXml.h"
#include "dui/core/SkinLimits.h"
#include "platform/GdiPlus.h"
#include "platform/String.h"
#include "platform/Types.h"

// Style bits of a skin font.
constexpr int DUI_FONT_BOLD = 1;
constexpr int DUI_FONT_ITALIC = 2;
constexpr int DUI_FONT_UNDERLINE = 4;
constexpr int DUI_FONT_STRIKEOUT = 8;

// A named font of the skin.
struct DuiFontInfo {
    CString name;
    CString face;
    int size = 0;   // pixels, already scaled to the DPI
    int style = 0;  // DUI_FONT_* bits
    CString os;     // comma-separated system names, as given
};

// The image table's value for a key (a "skin:" value), as DuiSystem::GetSkin.
CString DuiSkinValue(const CString& key);
// The string table's text for a key.
CString DuiSkinString(const CString& key);
// Replaces each [key] of the string table in `text` once; nothing without a runtime.
void DuiReplaceSkinStrings(CString& text);
// A named font of the skin's font table.
BOOL DuiSkinFont(const CString& name, DuiFontInfo& out);
// The face a skin's face name stands for: "general" and no name are the user's default face.
CString DuiFontFace(const CString& face);

// A skin XML file (disk, then the package); `file` receives what was found, for CDuiXmlChain.
BOOL DuiLoadSkinXml(DuiXmlDocument& doc, const CString& name, CString* file = nullptr);
// A skin file whole, zero-terminated, when it holds at most `maxBytes`.
BOOL DuiLoadSkinFile(const CString& name, std::unique_ptr<BYTE[]>& data, DWORD& size,
                     DWORD maxBytes = DUI_MAX_SKIN_FILE_BYTES);
// A skin picture, decoded; the caller owns it.
BOOL DuiLoadSkinImage(const CString& name, BOOL icm, std::unique_ptr<Gdiplus::Image>& image);
// Each child element of `node` in document order, "version_ctrl" groups opened by the switch set.
void DuiForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn);

// The program folder, ending in "\".
CString DuiProgramFolder();
