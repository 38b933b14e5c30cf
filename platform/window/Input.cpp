// Input with Windows' rules: raw events from the backend become mouse and key messages when they are
// retrieved (hit test, capture, mouse activation, WM_SETCURSOR, double clicks, wheel notches), the
// key state, virtual keys from key values, capture, mouse tracking and cursors.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/DropFiles.h"
#include "platform/Imm.h"
#include "platform/window/Core.h"

namespace platform::window {

namespace {

// Key values (X keysyms) the virtual keys are made from.
namespace kv {
// Only the two ends of the runs F1 to F24 and KP_0 to KP_9 have names here, because
// VirtualKeyFromKeyval maps those runs by their distance from the first value instead of looking
// each one up.
constexpr unsigned BackSpace = 0xff08, Tab = 0xff09, Linefeed = 0xff0a, Clear = 0xff0b, Return = 0xff0d, Pause = 0xff13,
                   Scroll_Lock = 0xff14, Sys_Req = 0xff15, Escape = 0xff1b, Delete = 0xffff, Multi_key = 0xff20,
                   Muhenkan = 0xff22, Henkan = 0xff23, Hangul = 0xff31, Hangul_Hanja = 0xff34, Home = 0xff50,
                   Left = 0xff51, Up = 0xff52, Right = 0xff53, Down = 0xff54, Page_Up = 0xff55, Page_Down = 0xff56,
                   End = 0xff57, Begin = 0xff58, Select = 0xff60, Print = 0xff61, Execute = 0xff62, Insert = 0xff63,
                   Menu = 0xff67, Help = 0xff6a, Break = 0xff6b, Num_Lock = 0xff7f, KP_Space = 0xff80, KP_Tab = 0xff89,
                   KP_Enter = 0xff8d, KP_Home = 0xff95, KP_Left = 0xff96, KP_Up = 0xff97, KP_Right = 0xff98,
                   KP_Down = 0xff99, KP_Page_Up = 0xff9a, KP_Page_Down = 0xff9b, KP_End = 0xff9c, KP_Begin = 0xff9d,
                   KP_Insert = 0xff9e, KP_Delete = 0xff9f, KP_Multiply = 0xffaa, KP_Add = 0xffab, KP_Separator = 0xffac,
                   KP_Subtract = 0xffad, KP_Decimal = 0xffae, KP_Divide = 0xffaf, KP_0 = 0xffb0, KP_9 = 0xffb9,
                   KP_Equal = 0xffbd, F1 = 0xffbe, F24 = 0xffd5, Shift_L = 0xffe1, Shift_R = 0xffe2, Control_L = 0xffe3,
                   Control_R = 0xffe4, Caps_Lock = 0xffe5, Shift_Lock = 0xffe6, Meta_L = 0xffe7, Meta_R = 0xffe8,
                   Alt_L = 0xffe9, Alt_R = 0xffea, Super_L = 0xffeb, Super_R = 0xffec, ISO_Level3_Shift = 0xfe03,
                   ISO_Left_Tab = 0xfe20;
}  // namespace kv

// The OEM keys of the US layout and the two characters each types.
struct OemKey {
    int vk;
    char32_t unshifted;
    char32_t shifted;
};
// Read in both directions: kKeyvalKeys turns either character into the key, and
// CharacterForVirtualKey turns the key back into one of the two by the state of Shift. For example
// ';' and ':' both give VK_OEM_1, so a change here alters key recognition and character lookup
// together.
constexpr OemKey kOemKeys[] = {
    {VK_OEM_1, U';', U':'},      {VK_OEM_PLUS, U'=', U'+'}, {VK_OEM_COMMA, U',', U'<'}, {VK_OEM_MINUS, U'-', U'_'},
    {VK_OEM_PERIOD, U'.', U'>'}, {VK_OEM_2, U'/', U'?'},    {VK_OEM_3, U'`', U'~'},     {VK_OEM_4, U'[', U'{'},
    {VK_OEM_5, U'\\', U'|'},     {VK_OEM_6, U']', U'}'},    {VK_OEM_7, U'\'', U'"'},
};

// What Shift types on the digit keys "0" to "9".
constexpr char32_t kShiftedDigits[] = U")!@#$%^&*(";

// A key value that is a key of its own, and its virtual key.
struct KeyvalKey {
    // For the characters of the OEM and digit keys this is the character code itself, since the X
    // key values of ASCII characters equal their codes.
    unsigned keyval;
    int vk;
};

// The key values of named keys, the space, and the characters of the OEM and digit keys, sorted by key
// value. Compose (Multi_key) and every value not here is no key (0).
constexpr auto kKeyvalKeys = [] {
    // Left and right modifiers share the generic virtual key here; the side is found again by
    // IsRightModifier from the key value. The keypad's navigation values give the same keys as the
    // separate navigation block, so KP_Home and Home are both VK_HOME.
    constexpr KeyvalKey kNamed[] = {
        {U' ', VK_SPACE},
        {kv::BackSpace, VK_BACK},
        {kv::Tab, VK_TAB},
        {kv::ISO_Left_Tab, VK_TAB},
        {kv::KP_Tab, VK_TAB},
        {kv::Linefeed, VK_RETURN},
        {kv::Return, VK_RETURN},
        {kv::KP_Enter, VK_RETURN},
        {kv::Clear, VK_CLEAR},
        {kv::KP_Begin, VK_CLEAR},
        {kv::Pause, VK_PAUSE},
        {kv::Break, VK_PAUSE},
        {kv::Scroll_Lock, VK_SCROLL},
        {kv::Sys_Req, VK_SNAPSHOT},
        {kv::Print, VK_SNAPSHOT},
        {kv::Escape, VK_ESCAPE},
        {kv::Delete, VK_DELETE},
        {kv::KP_Delete, VK_DELETE},
        {kv::Home, VK_HOME},
        {kv::KP_Home, VK_HOME},
        {kv::Left, VK_LEFT},
        {kv::KP_Left, VK_LEFT},
        {kv::Up, VK_UP},
        {kv::KP_Up, VK_UP},
        {kv::Right, VK_RIGHT},
        {kv::KP_Right, VK_RIGHT},
        {kv::Down, VK_DOWN},
        {kv::KP_Down, VK_DOWN},
        {kv::Page_Up, VK_PRIOR},
        {kv::KP_Page_Up, VK_PRIOR},
        {kv::Page_Down, VK_NEXT},
        {kv::KP_Page_Down, VK_NEXT},
        {kv::End, VK_END},
        {kv::KP_End, VK_END},
        {kv::Insert, VK_INSERT},
        {kv::KP_Insert, VK_INSERT},
        {kv::Select, VK_SELECT},
        {kv::Execute, VK_EXECUTE},
        {kv::Help, VK_HELP},
        {kv::Menu, VK_APPS},
        {kv::Num_Lock, VK_NUMLOCK},
        {kv::KP_Space, VK_SPACE},
        {kv::KP_Multiply, VK_MULTIPLY},
        {kv::KP_Add, VK_ADD},
        {kv::KP_Separator, VK_SEPARATOR},
        {kv::KP_Subtract, VK_SUBTRACT},
        {kv::KP_Decimal, VK_DECIMAL},
        {kv::KP_Divide, VK_DIVIDE},
        {kv::KP_Equal, VK_OEM_PLUS},
        {kv::Shift_L, VK_SHIFT},
        {kv::Shift_R, VK_SHIFT},
        {kv::Shift_Lock, VK_SHIFT},
        {kv::Control_L, VK_CONTROL},
        {kv::Control_R, VK_CONTROL},
        {kv::Alt_L, VK_MENU},
        {kv::Alt_R, VK_MENU},
        {kv::Meta_L, VK_MENU},
        {kv::Meta_R, VK_MENU},
        {kv::ISO_Level3_Shift, VK_MENU},
        {kv::Caps_Lock, VK_CAPITAL},
        {kv::Super_L, VK_LWIN},
        {kv::Super_R, VK_RWIN},
        {kv::Henkan, VK_CONVERT},
        {kv::Muhenkan, VK_NONCONVERT},
        {kv::Hangul, VK_HANGUL},
        {kv::Hangul_Hanja, VK_HANJA},
    };
    // The size is exact: one entry for each named key, two for each OEM key (22 for the 11 keys)
    // and ten for the shifted digits. The lambda runs at compile time, so writing past the end
    // stops the build instead of corrupting memory.
    std::array<KeyvalKey, std::size(kNamed) + 2 * std::size(kOemKeys) + 10> keys{};
    size_t n = 0;
    for (const KeyvalKey& key : kNamed) keys[n++] = key;
    for (const OemKey& key : kOemKeys) {
        keys[n++] = {key.unshifted, key.vk};
        keys[n++] = {key.shifted, key.vk};
    }
    // Only the shifted characters are needed, as VirtualKeyFromKeyval handles '0' to '9' before it
    // comes to this table. Index 1 holds '!', so '!' becomes the key '1'.
    for (int digit = 0; digit < 10; ++digit) keys[n++] = {kShiftedDigits[digit], '0' + digit};
    // VirtualKeyFromKeyval does a binary search, which finds nothing reliable unless the table is
    // sorted by key value.
    std::ranges::sort(keys, {}, &KeyvalKey::keyval);
    // A throw cannot be part of a constant expression, so a key value listed twice becomes a
    // compile error here. Without the check the binary search would silently return whichever of
    // the two entries the sort put first.
    if (std::ranges::adjacent_find(keys, {}, &KeyvalKey::keyval) != keys.end()) throw "a key value has two keys";
    return keys;
}();

// The character of a virtual key that types one whatever the layout (the keypad's operators, the space
// and the control keys).
struct KeyCharacter {
    // CharacterForVirtualKey looks here last, after letters, digits, keypad digits and OEM keys,
    // and ignores Shift for these entries.
    int vk;
    char32_t character;
};
constexpr KeyCharacter kKeyCharacters[] = {
    {VK_SPACE, U' '},    {VK_RETURN, 13}, {VK_BACK, 8},        {VK_TAB, 9},        {VK_ESCAPE, 27},
    {VK_MULTIPLY, U'*'}, {VK_ADD, U'+'},  {VK_SUBTRACT, U'-'}, {VK_DECIMAL, U'.'}, {VK_DIVIDE, U'/'},
};

// Keypad keys are recognised by the key value as typed, not by the unshifted one, because there
// the value itself tells what the key means at the moment: KP_7 is VK_NUMPAD7, while KP_Home from
// the same key is VK_HOME.
bool IsKeypad(unsigned k) { return k >= 0xff80 && k <= 0xffbd; }

// AltGr (ISO_Level3_Shift) counts as the right Alt. The right Super key needs no entry, because
// VK_RWIN is already a virtual key of its own.
bool IsRightModifier(unsigned k) {
    return k == kv::Shift_R || k == kv::Control_R || k == kv::Alt_R || k == kv::ISO_Level3_Shift || k == kv::Meta_R;
}

// The two parts go into a key message's lParam separately: the code into bits 16 to 23 and the
// extended mark into bit 24.
struct ScanCode {
    BYTE code;
    bool extended;
};

// Gives the PC scan code of a virtual key. The flag right picks the side where one virtual key
// stands for two physical keys: Shift has a different code for each side, while Control, Alt and
// Return keep the code and set the extended mark. For Return it means the Enter key of the keypad.
ScanCode ScanCodeOf(int vk, bool right) {
    static const char* const kRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Keys next to each other in a row have consecutive codes, so a key's code is its row's start
    // plus its position. 'D' is the third key of the row that starts at 0x1E and gets 0x1E + 2 =
    // 0x20.
    static const BYTE kRowStart[] = {0x02, 0x10, 0x1E, 0x2C};
    for (int r = 0; r < 4; ++r) {
        for (const char* p = kRows[r]; *p; ++p) {
            if (vk == *p) return {static_cast<BYTE>(kRowStart[r] + (p - kRows[r])), false};
        }
    }
    // F1 to F10 are consecutive, so F10 gets 0x3B + 9 = 0x44. F11 and F12 lie outside that run and
    // have their own cases below.
    if (vk >= VK_F1 && vk <= VK_F1 + 9) return {static_cast<BYTE>(0x3B + vk - VK_F1), false};
    switch (vk) {
        case VK_ESCAPE:
            return {0x01, false};
        case VK_OEM_MINUS:
            return {0x0C, false};
        case VK_OEM_PLUS:
            return {0x0D, false};
        case VK_BACK:
            return {0x0E, false};
        case VK_TAB:
            return {0x0F, false};
        case VK_OEM_4:
            return {0x1A, false};
        case VK_OEM_6:
            return {0x1B, false};
        case VK_RETURN:
            return {0x1C, right};
        case VK_CONTROL:
            return {0x1D, right};
        case VK_OEM_1:
            return {0x27, false};
        case VK_OEM_7:
            return {0x28, false};
        case VK_OEM_3:
            return {0x29, false};
        case VK_SHIFT:
            return {static_cast<BYTE>(right ? 0x36 : 0x2A), false};
        case VK_OEM_5:
            return {0x2B, false};
        case VK_OEM_COMMA:
            return {0x33, false};
        case VK_OEM_PERIOD:
            return {0x34, false};
        case VK_OEM_2:
            return {0x35, false};
        case VK_MULTIPLY:
            return {0x37, false};
        case VK_MENU:
            return {0x38, right};
        case VK_SPACE:
            return {0x39, false};
        case VK_CAPITAL:
            return {0x3A, false};
        case VK_NUMLOCK:
            return {0x45, false};
        case VK_SCROLL:
            return {0x46, false};
        // From here on the keypad digits and the navigation keys share codes, and only the
        // extended mark separates them: VK_NUMPAD7 is 0x47 without it and VK_HOME is 0x47 with it.
        // VK_DIVIDE shares 0x35 with VK_OEM_2 in the same way.
        case VK_NUMPAD7:
            return {0x47, false};
        case VK_HOME:
            return {0x47, true};
        case VK_NUMPAD8:
            return {0x48, false};
        case VK_UP:
            return {0x48, true};
        case VK_NUMPAD9:
            return {0x49, false};
        case VK_PRIOR:
            return {0x49, true};
        case VK_SUBTRACT:
            return {0x4A, false};
        case VK_NUMPAD4:
            return {0x4B, false};
        case VK_LEFT:
            return {0x4B, true};
        case VK_NUMPAD5:
        case VK_CLEAR:
            return {0x4C, false};
        case VK_NUMPAD6:
            return {0x4D, false};
        case VK_RIGHT:
            return {0x4D, true};
        case VK_ADD:
            return {0x4E, false};
        case VK_NUMPAD1:
            return {0x4F, false};
        case VK_END:
            return {0x4F, true};
        case VK_NUMPAD2:
            return {0x50, false};
        case VK_DOWN:
            return {0x50, true};
        case VK_NUMPAD3:
            return {0x51, false};
        case VK_NEXT:
            return {0x51, true};
        case VK_NUMPAD0:
            return {0x52, false};
        case VK_INSERT:
            return {0x52, true};
        case VK_DECIMAL:
            return {0x53, false};
        case VK_DELETE:
            return {0x53, true};
        case VK_OEM_102:
            return {0x56, false};
        case VK_F11:
            return {0x57, false};
        case VK_F12:
            return {0x58, false};
        case VK_DIVIDE:
            return {0x35, true};
        case VK_LWIN:
            return {0x5B, true};
        case VK_RWIN:
            return {0x5C, true};
        case VK_APPS:
            return {0x5D, true};
        // Code 0 means that no scan code is listed, as for VK_PACKET. ConvertKey then sends the
        // message with an empty scan code field, and MapVirtualKeyW returns 0.
        default:
            return {0, false};
    }
}

// Button 1 is the left, 2 the middle and 3 the right one, so the numbers do not follow the order
// of the Windows messages, where right comes before middle.
int ButtonVk(int button) { return button == 1 ? VK_LBUTTON : button == 2 ? VK_MBUTTON : VK_RBUTTON; }

// Builds the message by arithmetic, because Windows numbers down, up and double click
// consecutively for left, right and middle, and repeats that order for the non-client messages.
// Releasing button 3 in the client area is WM_LBUTTONDOWN + 3 + 1 = 0x0205, which is WM_RBUTTONUP.
UINT ButtonMessage(int button, bool down, bool dbl, bool client) {
    UINT base = client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN;
    UINT offset = button == 1 ? 0 : button == 3 ? 3 : 6;
    UINT kind = down ? (dbl ? 2 : 0) : 1;
    return base + offset + kind;
}

// The caller chooses which key state counts: ConvertMouse passes inputKeys, the state as of the
// event being converted, and CheckHover passes keyState, the state as of the last message the
// program retrieved.
WPARAM MouseKeyFlags(const std::array<uint8_t, 256>& keys) {
    WPARAM f = 0;
    if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// In each key's byte 0x80 means held and 0x01 is the toggle. The toggle flips only when the key
// goes from up to down, so auto-repeat leaves it alone: from 0x00 a press gives 0x81, a repeat
// keeps 0x81, the release gives 0x01 and the next press gives 0x80.
void SetKey(std::array<uint8_t, 256>& keys, int vk, bool down) {
    if (down) {
        if (!(keys[static_cast<size_t>(vk)] & 0x80)) keys[static_cast<size_t>(vk)] ^= 0x01;  // toggles on a press
        keys[static_cast<size_t>(vk)] |= 0x80;
    } else {
        keys[static_cast<size_t>(vk)] &= static_cast<uint8_t>(~0x80);
    }
}

// Sets a generic modifier and its side.
void SetModifier(std::array<uint8_t, 256>& keys, int vk, bool right, bool down) {
    int side = vk == VK_SHIFT     ? (right ? VK_RSHIFT : VK_LSHIFT)
               : vk == VK_CONTROL ? (right ? VK_RCONTROL : VK_LCONTROL)
                                  : (right ? VK_RMENU : VK_LMENU);
    SetKey(keys, side, down);
    int other = vk == VK_SHIFT     ? (right ? VK_LSHIFT : VK_RSHIFT)
                : vk == VK_CONTROL ? (right ? VK_LCONTROL : VK_RCONTROL)
                                   : (right ? VK_LMENU : VK_RMENU);
    // The generic key stays down as long as either side is held. Releasing the left Shift while
    // the right one is still down must leave VK_SHIFT set, so the other side is looked at before
    // the generic key is written.
    bool any = down || (keys[static_cast<size_t>(other)] & 0x80);
    SetKey(keys, vk, any);
}

// Brings the modifiers into line with the flags the event carries, for presses and releases that
// did not arrive as key events. Where the generic key already agrees nothing changes, so a side
// set by SetModifier survives.
void SyncModifiers(std::array<uint8_t, 256>& keys, const InputEvent& e) {
    auto sync = [&](int vk, int left, int right, bool down) {
        if (down == ((keys[static_cast<size_t>(vk)] & 0x80) != 0)) return;
        // Both sides are cleared by hand because SetKey below touches the generic key alone;
        // otherwise VK_LSHIFT could stay held under a released VK_SHIFT.
        if (!down) {
            keys[static_cast<size_t>(left)] &= 0x7F;
            keys[static_cast<size_t>(right)] &= 0x7F;
        }
        SetKey(keys, vk, down);
        // The event's flags do not tell the side, so the left key is taken as the one pressed.
        if (down) SetKey(keys, left, true);
    };
    sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT, e.shift);
    sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL, e.control);
    sync(VK_MENU, VK_LMENU, VK_RMENU, e.alt);
}

// Testing the generic keys is enough, since VirtualKeyFromKeyval gives a modifier's generic key
// for both sides.
bool IsModifierVk(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

// The modifier keys, generic and sided, in the bit order of ReadyInput::modifiers.
constexpr int kModifierKeys[] = {VK_SHIFT,    VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL,
                                 VK_RCONTROL, VK_MENU,   VK_LMENU,  VK_RMENU};

// Bit i stands for kModifierKeys[i]. With the left Control held, VK_CONTROL (index 3) and
// VK_LCONTROL (index 4) are down, which gives 0x18. ApplyModifierSnapshot reads the bits back
// through the same array, so the order matters only in that both use it.
uint16_t ModifierSnapshot(const std::array<uint8_t, 256>& keys) {
    uint16_t bits = 0;
    for (size_t i = 0; i < std::size(kModifierKeys); ++i) {
        if (keys[static_cast<size_t>(kModifierKeys[i])] & 0x80) bits |= static_cast<uint16_t>(1u << i);
    }
    return bits;
}

// Writes only the keys that differ from the snapshot. A modifier that goes down here flips its
// toggle bit as an ordinary press would.
void ApplyModifierSnapshot(std::array<uint8_t, 256>& keys, uint16_t bits) {
    for (size_t i = 0; i < std::size(kModifierKeys); ++i) {
        const bool down = (bits >> i) & 1u;
        if (down != ((keys[static_cast<size_t>(kModifierKeys[i])] & 0x80) != 0)) SetKey(keys, kModifierKeys[i], down);
    }
}

// The keyboard went to another program: no key of it is held any more for this one, whose releases
// arrive elsewhere (the Alt of Alt+Tab). Toggles and mouse buttons stay.
void ReleaseHeldKeys(std::array<uint8_t, 256>& keys) {
    for (size_t vk = 0; vk < keys.size(); ++vk) {
        if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2)
            continue;
        keys[vk] &= 0x7F;
    }
}

// The origin comes from ClientOriginScreen and only the size from the client rectangle, so the
// result is in screen coordinates at any nesting depth.
RECT ClientScreenRect(WindowObject* w) {
    POINT o = ClientOriginScreen(w);
    return RECT{o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
}

// Right and bottom are outside, so two rectangles that touch do not both claim the shared edge. A
// rectangle from 0 to 10 holds x = 9 but not x = 10.
bool RectHas(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A window without a shape fills its whole rectangle. The shape is kept relative to the window's
// top left corner, so the screen point is moved there first.
bool ShapeHas(WindowObject* w, POINT screen) {
    if (!w->shape) return true;
    RECT s = ScreenRect(w);
    return w->shape->Contains(POINT{screen.x - s.left, screen.y - s.top});
}

// The deepest visible window under the point by geometry alone (top-level windows front to back,
// then children front to back); disabled children leave the point to their parent.
WindowObject* GeometricWindowAt(POINT screen) {
    Core& c = TheCore();
    for (HWND t : c.topLevels) {
        WindowObject* w = Lookup(t);
        if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) continue;
        // A top-level window lets the pointer through only with both styles set, while for a child
        // further down WS_EX_TRANSPARENT alone is enough.
        if ((w->exStyle & WS_EX_TRANSPARENT) && (w->exStyle & WS_EX_LAYERED)) continue;
        // A point in the rectangle but outside the shape goes on to the next window behind, so a
        // shaped window can be clicked past its outline.
        if (!RectHas(ScreenRect(w), screen) || !ShapeHas(w, screen)) continue;
        // Each round goes one level down: the first child that qualifies becomes the new parent,
        // until no child holds the point and the current window is the answer.
        for (;;) {
            WindowObject* hit = nullptr;
            for (HWND ch : w->children) {
                WindowObject* cw = Lookup(ch);
                if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
                if ((cw->exStyle & WS_EX_TRANSPARENT)) continue;
                // The parent's client area is tested as well, because a child may reach beyond it,
                // and the part that is clipped away must not receive the pointer.
                if (RectHas(ScreenRect(cw), screen) && RectHas(ClientScreenRect(w), screen) && ShapeHas(cw, screen)) {
                    hit = cw;
                    break;
                }
            }
            if (!hit) return w;
            w = hit;
        }
    }
    return nullptr;
}

// Files dropped on the screen go to the window under the point, or to its nearest ancestor that
// accepts files (DragAcceptFiles on a dialog covers its controls), never while its top-level window
// is disabled (a modal dialog runs over it).
void DeliverFileDrop(const InputEvent& e) {
    WindowObject* w = GeometricWindowAt(e.screen);
    if (!w || (TopLevelOf(w)->style & WS_DISABLED)) return;
    while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) w = w->IsChild() ? Lookup(w->parent) : nullptr;
    if (!w) return;
    // The target is known only after the climb to an accepting ancestor, so the point is made
    // relative to that window's client area and not to the control that was hit.
    POINT origin = ClientOriginScreen(w);
    DropFilesOnWindow(w->hwnd, POINT{e.screen.x - origin.x, e.screen.y - origin.y}, e.files);
}

// One request gives one leave message: the whole tracking record is reset, a pending hover
// included, and the window must call TrackMouseEvent again. The handle is taken by value because
// callers pass the one stored in the very record that is cleared here.
void PostLeave(HWND hwnd) {
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    TheCore().tracking = MouseTracking{};
}

// Ends leave tracking when the pointer is no longer over the tracked window's client area.
void CheckLeave(POINT screen, HWND underPointer, int hit) {
    Core& c = TheCore();
    MouseTracking& t = c.tracking;
    if (!t.hwnd || !(t.flags & TME_LEAVE)) return;
    if (!IsWindow(t.hwnd)) {
        t = MouseTracking{};
        return;
    }
    // Moving onto a child or from the client area onto the frame counts as leaving, because the
    // window under the pointer must be the tracked one itself and the hit must be HTCLIENT.
    bool inside = underPointer == t.hwnd && hit == HTCLIENT;
    // With a capture the caller has done no hit test and passes no window, so geometry alone
    // decides whether the pointer is still over the tracked client area.
    if (c.capture) inside = PointerOverClient(t.hwnd, screen);
    if (!inside) PostLeave(t.hwnd);
}

// Gives the backend the cursor for the top-level window concerned. The window with the capture
// goes before the window under the pointer, so a drag keeps its cursor wherever the pointer is.
// Without either, or without a backend, nothing is sent.
void ApplyCursor() {
    Core& c = TheCore();
    if (!c.backend) return;
    WindowObject* target = Lookup(c.capture);
    if (!target) target = Lookup(c.mouseWindow);
    if (!target) return;
    WindowObject* top = TopLevelOf(target);
    HCURSOR cursor = c.cursorShowCount < 0 ? nullptr : c.currentCursor;
    CursorDesc desc = DescribeCursor(cursor);
    // DescribeCursor answers a null cursor with the arrow, so the shape has to be overwritten here
    // for SetCursor(nullptr) to hide the pointer.
    if (c.cursorShowCount < 0 || !cursor) desc.shape = CursorShape::Hidden;
    c.backend->SetCursor(top->slot, desc);
}

// The backend grabs for whole top-level windows, with -1 for none. Comparing with the last grab
// means that a capture passing between two controls of one dialog causes no backend call.
void GrabFor(HWND hwnd) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    int id = w ? TopLevelOf(w)->slot : -1;
    if (c.backend && c.backendGrab != id) {
        c.backendGrab = id;
        c.backend->GrabPointer(id);
    }
}

// Puts a finished message in the ready queue together with the modifiers as they are now. The
// snapshot is needed because inputKeys runs ahead of the program: by the time the message is
// retrieved, Shift may already have been released.
void AddReady(const MSG& m, char32_t character = 0) {
    Core& c = TheCore();
    // Pointer moves are coalesced: only the latest position of a run of moves is kept.
    const ReadyInput ready{m, ModifierSnapshot(c.inputKeys)};
    // The window and wParam must match too, and only the last entry is looked at. Two moves
    // followed by a press and a third move leave three messages: the second move, the press and
    // the third move, so no move slips past a click.
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
        if (!c.readyInput.empty() && c.readyInput.back().msg.message == m.message &&
            c.readyInput.back().msg.hwnd == m.hwnd && c.readyInput.back().msg.wParam == m.wParam) {
            c.readyInput.back() = ready;
            return;
        }
    }
    c.readyInput.push_back(ready);
    // MSG has no place for the character, so it waits in a list beside the message.
    // UpdateKeyStateOnRetrieval finds it again by comparing the message's fields.
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) c.keyCharacters.emplace_back(m, character);
}

// Turns one raw mouse event into at most one message. The order is fixed: pointer and key state,
// target window, leave and hover tracking, the check for disabled windows, activation,
// WM_SETCURSOR, then the message itself. SendInternal runs window procedures in between and these
// may destroy the target, hence the repeated IsWindow checks.
void ConvertMouse(const InputEvent& e) {
    Core& c = TheCore();
    c.pointer = e.screen;
    // The milliseconds are cut to 32 bits, so message times wrap round after about 49.7 days.
    DWORD time =
        static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count());
    SyncModifiers(c.inputKeys, e);
    // Buttons are recorded before any of the returns below, so a release over no window or over a
    // disabled one still ends the held state.
    if (e.kind == InputEvent::Kind::ButtonDown) SetKey(c.inputKeys, ButtonVk(e.button), true);
    if (e.kind == InputEvent::Kind::ButtonUp) SetKey(c.inputKeys, ButtonVk(e.button), false);

    HWND target = nullptr;
    int hit = HTCLIENT;
    // A capture whose window no longer exists is ignored, and the event goes through the normal
    // hit test.
    bool captured = c.capture && IsWindow(c.capture);
    if (captured) {
        target = c.capture;
    } else {
        target = HitTestScreen(e.screen, &hit);
    }
    HWND previousMouseWindow = c.mouseWindow;
    c.mouseWindow = target;
    c.mouseHit = hit;
    if (!captured)
        CheckLeave(e.screen, target, hit);
    else
        CheckLeave(e.screen, nullptr, HTNOWHERE);
    if (!target) {
        // The cursor must be applied again when the pointer moves from one window to another or to
        // none, and previousMouseWindow was saved before mouseWindow changed so that this can be
        // seen.
        if (previousMouseWindow != target) ApplyCursor();
        return;
    }
    WindowObject* w = Lookup(target);
    WindowObject* top = TopLevelOf(w);
    // Hover: moving out of the hover rectangle starts the hover time again.
    MouseTracking& t = c.tracking;
    if (t.hwnd == target && (t.flags & TME_HOVER)) {
        // The double click size is the full width of the rectangle, so half of it counts on each
        // side. With a metric of 4, a move of 2 pixels keeps the hover time running and a move of
        // 3 starts it again.
        int hx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, hy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (std::abs(e.screen.x - t.hoverPoint.x) > hx || std::abs(e.screen.y - t.hoverPoint.y) > hy) {
            t.hoverPoint = e.screen;
            t.hoverStart = e.time;
        }
    }

    if ((top->style & WS_DISABLED) || (w->style & WS_DISABLED)) {
        // Input to a disabled window (an owner under a modal dialog) is dropped; a click brings its
        // enabled popup forward instead.
        if (e.kind == InputEvent::Kind::ButtonDown && (top->style & WS_DISABLED)) ActivateEnabledPopupOf(top);
        return;
    }

    // With a capture every event is a client event, even over the frame or outside the window, and
    // the client coordinates may then be negative.
    bool client = captured || hit == HTCLIENT;
    UINT msgId = 0;
    bool eat = false;
    bool dbl = false;
    if (e.kind == InputEvent::Kind::ButtonDown) {
        LastClick& lc = c.lastClick;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(e.time - lc.time).count();
        int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A press is the second of a pair only if window, button and area match, the first was not
        // itself a double click, and time and distance are within the limits. Because of wasDouble
        // four quick clicks give down, double, down, double, and not three doubles in a row.
        if (lc.hwnd == target && lc.button == e.button && lc.client == client && !lc.wasDouble && elapsed >= 0 &&
            elapsed <= static_cast<long long>(GetDoubleClickTime()) && std::abs(e.screen.x - lc.screen.x) <= dx &&
            std::abs(e.screen.y - lc.screen.y) <= dy) {
            // A class must ask for double clicks in its client area with CS_DBLCLKS; on the frame
            // they come whatever the class. Without the style the press stays an ordinary one and
            // can itself begin a pair.
            dbl = !client || IsDoubleClickClass(w);
        }
        lc = LastClick{target, e.button, client, e.time, e.screen, dbl};
        msgId = ButtonMessage(e.button, true, dbl, client);
        // The window is asked about activation only when the press could change the active window.
        // A capture, a top-level window already active or WS_EX_NOACTIVATE skips the question.
        if (!captured && top->hwnd != c.active && !(top->exStyle & WS_EX_NOACTIVATE)) {
            LRESULT ma = SendInternal(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                                      MAKELPARAM(hit, ButtonMessage(e.button, true, false, true)));
            if (!IsWindow(target)) return;
            // An answer of 0 is taken as MA_ACTIVATE, so a procedure that returns 0 for messages
            // it does not know still gets its window activated.
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) ActivateWindow(top->hwnd, WA_CLICKACTIVE);
            // The press is only marked here and dropped after WM_SETCURSOR, so the cursor is still
            // updated for a click that is eaten.
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) eat = true;
            if (!IsWindow(target)) return;
        }
    } else if (e.kind == InputEvent::Kind::ButtonUp) {
        msgId = ButtonMessage(e.button, false, false, client);
    } else if (e.kind == InputEvent::Kind::PointerMove) {
        msgId = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    }

    // A wheel event has no msgId and sends no WM_SETCURSOR. Under a capture it is left out as
    // well, so the window that holds the capture keeps the cursor it chose.
    if (!captured && msgId) {
        SendInternal(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, msgId));
        if (!IsWindow(target)) return;
    }
    // SetCursor passes a cursor on only when the handle changes. If the window just entered sets
    // the same cursor as the one before, this call is what brings it to the new top-level window.
    if (previousMouseWindow != target) ApplyCursor();
    if (eat) return;

    MSG m;
    m.hwnd = target;
    m.time = time;
    m.pt = e.screen;
    if (e.kind == InputEvent::Kind::Wheel) {
        double& accum = e.horizontal ? c.hwheelAccum : c.wheelAccum;
        // Turning the wheel the other way throws away the rest of the old direction, so the first
        // movement back does not have to make up for it.
        if ((accum > 0 && e.wheel < 0) || (accum < 0 && e.wheel > 0)) accum = 0;
        accum += e.wheel;
        // Small steps from a fine wheel or touchpad are added up until they make a notch of 120.
        // Steps of 50, 50 and 50 reach 150, which gives one notch and keeps 30. The cast cuts
        // toward zero, so -130 likewise gives -1 and keeps -10.
        int notches = static_cast<int>(accum / WHEEL_DELTA);
        if (notches == 0) return;
        accum -= notches * WHEEL_DELTA;
        m.message = e.horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
        m.wParam = MAKEWPARAM(static_cast<int>(MouseKeyFlags(c.inputKeys)), notches * WHEEL_DELTA);
        // Wheel messages carry screen coordinates, unlike the client messages below, and go to the
        // window under the pointer or with the capture, not to the one with the focus.
        m.lParam = MAKELPARAM(e.screen.x, e.screen.y);
        AddReady(m);
        return;
    }
    m.message = msgId;
    // The two families differ in both parameters: a client message has the button flags and a
    // point relative to the client area, a non-client message has the hit code and the screen
    // point. With the client origin at (100, 200), the screen point (130, 250) becomes (30, 50).
    if (client) {
        POINT o = ClientOriginScreen(Lookup(target));
        m.wParam = MouseKeyFlags(c.inputKeys);
        m.lParam = MAKELPARAM(e.screen.x - o.x, e.screen.y - o.y);
    } else {
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(e.screen.x, e.screen.y);
    }
    AddReady(m);
}

// Turns one raw key event into a key message: it finds the virtual key, updates inputKeys, picks
// the window and the system or ordinary form, builds lParam, deals with keys the input method
// took, and works out the character of a press.
void ConvertKey(const InputEvent& e) {
    Core& c = TheCore();
    bool down = e.kind == InputEvent::Kind::KeyDown;
    // The unshifted value names the physical key, so Shift+1 is the key '1' with Shift and not a
    // key of its own. Keypad keys use the value as typed, because Num Lock decides between digit
    // and navigation there.
    unsigned key = IsKeypad(e.keyval) || !e.unshiftedKeyval ? e.keyval : e.unshiftedKeyval;
    int vk = VirtualKeyFromKeyval(key);
    // A key with no virtual key of its own that types a character (a letter of another layout)
    // is VK_PACKET with that character, as on Windows.
    if (vk == 0 && (e.character >= 0x20 || e.imeProcessed)) vk = VK_PACKET;
    if (vk == 0) return;
    bool right = IsRightModifier(e.keyval) || IsRightModifier(e.unshiftedKeyval);
    // A modifier's own event is left to SetModifier, which knows the side; SyncModifiers would
    // record the left key for every press.
    if (!IsModifierVk(vk)) SyncModifiers(c.inputKeys, e);
    // Read before the state changes, because bit 30 of lParam tells whether the key was already
    // down, which marks an auto-repeat.
    bool wasDown = (c.inputKeys[static_cast<size_t>(vk)] & 0x80) != 0;
    if (IsModifierVk(vk)) {
        SetModifier(c.inputKeys, vk, right, down);
    } else {
        SetKey(c.inputKeys, vk, down);
    }
    bool alt = (c.inputKeys[VK_MENU] & 0x80) != 0;
    bool ctrl = (c.inputKeys[VK_CONTROL] & 0x80) != 0;
    HWND target = IsWindow(c.focus) ? c.focus : nullptr;
    bool sys = false;
    // Without a focus window the key goes to the active window as a system key, as on Windows.
    // With neither, no message is made, but inputKeys has already followed the key.
    if (!target) {
        if (!IsWindow(c.active)) return;
        target = c.active;
        sys = true;
    }
    // Alt together with Ctrl stays an ordinary key, since AltGr arrives that way and has to type
    // characters. F10 is a system key even without Alt.
    if ((alt && !ctrl) || vk == VK_F10) sys = true;
    // The press of Alt itself is a system key also while Ctrl is held, which the test above would
    // leave out.
    if (vk == VK_MENU && down) sys = true;
    ScanCode sc = ScanCodeOf(vk, right || (vk == VK_RETURN && key == kv::KP_Enter));
    // The repeat count is 1 in every message. Bit 29 tells that Alt is held, bit 30 that the key
    // was down before, bit 31 that it is being released; a release sets both 30 and 31. For 'A'
    // with scan code 0x1E a first press gives 0x001E0001, a repeat 0x401E0001 and the release
    // 0xC01E0001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(sc.code) << 16) | (sc.extended ? (LPARAM{1} << 24) : 0) |
                    ((alt && sys) ? (LPARAM{1} << 29) : 0) | ((down ? wasDown : true) ? (LPARAM{1} << 30) : 0) |
                    (down ? 0 : (LPARAM{1} << 31));
    lParam = static_cast<LPARAM>(static_cast<DWORD>(lParam));
    // A key the input method took is VK_PROCESSKEY, and so is the release of a key whose press it
    // took: neither types nor acts on its own (Enter that commits a composition is no Enter).
    bool processed = e.imeProcessed;
    auto held = std::find(c.imeHeldKeys.begin(), c.imeHeldKeys.end(), vk);
    if (down) {
        if (processed && held == c.imeHeldKeys.end()) c.imeHeldKeys.push_back(vk);
        // A new press that the input method left alone takes the key off the list, so its release
        // goes out as an ordinary key again.
        if (!processed && held != c.imeHeldKeys.end()) c.imeHeldKeys.erase(held);
    } else if (held != c.imeHeldKeys.end()) {
        processed = true;
        c.imeHeldKeys.erase(held);
    }
    MSG m;
    m.hwnd = target;
    m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = static_cast<WPARAM>(processed ? VK_PROCESSKEY : vk);
    m.lParam = lParam;
    m.time =
        static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count());
    m.pt = c.pointer;
    if (processed) {
        // The message only says VK_PROCESSKEY, so the real key is kept beside it for
        // UpdateKeyStateOnRetrieval, which needs it to set the right entry of keyState.
        c.processKeys.emplace_back(m, vk);
        AddReady(m, 0);
        return;
    }
    char32_t ch = 0;
    if (down) {
        char32_t given = e.character;
        // Of the control characters only Backspace, Tab, Return and Escape pass. The others are
        // made below from the virtual key, so what the backend supplied for a Ctrl combination
        // does not count.
        if (given == 0x7F || (given < 0x20 && given != 8 && given != 9 && given != 13 && given != 27)) given = 0;
        if (vk == VK_DELETE) given = 0;
        ch = given;
        // Ctrl alone gives the control characters by key, whatever the layout typed: Ctrl+C is 'C'
        // - 'A' + 1 = 3. Ctrl+Enter gives 10 instead of 13 and Ctrl+Backspace 127 instead of 8.
        // Other printable characters are dropped, so Ctrl with a punctuation key types nothing.
        if (ctrl && !alt) {
            if (vk >= 'A' && vk <= 'Z')
                ch = static_cast<char32_t>(vk - 'A' + 1);
            else if (vk == VK_OEM_4)
                ch = 27;
            else if (vk == VK_OEM_5)
                ch = 28;
            else if (vk == VK_OEM_6)
                ch = 29;
            else if (vk == VK_RETURN)
                ch = 10;
            else if (vk == VK_BACK)
                ch = 127;
            else if (ch >= 0x20)
                ch = 0;
        } else if (ctrl && alt && e.keyval == e.unshiftedKeyval) {
            ch = 0;  // Ctrl+Alt types only what an AltGr layout maps the key to
        }
    }
    AddReady(m, ch);
}

}  // namespace

// Letters, digits, function keys and keypad digits are computed, the rest is looked up. 'q' and
// 'Q' both give 'Q', 0xffc2 is 4 past F1 and gives VK_F5, and '?' comes from the table as
// VK_OEM_2. The result 0 means no key, and callers test for it.
int VirtualKeyFromKeyval(unsigned k) {
    if (k >= 'a' && k <= 'z') return static_cast<int>(k - 'a' + 'A');
    if (k >= 'A' && k <= 'Z') return static_cast<int>(k);
    if (k >= '0' && k <= '9') return static_cast<int>(k);
    if (k >= kv::F1 && k <= kv::F24) return VK_F1 + static_cast<int>(k - kv::F1);
    if (k >= kv::KP_0 && k <= kv::KP_9) return VK_NUMPAD0 + static_cast<int>(k - kv::KP_0);
    auto key = std::ranges::lower_bound(kKeyvalKeys, k, {}, &KeyvalKey::keyval);
    return key != kKeyvalKeys.end() && key->keyval == k ? key->vk : 0;
}

// Follows the US layout whatever keyboard is in use. Shift chooses between the two characters of
// letters, digits and OEM keys: '2' with Shift gives '@'. Keypad digits and the keys of
// kKeyCharacters type the same either way, and 0 means that the key types nothing.
char32_t CharacterForVirtualKey(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char32_t>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char32_t>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char32_t>('0' + vk - VK_NUMPAD0);
    for (const OemKey& key : kOemKeys) {
        if (key.vk == vk) return shift ? key.shifted : key.unshifted;
    }
    for (const KeyCharacter& key : kKeyCharacters) {
        if (key.vk == vk) return key.character;
    }
    return 0;
}

bool IsDoubleClickClass(WindowObject* w) { return w && w->cls && (w->cls->style & CS_DBLCLKS); }

// Starts at the deepest window by geometry and asks each one with WM_NCHITTEST; HTTRANSPARENT
// passes the question to the parent. If a top-level window answers so, the result is null with
// HTNOWHERE.
HWND HitTestScreen(POINT screen, int* hitCode) {
    WindowObject* w = GeometricWindowAt(screen);
    while (w) {
        HWND h = w->hwnd;
        LRESULT hit = SendInternal(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        // The procedure may have destroyed its window, so the saved handle is checked before the
        // object is used again. In this case hitCode keeps the value the caller gave it.
        if (!IsWindow(h)) return nullptr;
        if (hit != HTTRANSPARENT) {
            if (hitCode) *hitCode = static_cast<int>(hit);
            return h;
        }
        w = w->IsChild() ? Lookup(w->parent) : nullptr;
    }
    if (hitCode) *hitCode = HTNOWHERE;
    return nullptr;
}

// Uses geometry alone and sends no WM_NCHITTEST, so it runs no window procedure. The window must
// be the deepest one at the point: if a child or another window covers it there, the answer is
// false.
bool PointerOverClient(HWND hwnd, POINT screen) {
    WindowObject* w = GeometricWindowAt(screen);
    return w && w->hwnd == hwnd && RectHas(ClientScreenRect(w), screen);
}

// Takes an event from the backend under the mutex. The physical key state is updated at once,
// ahead of the queue, while messages are made later by ConvertNextInput. Once the core has stopped
// or has no backend, events are dropped.
void QueueInput(const InputEvent& event) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load() || !c.backend) return;
    // The physical state, for GetAsyncKeyState.
    auto setAsync = [&](int vk, bool down) { c.asyncKeys[static_cast<size_t>(vk)].store(down ? 0x80 : 0); };
    switch (event.kind) {
        case InputEvent::Kind::ButtonDown:
            setAsync(ButtonVk(event.button), true);
            break;
        case InputEvent::Kind::ButtonUp:
            setAsync(ButtonVk(event.button), false);
            break;
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: {
            bool down = event.kind == InputEvent::Kind::KeyDown;
            // The key has to be chosen as in ConvertKey, or GetAsyncKeyState and the key messages
            // would speak of different virtual keys for one event.
            unsigned key = IsKeypad(event.keyval) || !event.unshiftedKeyval ? event.keyval : event.unshiftedKeyval;
            int vk = VirtualKeyFromKeyval(key);
            if (vk) setAsync(vk, down);
            if (IsModifierVk(vk)) {
                bool right = IsRightModifier(event.keyval) || IsRightModifier(event.unshiftedKeyval);
                setAsync(vk == VK_SHIFT     ? (right ? VK_RSHIFT : VK_LSHIFT)
                         : vk == VK_CONTROL ? (right ? VK_RCONTROL : VK_LCONTROL)
                                            : (right ? VK_RMENU : VK_LMENU),
                         down);
            }
            break;
        }
        default:
            break;
    }
    // Only a move at the very end of the queue is replaced. A move before a click stays in its
    // place, so the click is converted after the pointer has reached its position.
    if (event.kind == InputEvent::Kind::PointerMove && !c.input.empty() &&
        c.input.back().kind == InputEvent::Kind::PointerMove) {
        c.input.back() = event;
    } else {
        c.input.push_back(event);
    }
    if (c.uiWaiting) c.backend->Wake();
}

// The lock is held only while the event is taken out. The conversion runs window procedures and,
// for a lost focus, locks the same mutex again, which a std::mutex does not allow while it is
// still held.
bool PopRawInput(InputEvent* event) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.input.empty()) return false;
    *event = c.input.front();
    c.input.pop_front();
    return true;
}

// The window manager placed or sized a top-level window: the core takes the rectangle as the window's
// own (WM_MOVE, WM_SIZE), so hit testing, client points and the layout follow the window where it
// really is. The window is not asked (no WM_WINDOWPOSCHANGING): the display shows it at that size
// whatever it would answer, and the manager was told its limits.
static void ApplyOutsidePlacement(const InputEvent& e) {
    Core& c = TheCore();
    for (auto& slot : c.slots) {
        if (!slot || slot->slot != e.topLevel || slot->IsChild()) continue;
        const RECT& now = slot->rect;
        const int width = e.rect.right - e.rect.left, height = e.rect.bottom - e.rect.top;
        // An empty rectangle says nothing usable about the window, and a minimised window keeps
        // its own rectangle until it is restored.
        if (width <= 0 || height <= 0 || (slot->style & WS_MINIMIZE)) return;
        // Position and size are compared separately, so that a window that was only moved is
        // passed on with SWP_NOSIZE and one that was only sized with SWP_NOMOVE.
        const bool moved = now.left != e.rect.left || now.top != e.rect.top;
        const bool sized = now.right - now.left != width || now.bottom - now.top != height;
        if (!moved && !sized) {
            // Already there: the backend still learns that the place was taken.
            SyncTopLevel(slot.get());
            return;
        }
        SetWindowPosInternal(
            slot->hwnd, nullptr, e.rect.left, e.rect.top, width, height,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING | (moved ? 0u : SWP_NOMOVE) | (sized ? 0u : SWP_NOSIZE));
        return;
    }
}

// The window manager maximised a window or gave the maximised state up (its own keys, a double click
// in a panel's list): the window takes the state as if it had maximised or restored itself, and its
// WM_SIZE says so. The rectangle the manager gives follows as a placement of its own.
static void ApplyOutsideState(const InputEvent& e) {
    Core& c = TheCore();
    for (auto& slot : c.slots) {
        if (!slot || slot->slot != e.topLevel || slot->IsChild()) continue;
        WindowObject* w = slot.get();
        // A report that matches the present state is ignored. Otherwise a second report of the
        // maximised state would overwrite normalRect with the maximised rectangle.
        if ((w->style & WS_MINIMIZE) || ((w->style & WS_MAXIMIZE) != 0) == e.maximized) return;
        if (e.maximized) {
            // The rectangle is saved before the manager's placement arrives as an event of its
            // own, so normalRect holds the place the window had before it was maximised.
            w->normalRect = w->rect;
            w->style |= WS_MAXIMIZE;
        } else {
            w->style &= ~WS_MAXIMIZE;
        }
        SetWindowPosInternal(w->hwnd, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING, true);
        return;
    }
}

// Converts one raw event. True means that an event was used up, not that a message is ready: a
// move over a disabled window gives none. During a move or size operation the raw queue is left
// untouched and the answer is false.
bool ConvertNextInput() {
    Core& c = TheCore();
    if (c.inMoveSize) return false;
    InputEvent e;
    if (!PopRawInput(&e)) return false;
    switch (e.kind) {
        case InputEvent::Kind::PointerMove:
        case InputEvent::Kind::ButtonDown:
        case InputEvent::Kind::ButtonUp:
        case InputEvent::Kind::Wheel:
            ConvertMouse(e);
            break;
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp:
            ConvertKey(e);
            break;
        case InputEvent::Kind::ImeCommit: {
            WindowObject* w = Lookup(e.window);
            if (!w || e.text.empty()) break;
            // The full text waits on the window, since the message has room only for its first
            // character in wParam. An empty commit was left out above, so front() has something to
            // read.
            w->imeResults.push_back(e.text);
            MSG m;
            m.hwnd = e.window;
            m.message = WM_IME_COMPOSITION;
            m.wParam = e.text.front();
            m.lParam = GCS_RESULTSTR;
            m.time = static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count());
            m.pt = c.pointer;
            AddReady(m);
            break;
        }
        case InputEvent::Kind::ImeComposition: {
            // Composition text counts only for the window that the input method now serves; text
            // for a window that has since lost it is dropped.
            if (!Lookup(e.window) || c.windowIme != e.window) break;
            TakeImeComposition(e);
            MSG m;
            m.hwnd = e.window;
            m.message = WM_IME_COMPOSITION;
            // An empty text is a valid event here, for a composition that was deleted, and gives 0
            // because front() may not be called on an empty string.
            m.wParam = e.text.empty() ? 0 : e.text.front();
            m.lParam = GCS_COMPSTR | GCS_CURSORPOS;
            m.time = static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count());
            m.pt = c.pointer;
            AddReady(m);
            break;
        }
        case InputEvent::Kind::PointerLeft:
            // With a capture the window still receives the pointer outside its area, so leaving
            // the window ends neither tracking nor the mouse window.
            if (!c.capture) {
                if (c.tracking.hwnd && (c.tracking.flags & TME_LEAVE)) PostLeave(c.tracking.hwnd);
                c.mouseWindow = nullptr;
            }
            break;
        case InputEvent::Kind::FocusOut: {
            // The keyboard went to another program: the keys held now are released there, unseen.
            ReleaseHeldKeys(c.inputKeys);
            // inputKeys follows conversion and keyState follows retrieval. Both are cleared, or
            // Alt would still count as held in one of them after Alt+Tab.
            ReleaseHeldKeys(c.keyState);
            c.imeHeldKeys.clear();
            {
                // QueueInput writes asyncKeys under this mutex, so the clearing cannot mix with an
                // event that is being queued at the same moment.
                std::lock_guard<std::mutex> lock(c.mutex);
                for (size_t vk = 0; vk < c.asyncKeys.size(); ++vk) {
                    if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) c.asyncKeys[vk].store(0);
                }
            }
            // The active window is deactivated.
            WindowObject* w = Lookup(c.active);
            if (w && w->slot == e.topLevel && c.active == w->hwnd) {
                // The handle is copied because the procedures called below may activate another
                // window or destroy this one. For the same reason c.active is cleared only if it
                // still names the old window.
                HWND old = c.active;
                // A dialog gives the focus back to the same control when the keyboard returns.
                WindowObject* focus = Lookup(c.focus);
                if (w->isDialog && focus && focus != w && IsDescendant(w, focus)) w->dialogFocus = c.focus;
                SendInternal(old, WM_NCACTIVATE, FALSE, 0);
                if (IsWindow(old)) SendInternal(old, WM_ACTIVATE, WA_INACTIVE, 0);
                if (c.active == old) c.active = nullptr;
                SetFocusInternal(nullptr);
                c.backendFocus = -1;
            }
            break;
        }
        case InputEvent::Kind::FocusIn: {
            for (auto& slot : c.slots) {
                if (!slot || slot->slot != e.topLevel || slot->IsChild() || !(slot->style & WS_VISIBLE)) continue;
                // Recorded even when the window is already active or disabled, because the
                // backend's focus has moved whatever happens to the active window here.
                c.backendFocus = slot->slot;
                if (slot->style & WS_DISABLED) {
                    // The window manager gave the keyboard to a window a modal dialog disables.
                    ActivateEnabledPopupOf(slot.get());
                } else if (c.active != slot->hwnd) {
                    ActivateWindow(slot->hwnd, WA_ACTIVE);
                }
                break;
            }
            break;
        }
        // Posted as the system command a user would give, so the window can still ask or refuse
        // when it handles WM_SYSCOMMAND, and nothing is closed during conversion.
        case InputEvent::Kind::CloseRequest:
            for (auto& slot : c.slots) {
                if (slot && slot->slot == e.topLevel && !slot->IsChild()) {
                    PostMessageW(slot->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                }
            }
            break;
        case InputEvent::Kind::RestoreRequest:
            for (auto& slot : c.slots) {
                // Only a minimised window is restored; for any other the request does nothing, so
                // a maximised window does not lose its state.
                if (slot && slot->slot == e.topLevel && !slot->IsChild() && (slot->style & WS_MINIMIZE)) {
                    PostMessageW(slot->hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
                    break;
                }
            }
            break;
        case InputEvent::Kind::FileDrop:
            DeliverFileDrop(e);
            break;
        case InputEvent::Kind::Configured:
            ApplyOutsidePlacement(e);
            break;
        case InputEvent::Kind::StateChanged:
            ApplyOutsideState(e);
            break;
    }
    return true;
}

// Moves keyState forward by one message as the program takes it. GetKeyState therefore matches the
// message being handled, even when later keys are already converted into inputKeys.
void UpdateKeyStateOnRetrieval(const MSG& msg, uint16_t modifiers) {
    Core& c = TheCore();
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            int vk = static_cast<int>(msg.wParam & 0xFF);
            if (vk == VK_PROCESSKEY) {
                // The key state follows the key the input method took.
                auto it = std::find_if(c.processKeys.begin(), c.processKeys.end(), [&](const auto& k) {
                    return k.first.hwnd == msg.hwnd && k.first.message == msg.message && k.first.lParam == msg.lParam &&
                           k.first.time == msg.time;
                });
                if (it == c.processKeys.end()) break;
                vk = it->second;
                c.processKeys.erase(it);
            }
            BYTE scan = static_cast<BYTE>((msg.lParam >> 16) & 0xFF);
            bool ext = (msg.lParam >> 24) & 1;
            if (IsModifierVk(vk)) {
                // The side is read back from the message: the two Shift keys differ in scan code,
                // 0x36 being the right one, while Control and Alt differ in the extended bit.
                SetModifier(c.keyState, vk, vk == VK_SHIFT ? scan == 0x36 : ext, down);
            } else {
                SetKey(c.keyState, vk, down);
            }
            // Remembers the last press and its character. The character is set to 0 first, so a
            // press with no saved entry does not inherit the character of an earlier key, and a
            // matched entry is erased so that it is used once.
            if (down) {
                c.lastKeyMessage = msg;
                c.lastKeyCharacter = 0;
                for (auto it = c.keyCharacters.begin(); it != c.keyCharacters.end(); ++it) {
                    const MSG& k = it->first;
                    if (k.hwnd == msg.hwnd && k.message == msg.message && k.wParam == msg.wParam &&
                        k.lParam == msg.lParam && k.time == msg.time) {
                        c.lastKeyCharacter = it->second;
                        c.keyCharacters.erase(it);
                        break;
                    }
                }
            }
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // A double click counts as a press here, because it takes the place of the second
            // button down message; the release that follows is an ordinary one.
            SetKey(c.keyState, VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            SetKey(c.keyState, VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
            SetKey(c.keyState, VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            SetKey(c.keyState, VK_RBUTTON, false);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
            SetKey(c.keyState, VK_MBUTTON, true);
            break;
        case WM_MBUTTONUP:
        case WM_NCMBUTTONUP:
            SetKey(c.keyState, VK_MBUTTON, false);
            break;
        case WM_IME_COMPOSITION:
            TakeImeResultOnRetrieval(msg);
            break;
        default:
            break;
    }
    // Shift, Ctrl and Alt as the message's own event had them.
    ApplyModifierSnapshot(c.keyState, modifiers);
}

// Gives the time at which CheckHover will have something to do, or nothing when no hover is
// requested. ConvertMouse moves hoverStart when the pointer leaves the hover rectangle, so the
// deadline can change with each mouse event.
std::optional<Clock::Monotonic> HoverDeadline() {
    const MouseTracking& t = TheCore().tracking;
    if (!t.hwnd || !(t.flags & TME_HOVER)) return std::nullopt;
    return t.hoverStart + std::chrono::milliseconds(t.hoverTime);
}

void CheckHover() {
    Core& c = TheCore();
    MouseTracking& t = c.tracking;
    if (!t.hwnd || !(t.flags & TME_HOVER)) return;
    if (!IsWindow(t.hwnd)) {
        t = MouseTracking{};
        return;
    }
    if (Now() < t.hoverStart + std::chrono::milliseconds(t.hoverTime)) return;
    WindowObject* w = Lookup(t.hwnd);
    POINT o = ClientOriginScreen(w);
    PostMessageW(t.hwnd, WM_MOUSEHOVER, MouseKeyFlags(c.keyState), MAKELPARAM(c.pointer.x - o.x, c.pointer.y - o.y));
    // A hover is reported once per request. A leave request for the same window stays, and the
    // record is reset only when no kind of tracking is left.
    t.flags &= ~TME_HOVER;
    if (!t.flags) t = MouseTracking{};
}

// Removes what input handling remembers about a window: tracking, the first click of a pair, the
// window under the pointer and the data saved beside its key messages. Capture and focus are not
// touched here.
void ForgetWindowInput(HWND hwnd) {
    Core& c = TheCore();
    if (c.tracking.hwnd == hwnd) c.tracking = MouseTracking{};
    if (c.lastClick.hwnd == hwnd) c.lastClick = LastClick{};
    if (c.mouseWindow == hwnd) c.mouseWindow = nullptr;
    std::erase_if(c.keyCharacters, [&](const auto& k) { return k.first.hwnd == hwnd; });
    std::erase_if(c.processKeys, [&](const auto& k) { return k.first.hwnd == hwnd; });
}

// Makes ApplyCursor, which is local to this unit, available to other parts of the window code.
void UpdateCursorForPointer() { ApplyCursor(); }

// ---- Cursors ----

HCURSOR StandardCursor(CursorShape shape) {
    // A cursor handle is the index in c.cursors plus one, so that null stays free for no cursor.
    Core& c = TheCore();
    size_t index = static_cast<size_t>(shape);
    // The table is filled on first use with one cursor for each shape below Picture. Together with
    // the empty slot added after them this makes it larger than the limit tested here, so it is
    // not built, and not cleared, a second time.
    if (c.cursors.size() <= static_cast<size_t>(CursorShape::Picture)) {
        c.cursors.clear();
        for (int s = 0; s < static_cast<int>(CursorShape::Picture); ++s) {
            auto cur = std::make_unique<CursorObject>();
            cur->shape = static_cast<CursorShape>(s);
            c.cursors.push_back(std::move(cur));
        }
        c.cursors.push_back(nullptr);  // keeps picture cursors after the standard ones
    }
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(index + 1));
}

// A null handle, one out of range and one whose cursor was destroyed all give the arrow. The
// picture pointer refers to the surface owned by the cursor object, so the description must not be
// used after DestroyCursor.
CursorDesc DescribeCursor(HCURSOR cursor) {
    Core& c = TheCore();
    CursorDesc d;
    size_t index = reinterpret_cast<uintptr_t>(cursor);
    if (index == 0 || index > c.cursors.size() || !c.cursors[index - 1]) {
        d.shape = CursorShape::Arrow;
        return d;
    }
    const CursorObject& o = *c.cursors[index - 1];
    d.shape = o.shape;
    d.picture = o.picture.get();
    d.hotSpot = o.hotSpot;
    return d;
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {

HCURSOR CreateCursorFromSurface(const Surface& pixels, POINT hotSpot) {
    return OnUi(static_cast<HCURSOR>(nullptr), [&]() -> HCURSOR {
        Core& c = TheCore();
        // Called only to fill the standard slots. Without it a picture cursor made first would
        // take a low index, and the next call of StandardCursor would clear it away.
        StandardCursor(CursorShape::Arrow);
        auto cur = std::make_unique<CursorObject>();
        cur->shape = CursorShape::Picture;
        // The cursor owns a copy of the pixels, so the caller may change or free its surface
        // afterwards.
        cur->picture = std::make_unique<Surface>(pixels);
        cur->hotSpot = hotSpot;
        cur->standard = false;
        c.cursors.push_back(std::move(cur));
        // The new cursor is the last entry, so the size after adding it is already its index plus
        // one.
        return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(c.cursors.size()));
    });
}

}  // namespace platform

// ---- Key state -------------------------------------------------------------------------------------

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    return OnUi(SHORT{0}, [&]() -> SHORT {
        uint8_t s = TheCore().keyState[static_cast<size_t>(vk)];
        // A held key gives a negative value and the lowest bit is the toggle: the byte 0x81
        // becomes 0xFF81, and a released key with its toggle on gives 1.
        return static_cast<SHORT>(((s & 0x80) ? 0xFF80 : 0) | (s & 1));
    });
}

// Reads the physical state QueueInput keeps and not the one that follows the messages. The entries
// are atomic, so this needs no trip to the UI thread. Only the held bit is reported; the lowest
// bit is 0.
SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    return (TheCore().asyncKeys[static_cast<size_t>(vk)].load() & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE* state256) {
    if (!state256) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        std::copy(TheCore().keyState.begin(), TheCore().keyState.end(), state256);
        return TRUE;
    });
}

BOOL SetKeyboardState(const BYTE* state256) {
    if (!state256) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        // Changes only the state that follows the messages. The held bits of Shift, Control and
        // Alt last until the next message that carries a modifier snapshot, which sets them anew;
        // inputKeys and asyncKeys keep their values.
        std::copy(state256, state256 + 256, TheCore().keyState.begin());
        return TRUE;
    });
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    switch (mapType) {
        case 0:
            return ScanCodeOf(static_cast<int>(code), false).code;  // virtual key to scan code
        case 1:                                                     // scan code to virtual key
            for (int vk = 1; vk < 256; ++vk) {
                // The lowest virtual key with the code wins, as the extended mark is not compared.
                // Code 0x47 therefore gives VK_HOME (0x24) and not VK_NUMPAD7 (0x67). Code 0 is
                // refused because every key without a scan code would match it.
                if (ScanCodeOf(vk, false).code == code && code != 0) return static_cast<UINT>(vk);
            }
            return 0;
        case 2: {  // virtual key to character
            char32_t ch = CharacterForVirtualKey(static_cast<int>(code), false);
            // Letters are returned as capitals, although CharacterForVirtualKey gives the small
            // letter without Shift.
            return (code >= 'A' && code <= 'Z') ? code : static_cast<UINT>(ch);
        }
        default:
            return 0;
    }
}

// ---- Capture, focus, tracking ----------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        Core& c = TheCore();
        HWND old = IsWindow(c.capture) ? c.capture : nullptr;
        // An invalid handle leaves the capture as it is; it does not release it. Setting the same
        // window again sends no message.
        if (!Lookup(hwnd) || old == hwnd) return old;
        // The new capture is in place before the old window hears of it, so GetCapture called in
        // its WM_CAPTURECHANGED handler already gives the new window.
        c.capture = hwnd;
        GrabFor(hwnd);
        if (old) SendInternal(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
        return old;
    });
}

BOOL ReleaseCapture() {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        HWND old = c.capture;
        if (!old) return TRUE;
        // Cleared before the message is sent, so a handler of WM_CAPTURECHANGED that calls
        // ReleaseCapture itself returns at once instead of sending the message again.
        c.capture = nullptr;
        GrabFor(nullptr);
        if (IsWindow(old)) SendInternal(old, WM_CAPTURECHANGED, 0, 0);
        return TRUE;
    });
}

HWND GetCapture() {
    return OnUi(static_cast<HWND>(nullptr), [] { return IsWindow(TheCore().capture) ? TheCore().capture : nullptr; });
}

// There is a single tracking record for all windows. A request from another window replaces the
// old one without a leave message, while a second request from the same window adds its kinds to
// those already running.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        MouseTracking& t = c.tracking;
        if (track->dwFlags & TME_QUERY) {
            track->hwndTrack = t.hwnd;
            track->dwFlags = t.flags;
            track->dwHoverTime = t.hoverTime;
            return TRUE;
        }
        if (!Lookup(track->hwndTrack)) return FALSE;
        DWORD kinds = track->dwFlags & (TME_HOVER | TME_LEAVE);
        if (track->dwFlags & TME_CANCEL) {
            // Cancelling affects only the window that is being tracked; for another window it
            // succeeds and changes nothing.
            if (t.hwnd == track->hwndTrack) {
                t.flags &= ~kinds;
                if (!t.flags) t = MouseTracking{};
            }
            return TRUE;
        }
        // The test uses the position of the last converted mouse event. A hover request made while
        // the pointer is elsewhere is not kept.
        if (!PointerOverClient(track->hwndTrack, c.pointer)) {
            // Not over the window: the leave is due at once.
            if (kinds & TME_LEAVE) PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
            return TRUE;
        }
        if (t.hwnd != track->hwndTrack) t = MouseTracking{};
        t.hwnd = track->hwndTrack;
        t.flags |= kinds;
        if (kinds & TME_HOVER) {
            t.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
            t.hoverStart = Now();
            t.hoverPoint = c.pointer;
        }
        return TRUE;
    });
}

UINT GetDoubleClickTime() { return 500; }

// ---- Cursors ---------------------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // Only the system's own cursors are available: the module must be null and the name an integer
    // id carried in the pointer value, not a string. Everything else, unknown ids included, gives
    // null.
    if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;
    CursorShape shape;
    switch (static_cast<int>(reinterpret_cast<uintptr_t>(name))) {
        case 32512:
            shape = CursorShape::Arrow;
            break;
        case 32513:
            shape = CursorShape::IBeam;
            break;
        case 32514:
            shape = CursorShape::Wait;
            break;
        case 32515:
            shape = CursorShape::Cross;
            break;
        case 32516:
            shape = CursorShape::UpArrow;
            break;
        case 32642:
            shape = CursorShape::SizeNWSE;
            break;
        case 32643:
            shape = CursorShape::SizeNESW;
            break;
        case 32644:
            shape = CursorShape::SizeWE;
            break;
        case 32645:
            shape = CursorShape::SizeNS;
            break;
        case 32646:
            shape = CursorShape::SizeAll;
            break;
        case 32648:
            shape = CursorShape::No;
            break;
        case 32649:
            shape = CursorShape::Hand;
            break;
        case 32650:
            shape = CursorShape::AppStarting;
            break;
        case 32651:
            shape = CursorShape::Help;
            break;
        default:
            return nullptr;
    }
    // The handle belongs to the shared table, so loading the same cursor twice gives the same
    // handle and the caller has nothing to free.
    return OnUi(static_cast<HCURSOR>(nullptr), [&] { return StandardCursor(shape); });
}

HCURSOR SetCursor(HCURSOR cursor) {
    return OnUi(static_cast<HCURSOR>(nullptr), [&]() -> HCURSOR {
        Core& c = TheCore();
        HCURSOR old = c.currentCursor;
        c.currentCursor = cursor;
        if (old != cursor) ApplyCursor();
        return old;
    });
}

HCURSOR GetCursor() {
    return OnUi(static_cast<HCURSOR>(nullptr), [] { return TheCore().currentCursor; });
}

BOOL DestroyCursor(HCURSOR cursor) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        size_t index = reinterpret_cast<uintptr_t>(cursor);
        if (index == 0 || index > c.cursors.size() || !c.cursors[index - 1] || c.cursors[index - 1]->standard) {
            return FALSE;
        }
        // If the cursor is in use, the arrow takes its place first, so that currentCursor does not
        // keep the handle of an emptied slot.
        if (c.currentCursor == cursor) c.currentCursor = StandardCursor(CursorShape::Arrow);
        // The slot is emptied, not removed. Handles are positions in the table, and removing an
        // entry would make every later handle name a different cursor.
        c.cursors[index - 1].reset();
        ApplyCursor();
        return TRUE;
    });
}

// The pointer shows while the count is 0 or more, so calls add up: after two calls to hide it, two
// calls to show it are needed.
int ShowCursor(BOOL show) {
    return OnUi(0, [&] {
        Core& c = TheCore();
        c.cursorShowCount += show ? 1 : -1;
        ApplyCursor();
        return c.cursorShowCount;
    });
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    // The backend is asked for the present position, because c.pointer only follows the mouse
    // events converted so far and may lag behind.
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        *pt = c.backend ? c.backend->PointerPosition() : c.pointer;
        return TRUE;
    });
}

BOOL SetCursorPos(int x, int y) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        if (!c.backend) return FALSE;
        // Only the backend's pointer is moved here; c.pointer keeps its value until a mouse event
        // is converted.
        c.backend->WarpPointer(POINT{x, y});
        return TRUE;
    });
}

HWND WindowFromPoint(POINT pt) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = GeometricWindowAt(pt);
        return w ? w->hwnd : nullptr;
    });
}

// Looks only at direct children, without descending further, and counts hidden and disabled ones
// too. The point and the children's rectangles are both relative to the parent's client area. A
// point outside that area gives null, and one over no child gives the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT clientPt) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* p = Lookup(parent);
        if (!p) return nullptr;
        if (clientPt.x < 0 || clientPt.y < 0 || clientPt.x >= p->client.right - p->client.left ||
            clientPt.y >= p->client.bottom - p->client.top) {
            return nullptr;
        }
        for (HWND ch : p->children) {
            WindowObject* cw = Lookup(ch);
            if (cw && RectHas(cw->rect, clientPt)) return ch;
        }
        return parent;
    });
}

// The names without the W, as the Win32 headers give them.
HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name) { return LoadCursorW(instance, name); }
