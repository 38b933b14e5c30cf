/*
 * Lets a queue copy a sender's point instead of keeping its address: living scopes form a chain
 * per thread, which Take searches while the sender's call still runs.
 */
#include "dui/core/DuiEventPayload.h"

namespace {
// The innermost declaring sender of this thread.
thread_local const DuiEventPointScope* t_innermost = nullptr;
}  // namespace

DuiEventPointScope::DuiEventPointScope(const POINT* point) : m_point(point), m_outer(t_innermost) {
    t_innermost = this;
}

DuiEventPointScope::~DuiEventPointScope() { t_innermost = m_outer; }

const POINT* DuiEventPointScope::Declared(LPARAM lParam) {
    for (const DuiEventPointScope* scope = t_innermost; scope; scope = scope->m_outer) {
        if (scope->m_point && reinterpret_cast<LPARAM>(scope->m_point) == lParam) return scope->m_point;
    }
    return nullptr;
}

DuiQueuedEventValues DuiQueuedEventValues::Take(WPARAM wParam, LPARAM lParam) {
    DuiQueuedEventValues values(wParam, lParam);
    if (lParam != 0) {
        if (const POINT* point = DuiEventPointScope::Declared(lParam)) {
            values.m_lParam = 0;
            values.m_point = *point;
        }
    }
    return values;
}

// The address is worked out at each call, not stored, so a copied record hands out its own point;
// it is valid only while this record lives unchanged.
LPARAM DuiQueuedEventValues::LParam() const { return m_point ? reinterpret_cast<LPARAM>(&*m_point) : m_lParam; }
