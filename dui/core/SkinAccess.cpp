/*
 * Passes skin lookups on to the one DuiSystem instance, fetched anew at each call because it may
 * not exist yet or may already be gone. Without it, lookups answer an empty string or FALSE and
 * text stays as it was. The font face, child element and program folder functions call static
 * members, so they test for no instance.
 */
#include "dui/core/SkinAccess.h"

#include "dui/core/DuiSystem.h"

CString DuiSkinValue(const CString& key) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system ? system->GetSkin(key) : CString();
}

CString DuiSkinString(const CString& key) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system ? system->GetString(key) : CString();
}

void DuiReplaceSkinStrings(CString& text) {
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ParseDuiString(text);
}

BOOL DuiSkinFont(const CString& name, DuiFontInfo& out) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->GetFont(name, out);
}

CString DuiFontFace(const CString& face) { return DuiSystem::GetFontFace(face); }

BOOL DuiLoadSkinXml(DuiXmlDocument& doc, const CString& name, CString* file) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->LoadXmlFile(doc, name, file);
}

BOOL DuiLoadSkinFile(const CString& name, std::unique_ptr<BYTE[]>& data, DWORD& size, DWORD maxBytes) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    // Without an instance the && stops before the call, leaving data and size as the caller set
    // them, so only a TRUE answer makes them meaningful.
    return system && system->LoadFileData(name, data, size, maxBytes);
}

BOOL DuiLoadSkinImage(const CString& name, BOOL icm, std::unique_ptr<Gdiplus::Image>& image) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->LoadImageFile(name, icm, image);
}

void DuiForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn) {
    DuiSystem::ForEachXmlChild(node, fn);
}

CString DuiProgramFolder() { return DuiSystem::GetPlatPath(); }
