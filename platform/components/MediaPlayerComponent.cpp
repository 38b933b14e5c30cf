// The media player component ({6BF52A52-394A-11D3-B153-00C04F79FAA6}, "WMPlayer.OCX") over
// GStreamer: a playbin whose video shows in a GTK video sink's widget, activated in place. put_URL
// opens a source and starts playing it (a URL, or a file path of the program), close stops and
// forgets it; the play state follows the pipeline's bus (read on the UI thread's main loop). The UI
// modes "full", "mini" and "none" show the video; "invisible" hides it, and playing goes on. No
// transport controls are drawn in any mode.
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <mutex>
#include <new>
#include <string>

#include "platform/CodePage.h"
#include "platform/ComComponents.h"
#include "platform/WebViewSettings.h"
#include "platform/Windowing.h"
#include "platform/components/InPlaceComponent.h"

namespace platform::components {

namespace {

// The static runs the initialisation once, and later players reuse its result, a failure included.
bool InitGStreamer() {
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

// Changes only ASCII letters, by their distance from 'A': 'F' is 5 past it and becomes 'f', 5 past
// 'a'.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// The explicit length keeps embedded null characters. The caller owns the returned string.
BSTR Allocate(const std::u16string& text) { return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

class CMediaPlayer final : public CInPlaceComponent, public IWMPPlayer4 {
public:
    CMediaPlayer() : CInPlaceComponent(CLSID_WindowsMediaPlayer) {
        // The video sink's widget is a GTK one, so another window backend cannot host it. Each
        // early return leaves m_widget null, so Ready is false and the factory refuses the
        // component.
        if (!InitGStreamer() || !IsWindowingStarted() || std::string(WindowBackendName()) != "gtk") return;
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("gtksink", nullptr);
        if (!m_pipeline || !sink) {
            if (sink) gst_object_unref(sink);
            return;
        }
        // A new element carries a floating reference; sinking it makes it ours, matched by the
        // unref in the destructor. The video sink needs no such step, because playbin takes that
        // reference over when the property is set.
        gst_object_ref_sink(m_pipeline);
        g_object_get(sink, "widget", &m_widget, nullptr);  // a reference of our own
        g_object_set(m_pipeline, "video-sink", sink, nullptr);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // The watch holds a bare pointer to this object and no reference, so the destructor must
        // remove it before the object goes.
        m_watch = gst_bus_add_watch(bus, &OnBusMessage, this);
        gst_object_unref(bus);
        if (m_widget) gtk_widget_show(m_widget);
    }
    bool Ready() const override { return m_pipeline && m_widget; }

    // Both base branches declare the IUnknown methods; these overrides send them all to the one
    // reference count in CInPlaceComponent.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return CInPlaceComponent::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return CInPlaceComponent::AddRef(); }
    ULONG Release() override { return CInPlaceComponent::Release(); }

    // ---- IWMPPlayer4 ----
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT close() override {
        // Going down to NULL also flushes the pipeline's bus by default, so messages queued for
        // the old source do not change m_state later.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        m_url.clear();
        m_state = wmppsUndefined;
        return S_OK;
    }
    HRESULT get_URL(BSTR* url) override {
        if (!url) return E_POINTER;
        *url = Allocate(m_url);
        return S_OK;
    }
    HRESULT put_URL(BSTR url) override {
        std::u16string text = url ? std::u16string(url, ::SysStringLen(url)) : std::u16string();
        // The old source is stopped first because playbin takes a new uri only below PAUSED. m_url
        // keeps the text as given, so get_URL returns that and not the converted uri.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        m_url = text;
        if (text.empty()) {
            m_state = wmppsUndefined;
            return S_OK;
        }
        std::string uri = WideToUtf8(platform::UrlForLocation(text));
        g_object_set(m_pipeline, "uri", uri.c_str(), nullptr);
        // A start usually completes asynchronously, which does not count as a failure here; the
        // bus messages then move the state on.
        m_state = wmppsTransitioning;
        // As the player's autoStart: a source opened plays at once.
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            m_state = wmppsStopped;
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT get_playState(WMPPlayState* state) override {
        if (!state) return E_POINTER;
        *state = m_state;
        return S_OK;
    }
    HRESULT get_uiMode(BSTR* mode) override {
        if (!mode) return E_POINTER;
        *mode = Allocate(m_uiMode);
        return S_OK;
    }
    HRESULT put_uiMode(BSTR mode) override {
        std::u16string text = Lower(mode ? std::u16string(mode, ::SysStringLen(mode)) : std::u16string());
        // Checked before anything changes, so an unknown mode leaves the old mode and visibility
        // alone. "Mini" is accepted and reads back as "mini".
        if (text != u"full" && text != u"mini" && text != u"none" && text != u"invisible") return E_INVALIDARG;
        m_uiMode = text;
        ShowComponentWindow(text != u"invisible");
        return S_OK;
    }

protected:
    // The widget leaves the window first, while that window still exists; the base destructor
    // destroys it afterwards. The watch goes before the pipeline, and the pipeline must be in NULL
    // before its last reference is dropped. The widget is destroyed last, then our own reference
    // to it released.
    ~CMediaPlayer() override {
        if (Window() && ::IsWindow(Window())) platform::AttachNativeWidget(Window(), nullptr);
        if (m_watch) g_source_remove(m_watch);
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
        if (m_widget) {
            gtk_widget_destroy(m_widget);
            g_object_unref(m_widget);
        }
    }
    HRESULT QueryComponentInterface(REFIID riid, void** object) override {
        if (riid != IID_IWMPPlayer4 && riid != IID_IDispatch) return E_NOINTERFACE;
        *object = static_cast<IWMPPlayer4*>(this);
        AddRef();
        return S_OK;
    }
    void* NativeWidget() override { return m_widget; }

private:
    static gboolean OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<CMediaPlayer*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_STATE_CHANGED: {
                // The elements inside playbin post their own state changes on the same bus; only
                // those of the whole pipeline describe the player.
                if (GST_MESSAGE_SRC(message) != GST_OBJECT(self->m_pipeline)) break;
                GstState old, now, pending;
                gst_message_parse_state_changed(message, &old, &now, &pending);
                if (now == GST_STATE_PLAYING) {
                    self->m_state = wmppsPlaying;
                } else if (now == GST_STATE_PAUSED) {
                    // PAUSED is also a step on the way to PLAYING: with PLAYING pending it reports
                    // transitioning, and with nothing pending it is a real pause.
                    self->m_state = pending == GST_STATE_PLAYING ? wmppsTransitioning : wmppsPaused;
                } else if (now == GST_STATE_READY && self->m_state != wmppsMediaEnded) {
                    self->m_state = wmppsStopped;
                }
                break;
            }
            case GST_MESSAGE_EOS:
                self->m_state = wmppsMediaEnded;
                gst_element_set_state(self->m_pipeline, GST_STATE_READY);
                break;
            case GST_MESSAGE_ERROR:
                // m_url is kept, so get_URL still names the source that failed.
                self->m_state = wmppsStopped;
                gst_element_set_state(self->m_pipeline, GST_STATE_NULL);
                break;
            default:
                break;
        }
        // Any other result would remove the watch, and the player would stop hearing its pipeline.
        return G_SOURCE_CONTINUE;
    }

    GstElement* m_pipeline = nullptr;
    GtkWidget* m_widget = nullptr;
    guint m_watch = 0;
    std::u16string m_url;
    std::u16string m_uiMode = u"full";
    WMPPlayState m_state = wmppsUndefined;
};

}  // namespace

}  // namespace platform::components

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void** object) {
    using namespace platform::components;
    // The lambda captures nothing, so it converts to the plain function pointer ComponentMaker.
    // With nothrow, a failed allocation gives null, which CreateInstance reports as E_OUTOFMEMORY.
    return GetComponentClassObject(
        CLSID_WindowsMediaPlayer, []() -> CInPlaceComponent* { return new (std::nothrow) CMediaPlayer(); }, clsid, riid,
        object);
}
