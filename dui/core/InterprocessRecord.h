// The record a second instance of the program passes to the first: a key (the firm code), a control
// id, a name, a message with two values and a text (the second instance's command line argument). Its
// layout is fixed: 20884 bytes, UTF-16 text fields zero-terminated, integers 32-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

struct DuiInterprocessRecord {
    char16_t key[128];
    int32_t uID;
    char16_t name[64];
    int32_t msg;
    int32_t wParam;
    int32_t param;
    char16_t text[10240];
    int32_t reserved;

    // The bytes that travel; a record read from bytes of another length is refused, and every text
    // field is cut at its last unit so that it always ends.
    std::vector<BYTE> ToBytes() const;
    static bool FromBytes(const std::vector<BYTE>& bytes, DuiInterprocessRecord& record);
};

static_assert(sizeof(DuiInterprocessRecord) == 20884);
static_assert(offsetof(DuiInterprocessRecord, uID) == 256);
static_assert(offsetof(DuiInterprocessRecord, name) == 260);
static_assert(offsetof(DuiInterprocessRecord, msg) == 388);
static_assert(offsetof(DuiInterprocessRecord, wParam) == 392);
static_assert(offsetof(DuiInterprocessRecord, param) == 396);
static_assert(offsetof(DuiInterprocessRecord, text) == 400);
static_assert(offsetof(DuiInterprocessRecord, reserved) == 20880);

// Copies at most size - 1 units of the text and terminates it (the rest of the field stays zero).
void CopyRecordText(char16_t* field, size_t size, const CString& text);
