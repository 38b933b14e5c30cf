#include "dui/core/SkinLimits.h"

#include <algorithm>
#include <map>

#include "dui/core/DuiLog.h"

namespace {

// The UI thread's chain: the files being loaded, outermost first, and the controls the outermost
// load has created.
struct ChainState {
    std::vector<CString> files;
    CString outermost;  // as the skin named it
    int elements = 0;
    size_t text = 0;  // characters of attribute values given
    // The files the outermost load has read, by the name they were asked by, and their bytes.
    std::map<CString, CDuiXmlChain::ReadFile> read;
    size_t readBytes = 0;
};

// What the files read by one load may keep in memory together: a window's own XML files are a few
// kilobytes each.
constexpr size_t kMaxReadBytes = static_cast<size_t>(DUI_MAX_SKIN_FILE_BYTES) * 4;

ChainState& Chain() {
    thread_local ChainState state;
    return state;
}

}  // namespace

int LimitSkinExtent(int value, const char16_t* what, int bound) {
    if (value >= -bound && value <= bound) return value;
    const int held = value > 0 ? bound : -bound;
    DuiLogEvent(DUI_LOG_ERROR, u"Skin size %s=%d refused, held to %d", what, value, held);
    return held;
}

CRect LimitSkinRect(const CRect& rect, const CString& what) {
    auto coordinate = [](LONG v) { return std::clamp<LONG>(v, -DUI_MAX_SKIN_COORDINATE, DUI_MAX_SKIN_COORDINATE); };
    CRect held(coordinate(rect.left), coordinate(rect.top), coordinate(rect.right), coordinate(rect.bottom));
    if (held.right - held.left > DUI_MAX_SKIN_EXTENT) held.right = held.left + DUI_MAX_SKIN_EXTENT;
    if (held.bottom - held.top > DUI_MAX_SKIN_EXTENT) held.bottom = held.top + DUI_MAX_SKIN_EXTENT;
    if (!held.EqualRect(&rect)) {
        DuiLogEvent(DUI_LOG_ERROR, u"Skin position \"%s\" refused: held to %d,%d,%d,%d", what,
                    static_cast<int>(held.left), static_cast<int>(held.top), static_cast<int>(held.right),
                    static_cast<int>(held.bottom));
    }
    return held;
}

CDuiXmlChain::CDuiXmlChain(const CString& file, const char16_t* what, const CString& name) {
    ChainState& chain = Chain();
    for (const CString& open : chain.files) {
        if (open == file) {
            DuiLogEvent(DUI_LOG_ERROR, u"Skin XML %s=\"%s\" refused: it is already being loaded (a cycle)", what, name);
            return;
        }
    }
    if (static_cast<int>(chain.files.size()) >= DUI_MAX_XML_CHAIN_DEPTH) {
        DuiLogEvent(DUI_LOG_ERROR, u"Skin XML %s=\"%s\" refused: files nest more than %d deep", what, name,
                    DUI_MAX_XML_CHAIN_DEPTH);
        return;
    }
    if (chain.files.empty()) {
        chain.elements = 0;
        chain.text = 0;
        chain.outermost = name;
    }
    chain.files.push_back(file);
    m_entered = true;
}

CDuiXmlChain::~CDuiXmlChain() {
    if (!m_entered) return;
    ChainState& chain = Chain();
    chain.files.pop_back();
    if (chain.files.empty()) {
        chain.read.clear();
        chain.readBytes = 0;
    }
}

const CDuiXmlChain::ReadFile* CDuiXmlChain::Recall(const CString& name) {
    ChainState& chain = Chain();
    if (chain.files.empty()) return nullptr;
    auto it = chain.read.find(name);
    return it == chain.read.end() ? nullptr : &it->second;
}

void CDuiXmlChain::Remember(const CString& name, ReadFile file) {
    ChainState& chain = Chain();
    if (chain.files.empty() || chain.readBytes + file.bytes > kMaxReadBytes) return;
    chain.readBytes += file.bytes;
    chain.read.insert_or_assign(name, std::move(file));
}

bool CDuiXmlChain::AllowControl(const CString& tag, int depth) {
    if (depth > DUI_MAX_CONTROL_NESTING) {
        DuiLogEvent(DUI_LOG_ERROR, u"Skin control <%s> refused: controls nest more than %d deep", tag,
                    DUI_MAX_CONTROL_NESTING);
        return false;
    }
    ChainState& chain = Chain();
    if (chain.files.empty()) return true;
    // Past the attribute text, logged where it was passed.
    if (chain.text > static_cast<size_t>(DUI_MAX_SKIN_LOAD_TEXT)) return false;
    if (++chain.elements > DUI_MAX_SKIN_ELEMENTS) {
        // Logged once for the load; the controls after it are left out silently.
        if (chain.elements == DUI_MAX_SKIN_ELEMENTS + 1) {
            DuiLogEvent(DUI_LOG_ERROR, u"Skin control <%s> refused: \"%s\" makes more than %d controls", tag,
                        chain.outermost, DUI_MAX_SKIN_ELEMENTS);
        }
        return false;
    }
    return true;
}

bool CDuiXmlChain::AllowAttribute(const CString& name, const CString& value) {
    ChainState& chain = Chain();
    if (chain.files.empty()) return true;
    constexpr size_t kBound = DUI_MAX_SKIN_LOAD_TEXT;
    const bool spent = chain.text > kBound;
    chain.text += static_cast<size_t>(value.GetLength());
    if (chain.text <= kBound) return true;
    // Logged once for the load; the attributes and controls after it are left out silently.
    if (!spent) {
        DuiLogEvent(DUI_LOG_ERROR, u"Skin attribute %s refused: \"%s\" gives its controls more than %d characters",
                    name, chain.outermost, DUI_MAX_SKIN_LOAD_TEXT);
    }
    return false;
}
