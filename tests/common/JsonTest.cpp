// The strict JSON reader and writer of messages from untrusted senders.
#include <gtest/gtest.h>

#include <limits>

#include "common/Json.h"

namespace {

using kx::JsonLimits;
using kx::JsonValue;
using kx::ParseJson;
using kx::WriteJson;

// The first check sends a text through both the reader and the writer, so the expected string is
// the writer's own form: no spaces, -2.5e3 as -2500, escaped letters as plain UTF-8, but the
// newline escaped again.
TEST(Json, ReadsAndWritesStrictJson)
{
    std::string error;
    const auto value = ParseJson(" {\"a\" : [1, -2.5e3, true, false, null, \"x\\u00e9\\ud83d\\ude00\\n\"], \"b\":{}} ",
                                 error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(WriteJson(*value), "{\"a\":[1,-2500,true,false,null,\"x\xC3\xA9\xF0\x9F\x98\x80\\n\"],\"b\":{}}");
    // A lone surrogate reads as the replacement character; a malformed
    // sequence is written as one, a line separator escaped.
    EXPECT_EQ(WriteJson(*ParseJson("\"\\ud800x\"", error)), "\"\xEF\xBF\xBDx\"");
    EXPECT_EQ(WriteJson(JsonValue::String("a\xff\x01\xE2\x80\xA8")), "\"a\xEF\xBF\xBD\\u0001\\u2028\"");
    EXPECT_EQ(WriteJson(JsonValue::Number(0.1)), "0.1");
    EXPECT_EQ(WriteJson(JsonValue::Number(std::numeric_limits<double>::infinity())), "null");
    // Among the less obvious ones, \xc0\xaf is an overlong UTF-8 form, \xed\xa0\x80 a surrogate
    // encoded as UTF-8, 1e400 is too large for a double, -1e-400 too small, and the last object
    // repeats a key.
    for (const char* bad : {"", " ", "01", "1.", ".5", "+1", "-", "1e", "tru", "nul", "\"\\x\"", "\"\x01\"",
                            "\"\\u12g4\"", "[1,]", "{\"a\"}", "{\"a\":1,}", "{1:2}", "\"abc", "[] []",
                            "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "1e400", "-1e-400", "{\"a\":1,\"a\":2}"}) {
        EXPECT_FALSE(ParseJson(bad, error)) << bad;
        EXPECT_EQ(error.rfind("at byte ", 0), 0u) << bad << ": " << error;
    }
    JsonLimits limits;
    // Only the brackets count as levels: the number inside three arrays still passes at a depth of
    // 3.
    limits.maxDepth = 3;
    EXPECT_TRUE(ParseJson("[[[1]]]", error, limits));
    EXPECT_FALSE(ParseJson("[[[[1]]]]", error, limits));
    limits.maxBytes = 4;
    EXPECT_FALSE(ParseJson("12345", error, limits));
}

} // namespace
