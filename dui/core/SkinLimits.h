// The bounds of what a skin may ask for. Skins come from outside the program (packages and files that
// are downloaded or replaced), so every size, count and depth they set is held to what the program can
// show and hold: what goes past a bound is refused or held to it, and each refusal is logged (DUI log,
// error level) with what was refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dui/core/DuiXml.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDuiObject;

// XML files loaded into one another: a panel's "xml", a tab control's "tabxml", a resource list's
// included lists.
constexpr int DUI_MAX_XML_CHAIN_DEPTH = 8;
// Resource lists one skin load may read, included ones counted (a list may include several).
constexpr int DUI_MAX_RESOURCE_LISTS = 64;
// Controls that the loading of one window's XML (a dialog, popup or menu, with the panels it loads)
// may create.
constexpr int DUI_MAX_SKIN_ELEMENTS = 4096;
// Characters of attribute values that the loading of one window's XML may give its controls, counted
// each time an element is loaded (a panel file that many panels name gives each panel its attributes):
// as many as one XML file can hold, some sixty times the attributes of all the program's skins.
constexpr int DUI_MAX_SKIN_LOAD_TEXT = 4 << 20;
// Controls inside controls.
constexpr int DUI_MAX_CONTROL_NESTING = 64;
// The largest width or height in pixels that a skin may give a window, a control or a scrolled
// content: no display shows more.
constexpr int DUI_MAX_SKIN_EXTENT = 8192;
// The coordinates a skin may place a control at, either side of its window (Windows' own range).
constexpr int DUI_MAX_SKIN_COORDINATE = 32767;
// The borders of a window's shadow picture.
constexpr int DUI_MAX_SHADOW_BORDER = 256;

// The files a skin reads, on disk or in its package, each held to a size that fits its kind (a package
// entry is also held to the package's own bound, DUI_MAX_ZIP_ENTRY). A skin names only regular files
// inside the program folder (its own folder, or the folder its package lies in) or entries of its
// package: DuiSystem::FindOnDisk refuses anything else.
// The package (".ui") as a whole.
constexpr DWORD DUI_MAX_SKIN_PACKAGE_BYTES = 64u << 20;
// XML files (dialogs, panels, menus, resource lists) and any other file of the skin read whole.
constexpr DWORD DUI_MAX_SKIN_FILE_BYTES = 4u << 20;
// Pictures (images, bitmaps, icons) and animations (a GIF cut into its frames): a picture of the
// largest size the drawing layer decodes compresses to far less.
constexpr DWORD DUI_MAX_SKIN_PICTURE_BYTES = 16u << 20;
// A rich edit's text file.
constexpr DWORD DUI_MAX_SKIN_TEXT_BYTES = 1u << 20;

// Holds a skin size (in pixels) to -DUI_MAX_SKIN_EXTENT .. DUI_MAX_SKIN_EXTENT (a negative size means
// nothing to the windows and controls, which is theirs to decide); a value past the bound is logged
// with `what` (the attribute or element it came from).
int LimitSkinExtent(int value, const char16_t* what, int bound = DUI_MAX_SKIN_EXTENT);
// Holds a control's rectangle to the skin coordinates and its width and height to the extent; a
// change is logged with `what` (the "pos" text).
CRect LimitSkinRect(const CRect& rect, const CString& what);

// The chain of skin XML files that are being loaded into one another on the UI thread. An object
// enters a file for the time it is being loaded: a file that is already being loaded further up the
// chain (a cycle) is refused, and so is one past DUI_MAX_XML_CHAIN_DEPTH. The outermost object of a
// chain (the XML of a dialog, popup or menu, or a panel's file loaded on its own) also starts the
// count of the controls its load creates, which DuiSystem::CreateControlByName keeps within
// DUI_MAX_SKIN_ELEMENTS, and of the attribute text it gives them, kept within DUI_MAX_SKIN_LOAD_TEXT.
class CDuiXmlChain {
public:
    // `file` identifies the file (DuiSystem::LoadXmlFile hands it out: the same file gives the same
    // text however it was named); `what` and `name` say what names it and how, for the log ("xml",
    // "tabxml", ... and the attribute's value).
    CDuiXmlChain(const CString& file, const char16_t* what, const CString& name);
    ~CDuiXmlChain();
    CDuiXmlChain(const CDuiXmlChain&) = delete;
    CDuiXmlChain& operator=(const CDuiXmlChain&) = delete;

    // The file was refused (and logged): the caller loads nothing from it.
    bool Refused() const { return !m_entered; }

    // Whether a control of `tag` may be created from XML now under a parent `depth` objects deep
    // (DuiObjectDepth): false, logged, past DUI_MAX_CONTROL_NESTING or, while a chain is open, past
    // DUI_MAX_SKIN_ELEMENTS or DUI_MAX_SKIN_LOAD_TEXT for its load.
    static bool AllowControl(const CString& tag, int depth);
    // Whether an attribute of an element being loaded may be given to its object: false, logged once
    // for the load, when its value takes the load's attribute text past DUI_MAX_SKIN_LOAD_TEXT (the
    // load then makes no further control either).
    static bool AllowAttribute(const CString& name, const CString& value);

    // The XML files a load has read, kept while its chain is open (DuiSystem::LoadXmlFile asks here
    // first): a panel file that many panels of one window name is looked up, read and parsed once for
    // the window, not once for each panel, and every panel reads the one parsed tree. They are
    // forgotten when the outermost file's load ends, so the next window reads the disk again; files of
    // at most DUI_MAX_SKIN_FILE_BYTES * 4 bytes together are kept at once.
    struct ReadFile {
        // As DuiSystem::LoadXmlFile hands it out; empty: no such file.
        CString identity;
        // The file's bytes, counted against the bound.
        size_t bytes = 0;
        // The tree every document of the load reads; null when the file was found but not read (too
        // large, unreadable) or is no XML: refused again.
        std::shared_ptr<const DuiXmlDocument> parsed;
    };
    // The file read under `name` (as LoadXmlFile was asked) in the open load; null when none is open
    // or it has not been read yet.
    static const ReadFile* Recall(const CString& name);
    // Keeps what was read under `name` while a load is open (nothing when none is, or past the bound).
    static void Remember(const CString& name, ReadFile file);

private:
    bool m_entered = false;
};
