/*
 * Keeps rich text as a list of paragraphs, each with its text, its formatting runs and a cached
 * layout, and addresses it by one character position in which a break between paragraphs counts as
 * one '\r'. Edits go through `Remove` and `Insert`: both find their paragraphs with `Locate`,
 * rebuild the runs, drop the stale layouts and then adjust `length_` and the cache of paragraph
 * starts. That cache is filled on demand, so an edit only shortens its valid part. Runs name their
 * format by index into a table, and a `Fragment` carries text, runs and paragraph formats between
 * `Extract` and `Insert`. There is at least one paragraph, and a paragraph has at least one run,
 * of length 0 when it is empty.
 */
#include "platform/richedit/TextDocument.h"

#include <algorithm>
#include <cstring>

namespace platform::richedit {

CharFormat FromCharFormat(const CHARFORMAT2W& cf) {
    CharFormat f;
    CHARFORMAT2W all = cf;
    // The full mask makes `ApplyCharFormat` read the fields the caller's own mask leaves out too;
    // a height of 0 still leaves the default.
    all.dwMask = 0xFFFFFFFFu;
    ApplyCharFormat(f, all);
    // A format that names no background colour has none of its own: the control's background shows
    // through (else every format made from it, e.g. a colour set on a selection, would paint black
    // behind its characters).
    if (!(cf.dwMask & CFM_BACKCOLOR)) f.effects |= CFE_AUTOBACKCOLOR;
    return f;
}

// Changes only what the mask names, so one attribute can be set over mixed formatting without
// flattening the rest.
void ApplyCharFormat(CharFormat& f, const CHARFORMAT2W& cf) {
    constexpr DWORD kEffects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_DISABLED;
    // The CFM_ and CFE_ bits of these effects have equal values, so the mask picks the effect bits
    // directly. With bold and italic set (3), a mask of CFM_BOLD and no effects gives (3 & ~1) | 0
    // = 2: italic stays.
    DWORD effects = cf.dwMask & kEffects;
    f.effects = (f.effects & ~effects) | (cf.dwEffects & effects);
    if (cf.dwMask & CFM_COLOR) {
        f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
        f.color = cf.crTextColor & 0xFFFFFF;
    }
    if (cf.dwMask & CFM_BACKCOLOR) {
        f.effects = (f.effects & ~CFE_AUTOBACKCOLOR) | (cf.dwEffects & CFE_AUTOBACKCOLOR);
        f.back = cf.crBackColor & 0xFFFFFF;
    }
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0) f.height = cf.yHeight;
    if (cf.dwMask & CFM_OFFSET) f.offset = cf.yOffset;
    if (cf.dwMask & CFM_CHARSET) {
        f.charset = cf.bCharSet;
        f.pitchAndFamily = cf.bPitchAndFamily;
    }
    if (cf.dwMask & CFM_FACE) {
        // A name that fills the array may lack its terminator, so the count is bounded by the
        // array as well.
        size_t n = 0;
        while (n < LF_FACESIZE && cf.szFaceName[n]) ++n;
        f.face.assign(cf.szFaceName, n);
    }
}

void ToCharFormat(const CharFormat& f, CHARFORMAT2W* cf) {
    cf->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_DISABLED | CFM_COLOR |
                 CFM_BACKCOLOR | CFM_SIZE | CFM_OFFSET | CFM_CHARSET | CFM_FACE;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = f.offset;
    cf->crTextColor = f.color;
    cf->crBackColor = f.back;
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitchAndFamily;
    // Clearing the array first terminates the name, as the copy below writes at most LF_FACESIZE -
    // 1 units.
    std::fill(std::begin(cf->szFaceName), std::end(cf->szFaceName), u'\0');
    std::copy_n(f.face.data(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), cf->szFaceName);
    cf->wWeight = (f.effects & CFE_BOLD) ? 700 : 400;
}

// An alignment outside PFA_LEFT to PFA_CENTER leaves the old one in place, and negative indents
// become 0.
void ApplyParaFormat(ParaFormat& format, const PARAFORMAT2& pf) {
    if ((pf.dwMask & PFM_ALIGNMENT) && pf.wAlignment >= PFA_LEFT && pf.wAlignment <= PFA_CENTER) {
        format.alignment = pf.wAlignment;
    }
    if (pf.dwMask & PFM_STARTINDENT) format.startIndent = std::max<LONG>(0, pf.dxStartIndent);
    if (pf.dwMask & PFM_RIGHTINDENT) format.rightIndent = std::max<LONG>(0, pf.dxRightIndent);
}

TextDocument::TextDocument() {
    // The zero-length run gives the empty paragraph a format, here entry 0 of `formats_`, which
    // the next line creates.
    paragraphs_.push_back(Paragraph{u"", {Run{0, 0}}, ParaFormat{}, nullptr});
    formats_.emplace_back();
}

// The start of paragraph `from` depends on those before it alone, so it stays known; later ones do
// not. With 10 known starts, a change in paragraph 2 leaves 3 (0 to 2).
void TextDocument::Touched(int from) const { startsValid_ = std::min(startsValid_, from + 1); }

// Extends the known starts up to `index`, which must name an existing paragraph. The extra 1 is
// the break: for "ab" and "c" the starts are 0 and 3.
int TextDocument::ParagraphStart(int index) const {
    if (starts_.size() != paragraphs_.size()) {
        starts_.resize(paragraphs_.size());
        startsValid_ = std::min<int>(startsValid_, static_cast<int>(starts_.size()));
    }
    if (startsValid_ == 0) {
        starts_[0] = 0;
        startsValid_ = 1;
    }
    while (startsValid_ <= index) {
        size_t i = static_cast<size_t>(startsValid_);
        starts_[i] = starts_[i - 1] + static_cast<int>(paragraphs_[i - 1].text.size()) + 1;
        ++startsValid_;
    }
    return starts_[static_cast<size_t>(index)];
}

// A position on a break belongs to the paragraph it ends, with `*offset` equal to the text's size.
// For "ab" and "c", position 2 gives paragraph 0, offset 2, and position 3 gives paragraph 1,
// offset 0. Positions out of range are clamped.
int TextDocument::Locate(int cp, int* offset) const {
    int count = ParagraphCount();
    cp = std::clamp(cp, 0, Length());
    // The known starts first (a binary search), then onwards from the last known one.
    int lo = 0, hi = std::max(0, startsValid_ - 1);
    // Called for its effect: it sizes `starts_` and fills entry 0 when nothing is known yet, so
    // the direct reads below are valid.
    ParagraphStart(hi);
    if (cp >= starts_[static_cast<size_t>(hi)]) {
        int i = hi;
        while (i + 1 < count && ParagraphStart(i + 1) <= cp) ++i;
        *offset = cp - starts_[static_cast<size_t>(i)];
        return i;
    }
    while (lo < hi) {
        // Rounding up is needed because `lo = mid` must advance: with lo 0 and hi 1, rounding down
        // would give 0 again and never end.
        int mid = (lo + hi + 1) / 2;
        if (starts_[static_cast<size_t>(mid)] <= cp) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    *offset = cp - starts_[static_cast<size_t>(lo)];
    return lo;
}

std::u16string TextDocument::Text(int cpMin, int cpMax) const {
    std::u16string out;
    int length = Length();
    cpMin = std::clamp(cpMin, 0, length);
    cpMax = std::clamp(cpMax, cpMin, length);
    if (cpMin == cpMax) return out;
    int offset = 0;
    int i = Locate(cpMin, &offset);
    int left = cpMax - cpMin;
    while (left > 0 && i < ParagraphCount()) {
        const std::u16string& text = paragraphs_[static_cast<size_t>(i)].text;
        // `take` can be 0, at a break or in an empty paragraph; the break below still uses up one
        // position, so the loop advances. Positions 1 to 4 of "ab" and "c" give "b", the break,
        // then "c".
        int take = std::min(left, static_cast<int>(text.size()) - offset);
        out.append(text, static_cast<size_t>(offset), static_cast<size_t>(take));
        left -= take;
        if (left > 0) {
            out.push_back(u'\r');
            --left;
        }
        offset = 0;
        ++i;
    }
    return out;
}

char16_t TextDocument::CharAt(int cp) const {
    if (cp < 0 || cp >= Length()) return 0;
    int offset = 0;
    const Paragraph& p = paragraphs_[static_cast<size_t>(Locate(cp, &offset))];
    return offset < static_cast<int>(p.text.size()) ? p.text[static_cast<size_t>(offset)] : u'\r';
}

void TextDocument::SplitRunsAt(Paragraph& p, int offset) {
    int at = 0;
    for (size_t r = 0; r < p.runs.size(); ++r) {
        Run& run = p.runs[r];
        if (offset > at && offset < at + run.length) {
            // The tail is computed before the run is shortened, since it needs the old length. The
            // insertion can invalidate `run`, hence the immediate return. An offset on a run's
            // edge splits nothing.
            Run tail{at + run.length - offset, run.format};
            run.length = offset - at;
            p.runs.insert(p.runs.begin() + static_cast<std::ptrdiff_t>(r) + 1, tail);
            return;
        }
        at += run.length;
    }
}

// Drops empty runs and joins neighbours of equal format. If nothing remains, one zero-length run
// keeps the last format, so that text typed there later has one to take.
void TextDocument::Normalise(Paragraph& p) {
    std::vector<Run> runs;
    int lastFormat = p.runs.empty() ? 0 : p.runs.back().format;
    for (const Run& run : p.runs) {
        if (run.length <= 0) continue;
        if (!runs.empty() && runs.back().format == run.format) {
            runs.back().length += run.length;
        } else {
            runs.push_back(run);
        }
    }
    if (runs.empty()) runs.push_back(Run{0, lastFormat});
    p.runs = std::move(runs);
}

namespace {

// The runs of [from, to) of a paragraph.
void AppendRuns(const Paragraph& p, int from, int to, std::vector<Run>& out) {
    int at = 0;
    for (const Run& run : p.runs) {
        // The overlap of the run with the range. Runs of 3 and 4 with the range [2, 5) give
        // lengths 1 and 2. `out` is not cleared, so a piece may join the run already at its end.
        int a = std::max(at, from), b = std::min(at + run.length, to);
        if (a < b) {
            if (!out.empty() && out.back().format == run.format) {
                out.back().length += b - a;
            } else {
                out.push_back(Run{b - a, run.format});
            }
        }
        at += run.length;
    }
}

}  // namespace

// The runs cover the breaks as well, so their lengths add up to the text's size; `Insert` counts
// them the same way. `paras` has one entry per break, the format of the paragraph after it.
Fragment TextDocument::Extract(int cpMin, int cpMax) const {
    Fragment f;
    f.text = Text(cpMin, cpMax);
    if (f.text.empty()) return f;
    int offset = 0;
    // `Text` clamps its range itself, so the start is clamped here to match.
    int i = Locate(std::clamp(cpMin, 0, Length()), &offset);
    int left = static_cast<int>(f.text.size());
    while (left > 0) {
        const Paragraph& p = paragraphs_[static_cast<size_t>(i)];
        int take = std::min(left, static_cast<int>(p.text.size()) - offset);
        AppendRuns(p, offset, offset + take, f.runs);
        left -= take;
        if (left > 0) {
            // The break carries the format of the paragraph's end.
            int format = p.runs.back().format;
            if (!f.runs.empty() && f.runs.back().format == format) {
                ++f.runs.back().length;
            } else {
                f.runs.push_back(Run{1, format});
            }
            --left;
            f.paras.push_back(paragraphs_[static_cast<size_t>(i + 1)].para);
        }
        offset = 0;
        ++i;
    }
    return f;
}

void TextDocument::Remove(int cpMin, int cpMax) {
    int length = Length();
    cpMin = std::clamp(cpMin, 0, length);
    cpMax = std::clamp(cpMax, cpMin, length);
    if (cpMin == cpMax) return;
    int firstOffset = 0, lastOffset = 0;
    int first = Locate(cpMin, &firstOffset);
    int last = Locate(cpMax, &lastOffset);
    // `p` and `q` are the same paragraph when the range lies within one, so the new text and runs
    // are built completely before `p` is overwritten. A joined paragraph keeps the paragraph
    // format of the first.
    Paragraph& p = paragraphs_[static_cast<size_t>(first)];
    SplitRunsAt(p, firstOffset);
    std::vector<Run> runs;
    AppendRuns(p, 0, firstOffset, runs);
    Paragraph& q = paragraphs_[static_cast<size_t>(last)];
    std::vector<Run> tail;
    AppendRuns(q, lastOffset, static_cast<int>(q.text.size()), tail);
    std::u16string text =
        p.text.substr(0, static_cast<size_t>(firstOffset)) + q.text.substr(static_cast<size_t>(lastOffset));
    // Matters only when no text is left: the offset is then 0 and the tail empty, so the format at
    // the end of the last paragraph is kept.
    int emptyFormat =
        firstOffset > 0 ? runs.back().format : (!tail.empty() ? tail.front().format : q.runs.back().format);
    runs.insert(runs.end(), tail.begin(), tail.end());
    if (runs.empty()) runs.push_back(Run{0, emptyFormat});
    p.text = std::move(text);
    p.runs = std::move(runs);
    Normalise(p);
    if (last > first) {
        paragraphs_.erase(paragraphs_.begin() + first + 1, paragraphs_.begin() + last + 1);
    }
    ResetLayout(first);
    length_ -= cpMax - cpMin;
    Touched(first);
    // Keeps the cache's size equal to the paragraph count; entries past `startsValid_` are
    // recomputed before use.
    starts_.resize(paragraphs_.size());
}

void TextDocument::Insert(int cp, const Fragment& fragment) {
    if (fragment.text.empty()) return;
    // The fragment cut at its breaks: the text and runs of each piece, and the format of each break.
    struct Piece {
        std::u16string text;
        std::vector<Run> runs;
    };
    std::vector<Piece> pieces(1);
    std::vector<int> breakFormats;
    size_t runIndex = 0;
    // With no runs, -1 never reaches 0, so the whole text takes the format at `cp`. If the runs
    // are shorter than the text, the last format carries on.
    int runLeft = fragment.runs.empty() ? -1 : fragment.runs[0].length;
    int format = fragment.runs.empty() ? FormatAt(cp) : fragment.runs[0].format;
    for (char16_t ch : fragment.text) {
        // A loop rather than a test, to pass over zero-length runs.
        while (runLeft == 0 && runIndex + 1 < fragment.runs.size()) {
            ++runIndex;
            runLeft = fragment.runs[runIndex].length;
            format = fragment.runs[runIndex].format;
        }
        if (ch == u'\r') {
            // A break uses up one unit of its run too; its format serves the paragraph it ends
            // should that be empty.
            breakFormats.push_back(format);
            pieces.emplace_back();
        } else {
            Piece& piece = pieces.back();
            piece.text.push_back(ch);
            if (!piece.runs.empty() && piece.runs.back().format == format) {
                ++piece.runs.back().length;
            } else {
                piece.runs.push_back(Run{1, format});
            }
        }
        if (runLeft > 0) --runLeft;
    }

    int offset = 0;
    int index = Locate(cp, &offset);
    Paragraph& p = paragraphs_[static_cast<size_t>(index)];
    std::vector<Run> head, tail;
    AppendRuns(p, 0, offset, head);
    AppendRuns(p, offset, static_cast<int>(p.text.size()), tail);
    // Format and tail are taken before the paragraph is cut and its runs replaced.
    int endFormat = p.runs.back().format;
    std::u16string tailText = p.text.substr(static_cast<size_t>(offset));
    p.text.resize(static_cast<size_t>(offset));

    // The text before the first break stays in `p` with its paragraph format; each break starts a
    // paragraph with the format the fragment gives it; the old tail ends the last one.
    auto fill = [](Paragraph& target, std::vector<Run> runs, const Piece& piece, int emptyFormat) {
        target.text += piece.text;
        runs.insert(runs.end(), piece.runs.begin(), piece.runs.end());
        if (runs.empty()) runs.push_back(Run{0, emptyFormat});
        target.runs = std::move(runs);
        Normalise(target);
        target.layout.reset();
    };
    length_ += static_cast<int>(fragment.text.size());
    ResetLayout(index);
    // Without a break the old tail rejoins its own paragraph. With one, "x\ry" put at 2 in "abcd"
    // gives "abx" and "ycd", and the length goes from 4 to 7.
    if (pieces.size() == 1) {
        Piece whole{pieces[0].text + tailText, pieces[0].runs};
        whole.runs.insert(whole.runs.end(), tail.begin(), tail.end());
        fill(p, std::move(head), whole, endFormat);
    } else {
        ParaFormat para = p.para;
        fill(p, std::move(head), pieces[0], breakFormats[0]);
        std::vector<Paragraph> added(pieces.size() - 1);
        for (size_t k = 1; k < pieces.size(); ++k) {
            Paragraph& q = added[k - 1];
            // Breaks without a format in the fragment take that of the paragraph being split.
            q.para = k - 1 < fragment.paras.size() ? fragment.paras[k - 1] : para;
            bool last = k + 1 == pieces.size();
            Piece piece = pieces[k];
            if (last) {
                piece.text += tailText;
                piece.runs.insert(piece.runs.end(), tail.begin(), tail.end());
            }
            fill(q, {}, piece, last ? endFormat : breakFormats[k]);
        }
        // The new paragraphs are built apart and inserted at once; this may move the list's
        // storage, so `p` must not be used afterwards.
        paragraphs_.insert(paragraphs_.begin() + index + 1, std::make_move_iterator(added.begin()),
                           std::make_move_iterator(added.end()));
    }
    Touched(index);
    starts_.resize(paragraphs_.size());
}

Fragment TextDocument::MakeFragment(std::u16string_view text, int format, const ParaFormat& para) {
    Fragment f;
    f.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        // Skips to the '\n' of a pair while `ch` stays '\r', so "\r\n", '\n' and '\r' each become
        // one break.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (ch == u'\n' || ch == u'\r') {
            f.text.push_back(u'\r');
            f.paras.push_back(para);
        } else {
            f.text.push_back(ch);
        }
    }
    if (!f.text.empty()) f.runs.push_back(Run{static_cast<int>(f.text.size()), format});
    return f;
}

// The format of the character before `cp` in its paragraph, or of the first run at the paragraph's
// start. With runs of 3 and 2, offset 3 gives the first and 4 the second.
int TextDocument::FormatAt(int cp) const {
    int offset = 0;
    const Paragraph& p = paragraphs_[static_cast<size_t>(Locate(cp, &offset))];
    int at = 0;
    for (const Run& run : p.runs) {
        if (offset > at && offset <= at + run.length) return run.format;
        at += run.length;
    }
    return p.runs.front().format;
}

void TextDocument::SetParaFormat(int cpMin, int cpMax, const PARAFORMAT2& pf) {
    int offset = 0;
    int first = Locate(cpMin, &offset);
    // The paragraph holding `cpMax` is included even when the range ends at its start; an empty or
    // reversed range changes the one at `cpMin`.
    int last = Locate(std::max(cpMin, cpMax), &offset);
    for (int i = first; i <= last; ++i) {
        ApplyParaFormat(paragraphs_[static_cast<size_t>(i)].para, pf);
        ResetLayout(i);
    }
}

int TextDocument::AddFormat(const CharFormat& format) {
    // The search skips entry 0, so a format equal to it gets an index of its own. Entries are only
    // appended here, which keeps the indices held by runs valid.
    for (size_t i = 1; i < formats_.size(); ++i) {
        if (formats_[i] == format) return static_cast<int>(i);
    }
    formats_.push_back(format);
    return static_cast<int>(formats_.size()) - 1;
}

void TextDocument::InvalidateLayouts() {
    for (Paragraph& p : paragraphs_) p.layout.reset();
    firstReset_ = 0;
}

}  // namespace platform::richedit
