// The private window messages of the main window and the records some of them carry. The main window
// is the mailbox of the program: worker callbacks, the plug-in modules and the shell's own handlers
// post these to it (CQVMainDlg turns each into an action, a DUI broadcast, a module call or a repost).
//
// Heap payloads: the sender allocates them with the shell's allocator (the modules are built with the
// same compiler and library), the main window frees them on every path of its row, and a sender whose
// post fails frees them itself. Messages whose pointers point into the sender's memory are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modules/PluginInterface.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CDuiObject;

// ---- Rows of the main window's table that run before the plug-in modules ----------------------------
// The product-tree reload messages (1191, 1178, 1301, 1310) are the service workers'
// (shell/ServiceWorkers.h).
constexpr UINT WM_QV_MODULES_BOTH_A = WM_USER + 137;       // 1161: to both modules, results ignored
constexpr UINT WM_QV_PATCH_NOTE_ADD = WM_USER + 163;       // 1187: wParam heap CString note, broadcast "AddPatchNode"
constexpr UINT WM_QV_PATCH_NOTE_END = WM_USER + 170;       // 1194: broadcast "EndPatchNode"
constexpr UINT WM_QV_SYMBOL_SELECTED = WM_USER + 186;      // 1210: wParam symbol text (LPCWSTR)
constexpr UINT WM_QV_SYMBOL_CHANGED = WM_USER + 198;       // 1222: reposted to the modules
constexpr UINT WM_QV_MODULES_BOTH_B = WM_USER + 224;       // 1248: to both modules, results ignored
constexpr UINT WM_QV_GET_ACCOUNTS = WM_USER + 256;         // 1280: wParam std::vector<QVAccountRecord>* (sent)
constexpr UINT WM_QV_SEND_INVENTORY = WM_USER + 257;       // 1281: wParam heap QVAccountRecord, lParam reply HWND
constexpr UINT WM_QV_INVENTORY_REPLY = WM_USER + 258;      // 1282: reposted to a module window
constexpr UINT WM_QV_SET_RESTART = WM_USER + 260;          // 1284
constexpr UINT WM_QV_MEMBER_CENTER = WM_USER + 261;        // 1285
constexpr UINT WM_QV_ERROR_RESTART = WM_USER + 262;        // 1286: "dlg_ErrMsgBox", then restart or exit
constexpr UINT WM_QV_GET_PORTFOLIO = WM_USER + 268;        // 1292: wParam heap CString request
constexpr UINT WM_QV_SET_PORTFOLIO = WM_USER + 269;        // 1293: wParam heap CString request
constexpr UINT WM_QV_AI_SERVER_STATE = WM_USER + 270;      // 1294: wParam flag, lParam heap CStringA address
constexpr UINT WM_QV_FIFTH_SERVER_STATE = WM_USER + 271;   // 1295: wParam flag, lParam heap CStringA address
constexpr UINT WM_QV_QUOTE_SERVER_STATE = WM_USER + 272;   // 1296: wParam flag, lParam server index
constexpr UINT WM_QV_SET_CLOCK = WM_USER + 275;            // 1299: wParam CString* (sent)
constexpr UINT WM_QV_CLOCK_TICK = WM_USER + 276;           // 1300: wParam CString*, lParam std::tm* (sent)
constexpr UINT WM_QV_RESTART = WM_USER + 280;              // 1304
constexpr UINT WM_QV_HTML_CALLBACK = WM_USER + 287;        // 1311: heap CString, heap CStringA
constexpr UINT WM_QV_QUERY_CALLBACK = WM_USER + 288;       // 1312: heap std::vector<CStringA>, heap CStringA
constexpr UINT WM_QV_QUERY_CALLBACK_MSG = WM_USER + 289;   // 1313: heap CString, heap CStringA
constexpr UINT WM_QV_SUBSCRIPT_CALLBACK = WM_USER + 290;   // 1314: heap CString, heap CStringA
constexpr UINT WM_QV_EMAIL_CALLBACK = WM_USER + 299;       // 1323: heap CString, heap CStringA
constexpr UINT WM_QV_RUN_MODAL = WM_USER + 300;            // 1324: CDlgBase*, CDuiHandler* handed over
constexpr UINT WM_QV_LOGIN_DONE = WM_USER + 303;           // 1327
constexpr UINT WM_QV_ADD_ACCOUNT_REFRESH = WM_USER + 304;  // 1328
constexpr UINT WM_QV_READ_CLOCK = WM_USER + 308;           // 1332: wParam int64_t* (sent)
constexpr UINT WM_QV_PRODUCT_RELOAD = WM_USER + 317;       // 1341: then the default chain
constexpr UINT WM_QV_RELAY_TO_WINDOW = WM_USER + 321;  // 1345: wParam a value, lParam the window that gets it as 1347
constexpr UINT WM_QV_CLOUD_DOWN = WM_USER + 322;       // 1346: wParam LPCWSTR (sent), lParam reply HWND
constexpr UINT WM_QV_RELAYED_VALUE = WM_USER + 323;    // 1347: wParam the value relayed by 1345, to a module window
constexpr UINT WM_QV_PORTFOLIO_REPLY = WM_USER + 330;  // 1354: wParam heap CStringA reply
constexpr UINT WM_QV_PORTFOLIO_SAVED = WM_USER + 331;  // 1355: wParam heap CStringA reply
constexpr UINT WM_QV_TREE_RELOAD_RESULT = WM_USER + 332;   // 1356: wParam nonzero = success
constexpr UINT WM_QV_RELAY_TO_APP_WINDOW = WM_USER + 346;  // 1370: reposted as 1275 to the application's main window
constexpr UINT WM_QV_APP_WINDOW_NOTICE = WM_USER + 251;    // 1275: the notice relayed by 1370, no payload
constexpr UINT WM_QV_OTHER_CALLBACK = WM_USER + 347;       // 1371: heap std::vector<std::string> or 0
constexpr UINT WM_QV_TELEGRAM = WM_USER + 348;             // 1372: lParam heap SZRNTCPMessageInfo
constexpr UINT WM_QV_DROP_PAGE = WM_USER + 349;            // 1373: wParam panel, lParam heap QVPagePair
constexpr UINT WM_QV_OPEN_RANKING = WM_USER + 351;         // 1375: wParam CDuiHandler*
constexpr UINT WM_QV_REFRESH_DIALOGS = WM_USER + 352;      // 1376: then the default chain
constexpr UINT WM_QV_CALLBACK_OBJECT = WM_USER + 353;      // 1377: heap CQVHeapObject or 0
constexpr UINT WM_QV_W1801_CALLBACK = WM_USER + 354;       // 1378: heap CString, heap CString
constexpr UINT WM_QV_MESSAGE_BOX = WM_USER + 355;          // 1379: lParam QVMessageBoxArgs* (sent)
// 1525 and 1526 are the trading module's messages, which the login window takes too.
constexpr UINT WM_QV_TRADE_SERVER_STATE = WM_TP_TRADE_SERVER_STATE;
constexpr UINT WM_QV_ERROR_BOX = WM_TP_LOGIN_ERROR_BOX;
constexpr UINT WM_QV_RELAY_INVENTORY_REPLY =
    WM_USER + 524;  // 1548: wParam the reply, lParam the window that gets it as 1282
constexpr UINT WM_QV_ADD_LOGIN_CA_CHECK = WM_USER + 528;    // 1552: broadcast "tp.addlogin.ca.check"
constexpr UINT WM_QV_CE_LOGIN_CA_CHECK = WM_USER + 529;     // 1553: broadcast "ce.addlogin.ca.check"
constexpr UINT WM_QV_CALLED_STOCK_ACCOUNT = WM_USER + 530;  // 1554: broadcast "called.stock.account"

// ---- Rows of the main window's table that run after both modules passed the message -----------------
constexpr UINT WM_QV_VIEW_NOTICE = WM_USER + 169;               // 1193: to every view, wParam as 1197 gave it, lParam 1
constexpr UINT WM_QV_NOTIFY_VIEWS = WM_USER + 173;              // 1197: wParam for every view (sent on as 1193)
constexpr UINT WM_QV_OPEN_NEWS = WM_USER + 178;                 // 1202
constexpr UINT WM_QV_SWALLOWED = WM_USER + 179;                 // 1203: taken (result 1) so that no module sees it
constexpr UINT WM_QV_ORDER_REQUEST = WM_USER + 207;             // 1231: wParam heap QVOrderRequest, lParam origin
constexpr UINT WM_QV_ORDER_BAR_CLOSE = WM_USER + 208;           // 1232
constexpr UINT WM_QV_ORDER_TO_MODULE = WM_USER + 209;           // 1233: wParam heap QVOrderRequest for the modules
constexpr UINT WM_QV_EMBEDDED_ORDER_ENTER = WM_USER + 217;      // 1241
constexpr UINT WM_QV_EMBEDDED_ORDER_LEAVE = WM_USER + 218;      // 1242
constexpr UINT WM_QV_RELOAD_DONE_TO_VIEWS = WM_USER + 219;      // 1243
constexpr UINT WM_QV_ORDER_RECORD_DROP = WM_USER + 221;         // 1245: wParam heap QVOrderRequest
constexpr UINT WM_QV_PRODUCT_RELOAD_DONE = WM_USER + 222;       // 1246
constexpr UINT WM_QV_ORDER_BAR_SHOW = WM_USER + 236;            // 1260
constexpr UINT WM_QV_LAYOUT_WITHOUT_ORDER = WM_USER + 247;      // 1271
constexpr UINT WM_QV_LAYOUT_WITH_ORDER = WM_USER + 248;         // 1272
constexpr UINT WM_QV_NOTICE_BOX = WM_USER + 250;                // 1274: wParam dialog or 0, lParam LPCWSTR text
constexpr UINT WM_QV_JUMP_POINT_LIST = WM_USER + 306;           // 1330: wParam heap CString symbol, lParam CDuiHandler*
constexpr UINT WM_QV_SYMBOL_TITLE = WM_USER + 510;              // 1534: wParam LPCWSTR text
constexpr UINT WM_QV_SET_SYMBOL_CONTROL = WM_USER + 511;        // 1535: wParam CControlBase*
constexpr UINT WM_QV_SET_SYMBOL_TITLE_CONTROL = WM_USER + 512;  // 1536: wParam CControlBase*
constexpr UINT WM_QV_STOCK_DETAIL = WM_USER + 513;              // 1537: wParam owner, lParam symbol
constexpr UINT WM_QV_FUZZY_SEARCH_MODE_1 =
    WM_USER + 515;                                   // 1539: wParam the edit, lParam as sent; the search in mode 1
constexpr UINT WM_QV_STOCK_PROFILE = WM_USER + 516;  // 1540
constexpr UINT WM_QV_FUZZY_SEARCH_MODE_3 = WM_USER + 517;  // 1541: the same in mode 3
constexpr UINT WM_QV_FUTURES_DETAIL = WM_USER + 518;       // 1542: wParam owner, lParam symbol
constexpr UINT WM_QV_PRICE_STEP_UP = WM_USER + 519;        // 1543: wParam price control, lParam symbol
constexpr UINT WM_QV_PRICE_STEP_DOWN = WM_USER + 520;      // 1544: wParam price control, lParam symbol
constexpr UINT WM_QV_TRADE_QUERY = WM_USER + 525;          // 1549: lParam 0 stock, 1 futures, 2 sub-accounts

// One trading account as the main window hands it on (1280, 1281): the market type ("S" or "F"),
// then five texts of the trading module's account in its order (branch, account, name, sub-account,
// trader); "text 2", "text 3" and "text 5" of the messages are texts[1], texts[2] and texts[4].
struct QVAccountRecord {
    std::array<std::string, 6> texts;
};

// The order request of the status-bar order button and of the trading module (1231, 1233, 1245): 22
// narrow texts and four integers whose meaning belongs to the trading module. texts[5] (the sixth)
// not empty asks for the layout with room for the order bar.
struct QVOrderRequest {
    std::array<std::string, 22> texts;
    std::array<int32_t, 4> values{};
};
// The record the status-bar order button makes: "I", empty texts, "0" for texts 13 to 15, "1000" for
// text 21, integers 0.
QVOrderRequest MakeDefaultOrderRequest();

// 1373: the name and XML of a page a module asks a panel to build.
using QVPagePair = std::pair<CString, CString>;

// 1377: the object a module hands over; deleted through its virtual destructor.
class CQVHeapObject {
public:
    virtual ~CQVHeapObject() = default;
};

// 1379: the six values of a skin message box, in the sender's memory.
struct QVMessageBoxArgs {
    CDuiObject* parent = nullptr;
    LPCTSTR text = nullptr;
    LPCTSTR title = nullptr;
    UINT type = 0;
    int width = 0;
    int height = 0;
};

// Messages the main window passes on, as they are, to every plug-in view (BroadcastMessage).
constexpr UINT
    WM_QV_VIEW_BROADCASTS[] = {WM_USER + 111, WM_USER + 129, WM_USER + 130, WM_USER + 131, WM_USER + 211,
                               WM_USER + 240, WM_USER + 241, WM_USER + 285, WM_USER + 291, WM_USER + 292,
                               WM_USER + 293, WM_USER + 302, WM_USER + 309};  // 1135, 1153-1155, 1235, 1264, 1265,
                                                                              // 1309, 1315-1317, 1326, 1333

// Frees the heap payload a main-window message carries (nothing for the other messages): the rows of
// the main window and the discard hook for messages whose main window closed before they were
// dispatched share it. 1324's dialog and handler are removed from the DirectUI runtime, or deleted
// when the runtime does not list them.
void FreeMainWindowPayload(UINT message, WPARAM wParam, LPARAM lParam);

namespace shell {

// The window of the current main window while it exists (the checked handle the workers and the
// clock reach it through); null otherwise. The main window sets it as it initialises and forgets it,
// when it is still its own, as it goes.
HWND CurrentMainDlgWindow();
void SetCurrentMainDlgWindow(HWND window);
void ForgetCurrentMainDlgWindow(HWND window);
// Posts to the current main window through its checked handle (any thread); false when there is none
// or the post fails, and a heap payload then stays the sender's.
bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace shell
