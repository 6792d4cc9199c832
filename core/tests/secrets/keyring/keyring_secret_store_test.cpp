// KeyringSecretStore against a real gnome-keyring. run_keyring_tests.sh starts the daemon in a
// private D-Bus session with a throwaway home and runs this program inside it; where the daemon
// cannot start, the script says why in VORNALITH_TEST_KEYRING_UNAVAILABLE and the suite is skipped.
#include "secrets/secret_store.hpp"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vornalith {
namespace {

// The schema of the store, spelled out independently so that the test checks the stored form.
const SecretSchema* stored_schema() {
    // Built once and kept for the whole run, as callers get a pointer to it.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.vornalith.desktop";
        // Without the flag to ignore names, libsecret matches the schema name in lookups as well
        // as the attributes.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // A null name marks the end of the attribute list.
        s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Files raw bytes under a key the way another program could.
bool plant_raw(const std::string& key, std::string_view bytes) {
    GError* error = nullptr;
    // The length is passed explicitly, so zero bytes and invalid text are stored as they are.
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
    const gboolean ok = secret_password_store_binary_sync(stored_schema(), SECRET_COLLECTION_DEFAULT, "planted", value,
                                                          nullptr, &error, "key", key.c_str(), nullptr);
    // Storing does not take over this reference, so it is dropped here whether or not the call
    // succeeded.
    secret_value_unref(value);
    if (error) g_error_free(error);
    return ok;
}

// The label of the one item filed under a key, or "" when there is none.
std::string label_of(const std::string& key) {
    GHashTable* attributes = secret_attributes_build(stored_schema(), "key", key.c_str(), nullptr);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL asks for every match instead of just the first, which is how duplicates
    // become visible.
    GList* items = secret_service_search_sync(nullptr, stored_schema(), attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, &error);
    g_hash_table_unref(attributes);
    std::string label;
    // A failed search leaves no items, so it also ends in an empty label.
    if (error) g_error_free(error);
    if (items && !items->next) {
        // libsecret returns a newly allocated copy, or null, so the text is copied into the string
        // and then freed.
        gchar* text = secret_item_get_label(SECRET_ITEM(items->data));
        label = text ? text : "";
        g_free(text);
    } else if (items) {
        label = "several items";
    }
    // The caller owns both the list and a reference to each item. An empty list is a null pointer,
    // which this call accepts.
    g_list_free_full(items, g_object_unref);
    return label;
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (const char* why = std::getenv("VORNALITH_TEST_KEYRING_UNAVAILABLE"))
            GTEST_SKIP() << "gnome-keyring could not be started: " << why;
        // Each test starts from empty keys.
        for (auto key : {secret_keys::kAccountSession, secret_keys::kTwitchTokens, secret_keys::kYouTubeTokens,
                         secret_keys::kYouTubeClientSecret, secret_keys::kObsPassword})
            ASSERT_TRUE(store.delete_secret(key).ok());
    }
    KeyringSecretStore store;
};

TEST_F(Keyring, SetGetReplaceAndDelete) {
    auto none = store.get_secret(secret_keys::kTwitchTokens);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value()) << "a key never written reads as nothing";

    // The emoji and the clef need two UTF-16 units each, so a conversion that handles only single
    // units would damage them.
    const std::string tokens = R"({"access_token":"abc","refresh_token":"def"} ñ 😀 𝄞)";
    ASSERT_TRUE(store.set_secret(secret_keys::kTwitchTokens, "first").ok());
    auto set = store.set_secret(secret_keys::kTwitchTokens, tokens);
    ASSERT_TRUE(set.ok()) << set.error();
    auto got = store.get_secret(secret_keys::kTwitchTokens);
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, tokens) << "characters outside the BMP survive";
    // Two writes went to this key. If the second had added an item instead of replacing the first,
    // label_of would return "several items".
    EXPECT_EQ(label_of("twitch.tokens"), "twitch.tokens.app.vornalith.desktop") << "one item per key, replaced";

    ASSERT_TRUE(store.set_secret(secret_keys::kObsPassword, "pw").ok());
    ASSERT_TRUE(store.delete_secret(secret_keys::kTwitchTokens).ok());
    EXPECT_FALSE(store.get_secret(secret_keys::kTwitchTokens)->has_value());
    EXPECT_EQ(label_of("twitch.tokens"), "");
    EXPECT_EQ(**store.get_secret(secret_keys::kObsPassword), "pw") << "deleting one key leaves the others";
    EXPECT_TRUE(store.delete_secret(secret_keys::kTwitchTokens).ok()) << "deleting an absent key is done";
}

TEST_F(Keyring, SizeAndKeyChecksApplyBeforeTheKeyringIsReached) {
    EXPECT_TRUE(store.set_secret(secret_keys::kYouTubeTokens, std::string(1280, 'a')).ok());
    const auto too_big = store.set_secret(secret_keys::kYouTubeTokens, std::string(1281, 'a'));
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error(), "No se pudo guardar en el almacén seguro; no se guardará en texto plano");
    // The rejected write came after an accepted one of 1280 characters, and that value must still
    // be readable.
    EXPECT_EQ(store.get_secret(secret_keys::kYouTubeTokens)->value(), std::string(1280, 'a')) << "the old value stays";

    std::string astral;
    // Each emoji takes two UTF-16 units, so 640 of them make exactly 1280, although they are 2560
    // bytes in UTF-8. Since this passes and one more letter fails, the limit counts UTF-16 units,
    // not bytes or characters.
    for (int i = 0; i < 640; ++i) astral += "😀";
    EXPECT_TRUE(store.set_secret(secret_keys::kYouTubeClientSecret, astral).ok());
    EXPECT_FALSE(store.set_secret(secret_keys::kYouTubeClientSecret, astral + "a").ok());

    // One character over the longest accepted key, 513. All three operations refuse it with the
    // same message.
    const std::string long_key(514, 'k');
    EXPECT_EQ(store.set_secret(long_key, "v").error(), "Clave del almacén seguro demasiado larga");
    EXPECT_EQ(store.get_secret(long_key).error(), "Clave del almacén seguro demasiado larga");
    EXPECT_EQ(store.delete_secret(long_key).error(), "Clave del almacén seguro demasiado larga");
    // Looks into the keyring directly to confirm that the refused write filed nothing, not even
    // under a shortened value.
    EXPECT_EQ(label_of(long_key), "");
    const std::string longest_key(513, 'k');
    EXPECT_TRUE(store.set_secret(longest_key, "v").ok());
    EXPECT_TRUE(store.delete_secret(longest_key).ok());
}

TEST_F(Keyring, AnItemThatIsNotTextMakesTheReadFail) {
    // The length of 4 is given because the third byte is zero and would otherwise end the string
    // early. 0xFF can never occur in UTF-8, so the item cannot be read as text.
    ASSERT_TRUE(plant_raw("account.session", std::string_view("\xFF\xFE\x00\x41", 4)));
    const auto got = store.get_secret(secret_keys::kAccountSession);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "No se puede abrir el almacén seguro del sistema");
    // Deleting does not depend on the value being readable, so a key with a broken item can be
    // cleared and then reads as absent.
    EXPECT_TRUE(store.delete_secret(secret_keys::kAccountSession).ok());
    EXPECT_FALSE(store.get_secret(secret_keys::kAccountSession)->has_value());
}

}  // namespace
}  // namespace vornalith
