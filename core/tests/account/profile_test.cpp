// The profile rules (name, photo), the account check before a profile is read or written, and its
// storage in a real database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "account/profile.hpp"
#include "account/png_files.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/store.hpp"

namespace vornalith::testing {
namespace {

// Turns a Status into one string, so a table can hold the success case "ok" beside the exact error
// texts and compare both with a single check.
std::string outcome(const Status& status) { return status ? "ok" : status.error(); }

// Parses the JSON text of a test case. Text that doesn't parse is reported as a test failure with
// the text itself, and the caller goes on with a null value instead of reading an empty result.
Json status_of(std::string_view text) {
    auto value = json::parse_json(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : Json();
}

TEST(ProfileAccountCheck, EachStatusGivesItsText) {
    struct Case {
        const char* status;
        const char* user_id;
        std::string_view expected;
    };
    // The rows go from no signed-in state, through a missing identity, to a different identity.
    // The numeric id 7 is not turned into the string "7", so it counts as no identity, and "U1"
    // against "u1" shows that ids are compared with their case.
    const Case cases[] = {
        {R"({"state":"local"})", "u1", profile_text::kSignInRequired},
        {R"({"state":"signed_out"})", "u1", profile_text::kSignInRequired},
        {R"({"state":"signed_in"})", "u1", profile_text::kNoIdentity},
        {R"({"state":"signed_in","account":{"user":{"id":7}}})", "7", profile_text::kNoIdentity},
        {R"({"state":"signed_in","account":{"user":null}})", "u1", profile_text::kNoIdentity},
        {R"({"state":"signed_in","account":{"user":{"id":"u2"}}})", "u1", profile_text::kAccountChanged},
        {R"({"state":"signed_in","account":{"user":{"id":"U1"}}})", "u1", profile_text::kAccountChanged},
        {R"({"state":"signed_in","account":{"user":{"id":"u1"}}})", "u1", "ok"},
    };
    for (const auto& c : cases) {
        auto checked = check_profile_account(status_of(c.status), c.user_id);
        EXPECT_EQ(checked ? "ok" : checked.error(), c.expected) << c.status;
        // On success the result carries the user id itself, so a caller can go on with the checked
        // value.
        if (checked) EXPECT_EQ(*checked, c.user_id);
    }
}

// Width and height differ on purpose: a reader that swapped them would pass with a square image. A
// 3 by 5 size is read without complaint here, since the square shape is a rule of
// validate_profile, as the 2 by 3 case below shows.
TEST(ProfilePhoto, ReadsTheSizeOfRealFiles) {
    auto size = png_size(png_file(3, 5));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 3u);
    EXPECT_EQ(size->height, 5u);
}

TEST(ProfileRules, NameAndPhotoChecksInOrder) {
    // At 256 px the rows take 256 * 257 = 65,792 bytes, more than the 65,535 a stored block can
    // hold, so this file also covers image data split into two blocks. Its data URL has 87,842
    // characters, far below the length limit.
    const std::string good = png_data_url(png_file(256, 256));
    const std::string file = png_file(4, 4);
    const std::string iend = png_chunk("IEND", "");
    // Cuts the whole 12-byte end chunk (length, type, CRC), so the chunks before it stay intact.
    // The "truncated" case differs: it cuts 5 bytes, which breaks the end chunk in the middle.
    const std::string without_end = file.substr(0, file.size() - iend.size());
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // stop after "k".
    const std::string text_chunk = png_chunk("tEXt", std::string("k\0v", 3));
    const std::string hundred(100, 'a');
    std::string hundred_wide;
    // Each turn adds two bytes in UTF-8, so the name reaches 200 bytes but only 100 characters. It
    // must pass, which shows that the limit counts characters.
    for (int i = 0; i < 100; ++i) hundred_wide += "ñ";
    struct Case {
        std::string label;
        std::string name;
        std::optional<std::string> photo;
        std::string_view expected;
    };
    // Several rows break more than one rule and so fix the order of the checks. An empty name with
    // the photo "x" reports the name. The 700,000 letters plus the 22-character prefix make
    // 700,022 characters of valid Base64 that is no PNG, and the length is reported first. A 0 by
    // 0 image is square, yet it counts as an invalid file and not as a wrong shape.
    const Case cases[] = {
        {"no photo", "Estudio", std::nullopt, "ok"},
        {"256 px", "Estudio", good, "ok"},
        {"1 px", "Estudio", png_data_url(png_file(1, 1)), "ok"},
        {"100 characters of two bytes", hundred_wide, std::nullopt, "ok"},
        {"100 characters", hundred, std::nullopt, "ok"},
        {"101 characters", hundred + "a", std::nullopt, profile_text::kBadName},
        {"empty name", "", std::nullopt, profile_text::kBadName},
        {"line break", "a\nb", std::nullopt, profile_text::kBadName},
        {"delete", "a\x7f", std::nullopt, profile_text::kBadName},
        {"C1 control", "a\xC2\x85", std::nullopt, profile_text::kBadName},
        {"name before photo", "", "x", profile_text::kBadName},
        {"over 700,000 characters", "a", "data:image/png;base64," + std::string(700'000, 'A'), profile_text::kPhotoTooLarge},
        {"JPEG data URL", "a", "data:image/jpeg;base64," + base64_encode(kJpegBytes), profile_text::kPhotoNotPng},
        {"no data URL", "a", base64_encode(file), profile_text::kPhotoNotPng},
        {"JPEG under the PNG prefix", "a", png_data_url(kJpegBytes), profile_text::kPhotoInvalidPng},
        {"not Base64", "a", "data:image/png;base64,@@@@", profile_text::kPhotoInvalidPng},
        {"truncated", "a", png_data_url(file.substr(0, file.size() - 5)), profile_text::kPhotoInvalidPng},
        {"no IEND", "a", png_data_url(without_end), profile_text::kPhotoInvalidPng},
        {"chunk after IEND", "a", png_data_url(file + text_chunk), profile_text::kPhotoInvalidPng},
        {"IHDR not first", "a", png_data_url(kPngSignature + text_chunk + file.substr(8)), profile_text::kPhotoInvalidPng},
        {"signature only", "a", png_data_url(kPngSignature), profile_text::kPhotoInvalidPng},
        {"zero width", "a", png_data_url(kPngSignature + png_ihdr(0, 0) + iend), profile_text::kPhotoInvalidPng},
        {"not square", "a", png_data_url(png_file(2, 3)), profile_text::kPhotoShape},
        {"257 px", "a", png_data_url(png_file(257, 257)), profile_text::kPhotoShape},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(validate_profile(Profile{c.name, c.photo})), c.expected) << c.label;
}

// A null photo reads as no photo, while a missing name or an unknown field refuses the whole
// record. The messages are compared in full, so a change of wording in the decoder fails here.
TEST(ProfileDecoding, StrictRecord) {
    auto decoded = profile_from_value(status_of(R"({"name":"Ana","photo":null})"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->name, "Ana");
    EXPECT_FALSE(decoded->photo);
    EXPECT_EQ(profile_from_value(Json()).error(), "invalid type: null, expected struct Profile");
    EXPECT_EQ(profile_from_value(status_of(R"({"photo":null})")).error(), "missing field `name`");
    EXPECT_EQ(profile_from_value(status_of(R"({"name":"a","extra":1})")).error(),
              "unknown field `extra`, expected `name` or `photo`");
}

// Gives each test its own database in a randomly named directory. If the store can't be opened,
// store_ stays null, so a test has to check it before use.
class ProfileStoreTest : public ::testing::Test {
protected:
    ProfileStoreTest() {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() / ("vornalith-profile-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        auto opened = open_store((dir_ / "vornalith.db").string());
        // ADD_FAILURE stands in the other branch because the ASSERT macros return from the
        // function, which GoogleTest doesn't allow in a constructor.
        if (opened) store_ = *opened;
        else ADD_FAILURE() << opened.error();
    }
    ~ProfileStoreTest() override {
        // The fixture lets go of the store before its directory is removed, since some systems
        // refuse to delete a file that is still open.
        store_.reset();
        std::error_code ignored;
        // With an error code the removal reports a failure instead of throwing, and an exception
        // leaving a destructor would end the test program.
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;
    std::shared_ptr<Store> store_;
};

TEST_F(ProfileStoreTest, OneRowPerUserAndNothingStoredReadsEmpty) {
    ASSERT_TRUE(store_);
    // A user without a row is no error: the load succeeds with an empty name and no photo.
    auto empty = load_profile(*store_, "u1");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(json::write(profile_reply("u1", *empty)), R"({"name":"","photo":null,"user_id":"u1"})");

    const std::string photo = png_data_url(png_file(8, 8));
    ASSERT_TRUE(save_profile(*store_, "u1", Profile{"Ana", photo}));
    ASSERT_TRUE(save_profile(*store_, "u2", Profile{"Bea", std::nullopt}));
    // The second save for u1 comes after the one for u2, so the checks below show both that it
    // replaces the first u1 row and that it leaves u2 alone.
    ASSERT_TRUE(save_profile(*store_, "u1", Profile{"Ana María", photo}));
    auto first = load_profile(*store_, "u1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Ana María");
    EXPECT_EQ(first->photo, photo);
    EXPECT_EQ(load_profile(*store_, "u2")->name, "Bea");

    // A refused profile leaves the stored one alone.
    EXPECT_EQ(outcome(save_profile(*store_, "u1", Profile{"", std::nullopt})), profile_text::kBadName);
    EXPECT_EQ(load_profile(*store_, "u1")->name, "Ana María");
}

}  // namespace
}  // namespace vornalith::testing
