// The control factory: every control of a skin XML is created from its element name (its tag) by the
// first registered entry whose creator accepts the tag. DuiSystem keeps the entries: the built-in
// types first, then the application's.
#pragma once

#include <new>

#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;
class CDuiObject;

using DuiTypeNameGetter = LPCTSTR (*)();
// A new control for exactly its own tag (case-sensitive), made on (owner window, parent) and owned by
// the caller; null for any other tag.
using DuiControlCreator = CControlBase* (*)(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent);
using DuiFactoryCleanup = void (*)();

struct DuiControlFactory {
    DuiTypeNameGetter getTypeName = nullptr;
    DuiControlCreator create = nullptr;   // an entry without creator is skipped
    DuiFactoryCleanup cleanup = nullptr;  // runs once when the runtime is destroyed
};

// The creator of a control class: compares the tag with the class's own and makes it on (owner
// window, parent). Null when the allocation fails.
bool DuiFactoryTagMatches(LPCTSTR lpszTag, LPCTSTR lpszOwnTag);
template <class T>
CControlBase* DuiCreateControl(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent) {
    if (!DuiFactoryTagMatches(lpszTag, T::GetClassTag())) return nullptr;
    return new (std::nothrow) T(hWnd, pParent);
}
