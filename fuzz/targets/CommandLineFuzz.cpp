// Command lines as the program reads them: a program's parameters split into arguments as a Windows
// program splits its command line (the skins' "run" actions, which start programs with an argument
// vector), and the descriptor number a crash handler process takes from its command line.
//
// What must hold: the arguments of a line, each quoted as a Windows program quotes an argument and
// joined with blanks, split again into the same arguments; a descriptor taken is the number its text
// spells.
//
// Input: the command line (UTF-8).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/CrashCapture.h"
#include "platform/Process.h"

namespace {

// One argument as a command line holds it: as it is when it has no blank, tab or quote; otherwise in
// quotes, with the backslashes before a quote (and before the closing quote) doubled and each quote
// escaped.
std::u16string Quote(const std::u16string& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, u'\\');
    return quoted + u"\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    const CString line = CString::FromUtf8(text);
    const std::vector<std::u16string> arguments = platform::SplitCommandLine(line.View());
    std::u16string joined;
    for (const std::u16string& argument : arguments) {
        if (!joined.empty()) joined += u' ';
        joined += Quote(argument);
    }
    if (platform::SplitCommandLine(joined) != arguments)
        fuzz::Fail("the arguments of a line do not split again from their quoted form: " + text);

    const int descriptor = platform::ParseCrashHandlerDescriptor(text.c_str());
    if (descriptor >= 0) {
        // The argument ends at its first zero byte; leading zeros spell nothing.
        const std::string argument = text.substr(0, text.find('\0'));
        const size_t first = argument.find_first_not_of('0');
        const std::string spelled = first == std::string::npos ? "0" : argument.substr(first);
        if (std::to_string(descriptor) != spelled) fuzz::Fail("the descriptor " + text + " was read as another number");
    }
    return 0;
}
