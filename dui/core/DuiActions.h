// What a control starts beyond itself without depending on the runtime object: the action of a link
// it shows (a skin's "action" of a list, grid, tree or tab item) and a web address the user opened.
// The runtime (DuiSystem) runs both.
#pragma once

#include "dui/core/DuiEvent.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDuiObject;

// Queues the action `strAction` of `event` raised by `pSource`'s control, as the runtime's action task
// (any thread).
void DuiQueueAction(const DuiEvent& event, const CString& strAction, CDuiObject* pSource);
// Opens an http or https address in the browser; FALSE for any other address or a failure (the user
// is told when the desktop has no program for a web address).
BOOL DuiOpenLink(const CString& strUrl);
