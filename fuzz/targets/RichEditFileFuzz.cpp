// A rich edit's "file": bytes of any kind decoded as the control decodes them (a UTF-16 mark, UTF-8,
// else the ANSI page), then put into the text services and edited: everything selected, a character
// typed over it, undone and redone.
//
// What must hold: the decoded text holds no zero character; the text services keep it whole, line
// ends folded into one break each; undo brings it back and redo takes it away again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dui/controls/DuiRichEdit.h"
#include "fuzz/FuzzSupport.h"
#include "tests/platform/RichEditTestHost.h"

namespace {

std::u16string Text(ITextServices* services) {
    BSTR text = nullptr;
    services->TxGetText(&text);
    std::u16string out(text ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    CString decoded = DecodeRichEditFile(data, size);
    std::u16string text(decoded.GetString(), static_cast<size_t>(decoded.GetLength()));
    if (text.find(u'\0') != std::u16string::npos) fuzz::Fail("a zero character in the decoded text");

    richtest::TestHost host;
    host.maxLength = 0x7FFFFFFE;
    IUnknown* unknown = nullptr;
    if (CreateTextServices(nullptr, &host, &unknown) != S_OK) fuzz::Fail("no text services");
    void* object = nullptr;
    unknown->QueryInterface(IID_ITextServices, &object);
    unknown->Release();
    auto* services = static_cast<ITextServices*>(object);
    services->OnTxInPlaceActivate(&host.client);
    services->TxSetText(text.c_str());

    std::u16string folded;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        folded.push_back(ch == u'\n' ? u'\r' : ch);
    }
    std::u16string kept = Text(services);
    if (kept != folded) fuzz::Fail("the text services did not keep the text");

    CHARRANGE all{0, -1};
    services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all), nullptr);
    services->TxSendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"), nullptr);
    if (Text(services) != u"x") fuzz::Fail("typing over everything did not replace it");
    services->TxSendMessage(EM_UNDO, 0, 0, nullptr);
    if (Text(services) != kept) fuzz::Fail("undo did not bring the text back");
    services->TxSendMessage(EM_REDO, 0, 0, nullptr);
    if (Text(services) != u"x") fuzz::Fail("redo did not take it away again");
    services->Release();
    return 0;
}
