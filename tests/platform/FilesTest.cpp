/*
 * Runs the Windows-style file functions and the bounded readers on files each test makes in the
 * fixture's folder, checking results, error codes and what is left on disk. Files are mostly set
 * up under one spelling and then reached in another case or with backslashes, so the name lookup
 * is tested along with the operation. An error code is read right after the call that failed,
 * before another call can change it. Steps within a test often build on files left by earlier
 * ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "tests/platform/ProgramFolderFixture.h"

using FilesTest = ProgramFolderTest;

namespace {

// Every name FindFirstFile/FindNextFile give for the pattern, or the error of FindFirstFile.
struct FindResult {
    std::vector<std::u16string> names;
    DWORD error = ERROR_SUCCESS;
};

// A failed search returns with no names and its error; a successful one keeps ERROR_SUCCESS. The
// end of the search is checked here as well, so each successful use also shows that it stops with
// ERROR_NO_MORE_FILES and that its handle closes.
FindResult FindAll(const CString& pattern) {
    FindResult result;
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        return result;
    }
    // FindFirstFile has already filled data with the first match, so the name is taken before
    // FindNextFile overwrites it.
    do {
        result.names.emplace_back(data.cFileName);
    } while (FindNextFile(find, &data));
    // Read before FindClose, so that closing the handle cannot change the error being checked.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return result;
}

using Names = std::vector<std::u16string>;

}  // namespace

TEST_F(FilesTest, FindPatternsTable) {
    for (const char* name : {"DAT/TREE/a.tree", "DAT/TREE/B.TREE", "DAT/TREE/c.tree.old", "DAT/TREE/readme",
                             "DAT/TREE/x.exe.old", "DAT/TREE/Log.logbak.1", "DAT/TREE/Log.logbak.2"}) {
        WriteBytes(name, "1234");
    }
    MakeFolder("DAT/TREE/sub");
    // Names are compared as ordered lists, so the table fixes the order too: case is ignored, with
    // a.tree before B.TREE, where plain byte order would put B and L first. The pattern *.* also
    // takes readme, which has no dot, and the folder sub, but gives no "." or ".." entry. An
    // existing folder without a match gives ERROR_FILE_NOT_FOUND, a missing folder
    // ERROR_PATH_NOT_FOUND.
    struct Case {
        const char16_t* pattern;
        Names names;
        DWORD error;
    } cases[] = {
        {u"DAT\\TREE\\*.tree", {u"a.tree", u"B.TREE"}, ERROR_SUCCESS},
        {u"dat\\tree\\*.TREE", {u"a.tree", u"B.TREE"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\?.tree", {u"a.tree", u"B.TREE"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\*.exe.old", {u"x.exe.old"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\log.LOGBAK.*", {u"Log.logbak.1", u"Log.logbak.2"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\*.*",
         {u"a.tree", u"B.TREE", u"c.tree.old", u"Log.logbak.1", u"Log.logbak.2", u"readme", u"sub", u"x.exe.old"},
         ERROR_SUCCESS},
        {u"DAT/TREE/*me", {u"readme"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\README", {u"readme"}, ERROR_SUCCESS},  // no wildcard: the entry itself
        {u"DAT\\TREE\\SUB", {u"sub"}, ERROR_SUCCESS},        // folders too
        {u"DAT\\TREE", {u"TREE"}, ERROR_SUCCESS},
        {u"DAT\\TREE\\nomatch*", {}, ERROR_FILE_NOT_FOUND},
        {u"DAT\\TREE\\missing", {}, ERROR_FILE_NOT_FOUND},
        {u"DAT\\TREE\\", {}, ERROR_FILE_NOT_FOUND},
        {u"DAT\\NOPE\\*.tree", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        FindResult r = FindAll(c.pattern);
        EXPECT_EQ(r.names, c.names) << CString(c.pattern).ToUtf8();
        EXPECT_EQ(r.error, c.error) << CString(c.pattern).ToUtf8();
    }
}

TEST_F(FilesTest, FindDataDescribesTheEntry) {
    // 70000 does not fit in 16 bits: a size cut to a WORD would show as 4464.
    WriteBytes("f.bin", std::string(70000, 'x'));
    MakeFolder("folder");
    // A fixed time makes the expected write time exact: 133444736000000000 units of 100
    // nanoseconds.
    FILETIME stamp = platform::FileTimeFromUnixSeconds(1700000000);
    ASSERT_TRUE(SetFileTime(u"f.bin", nullptr, nullptr, &stamp));
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(u"F.BIN", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // The time a download gives a file: seconds * 10^7 + 116444736000000000.
    EXPECT_EQ(platform::FileTimeToUInt64(data.ftLastWriteTime), 1700000000ULL * 10000000ULL + 116444736000000000ULL);
    FindClose(find);
    find = FindFirstFile(u"Folder", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A pattern without a wildcard names one entry, so the search ends at the second call.
    EXPECT_FALSE(FindNextFile(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // The first close used up the handle; a second one has to be refused, not accepted quietly.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, FoldersAndDeletion) {
    EXPECT_TRUE(CreateDirectory(u"USER"));
    EXPECT_FALSE(CreateDirectory(u"user"));  // the name exists in another case
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent is found as USER although the call spells it in lower case, so SCR lands in the
    // existing folder and no second one appears.
    EXPECT_TRUE(CreateDirectory(u"user\\SCR"));
    EXPECT_TRUE(Exists("USER/SCR"));
    EXPECT_FALSE(CreateDirectory(u"A\\B\\C"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WriteBytes("USER/SCR/f.ini", "x");
    // The folder still holds f.ini. The same call succeeds further down, once the file is deleted.
    EXPECT_FALSE(RemoveDirectory(u"USER\\SCR"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectory(u"USER\\SCR\\F.INI"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFile(u"USER\\SCR"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFile(u"user\\scr\\F.INI"));
    EXPECT_FALSE(DeleteFile(u"user\\scr\\F.INI"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The error tells which part is missing: the file in a folder that exists just above, the
    // folder itself here.
    EXPECT_FALSE(DeleteFile(u"nofolder\\F.INI"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectory(u"USER\\SCR"));
    EXPECT_FALSE(Exists("USER/SCR"));
    EXPECT_FALSE(CreateDirectory(u""));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A folder of files that are the owner's alone is the owner's alone too: made 0700, or made so when a
// folder of this user is there already with another mode; a file or a link at its place is refused.
TEST_F(FilesTest, AnOwnerOnlyFolderIsMadeOrMade0700) {
    // The umask belongs to the whole process, so it is pinned for the modes expected below and put
    // back at the end. With 022, a file created with 0666 comes out as 0644.
    const mode_t umaskBefore = umask(022);
    // Uses lstat to see a link itself and not its target. A result of 0 means that nothing is
    // there.
    auto mode = [this](const std::string& relative) {
        struct stat st {};
        return lstat(Native(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    MakeFolder("open");
    chmod(Native("open").c_str(), 0755);
    MakeFolder("closed");
    // 0500 already keeps others out but denies the owner writing, so it has to become 0700 as
    // well.
    chmod(Native("closed").c_str(), 0500);
    MakeFolder("other");
    chmod(Native("other").c_str(), 0755);
    WriteBytes("file", "x");
    ASSERT_EQ(symlink(Native("other").c_str(), Native("link").c_str()), 0);
    // A refused entry must keep its mode: the file stays 0644 and the link 0777. For missing/new
    // the parent is not made either, so the mode reads 0.
    struct Case {
        const char* name;
        bool made;
        mode_t after;
    } cases[] = {
        {"new", true, 0700},   {"open", true, 0700},  {"closed", true, 0700},
        {"file", false, 0644}, {"link", false, 0777}, {"missing/new", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MakeOwnerOnlyFolder(Native(c.name)), c.made) << c.name;
        EXPECT_EQ(mode(c.name), c.after) << c.name;
    }
    EXPECT_EQ(mode("other"), 0755u);  // a link is not followed
    umask(umaskBefore);
}

TEST_F(FilesTest, MoveRules) {
    WriteBytes("a.txt", "A");
    WriteBytes("b.txt", "B");
    // B.TXT meets the existing b.txt despite the case, and a plain MoveFile does not replace it.
    EXPECT_FALSE(MoveFile(u"a.txt", u"B.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileEx(u"A.TXT", u"B.TXT", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(Exists("a.txt"));
    // The replaced file keeps its own spelling: the call named B.TXT, but b.txt is what now holds
    // A.
    EXPECT_EQ(ReadBytes("b.txt"), "A");
    // A move that only changes the case renames the file.
    EXPECT_TRUE(MoveFile(u"b.txt", u"B.TXT"));
    EXPECT_TRUE(Exists("B.TXT"));
    EXPECT_FALSE(Exists("b.txt"));
    // Two names that differ only in case are two files here: a move never silently replaces one.
    WriteBytes("c.txt", "c");
    WriteBytes("C.TXT", "C");
    EXPECT_FALSE(MoveFile(u"c.txt", u"C.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes("C.TXT"), "C");
    // The executable's backup: rename to ".old".
    WriteBytes("app.exe", "new");
    EXPECT_TRUE(MoveFile(u"APP.EXE", u"app.exe.old"));
    EXPECT_EQ(ReadBytes("app.exe.old"), "new");
    // Folders move; a folder is never replaced.
    MakeFolder("d1/inner");
    EXPECT_TRUE(MoveFile(u"D1", u"d2"));
    EXPECT_TRUE(Exists("d2/inner"));
    MakeFolder("d3");
    EXPECT_FALSE(MoveFileEx(u"B.TXT", u"d3", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A move put off until a restart is refused, not ignored or done at once; B.TXT must still be
    // there for the last step.
    EXPECT_FALSE(MoveFileEx(u"B.TXT", u"e.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(MoveFile(u"missing.txt", u"e.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFile(u"B.TXT", u"nofolder\\e.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CopyRules) {
    WriteBytes("src.dat", "payload");
    // A mode and a time that a freshly written file would not have by chance, so the checks on
    // New.dat show that both were copied.
    chmod(Native("src.dat").c_str(), 0640);
    FILETIME stamp = platform::FileTimeFromUnixSeconds(1600000000);
    ASSERT_TRUE(SetFileTime(u"src.dat", nullptr, nullptr, &stamp));
    WriteBytes("dst.dat", "old");
    // TRUE forbids replacing: it fails on the existing dst.dat, yet the same flag succeeds below
    // for New.dat, which is not there yet.
    EXPECT_FALSE(CopyFile(u"SRC.DAT", u"DST.DAT", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadBytes("dst.dat"), "old");
    EXPECT_TRUE(CopyFile(u"SRC.DAT", u"DST.DAT", FALSE));
    EXPECT_EQ(ReadBytes("dst.dat"), "payload");
    EXPECT_TRUE(CopyFile(u"src.dat", u"New.dat", TRUE));
    struct stat st;
    ASSERT_EQ(stat(Native("New.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    FILETIME written;
    ASSERT_TRUE(GetFileTime(u"new.dat", nullptr, nullptr, &written));
    EXPECT_EQ(CompareFileTime(&written, &stamp), 0);
    // The two spellings name one file. A copy that emptied its target first would destroy the
    // source.
    EXPECT_FALSE(CopyFile(u"src.dat", u"SRC.DAT", FALSE));  // onto itself
    EXPECT_FALSE(CopyFile(u"none.dat", u"x.dat", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // No temporary is left beside the copies.
    EXPECT_EQ(FindAll(u"*").names, (Names{u"dst.dat", u"New.dat", u"src.dat"}));
}

TEST_F(FilesTest, AttributesTimesAndExistence) {
    WriteBytes("file.txt", "x");
    WriteBytes(".hidden", "x");
    WriteBytes("ro.txt", "x");
    chmod(Native("ro.txt").c_str(), 0444);
    MakeFolder("dir");
    EXPECT_EQ(GetFileAttributes(u"FILE.TXT"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes(u"DIR"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(u"ro.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(GetFileAttributes(u".hidden") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(GetFileAttributes(u"none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(u"none\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(PathFileExists(u"Dir"));
    EXPECT_TRUE(PathIsDirectory(u"Dir"));
    EXPECT_FALSE(PathIsDirectory(u"file.txt"));
    EXPECT_FALSE(PathFileExists(u"none"));
    // Mode 0 asks only whether the file exists.
    EXPECT_EQ(_waccess(u"FILE.TXT", 0), 0);
    EXPECT_EQ(_waccess(u"none", 0), -1);

    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesEx(u"file.txt", GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 1u);
    FILETIME early = platform::FileTimeFromUnixSeconds(0), later = platform::FileTimeFromUnixSeconds(1);
    // FILETIME counts 100-nanosecond units from 1601, so the start of 1970 is this offset and not
    // 0.
    EXPECT_EQ(platform::FileTimeToUInt64(early), 116444736000000000ULL);
    EXPECT_EQ(CompareFileTime(&early, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &early), 1);
    // Times before 1970 round down: -150 nanoseconds are -1.5 units and become -2, where plain
    // integer division would give -1.
    FILETIME before1970 = platform::FileTimeFromUnixNanos(-150);
    EXPECT_EQ(platform::FileTimeToUInt64(before1970), 116444736000000000ULL - 2);
    EXPECT_FALSE(SetFileTime(u"none", nullptr, nullptr, &early));
}

TEST_F(FilesTest, OpensFilesThroughTheResolver) {
    MakeFolder("Log");
    FILE* f = _wfopen(u"LOG\\Day.log", u"wb+");
    ASSERT_NE(f, nullptr);
    std::fputs("line", f);
    std::fclose(f);
    EXPECT_EQ(ReadBytes("Log/Day.log"), "line");  // a new file keeps the given case
    // The existing file must be found in another case. Otherwise a second file DAY.LOG would take
    // the "2" and Day.log would still read "line".
    f = _wfopen(u"log\\DAY.LOG", u"a+t");
    ASSERT_NE(f, nullptr);
    std::fputs("2", f);
    std::fclose(f);
    EXPECT_EQ(ReadBytes("Log/Day.log"), "line2");
    // An encoding option and an unknown mode letter both give null, as does a missing folder
    // below.
    EXPECT_EQ(_wfopen(u"log\\day.log", u"w, ccs=UTF-8"), nullptr);
    EXPECT_EQ(_wfopen(u"log\\day.log", u"q"), nullptr);
    EXPECT_EQ(_wfopen(u"none\\x.log", u"r"), nullptr);
}

TEST_F(FilesTest, ARegularFileIsOpenedWithinItsBoundAndNothingElseIs) {
    std::ofstream(Native("file.bin"), std::ios::binary) << std::string(100, 'x');
    std::filesystem::create_symlink(Native("file.bin"), Native("link.bin"));
    // No one writes to this pipe, so an ordinary blocking open for reading would wait for ever;
    // the call has to come back with EINVAL.
    ASSERT_EQ(mkfifo(Native("pipe.bin").c_str(), 0600), 0);
    MakeFolder("folder");
    // The bound is inclusive: the 100-byte file opens with 100 and gives EFBIG with 99. A link is
    // refused even though its target would fit.
    struct Case {
        std::string name;
        uint64_t bound;
        int error;  // 0: opened
    } cases[] = {
        {"file.bin", 100, 0},      {"file.bin", 99, EFBIG}, {"link.bin", 100, ELOOP},
        {"pipe.bin", 100, EINVAL}, {"folder", 100, EINVAL}, {"missing.bin", 100, ENOENT},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by the previous case cannot pass for this one's.
        errno = 0;
        struct stat info {};
        int fd = platform::OpenRegularFile(Native(c.name), c.bound, &info);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << c.name << " " << c.bound;
        if (fd >= 0) {
            EXPECT_EQ(info.st_size, 100);
            close(fd);
        }
        // Filled beforehand to show that a failed read empties the buffer and leaves no old
        // content behind.
        std::string bytes = "left";
        EXPECT_EQ(platform::ReadRegularFileBytes(Native(c.name), c.bound, bytes), c.error == 0) << c.name;
        EXPECT_EQ(bytes, c.error == 0 ? std::string(100, 'x') : std::string()) << c.name;
    }
}

// A skin names the files it reads: each is read whole, straight into a text or a byte vector, when it
// lies inside the folder and within the bound.
TEST_F(FilesTest, AFileInsideItsFolderIsReadWholeWithinItsBound) {
    MakeFolder("skin");
    const std::string large(200000, 'y');  // more than one read
    std::ofstream(Native("skin/small.bin"), std::ios::binary) << std::string(100, 'x');
    std::ofstream(Native("skin/large.bin"), std::ios::binary) << large;
    std::ofstream(Native("skin/empty.bin"), std::ios::binary);
    std::ofstream(Native("outside.bin"), std::ios::binary) << "secret";
    // By its path this link lies inside skin, but it leads to a file outside. It must give EACCES,
    // and the text "secret" must not reach the buffer.
    std::filesystem::create_symlink(Native("outside.bin"), Native("skin/escape.bin"));
    MakeFolder("skin/folder");
    // The bounds sit right at the edge: 200000 bytes pass with a bound of 200000 and fail with
    // 199999, and an empty file is read even with a bound of 0.
    struct Case {
        std::string name;
        uint64_t bound;
        int error;  // 0: read
        std::string content;
    } cases[] = {
        {"small.bin", 100, 0, std::string(100, 'x')},
        {"small.bin", 99, EFBIG, ""},
        {"large.bin", large.size(), 0, large},
        {"large.bin", large.size() - 1, EFBIG, ""},
        {"empty.bin", 0, 0, ""},
        {"escape.bin", 100, EACCES, ""},
        {"folder", 100, EINVAL, ""},
        {"missing.bin", 100, ENOENT, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Native("skin/" + c.name);
        std::string text = "left";
        errno = 0;
        EXPECT_EQ(platform::ReadRegularFileInside(path, Native("skin"), c.bound, text), c.error == 0) << c.name;
        EXPECT_EQ(c.error == 0 ? 0 : errno, c.error) << c.name << " " << c.bound;
        EXPECT_EQ(text, c.content) << c.name << " " << c.bound;
        // The byte vector gets the same checks as the text, again starting with old content that
        // has to go.
        std::vector<BYTE> bytes = {1, 2, 3};
        EXPECT_EQ(platform::ReadRegularFileInside(path, Native("skin"), c.bound, bytes), c.error == 0) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.name << " " << c.bound;
        // The buffer is the file's size: it is not grown (and cleared) by another 64 KB to find the
        // end, which a window of many panels paid for every file it read.
        EXPECT_LT(text.capacity(), c.content.size() + 4096) << c.name;
        // For large.bin the limit is 204096 bytes; one further 64 KB step would make it 265536 and
        // fail.
        EXPECT_LT(bytes.capacity(), c.content.size() + 4096) << c.name;
    }
}
