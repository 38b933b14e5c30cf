// A saved member login in the older sealed form, as the program wrote it when the user's secret lay
// beside the file in "USER\SET\UserSecret.key": the demo member's number and password digest, sealed
// on the machine whose board UUID is kOlderLoginMachine with the user's secret 00 01 02 ... 1f.
#pragma once

#include <string>

inline constexpr char16_t kOlderLoginMachine[] = u"4C4C4544-0033-3510-8052-B4C04F384E32";
inline constexpr char kOlderSealedNumber[] = "S1:oaKjpKWmp6ipqqusJHg+aeh/is0SUZsc0jhpwa0DW/TkHAjSEfw=";
inline constexpr char kOlderSealedDigest[] =
    "S1:sbKztLW2t7i5uru8fIlLLwtj8mLXHIDTYHmLafNyn+gH73TIn7mNojTC8Qm4IRQsYidxHOu4nkIswA62eSR28ThIu8LzpuOrAGp+"
    "QjKl98G69TtfGCJF745vB3j7jPapF+wRhPkTNwBAjSDWM85Spm1pgsg=";

// The user's secret those values were sealed with.
inline std::string OlderLoginUserSecret() {
    std::string bytes;
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

// The saved login's file with those values.
inline std::string OlderLoginFile(const std::string& account, const std::string& secret) {
    return "[LOGIN]\r\nLOGIN_WAY=0\r\nLOGIN_MACC=" + account + "\r\nLOGIN_MACC_MM=" + secret + "\r\n";
}
