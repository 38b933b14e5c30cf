#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

CString Get(const char16_t* app, const char16_t* key, const char16_t* def, const char16_t* file, DWORD size = 2048) {
    std::u16string buffer(size, u'#');
    DWORD n = GetPrivateProfileString(app, key, def, buffer.data(), size, file);
    return CString(buffer.data(), static_cast<int>(n));
}

// A null-separated list as its strings.
std::vector<std::u16string> Split(const char16_t* buffer, DWORD n) {
    std::vector<std::u16string> items;
    for (DWORD i = 0; i < n;) {
        std::u16string item(buffer + i);
        items.push_back(item);
        i += static_cast<DWORD>(item.size()) + 1;
    }
    return items;
}

const char kSample[] =
    "; settings of the test\r\n"
    "[Settings]\r\n"
    "Name = Value  \r\n"
    "Quoted = \"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "Equals=a=b=c\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "\r\n"
    "[settings]\r\n"
    "Other=hidden\r\n"
    "[Second]\r\n"
    "Key=2\r\n"
    "  [ Spaced Section ]  \r\n"
    "\t k = v \r\n";

}  // namespace

class ProfileTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        WriteBytes("USER/SET/sample.ini", kSample);
    }
    const char16_t* file_ = u"USER\\SET\\SAMPLE.INI";  // found without case, relative to the program folder
};

TEST_F(ProfileTest, ReadsWithWindowsRules) {
    struct Case {
        const char16_t* app;
        const char16_t* key;
        const char16_t* def;
        const char16_t* expected;
    } cases[] = {
        {u"Settings", u"Name", u"d", u"Value"},      // blanks around names and values
        {u"SETTINGS", u"name", u"d", u"Value"},      // names without case
        {u" Settings ", u" Name ", u"d", u"Value"},  // the caller's names lose spaces...
        {u"\tSettings", u"Name", u"d", u"d"},        // ...but not tabs or other blanks
        {u"Settings", u"Name\t", u"d", u"d"},
        {u"Settings", u"\vName", u"d", u"d"},
        {u"Settings", u"Quoted", u"d", u"  spaced  "},  // one pair of quotes removed
        {u"Settings", u"Single", u"d", u"x"},
        {u"Settings", u"Mismatch", u"d", u"\"abc'"},  // unmatched quotes stay
        {u"Settings", u"Empty", u"d", u""},           // present but empty: not the default
        {u"Settings", u"Equals", u"d", u"a=b=c"},     // split at the first "="
        {u"Settings", u"DUP", u"d", u"first"},        // the first of two keys
        {u"Settings", u"NoEquals", u"d", u""},
        {u"Settings", u"Other", u"d", u"d"},       // only the first section is searched
        {u"Settings", u";Commented", u"d", u"d"},  // comments are not keys
        {u"Spaced Section", u"K", u"d", u"v"},
        {u"Second", u"Key", u"d", u"2"},
        {u"Missing", u"Key", u"def  ", u"def"},           // default without trailing spaces
        {u"Settings", u"Missing", u"  d \t", u"  d \t"},  // only spaces go, and only at its end
        {u"Settings", u"Missing", u"d\f ", u"d\f"},
        {u"Settings", u"Missing", nullptr, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.app, c.key, c.def, file_), c.expected)
            << CString(c.app).ToUtf8() << "/" << CString(c.key).ToUtf8();
    }
    // A missing file, or one in a missing folder, gives the default.
    EXPECT_EQ(Get(u"Settings", u"Name", u"dflt ", u"USER\\SET\\none.ini"), u"dflt");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(u"Settings", u"Name", u"dflt", u"NOFOLDER\\x.ini"), u"dflt");
}

TEST_F(ProfileTest, TruncatesWithWindowsReturnValues) {
    char16_t buffer[16];
    struct Case {
        DWORD size;
        DWORD returned;
        const char16_t* text;
    } cases[] = {{6, 5, u"Value"}, {5, 4, u"Valu"}, {3, 2, u"Va"}, {1, 0, u""}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Name", u"", buffer, c.size, file_), c.returned);
        EXPECT_EQ(CString(buffer), c.text);
    }
    // The default truncates the same way.
    EXPECT_EQ(GetPrivateProfileString(u"Nope", u"Name", u"abcdef", buffer, 4, file_), 3u);
    EXPECT_EQ(CString(buffer), u"abc");
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Name", u"", buffer, 0, file_), 0u);

    // Lists: size - 2, ending with two nulls.
    char16_t list[64];
    std::fill(std::begin(list), std::end(list), u'#');
    DWORD n = GetPrivateProfileSectionNames(list, 12, file_);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::u16string(list, 12), std::u16string(u"Settings\0s\0\0", 12));
    n = GetPrivateProfileString(u"Second", nullptr, u"", list, 2, file_);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 0);
}

TEST_F(ProfileTest, ListsSectionsKeysAndLines) {
    char16_t buffer[512];
    DWORD n = GetPrivateProfileSectionNames(buffer, 512, file_);
    EXPECT_EQ(Split(buffer, n), (std::vector<std::u16string>{u"Settings", u"settings", u"Second", u"Spaced Section"}));
    EXPECT_EQ(buffer[n], 0);

    n = GetPrivateProfileString(u"settings", nullptr, u"", buffer, 512, file_);
    EXPECT_EQ(Split(buffer, n), (std::vector<std::u16string>{u"Name", u"Quoted", u"Single", u"Mismatch", u"Empty",
                                                             u"Equals", u"Dup", u"dup", u"NoEquals"}));
    n = GetPrivateProfileSection(u"SETTINGS", buffer, 512, file_);
    std::vector<std::u16string> lines = Split(buffer, n);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], u"Name=Value");
    EXPECT_EQ(lines[1], u"Quoted=\"  spaced  \"");
    EXPECT_EQ(lines[8], u"NoEquals");

    // Missing section or file: an empty list.
    buffer[0] = buffer[1] = u'#';
    EXPECT_EQ(GetPrivateProfileSection(u"Missing", buffer, 512, file_), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, 512, u"none.ini"), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
}

TEST_F(ProfileTest, ReadsIntegers) {
    WriteBytes("int.ini", "[N]\r\na=42\r\nb=-7\r\nc=0x1F\r\nd=12abc\r\ne=abc\r\nf=\r\ng=\"5\"\r\nh= +3 \r\n");
    struct Case {
        const char16_t* key;
        UINT expected;
    } cases[] = {{u"a", 42},      {u"b", static_cast<UINT>(-7)},
                 {u"c", 31},      {u"d", 12},
                 {u"e", 0},       {u"f", 99},
                 {u"g", 5},       {u"h", 3},
                 {u"missing", 99}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileInt(u"N", c.key, 99, u"int.ini"), c.expected) << CString(c.key).ToUtf8();
    }
    EXPECT_EQ(GetPrivateProfileInt(u"N", u"a", -1, u"none.ini"), static_cast<UINT>(-1));
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
    // Update keeps the key's spelling and place; a new key goes after the section's last line,
    // before the blank line that separates it from the next section.
    ASSERT_TRUE(WritePrivateProfileString(u"SETTINGS", u"NAME", u"New", file_));
    ASSERT_TRUE(WritePrivateProfileString(u"settings", u"Added", u"1", file_));
    ASSERT_TRUE(WritePrivateProfileString(u"Second", u"Key", nullptr, file_));           // delete a key
    ASSERT_TRUE(WritePrivateProfileString(u"Spaced Section", nullptr, nullptr, file_));  // delete a section
    ASSERT_TRUE(WritePrivateProfileString(u"Third", u"k", u"3", file_));
    EXPECT_EQ(ReadBytes("USER/SET/sample.ini"),
              "; settings of the test\r\n"
              "[Settings]\r\n"
              "Name=New\r\n"
              "Quoted = \"  spaced  \"\r\n"
              "Single='x'\r\n"
              "Mismatch=\"abc'\r\n"
              "Empty=\r\n"
              "Equals=a=b=c\r\n"
              "Dup=first\r\n"
              "dup=second\r\n"
              "NoEquals\r\n"
              ";Commented=1\r\n"
              "Added=1\r\n"
              "\r\n"
              "[settings]\r\n"
              "Other=hidden\r\n"
              "[Second]\r\n"
              "[Third]\r\n"
              "k=3\r\n");
    EXPECT_EQ(Get(u"Settings", u"Name", u"", file_), u"New");
    EXPECT_EQ(Get(u"Second", u"Key", u"gone", file_), u"gone");
}

TEST_F(ProfileTest, WriteRulesTable) {
    struct Case {
        const char* name;
        std::string before;  // empty: the file does not exist
        const char16_t* app;
        const char16_t* key;
        const char16_t* value;
        BOOL result;
        DWORD error;
        std::string after;  // empty: the file does not exist afterwards
    } cases[] = {
        {"creates the file", "", u"S", u"k", u"v", TRUE, ERROR_SUCCESS, "[S]\r\nk=v\r\n"},
        {"value written as given", "", u"S", u"k", u" a = b ", TRUE, ERROR_SUCCESS, "[S]\r\nk= a = b \r\n"},
        {"deleting in a missing file creates nothing", "", u"S", u"k", nullptr, TRUE, ERROR_SUCCESS, ""},
        {"delete the first of two equal keys", "[S]\nk=1\nK=2\n", u"S", u"k", nullptr, TRUE, ERROR_SUCCESS, "[S]\r\n"},
        {"LF file rewritten with CRLF", "[S]\nk=1\n[T]\nx=2", u"T", u"y", u"3", TRUE, ERROR_SUCCESS,
         "[S]\r\nk=1\r\n[T]\r\nx=2\r\ny=3\r\n"},
        {"section deleted with its keys", "[S]\r\na=1\r\n[T]\r\nb=2\r\n[s]\r\nc=3\r\n", u"s", nullptr, nullptr, TRUE,
         ERROR_SUCCESS, "[T]\r\nb=2\r\n"},
        {"an equal value leaves the file alone", "[S]\nk=v", u"S", u"k", u"v", TRUE, ERROR_SUCCESS, "[S]\nk=v"},
        {"line break in a value refused", "[S]\r\nk=v\r\n", u"S", u"k", u"a\r\n[X]\r\ny=1", FALSE,
         ERROR_INVALID_PARAMETER, "[S]\r\nk=v\r\n"},
        {"line break in a key refused", "[S]\r\nk=v\r\n", u"S", u"k\nz", u"1", FALSE, ERROR_INVALID_PARAMETER,
         "[S]\r\nk=v\r\n"},
        {"null section refused", "[S]\r\nk=v\r\n", nullptr, u"k", u"1", FALSE, ERROR_INVALID_PARAMETER,
         "[S]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Native("w.ini"));
        if (!c.before.empty()) WriteBytes("w.ini", c.before);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WritePrivateProfileString(c.app, c.key, c.value, u"w.ini"), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(Exists("w.ini") ? ReadBytes("w.ini") : std::string(), c.after) << c.name;
    }
}

TEST_F(ProfileTest, WriteNeverCreatesTheFolderAndRespectsReadOnlyFiles) {
    EXPECT_FALSE(WritePrivateProfileString(u"S", u"k", u"v", u"NEWFOLDER\\new.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(Exists("NEWFOLDER"));

    WriteBytes("ro.ini", "[S]\r\nk=1\r\n");
    chmod(Native("ro.ini").c_str(), 0444);
    if (access(Native("ro.ini").c_str(), W_OK) != 0) {  // root may write anything
        EXPECT_FALSE(WritePrivateProfileString(u"S", u"k", u"2", u"ro.ini"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(ReadBytes("ro.ini"), "[S]\r\nk=1\r\n");
    }
    // A rewrite keeps the file's permissions and leaves no temporary behind.
    WriteBytes("mode.ini", "[S]\r\nk=1\r\n");
    chmod(Native("mode.ini").c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"k", u"2", u"mode.ini"));
    struct stat st;
    ASSERT_EQ(stat(Native("mode.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(Exists(".mode.ini.tmp"));
}

// A file that holds a credential is the owner's alone however it is written: made new, rewritten over
// a file others could read, or written with nothing to change; the usual writes keep what it has.
TEST_F(ProfileTest, AnOwnerOnlyFileIs0600WhetherMadeRewrittenOrUnchanged) {
    auto mode = [this](const char* name) {
        struct stat st {};
        EXPECT_EQ(stat(Native(name).c_str(), &st), 0) << name;
        return st.st_mode & 0777;
    };
    const mode_t before = umask(022);
    using platform::FileAccess;
    using platform::ProfileEncoding;
    ASSERT_TRUE(
        platform::WriteProfileString(u"secret.ini", u"S", u"k", u"1", ProfileEncoding::Ansi, FileAccess::OwnerOnly));
    EXPECT_EQ(mode("secret.ini"), 0600u);
    // The program's usual writes keep the mode it has.
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"other", u"x", u"secret.ini"));
    EXPECT_EQ(mode("secret.ini"), 0600u);

    struct Case {
        const char* what;
        const char16_t* value;  // null removes the key
    } cases[] = {{"a changed value", u"2"}, {"the same value", u"1"}, {"a removed key", nullptr}};
    for (const Case& c : cases) {
        WriteBytes("shared.ini", "[S]\r\nk=1\r\n");
        chmod(Native("shared.ini").c_str(), 0644);
        ASSERT_TRUE(platform::WriteProfileString(u"shared.ini", u"S", u"k", c.value, ProfileEncoding::Ansi,
                                                 FileAccess::OwnerOnly))
            << c.what;
        EXPECT_EQ(mode("shared.ini"), 0600u) << c.what;
        EXPECT_FALSE(Exists(".shared.ini.tmp")) << c.what;
    }
    // Without it a new file gets the usual mode.
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"k", u"1", u"plain.ini"));
    EXPECT_EQ(mode("plain.ini"), 0644u);
    umask(before);
}

TEST_F(ProfileTest, WritesWholeSections) {
    WriteBytes("sec.ini", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(WritePrivateProfileSection(u"a", u"p=1\0q = 2\0", u"sec.ini"));
    ASSERT_TRUE(WritePrivateProfileSection(u"C", u"r=4\0", u"sec.ini"));
    EXPECT_EQ(ReadBytes("sec.ini"), "[A]\r\np=1\r\nq = 2\r\n\r\n[B]\r\nz=3\r\n[C]\r\nr=4\r\n");
    ASSERT_TRUE(WritePrivateProfileSection(u"B", nullptr, u"sec.ini"));
    ASSERT_TRUE(WritePrivateProfileSection(u"C", u"\0", u"sec.ini"));
    EXPECT_EQ(ReadBytes("sec.ini"), "[A]\r\np=1\r\nq = 2\r\n\r\n[C]\r\n");
    EXPECT_FALSE(WritePrivateProfileSection(u"A", u"p=1\r\n[X]\0", u"sec.ini"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Several keys of a section in one write: each set or deleted as a single write would, the file read
// and replaced once; a bad name or value refuses the whole write.
TEST_F(ProfileTest, WritesSeveralKeysAtOnce) {
    WriteBytes("keys.ini", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    const platform::ProfileKeyValue values[] = {{u"X", u"10"}, {u"y", nullptr}, {u"new", u"n"}, {u"gone", nullptr}};
    ASSERT_TRUE(platform::WriteProfileStrings(u"keys.ini", u"a", values));
    EXPECT_EQ(ReadBytes("keys.ini"), "[A]\r\nx=10\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n");

    const platform::ProfileKeyValue newSection[] = {{u"p", u"1"}, {u"q", u"2"}};
    ASSERT_TRUE(platform::WriteProfileStrings(u"keys.ini", u"C", newSection));
    EXPECT_EQ(ReadBytes("keys.ini"), "[A]\r\nx=10\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n[C]\r\np=1\r\nq=2\r\n");

    const platform::ProfileKeyValue refused[][2] = {
        {{u"p", u"9"}, {u"q", u"a\r\n[X]"}},
        {{u"p", u"9"}, {nullptr, u"1"}},
        {{u"p", u"9"}, {u"q\n", u"1"}},
    };
    for (const auto& bad : refused) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(platform::WriteProfileStrings(u"keys.ini", u"C", bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(platform::WriteProfileStrings(u"keys.ini", nullptr, newSection));
    EXPECT_EQ(ReadBytes("keys.ini"), "[A]\r\nx=10\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n[C]\r\np=1\r\nq=2\r\n");

    // Values already in place leave the file as it is; a missing file is made only for a value set.
    const platform::ProfileKeyValue deletions[] = {{u"k", nullptr}};
    ASSERT_TRUE(platform::WriteProfileStrings(u"none.ini", u"S", deletions));
    EXPECT_FALSE(Exists("none.ini"));
    WriteBytes("same.ini", "[S]\nk=v");
    const platform::ProfileKeyValue same[] = {{u"k", u"v"}, {u"other", nullptr}};
    ASSERT_TRUE(platform::WriteProfileStrings(u"same.ini", u"S", same));
    EXPECT_EQ(ReadBytes("same.ini"), "[S]\nk=v");
}

TEST_F(ProfileTest, Big5Utf16AndUtf8Files) {
    // "功" and "許" have a backslash as trail byte, "也" a "]" and "久" a "[": the text is
    // decoded before it is parsed, so they cannot end a section name or start one.
    std::string big5 = WideToMultiByte(u"[登入也]\r\n帳號=測試功\r\n許久=值]\r\n", CP_BIG5);
    WriteBytes("big5.ini", big5);
    EXPECT_EQ(Get(u"登入也", u"帳號", u"", u"big5.ini"), u"測試功");
    EXPECT_EQ(Get(u"登入也", u"許久", u"", u"big5.ini"), u"值]");
    ASSERT_TRUE(WritePrivateProfileString(u"登入也", u"名稱", u"雲杉七星", u"big5.ini"));
    EXPECT_EQ(ReadBytes("big5.ini"),
              WideToMultiByte(u"[登入也]\r\n帳號=測試功\r\n許久=值]\r\n名稱=雲杉七星\r\n", CP_BIG5));
    // As on Windows, an ANSI file cannot hold what Big5 lacks: it becomes "?".
    ASSERT_TRUE(WritePrivateProfileString(u"登入也", u"簡體", u"台湾", u"big5.ini"));
    EXPECT_EQ(Get(u"登入也", u"簡體", u"", u"big5.ini"), u"台?");

    WriteBytes("wide.ini", Utf16File(u"[設定]\r\n路徑=台湾😀\r\n"));
    EXPECT_EQ(Get(u"設定", u"路徑", u"", u"wide.ini"), u"台湾😀");
    ASSERT_TRUE(WritePrivateProfileString(u"設定", u"新", u"简体", u"wide.ini"));
    EXPECT_EQ(ReadBytes("wide.ini"), Utf16File(u"[設定]\r\n路徑=台湾😀\r\n新=简体\r\n"));

    WriteBytes("utf8.ini", "\xEF\xBB\xBF[設定]\nA=台湾\n");
    EXPECT_EQ(Get(u"設定", u"a", u"", u"utf8.ini"), u"台湾");
    ASSERT_TRUE(WritePrivateProfileString(u"設定", u"B", u"简", u"utf8.ini"));
    EXPECT_EQ(ReadBytes("utf8.ini"), "\xEF\xBB\xBF[設定]\r\nA=台湾\r\nB=简\r\n");

    // A new file can be asked for in UTF-16.
    ASSERT_TRUE(platform::WriteProfileString(u"new16.ini", u"S", u"k", u"简", platform::ProfileEncoding::Utf16Le));
    EXPECT_EQ(ReadBytes("new16.ini"), Utf16File(u"[S]\r\nk=简\r\n"));
}

TEST_F(ProfileTest, ValueHelpers) {
    EXPECT_EQ(platform::ReadProfileValue(file_, u"settings", u"quoted"), u"  spaced  ");
    EXPECT_EQ(platform::ReadProfileValue(file_, u"settings", u"nokey"), std::nullopt);
    auto section = platform::ReadProfileSection(file_, u"Second");
    ASSERT_TRUE(section);
    ASSERT_EQ(section->size(), 1u);
    EXPECT_EQ((*section)[0].first, u"Key");
    EXPECT_EQ(platform::ReadProfileSection(file_, u"Nope"), std::nullopt);
    EXPECT_EQ(platform::ReadProfileSectionNames(file_).size(), 4u);
}

TEST_F(ProfileTest, EightThreadsLoseNoWrite) {
    constexpr int kThreads = 8, kKeys = 25;
    WriteBytes("shared.ini", "[Sentinel]\r\nalive=yes\r\n");
    std::atomic<bool> done{false};
    std::atomic<int> readerMisses{0};
    // A reader beside the writers must always see a whole file.
    std::thread reader([&] {
        while (!done) {
            if (Get(u"Sentinel", u"alive", u"missing", u"shared.ini") != u"yes") ++readerMisses;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kKeys; ++i) {
                CString key, value;
                key.Format(u"t%d_k%d", t, i);
                value.Format(u"%d", t * 1000 + i);
                EXPECT_TRUE(WritePrivateProfileString(u"Data", key, value, u"shared.ini"));
            }
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(readerMisses, 0);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeys; ++i) {
            CString key;
            key.Format(u"t%d_k%d", t, i);
            EXPECT_EQ(GetPrivateProfileInt(u"Data", key, -1, u"shared.ini"), static_cast<UINT>(t * 1000 + i));
        }
    }
}
