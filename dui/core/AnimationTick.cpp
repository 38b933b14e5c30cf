/*
 * Keeps at most one timer on the owner: a non-zero id blocks further requests, and Close drops the
 * id without removing the timer itself.
 */
#include "dui/core/AnimationTick.h"

void CAnimationTick::Open(bool animating) {
    m_bOpen = true;
    if (animating) Request();
}

void CAnimationTick::Close() {
    m_bOpen = false;
    m_uTimerID = 0;
}

void CAnimationTick::Request() {
    if (!m_bOpen || m_uTimerID != 0) return;
    m_uTimerID = m_owner.AddDuiTimer(kInterval, CString(), 0);
}

void CAnimationTick::AfterTick(bool animating) {
    if (animating || m_uTimerID == 0) return;
    m_owner.RemoveDuiTimer(m_uTimerID);
    m_uTimerID = 0;
}
