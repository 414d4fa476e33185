/*
 * Turns the back-end record into what the front end is shown, as a status pair, JSON or a bare
 * error text; no lock is taken here, so the caller must hold the guard's mutex while the record is
 * read.
 */
#include "api_process/record.hpp"

#include <nlohmann/json.hpp>

namespace lirn::api_process {

std::string_view phase_text(ApiPhase phase) {
    switch (phase) {
        case ApiPhase::Starting:
            return "starting";
        case ApiPhase::Ready:
            return "ready";
        case ApiPhase::Error:
            return "error";
    }
    return "starting";
}

ApiStartupStatus read_api_status(const ApiRecord& record) {
    ApiStartupStatus status{std::string(phase_text(record.phase)), std::nullopt};
    if (record.phase == ApiPhase::Error) {
        status.error = record.error_text;
    }
    return status;
}

std::string status_json(const ApiStartupStatus& status) {
    nlohmann::ordered_json json;
    json["phase"] = status.phase;
    // An absent error is written as null, so both members are present in every answer:
    // {"phase":"ready","error":null}.
    json["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
    // Replace rather than throw on text that is not UTF-8: the answer must always be JSON.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> read_api_error(const ApiRecord& record) {
    if (record.phase == ApiPhase::Error && record.error_text) {
        return record.error_text;
    }
    return std::nullopt;
}

}  // namespace lirn::api_process
