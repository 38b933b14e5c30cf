// Skin files: the lookup order on disk and in a ".ui" package, the package cache and its entry size
// limit, damaged packages, XML files by key, and the walk over elements with version groups.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dui/core/DuiSystem.h"
#include "dui/core/SkinLimits.h"
#include "platform/GdiPlus.h"
#include "tests/dui/core/SkinTestSupport.h"

namespace {

class SkinFilesTest : public SkinTest {
protected:
    // A package of the fixture skin_package (plus extra entries) as the skin, and the log on.
    DuiSystem* OpenPackage(const Entries& extra = {}) {
        Entries entries = FolderEntries("skin_package");
        entries.insert(entries.end(), extra.begin(), extra.end());
        WriteZip("SYS/SET/Test.ui", entries);
        return OpenLogged(u".\\SYS\\SET\\Test.ui");
    }
    DuiSystem* OpenLogged(const CString& skin) {
        MakeFolder("Log");
        DuiLogManager::Instance().SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.log");
        DuiLogManager::Instance().SetLevel(DUI_LOG_DEBUG);
        return &DuiSystem::Start(nullptr, nullptr, 0, skin, 1116, 102, CString());
    }
    bool Logged(const std::string& text) const { return ReadBytes("Log/dui.log").find(text) != std::string::npos; }

    static std::string Bytes(const BYTE* data, DWORD size) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
};

TEST_F(SkinFilesTest, PackageListAndIncludesAreReadFromThePackage) {
    DuiSystem* system = OpenPackage();
    EXPECT_EQ(system->GetConfig(u"packaged"), u"yes");
    EXPECT_EQ(system->GetString(u"from.include"), u"included");
}

TEST_F(SkinFilesTest, DiskFileBeatsPackageAndNamesIgnoreCase) {
    DuiSystem* system = OpenPackage();
    WriteBytes("image/logo.png", "logo on disk");
    struct {
        const char16_t* name;
        int where;
        const char* bytes;
    } cases[] = {
        {u"image\\logo.png", 1, "logo on disk"},
        {u"IMAGE\\LOGO.PNG", 1, "logo on disk"},
        {u"image\\packaged.png", 2, "only in package"},
        {u"Image/Packaged.PNG", 2, "only in package"},
        {u"shared.png", 2, "under skins"},  // the package's "skins\" folder is searched last
        {u"image\\none.png", 0, nullptr},
        {u"image", 0, nullptr},  // a folder is not a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        EXPECT_EQ(system->CheckFileExist(c.name), c.where);
        std::unique_ptr<BYTE[]> data;
        DWORD size = 0;
        EXPECT_EQ(system->LoadFileData(c.name, data, size), c.bytes ? TRUE : FALSE);
        if (!c.bytes) continue;
        EXPECT_EQ(Bytes(data.get(), size), c.bytes);
        EXPECT_EQ(data[size], 0);  // zero-terminated
    }
}

TEST_F(SkinFilesTest, OnlyRegularFilesInsideTheProgramFolderAreRead) {
    DuiSystem* system = OpenPackage();
    // A file beside the program folder, and names of the skin that reach it or a device.
    TempFolder outside("qv-outside");
    outside.Write("secret.txt", "not the skin's");
    WriteBytes("image/inside.png", "inside");
    std::filesystem::create_symlink(outside / "secret.txt", root_ / "image" / "out-link.png");
    std::filesystem::create_symlink(root_ / "image" / "inside.png", root_ / "image" / "in-link.png");
    ASSERT_EQ(mkfifo(Native("image/fifo.png").c_str(), 0600), 0);
    const std::string climb = "..\\" + std::filesystem::path(outside.Path()).filename().string() + "\\secret.txt";
    const CString absolute = CString::FromUtf8(outside / "secret.txt");
    struct {
        CString name;
        int where;
        const char* bytes;
    } cases[] = {
        {u"image\\inside.png", 1, "inside"},
        {u"image\\in-link.png", 1, "inside"},                          // a link that stays inside
        {CString::FromUtf8(Native("image/inside.png")), 1, "inside"},  // absolute, inside
        {u"image\\out-link.png", 0, nullptr},
        {CString::FromUtf8(climb), 0, nullptr},
        {absolute, 0, nullptr},
        {u"image\\fifo.png", 0, nullptr},  // would block the UI thread
        {u"\\dev\\zero", 0, nullptr},      // would never end
        {u"\\dev\\.\\zero", 0, nullptr},
        {u"\\dev\\..\\dev\\zero", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.ToUtf8());
        EXPECT_EQ(system->CheckFileExist(c.name), c.where);
        std::unique_ptr<BYTE[]> data;
        DWORD size = 0;
        EXPECT_EQ(system->LoadFileData(c.name, data, size), c.bytes ? TRUE : FALSE);
        if (c.bytes) EXPECT_EQ(Bytes(data.get(), size), c.bytes);
        std::unique_ptr<Gdiplus::Image> image;
        if (!c.bytes) EXPECT_FALSE(system->LoadImageFile(c.name, FALSE, image));
        DuiXmlDocument doc;
        if (!c.bytes) EXPECT_FALSE(system->LoadXmlFile(doc, c.name));
    }
}

TEST_F(SkinFilesTest, EachKindOfFileIsReadUpToItsBound) {
    DuiSystem* system = OpenPackage();
    WriteBytes("notes/at-bound.txt", std::string(DUI_MAX_SKIN_TEXT_BYTES, 'a'));
    WriteBytes("notes/past-bound.txt", std::string(DUI_MAX_SKIN_TEXT_BYTES + 1, 'a'));
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;
    EXPECT_TRUE(system->LoadFileData(u"notes\\at-bound.txt", data, size, DUI_MAX_SKIN_TEXT_BYTES));
    EXPECT_EQ(size, DUI_MAX_SKIN_TEXT_BYTES);
    EXPECT_FALSE(system->LoadFileData(u"notes\\past-bound.txt", data, size, DUI_MAX_SKIN_TEXT_BYTES));
    // Other kinds have larger bounds; a package entry keeps its own.
    EXPECT_TRUE(system->LoadFileData(u"notes\\past-bound.txt", data, size));
    EXPECT_FALSE(system->LoadFileData(u"image\\packaged.png", data, size, 4));
}

TEST_F(SkinFilesTest, LoadFileDataGivesTheCallerItsOwnCopy) {
    DuiSystem* system = OpenPackage();
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;
    ASSERT_TRUE(system->LoadFileData(u"image\\packaged.png", data, size));
    data[0] = 'X';
    data.reset();  // freeing the copy leaves the cache intact
    DWORD cachedSize = 0;
    const BYTE* cached = system->LoadZipFile(u"image\\packaged.png", &cachedSize);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(Bytes(cached, cachedSize), "only in package");
}

TEST_F(SkinFilesTest, EntryIsUnzippedOnceWhateverTheSpelling) {
    DuiSystem* system = OpenPackage();
    DWORD size = 0;
    const BYTE* first = system->LoadZipFile(u"xml\\dlg_pkg.xml", &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(system->LoadZipFile(u"XML/DLG_PKG.XML", &size), first);
    EXPECT_EQ(system->LoadZipFile(u"Xml\\Dlg_Pkg.xml", &size), first);
    // A new load of the skin empties the cache.
    system->LoadResource();
    EXPECT_EQ(system->LoadZipFile(u"missing.xml", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Logged("Load zip file missing.xml failed, not found file"));
}

TEST_F(SkinFilesTest, EntriesAboveFourMebibytesAndEmptyEntriesAreRefused) {
    DuiSystem* system = OpenPackage({{"big/exact.bin", std::string(4194304, 'a')},
                                     {"big/over.bin", std::string(4194305, 'b')},
                                     {"big/empty.bin", std::string()}});
    DWORD size = 0;
    const BYTE* exact = system->LoadZipFile(u"big\\exact.bin", &size);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(size, 4194304u);
    EXPECT_EQ(exact[4194303], 'a');
    EXPECT_EQ(exact[4194304], 0);

    EXPECT_EQ(system->LoadZipFile(u"big\\over.bin", &size), nullptr);
    EXPECT_TRUE(Logged("Load zip file big\\over.bin failed, file too large"));
    EXPECT_EQ(system->LoadZipFile(u"big\\empty.bin", &size), nullptr);
    EXPECT_TRUE(Logged("Load zip file big\\empty.bin failed, file is empty"));
    EXPECT_EQ(system->CheckFileExist(u"big\\over.bin"), 0);
}

TEST_F(SkinFilesTest, DamagedEntryIsLoggedAndNotCached) {
    // The first entry's data starts after its local header; spoil it in the middle.
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919) >> 3));
    WriteZip("SYS/SET/Test.ui", {{"data.bin", noise}, {"xml/resource.xml", "<root/>"}});
    std::string zip = ReadBytes("SYS/SET/Test.ui");
    size_t nameLength = static_cast<unsigned char>(zip[26]) | static_cast<unsigned char>(zip[27]) << 8;
    size_t extraLength = static_cast<unsigned char>(zip[28]) | static_cast<unsigned char>(zip[29]) << 8;
    size_t compressed = 0;
    for (int i = 3; i >= 0; --i) compressed = compressed << 8 | static_cast<unsigned char>(zip[18 + i]);
    ASSERT_GT(compressed, 8u);
    zip[30 + nameLength + extraLength + compressed / 2] ^= 0x5A;
    WriteBytes("SYS/SET/Test.ui", zip);

    DuiSystem* system = OpenLogged(u".\\SYS\\SET\\Test.ui");
    DWORD size = 0;
    EXPECT_EQ(system->LoadZipFile(u"data.bin", &size), nullptr);
    EXPECT_TRUE(Logged("Load zip file data.bin failed, could not unzip file"));
    std::unique_ptr<BYTE[]> data;
    EXPECT_FALSE(system->LoadFileData(u"data.bin", data, size));
}

TEST_F(SkinFilesTest, APackageIsReadFromItsOpenFileInParts) {
    // Entries that do not compress, around the reader's block of 32 KB and past it, come back whole.
    auto noise = [](size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
        return bytes;
    };
    const Entries entries = {{"n/one.bin", noise(1, 1)},
                             {"n/block.bin", noise(32768, 2)},
                             {"n/over.bin", noise(32769, 3)},
                             {"n/large.bin", noise(100000, 4)},
                             {"xml/resource.xml", "<root/>"}};
    WriteZip("SYS/SET/Test.ui", entries);
    DuiSystem* system = OpenLogged(u".\\SYS\\SET\\Test.ui");
    // The update replaces a package by a rename: the open package goes on reading the file it opened.
    WriteBytes("SYS/SET/New.ui", "PK\x03\x04 another package");
    std::filesystem::rename(Native("SYS/SET/New.ui"), Native("SYS/SET/Test.ui"));
    for (const auto& [name, bytes] : entries) {
        SCOPED_TRACE(name);
        DWORD size = 0;
        const BYTE* data = system->LoadZipFile(CString::FromUtf8(name), &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(Bytes(data, size), bytes);
    }
    DuiSystem::Release();

    // A package cut short in place after it opened: its entries fail as damaged ones, nothing more.
    WriteZip("SYS/SET/Cut.ui", entries);
    system = OpenLogged(u".\\SYS\\SET\\Cut.ui");
    std::filesystem::resize_file(Native("SYS/SET/Cut.ui"), 1000);
    DWORD size = 0;
    EXPECT_EQ(system->LoadZipFile(u"n\\large.bin", &size), nullptr);
    EXPECT_TRUE(Logged("Load zip file n\\large.bin failed, could not unzip file"));
}

TEST_F(SkinFilesTest, DamagedPackageIsLogged) {
    WriteBytes("SYS/SET/Bad.ui", "PK\x03\x04 this is not a zip archive");
    DuiSystem* system = OpenLogged(u".\\SYS\\SET\\Bad.ui");
    EXPECT_TRUE(Logged("Bad.ui failed, the skin package cannot be read or is damaged"));
    EXPECT_FALSE(system->LoadResource());
    EXPECT_EQ(system->CheckFileExist(u"xml\\resource.xml"), 0);
}

TEST_F(SkinFilesTest, DamagedNamesAndEmptyPackagesAreReadSafely) {
    // An entry name longer than any skin file's (past the reader's field) is left out and logged; the
    // name is read by its length, never up to a terminator the archive need not have.
    DuiSystem* system = OpenPackage({{std::string(2000, 'x') + ".xml", "<div/>"}});
    EXPECT_EQ(system->GetConfig(u"packaged"), u"yes");
    EXPECT_EQ(system->CheckFileExist(u"image\\packaged.png"), 2);
    EXPECT_TRUE(Logged("left out: its name is 2004 bytes long"));
    DuiSystem::Release();

    // A package file of no bytes at all is a damaged package, not a read through a null pointer.
    WriteBytes("SYS/SET/Empty.ui", "");
    system = OpenLogged(u".\\SYS\\SET\\Empty.ui");
    EXPECT_TRUE(Logged("Empty.ui failed, the skin package cannot be read or is damaged"));
    EXPECT_EQ(system->CheckFileExist(u"xml\\resource.xml"), 0);
}

TEST_F(SkinFilesTest, XmlFilesByKeyNameAndPrefix) {
    DuiSystem* system = OpenPackage();
    WriteText("xml/dlg_both.xml", "<dlg name='from_disk'/>");
    struct {
        const char16_t* name;
        const char16_t* dialog;
    } cases[] = {
        {u"dlg_pkg", u"dlg_pkg"},           // key, file in the package
        {u"xml:dlg_pkg", u"dlg_pkg"},       // "xml:" is dropped
        {u"xml\\dlg_pkg.xml", u"dlg_pkg"},  // a file name is not a key
        {u"dlg_pkg.xml", u"dlg_pkg"},       // the package's "xml\" folder
        {u"dlg_both", u"from_disk"},        // the program's "xml\" folder wins over the package
    };
    for (const auto& c : cases) {
        DuiXmlDocument doc;
        ASSERT_TRUE(system->LoadXmlFile(doc, c.name)) << CString(c.name).ToUtf8();
        EXPECT_EQ(doc.Child(u"dlg").Attribute(u"name").Value(), c.dialog);
    }
    DuiXmlDocument doc;
    EXPECT_FALSE(system->LoadXmlFile(doc, u"dlg_none"));
    EXPECT_TRUE(Logged("DuiSystem::LoadXmlFile dlg_none failed, not found xml in zip file"));
}

TEST_F(SkinFilesTest, XmlFileMissingWithoutPackage) {
    CopyFixture("skin_folder");
    DuiSystem* system = OpenLogged(CString());
    DuiXmlDocument doc;
    ASSERT_TRUE(system->LoadXmlFile(doc, u"dlg_login"));
    EXPECT_FALSE(system->LoadXmlFile(doc, u"xml:dlg_none.xml"));
    EXPECT_TRUE(Logged("DuiSystem::LoadXmlFile dlg_none.xml failed, not found xml file"));
}

TEST_F(SkinFilesTest, AWindowsLoadReadsEachXmlFileOnce) {
    // A window whose panels name one file many times looks it up, reads and parses it once while its
    // load is open (4096 panels naming three files read them 4096 times): a change on disk meanwhile, or the
    // file's removal, is seen only by the next load. A missing file stays missing for the load too.
    CopyFixture("skin_folder");
    DuiSystem* system = OpenLogged(CString());
    WriteText("xml/tile.xml", "<div name='first'/>");
    auto nameOf = [&](const char16_t* file) {
        DuiXmlDocument doc;
        CString found;
        if (!system->LoadXmlFile(doc, file, &found)) return std::string("(none)");
        EXPECT_FALSE(found.IsEmpty());
        return doc.Child(u"div").Attribute(u"name").Value().ToUtf8();
    };
    {
        CDuiXmlChain window(u"window.xml", u"xml", u"window.xml");
        EXPECT_EQ(nameOf(u"tile.xml"), "first");
        EXPECT_EQ(nameOf(u"late.xml"), "(none)");
        WriteText("xml/tile.xml", "<div name='second'/>");
        WriteText("xml/late.xml", "<div name='late'/>");
        EXPECT_EQ(nameOf(u"tile.xml"), "first");
        EXPECT_EQ(nameOf(u"late.xml"), "(none)");
        std::filesystem::remove(Native("xml/tile.xml"));
        EXPECT_EQ(nameOf(u"tile.xml"), "first");
    }
    EXPECT_EQ(nameOf(u"tile.xml"), "(none)");
    EXPECT_EQ(nameOf(u"late.xml"), "late");
    WriteText("xml/tile.xml", "<div name='third'/>");
    DuiXmlDocument first, second;
    {
        CDuiXmlChain window(u"window.xml", u"xml", u"window.xml");
        EXPECT_EQ(nameOf(u"tile.xml"), "third");
        // Parsed once for the load: every document of it reads the one tree.
        ASSERT_TRUE(system->LoadXmlFile(first, u"tile.xml"));
        ASSERT_TRUE(system->LoadXmlFile(second, u"tile.xml"));
        EXPECT_TRUE(first.Child(u"div") == second.Child(u"div"));
    }
    // The tree lives as long as a document reads it; one loaded again leaves it to the others.
    ASSERT_TRUE(first.LoadString(u"<div name='own'/>"));
    EXPECT_EQ(first.Child(u"div").Attribute(u"name").Value(), u"own");
    EXPECT_EQ(second.Child(u"div").Attribute(u"name").Value(), u"third");
    DuiXmlDocument alone;
    ASSERT_TRUE(system->LoadXmlFile(alone, u"tile.xml"));
    EXPECT_FALSE(alone.Child(u"div") == second.Child(u"div"));
}

TEST_F(SkinFilesTest, ForEachXmlChildOpensEnabledVersionGroups) {
    CopyFixture("skin_folder");
    DuiSystem* system = OpenLogged(CString());
    DuiXmlDocument doc;
    ASSERT_TRUE(system->LoadXmlFile(doc, u"dlg_login"));
    DuiXmlNode base = doc.Child(u"dlg").Child(u"base");
    struct {
        std::vector<const char16_t*> switches;
        const char16_t* names;
    } cases[] = {
        {{}, u"af"},
        {{u"newui"}, u"abdf"},
        {{u"newui", u"extra"}, u"abcdf"},
        {{u"extra"}, u"af"},  // an inner group stays shut inside a shut outer one
    };
    for (const auto& c : cases) {
        Switches().m_keys.clear();
        for (const char16_t* key : c.switches) Switches().m_keys.insert(key);
        CString names;
        DuiSystem::ForEachXmlChild(base, [&](DuiXmlNode node) { names += node.Attribute(u"name").Value(); });
        EXPECT_EQ(names, c.names);
    }
}

TEST(CanonicalizePathTest, RemovesDotComponents) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {u"C:\\a\\..\\..\\b", u"C:\\b"},
        {u"\\opt\\qv\\.\\SYS\\run.exe", u"\\opt\\qv\\SYS\\run.exe"},
        {u"tools\\..\\run.exe", u"run.exe"},  // a relative path loses its own components too
    };
    for (const auto& c : cases) {
        CString path = c.in;
        EXPECT_TRUE(DuiSystem::CanonicalizePath(path));
        EXPECT_EQ(path, c.out);
    }
    CString tooLong = CString(u'a', 300);
    EXPECT_FALSE(DuiSystem::CanonicalizePath(tooLong));
    EXPECT_EQ(tooLong.GetLength(), 300);
}

}  // namespace
