// The quote module's clock text (message 1299 to the main window: the service's time as 17 digits),
// set as the main window sets the software clock, then the clock's ticks for a few seconds on the
// fake clock.
//
// What must hold: a text taken is 17 digits, and the clock shows a time of the day (hours 0 to 23,
// minutes and seconds 0 to 59) before and after its ticks.
//
// Input: the text (UTF-8).
#include <cstdint>
#include <string>

#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "shell/SoftwareClock.h"

namespace {

void CheckShown(const char* when) {
    const shell::ClockFields shown = shell::GetSoftwareClockFields();
    if (shown.hour < 0 || shown.hour > 23 || shown.minute < 0 || shown.minute > 59 || shown.second < 0 ||
        shown.second > 59) {
        fuzz::Fail(std::string("the clock shows ") + std::to_string(shown.hour) + ":" + std::to_string(shown.minute) +
                   ":" + std::to_string(shown.second) + " " + when);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    shell::ResetSoftwareClockForTesting();
    const std::string_view bytes = fuzz::AsText(data, size);
    const CString text = CString::FromUtf8(bytes);
    if (!shell::SetSoftwareClock(text)) return 0;
    if (bytes.size() != 17 || bytes.find_first_not_of("0123456789") != std::string_view::npos)
        fuzz::Fail("a clock text other than 17 digits was taken");
    CheckShown("once set");
    runtime.Advance(3000, 250);
    CheckShown("after its ticks");
    shell::ReadSoftwareClock();
    return 0;
}
