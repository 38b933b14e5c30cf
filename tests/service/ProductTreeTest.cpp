// Product trees against the local service (both transports), the clean-up of trees that are no
// longer listed, and the missing-tree check.
#include "service/ProductTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "tests/service/UpdateTestSupport.h"

namespace {

using updatetest::Transport;

using updatetest::ListCase;
using updatetest::ListState;

// Copies the list out inside the read callback, so that the comparison later works on its own data
// and not on the shared records. Only file name and version of each tree are kept.
ListState TreeListState() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) {
        ListState state{r.trees.ver, r.trees.path, {}};
        for (const auto& tree : r.trees.list) state.entries.emplace_back(tree.fileName, tree.ver);
        return state;
    });
}

// Makes a file that not even the superuser can delete (the immutable attribute), for as long as the
// object lives. False when the file system does not offer it.
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { on_ = SetFlag(true); }
    // A file left immutable could not be deleted when the test folder is cleaned up. The flag is
    // taken back only if this object managed to set it.
    ~ImmutableFile() {
        if (on_) SetFlag(false);
    }
    bool on() const { return on_; }

private:
    // Reads the current attributes and changes the one bit, because the set call writes the whole
    // word and would otherwise drop the others. A read-only descriptor is enough for both calls.
    // On Linux setting the bit also needs a special capability, so false can mean a missing
    // privilege as well as an unsuitable file system.
    bool SetFlag(bool immutable) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    bool on_ = false;
};

class ProductTreeTest : public updatetest::UpdateTest {
protected:
    static void ListTrees(std::vector<CString> names) {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& r) {
            r.trees.list.RemoveAll();
            for (const CString& name : names) r.trees.list.Add(ZRN::AATreeList::AATreeInfo{u"", u"", u"", u"1", name});
        });
    }
    void WriteTree(const std::string& name) const { WriteBytes("DAT/TREE/" + name, "tree " + name); }
};

// Runs one table of answers through both transports. HttpGetTree reports only a code, so error is
// filled on the queued path alone, which also needs polling while it waits.
TEST_F(ProductTreeTest, TransportByAnswer) {
    updatetest::ListOperation operation;
    operation.fetch = [this](Transport transport, CString& code, CString& error) {
        if (transport == Transport::kHttps) return HttpGetTree(code);
        return RunWithPolls([&] { return TCPZRNGetAATree(code, error); });
    };
    operation.httpsFixture = "getTree.json";
    operation.api = 207;
    operation.version = 2;
    operation.preload = [] {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
            r.trees.ver = u"old";
            r.trees.path = u"/old/";
            r.trees.list.Add(ZRN::AATreeList::AATreeInfo{u"1", u"f", u"t", u"1", u"stale.tree"});
        });
    };
    operation.read = TreeListState;
    operation.section = u"AATreeVerInfo";
    operation.versionKey = u"AATreetimestamp";

    // Has to match what preload stores; the rows that expect it show that an answer left the
    // earlier records untouched.
    const ListState old{u"old", u"/old/", {{u"stale.tree", u"1"}}};
    // An answer replaces the records as a whole or not at all: without a path even code 00000 with
    // a new ver changes nothing. Code 80009 is a success that keeps the old list, whereas 00000
    // without a list is a success that empties it. In the first row the null entry is skipped and
    // b.tree, which has no ver, gets an empty version.
    const std::vector<ListCase> cases = {
        {"full list",
         R"({"code":"00000","ver":"20240301","path":"/tree/","list":[{"treeID":"7","func":"F","type":"T","ver":"3",)"
         R"("fileName":"a.tree"},null,{"fileName":"b.tree"}]})",
         false,
         true,
         true,
         u"00000",
         u"",
         {u"20240301", u"/tree/", {{u"a.tree", u"3"}, {u"b.tree", u""}}}},
        {"no list", R"({"code":"00000","ver":"2","path":"/t/"})", false, true, true, u"00000", u"", {u"2", u"/t/", {}}},
        {"no path is refused whole", R"({"code":"00000","ver":"5"})", false, false, false, u"00000", u"0", old},
        {"nothing new", R"({"code":"80009"})", false, true, true, u"80009", u"", old},
        {"refused", R"({"code":"90002"})", false, false, false, u"90002", u"0", old},
        {"no code", R"({"ver":"9","path":"/p/","list":[]})", false, true, false, u"", u"0", old},
        {"not JSON", "", false, false, false, u"", u"0", old},
        {"transport failure", R"({"code":"00000","ver":"9","path":"/p/"})", true, false, false, u"", u"1", old},
    };
    RunListTable(operation, cases);
}

// Before a timestamp is stored the request sends fourteen zeros as tree_ver; afterwards it sends
// the stored value. The scripted 80009 brings no new list, so the value set by the test is still
// there for the queued request.
TEST_F(ProductTreeTest, RequestBodiesCarryTheStoredTreeVersion) {
    Service().SetHttpsAnswer("getTree.json", R"({"code":"80009"})");
    Service().SetZrnAnswer(207, 2, R"({"code":"80009"})");
    CString code;
    CString error;
    ASSERT_TRUE(HttpGetTree(code));
    ASSERT_TRUE(SetAATreeTimestamp(u"20240301000000"));
    ASSERT_TRUE(HttpGetTree(code));
    const std::vector<std::string> bodies = Service().HttpsBodies("/v1/getTree");
    ASSERT_EQ(bodies.size(), 2u);
    const std::string mac = updatetest::kMacUtf8;
    const std::string prefix = R"({"pid":"PLNX","app_key":"com.vornel.plnx.test","app_ver":"39","platform":"WINDOWS",)"
                               R"("device":"PC","hid":")" +
                               mac + R"(","uid":")" + mac + R"(","tree_ver":")";
    EXPECT_EQ(bodies[0], prefix + R"(00000000000000"})");
    EXPECT_EQ(bodies[1], prefix + R"(20240301000000"})");

    for (Transport transport : updatetest::Transports()) {
        if (transport != Transport::kQueued) continue;
        ASSERT_TRUE(RunWithPolls([&] { return TCPZRNGetAATree(code, error); }));
        const std::vector<std::string> queued = Service().ZrnBodies(207);
        ASSERT_EQ(queued.size(), 1u);
        // The queued body ends with a time that differs from run to run, so it is compared by
        // template and not as a fixed text.
        updatetest::ExpectTemplateWithTime(queued[0], prefix + R"(20240301000000","t":")");
    }
}

TEST_F(ProductTreeTest, RemoveStaleTreeFiles) {
    struct Case {
        const char* name;
        std::vector<CString> listed;
        std::vector<std::string> files;    // made in DAT\TREE, each with a recorded version
        std::vector<std::string> folders;  // made in DAT\TREE
        std::vector<std::string> remaining;
        std::vector<std::string> emptiedKeys;  // [AATreeVerInfo] keys that end empty; the others keep "1"
    };
    // Case decides by what else is there: A.tree alone passes for the listed a.tree, but beside an
    // exact a.tree it is surplus and goes, while the version stays readable under both names. An
    // empty list deletes nothing, so a list that was never loaded cannot wipe the folder.
    // notes.txt is unlisted too, yet keeps file and version because it is no tree.
    const std::vector<Case> cases = {
        {"listed stays, unlisted goes",
         {u"a.tree"},
         {"a.tree", "b.tree", "notes.txt"},
         {},
         {"a.tree", "notes.txt"},
         {"b.tree"}},
        {"empty list deletes nothing", {}, {"a.tree", "b.tree"}, {}, {"a.tree", "b.tree"}, {}},
        {"case variant beside the listed file goes, the listed key stays",
         {u"a.tree"},
         {"a.tree", "A.tree"},
         {},
         {"a.tree"},
         {}},
        {"case variant alone is the listed tree", {u"a.tree"}, {"A.tree"}, {}, {"A.tree"}, {}},
        {"a folder named like a tree stays", {u"a.tree"}, {"a.tree"}, {"c.tree"}, {"a.tree", "c.tree"}, {}},
        {"upper-case extension is a tree too", {u"a.tree"}, {"a.tree", "d.TREE"}, {}, {"a.tree"}, {"d.TREE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and recorded versions would carry over into the next row, so both the folder and
        // the note file start afresh.
        std::filesystem::remove_all(Native("DAT"));
        std::filesystem::remove(Native("USER/UPDATE/UpdateNote.ini"));
        MakeFolder("DAT/TREE");
        for (const std::string& file : c.files) {
            WriteTree(file);
            ASSERT_TRUE(SetAATreeVersion(CString::FromUtf8(file), u"1"));
        }
        for (const std::string& folder : c.folders) MakeFolder("DAT/TREE/" + folder);
        ListTrees(c.listed);

        RemoveStaleTreeFiles();

        std::vector<std::string> remaining;
        for (const auto& entry : std::filesystem::directory_iterator(Native("DAT/TREE"))) {
            remaining.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so both sides are sorted before they are
        // compared.
        std::sort(remaining.begin(), remaining.end());
        std::vector<std::string> expected = c.remaining;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(remaining, expected);
        for (const std::string& file : c.files) {
            const bool emptied = std::find(c.emptiedKeys.begin(), c.emptiedKeys.end(), file) != c.emptiedKeys.end();
            EXPECT_EQ(Note(u"AATreeVerInfo", CString::FromUtf8(file)), CString(emptied ? u"" : u"1")) << file;
        }
    }
}

TEST_F(ProductTreeTest, UndeletableTreeStillLosesItsVersion) {
    WriteTree("a.tree");
    WriteTree("b.tree");
    ASSERT_TRUE(SetAATreeVersion(u"b.tree", u"4"));
    ListTrees({u"a.tree"});
    {
        // The inner block ends the lock before the later checks and the clean-up of the test. The
        // skip covers machines where the flag cannot be set, since there the file would simply be
        // deleted.
        ImmutableFile locked(Native("DAT/TREE/b.tree"));
        if (!locked.on()) GTEST_SKIP() << "the file system cannot make a file undeletable";
        RemoveStaleTreeFiles();
        EXPECT_TRUE(Exists("DAT/TREE/b.tree"));
    }
    EXPECT_TRUE(log_.Contains("[Update]The stale tree b.tree cannot be deleted (error "));
    // The version is emptied although the file is still on disk, so a failed deletion does not
    // keep the record alive.
    EXPECT_EQ(Note(u"AATreeVerInfo", u"b.tree"), CString(u""));
    EXPECT_TRUE(Exists("DAT/TREE/a.tree"));
}

TEST_F(ProductTreeTest, FindMissingTreeFile) {
    WriteTree("present.tree");
    WriteTree("sub/inner.tree");
    MakeFolder("DAT/TREE/folder.tree");
    const CString folder = TreeFolderPath();
    struct Case {
        const char* name;
        std::vector<NoteVersionPair> pairs;
        int expected;  // index of the pair found, -1 for the end
    };
    // In the first row index 0 has no .tree ending and index 1 has no version, so index 2 is the
    // first pair that counts. The ending is compared with case, unlike in RemoveStaleTreeFiles,
    // where d.TREE is a tree; the rest of the name finds its file without case. A folder of that
    // name does not count as present, nor does a path that leads out of the tree folder.
    const std::vector<Case> cases = {
        {"the first missing tree with a version", {{u"AATreetimestamp", u"1"}, {u"x.tree", u""}, {u"y.tree", u"2"}}, 2},
        {"all present", {{u"AATreetimestamp", u"1"}, {u"present.tree", u"2"}, {u"sub\\inner.tree", u"3"}}, -1},
        {"without .tree nothing is looked for", {{u"missing.dat", u"1"}}, -1},
        {"the case of .tree counts", {{u"missing.TREE", u"1"}}, -1},
        {"a file name without case finds the file", {{u"PRESENT.tree", u"1"}}, -1},
        {"a folder is no tree", {{u"folder.tree", u"1"}}, 0},
        {"a name outside the folder is missing", {{u"present.tree", u"1"}, {u"..\\..\\present.tree", u"1"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = FindMissingTreeFile(c.pairs.begin(), c.pairs.end(), folder);
        EXPECT_EQ(found == c.pairs.end() ? -1 : static_cast<int>(found - c.pairs.begin()), c.expected);
    }
}

TEST_F(ProductTreeTest, LoadAATreeVersionsReadsTheWholeSection) {
    std::string section = "[AATreeVerInfo]\r\nAATreetimestamp=20240301\r\nno equals sign\r\n";
    // 200 lines of up to 29 characters make about 5,700, so a reader with a small fixed buffer
    // would lose the end of the section.
    for (int i = 0; i < 200; ++i) {
        section += "tree" + std::to_string(i) + ".tree=2024030100000" + std::to_string(i % 10) + "\r\n";
    }
    // The value itself contains an equals sign: the line is split at the first one, giving
    // last.tree and a=b.
    section += "last.tree=a=b\r\n[Other]\r\nx.tree=1\r\n";
    WriteBytes("USER/UPDATE/UpdateNote.ini", section);

    // This pair must be gone afterwards, which shows that loading replaces the contents instead of
    // appending.
    std::vector<NoteVersionPair> pairs = {{u"left", u"over"}};
    LoadAATreeVersions(pairs);
    // The line without "=" is left out; the lines of the next section are not read.
    ASSERT_EQ(pairs.size(), 202u);
    EXPECT_EQ(pairs[0], NoteVersionPair(u"AATreetimestamp", u"20240301"));
    EXPECT_EQ(pairs[1], NoteVersionPair(u"tree0.tree", u"20240301000000"));
    // The timestamp takes index 0, so tree199 sits at 200; its last digit is 199 % 10 = 9.
    EXPECT_EQ(pairs[200], NoteVersionPair(u"tree199.tree", u"20240301000009"));
    EXPECT_EQ(pairs[201], NoteVersionPair(u"last.tree", u"a=b"));
}

}  // namespace
