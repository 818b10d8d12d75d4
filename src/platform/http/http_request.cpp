/*
 * Ends a request at most once, through cancel() or the client's finish(), whichever comes first;
 * later calls change nothing.
 */
#include "platform/http/http_client.h"

namespace quillo {

const char* to_string(HttpMethod method) {
  return method == HttpMethod::Get ? "GET" : "POST";
}

void HttpRequest::cancel() {
  if (done_) return;
  cancelled_ = true;
  HttpResult r;
  r.error = "cancelled";
  finish(std::move(r));
}

void HttpRequest::finish(HttpResult result) {
  if (done_) return;
  result_ = std::move(result);
  done_ = true;
}

}  // namespace quillo
