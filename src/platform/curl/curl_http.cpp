// Requests through libcurl's multi interface, all of a client's on one thread of its own: the
// caller's calls only hand work over under a lock and wake that thread, so none of them waits
// on the network.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/utf8_path.h"
#include "platform/http.h"
#include "platform/http_text.h"

namespace pm {
namespace {

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using UniqueMulti = std::unique_ptr<CURLM, MultiDeleter>;
using UniqueEasy = std::unique_ptr<CURL, EasyDeleter>;
using UniqueList = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl's global state, set up once for the whole program (thread-safe in the libcurl this
// builds with) and left to the end of the process.
bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The longest wait of the client's thread between looks when nothing wakes it.
constexpr int kIdlePollMs = 1000;

HttpError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpError::kRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kTimeout;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::kTooLarge;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return HttpError::kTls;
    // What came was not an HTTP answer (an answer without a status line is refused as HTTP/0.9,
    // which libcurl reports as a protocol it does not speak), or it broke off.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::kBadAnswer;
    default:
      return HttpError::kFailed;
  }
}

// One request on its way, owned by the client's thread once started.
struct Transfer {
  HttpRequestId id = 0;
  HttpRequest request;
  UniqueEasy easy;
  UniqueList headers;
  std::string body;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Keeps the body as it comes, and ends the transfer as soon as it passes the longest allowed
// (an answer without a length announced in advance is caught here).
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > transfer.request.maxResponseBytes - transfer.body.size()) {
    transfer.tooLarge = true;
    return 0;  // anything but `bytes` ends the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

HttpResponse Ended(HttpRequestId id, HttpError error, std::string message) {
  HttpResponse response;
  response.id = id;
  response.error = error;
  response.message = OneLine(std::move(message));
  return response;
}

}  // namespace

struct HttpClient::Backend {
  Backend(std::function<void()> finished, HttpClientOptions opts)
      : onFinished(std::move(finished)), options(std::move(opts)) {
    if (!CurlReady()) throw std::runtime_error("libcurl could not be set up");
    multi.reset(curl_multi_init());
    if (!multi) throw std::runtime_error("libcurl could not be set up");
    worker = std::thread([this] { Run(); });
  }

  ~Backend() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi.get());
    worker.join();
  }

  void Run();
  // Hands the request to libcurl; an answer at once when it cannot even start.
  std::optional<HttpResponse> Begin(Transfer& transfer);
  HttpResponse Complete(Transfer& transfer, CURLcode code);
  void Publish(std::vector<HttpResponse> done);

  const std::function<void()> onFinished;
  const HttpClientOptions options;
  UniqueMulti multi;

  std::mutex mutex;
  // Under the mutex: what the caller handed over, and what is there for it to take.
  std::vector<std::unique_ptr<Transfer>> toStart;
  std::vector<HttpRequestId> toCancel;
  std::vector<HttpResponse> finished;
  HttpRequestId lastId = 0;
  bool stopping = false;

  // The client's thread's own: the transfers libcurl is carrying out.
  std::map<HttpRequestId, std::unique_ptr<Transfer>> running;
  // Last, so that it starts when everything it uses is there.
  std::thread worker;
};

void HttpClient::Backend::Run() {
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> starts;
    std::vector<HttpRequestId> cancels;
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
      starts.swap(toStart);
      cancels.swap(toCancel);
    }
    std::vector<HttpResponse> done;
    // The starts first: a request cancelled just after it was started is then found running.
    for (auto& transfer : starts) {
      if (auto failed = Begin(*transfer)) {
        done.push_back(std::move(*failed));
      } else {
        const HttpRequestId id = transfer->id;
        running.emplace(id, std::move(transfer));
      }
    }
    for (const HttpRequestId id : cancels) {
      const auto it = running.find(id);
      if (it == running.end()) continue;  // already finished
      curl_multi_remove_handle(multi.get(), it->second->easy.get());
      running.erase(it);
      done.push_back(Ended(id, HttpError::kCancelled, "cancelled"));
    }

    int active = 0;
    curl_multi_perform(multi.get(), &active);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message lives only until its handle leaves the multi handle.
      CURL* const easy = message->easy_handle;
      const CURLcode code = message->data.result;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
      const HttpRequestId id = transfer->id;
      done.push_back(Complete(*transfer, code));
      curl_multi_remove_handle(multi.get(), easy);
      running.erase(id);
    }
    Publish(std::move(done));
    // Until a socket is ready, one of libcurl's timers is due, or the caller wakes it.
    curl_multi_poll(multi.get(), nullptr, 0, kIdlePollMs, nullptr);
  }
  // Stopping: the requests in flight end here, their connections closed without a word.
  for (auto& [id, transfer] : running) curl_multi_remove_handle(multi.get(), transfer->easy.get());
  running.clear();
}

std::optional<HttpResponse> HttpClient::Backend::Begin(Transfer& transfer) {
  const HttpRequest& request = transfer.request;
  if (!IsWebUrl(request.url)) {
    return Ended(transfer.id, HttpError::kFailed, "not an http or https URL");
  }
  transfer.easy.reset(curl_easy_init());
  if (!transfer.easy) return Ended(transfer.id, HttpError::kFailed, "out of memory");
  CURL* const easy = transfer.easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // No signals: libcurl would otherwise use SIGALRM to time out name look-ups, which a
  // program with threads cannot have.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // 0 would mean no limit at all.
  const long timeoutMs = std::max<long>(1, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
  // An answer that announces a longer body is refused before any of it is read.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.maxResponseBytes));
  if (!options.caFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, Utf8(options.caFile).c_str());
  }

  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    if (request.method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  // The body goes with the request at once: no waiting for the server's leave to send it.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  transfer.headers.reset(headers);
  for (const HttpHeader& header : request.headers) {
    if (!headers) break;
    const std::string line = header.name + ": " + header.value;
    headers = curl_slist_append(transfer.headers.get(), line.c_str());
  }
  if (!headers) return Ended(transfer.id, HttpError::kFailed, "out of memory");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());

  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
    return Ended(transfer.id, HttpError::kFailed, "the request could not be started");
  }
  return std::nullopt;
}

HttpResponse HttpClient::Backend::Complete(Transfer& transfer, CURLcode code) {
  CURL* const easy = transfer.easy.get();
  const HttpError error = transfer.tooLarge ? HttpError::kTooLarge : ErrorOf(code);
  std::string message;
  if (error == HttpError::kTooLarge) {
    message = "the answer is longer than " + std::to_string(transfer.request.maxResponseBytes) +
              " bytes";
  } else if (error != HttpError::kNone) {
    message = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(code);
  }
  HttpResponse response = Ended(transfer.id, error, std::move(message));
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  if (error == HttpError::kNone) {
    const char* contentType = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType) response.contentType = contentType;
    response.body = std::move(transfer.body);
  }
  return response;
}

void HttpClient::Backend::Publish(std::vector<HttpResponse> done) {
  if (done.empty()) return;
  {
    std::lock_guard lock(mutex);
    for (HttpResponse& response : done) finished.push_back(std::move(response));
  }
  if (onFinished) onFinished();
}

HttpClient::HttpClient(std::function<void()> onFinished, HttpClientOptions options)
    : backend_(std::make_unique<Backend>(std::move(onFinished), std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpRequestId HttpClient::Start(HttpRequest request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  HttpRequestId id = 0;
  {
    std::lock_guard lock(backend_->mutex);
    id = ++backend_->lastId;
    transfer->id = id;
    backend_->toStart.push_back(std::move(transfer));
  }
  curl_multi_wakeup(backend_->multi.get());
  return id;
}

std::vector<HttpResponse> HttpClient::TakeFinished() {
  std::lock_guard lock(backend_->mutex);
  return std::exchange(backend_->finished, {});
}

void HttpClient::Cancel(HttpRequestId id) {
  {
    std::lock_guard lock(backend_->mutex);
    backend_->toCancel.push_back(id);
  }
  curl_multi_wakeup(backend_->multi.get());
}

}  // namespace pm
