// The quote module's views: child windows the shell hosts in its skin dialogs ("myview" controls).
// The module knows one view type, "QuoteBoard": a board that shows its parameter (the symbol or list it
// is for) and says that this module has no market data, so no quote ever appears on it (the broker's
// own quote module stands in its place in a real installation).
#pragma once

#include "platform/String.h"

class CWnd;

namespace qvquote {

inline constexpr char16_t kQuoteBoardView[] = u"QuoteBoard";
// What every board says under its name.
inline constexpr char16_t kStandInNotice[] = u"此為示範用報價模組，未連接任何行情來源，這裡不會顯示即時報價。";

// A new view of that type as a child of `parent`, owned by the caller (the shell's view host); null
// for a type the module does not know or when the window cannot be made.
CWnd* CreateQuoteView(CWnd* parent, const CString& type, const CString& param);

}  // namespace qvquote
