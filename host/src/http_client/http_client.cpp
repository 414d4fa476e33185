/*
 * Makes blocking HTTP requests with libcurl, either collecting a short body or passing a stream to
 * the caller's handlers. Both entry points create a `Transfer` and a handle set up by `make_easy`,
 * attach their own header and body callbacks, and run `curl_easy_perform`. The callbacks record in
 * the `Transfer` why they stopped a request, because libcurl's result code alone cannot tell those
 * reasons apart; after the run these flags are examined before the code. Header and body callbacks
 * also renew the time of the last byte, which the progress callback compares with the idle limit.
 */
#include "http_client/http_client.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace lirn::http_client {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What one request's callbacks share.
struct Transfer {
    // Starts at construction, so the wait for the connection and for the first header counts as
    // silence as well.
    Clock::time_point last_byte = Clock::now();
    std::chrono::milliseconds read_idle{};
    bool idle_expired = false;
    // Short requests.
    std::string body;
    // The largest number of body bytes kept. Whether a longer body is cut or fails the request
    // depends on `fail_long_body`.
    std::size_t max_body = 0;
    bool fail_long_body = false;
    bool body_too_long = false;
    bool body_sized = false;
    // Streams.
    const StreamHandlers* handlers = nullptr;
    // Set by the header callback, so that a status the handler refused can still be returned after
    // the transfer was aborted.
    long status = 0;
    bool status_refused = false;
    bool reader_stopped = false;
    // Borrowed from the owning pointer in the calling function; the callbacks use it to ask for
    // the status and the announced length.
    CURL* easy = nullptr;
};

// A short request needs nothing from its headers except the sign of life. Returning the full count
// tells libcurl to go on.
size_t on_header(char*, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->last_byte = Clock::now();
    return size * count;
}

size_t on_stream_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t->last_byte = Clock::now();
    const std::string_view line(data, length);
    // libcurl delivers one header line per call, and the blank line closes a block. The handler is
    // thus asked once the status is settled and before the body arrives.
    if (line != "\r\n" && line != "\n")
        return length;
    // The end of one header block; an informational block (1xx) is followed by the real one, and
    // an error status is left to the client, which fails the request with its own text.
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // With 100 the real block is still to come, and with 404 the handler is not asked. A redirect
    // such as 302 does reach the handler, since redirects are not followed.
    if (status < 200 || status >= 400)
        return length;
    t->status = status;
    if (!t->handlers->on_status(status)) {
        t->status_refused = true;
        // Any count other than `length` makes libcurl abort the transfer; the flag set above marks
        // this as a refusal and not as a network error.
        return 0;
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t->last_byte = Clock::now();
    if (!t->body_sized) {
        // A body of megabytes is held in one allocation rather than grown piece by piece.
        t->body_sized = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // The announced length is -1 when the server gave none. A length above the limit reserves
        // nothing, so a server's claim cannot make this allocate more than `max_body`.
        if (announced > 0 && static_cast<std::uint64_t>(announced) <= t->max_body)
            t->body.reserve(static_cast<std::size_t>(announced));
    }
    // The subtraction cannot wrap, because the stored body does not grow past `max_body`. With a
    // limit of 10 and 8 bytes stored, a piece of 5 exceeds the 2 that are left and fails the
    // request, while a piece of 2 still fits.
    if (t->fail_long_body && length > t->max_body - t->body.size()) {
        t->body_too_long = true;
        return CURL_WRITEFUNC_ERROR;
    }
    const std::size_t room = t->max_body > t->body.size() ? t->max_body - t->body.size() : 0;
    // In the cutting mode the same piece of 5 adds 2 bytes. The full `length` is returned all the
    // same, since a smaller count would abort the transfer; the surplus is read and dropped.
    t->body.append(data, std::min(length, room));
    return length;
}

size_t on_stream_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t->last_byte = Clock::now();
    // The view points into libcurl's buffer and holds for this call alone, so a handler that wants
    // to keep the bytes has to copy them.
    if (!t->handlers->on_bytes(std::string_view(data, length))) {
        t->reader_stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Called about once a second while the request waits: ends a request that has been silent for
// longer than the read limit (a low-speed limit would also end a stream of sparse keep-alives).
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (Clock::now() - t->last_byte > t->read_idle) {
        t->idle_expired = true;
        // A non-zero answer makes libcurl abort the request; the flag lets `error_text` report a
        // timeout instead of a callback abort.
        return 1;
    }
    return 0;
}

// Applies the settings both kinds of request share. The handle keeps the addresses of `t` and
// `error_buffer`, so both have to outlive it; the callers declare them before the handle for that
// reason. Returns an empty pointer if libcurl cannot create a handle.
Easy make_easy(const std::string& url, const HttpLimits& limits, Transfer& t, char* error_buffer) {
    Easy easy(curl_easy_init());
    if (!easy)
        return easy;
    CURL* e = easy.get();
    t.read_idle = limits.read_idle;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The `*` matches every host, so a proxy set in the environment is not used.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    // A status of 400 or more becomes a failed transfer with libcurl's own error text, so callers
    // see an error and not the server's error page.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // No compression is offered and nothing is unpacked, so the callbacks see the body bytes as
    // sent.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    // Progress reports are off by default; without this line `on_progress` would not be called and
    // the idle limit would have no effect.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
    return easy;
}

// Picks the most telling text: the idle timeout first, then libcurl's detailed message, then the
// general text for the code. The limit is shown in whole seconds, so 30000 ms reads as 30 s.
std::string error_text(CURLcode code, const char* error_buffer, const Transfer& t) {
    if (t.idle_expired)
        return "read timed out: no data for " + std::to_string(t.read_idle.count() / 1000) + " s";
    if (error_buffer[0] != '\0')
        return error_buffer;
    return curl_easy_strerror(code);
}

}  // namespace

void init_http() {
    static std::once_flag once;
    // Both entry points come through here, and `call_once` makes a second thread wait until the
    // global set-up of libcurl has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

fw::Result<HttpAnswer> http_get(const std::string& url, std::chrono::milliseconds overall_limit,
                                std::size_t max_body, const HttpLimits& limits,
                                LongBody long_body) {
    init_http();
    Transfer t;
    t.max_body = max_body;
    t.fail_long_body = long_body == LongBody::fail;
    char error_buffer[CURL_ERROR_SIZE] = {};
    Easy easy = make_easy(url, limits, t, error_buffer);
    if (!easy)
        return std::unexpected(std::string("cannot create an HTTP request"));
    // Has to be set before the transfer starts, because the body callback queries the handle
    // through it.
    t.easy = easy.get();
    if (t.fail_long_body) {
        // An announced length over the limit ends the request before any of the body is read.
        curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    }
    // Limits the whole request, connection included, on top of the idle limit. Streams set no such
    // limit, as they may stay open for as long as data keeps coming.
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(overall_limit.count()));
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &t);
    const CURLcode code = curl_easy_perform(easy.get());
    // A long body can be noticed in two places, by its announced length or while it is read, and
    // both give the same error. This comes before the general check, which would report a plain
    // write failure.
    if (t.body_too_long || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(std::string(kBodyTooLong));
    if (code != CURLE_OK)
        return std::unexpected(error_text(code, error_buffer, t));
    HttpAnswer answer;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(t.body);
    return answer;
}

fw::Result<long> http_stream(const std::string& url, const std::vector<std::string>& headers,
                             const StreamHandlers& handlers, const HttpLimits& limits) {
    init_http();
    Transfer t;
    t.handlers = &handlers;
    char error_buffer[CURL_ERROR_SIZE] = {};
    Easy easy = make_easy(url, limits, t, error_buffer);
    if (!easy)
        return std::unexpected(std::string("cannot create an HTTP request"));
    t.easy = easy.get();
    HeaderList list;
    for (const auto& header : headers) {
        // On failure the append returns null and leaves the old list intact, so `list` still owns
        // it and frees it on return.
        curl_slist* grown = curl_slist_append(list.get(), header.c_str());
        if (grown == nullptr)
            return std::unexpected(std::string("cannot create an HTTP request"));
        (void)list.release();
        // The old pointer has to be released first: the grown list normally has the same head, and
        // `reset` would otherwise free the nodes it is about to own.
        list.reset(grown);
    }
    // libcurl does not copy the list, so `list` has to stay alive until the transfer has ended.
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &on_stream_header);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &on_stream_body);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &t);
    const CURLcode code = curl_easy_perform(easy.get());
    // A refused status is an answer and not an error: the caller gets the number its handler
    // turned down, although libcurl reports a failed transfer.
    if (t.status_refused)
        return t.status;
    if (t.reader_stopped)
        return std::unexpected(std::string("aborted by the reader"));
    if (code != CURLE_OK)
        return std::unexpected(error_text(code, error_buffer, t));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace lirn::http_client
