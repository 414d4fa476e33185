/*
 * Checks what the outside sees of an ApiRecord: its status as JSON and its error. Error text left
 * over from an earlier phase may stay in the record, but it is shown only in phase Error.
 */
#include "api_process/record.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace lirn::api_process {
namespace {

TEST(ApiRecordTest, StatusShowsErrorOnlyInPhaseError) {
    struct Case {
        ApiPhase phase;
        std::optional<std::string> error_text;
        std::string json;
    };
    const Case cases[] = {
        {ApiPhase::Starting, std::nullopt, R"({"phase":"starting","error":null})"},
        {ApiPhase::Starting, "stale text", R"({"phase":"starting","error":null})"},
        {ApiPhase::Ready, "stale text", R"({"phase":"ready","error":null})"},
        {ApiPhase::Error, std::nullopt, R"({"phase":"error","error":null})"},
        {ApiPhase::Error, "boom", R"({"phase":"error","error":"boom"})"},
    };
    for (const auto& c : cases) {
        ApiRecord record;
        record.phase = c.phase;
        record.error_text = c.error_text;
        EXPECT_EQ(status_json(read_api_status(record)), c.json);
        // Phase Error without a text also reports no error, so a caller must look at the phase to
        // detect failure.
        EXPECT_EQ(read_api_error(record).has_value(), c.phase == ApiPhase::Error && c.error_text);
    }
}

TEST(ApiRecordTest, ErrorTextStaysOneJsonStringWithChineseUnescaped) {
    ApiRecord record;
    record.phase = ApiPhase::Error;
    record.error_text = "Lirn API 在 30 秒内未就绪\n\"quoted\"\\";
    const std::string json = status_json(read_api_status(record));
    // The search runs on the raw JSON because parsing would hide the difference: escaped and
    // unescaped Chinese decode to the same string.
    EXPECT_NE(json.find("在 30 秒内未就绪"), std::string::npos);
    const auto parsed = nlohmann::json::parse(json);
    // The newline, quotes and backslash must survive the round trip unchanged.
    EXPECT_EQ(parsed["error"], *record.error_text);
    EXPECT_TRUE(json.starts_with(R"({"phase":"error","error":)"));
    // Reading changes nothing.
    EXPECT_EQ(read_api_error(record), record.error_text);
    EXPECT_EQ(record.phase, ApiPhase::Error);
}

}  // namespace
}  // namespace lirn::api_process
