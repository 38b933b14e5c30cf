// The input method of the edit tests on the headless display: "~" starts a composition of the keys
// that follow, Enter commits it; a key outside a composition is passed through, or committed as its
// own character where the test asks for a method that commits plain keys (as GTK's simple one does).
#pragma once

#include <functional>
#include <string>

#include "platform/HeadlessDisplay.h"

class TestInputMethod {
public:
    static constexpr unsigned kReturn = 0xff0d;

    // With `commitsPlainKeys`, a printable key outside a composition is committed as its character.
    explicit TestInputMethod(bool commitsPlainKeys = false) : m_commitsPlainKeys(commitsPlainKeys) {}
    TestInputMethod(const TestInputMethod&) = delete;
    TestInputMethod& operator=(const TestInputMethod&) = delete;

    // Makes it the display's input method; the test sets another (or none) before the method goes.
    void Install() {
        platform::headless::SetInputMethod([this](const platform::headless::ImeKey& key) { return Answer(key); });
    }

    // What a composed key adds to the composition: its own character unless set.
    std::function<char16_t(char32_t)> compose;
    // What Enter commits instead of the composition, where it is not empty.
    std::u16string commitText;

    platform::headless::ImeAnswer Answer(const platform::headless::ImeKey& key) {
        platform::headless::ImeAnswer answer;
        if (key.reset) {
            m_active = false;
            m_composing.clear();
            return answer;
        }
        if (!key.down) {
            answer.consumed = m_active;
            return answer;
        }
        if (key.character == u'~' && !m_active) {
            m_active = true;
            m_composing.clear();
            answer.consumed = true;
            answer.composition = u"";
            return answer;
        }
        if (!m_active) {
            if (m_commitsPlainKeys && key.character >= 0x20) {
                answer.consumed = true;
                answer.commits.push_back(std::u16string(1, static_cast<char16_t>(key.character)));
            }
            return answer;
        }
        answer.consumed = true;
        if (key.keyval == kReturn) {
            answer.commits.push_back(commitText.empty() ? m_composing : commitText);
            answer.composition = u"";
            m_active = false;
        } else {
            m_composing.push_back(compose ? compose(key.character) : static_cast<char16_t>(key.character));
            answer.composition = m_composing;
        }
        return answer;
    }

private:
    bool m_commitsPlainKeys;
    bool m_active = false;
    std::u16string m_composing;
};
