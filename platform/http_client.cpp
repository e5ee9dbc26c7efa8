// The HTTP client on libcurl. Nothing about a request (its URL, its body) goes to any output.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

struct Transfer {
  const HttpSink* sink;
  const HttpCancelCheck* cancelled;
  size_t max_body;
  size_t chunk_size;
  size_t received = 0;
  bool stopped = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t total = size * count;
  if (t->received + total > t->max_body) return 0;  // too large: fails the transfer
  // Hand the body on in pieces no larger than the chunk size, asking before each one.
  for (size_t at = 0; at < total;) {
    if (*t->cancelled && (*t->cancelled)()) {
      t->stopped = true;
      return 0;
    }
    const size_t piece = std::min(t->chunk_size, total - at);
    if (!(*t->sink)(data + at, piece)) {
      t->stopped = true;
      return 0;
    }
    at += piece;
    t->received += piece;
  }
  return total;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (*t->cancelled && (*t->cancelled)()) {
    t->stopped = true;
    return 1;
  }
  return 0;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpOutcome HttpFetch(const HttpRequest& request, const HttpSink& sink,
                      const HttpCancelCheck& cancelled) {
  HttpOutcome outcome;
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return outcome;
  Transfer transfer{&sink, &cancelled, request.max_body, std::max<size_t>(request.chunk_size, 1)};
  curl_slist* headers = nullptr;
  for (const std::string& line : request.extra_headers) {
    headers = curl_slist_append(headers, line.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_body));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(std::max<size_t>(transfer.chunk_size, 1024)));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A connection that stays silent for a minute is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!request.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
  if (!request.referrer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, request.referrer.c_str());
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = status;
  outcome.completed = code == CURLE_OK;
  outcome.cancelled = transfer.stopped;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return outcome;
}

}  // namespace platform
