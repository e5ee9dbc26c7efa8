// One blocking HTTP or HTTPS request, for a worker thread: the response body arrives in chunks
// through a callback that may cancel the transfer. TLS peer and host checks are always on, only
// http and https are spoken (also after a redirect), redirects and the body size are bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string url;     // absolute http:// or https:// URL
  std::string method;  // "GET" or "POST"
  std::string body;    // sent for POST (possibly empty)
  std::string agent;
  std::string referrer;                    // empty: none
  std::vector<std::string> extra_headers;  // whole header lines without line ends
  size_t max_body = 64u << 20;             // a larger body fails the transfer
  long max_redirects = 5;
  size_t chunk_size = 4096;  // the largest piece handed to the callback at once
};

struct HttpOutcome {
  bool completed = false;  // the whole response arrived
  bool cancelled = false;  // the callback (or the cancel check) stopped it
  long status = 0;         // the final response's status; 0 without a response
};

// Receives each piece of the body; returning false cancels the transfer.
using HttpSink = std::function<bool(const char* data, size_t size)>;
// Asked now and then while the transfer waits; returning true cancels it.
using HttpCancelCheck = std::function<bool()>;

HttpOutcome HttpFetch(const HttpRequest& request, const HttpSink& sink,
                      const HttpCancelCheck& cancelled);

}  // namespace platform
