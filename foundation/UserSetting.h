// CUserSetting: display settings shared with the plug-in modules. The shell reads only the first font
// face; the other fields belong to the modules, which are built against this layout, so the order and
// the defaults stay as they are.
#pragma once

#include "platform/String.h"

class CUserSetting {
public:
    CString m_text[2];
    int m_mode = 2;
    int m_values[9] = {};

    CString m_font1Face = kDefaultFace;
    int m_font1[2] = {22, 1};
    CString m_font2Face = kDefaultFace;
    int m_font2[6] = {26, 13, 900, 0, 28, 18};
    CString m_font3Face = kDefaultFace;
    int m_font3[3] = {24, 28, 18};
    CString m_font4Face = kDefaultFace;
    int m_font4[3] = {22, 28, 18};
    CString m_font5Face = kDefaultFace;
    int m_font5[3] = {24, 28, 18};
    CString m_font6Face = kDefaultFace;
    int m_font6[3] = {24, 28, 18};
    CString m_font7Face = kDefaultFace;
    int m_font7[3] = {22, 26, 18};
    CString m_font8Face = kDefaultFace;
    int m_font8[3] = {22, 26, 18};

    int m_options[4] = {1, 2, 1, -1};
    int m_reserved[7] = {};

    static constexpr const char16_t* kDefaultFace = u"微軟正黑體";
};

// A copy of the first font face of the registry's user settings (the DirectUI font rules use it).
CString GetUserFontFace();
