// Files dropped from another program: the URI lists a display hands over, and the drop reaching the
// window under the point as WM_DROPFILES (through the headless display, as the gtk backend queues it).
#include "platform/DropFiles.h"

#include "tests/platform/WindowTestSupport.h"

using namespace wintest;
namespace hl = platform::headless;

namespace {

TEST(FilesFromUriListTest, TakesLocalFilesOnly) {
    struct {
        const char* label;
        const char* list;
        std::vector<std::u16string> files;
    } cases[] = {
        {"two files, CRLF lines",
         "file:///home/user/a.png\r\nfile:///tmp/b.txt\r\n",
         {u"\\home\\user\\a.png", u"\\tmp\\b.txt"}},
        {"percent-encoded UTF-8 and blanks",
         "file:///home/user/%E5%A0%B1%E5%83%B9%20%231.png\n",
         {u"\\home\\user\\報價 #1.png"}},
        {"localhost in any case, and no authority", "FILE://LocalHost/x\nfile:/y\n", {u"\\x", u"\\y"}},
        {"comments and blank lines", "# dragged\r\n\r\n  file:///z  \r\n", {u"\\z"}},
        {"other hosts and schemes", "file://server/share/a\nhttp://host/b\nsmb://host/c\n", {}},
        {"a null character", "file:///tmp/a%00b\n", {}},
        {"no absolute path", "file:relative\nfile://\n", {}},
        {"a bad escape stays as it is", "file:///tmp/100%zz\n", {u"\\tmp\\100%zz"}},
        {"no final line end", "file:///last", {u"\\last"}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FilesFromUriList(c.list), c.files) << c.label;
}

struct Drop {
    HWND hwnd;
    POINT point;
    BOOL inClient;
    std::vector<std::u16string> files;
};

// Records every WM_DROPFILES `hwnd` receives.
void RecordDrops(HWND hwnd, std::vector<Drop>* drops) {
    Handlers()[hwnd] = [drops](HWND h, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (msg != WM_DROPFILES) return false;
        auto drop = reinterpret_cast<HDROP>(wParam);
        Drop d{h, POINT{}, FALSE, {}};
        d.inClient = DragQueryPoint(drop, &d.point);
        UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char16_t buffer[MAX_PATH];
            DragQueryFile(drop, i, buffer, MAX_PATH);
            d.files.push_back(buffer);
        }
        DragFinish(drop);
        drops->push_back(d);
        *result = 0;
        return true;
    };
}

TEST_F(WindowTest, DroppedFilesGoToTheNearestWindowThatAcceptsThem) {
    HWND top = MakeTop(100, 100, 300, 200);
    HWND child = MakeChild(top, 50, 40, 100, 60);
    HWND other = MakeTop(500, 100, 200, 200);
    std::vector<Drop> drops;
    for (HWND h : {top, child, other}) RecordDrops(h, &drops);
    Pump();
    const std::vector<std::u16string> files{u"\\home\\user\\報價.png", u"\\tmp\\b.txt"};

    // Nothing accepts files yet.
    hl::DropFiles(160, 150, files);
    Pump();
    EXPECT_TRUE(drops.empty());

    // The dialog accepts them: a drop on its control reaches the dialog, at the dialog's client point.
    DragAcceptFiles(top, TRUE);
    hl::DropFiles(160, 150, files);
    Pump();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].hwnd, top);
    EXPECT_EQ(drops[0].point.x, 60);
    EXPECT_EQ(drops[0].point.y, 50);
    EXPECT_TRUE(drops[0].inClient);
    EXPECT_EQ(drops[0].files, files);

    // The control accepting them itself takes them; a window that does not is left alone.
    DragAcceptFiles(child, TRUE);
    hl::DropFiles(160, 150, files);
    hl::DropFiles(550, 150, files);
    Pump();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].hwnd, child);
    EXPECT_EQ(drops[1].point.x, 10);
    EXPECT_EQ(drops[1].point.y, 10);

    // Not while the window is disabled (a modal dialog runs over it), nor where no window is.
    EnableWindow(top, FALSE);
    hl::DropFiles(160, 150, files);
    hl::DropFiles(1000, 900, files);
    Pump();
    EXPECT_EQ(drops.size(), 2u);
}

}  // namespace
