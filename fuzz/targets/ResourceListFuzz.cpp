// The resource list of a plain-folder skin: an input is up to four lists (cut at "@@@@"):
// xml/resource.xml, which the runtime reads, and xml/a.xml, xml/b.xml, xml/c.xml, which it may
// include ("res" entries). The skin is read as the runtime reads it at start-up, then its tables are
// used as the dialogs use them: configuration, strings with their [key] markers, fonts, XML files and
// pictures by key.
#include <cstdint>
#include <memory>
#include <string>

#include "dui/core/DuiXml.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GdiPlus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    static const char* const kFiles[] = {"xml/resource.xml", "xml/a.xml", "xml/b.xml", "xml/c.xml"};
    const auto parts = fuzz::Split(fuzz::AsText(data, size), "@@@@", 4);
    for (size_t i = 0; i < 4; ++i) fuzz::WriteProgramFile(kFiles[i], i < parts.size() ? parts[i] : std::string_view());

    DuiSystem& system = runtime.System();
    system.LoadResource();
    for (const char16_t* key : {u"APP_NAME", u"title", u"self", u"ping", u"a", u"b", u"c"}) system.GetString(key);
    CString text = u"[self] [ping] [a][b] [APP_NAME] [] [[a]]";
    system.ParseDuiString(text);
    for (const char16_t* key : {u"appMutex", u"defaultStyle", u"dpiAware", u"logLevel"}) system.GetConfig(key);
    DuiFontInfo font;
    system.GetFont(u"default", font);
    system.GetFont(u"bold", font);
    for (const char16_t* key : {u"dlg_fuzz", u"panel_a", u"a", u"b"}) {
        DuiXmlDocument doc;
        system.LoadXmlFile(doc, key);
    }
    for (const char16_t* key : {u"IDB_PNG", u"IDB_GIF", u"a", u"b"}) {
        std::unique_ptr<Gdiplus::Image> image;
        system.LoadImageFile(system.GetSkin(key), FALSE, image);
    }
    return 0;
}
