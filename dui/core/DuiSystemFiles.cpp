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

namespace {

// The program folder as the file system names it: a skin's disk files lie inside it.
std::string ProgramFolderPath() { return platform::ResolvePath(platform::GetProgramFolder()); }

// A path from the root ("\tmp\a.png", "/home/a.png" or with a drive, "C:\a.png"), as the file dialog
// and a drop give them; a skin names its files relative to the program folder.
bool IsFullPath(const CString& path) {
    if (path.IsEmpty()) return false;
    const char16_t first = path[0];
    if (first == u'\\' || first == u'/') return true;
    const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    return path.GetLength() >= 2 && letter && path[1] == u':';
}

}  // namespace

DuiSystem::SkinFile DuiSystem::FindOnDisk(std::initializer_list<CString> candidates) {
    SkinFile file;
    const std::string folder = ProgramFolderPath();
    for (const CString& candidate : candidates) {
        if (platform::IsRegularFileInside(platform::ResolvePath(candidate), folder)) {
            file.where = 1;
            file.path = candidate;
            break;
        }
    }
    return file;
}

bool DuiSystem::ReadSkinFile(const SkinFile& file, DWORD maxBytes, std::string& disk, const BYTE*& data, DWORD& size) {
    data = nullptr;
    size = 0;
    if (file.where == 1) {
        if (!platform::ReadRegularFileInside(platform::ResolvePath(file.path), ProgramFolderPath(), maxBytes, disk)) {
            return false;
        }
        data = reinterpret_cast<const BYTE*>(disk.data());
        size = static_cast<DWORD>(disk.size());
        return true;
    }
    if (file.where == 2 && file.size <= maxBytes) {
        data = file.data;
        size = file.size;
        return true;
    }
    return false;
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
    std::string disk;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadSkinFile(FindSkinFile(name), DUI_MAX_SKIN_PICTURE_BYTES, disk, data, size)) return FALSE;
    return LoadImageFromMemory(data, size, icm, image);
}

BOOL DuiSystem::LoadBitmapFile(CString name, CBitmap& bitmap, CSize& size) {
    std::string disk;
    const BYTE* data = nullptr;
    DWORD length = 0;
    if (!ReadSkinFile(FindSkinFile(name), DUI_MAX_SKIN_PICTURE_BYTES, disk, data, length)) return FALSE;
    return LoadBitmapFromMemory(data, length, bitmap, size);
}

BOOL DuiSystem::LoadUserBitmapFile(CString name, CBitmap& bitmap, CSize& size) {
    if (!IsFullPath(name)) return LoadBitmapFile(name, bitmap, size);
    // The user's own file: links are followed and any folder is fine (the user chose it), but only a
    // regular file is opened (no device or pipe that would block) and only up to the bound.
    std::string bytes;
    if (!platform::ReadRegularFileInside(platform::ResolvePath(name), "/", DUI_MAX_SKIN_PICTURE_BYTES, bytes)) {
        return FALSE;
    }
    return LoadBitmapFromMemory(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), bitmap,
                                size);
}

BOOL DuiSystem::LoadIconFile(CString name, HICON& icon) {
    std::string disk;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadSkinFile(FindSkinFile(name), DUI_MAX_SKIN_PICTURE_BYTES, disk, data, size)) return FALSE;
    return LoadIconFromMemory(data, size, icon);
}

BOOL DuiSystem::LoadFileData(CString name, std::unique_ptr<BYTE[]>& data, DWORD& size, DWORD maxBytes) {
    data.reset();
    size = 0;
    std::string disk;
    const BYTE* bytes = nullptr;
    DWORD length = 0;
    if (!ReadSkinFile(FindSkinFile(name), maxBytes, disk, bytes, length)) return FALSE;
    // The caller gets a buffer it owns, whether the bytes came from disk or from the package's cache.
    data = std::make_unique<BYTE[]>(static_cast<size_t>(length) + 1);
    if (length) std::memcpy(data.get(), bytes, length);
    size = length;
    return TRUE;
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
    // The buffer form detects the encoding (UTF-8 or UTF-16), so a file reads the same on disk and in
    // a package.
    std::string disk;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadSkinFile(file, DUI_MAX_SKIN_FILE_BYTES, disk, data, size)) return FALSE;
    return doc.LoadBuffer(data, size) ? TRUE : FALSE;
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

    auto notFound = [&] {
        if (m_package) {
            LogEvent(DUI_LOG_ERROR, u"DuiSystem::LoadXmlFile %s failed, not found xml in zip file", name);
        } else {
            LogEvent(DUI_LOG_ERROR, u"DuiSystem::LoadXmlFile %s failed, not found xml file", name);
        }
        return FALSE;
    };
    // A file this window's load has read already (a panel file named by many panels) is not looked
    // up, read or parsed again: the document reads the tree parsed the first time.
    if (const CDuiXmlChain::ReadFile* read = CDuiXmlChain::Recall(name)) {
        if (read->identity.IsEmpty()) return notFound();
        if (found) *found = read->identity;
        if (!read->parsed) return FALSE;
        doc.Share(*read->parsed);
        return TRUE;
    }

    CDuiXmlChain::ReadFile read;
    SkinFile file = FindOnDisk({GetPlatPath() + name, GetPlatPath() + u"xml\\" + name, name});
    if (!file.where) file = FindInPackage({name, CString(u"xml\\") + name});
    if (!file.where) {
        CDuiXmlChain::Remember(name, std::move(read));
        return notFound();
    }
    read.identity = SkinFileIdentity(file);
    if (found) *found = read.identity;
    std::string disk;
    const BYTE* data = nullptr;
    DWORD size = 0;
    // As ParseSkinXml parses: the buffer form detects the encoding.
    const BOOL parsed =
        ReadSkinFile(file, DUI_MAX_SKIN_FILE_BYTES, disk, data, size) && doc.LoadBuffer(data, size) ? TRUE : FALSE;
    if (parsed) {
        auto kept = std::make_shared<DuiXmlDocument>();
        kept->Share(doc);
        read.parsed = std::move(kept);
        read.bytes = size;
    }
    CDuiXmlChain::Remember(name, std::move(read));
    return parsed;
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
