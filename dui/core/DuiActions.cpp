/*
 * Forwards both calls unchanged to DuiSystem, whose header is included here, not in DuiActions.h.
 */
#include "dui/core/DuiActions.h"

#include "dui/core/DuiSystem.h"

void DuiQueueAction(const DuiEvent& event, const CString& strAction, CDuiObject* pSource) {
    DuiSystem::AddDuiActionTask(event, strAction, pSource);
}

BOOL DuiOpenLink(const CString& strUrl) { return DuiSystem::OpenLink(strUrl); }
