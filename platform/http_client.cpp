// The HTTP client on libcurl. Nothing about a request (its URL, its body) goes to any output.
// libcurl (with its TLS libraries, a few MiB and milliseconds) is loaded when the first request
// starts, not with the program: most runs never download anything.
#include "platform/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>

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

// The libcurl calls the client makes, found in the library once it is loaded.
struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <class Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loads libcurl and starts it, once; null when it is missing or incomplete (every request then
// fails as one that found no server).
const Curl* LoadCurl() {
  static const Curl* loaded = []() -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Curl curl;
    if (!Find(library, "curl_global_init", curl.global_init) ||
        !Find(library, "curl_easy_init", curl.easy_init) ||
        !Find(library, "curl_easy_setopt", curl.easy_setopt) ||
        !Find(library, "curl_easy_perform", curl.easy_perform) ||
        !Find(library, "curl_easy_getinfo", curl.easy_getinfo) ||
        !Find(library, "curl_easy_cleanup", curl.easy_cleanup) ||
        !Find(library, "curl_slist_append", curl.slist_append) ||
        !Find(library, "curl_slist_free_all", curl.slist_free_all) ||
        curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return nullptr;
    }
    return &curl;
  }();
  return loaded;
}

}  // namespace

HttpOutcome HttpFetch(const HttpRequest& request, const HttpSink& sink,
                      const HttpCancelCheck& cancelled) {
  HttpOutcome outcome;
  const Curl* api = LoadCurl();
  if (api == nullptr) return outcome;
  CURL* curl = api->easy_init();
  if (curl == nullptr) return outcome;
  Transfer transfer{&sink, &cancelled, request.max_body, std::max<size_t>(request.chunk_size, 1)};
  curl_slist* headers = nullptr;
  for (const std::string& line : request.extra_headers) {
    headers = api->slist_append(headers, line.c_str());
  }
  api->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_body));
  api->easy_setopt(curl, CURLOPT_BUFFERSIZE, long(std::max<size_t>(transfer.chunk_size, 1024)));
  api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A connection that stays silent for a minute is given up.
  api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!request.agent.empty()) api->easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
  if (!request.referrer.empty()) api->easy_setopt(curl, CURLOPT_REFERER, request.referrer.c_str());
  if (headers != nullptr) api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    api->easy_setopt(curl, CURLOPT_POST, 1L);
    api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    api->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  } else {
    api->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  api->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  api->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = api->easy_perform(curl);
  long status = 0;
  api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = status;
  outcome.completed = code == CURLE_OK;
  outcome.cancelled = transfer.stopped;
  api->slist_free_all(headers);
  api->easy_cleanup(curl);
  return outcome;
}

}  // namespace platform
