// DuiSkinChoice: the skin background of every dialog as the user picks it and the application keeps
// it. One record goes the whole way: a select box's pick (a picture cell or a colour cell), the skin
// chooser that passes it on, the dialog that applies it, DuiSystem, and the first handler, which keeps
// it in its settings and gives it back when a dialog asks for the kept choice.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

// The kinds of a choice. Resource, Color and File are what is kept (their numbers are the kept
// "BkType"); a picture of the skin's own is kept as its file.
enum class DuiSkinKind {
    Resource = 0,  // a picture resource of the program by its number (0: the skin's own picture)
    Color = 1,     // a colour
    File = 2,      // a picture file
    Picture = 3,   // one of the skin's pictures "SKIN_PIC_<number>", as a select box's picture cell gives it
};

struct DuiSkinChoice {
    DuiSkinKind kind = DuiSkinKind::Resource;
    int number = 0;      // Resource: the resource number; Picture: the picture's number (the cell index)
    COLORREF color = 0;  // Color: the background colour
    CString file;        // File: the picture file

    static DuiSkinChoice OfResource(int number) { return {DuiSkinKind::Resource, number, 0, CString()}; }
    static DuiSkinChoice OfColor(COLORREF color) { return {DuiSkinKind::Color, 0, color, CString()}; }
    static DuiSkinChoice OfFile(const CString& file) { return {DuiSkinKind::File, 0, 0, file}; }
    static DuiSkinChoice OfPicture(int number) { return {DuiSkinKind::Picture, number, 0, CString()}; }
    bool operator==(const DuiSkinChoice& other) const = default;
};
