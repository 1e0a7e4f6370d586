// The page's HTTP client on its own, for the browser tests: the test's script starts and
// cancels requests through the exported calls below, and the program, asleep in the page
// window's one wait as the game sleeps, hands each finished request's outcome to the script.
// Its wait is long: only the client's word that a request finished, through the window's
// wake, ends it in time, as it must for the game. It also writes a new file of its own into
// the data folder as the game writes its files (the player's token, say), for the check that
// the browser's storage keeps it.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/web/page_window.h"
#include "store/staged_file.h"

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
// 2 its header lines, 3 its body) or of the file it asks for (4 its name, 5 its content),
// copied into out when it fits: its length in bytes.
EM_JS(int, pm_probe_text, (int which, char* out, int size), {
  const next = window.pmProbe.next;
  const bytes = new TextEncoder().encode([next.method, next.url, next.headers, next.body, next.name, next.content][which]);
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

EM_JS(void, pm_probe_kept, (const char* error), { window.pmProbe.kept = UTF8ToString(error); });

pm::HttpClient* client = nullptr;
pm::Window* probeWindow = nullptr;
bool keepWanted = false;

// The file the script asked for, staged and put in place as the game puts its files, then the
// storage read back in under the folder's lock, as a save does first: what went wrong, or
// nothing.
std::string KeepFile(const std::filesystem::path& folder) {
  pm::Files& files = pm::SystemFiles();
  std::string error;
  std::optional<pm::StagedFile> staged = pm::StagedFile::Create(files, folder / RequestText(4), RequestText(5), error);
  if (!staged || !staged->Commit(error)) return error.empty() ? "not written" : error;
  std::error_code lockError;
  if (!files.Lock(folder / "probe.lock", lockError)) return "no lock: " + lockError.message();
  return {};
}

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

// Writes window.pmProbe.next's file when the program next wakes; window.pmProbe.kept says how
// that went.
EMSCRIPTEN_KEEPALIVE void pm_probe_keep() {
  keepWanted = true;
  probeWindow->Wake();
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
  probeWindow = &window;
  std::string why;
  const std::filesystem::path folder = pm::SystemFiles().DataFolder(why);
  pm::HttpClient http([&window] { window.Wake(); });
  client = &http;
  pm_probe_ready();
  for (;;) {
    window.WaitEvents(10 * 60 * 1000);
    window.DoEvents();
    if (std::exchange(keepWanted, false)) pm_probe_kept(KeepFile(folder).c_str());
    for (const pm::HttpResponse& r : http.TakeFinished()) {
      pm_probe_finished(static_cast<double>(r.id), pm::HttpErrorName(r.error), r.status, r.contentType.c_str(),
                        static_cast<int>(r.body.size()), r.body.substr(0, 64).c_str(), r.message.c_str());
    }
  }
} catch (const std::exception& e) {
  std::fprintf(stderr, "http_probe: %s\n", e.what());
  return 1;
}
