// KeyringSecretStore over the Secret Service D-Bus interface (gnome-keyring, KWallet's bridge,
// KeePassXC...). The secret_service_* calls always go to the D-Bus service: libsecret's local file
// backend is never used, so where no keyring answers, the operation fails.
#include "secrets/secret_store.hpp"

#include <libsecret/secret.h>

namespace vornalith {

namespace {

const SecretSchema* vornalith_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.vornalith.desktop";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Owns the GLib objects of one call.
struct Attributes {
    explicit Attributes(const std::string& key)
        : table(secret_attributes_build(vornalith_schema(), "key", key.c_str(), nullptr)) {}
    ~Attributes() {
        if (table) g_hash_table_unref(table);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

struct ErrorSlot {
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    GError* error = nullptr;
};

struct Value {
    ~Value() {
        if (value) secret_value_unref(value);  // libsecret keeps secrets in memory it wipes on release
    }
    SecretValue* value = nullptr;
};

}  // namespace

Result<std::optional<SecretBuffer>> KeyringSecretStore::get_secret(std::string_view key) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    const std::string key_text(key);
    Attributes attributes(key_text);
    ErrorSlot err;
    Value found;
    found.value = secret_service_lookup_sync(nullptr, vornalith_schema(), attributes.table, nullptr, &err.error);
    if (err.error) return fail(std::string(kSecretReadFailed));
    if (!found.value) return std::optional<SecretBuffer>{};
    gsize size = 0;
    const gchar* data = secret_value_get(found.value, &size);
    // Another program may have filed something under our name that is not text.
    if (data == nullptr && size != 0) return fail(std::string(kSecretReadFailed));
    SecretBuffer text(data, size);
    if (!utf16_length(text.view())) return fail(std::string(kSecretReadFailed));
    return std::optional<SecretBuffer>(std::move(text));
}

Status KeyringSecretStore::set_secret(std::string_view key, std::string_view value) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    VORNALITH_TRY_STATUS(check_secret_value(value));
    const std::string key_text(key);
    const std::string label = secret_target_name(key);
    Attributes attributes(key_text);
    Value secret;
    secret.value = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    ErrorSlot err;
    const gboolean stored = secret_service_store_sync(nullptr, vornalith_schema(), attributes.table,
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), secret.value,
                                                      nullptr, &err.error);
    if (!stored || err.error) return fail(std::string(kSecretWriteFailed));
    return {};
}

Status KeyringSecretStore::delete_secret(std::string_view key) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    const std::string key_text(key);
    Attributes attributes(key_text);
    ErrorSlot err;
    // FALSE without an error means nothing matched: deleting an absent key is done.
    secret_service_clear_sync(nullptr, vornalith_schema(), attributes.table, nullptr, &err.error);
    if (err.error) return fail(std::string(kSecretDeleteFailed));
    return {};
}

}  // namespace vornalith
