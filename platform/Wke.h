// The wke functions: a web view engine that renders a page off screen into a 32-bit pixel buffer
// and takes its input as calls (mouse, keys, focus, size), for controls that draw the page themselves.
// The engine here is WebKitGTK (libwke.so beside the platform library, loaded on the first call, so
// the program does not load the engine at start-up). Without it (no gtk display, the library missing)
// every function does nothing and answers null, false or 0: wkeCreateWebView makes no view.
//
// Engine callbacks run on the UI thread, from the core's queue while the program runs its messages,
// never inside a call into the engine. Strings handed to callbacks (wkeString) are valid during the
// callback only. UI thread only.
#pragma once

#include <cstddef>

#include "platform/Gdi.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

struct _tagWkeWebView;
typedef _tagWkeWebView* wkeWebView;
struct _tagWkeString;
typedef const _tagWkeString* wkeString;
typedef void* wkeWebFrameHandle;

// The mouse and key flags of the Fire functions (the low bits of a mouse message's wParam).
enum wkeMouseFlags { WKE_LBUTTON = 0x01, WKE_RBUTTON = 0x02, WKE_SHIFT = 0x04, WKE_CONTROL = 0x08, WKE_MBUTTON = 0x10 };
enum wkeKeyFlags { WKE_EXTENDED = 0x0100, WKE_REPEAT = 0x4000 };

enum wkeNavigationType {
    WKE_NAVIGATION_TYPE_LINKCLICK,
    WKE_NAVIGATION_TYPE_FORMSUBMITTE,
    WKE_NAVIGATION_TYPE_BACKFORWARD,
    WKE_NAVIGATION_TYPE_RELOAD,
    WKE_NAVIGATION_TYPE_FORMRESUBMITT,
    WKE_NAVIGATION_TYPE_OTHER
};
enum wkeLoadingResult { WKE_LOADING_SUCCEEDED, WKE_LOADING_FAILED, WKE_LOADING_CANCELED };
enum wkeConsoleLevel { wkeLevelDebug = 4, wkeLevelLog = 1, wkeLevelInfo = 5, wkeLevelWarning = 2, wkeLevelError = 3 };

struct wkeRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The engine's settings: all zero gives its defaults.
struct wkeSettings {
    unsigned char bytes[1236];
};

typedef void (*wkeTitleChangedCallback)(wkeWebView webView, void* param, wkeString title);
typedef void (*wkeURLChangedCallback)(wkeWebView webView, void* param, wkeString url);
// True lets the navigation go ahead.
typedef bool (*wkeNavigationCallback)(wkeWebView webView, void* param, wkeNavigationType navigationType, wkeString url);
// The page changed in the rectangle (view coordinates); hdc is null here.
typedef void (*wkePaintUpdatedCallback)(wkeWebView webView, void* param, HDC hdc, int x, int y, int cx, int cy);
typedef void (*wkeConsoleMessageCallback)(wkeWebView webView, void* param, wkeConsoleLevel level, wkeString message,
                                          wkeString sourceName, unsigned sourceLine, wkeString stackTrace);
typedef void (*wkeDocumentReadyCallback)(wkeWebView webView, void* param, wkeWebFrameHandle frame);
typedef void (*wkeLoadingFinishCallback)(wkeWebView webView, void* param, wkeString url, wkeLoadingResult result,
                                         wkeString failedReason);

// Every function of the engine: (result, name, parameters, arguments). The library exports a table of
// them (QvWkeFunctions); the program's calls go through it.
#define QV_WKE_FUNCTIONS(X)                                                                                      \
    X(void, wkeInitialize, (), ())                                                                               \
    X(void, wkeConfigure, (const wkeSettings* settings), (settings))                                             \
    X(void, wkeFinalize, (), ())                                                                                 \
    X(wkeWebView, wkeCreateWebView, (), ())                                                                      \
    X(void, wkeDestroyWebView, (wkeWebView webView), (webView))                                                  \
    X(void, wkeSetTransparent, (wkeWebView webView, bool transparent), (webView, transparent))                   \
    X(void, wkeSetHostWindow, (wkeWebView webView, HWND hostWindow), (webView, hostWindow))                      \
    X(void, wkeOnTitleChanged, (wkeWebView webView, wkeTitleChangedCallback callback, void* param),              \
      (webView, callback, param))                                                                                \
    X(void, wkeOnURLChanged, (wkeWebView webView, wkeURLChangedCallback callback, void* param),                  \
      (webView, callback, param))                                                                                \
    X(void, wkeOnNavigation, (wkeWebView webView, wkeNavigationCallback callback, void* param),                  \
      (webView, callback, param))                                                                                \
    X(void, wkeOnPaintUpdated, (wkeWebView webView, wkePaintUpdatedCallback callback, void* param),              \
      (webView, callback, param))                                                                                \
    X(void, wkeOnConsoleMessage, (wkeWebView webView, wkeConsoleMessageCallback callback, void* param),          \
      (webView, callback, param))                                                                                \
    X(void, wkeOnDocumentReady, (wkeWebView webView, wkeDocumentReadyCallback callback, void* param),            \
      (webView, callback, param))                                                                                \
    X(void, wkeOnLoadingFinish, (wkeWebView webView, wkeLoadingFinishCallback callback, void* param),            \
      (webView, callback, param))                                                                                \
    X(void, wkeLoadURLW, (wkeWebView webView, const char16_t* url), (webView, url))                              \
    X(void, wkeLoadFileW, (wkeWebView webView, const char16_t* filename), (webView, filename))                   \
    X(void, wkeLoadHTMLW, (wkeWebView webView, const char16_t* html), (webView, html))                           \
    X(void, wkeStopLoading, (wkeWebView webView), (webView))                                                     \
    X(void, wkeReload, (wkeWebView webView), (webView))                                                          \
    X(bool, wkeGoBack, (wkeWebView webView), (webView))                                                          \
    X(bool, wkeGoForward, (wkeWebView webView), (webView))                                                       \
    X(bool, wkeCanGoBack, (wkeWebView webView), (webView))                                                       \
    X(bool, wkeCanGoForward, (wkeWebView webView), (webView))                                                    \
    X(void, wkeResize, (wkeWebView webView, int width, int height), (webView, width, height))                    \
    X(void, wkeSetFocus, (wkeWebView webView), (webView))                                                        \
    X(void, wkeKillFocus, (wkeWebView webView), (webView))                                                       \
    X(bool, wkeFireMouseEvent, (wkeWebView webView, unsigned message, int x, int y, unsigned flags),             \
      (webView, message, x, y, flags))                                                                           \
    X(bool, wkeFireMouseWheelEvent, (wkeWebView webView, int x, int y, int delta, unsigned flags),               \
      (webView, x, y, delta, flags))                                                                             \
    X(bool, wkeFireContextMenuEvent, (wkeWebView webView, int x, int y, unsigned flags), (webView, x, y, flags)) \
    X(bool, wkeFireKeyDownEvent, (wkeWebView webView, unsigned virtualKeyCode, unsigned flags, bool systemKey),  \
      (webView, virtualKeyCode, flags, systemKey))                                                               \
    X(bool, wkeFireKeyUpEvent, (wkeWebView webView, unsigned virtualKeyCode, unsigned flags, bool systemKey),    \
      (webView, virtualKeyCode, flags, systemKey))                                                               \
    X(bool, wkeFireKeyPressEvent, (wkeWebView webView, unsigned charCode, unsigned flags, bool systemKey),       \
      (webView, charCode, flags, systemKey))                                                                     \
    X(wkeRect, wkeGetCaretRect, (wkeWebView webView), (webView))                                                 \
    X(const char16_t*, wkeGetStringW, (wkeString string), (string))                                              \
    X(void, wkeSetDirty, (wkeWebView webView, bool dirty), (webView, dirty))                                     \
    X(bool, wkeIsDirty, (wkeWebView webView), (webView))                                                         \
    X(void, wkePaint2, (wkeWebView webView, void* bits, int pitch), (webView, bits, pitch))                      \
    X(int, wkeGetWidth, (wkeWebView webView), (webView))                                                         \
    X(int, wkeGetHeight, (wkeWebView webView), (webView))

#define QV_WKE_DECLARE(result, name, params, args) result name params;
QV_WKE_FUNCTIONS(QV_WKE_DECLARE)
#undef QV_WKE_DECLARE

// The table the engine library exports.
struct WkeFunctions {
#define QV_WKE_FIELD(result, name, params, args) result(*name) params = nullptr;
    QV_WKE_FUNCTIONS(QV_WKE_FIELD)
#undef QV_WKE_FIELD
};
extern "C" const WkeFunctions* QvWkeFunctions();

namespace platform {
// Replaces the engine for a test (nullptr: the real engine again). Functions the table leaves null do
// nothing.
void SetWkeFunctionsForTesting(const WkeFunctions* functions);
}  // namespace platform
