// The skin package reader: an input is a ".ui" package (a zip archive) that the runtime opens as its
// skin ("SYS\SET\Fuzz.ui"), reading its resource list ("xml\resource.xml") and the lists it
// includes, then the files the skins name, as dialogs load them: XML by key and by name, pictures,
// raw files, with either separator and in either case.
#include <cstdint>
#include <memory>

#include "dui/core/DuiXml.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GdiPlus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The package is there before the runtime is made: a skin source whose package is missing is
    // taken for a plain folder from then on.
    fuzz::WriteProgramFile("SYS/SET/Fuzz.ui", fuzz::AsText(data, size));
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get(u"SYS\\SET\\Fuzz.ui");
    // The program folder's own skin files must not answer for the package's.
    fuzz::RemoveProgramFile("xml");
    fuzz::RemoveProgramFile("image");

    DuiSystem& system = runtime.System();
    system.LoadResource();
    for (const char16_t* name :
         {u"dlg_fuzz", u"panel_a", u"xml:more", u"dlg_pkg.xml", u"XML\\DLG_BOTH.XML", u"common.xml"}) {
        DuiXmlDocument doc;
        system.LoadXmlFile(doc, name);
    }
    for (const char16_t* key : {u"IDB_PNG", u"IDB_GIF", u"IDB_JPG", u"logo", u"packaged"}) {
        std::unique_ptr<Gdiplus::Image> image;
        system.LoadImageFile(system.GetSkin(key), FALSE, image);
    }
    for (const char16_t* name : {u"xml/resource.xml", u"image\\logo.png", u"shared.png", u"IMAGE/PACKAGED.PNG"}) {
        std::unique_ptr<BYTE[]> bytes;
        DWORD length = 0;
        system.LoadFileData(name, bytes, length);
        system.CheckFileExist(name);
    }
    CString text = u"[APP_NAME][title]";
    system.ParseDuiString(text);
    return 0;
}
