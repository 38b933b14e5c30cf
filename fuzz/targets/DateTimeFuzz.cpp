// The "datetime" value of the date box (`CMFCDateTime::ParseDateTime`): any text, as UTF-8.
//
// What must hold: a text taken names a real day and time (years 1601 to 9999) whose year is the number
// the text begins with, and the box's own text of that day ("%4d-%02d-%02d") is taken again as the
// same day.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/DateTimeCtrl.h"
#include "shell/MFCDateTime.h"

namespace {

// The number a text begins with (after blanks and a sign), held to +-10^12.
int64_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1000000000000);
    return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SYSTEMTIME date{};
    if (!CMFCDateTime::ParseDateTime(CString::FromUtf8(fuzz::AsText(data, size)), date)) return 0;
    if (date.wYear < 1601 || date.wYear > 9999 || date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1 ||
        date.wDay > platform::DaysInMonth(date.wYear, date.wMonth) || date.wHour > 23 || date.wMinute > 59 ||
        date.wSecond > 59) {
        fuzz::Fail("a date out of range was taken");
    }
    if (LeadingNumber(fuzz::AsText(data, size)) != date.wYear)
        fuzz::Fail("the year taken is not the number the text begins with");
    SYSTEMTIME again{};
    if (!CMFCDateTime::ParseDateTime(CMFCDateTime::FormatDate(date), again) || again.wYear != date.wYear ||
        again.wMonth != date.wMonth || again.wDay != date.wDay) {
        fuzz::Fail("the box's own text of a date is not taken as that date");
    }
    return 0;
}
