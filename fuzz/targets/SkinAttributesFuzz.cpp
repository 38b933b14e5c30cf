// The attribute parsers of skin XML: each line of an input (UTF-8) is read as a colour (every form),
// a hexadecimal number, a shortcut, a position list placed in a few spans, and a text with [key]
// markers; then a control made by the factory from the first line's tag takes every later line of
// the form name=value as an attribute, as the XML loader gives them.
#include <cstdint>
#include <memory>
#include <string>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiPosition.h"
#include "dui/core/SkinParsers.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"

namespace {

void ParseLine(const CString& line) {
    ParseColor(line, 0xFF102030);
    ParseHexColor(line);
    ParseColorRef(line);
    for (int digits : {2, 6, 8}) HexToInt(line, digits);
    UINT key = 0, modifier = 0;
    ParseShortcutKey(line, key, modifier);
    DuiPositionItem items[4];
    const int count = ParsePosItems(line, items, 4);
    for (int i = 0; i < count; ++i) {
        ComputePosItem(items[i], 0, 640);
        ComputePosItem(items[i], 100, 40);
        ComputePosItem(items[i], -2147483647, 2147483647);
    }
    CString text = line;
    ReplaceStringKeys(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    static CDlgBase* host = [&] {
        fuzz::WriteProgramFile("xml/f0.xml", "<dlg width=\"300\" height=\"200\"><body/></dlg>");
        return runtime.OpenDialog(u"dlg_fuzz");
    }();

    const auto lines = fuzz::Split(fuzz::AsText(data, size), "\n", 64);
    for (std::string_view line : lines) ParseLine(CString::FromUtf8(line));

    if (!host || lines.empty()) return 0;
    std::unique_ptr<CControlBase> control(
        DuiSystem::CreateControlByName(CString::FromUtf8(lines.front()), host->GetSafeHwnd(), host));
    if (!control) return 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t equals = lines[i].find('=');
        if (equals == std::string_view::npos) continue;
        control->SetAttribute(CString::FromUtf8(lines[i].substr(0, equals)),
                              CString::FromUtf8(lines[i].substr(equals + 1)), TRUE);
    }
    control->SetControlRect(CRect(10, 10, 200, 100));
    return 0;
}
