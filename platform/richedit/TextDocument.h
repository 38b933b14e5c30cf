// The text of the rich edit engine: paragraphs, each with its runs of character formats and its
// paragraph format. Positions count UTF-16 units with one unit for each paragraph break. A paragraph
// keeps the layout the engine made of it until an edit touches it, so an edit lays out only what it
// changed. Included only by platform/richedit/.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/RichEdit.h"

namespace platform::richedit {

// A character format as the engine keeps it: every property has a value.
struct CharFormat {
    DWORD effects = 0;  // CFE_*
    LONG height = 180;  // twips
    LONG offset = 0;
    COLORREF color = 0;
    COLORREF back = 0;
    BYTE charset = 0;
    BYTE pitchAndFamily = 0;
    std::u16string face;
    bool operator==(const CharFormat&) const = default;
};
CharFormat FromCharFormat(const CHARFORMAT2W& cf);
// The properties `cf.dwMask` names, taken over from `cf`.
void ApplyCharFormat(CharFormat& format, const CHARFORMAT2W& cf);
void ToCharFormat(const CharFormat& format, CHARFORMAT2W* cf);

struct ParaFormat {
    WORD alignment = PFA_LEFT;
    LONG startIndent = 0;  // twips
    LONG rightIndent = 0;
    bool operator==(const ParaFormat&) const = default;
};
void ApplyParaFormat(ParaFormat& format, const PARAFORMAT2& pf);

// Format index 0 is the host's default character format, whatever it is at the time; other indices
// name entries of the document's format table.
struct Run {
    int length = 0;
    int format = 0;
};

struct ParagraphLayout;  // the engine's layout of one paragraph

struct Paragraph {
    std::u16string text;    // without the break
    std::vector<Run> runs;  // covering `text`; a run of length 0 only in an empty paragraph
    ParaFormat para;
    std::shared_ptr<ParagraphLayout> layout;  // null: laid out again when next needed
};

// A piece of text cut out of the document or about to go in: text with "\r" breaks, its runs, and the
// paragraph format of each paragraph that begins after one of its breaks.
struct Fragment {
    std::u16string text;
    std::vector<Run> runs;
    std::vector<ParaFormat> paras;
};

class TextDocument {
public:
    TextDocument();

    int Length() const { return length_; }
    int ParagraphCount() const { return static_cast<int>(paragraphs_.size()); }
    Paragraph& ParagraphAt(int index) { return paragraphs_[static_cast<size_t>(index)]; }
    const Paragraph& ParagraphAt(int index) const { return paragraphs_[static_cast<size_t>(index)]; }
    // The position of the paragraph's first character.
    int ParagraphStart(int index) const;
    // The paragraph that holds position `cp` (a break belongs to the paragraph it ends), and the
    // offset in it.
    int Locate(int cp, int* offset) const;

    std::u16string Text(int cpMin, int cpMax) const;
    char16_t CharAt(int cp) const;  // "\r" for a break, 0 past the end
    Fragment Extract(int cpMin, int cpMax) const;
    void Remove(int cpMin, int cpMax);
    void Insert(int cp, const Fragment& fragment);

    // A fragment of plain text in one format; each line break ("\r\n", "\n" or "\r") becomes a
    // paragraph break whose paragraph takes `para`.
    static Fragment MakeFragment(std::u16string_view text, int format, const ParaFormat& para);

    // The format typed text takes at `cp`: the character before it, else the one after it.
    int FormatAt(int cp) const;
    // Every run of the range takes `change(format)`.
    template <class F>
    void ChangeFormats(int cpMin, int cpMax, F change);
    void SetParaFormat(int cpMin, int cpMax, const PARAFORMAT2& pf);

    int AddFormat(const CharFormat& format);
    const CharFormat& Format(int index) const { return formats_[static_cast<size_t>(index)]; }

    // Every paragraph lays out again (the default format, the width or the mask changed).
    void InvalidateLayouts();
    // The paragraph's layout is made again when next needed.
    void ResetLayout(int index) {
        paragraphs_[static_cast<size_t>(index)].layout.reset();
        firstReset_ = std::min(firstReset_, index);
    }
    // The first paragraph whose layout was dropped since the last call (everything after it may have
    // moved), or -1 for none.
    int TakeFirstResetLayout() {
        int first = firstReset_;
        firstReset_ = INT_MAX;
        return first == INT_MAX ? -1 : first;
    }

private:
    void SplitRunsAt(Paragraph& p, int offset);
    static void Normalise(Paragraph& p);
    void Touched(int from) const;

    std::vector<Paragraph> paragraphs_;
    std::vector<CharFormat> formats_;  // [0] unused: the default format comes from the host
    mutable std::vector<int> starts_;
    mutable int startsValid_ = 0;  // starts_ holds the first startsValid_ entries
    int length_ = 0;
    int firstReset_ = 0;
};

template <class F>
void TextDocument::ChangeFormats(int cpMin, int cpMax, F change) {
    if (cpMin >= cpMax) return;
    int first = 0, last = 0, firstOffset = 0, lastOffset = 0;
    first = Locate(cpMin, &firstOffset);
    last = Locate(cpMax, &lastOffset);
    for (int i = first; i <= last; ++i) {
        Paragraph& p = paragraphs_[static_cast<size_t>(i)];
        int from = i == first ? firstOffset : 0;
        int to = i == last ? lastOffset : static_cast<int>(p.text.size());
        if (from >= to && !p.text.empty()) continue;
        SplitRunsAt(p, from);
        SplitRunsAt(p, to);
        int at = 0;
        for (Run& run : p.runs) {
            if (at >= from && at + run.length <= to && (run.length > 0 || p.text.empty()))
                run.format = change(run.format);
            at += run.length;
        }
        Normalise(p);
        ResetLayout(i);
    }
}

}  // namespace platform::richedit
