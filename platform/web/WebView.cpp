/*
 * Runs a WebKitGTK page view for an owner that implements WebViewClient. Engine signals arrive in
 * Impl's static handlers with the Impl as their data; most of them copy what they need and queue a
 * task, so the owner is called later from the UI queue and not from inside the engine. Where the
 * engine waits for an answer, the handler keeps a reference to the engine's object and hands the
 * owner a Decision that settles it. Loads made again, redirects and downloads are followed through
 * state in Impl that several handlers share, so the order in which it is set and cleared matters.
 * The exported function at the end wraps a view in the PageView interface.
 */
#include "platform/web/WebView.h"

#include "platform/web/Certificates.h"
#include "platform/web/CutLoads.h"
#include "platform/web/DecisionState.h"
#include "platform/web/NavigationChains.h"
#include "platform/web/PageView.h"

#include <glob.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Gdi.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/WebViewSettings.h"
#include "platform/Windowing.h"

namespace platform::web {

namespace {

// Null becomes empty text, so the engine's optional strings can be passed in unchecked.
std::u16string Wide(const char* utf8) { return utf8 ? Utf8ToWide(utf8) : std::u16string(); }

// A counted reference to a GObject that std::function can copy.
std::shared_ptr<void> Ref(gpointer object) { return std::shared_ptr<void>(g_object_ref(object), g_object_unref); }

// The fallback is the answer when the decision is dropped without one, also when its queued task
// is thrown away because the view is gone. Navigations pass true and so go on; downloads pass
// false and so do not start.
Decision MakeDecision(std::function<void(bool)> answer, bool fallback) {
    auto state = std::make_unique<Decision::State>();
    state->answer = std::move(answer);
    state->fallback = fallback;
    return Decision(std::move(state));
}

// One "Name: value" line per header, each ended by CR LF; a request without headers gives empty
// text.
std::u16string HeaderLines(SoupMessageHeaders* headers) {
    std::string lines;
    if (headers) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                auto* out = static_cast<std::string*>(data);
                *out += std::string(name) + ": " + value + "\r\n";
            },
            &lines);
    }
    return Utf8ToWide(lines);
}

// The origin of the document that started a navigation, from the referrer the engine put on the
// request: scheme, host and a port that is not the scheme's own. Empty without a referrer.
std::u16string InitiatorOrigin(SoupMessageHeaders* headers) {
    // The string belongs to the headers and is only read here, so it is not freed.
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!referrer || !*referrer) return std::u16string();
    GUri* parsed = g_uri_parse(referrer, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return std::u16string();
    std::string origin;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if (scheme && host && *host) {
        origin = std::string(scheme) + "://" + (std::strchr(host, ':') ? "[" + std::string(host) + "]" : host);
        if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
    }
    g_uri_unref(parsed);
    return Utf8ToWide(origin);
}

// The page's window.external: any method of it posts its name and its arguments (as text) to the
// view's message channel and returns nothing. Defined before the page's own scripts run, in every
// frame.
constexpr char kExternalChannel[] = "qvExternal";
// Arguments of one call that reach the owner; the rest are dropped.
constexpr int kMaxExternalArguments = 32;
// The proxy answers every property name with a function, so window.external.Foo(1, true) posts the
// name "Foo" with the arguments "1" and "true". Symbol names give undefined, as the engine itself
// looks those up on objects. Failures to post or to define the property are swallowed, so they do
// not stop the page's own scripts.
constexpr char kExternalScript[] = R"js((function () {
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvExternal;
  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== "string") return undefined;
      return function () {
        var args = Array.prototype.map.call(arguments, function (value) { return String(value); });
        try { if (channel) channel.postMessage({ name: name, args: args }); } catch (e) {}
      };
    }
  });
  try { Object.defineProperty(window, "external", { value: external, configurable: true, writable: true }); } catch (e) {}
})();)js";

// A property of a script value as text; empty when it is missing.
std::u16string TextProperty(JSCValue* value, const char* name) {
    // A property of another type, such as a number, also gives empty text: it is not converted.
    // Both the property value and the string made from it are owned here and released.
    std::u16string text;
    JSCValue* property = jsc_value_object_get_property(value, name);
    if (property && jsc_value_is_string(property)) {
        char* utf8 = jsc_value_to_string(property);
        text = Wide(utf8);
        g_free(utf8);
    }
    if (property) g_object_unref(property);
    return text;
}

// Accelerated compositing needs a GPU; without a render node (a virtual display, a machine without
// one) the page would stay black, so such views draw without it.
bool HasRenderNode() {
    glob_t found{};
    bool usable = false;
    // The search stops at the first node this process may both read and write; a node that exists
    // but is closed to the user does not count.
    if (glob("/dev/dri/renderD*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc && !usable; ++i) usable = access(found.gl_pathv[i], R_OK | W_OK) == 0;
    }
    globfree(&found);
    return usable;
}

// A new view (related to `related`, or not), referenced; its settings are made before it, as a
// view that starts in a running page process must have them from the start: without accelerated
// compositing where it cannot work.
WebKitWebView* NewView(WebKitWebView* related) {
    // Found out once per process, so a device that appears later is not noticed. With the
    // environment variable set the engine turns compositing off by itself, and the policy is left
    // alone.
    static const bool accelerated = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") || HasRenderNode();
    WebKitSettings* settings = webkit_settings_new();
    if (!accelerated) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto* view = WEBKIT_WEB_VIEW(
        related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "related-view", related, nullptr)
                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    // The view holds its own reference to the settings by now.
    g_object_unref(settings);
    // A new widget has a floating reference. Sinking it makes the reference the caller's own, so
    // that putting the view in a container and taking it out again does not destroy it; ~Impl
    // gives it back.
    g_object_ref_sink(view);
    return view;
}

// The page process every view's pages start in. The engine starts a page process for each new view,
// and a view shows nothing until that process runs: 2 s and more on a busy machine, at every opening
// of a window with a page. So one hidden view, made with the first view and kept for the program's
// life, starts the process at once and keeps it; every view is made related to it and so begins in
// that running process (each with its own settings and content manager, not the hidden view's).
WebKitWebView* ProcessKeeper() {
    // The static is set on the first call and its reference is never released. It is made with no
    // related view, since it is the one the others are related to.
    static WebKitWebView* keeper = [] {
        WebKitWebView* view = NewView(nullptr);
        webkit_web_view_load_html(view, "", nullptr);
        return view;
    }();
    return keeper;
}

}  // namespace

namespace {

// The program's own certificate authorities, read once.
GList* TrustedAuthorities() {
    // The list stays null when no file is set or the file cannot be read. TrustedByProgram then
    // has nothing to check against and answers false. The outcome is kept, so a file set after the
    // first call has no effect.
    static GList* authorities = [] {
        std::string file = GetWebViewTrustedCaFile();
        return file.empty() ? nullptr : g_tls_certificate_list_new_from_file(file.c_str(), nullptr);
    }();
    return authorities;
}

}  // namespace

// Tries the authorities one by one until one verifies the certificate with no error flag left. The
// URI must not be null, which OnTlsErrors checks first; one that does not parse or has no host is
// refused, as there is no name to compare.
bool TrustedByProgram(void* tlsCertificate, const char* uri) {
    auto* certificate = G_TLS_CERTIFICATE(tlsCertificate);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed || !g_uri_get_host(parsed)) {
        if (parsed) g_uri_unref(parsed);
        return false;
    }
    // A missing port is reported as -1, which would turn into 65535 in the 16-bit argument, so it
    // is raised to 0. The port plays no part in the comparison of names.
    GSocketConnectable* identity =
        g_network_address_new(g_uri_get_host(parsed), static_cast<guint16>(std::max(g_uri_get_port(parsed), 0)));
    bool trusted = false;
    // Zero means no flag at all: an expired certificate or one for another host gives a nonzero
    // value even when this authority signed it.
    for (GList* l = TrustedAuthorities(); l && !trusted; l = l->next) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        trusted = g_tls_certificate_verify(certificate, identity, G_TLS_CERTIFICATE(l->data)) == 0;
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    g_object_unref(identity);
    g_uri_unref(parsed);
    return trusted;
}

// The virtual-key code of a key value, for the keys an owner may want to swallow: letters, digits,
// function keys and the editing keys; 0 for the rest.
static unsigned VirtualKeyOf(guint keyval) {
    // Upper-casing first gives "a" and "A" the same code, so Shift and Caps Lock make no
    // difference for letters.
    guint upper = gdk_keyval_to_upper(keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) return 'A' + (upper - GDK_KEY_A);
    // These are the digits of the main row; the keypad's digits have other key values and give 0.
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    // F5 is four past F1, so it gives 0x70 + 4 = 0x74; F24 gives 0x87.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return 0x0D;
        case GDK_KEY_Escape:
            return 0x1B;
        case GDK_KEY_Tab:
            return 0x09;
        case GDK_KEY_BackSpace:
            return 0x08;
        case GDK_KEY_Delete:
            return 0x2E;
        default:
            return 0;
    }
}

// The text is copied into the string before the parsed URI is released, because the host pointer
// belongs to it. A URI that does not parse gives an empty host too.
std::string HostOf(const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    if (parsed) g_uri_unref(parsed);
    return host;
}

// ---- The view -----------------------------------------------------------------------------------------

struct WebView::Impl {
    // Not owned. Queued tasks and the handlers that ask directly use it without a check, so it
    // must outlive the view.
    WebViewClient* client = nullptr;
    // Holds the reference that NewView returned, released in the destructor.
    WebKitWebView* view = nullptr;
    // Tasks for the owner hold a weak copy: a task that runs after the view is gone does nothing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // The link text last told to the owner, kept so that OnMouseTarget reports changes only.
    std::u16string status;
    std::set<std::string> approvedDownloads;   // URLs whose download the owner allowed already
    std::string retryUrl;                      // a failed load made again (LoadAgain)
    bool dropNextFinish = false;               // the end of that failed load
    CutLoads cuts;                             // loads made again after the network layer cut them
    NavigationChains chains;                   // the frame loads under way, with the pages they passed
    std::vector<WebKitWebResource*> followed;  // the resources of those loads, referenced
    std::vector<WebKitDownload*> downloads;    // in progress, referenced
    // The handler's id on the default web context, which all views share; 0 until Create connects
    // it.
    gulong downloadStarted = 0;
    // Set by the first ProvideExternal, so the script and its handler are added once.
    bool externalProvided = false;

    // Handlers are disconnected before the object they watch is cancelled, stopped or destroyed,
    // because those calls can send signals that would reach this half-destroyed Impl. The members
    // go after this body, "alive" among them, and tasks still queued then find their token
    // expired.
    ~Impl() {
        // The context outlives this view, so a handler left on it would be called with a dangling
        // pointer at the next download of any view.
        if (downloadStarted) g_signal_handler_disconnect(webkit_web_context_get_default(), downloadStarted);
        for (WebKitDownload* download : downloads) {
            g_signal_handlers_disconnect_by_data(download, this);
            webkit_download_cancel(download);
            g_object_unref(download);
        }
        for (WebKitWebResource* resource : followed) {
            g_signal_handlers_disconnect_by_data(resource, this);
            g_object_unref(resource);
        }
        // The content manager is fetched from the view, so its handlers must go before the view is
        // destroyed.
        if (view) {
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
            g_signal_handlers_disconnect_by_data(view, this);
            webkit_web_view_stop_loading(view);
            gtk_widget_destroy(GTK_WIDGET(view));
            g_object_unref(view);
        }
    }

    // Runs `f` on the UI thread from the core's queue, unless the view is gone by then.
    void Post(UniqueFunction<void(Impl&)> f) {
        // The raw pointer is used only after the token shows that the Impl still exists. This
        // relies on the view being destroyed on the UI thread, where the tasks run. A task that is
        // skipped still destroys what it carries, so a Decision inside it gives its fallback.
        std::weak_ptr<int> token = alive;
        Impl* self = this;
        PostUiTask(nullptr, [token, self, f = std::move(f)]() mutable {
            if (!token.expired()) f(*self);
        });
    }
    template <class Method, class... Args>
    void Tell(Method method, Args... args) {
        // The arguments are held by value because the engine's strings may be gone when the task
        // runs; callers convert them with Wide first.
        Post([method, args...](Impl& impl) mutable { (impl.client->*method)(args...); });
    }

    // Gives the download its place on disk, or cancels it. Called once the owner has agreed,
    // either directly from OnDecideDestination or from the Decision made there.
    void StartDownload(WebKitDownload* download, const std::string& suggested) {
        std::string destination = DownloadDestination(suggested);
        std::u16string url = Wide(webkit_uri_request_get_uri(webkit_download_get_request(download)));
        if (destination.empty()) {
            // OnDownloadFailed keeps quiet about a cancelled download, so the owner is told of
            // this failure here, once and with the real reason.
            webkit_download_cancel(download);
            Tell(&WebViewClient::OnDownloadFailed, url, std::u16string(u"the download folder cannot be used"));
            return;
        }
        // The engine is given a file URI, and the plain path only if the conversion fails. With
        // overwriting off, a file that already exists makes the download fail instead of being
        // replaced.
        gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, uri ? uri : destination.c_str());
        g_free(uri);
        // The path travels with the download object, which frees it. OnDownloadFinished reads it
        // back to tell the owner a path and not a URI.
        g_object_set_data_full(G_OBJECT(download), "qv-destination", g_strdup(destination.c_str()), g_free);
    }

    // ---- Engine callbacks: each only queues what the owner is told ----

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   Impl* self) {
        // Responses go their own way. TRUE from this handler means the decision has been taken
        // over; it may be settled after the return as long as a reference to it is held.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->DecideResponse(decision);
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        NavigationRequest info;
        info.url = Wide(uri);
        info.headers = HeaderLines(webkit_uri_request_get_http_headers(request));
        info.initiatorOrigin = InitiatorOrigin(webkit_uri_request_get_http_headers(request));
        info.userGesture = webkit_navigation_action_is_user_gesture(action);
        info.targetFrame = Wide(webkit_navigation_action_get_frame_name(action));
        // The engine opens nothing itself. The owner gets the request, with its headers and frame
        // name, and decides what to do with the address; there is no Decision to answer.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            self->Tell(&WebViewClient::OnNewWindowRequested, info);
            return TRUE;
        }
        std::string url = uri ? uri : "";
        // Matches one navigation only: the mark is cleared, so a later one to the same address is
        // put to the owner again. A navigation to another address leaves the mark in place. The
        // load must be entered in the chains here, since it skips the Decision that would
        // otherwise do so.
        if (!self->retryUrl.empty() && self->retryUrl == url) {
            // The same load again after its certificate was accepted: the owner allowed it already.
            self->retryUrl.clear();
            self->chains.Allowed(url);
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        info.redirect = webkit_navigation_action_is_redirect(action);
        if (info.redirect) {
            for (const std::string& page : self->chains.RedirectPages().value_or(std::vector<std::string>())) {
                info.redirectedFrom.push_back(Wide(page.c_str()));
            }
        }
        // The engine's own reference may end when this handler returns; this one keeps the
        // decision until the owner has answered.
        auto held = Ref(decision);
        std::weak_ptr<int> token = self->alive;
        bool started = !info.redirect;
        // The token guards only the use of the chains. The engine's decision is settled even when
        // the view is gone, as the reference keeps it alive.
        Decision answer = MakeDecision(
            [held, token, self, url, started](bool allow) {
                auto* d = WEBKIT_POLICY_DECISION(held.get());
                // A redirect's next address joins its load when the engine sends the request for it.
                if (allow && started && !token.expired()) self->chains.Allowed(url);
                allow ? webkit_policy_decision_use(d) : webkit_policy_decision_ignore(d);
            },
            true);
        // The Decision can only be moved, so it moves into the task and from there to the owner,
        // who may keep it and answer later.
        self->Post([info, answer = std::move(answer)](Impl& impl) mutable {
            impl.client->OnNavigationRequested(info, std::move(answer));
        });
        return TRUE;
    }

    // Decides whether a response is shown or becomes a download. FALSE leaves it to the engine,
    // which shows it; TRUE means it was refused here or waits for the owner.
    gboolean DecideResponse(WebKitPolicyDecision* decision) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
        bool attachment = false;
        if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(r)) {
            char* disposition = nullptr;
            // "attachment; filename=a.pdf" yields "attachment", so even a type the engine can show
            // becomes a download. Upper and lower case are alike.
            if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
                attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
                g_free(disposition);
            }
        }
        if (!attachment && webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
        // Only the main document can turn into a download. Anything else that cannot be shown,
        // such as a frame's content, is dropped without asking the owner.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        DownloadRequest info;
        const char* uri = webkit_uri_response_get_uri(r);
        info.url = Wide(uri);
        info.mimeType = Wide(webkit_uri_response_get_mime_type(r));
        info.suggestedName = Wide(webkit_uri_response_get_suggested_filename(r));
        auto held = Ref(decision);
        std::weak_ptr<int> token = alive;
        std::string url = uri ? uri : "";
        // With the view gone, even a yes ends in a refusal, because nobody would be left to follow
        // the download.
        Decision answer = MakeDecision(
            [held, token, this, url](bool allow) {
                auto* d = WEBKIT_POLICY_DECISION(held.get());
                if (allow && !token.expired()) {
                    // Noted before the download begins: OnDecideDestination looks the address up
                    // and would otherwise ask the owner a second time.
                    approvedDownloads.insert(url);
                    webkit_policy_decision_download(d);
                } else {
                    webkit_policy_decision_ignore(d);
                }
            },
            false);
        Post([info, answer = std::move(answer)](Impl& impl) mutable {
            impl.client->OnDownloadRequested(info, std::move(answer));
        });
        return TRUE;
    }

    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, Impl* self) {
        // The signal comes from the shared context for the downloads of every view, so those of
        // other views are skipped here.
        if (webkit_download_get_web_view(download) != self->view) return;
        // This reference is released in OnDownloadFinished, or in the destructor if the view goes
        // first.
        self->downloads.push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
        g_signal_connect(download, "decide-destination", G_CALLBACK(&OnDecideDestination), self);
        g_signal_connect(download, "failed", G_CALLBACK(&OnDownloadFailed), self);
        g_signal_connect(download, "finished", G_CALLBACK(&OnDownloadFinished), self);
    }

    static gboolean OnDecideDestination(WebKitDownload* download, const char* suggested, Impl* self) {
        std::string name = suggested ? suggested : "";
        const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
        // erase returns how many entries it removed, so an approval is used up by one download; a
        // second download of the same address is asked about again.
        if (uri && self->approvedDownloads.erase(uri)) {
            self->StartDownload(download, name);
            return TRUE;
        }
        // A download the page started without a response to decide on (a link with "download"): the
        // owner decides now, and the engine waits for the destination.
        DownloadRequest info;
        info.url = Wide(uri);
        info.suggestedName = Wide(suggested);
        if (WebKitURIResponse* response = webkit_download_get_response(download)) {
            info.mimeType = Wide(webkit_uri_response_get_mime_type(response));
        }
        // Held because the owner may answer after the list in Impl has let the download go.
        auto held = Ref(download);
        std::weak_ptr<int> token = self->alive;
        // The name is captured as a copy, since the engine's pointer is good only during the
        // signal. A no, a dropped decision or a closed view cancels the download.
        Decision answer = MakeDecision(
            [held, token, self, name](bool allow) {
                auto* d = WEBKIT_DOWNLOAD(held.get());
                if (allow && !token.expired()) {
                    self->StartDownload(d, name);
                } else {
                    webkit_download_cancel(d);
                }
            },
            false);
        self->Post([info, answer = std::move(answer)](Impl& impl) mutable {
            impl.client->OnDownloadRequested(info, std::move(answer));
        });
        return TRUE;
    }

    static void OnDownloadFailed(WebKitDownload* download, GError* error, Impl* self) {
        // The engine sends "finished" after "failed" as well. The mark keeps OnDownloadFinished
        // from reporting success, and it is set before the early return so that a cancelled
        // download is covered too.
        g_object_set_data(G_OBJECT(download), "qv-failed", GINT_TO_POINTER(1));
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
        self->Tell(&WebViewClient::OnDownloadFailed,
                   Wide(webkit_uri_request_get_uri(webkit_download_get_request(download))),
                   Wide(error ? error->message : ""));
    }

    static void OnDownloadFinished(WebKitDownload* download, Impl* self) {
        if (!g_object_get_data(G_OBJECT(download), "qv-failed")) {
            auto* destination = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "qv-destination"));
            self->Tell(&WebViewClient::OnDownloadFinished, Wide(destination));
        }
        // This is the download's last signal, so here the handlers go, then the list entry, then
        // the reference. The unref comes last because it may free the object.
        g_signal_handlers_disconnect_by_data(download, self);
        std::erase(self->downloads, download);
        g_object_unref(download);
    }

    // ---- The loads of allowed navigations, for the redirects they meet (NavigationChains) ----

    static void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, Impl* self) {
        const char* uri = webkit_uri_request_get_uri(request);
        // The chains claim only resources whose address matches an allowed navigation still
        // waiting to start; images, scripts and the like are normally turned away here.
        if (!uri || !self->chains.ResourceStarted(resource, uri)) return;
        // The chains use the resource's address in memory as its key. The reference keeps that
        // address from being reused for another resource while the entry exists.
        self->followed.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
        g_signal_connect(resource, "sent-request", G_CALLBACK(&OnResourceRequestSent), self);
        g_signal_connect(resource, "notify::response", G_CALLBACK(&OnResourceResponse), self);
        g_signal_connect(resource, "finished", G_CALLBACK(&OnResourceFinished), self);
        g_signal_connect(resource, "failed", G_CALLBACK(&OnResourceFailed), self);
    }

    static void OnResourceRequestSent(WebKitWebResource* resource, WebKitURIRequest* request,
                                      WebKitURIResponse* redirectedResponse, Impl* self) {
        const char* uri = webkit_uri_request_get_uri(request);
        // The first request of a load has no redirected response and is skipped, since its address
        // is already the first page of the chain. Each later one adds the address it goes to.
        if (redirectedResponse && uri) self->chains.Redirected(resource, uri);
    }

    // The final response: a redirect's is not reported as the resource's response.
    static void OnResourceResponse(WebKitWebResource* resource, GParamSpec*, Impl* self) { self->Unfollow(resource); }
    static void OnResourceFinished(WebKitWebResource* resource, Impl* self) { self->Unfollow(resource); }
    static void OnResourceFailed(WebKitWebResource* resource, GError*, Impl* self) { self->Unfollow(resource); }

    // Three signals lead here and the first one wins: it disconnects the rest, and a resource no
    // longer in the list is ignored, so the reference is released once. The chain entry is removed
    // while the resource is still referenced, before its address can be reused.
    void Unfollow(WebKitWebResource* resource) {
        auto at = std::find(followed.begin(), followed.end(), resource);
        if (at == followed.end()) return;
        chains.Ended(resource);
        followed.erase(at);
        g_signal_handlers_disconnect_by_data(resource, this);
        g_object_unref(resource);
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
        // Read now and not in the task, because the view may have moved on to another address by
        // then.
        std::u16string url = Wide(webkit_web_view_get_uri(view));
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                self->Tell(&WebViewClient::OnLoadStarted, url);
                break;
            case WEBKIT_LOAD_COMMITTED:
                // A page has arrived, so the count of cut loads starts afresh and navigations that
                // never started are forgotten. Both happen at once and not in the queue, as the
                // next engine callback may already depend on them.
                self->cuts.Committed();
                self->chains.PageCommitted();
                self->Tell(&WebViewClient::OnLoadCommitted, url);
                break;
            case WEBKIT_LOAD_FINISHED:
                // The end of a load that LoadAgain replaced is swallowed once. The flag is cleared
                // in the same step, so the end of the new load is reported.
                if (std::exchange(self->dropNextFinish, false)) break;
                self->Tell(&WebViewClient::OnLoadFinished, url);
                break;
            default:
                break;
        }
    }

    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, Impl* self) {
        // The network layer cut it: made again, already allowed.
        if (self->cuts.Again(uri, error)) {
            self->LoadAgain(view, uri);
            return TRUE;
        }
        // A load the owner refused, or one taken over by a download, did not fail.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            // FALSE lets the engine go on with its own handling; only the report to the owner is
            // left out.
            return FALSE;
        }
        self->Tell(&WebViewClient::OnLoadFailed, Wide(uri), Wide(error ? error->message : ""));
        return FALSE;
    }

    static gboolean OnTlsErrors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags, Impl* self) {
        // FALSE leaves the certificate error to the engine, and nothing is accepted.
        if (!uri || !TrustedByProgram(certificate, uri)) return FALSE;
        // Checked in full against the program's own authority: accepted for this host, and the page
        // loads again.
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                          HostOf(uri).c_str());
        // The exception must be in place before this, or the new load would meet the same
        // certificate error.
        self->LoadAgain(view, uri);
        return TRUE;
    }

    // The failed load of `uri` again, from a failure's handler: the owner allowed it already, and the
    // end of the failed load that follows is not reported.
    void LoadAgain(WebKitWebView* view, const char* uri) {
        // Both marks are set before the load is requested, so its callbacks find them:
        // OnDecidePolicy uses up the address, OnLoadChanged the flag.
        retryUrl = uri;
        dropNextFinish = true;
        webkit_web_view_load_uri(view, uri);
    }

    static void OnTitle(WebKitWebView* view, GParamSpec*, Impl* self) {
        self->Tell(&WebViewClient::OnTitleChanged, Wide(webkit_web_view_get_title(view)));
    }

    static void OnProgress(WebKitWebView* view, GParamSpec*, Impl* self) {
        // The value runs from 0.0 to 1.0.
        self->Tell(&WebViewClient::OnProgressChanged, webkit_web_view_get_estimated_load_progress(view));
    }

    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, Impl* self) {
        std::u16string text;
        // Off a link the text stays empty, and that is reported too, so the owner can clear what
        // it showed for the last link.
        if (webkit_hit_test_result_context_is_link(hit)) text = Wide(webkit_hit_test_result_get_link_uri(hit));
        // The signal can come many times over the same link; without this test each would queue a
        // task.
        if (text == self->status) return;
        self->status = text;
        self->Tell(&WebViewClient::OnStatusTextChanged, text);
    }

    static void OnClose(WebKitWebView*, Impl* self) { self->Tell(&WebViewClient::OnCloseRequested); }

    // Unpacks what the script in kExternalScript posts. A page's script can also post to the
    // channel directly, so the shape is checked here: a message that is not an object, or has no
    // name as text, is dropped.
    static void OnExternalMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, Impl* self) {
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        if (!message || !jsc_value_is_object(message)) return;
        std::u16string name = TextProperty(message, "name");
        std::vector<std::u16string> args;
        if (JSCValue* list = jsc_value_object_get_property(message, "args")) {
            if (jsc_value_is_array(list)) {
                JSCValue* length = jsc_value_object_get_property(list, "length");
                // A length that is missing or not a number counts as 0. The clamp bounds the loop:
                // 40 arguments give 32, a negative length gives none.
                int count = length && jsc_value_is_number(length) ? jsc_value_to_int32(length) : 0;
                count = std::clamp(count, 0, kMaxExternalArguments);
                if (length) g_object_unref(length);
                for (int i = 0; i < count; ++i) {
                    JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
                    // An item that is not text still adds an empty argument, so the ones after it
                    // keep their positions.
                    char* utf8 = item && jsc_value_is_string(item) ? jsc_value_to_string(item) : nullptr;
                    args.push_back(Wide(utf8));
                    g_free(utf8);
                    if (item) g_object_unref(item);
                }
            }
            g_object_unref(list);
        }
        if (!name.empty()) self->Tell(&WebViewClient::OnExternalCall, name, args);
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, Impl* self) {
        // Asked directly and not through the queue, because the engine needs the answer on return.
        // TRUE suppresses the menu.
        return self->client->AllowsContextMenu() ? FALSE : TRUE;
    }

    // Null tells the engine that no view is made for the page; requests for new windows reach the
    // owner through OnDecidePolicy.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, Impl*) { return nullptr; }

    // Also asked directly: TRUE stops the key before the page sees it. Ctrl+F5 arrives as 0x74
    // with kKeyControl. Keys that VirtualKeyOf does not know are offered as 0, so an owner must
    // not treat 0 as a key of its own.
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* e, Impl* self) {
        unsigned modifiers = 0;
        if (e->state & GDK_CONTROL_MASK) modifiers |= kKeyControl;
        if (e->state & GDK_SHIFT_MASK) modifiers |= kKeyShift;
        if (e->state & GDK_MOD1_MASK) modifiers |= kKeyAlt;
        return self->client->SwallowsKey(VirtualKeyOf(e->keyval), modifiers) ? TRUE : FALSE;
    }
};

WebView::WebView(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebView::~WebView() = default;

// Null without a client, before windowing has started, or on a backend other than gtk, since the
// view is a gtk widget. The backend's name is asked for only once windowing is known to have
// started.
std::unique_ptr<WebView> WebView::Create(WebViewClient* client) {
    if (!client || !IsWindowingStarted() || std::strcmp(WindowBackendName(), "gtk") != 0) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->client = client;
    // The first call also makes the hidden view, so it must come after the checks above.
    impl->view = NewView(ProcessKeeper());
    // The handlers get the plain address of the Impl. It stays the same when the shared pointer is
    // moved into the WebView below, and ~Impl disconnects them. They are all connected before a
    // caller can start a load.
    Impl* self = impl.get();
    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(&Impl::OnDecidePolicy), self);
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(&Impl::OnLoadChanged), self);
    g_signal_connect(impl->view, "resource-load-started", G_CALLBACK(&Impl::OnResourceStarted), self);
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(&Impl::OnLoadFailed), self);
    g_signal_connect(impl->view, "load-failed-with-tls-errors", G_CALLBACK(&Impl::OnTlsErrors), self);
    g_signal_connect(impl->view, "notify::title", G_CALLBACK(&Impl::OnTitle), self);
    g_signal_connect(impl->view, "notify::estimated-load-progress", G_CALLBACK(&Impl::OnProgress), self);
    g_signal_connect(impl->view, "mouse-target-changed", G_CALLBACK(&Impl::OnMouseTarget), self);
    g_signal_connect(impl->view, "close", G_CALLBACK(&Impl::OnClose), self);
    g_signal_connect(impl->view, "context-menu", G_CALLBACK(&Impl::OnContextMenu), self);
    g_signal_connect(impl->view, "create", G_CALLBACK(&Impl::OnCreate), self);
    g_signal_connect(impl->view, "key-press-event", G_CALLBACK(&Impl::OnKeyPress), self);
    // A page follows the display's scale as the program's windows do: its zoom level is the scale.
    webkit_web_view_set_zoom_level(impl->view, GetDisplayDpi() / 96.0);
    // The id is kept because the context is not owned by this view and the destructor must remove
    // exactly this handler.
    impl->downloadStarted = g_signal_connect(webkit_web_context_get_default(), "download-started",
                                             G_CALLBACK(&Impl::OnDownloadStarted), self);
    gtk_widget_show(GTK_WIDGET(impl->view));
    return std::unique_ptr<WebView>(new WebView(std::move(impl)));
}

// The widget stays the view's: it is destroyed with the WebView, so callers must not use the
// pointer after that.
void* WebView::Widget() const { return impl_->view; }

// Only starts the load. The address passes through OnDecidePolicy like a link's would, so the
// owner is asked about it as well.
void WebView::LoadUrl(const std::u16string& url) {
    webkit_web_view_load_uri(impl_->view, WideToUtf8(platform::UrlForLocation(url)).c_str());
}

// Without a base address the engine is given null and takes about:blank, so relative links in the
// text have nothing to resolve against. The converted strings live until the call returns.
void WebView::LoadHtml(const std::u16string& html, const std::u16string& baseUrl) {
    webkit_web_view_load_html(impl_->view, WideToUtf8(html).c_str(),
                              baseUrl.empty() ? nullptr : WideToUtf8(baseUrl).c_str());
}

// A load stopped this way fails with the engine's own cancelled error, which OnLoadFailed does not
// report to the owner.
void WebView::Stop() { webkit_web_view_stop_loading(impl_->view); }

void WebView::Reload() { webkit_web_view_reload(impl_->view); }

std::u16string WebView::Url() const { return Wide(webkit_web_view_get_uri(impl_->view)); }

std::u16string WebView::Title() const { return Wide(webkit_web_view_get_title(impl_->view)); }

bool WebView::IsLoading() const { return webkit_web_view_is_loading(impl_->view); }

void WebView::SetFocus(bool focused) {
    GtkWidget* widget = GTK_WIDGET(impl_->view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (focused) {
        gtk_widget_grab_focus(widget);
    } else if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == widget) {
        gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    }
}

void WebView::SetScrollbarsHidden(bool hidden) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(impl_->view);
    // Removing first keeps repeated calls from piling up copies, and is all that is needed to show
    // the scrollbars again. It clears every style sheet of this view's manager, so one added
    // elsewhere would be lost here.
    webkit_user_content_manager_remove_all_style_sheets(manager);
    if (!hidden) return;
    // The rule reaches the top frame only, so frames inside the page keep their scrollbars. The
    // two null lists mean that no address is singled out or left out.
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new("html, body { overflow: hidden !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    // The manager keeps its own reference.
    webkit_user_style_sheet_unref(sheet);
}

// Has an effect on the first call only; connecting twice would tell the owner of each call twice.
// The script runs at the start of a document, so call this before loading the page that needs it.
void WebView::ProvideExternal() {
    if (std::exchange(impl_->externalProvided, true)) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(impl_->view);
    std::string signal = std::string("script-message-received::") + kExternalChannel;
    // Connected before the channel is registered, so that no message can arrive without a handler.
    // The channel's name is the signal's detail, which keeps messages of other channels away.
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(&Impl::OnExternalMessage), impl_.get());
    webkit_user_content_manager_register_script_message_handler(manager, kExternalChannel);
    WebKitUserScript* script = webkit_user_script_new(kExternalScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// ---- The view behind virtual calls ------------------------------------------------------------------

namespace {

// Forwards each call to a WebView it owns, so destroying the PageView destroys the view and its
// widget. The pointer is used unchecked and must not be null.
class WebPageView final : public PageView {
public:
    explicit WebPageView(std::unique_ptr<WebView> view) : view_(std::move(view)) {}
    void* Widget() const override { return view_->Widget(); }
    void LoadUrl(const std::u16string& url) override { view_->LoadUrl(url); }
    void LoadHtml(const std::u16string& html, const std::u16string& baseUrl) override {
        view_->LoadHtml(html, baseUrl);
    }
    void Stop() override { view_->Stop(); }
    void Reload() override { view_->Reload(); }
    std::u16string Url() const override { return view_->Url(); }
    std::u16string Title() const override { return view_->Title(); }
    void SetFocus(bool focused) override { view_->SetFocus(focused); }

private:
    std::unique_ptr<WebView> view_;
};

}  // namespace

}  // namespace platform::web

// The C name and default visibility let the function be looked up by name in the loaded library.
// The caller owns the returned object and must delete it; null means that WebView::Create refused,
// and no wrapper is made then.
extern "C" __attribute__((visibility("default"))) platform::web::PageView* QvCreatePageView(
    platform::web::WebViewClient* client) {
    std::unique_ptr<platform::web::WebView> view = platform::web::WebView::Create(client);
    return view ? new platform::web::WebPageView(std::move(view)) : nullptr;
}
