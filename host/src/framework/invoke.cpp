#include "framework/invoke.hpp"

#include "framework/app.hpp"

namespace fw {
namespace {

std::string dump(const Json& j) {
    // ASCII only: U+2028/U+2029 and every non-ASCII character travel as \u escapes; bytes that are
    // not UTF-8 become U+FFFD instead of failing the reply.
    return j.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

std::string reply_ok(const Json& value) {
    Json r = Json::object();
    r["ok"] = true;
    r["value"] = value;
    return dump(r);
}

std::string reply_error(std::string_view error) {
    Json r = Json::object();
    r["ok"] = false;
    r["error"] = std::string(error);
    return dump(r);
}

Responder::Responder(std::string cmd, Deliver deliver)
    : cmd_(std::move(cmd)), deliver_(std::move(deliver)) {}

Responder::Responder(Responder&& other) noexcept
    : cmd_(std::move(other.cmd_)), deliver_(std::move(other.deliver_)) {
    other.deliver_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (pending()) {
            send(reply_error("Command " + cmd_ + " was dropped without an answer"));
        }
        cmd_ = std::move(other.cmd_);
        deliver_ = std::move(other.deliver_);
        other.deliver_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (pending()) {
        send(reply_error("Command " + cmd_ + " was dropped without an answer"));
    }
}

void Responder::send(std::string reply) {
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    if (deliver) {
        try {
            deliver(std::move(reply));
        } catch (...) {
            // The page is gone or the loop stopped: nobody is left to answer.
        }
    }
}

void Responder::resolve(const Json& value) {
    if (pending()) {
        send(reply_ok(value));
    }
}

void Responder::reject(std::string_view error) {
    if (pending()) {
        send(reply_error(error));
    }
}

void Responder::answer(const Result<Json>& result) {
    if (result) {
        resolve(*result);
    } else {
        reject(result.error());
    }
}

App Invocation::app() const {
    return window.app();
}

}  // namespace fw
