/*
 * Fetches the first font face from the singleton manager's shared settings.
 */
#include "foundation/UserSetting.h"

#include "foundation/SingletonManager.h"

CString GetUserFontFace() { return CSingletonManager::Instance()->GetInstance<CUserSetting>()->m_font1Face; }
