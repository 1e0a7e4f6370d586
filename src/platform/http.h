#pragma once
// Requests to a web server that never hold up the caller: they run on a thread of the client's
// own, and the caller takes the finished ones when it looks (the game from its idle hook, once
// per frame). One implementation per system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pm {

// How a request ended, whatever the server answered when it did answer.
enum class HttpError {
  kNone,       // an HTTP answer came whole, of any status (a 404 or a 500 too)
  kRefused,    // no connection could be made: refused, no such host, no route
  kTimeout,    // the whole exchange took longer than the request allows
  kTooLarge,   // the answer's body is longer than the request accepts
  kBadAnswer,  // what came is not HTTP, or the connection broke before the answer ended
  kTls,        // the secure connection failed: a certificate not trusted or not for this host
  kCancelled,  // the caller cancelled it
  kFailed,     // anything else: a URL that is not http or https, no memory
};

// One line naming an error kind, for messages and tests ("timeout").
const char* HttpErrorName(HttpError error);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// or https://
  std::vector<HttpHeader> headers;  // Authorization, Content-Type, ...
  std::string body;
  // The whole exchange, from the start to the last byte of the answer.
  std::chrono::milliseconds timeout{5000};
  // The longest body accepted; a longer one ends the request at once as kTooLarge.
  std::size_t maxResponseBytes = 1 << 20;
};

using HttpRequestId = std::uint64_t;

struct HttpResponse {
  HttpRequestId id = 0;
  HttpError error = HttpError::kNone;
  int status = 0;  // the HTTP status when an answer came, else 0
  std::string contentType;
  std::string body;
  std::string message;  // one line saying what went wrong; empty for kNone
};

struct HttpClientOptions {
  // The certificate authorities trusted for HTTPS, as a PEM file; empty: the system's. On
  // Windows, whose HTTP library trusts the system's certificate store alone, it is not read.
  std::filesystem::path caFile;
};

// Requests in flight at once, each started at once and finished exactly once: with the
// server's answer, an error, or as cancelled. Redirections are not followed: a 3xx is an answer
// like any other.
class HttpClient {
 public:
  // onFinished is called on the client's own thread whenever a request has finished, so that
  // the owner can wake up to take it (Session::RequestIdle): it must be safe to call from
  // another thread, return at once, and not call back into the client. Throws
  // std::runtime_error when the system's HTTP library cannot be set up.
  explicit HttpClient(std::function<void()> onFinished = {}, HttpClientOptions options = {});
  // Ends the requests in flight without waiting for their servers, and never calls onFinished
  // after it returns.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request and returns at once; ids are never 0 and never reused by a client.
  HttpRequestId Start(HttpRequest request);
  // The requests finished since the last call, in the order they finished.
  std::vector<HttpResponse> TakeFinished();
  // Ends a request still in flight; it finishes as kCancelled. A request already finished (or
  // one this client never started) is left as it is.
  void Cancel(HttpRequestId id);

 private:
  struct Backend;
  std::unique_ptr<Backend> backend_;
};

}  // namespace pm
