// The quote module's views: child windows the shell hosts in its skin dialogs ("myview" controls).
// The module knows one view type so far, "QuoteBoard": a board that shows its parameter (the symbol
// or list it is for) until quotes arrive.
#pragma once

#include "platform/String.h"

class CWnd;

namespace qvquote {

inline constexpr char16_t kQuoteBoardView[] = u"QuoteBoard";

// A new view of that type as a child of `parent`, owned by the caller (the shell's view host); null
// for a type the module does not know or when the window cannot be made.
CWnd* CreateQuoteView(CWnd* parent, const CString& type, const CString& param);

}  // namespace qvquote
