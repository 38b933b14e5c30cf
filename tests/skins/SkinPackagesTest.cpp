// The packed default skins as the program opens them: the staged ".ui" packages read by the DirectUI
// runtime, their resource lists, the dialogs the shell opens with the controls it looks up, and every
// picture and text key the dialogs use.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dui/core/DuiSystem.h"
#include "dui/core/DuiXml.h"
#include "modules/PluginInterface.h"
#include "platform/GdiPlus.h"
#include "tests/dui/core/SkinTestSupport.h"

namespace {

std::filesystem::path Staged(const std::string& relative) { return std::filesystem::path(QV_STAGE_DIR) / relative; }

// Each skin dialog the shell opens and the controls it looks up in it.
struct DialogCase {
    const char16_t* key;
    std::vector<CString> controls;
};

struct PackageCase {
    const char* file;  // under SYS/SET
    std::vector<DialogCase> dialogs;
};

std::vector<CString> MessageBoxControls() {
    std::vector<CString> names = {u"msgbox.title", u"msgbox.text", u"msgbox.icon"};
    for (int n = 0; n <= 9; ++n) names.push_back(CString(u"msgbox.type.") + CString(std::to_string(n).c_str()));
    return names;
}

std::vector<CString> NoteLines(std::vector<CString> names) {
    for (int n = 1; n <= 7; ++n) names.push_back(CString(u"PatchNote.Line") + CString(std::to_string(n).c_str()));
    return names;
}

// The main window's controls in every layout: the system bar's buttons, the skin chooser's button, the
// status bar's buttons; `more` the layout's own.
std::vector<CString> MainWindowControls(std::vector<CString> more) {
    for (const char16_t* name :
         {u"systembar_news", u"systembar_member", u"systembar_reload", u"systembar_help", u"systembar_youtube",
          u"button.skin", u"button.menu", u"statusbar_btn_active", u"statusbar_btn_order"}) {
        more.push_back(name);
    }
    return more;
}

const std::vector<PackageCase>& Packages() {
    static const std::vector<PackageCase> packages = {
        {"Patch.ui",
         {{u"dlg_msgbox", MessageBoxControls()},
          {u"dlg_patch", NoteLines({u"Patch.btn.close"})},
          {u"dlg_msgbox_update_exe", {u"msgbox.title", u"msgbox.text", u"button.yes"}},
          {u"dlg_CloseWindow", {u"button.ok", u"button.cancel"}}}},
        {"QV.ui",
         {{u"dlg_msgbox", MessageBoxControls()},
          {u"dlg_license", {u"license.note", u"license.ok", u"license.exit"}},
          {u"dlg_login", {u"Login.btn.Login", u"Login.text.count", u"Login.text.connErr"}},
          {u"dlg_billborad", NoteLines({})},
          {u"dlg_main", MainWindowControls({u"toolbar.split.custom", u"toolbar.split.save", u"toolbar.split.reset",
                                            u"order.main.close", u"order_bar.view", u"button.max"})},
          {u"dlg_main_single_line",
           MainWindowControls({u"dlg.split.btn", u"order.main.close", u"order_bar.view", u"button.max"})},
          {u"dlg_main_lite", MainWindowControls({u"dlg.mode.btn", u"button.max.lite", u"layout_lite"})},
          // What the main window and its toolbar open by name.
          {u"dlg_news", {u"news.list", u"news.article", u"news.status", u"button.close"}},
          {u"dlg_saveCustomView",
           {u"custom.list", u"custom.edit.name", u"custom.status", u"custom.btn.save", u"button.cancel"}},
          {u"dlg_loadCustomView", {u"custom.list", u"custom.empty", u"custom.btn.load", u"button.cancel"}},
          {u"dlg_ErrMsgBox", {u"button.ok", u"button.cancel"}},
          {u"dlg_notifymsg", {u"notify.title", u"notify.text", u"button.close"}},
          {u"dlg_CloseWindow", {u"button.ok", u"button.cancel"}},
          {u"win_stock_order", {u"order.view", u"button.close"}}}},
    };
    return packages;
}

class SkinPackagesTest : public SkinTest {
protected:
    // Copies the staged package into the test's program folder and opens it as the program does.
    DuiSystem* Open(const std::string& file) {
        const std::filesystem::path source = Staged("SYS/SET/" + file);
        EXPECT_TRUE(std::filesystem::exists(source)) << source;
        MakeFolder("SYS/SET");
        std::filesystem::copy_file(source, Native("SYS/SET/" + file));
        return &DuiSystem::Start(nullptr, &callback_, 0, CString(u".\\SYS\\SET\\") + CString(file.c_str()), 1116, 102,
                                 CString());
    }
    RecordingLoadCallback callback_;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items(1);
    for (char c : text) {
        if (c == separator) {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return items;
}

// Every element below `node`, depth first.
void ForEachElement(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn) {
    for (DuiXmlNode child = node.FirstChild(); child.IsValid(); child = child.NextSiblingAny()) {
        fn(child);
        ForEachElement(child, fn);
    }
}

// The picture of an image key of the package, decoded; null (with the test failed) when it is not there
// or does not decode.
std::unique_ptr<Gdiplus::Bitmap> Picture(DuiSystem* system, const CString& key) {
    const CString file = system->GetSkin(key);
    std::unique_ptr<BYTE[]> bytes;
    DWORD size = 0;
    if (!system->LoadFileData(file, bytes, size)) {
        ADD_FAILURE() << "no picture " << key.ToUtf8() << " (" << file.ToUtf8() << ")";
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromMemory(bytes.get(), size));
    if (!image || image->GetLastStatus() != Gdiplus::Ok) {
        ADD_FAILURE() << "the picture " << key.ToUtf8() << " does not decode";
        return nullptr;
    }
    return image;
}

TEST_F(SkinPackagesTest, DialogsHoldTheControlsTheShellLooksUp) {
    for (const PackageCase& package : Packages()) {
        SCOPED_TRACE(package.file);
        DuiSystem* system = Open(package.file);
        EXPECT_EQ(system->GetString(u"APP_NAME"), u"雲杉七星");
        for (const DialogCase& dialog : package.dialogs) {
            SCOPED_TRACE(CString(dialog.key).ToUtf8());
            ASSERT_FALSE(system->GetXmlFile(dialog.key).IsEmpty());
            DuiXmlDocument doc;
            ASSERT_TRUE(system->LoadXmlFile(doc, dialog.key));
            DuiXmlNode root = doc.Child(u"dlg");
            ASSERT_TRUE(root.IsValid());
            EXPECT_TRUE(root.Child(u"body").IsValid());
            std::set<CString> names;
            ForEachElement(root, [&](DuiXmlNode node) { names.insert(node.Attribute(u"name").Value()); });
            for (const CString& control : dialog.controls) EXPECT_TRUE(names.count(control)) << control.ToUtf8();
        }
        DuiSystem::Release();
    }
}

// Each of the ten box types shows a group with at least one standard button, which ends the box.
TEST_F(SkinPackagesTest, EveryMessageBoxGroupCanBeAnswered) {
    DuiSystem* system = Open("Patch.ui");
    DuiXmlDocument doc;
    ASSERT_TRUE(system->LoadXmlFile(doc, u"dlg_msgbox"));
    const std::set<CString> standardButtons = {u"button.ok", u"button.cancel", u"button.yes", u"button.no"};
    int groups = 0;
    ForEachElement(doc.Child(u"dlg"), [&](DuiXmlNode node) {
        if (node.Attribute(u"name").Value().Left(12) != u"msgbox.type.") return;
        ++groups;
        int buttons = 0;
        ForEachElement(node, [&](DuiXmlNode button) {
            if (standardButtons.count(button.Attribute(u"name").Value())) ++buttons;
        });
        EXPECT_GE(buttons, 1) << node.Attribute(u"name").Value().ToUtf8();
    });
    EXPECT_EQ(groups, 10);
}

// Every picture and text key that a dialog names is in the package's tables, and every picture of the
// image table is in the package and decodes.
TEST_F(SkinPackagesTest, EveryKeyTheDialogsUseResolves) {
    for (const PackageCase& package : Packages()) {
        SCOPED_TRACE(package.file);
        DuiSystem* system = Open(package.file);
        for (const DialogCase& dialog : package.dialogs) {
            DuiXmlDocument doc;
            ASSERT_TRUE(system->LoadXmlFile(doc, dialog.key));
            std::vector<DuiXmlAttribute> attributes;
            for (DuiXmlAttribute a = doc.Child(u"dlg").FirstAttribute(); a.IsValid(); a = a.NextAttribute()) {
                attributes.push_back(a);
            }
            ForEachElement(doc.Child(u"dlg"), [&](DuiXmlNode node) {
                for (DuiXmlAttribute a = node.FirstAttribute(); a.IsValid(); a = a.NextAttribute())
                    attributes.push_back(a);
            });
            for (const DuiXmlAttribute& attribute : attributes) {
                const CString name = attribute.Name();
                const CString value = attribute.Value();
                const std::string where = CString(dialog.key).ToUtf8() + " " + name.ToUtf8() + "=" + value.ToUtf8();
                if (name == u"skin" || value.Left(5) == u"skin:") {
                    EXPECT_FALSE(system->GetSkin(value).IsEmpty()) << where;
                }
                CString replaced = value;
                system->ParseDuiString(replaced);
                EXPECT_EQ(replaced.Find(u'['), -1) << where << " -> " << replaced.ToUtf8();
            }
        }
        for (const char16_t* key : {u"IDB_ICON_INFO", u"IDB_ICON_QUESTION", u"IDB_ICON_WARN", u"IDB_ICON_ERROR",
                                    u"IDB_ICON_CHECK", u"IDB_SCROLL_V_NORMAL", u"IDB_SCROLL_ARROW_UP",
                                    u"IDB_SCROLL_ARROW_DOWN", u"SKIN_PIC_0", u"IDB_TRAY_ICON"}) {
            const CString file = system->GetSkin(key);
            ASSERT_FALSE(file.IsEmpty()) << CString(key).ToUtf8();
            EXPECT_EQ(system->CheckFileExist(file), 2) << file.ToUtf8();
            std::unique_ptr<BYTE[]> bytes;
            DWORD size = 0;
            ASSERT_TRUE(system->LoadFileData(file, bytes, size)) << file.ToUtf8();
            std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromMemory(bytes.get(), size));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetLastStatus(), Gdiplus::Ok) << file.ToUtf8();
            EXPECT_GT(image->GetWidth(), 0u);
        }
        DuiSystem::Release();
    }
}

// A menu draws the first half of its sub-menu arrow picture (the second is the hovered look): that half
// shows one arrow, never two side by side.
TEST_F(SkinPackagesTest, TheSubMenuArrowIsOneArrowALook) {
    DuiSystem* system = Open("QV.ui");
    std::unique_ptr<Gdiplus::Bitmap> image = Picture(system, u"IDB_ICON_ARROW");
    ASSERT_NE(image, nullptr);
    const INT look = static_cast<INT>(image->GetWidth() / 2);
    const INT middle = static_cast<INT>(image->GetHeight() / 2);
    int runs = 0;
    bool inside = false;
    for (INT x = 0; x < look; ++x) {
        Gdiplus::Color colour;
        image->GetPixel(x, middle, &colour);
        const bool drawn = colour.GetA() > 128;
        if (drawn && !inside) ++runs;
        inside = drawn;
    }
    EXPECT_EQ(runs, 1);
    DuiSystem::Release();
}

// The ten split pages each show their own picture on the split button and in its menu: the normal look
// (the first of four side by side) of every page differs from every other page's, and is a drawing
// (more than one colour), not a blank square.
TEST_F(SkinPackagesTest, TheSplitPagesHaveTenDistinctPictures) {
    DuiSystem* system = Open("QV.ui");
    std::vector<std::vector<uint32_t>> looks;
    for (int page = 1; page <= 10; ++page) {
        CString key;
        key.Format(u"IDB_PC_NAVI_ICON_STYLE%02d", page);
        SCOPED_TRACE(key.ToUtf8());
        std::unique_ptr<Gdiplus::Bitmap> image = Picture(system, key);
        ASSERT_NE(image, nullptr);
        const INT width = static_cast<INT>(image->GetWidth() / 4);
        const INT height = static_cast<INT>(image->GetHeight());
        std::vector<uint32_t> pixels;
        std::set<uint32_t> colours;
        for (INT y = 0; y < height; ++y) {
            for (INT x = 0; x < width; ++x) {
                Gdiplus::Color colour;
                image->GetPixel(x, y, &colour);
                pixels.push_back(colour.GetValue());
                colours.insert(colour.GetValue());
            }
        }
        EXPECT_GT(colours.size(), 2u);
        for (size_t other = 0; other < looks.size(); ++other) {
            EXPECT_NE(pixels, looks[other]) << "the same picture as page " << other + 1;
        }
        looks.push_back(std::move(pixels));
    }
    DuiSystem::Release();
}

// The caption's buttons (新聞, 會員中心, ...) write their titles no larger than the toolbar's page buttons
// do, and leave room at both ends of every title (a Chinese character is about as wide as the font's
// size): in each of the three main layouts.
TEST_F(SkinPackagesTest, CaptionButtonTitlesFitLikeTheToolbars) {
    DuiSystem* system = Open("QV.ui");
    DuiFontInfo toolbarFont;
    ASSERT_TRUE(system->GetFont(u"default", toolbarFont));
    for (const char16_t* layout : {u"dlg_main", u"dlg_main_lite", u"dlg_main_single_line"}) {
        SCOPED_TRACE(CString(layout).ToUtf8());
        DuiXmlDocument doc;
        ASSERT_TRUE(system->LoadXmlFile(doc, layout));
        int buttons = 0;
        ForEachElement(doc.Child(u"dlg"), [&](DuiXmlNode node) {
            const CString name = node.Attribute(u"name").Value();
            if (name.Left(10) != u"systembar_") return;
            ++buttons;
            SCOPED_TRACE(name.ToUtf8());
            DuiFontInfo font;
            ASSERT_TRUE(system->GetFont(node.Attribute(u"font").Value(), font));
            EXPECT_LE(font.size, toolbarFont.size);
            // "pos" is "left,top,right,bottom" inside the system bar: plain numbers here.
            std::vector<int> pos;
            for (const std::string& item : Split(node.Attribute(u"pos").Value().ToUtf8(), ','))
                pos.push_back(std::stoi(item));
            ASSERT_EQ(pos.size(), 4u);
            const int width = pos[2] - pos[0];
            const int text = node.Attribute(u"title").Value().GetLength() * font.size;
            EXPECT_GE(width - text, 2 * 8) << "the title fills its button";
        });
        EXPECT_EQ(buttons, 5);
    }
    DuiSystem::Release();
}

// The skin chooser that a window's skin button opens, in both skins: its two page buttons, the marker,
// the button for a picture file, and its two boxes. Cell i of the pictures is "SKIN_PIC_i", the number
// a pick reports; every picture is in the package.
TEST_F(SkinPackagesTest, TheSkinChooserOffersThePicturesAndColours) {
    for (const char* package : {"Patch.ui", "QV.ui"}) {
        SCOPED_TRACE(package);
        DuiSystem* system = Open(package);
        DuiXmlDocument doc;
        ASSERT_TRUE(system->LoadXmlFile(doc, u"dlg_skin"));
        DuiXmlNode root = doc.Child(u"popup");
        ASSERT_TRUE(root.IsValid());
        std::map<CString, DuiXmlNode> controls;
        ForEachElement(root, [&](DuiXmlNode node) { controls[node.Attribute(u"name").Value()] = node; });
        for (const char16_t* name : {u"skin.button.image", u"skin.button.color", u"skin.pic.select",
                                     u"skin.button.customize", u"skin.box.image", u"skin.box.color"}) {
            EXPECT_TRUE(controls.count(name)) << CString(name).ToUtf8();
        }
        ASSERT_TRUE(controls.count(u"skin.box.image"));
        int cell = 0;
        for (DuiXmlNode item = controls[u"skin.box.image"].Child(u"item"); item.IsValid();
             item = item.NextSibling(u"item")) {
            CString expected;
            expected.Format(u"skin:SKIN_PIC_%d", cell++);
            EXPECT_EQ(item.Attribute(u"image").Value(), expected);
            EXPECT_FALSE(system->GetSkin(expected).IsEmpty()) << expected.ToUtf8();
        }
        EXPECT_GE(cell, 2);
        EXPECT_FALSE(system->GetSkin(u"IDB_BTN_SKIN").IsEmpty());
        DuiSystem::Release();
    }
}

// The order bar is white: its close button's normal look is a dark cross there, not a white one that
// shows only while hovered.
TEST_F(SkinPackagesTest, TheOrderBarsCloseButtonShowsOnTheBar) {
    DuiSystem* system = Open("QV.ui");
    DuiXmlDocument doc;
    ASSERT_TRUE(system->LoadXmlFile(doc, u"dlg_main"));
    CString skin;
    ForEachElement(doc.Child(u"dlg"), [&](DuiXmlNode node) {
        if (node.Attribute(u"name").Value() == u"order.main.close") skin = node.Attribute(u"skin").Value();
    });
    std::unique_ptr<Gdiplus::Bitmap> image = Picture(system, skin);
    ASSERT_NE(image, nullptr);
    int dark = 0;
    for (INT y = 0; y < static_cast<INT>(image->GetHeight()); ++y) {
        for (INT x = 0; x < static_cast<INT>(image->GetWidth() / 4); ++x) {
            Gdiplus::Color colour;
            image->GetPixel(x, y, &colour);
            if (colour.GetA() > 128 && colour.GetR() < 128 && colour.GetG() < 128 && colour.GetB() < 160) ++dark;
        }
    }
    EXPECT_GT(dark, 10);
    DuiSystem::Release();
}

// The main skin names both plug-in modules by the files the build stages in SYS/DLL.
TEST_F(SkinPackagesTest, MainSkinNamesTheStagedModules) {
    Open("QV.ui");
    std::set<CString> reported;
    for (const auto& [name, file] : callback_.calls) {
        reported.insert(name);
        EXPECT_TRUE(std::filesystem::exists(Staged("SYS/DLL/" + file.ToUtf8()))) << file.ToUtf8();
    }
    EXPECT_EQ(reported, (std::set<CString>{kQuoteModuleApiName, kTradeModuleApiName}));

    DuiSystem::Release();
    callback_.calls.clear();
    Open("Patch.ui");
    EXPECT_TRUE(callback_.calls.empty());
}

}  // namespace
