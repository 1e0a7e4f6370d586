// Requests through WinHTTP's asynchronous interface. WinHTTP carries out the exchanges on threads
// of its own and reports each step to a callback; the client's thread starts them, ends those
// that were cancelled or whose time is up, and wakes the owner when some finished. The caller's
// calls only hand work over under a lock, so none of them waits on the network.
//
// Asynchronous rather than blocking calls on threads of our own: a blocking call can only be
// ended by closing its handle from another thread while the call may still be about to use it,
// and nothing then says when that handle's value may be given to another request. Here every
// call on a request's handle is made under that request's lock, and the handle is closed under
// the same lock, exactly once, after which nothing uses it.
//
// HTTPS trusts the system's certificate store alone: WinHTTP has no way to be handed a file of
// authorities, so HttpClientOptions::caFile is not read on Windows.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/http.h"
#include "platform/http_text.h"

namespace pm {
namespace {

using Clock = std::chrono::steady_clock;

// The most read from WinHTTP in one step.
constexpr std::size_t kPiece = 16384;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  }
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                          nullptr, nullptr);
  }
  return text;
}

HttpError ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return HttpError::kRefused;
    case ERROR_WINHTTP_TIMEOUT:
      return HttpError::kTimeout;
    // What came was not an HTTP answer, or the connection broke before it ended.
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
    case ERROR_WINHTTP_INVALID_HEADER:
      return HttpError::kBadAnswer;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return HttpError::kTls;
    default:
      return HttpError::kFailed;
  }
}

// The system's text for a WinHTTP error, with its number (wine's WinHTTP has no texts).
std::string Describe(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = "WinHTTP error " + std::to_string(code);
  if (length > 0 && text) said += ": " + Narrow(std::wstring(text, length));
  if (text) ::LocalFree(text);
  return OneLine(said);
}

struct Exchange;

// What the caller and the client's thread share, and what each exchange hands its end to. The
// exchanges hold it too, since WinHTTP may still report on one after the client has gone.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Under the mutex: what the caller handed over, and what is there for it to take.
  std::vector<std::shared_ptr<Exchange>> toStart;
  std::vector<HttpRequestId> toCancel;
  std::vector<HttpResponse> finished;
  bool announce = false;  // finished grew since the owner was last told
  HttpRequestId lastId = 0;
  bool stopping = false;
};

// One request from its start to its end. Every WinHTTP call on its handles, and their closing,
// is made under its lock (recursive: WinHTTP may report a step from within a call made under it).
struct Exchange {
  HttpRequestId id = 0;
  HttpRequest request;
  std::shared_ptr<Shared> shared;
  Clock::time_point deadline;

  std::recursive_mutex mutex;
  HINTERNET connection = nullptr;
  HINTERNET handle = nullptr;
  bool ended = false;  // its end was handed over, or the client went away
  // Held while WinHTTP has the request's handle, so that its reports always find the exchange;
  // let go when the handle's closing is reported, the last report for it.
  std::shared_ptr<Exchange> self;
  std::wstring headers;
  int status = 0;
  std::string contentType;
  std::optional<std::uint64_t> length;
  std::string body;
  std::vector<char> buffer;

  // Closes the handles: WinHTTP ends whatever it was doing with them.
  void Close() {
    for (HINTERNET* h : {&handle, &connection}) {
      if (HINTERNET closing = std::exchange(*h, nullptr)) ::WinHttpCloseHandle(closing);
    }
  }

  // Hands the request's end over exactly once, and lets its handles go.
  void End(HttpError error, std::string message) {
    std::lock_guard lock(mutex);
    if (ended) return;
    ended = true;
    Close();
    HttpResponse response;
    response.id = id;
    response.error = error;
    response.status = status;
    response.message = OneLine(std::move(message));
    if (error == HttpError::kNone) {
      response.contentType = std::move(contentType);
      response.body = std::move(body);
    }
    {
      std::lock_guard sharedLock(shared->mutex);
      shared->finished.push_back(std::move(response));
      shared->announce = true;
    }
    shared->changed.notify_all();
  }
  void Fail(DWORD code) { End(ErrorOf(code), Describe(code)); }
  void TooLarge() {
    End(HttpError::kTooLarge,
        "the answer is longer than " + std::to_string(request.maxResponseBytes) + " bytes");
  }

  std::optional<std::wstring> HeaderText(DWORD which) {
    DWORD bytes = 0;
    ::WinHttpQueryHeaders(handle, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &bytes, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(handle, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                               WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    text.resize(bytes / sizeof(wchar_t));
    return text;
  }

  // The status line and the headers have come: an answer longer than allowed ends here, before
  // any of its body is read.
  void HeadersCame() {
    const std::optional<std::wstring> version = HeaderText(WINHTTP_QUERY_VERSION);
    // WinHTTP takes bytes without a status line for an answer of the oldest HTTP, which is no
    // answer the game could have asked for.
    if (!version || version->rfind(L"HTTP/1.", 0) != 0) {
      End(HttpError::kBadAnswer, "the server's answer is not HTTP");
      return;
    }
    DWORD code = 0;
    DWORD bytes = sizeof code;
    if (!::WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &code, &bytes,
                               WINHTTP_NO_HEADER_INDEX)) {
      Fail(::GetLastError());
      return;
    }
    status = static_cast<int>(code);
    if (auto type = HeaderText(WINHTTP_QUERY_CONTENT_TYPE)) contentType = Narrow(*type);
    // An answer to HEAD, and one of these statuses, tells a length but has no body.
    const bool bodiless = request.method == "HEAD" || status == 204 || status == 304 || status < 200;
    if (auto told = HeaderText(WINHTTP_QUERY_CONTENT_LENGTH); told && !bodiless) {
      try {
        length = std::stoull(Narrow(*told));
      } catch (const std::exception&) {
        End(HttpError::kBadAnswer, "the answer's length is not a number");
        return;
      }
      if (*length > request.maxResponseBytes) {
        TooLarge();
        return;
      }
    }
    ReadMore();
  }

  // Asks for the next piece of the body: one byte more than is still allowed, so that a body
  // longer than allowed shows at once even when its length was not told.
  void ReadMore() {
    const std::size_t room = request.maxResponseBytes - body.size();
    buffer.resize(std::min(kPiece, room + 1));
    if (!::WinHttpReadData(handle, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr)) {
      Fail(::GetLastError());
    }
  }

  void PieceCame(DWORD bytes) {
    if (bytes == 0) {
      if (length && body.size() < *length) {
        End(HttpError::kBadAnswer, "the connection closed before the answer ended");
      } else {
        End(HttpError::kNone, {});
      }
      return;
    }
    if (bytes > request.maxResponseBytes - body.size()) {
      TooLarge();
      return;
    }
    body.append(buffer.data(), bytes);
    ReadMore();
  }

  // One of WinHTTP's reports on the request, under the lock, while it has not ended.
  void Step(DWORD what, void* info, DWORD infoLength) {
    switch (what) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!::WinHttpReceiveResponse(handle, nullptr)) Fail(::GetLastError());
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        HeadersCame();
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        PieceCame(infoLength);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        Fail(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError);
        break;
      default:
        break;
    }
  }
};

void CALLBACK OnReport(HINTERNET, DWORD_PTR context, DWORD what, void* info, DWORD infoLength) {
  // The connection's handles carry no exchange.
  if (context == 0) return;
  auto& exchange = *reinterpret_cast<Exchange*>(context);
  // Keeps the exchange beyond the lock's end, even once the closing report lets it go.
  std::shared_ptr<Exchange> keep;
  std::lock_guard lock(exchange.mutex);
  keep = exchange.self;
  if (what == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    exchange.self.reset();
    return;
  }
  if (!exchange.ended) exchange.Step(what, info, infoLength);
}

}  // namespace

struct HttpClient::Backend {
  Backend(std::function<void()> finished, HttpClientOptions)
      : onFinished(std::move(finished)), shared(std::make_shared<Shared>()) {
    session = ::WinHttpOpen(L"Pelmarrow", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!session) throw std::runtime_error("WinHTTP could not be set up: " + Describe(::GetLastError()));
    if (::WinHttpSetStatusCallback(
            session, &OnReport,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      ::WinHttpCloseHandle(session);
      throw std::runtime_error("WinHTTP could not be set up: " + Describe(::GetLastError()));
    }
    worker = std::thread([this] { Run(); });
  }

  ~Backend() {
    {
      std::lock_guard lock(shared->mutex);
      shared->stopping = true;
    }
    shared->changed.notify_all();
    worker.join();
    // Requests handed over but never started hold the shared state: let them go.
    shared->toStart.clear();
    ::WinHttpCloseHandle(session);
  }

  void Run();
  void Begin(const std::shared_ptr<Exchange>& exchange);

  const std::function<void()> onFinished;
  const std::shared_ptr<Shared> shared;
  HINTERNET session = nullptr;
  // Last, so that it starts when everything it uses is there.
  std::thread worker;
};

void HttpClient::Backend::Run() {
  // The client's thread's own: the exchanges started and not yet seen ended.
  std::map<HttpRequestId, std::shared_ptr<Exchange>> running;
  for (;;) {
    std::vector<std::shared_ptr<Exchange>> starts;
    std::vector<HttpRequestId> cancels;
    bool tell = false;
    {
      Clock::time_point wake = Clock::now() + std::chrono::hours(1);
      for (const auto& [id, exchange] : running) wake = std::min(wake, exchange->deadline);
      std::unique_lock lock(shared->mutex);
      shared->changed.wait_until(lock, wake, [&] {
        return shared->stopping || shared->announce || !shared->toStart.empty() ||
               !shared->toCancel.empty();
      });
      if (shared->stopping) break;
      starts.swap(shared->toStart);
      cancels.swap(shared->toCancel);
      tell = std::exchange(shared->announce, false);
    }
    // The starts first: a request cancelled just after it was started is then found running.
    for (auto& exchange : starts) {
      running.emplace(exchange->id, exchange);
      Begin(exchange);
    }
    for (const HttpRequestId id : cancels) {
      const auto it = running.find(id);
      if (it != running.end()) it->second->End(HttpError::kCancelled, "cancelled");
    }
    const Clock::time_point now = Clock::now();
    for (auto it = running.begin(); it != running.end();) {
      Exchange& exchange = *it->second;
      std::unique_lock lock(exchange.mutex);
      if (!exchange.ended && exchange.deadline <= now) {
        exchange.End(HttpError::kTimeout, "no whole answer within " +
                                              std::to_string(exchange.request.timeout.count()) +
                                              " ms");
      }
      const bool ended = exchange.ended;
      lock.unlock();
      it = ended ? running.erase(it) : std::next(it);
    }
    if (tell && onFinished) onFinished();
  }
  // Stopping: the requests in flight end here without a word, their connections closed.
  for (auto& [id, exchange] : running) {
    std::lock_guard lock(exchange->mutex);
    exchange->ended = true;
    exchange->Close();
  }
}

void HttpClient::Backend::Begin(const std::shared_ptr<Exchange>& exchange) {
  Exchange& x = *exchange;
  std::lock_guard lock(x.mutex);
  const HttpRequest& request = x.request;
  if (!IsWebUrl(request.url)) {
    x.End(HttpError::kFailed, "not an http or https URL");
    return;
  }
  const std::wstring url = Wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    x.End(HttpError::kFailed, "not a URL: " + Describe(::GetLastError()));
    return;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  x.connection = ::WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  if (!x.connection) {
    x.Fail(::GetLastError());
    return;
  }
  x.handle = ::WinHttpOpenRequest(x.connection, Wide(request.method).c_str(), path.c_str(),
                                  nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  secure ? WINHTTP_FLAG_SECURE : 0);
  if (!x.handle) {
    x.Fail(::GetLastError());
    return;
  }
  // From here WinHTTP's reports on the request find the exchange.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&x);
  ::WinHttpSetOption(x.handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  x.self = exchange;
  // Redirections are answers like any other, and no cookies are kept between requests.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  ::WinHttpSetOption(x.handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // WinHTTP's own limits are for each step; the whole exchange's is kept by the client's
  // thread. Each step is given the whole time too, so that nothing WinHTTP still does for an
  // ended request lasts longer than that.
  const int stepMs = static_cast<int>(std::clamp<std::int64_t>(request.timeout.count(), 1, INT_MAX));
  ::WinHttpSetTimeouts(x.handle, stepMs, stepMs, stepMs, stepMs);

  for (const HttpHeader& header : request.headers) {
    x.headers += Wide(header.name + ": " + header.value + "\r\n");
  }
  const DWORD bodyBytes = static_cast<DWORD>(request.body.size());
  if (!::WinHttpSendRequest(x.handle,
                            x.headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : x.headers.c_str(),
                            static_cast<DWORD>(x.headers.size()),
                            bodyBytes ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA,
                            bodyBytes, bodyBytes, context)) {
    x.Fail(::GetLastError());
  }
}

HttpClient::HttpClient(std::function<void()> onFinished, HttpClientOptions options)
    : backend_(std::make_unique<Backend>(std::move(onFinished), std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpRequestId HttpClient::Start(HttpRequest request) {
  auto exchange = std::make_shared<Exchange>();
  exchange->request = std::move(request);
  exchange->shared = backend_->shared;
  exchange->deadline = Clock::now() + exchange->request.timeout;
  HttpRequestId id = 0;
  {
    std::lock_guard lock(backend_->shared->mutex);
    id = ++backend_->shared->lastId;
    exchange->id = id;
    backend_->shared->toStart.push_back(std::move(exchange));
  }
  backend_->shared->changed.notify_all();
  return id;
}

std::vector<HttpResponse> HttpClient::TakeFinished() {
  std::lock_guard lock(backend_->shared->mutex);
  return std::exchange(backend_->shared->finished, {});
}

void HttpClient::Cancel(HttpRequestId id) {
  {
    std::lock_guard lock(backend_->shared->mutex);
    backend_->shared->toCancel.push_back(id);
  }
  backend_->shared->changed.notify_all();
}

}  // namespace pm
