#include "platform/Keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";
// A keyring that has not answered a call within this time counts as none for that call.
constexpr int kCallTimeoutMs = 2000;

// The program's secrets: one attribute, the secret's name.
const SecretSchema* ProgramSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "qv.shell.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// A GLib object reference, released when it goes.
template <class T>
class ObjectRef {
public:
    explicit ObjectRef(T* object = nullptr) : object_(object) {}
    ~ObjectRef() {
        if (object_) g_object_unref(object_);
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
};

class Attributes {
public:
    explicit Attributes(std::string_view name) : name_(name) {
        table_ = secret_attributes_build(ProgramSchema(), "name", name_.c_str(), nullptr);
    }
    ~Attributes() {
        if (table_) g_hash_table_unref(table_);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

private:
    std::string name_;
    GHashTable* table_ = nullptr;
};

// Whether the session has a bus to ask: its address in the environment, or the bus socket in the
// user's runtime folder. Without either GLib would launch a bus of its own ("autolaunch:"), which is
// never wanted here.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return std::string_view(address).substr(0, 11) != "autolaunch:";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st {};
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a Secret Service runs on the session bus now. One that D-Bus would only start on demand does
// not count: no keyring daemon is launched for the program.
bool SecretServiceRuns() {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    ObjectRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    g_clear_error(&error);
    if (!bus) return false;
    // The process is the program's, not the bus's: a bus that goes away does not end it.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned != FALSE;
}

// A connection of our own to the running Secret Service (nothing when none runs).
SecretService* OpenSecretService() {
    if (!SecretServiceRuns()) return nullptr;
    GError* error = nullptr;
    SecretService* service =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
    g_clear_error(&error);
    if (service) g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kCallTimeoutMs);
    return service;
}

class SessionKeyring final : public Keyring {
public:
    KeyringStatus Lookup(std::string_view name, std::string* secret) override {
        ObjectRef<SecretService> service(OpenSecretService());
        if (!service) return KeyringStatus::kUnavailable;
        Attributes attributes(name);
        GError* error = nullptr;
        // Secrets are loaded, never unlocked: a locked item stays locked and counts as no keyring.
        GList* items = secret_service_search_sync(service.get(), ProgramSchema(), attributes.get(),
                                                  SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
        if (error) {
            g_error_free(error);
            return KeyringStatus::kUnavailable;
        }
        KeyringStatus status = KeyringStatus::kMissing;
        for (GList* entry = items; entry && status != KeyringStatus::kFound; entry = entry->next) {
            auto* item = static_cast<SecretItem*>(entry->data);
            SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
            if (!value) {
                status = KeyringStatus::kUnavailable;
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            secret->assign(bytes ? bytes : "", bytes ? length : 0);
            secret_value_unref(value);
            status = KeyringStatus::kFound;
        }
        g_list_free_full(items, g_object_unref);
        return status;
    }

    bool Store(std::string_view name, std::string_view label, std::string_view secret) override {
        ObjectRef<SecretService> service(OpenSecretService());
        if (!service) return false;
        GError* error = nullptr;
        // Only an unlocked default collection takes it: unlocking or making one would ask the user.
        ObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
        g_clear_error(&error);
        if (!collection || secret_collection_get_locked(collection.get())) return false;
        Attributes attributes(name);
        const std::string labelText(label);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const gboolean stored =
            secret_service_store_sync(service.get(), ProgramSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                      labelText.c_str(), value, nullptr, &error);
        secret_value_unref(value);
        g_clear_error(&error);
        return stored != FALSE;
    }
};

std::atomic<Keyring*> g_keyring{nullptr};

}  // namespace

Keyring& GetKeyring() {
    if (Keyring* keyring = g_keyring.load(std::memory_order_acquire)) return *keyring;
    static SessionKeyring* session = new SessionKeyring;  // never destroyed: workers may still ask at exit
    return *session;
}

void SetKeyringForTesting(Keyring* keyring) { g_keyring.store(keyring, std::memory_order_release); }

}  // namespace platform
