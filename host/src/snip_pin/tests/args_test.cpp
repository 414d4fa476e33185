/*
 * Checks both JSON ends of a pin: the arguments read in, as an object or an array, and the action
 * payload written out. A table pairs JSON texts with the exact error expected, or null where the
 * reader must accept them, and one loop runs each row through the parser and then
 * read_snip_pin_show_args. Most error texts are compared whole, so rewording a message in the
 * reader fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "snip_pin/pin_args.hpp"
#include "text/base64.hpp"

namespace lirn::snip_pin {
namespace {

using ::testing::HasSubstr;

struct ArgsCase {
    const char* json;
    const char* error;  // nullptr: accepted
};

TEST(SnipPinShowArgs, ReadsObjectsAndArraysStrictly) {
    // The two accepted rows give the same values in both forms and sit on the limits of signed and
    // unsigned 32-bit numbers; the unknown key extra is ignored. In an array a bad element is
    // reported before a bad length: the row with 7 in second place has only five elements, yet the
    // 7 is what the error names.
    const ArgsCase cases[] = {
        {R"({"sessionId":"s","pngBase64":"","screenX":-5,"screenY":-2147483648,"width":0,
            "height":4294967295,"extra":{"x":1}})",
         nullptr},
        {R"(["s","",-5,-2147483648,0,4294967295])", nullptr},
        {R"(["s","",1,2,3])", "invalid length 5, expected struct SnipPinShowArgs with 6 elements"},
        {R"(["s","",1,2,3,4,5])", "invalid length 7, expected fewer elements in array"},
        {R"(["s",7,1,2,3])", "invalid type: integer `7`, expected a string (field `pngBase64`)"},
        {R"({})", "missing field `sessionId`"},
        {R"({"session_id":"s","pngBase64":"","screenX":1,"screenY":1,"width":1,"height":1})",
         "missing field `sessionId`"},
        {R"({"sessionId":"s","pngBase64":"","screenX":1,"screenY":1,"width":1})",
         "missing field `height`"},
        {R"({"sessionId":"s","pngBase64":"","screenX":2147483648,"screenY":1,"width":1,"height":1})",
         "invalid value: integer `2147483648`, expected a signed 32-bit integer (field `screenX`)"},
        {R"({"sessionId":"s","pngBase64":"","screenX":-2147483649,"screenY":1,"width":1,"height":1})",
         "invalid value: integer `-2147483649`, expected a signed 32-bit integer (field "
         "`screenX`)"},
        {R"({"sessionId":"s","pngBase64":"","screenX":1,"screenY":1,"width":-1,"height":1})",
         "invalid value: integer `-1`, expected an unsigned 32-bit integer (field `width`)"},
        {R"({"sessionId":"s","pngBase64":"","screenX":1,"screenY":1,"width":4294967296,"height":1})",
         "invalid value: integer `4294967296`, expected an unsigned 32-bit integer (field "
         "`width`)"},
        {R"({"sessionId":"s","pngBase64":"","screenX":1,"screenY":1,"width":1920.0,"height":1})",
         "invalid type: floating point `1920.0`, expected an unsigned 32-bit integer (field "
         "`width`)"},
        {R"({"sessionId":"s","pngBase64":"","screenX":1e3,"screenY":1,"width":1,"height":1})",
         "invalid type: floating point `1000.0`, expected a signed 32-bit integer (field "
         "`screenX`)"},
        {R"({"sessionId":null,"pngBase64":"","screenX":1,"screenY":1,"width":1,"height":1})",
         "invalid type: null, expected a string (field `sessionId`)"},
        // Keys are visited in byte order: `height` is reported before `sessionId` and `width`.
        {R"({"sessionId":5,"pngBase64":"","screenX":1,"screenY":1,"width":"w","height":true})",
         "invalid type: boolean `true`, expected an unsigned 32-bit integer (field `height`)"},
        // A bad value is reported before a missing key.
        {R"({"width":"w"})",
         "invalid type: string \"w\", expected an unsigned 32-bit integer (field `width`)"},
        {R"("text")", "invalid type: string \"text\", expected struct SnipPinShowArgs"},
        {R"(null)", "invalid type: null, expected struct SnipPinShowArgs"},
        {R"(12)", "invalid type: integer `12`, expected struct SnipPinShowArgs"},
    };
    for (const auto& c : cases) {
        // parse throws on malformed text, so a row has to be valid JSON: the table tests the shape
        // of a value, not its syntax.
        auto json = nlohmann::json::parse(c.json);
        auto args = read_snip_pin_show_args(json);
        if (c.error == nullptr) {
            ASSERT_TRUE(args) << c.json << ": " << args.error();
            // These values are shared by the accepted rows, so a new row with a null error must
            // carry them too.
            EXPECT_EQ(args->session_id, "s");
            EXPECT_EQ(args->screen_x, -5);
            EXPECT_EQ(args->screen_y, -2147483648);
            EXPECT_EQ(args->width, 0u);
            EXPECT_EQ(args->height, 4294967295u);
        } else {
            ASSERT_FALSE(args) << c.json;
            EXPECT_EQ(args.error(), c.error) << c.json;
        }
    }
}

TEST(SnipPinShowArgs, QuotesOnlyTheStartOfALongText) {
    // The long text stands third, where screenX is expected. Quoted whole it would put 100000
    // characters into the error; the message gives its length in bytes instead.
    auto json = nlohmann::json::array({"s", "", std::string(100000, 'C'), 1, 1, 1});
    auto args = read_snip_pin_show_args(json);
    ASSERT_FALSE(args);
    EXPECT_LT(args.error().size(), 200u);
    EXPECT_THAT(args.error(), HasSubstr("(100000 bytes), expected a signed 32-bit integer"));
}

TEST(SnipPinActionPayload, CarriesTheIdAsAnIntegerAndTheImageAsPaddedBase64) {
    // Four bytes make the padding visible: 1, 2, 3 become AQID and the lone 4 becomes BA==.
    const std::vector<std::uint8_t> png{1, 2, 3, 4};
    // The id is the largest 64-bit value. Passed through a double it would round up to
    // 18446744073709551616, so it has to stay an integer all the way.
    const auto json = snip_pin_action_json(
        {"closed", 18446744073709551615ull, "会话-1", text::encode_base64(png), 300, 200});
    // nlohmann::json keeps object keys sorted and dumps UTF-8 unescaped, which is why this order
    // and the session text can be compared literally.
    EXPECT_EQ(json.dump(), R"({"action":"closed","height":200,"pinId":18446744073709551615,)"
                           R"("pngBase64":"AQIDBA==","sessionId":"会话-1","width":300})");
}

}  // namespace
}  // namespace lirn::snip_pin
