// The files of a skin: where each is looked for (disk first, then the package), the package cache,
// the skin's XML documents and the walk over their elements.
#include <cstring>
#include <memory>
#include <string>

#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinPackage.h"
#include "dui/core/UiThreadCheck.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/CaseFold.h"
#include "platform/Files.h"
#include "platform/Paths.h"

DuiSystem::SkinFile DuiSystem::FindOnDisk(std::initializer_list<CString> candidates) {
    SkinFile file;
    for (const CString& candidate : candidates) {
        DWORD attributes = GetFileAttributes(candidate);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            file.where = 1;
            file.path = candidate;
            break;
        }
    }
    return file;
}

DuiSystem::SkinFile DuiSystem::FindInPackage(std::initializer_list<CString> candidates) {
    SkinFile file;
    if (!m_package) return file;
    // The index is asked first, so falling through to the next candidate logs nothing.
    for (const CString& candidate : candidates) {
        if (!m_package->FindEntry(candidate.View(), nullptr)) continue;
        if (const BYTE* data = LoadZipFile(candidate, &file.size)) {
            file.where = 2;
            file.path = candidate;
            file.data = data;
            break;
        }
    }
    return file;
}

DuiSystem::SkinFile DuiSystem::FindSkinFile(CString name) {
    SkinFile file = FindOnDisk({GetPlatPath() + name, name});
    return file.where ? file : FindInPackage({name, CString(u"skins\\") + name});
}

int DuiSystem::CheckFileExist(CString name) { return FindSkinFile(name).where; }

BOOL DuiSystem::LoadImageFile(CString name, BOOL icm, std::unique_ptr<Gdiplus::Image>& image) {
    SkinFile file = FindSkinFile(name);
    if (file.where == 1) return LoadImageFromFile(file.path, icm, image);
    if (file.where == 2) return LoadImageFromMemory(file.data, file.size, icm, image);
    return FALSE;
}

BOOL DuiSystem::LoadBitmapFile(CString name, CBitmap& bitmap, CSize& size) {
    SkinFile file = FindSkinFile(name);
    if (file.where == 1) return LoadBitmapFromFile(file.path, bitmap, size);
    if (file.where == 2) return LoadBitmapFromMemory(file.data, file.size, bitmap, size);
    return FALSE;
}

BOOL DuiSystem::LoadIconFile(CString name, HICON& icon) {
    SkinFile file = FindSkinFile(name);
    if (file.where == 1) return LoadIconFromFile(file.path, icon);
    if (file.where == 2) return LoadIconFromMemory(file.data, file.size, icon);
    return FALSE;
}

BOOL DuiSystem::LoadFileData(CString name, std::unique_ptr<BYTE[]>& data, DWORD& size) {
    data.reset();
    size = 0;
    SkinFile file = FindSkinFile(name);
    if (file.where == 1) {
        std::string bytes;
        if (!platform::ReadFileBytes(platform::ResolvePath(file.path), bytes) || bytes.size() > 0xFFFFFFFEu) return FALSE;
        data = std::make_unique<BYTE[]>(bytes.size() + 1);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        size = static_cast<DWORD>(bytes.size());
        return TRUE;
    }
    if (file.where == 2) {
        // The cache keeps its own buffer; the caller gets a copy it owns, as it does for a disk file.
        data = std::make_unique<BYTE[]>(static_cast<size_t>(file.size) + 1);
        std::memcpy(data.get(), file.data, file.size);
        size = file.size;
        return TRUE;
    }
    return FALSE;
}

const BYTE* DuiSystem::LoadZipFile(CString name, DWORD* size) {
    CheckDuiUiThread("DuiSystem::LoadZipFile");
    if (size) *size = 0;
    if (!m_package) return nullptr;
    CString path = name;
    path.Replace(u'\\', u'/');
    std::u16string key = DuiSkinPackage::EntryKey(path.View());
    auto cached = m_mapZipFile.find(key);
    if (cached != m_mapZipFile.end()) {
        if (size) *size = static_cast<DWORD>(cached->second.size);
        return cached->second.buffer.get();
    }

    std::unique_ptr<BYTE[]> buffer;
    DWORD entrySize = 0;
    DuiSkinPackage::ReadResult result = m_package->ReadEntry(path.View(), DUI_MAX_ZIP_ENTRY, buffer, entrySize);
    if (result != DuiSkinPackage::ReadResult::Ok) {
        const char16_t* reason = u"could not unzip file";
        if (result == DuiSkinPackage::ReadResult::NotFound) reason = u"not found file";
        if (result == DuiSkinPackage::ReadResult::Empty) reason = u"file is empty";
        if (result == DuiSkinPackage::ReadResult::TooLarge) reason = u"file too large";
        LogEvent(DUI_LOG_ERROR, u"Load zip file %s failed, %s", name, reason);
        return nullptr;
    }
    MemFileInfo& entry = m_mapZipFile[key];
    entry.buffer = std::move(buffer);
    entry.size = static_cast<int>(entrySize);
    if (size) *size = entrySize;
    return entry.buffer.get();
}

BOOL DuiSystem::ParseSkinXml(DuiXmlDocument& doc, const SkinFile& file) {
    // Both forms detect their encoding (UTF-8 or UTF-16), so a file reads the same on disk and in a
    // package.
    DuiXmlParseResult result = file.where == 1 ? doc.LoadFile(file.path) : doc.LoadBuffer(file.data, file.size);
    return result ? TRUE : FALSE;
}

CString DuiSystem::SkinFileIdentity(const SkinFile& file) {
    // Disk names are case-blind in the program, package names always.
    CString identity = file.where == 1 ? platform::NormalizePath(file.path.View()) : CString(u"package:") + file.path;
    if (file.where == 2) identity.Replace(u'\\', u'/');
    std::u16string folded(identity.View());
    for (char16_t& c : folded) c = platform::FoldCase(c);
    return CString(folded);
}

BOOL DuiSystem::LoadXmlFile(DuiXmlDocument& doc, CString name, CString* found) {
    CheckDuiUiThread("DuiSystem::LoadXmlFile");
    if (name.Left(4) == u"xml:") name = name.Mid(4);
    if (name.Find(u".xml") < 0) {
        auto it = m_mapXmlPool.find(name);
        if (it != m_mapXmlPool.end()) name = it->second;
    }

    SkinFile file = FindOnDisk({GetPlatPath() + name, GetPlatPath() + u"xml\\" + name, name});
    if (!file.where) file = FindInPackage({name, CString(u"xml\\") + name});
    if (!file.where) {
        if (m_package) {
            LogEvent(DUI_LOG_ERROR, u"DuiSystem::LoadXmlFile %s failed, not found xml in zip file", name);
        } else {
            LogEvent(DUI_LOG_ERROR, u"DuiSystem::LoadXmlFile %s failed, not found xml file", name);
        }
        return FALSE;
    }
    if (found) *found = SkinFileIdentity(file);
    return ParseSkinXml(doc, file);
}

void DuiSystem::ForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn) {
    ForEachXmlChildAt(node, fn, 0);
}

void DuiSystem::ForEachXmlChildAt(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn, int depth) {
    for (DuiXmlNode child = node.FirstChild(); child.IsValid(); child = child.NextSiblingAny()) {
        if (child.Name() != u"version_ctrl") {
            fn(child);
        } else if (IsSwitchEnabled(child.Attribute(u"version").Value())) {
            // Groups inside groups are held to the nesting of controls, so that the walk ends well
            // before the stack does.
            if (depth >= DUI_MAX_CONTROL_NESTING) {
                LogEvent(DUI_LOG_ERROR, u"Skin group <version_ctrl> refused: groups nest more than %d deep",
                         DUI_MAX_CONTROL_NESTING);
                continue;
            }
            ForEachXmlChildAt(child, fn, depth + 1);
        }
    }
}

BOOL DuiSystem::IsSwitchEnabled(const CString& key) {
    std::shared_ptr<CVersionControl> versions = CSingletonManager::Instance()->GetInstance<CVersionControl>();
    return versions && versions->IsEnabled(key) ? TRUE : FALSE;
}

BOOL DuiSystem::CanonicalizePath(CString& path) {
    // The path resolver's own lexical rules, so the path names what the resolver will open.
    CString result = platform::NormalizePath(path.View());
    if (result.GetLength() >= MAX_PATH) return FALSE;
    path = result;
    return TRUE;
}
