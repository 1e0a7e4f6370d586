// The page's HTTP client on its own, for the browser tests: the test's script starts and
// cancels requests through the exported calls below, and the program, asleep in the page
// window's one wait as the game sleeps, hands each finished request's outcome to the script.
// Its wait is long: only the client's word that a request finished, through the window's
// wake, ends it in time, as it must for the game.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/http.h"
#include "platform/web/page_window.h"

namespace {

// The outcome, into window.pmProbe.finished by id (the body's size and its first bytes as
// text, enough for the checks).
EM_JS(void, pm_probe_finished, (double id, const char* error, int status, const char* type, int size,
                               const char* start, const char* message), {
  window.pmProbe.finished[id] = { error: UTF8ToString(error), status, type: UTF8ToString(type), size,
                                  start: UTF8ToString(start), message: UTF8ToString(message), at: performance.now() };
});

EM_JS(void, pm_probe_ready, (), { window.pmProbe.ready = true; });

// A text of the request the script is starting (window.pmProbe.next: 0 its method, 1 its URL,
// 2 its header lines, 3 its body), copied into out when it fits: its length in bytes.
EM_JS(int, pm_probe_text, (int which, char* out, int size), {
  const next = window.pmProbe.next;
  const bytes = new TextEncoder().encode([next.method, next.url, next.headers, next.body][which]);
  if (bytes.length <= size) HEAPU8.set(bytes, out);
  return bytes.length;
});

EM_JS(int, pm_probe_number, (int which), {
  const next = window.pmProbe.next;
  return [next.timeoutMs, next.maxBytes][which];
});

std::string RequestText(int which) {
  std::string text(static_cast<size_t>(pm_probe_text(which, nullptr, 0)), '\0');
  pm_probe_text(which, text.data(), static_cast<int>(text.size()));
  return text;
}

pm::HttpClient* client = nullptr;

}  // namespace

extern "C" {

// Starts window.pmProbe.next: its id.
EMSCRIPTEN_KEEPALIVE double pm_probe_start() {
  pm::HttpRequest request;
  request.method = RequestText(0);
  request.url = RequestText(1);
  const std::string lines = RequestText(2);
  for (size_t at = 0; at < lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    const std::string line = lines.substr(at, end - at);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) request.headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
    at = end + 1;
  }
  request.body = RequestText(3);
  request.timeout = std::chrono::milliseconds(pm_probe_number(0));
  request.maxResponseBytes = static_cast<size_t>(pm_probe_number(1));
  return static_cast<double>(client->Start(std::move(request)));
}

EMSCRIPTEN_KEEPALIVE void pm_probe_cancel(double id) { client->Cancel(static_cast<pm::HttpRequestId>(id)); }

}  // extern "C"

int main() try {
  pm::SdlWindowOptions options;
  options.caption = "HTTP probe";
  options.clientWidth = 16;
  options.clientHeight = 16;
  options.scale = 1;
  options.highDpi = false;
  pm::PageWindow window(options, nullptr);
  pm::HttpClient http([&window] { window.Wake(); });
  client = &http;
  pm_probe_ready();
  for (;;) {
    window.WaitEvents(10 * 60 * 1000);
    window.DoEvents();
    for (const pm::HttpResponse& r : http.TakeFinished()) {
      pm_probe_finished(static_cast<double>(r.id), pm::HttpErrorName(r.error), r.status, r.contentType.c_str(),
                        static_cast<int>(r.body.size()), r.body.substr(0, 64).c_str(), r.message.c_str());
    }
  }
} catch (const std::exception& e) {
  std::fprintf(stderr, "http_probe: %s\n", e.what());
  return 1;
}
