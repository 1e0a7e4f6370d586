// Requests through the page's own fetch: the browser carries them out beside the program, and
// tells it of each one's end from the page's events, which come only while the program waits
// (it is the page's one thread). The page keeps each request in flight with its abort
// controller and timer, and the finished ones until the program takes them; the program only
// starts, cancels and takes, none of which waits.
//
// fetch itself rather than emscripten's fetch library: an abort controller ends a request at
// once, for a timeout as for a cancel; the body comes as a stream, so that a long one is cut
// off at the longest allowed instead of read whole first; and a connection that could not be
// made tells itself from one that broke mid-answer. The page reaches only its own origin (the
// browser refuses the others' answers unless they allow it), which is where its server is.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace pm {
namespace {

// The page's side. Each client has a number; per client, the requests in flight (id -> their
// controller, timer and how they were ended) and the finished ones, oldest first, each with its
// kind of error (HttpError's order), status, content type, body and message as bytes.
EM_JS(void, pm_page_http_open, (int client), {
  const http = Module.pelmarrowHttp || (Module.pelmarrowHttp = new Map());
  http.set(client, { flying: new Map(), done: [] });
});

// Ends the client's requests without a word: their answers, when they come, go nowhere.
EM_JS(void, pm_page_http_close, (int client), {
  const http = Module.pelmarrowHttp;
  const state = http && http.get(client);
  if (!state) return;
  http.delete(client);
  for (const request of state.flying.values()) {
    clearTimeout(request.timer);
    request.controller.abort();
  }
});

EM_JS(void, pm_page_http_start, (int client, double id, const char* method, const char* url,
                                 const char* headers, const char* body, int bodySize,
                                 int timeoutMs, double maxBytes), {
  // HttpError's values.
  const kNone = 0, kRefused = 1, kTimeout = 2, kTooLarge = 3, kBadAnswer = 4, kCancelled = 6, kFailed = 7;
  const state = Module.pelmarrowHttp.get(client);
  const bytes = (text) => new TextEncoder().encode(text);
  // (No escapes in these strings: they would reach the script as the characters themselves.)
  const [cr, lf] = [String.fromCharCode(13), String.fromCharCode(10)];
  const oneLine = (text) => String(text).split(cr).join(" ").split(lf).join(" ").trim();
  const request = { controller: new AbortController(), timer: 0, ended: null };
  state.flying.set(id, request);
  // Once per request, after the program has gone back to waiting: the answer waits in the
  // client's list, and the program is told there is something to take.
  const finish = (error, status, type, answer, message) => {
    if (!state.flying.delete(id)) return;
    clearTimeout(request.timer);
    if (Module.pelmarrowHttp.get(client) !== state) return;  // the client is gone
    state.done.push({ id, error, status, type: bytes(type), body: answer, message: bytes(oneLine(message)) });
    callUserCallback(() => Module["_pm_page_http_finished"](client));
  };
  const nothing = new Uint8Array(0);
  // How the request ended when the page's fetch gave up on it: the reason it was aborted for,
  // or else what went wrong, the connection (before an answer) or the answer (after its start).
  const failed = (e, answered) => {
    if (request.ended === "timeout") return finish(kTimeout, 0, "", nothing, "no whole answer within " + timeoutMs + " ms");
    if (request.ended === "cancelled") return finish(kCancelled, 0, "", nothing, "cancelled");
    if (request.ended === "too large") return finish(kTooLarge, 0, "", nothing, "the answer is longer than " + maxBytes + " bytes");
    const why = (e && e.message) || String(e);
    if (answered) return finish(kBadAnswer, 0, "", nothing, "the answer broke off: " + why);
    return finish(kRefused, 0, "", nothing, "the server could not be reached: " + why);
  };
  const end = (why) => {
    if (request.ended) return;
    request.ended = why;
    request.controller.abort();
  };
  request.cancel = () => end("cancelled");

  let target, init;
  try {
    target = new URL(UTF8ToString(url));
    if (target.protocol !== "http:" && target.protocol !== "https:") throw new Error("not an http or https URL");
    const list = new Headers();
    for (const line of UTF8ToString(headers).split(lf)) {
      const colon = line.indexOf(":");
      if (colon > 0) list.append(line.slice(0, colon), line.slice(colon + 1).trim());
    }
    const verb = UTF8ToString(method);
    init = { method: verb, headers: list, signal: request.controller.signal, redirect: "manual", cache: "no-store",
             credentials: "same-origin" };
    if (verb !== "GET" && verb !== "HEAD") init.body = HEAPU8.slice(body, body + bodySize);
  } catch (e) {
    const why = (e && e.message) || String(e);
    queueMicrotask(() => finish(kFailed, 0, "", nothing, why));
    return;
  }
  request.timer = setTimeout(() => end("timeout"), Math.max(1, timeoutMs));
  fetch(target, init).then(async (answer) => {
    if (answer.type === "opaqueredirect") {
      end("redirected");
      return finish(kBadAnswer, 0, "", nothing, "a redirection, which is not followed");
    }
    const announced = Number(answer.headers.get("Content-Length"));
    if (announced > maxBytes) end("too large");
    const parts = [];
    let size = 0;
    try {
      if (request.ended) throw new Error(request.ended);
      if (answer.body) {
        const reader = answer.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          size += value.length;
          if (size > maxBytes) {
            end("too large");
            throw new Error("too large");
          }
          parts.push(value);
        }
      }
    } catch (e) {
      return failed(e, true);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    finish(kNone, answer.status, answer.headers.get("Content-Type") || "", whole, "");
  }, (e) => failed(e, false));
});

EM_JS(void, pm_page_http_cancel, (int client, double id), {
  const state = Module.pelmarrowHttp.get(client);
  const request = state && state.flying.get(id);
  if (request) request.cancel();
});

// The oldest finished request: its id (0 when there is none), and into fields its error,
// status and the sizes of its content type, body and message, which pm_page_http_copy then
// copies and forgets.
EM_JS(double, pm_page_http_next, (int client, int* fields), {
  const state = Module.pelmarrowHttp.get(client);
  const next = state.done[0];
  if (!next) return 0;
  const at = fields >> 2;
  HEAP32[at] = next.error;
  HEAP32[at + 1] = next.status;
  HEAP32[at + 2] = next.type.length;
  HEAP32[at + 3] = next.body.length;
  HEAP32[at + 4] = next.message.length;
  return next.id;
});

EM_JS(void, pm_page_http_copy, (int client, char* type, char* body, char* message), {
  const next = Module.pelmarrowHttp.get(client).done.shift();
  HEAPU8.set(next.type, type);
  HEAPU8.set(next.body, body);
  HEAPU8.set(next.message, message);
});

// The clients by their numbers, for the page's word that one of them has finished requests.
std::map<int, std::function<void()>*>& Clients() {
  static std::map<int, std::function<void()>*> clients;
  return clients;
}

}  // namespace

struct HttpClient::Backend {
  int number = 0;
  std::function<void()> onFinished;
  HttpClientOptions options;  // the browser trusts its own certificate authorities
  HttpRequestId lastId = 0;
};

// Called by the page (from its events, while the program waits) when a request of that client
// has finished.
extern "C" EMSCRIPTEN_KEEPALIVE void pm_page_http_finished(int client) {
  const auto it = Clients().find(client);
  if (it != Clients().end() && *it->second) (*it->second)();
}

HttpClient::HttpClient(std::function<void()> onFinished, HttpClientOptions options)
    : backend_(std::make_unique<Backend>()) {
  static int lastNumber = 0;
  backend_->number = ++lastNumber;
  backend_->onFinished = std::move(onFinished);
  backend_->options = std::move(options);
  pm_page_http_open(backend_->number);
  Clients()[backend_->number] = &backend_->onFinished;
}

HttpClient::~HttpClient() {
  Clients().erase(backend_->number);
  pm_page_http_close(backend_->number);
}

HttpRequestId HttpClient::Start(HttpRequest request) {
  const HttpRequestId id = ++backend_->lastId;
  std::string headers;
  for (const HttpHeader& header : request.headers) headers += header.name + ": " + header.value + "\n";
  pm_page_http_start(backend_->number, static_cast<double>(id), request.method.c_str(),
                     request.url.c_str(), headers.c_str(), request.body.data(),
                     static_cast<int>(request.body.size()),
                     static_cast<int>(std::min<std::int64_t>(request.timeout.count(), 1 << 30)),
                     static_cast<double>(request.maxResponseBytes));
  return id;
}

std::vector<HttpResponse> HttpClient::TakeFinished() {
  std::vector<HttpResponse> finished;
  int fields[5] = {};
  while (const double id = pm_page_http_next(backend_->number, fields)) {
    HttpResponse response;
    response.id = static_cast<HttpRequestId>(id);
    response.error = static_cast<HttpError>(fields[0]);
    response.status = fields[1];
    response.contentType.resize(static_cast<std::size_t>(fields[2]));
    response.body.resize(static_cast<std::size_t>(fields[3]));
    response.message.resize(static_cast<std::size_t>(fields[4]));
    pm_page_http_copy(backend_->number, response.contentType.data(), response.body.data(),
                      response.message.data());
    finished.push_back(std::move(response));
  }
  return finished;
}

void HttpClient::Cancel(HttpRequestId id) {
  pm_page_http_cancel(backend_->number, static_cast<double>(id));
}

}  // namespace pm
