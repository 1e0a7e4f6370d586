/*
 * Turns each HTTP error kind into a fixed string that callers need not free.
 */
#include "platform/http.h"

namespace pm {

const char* HttpErrorName(HttpError error) {
  switch (error) {
    case HttpError::kNone: return "none";
    case HttpError::kRefused: return "refused";
    case HttpError::kTimeout: return "timeout";
    case HttpError::kTooLarge: return "too large";
    case HttpError::kBadAnswer: return "bad answer";
    case HttpError::kTls: return "TLS";
    case HttpError::kCancelled: return "cancelled";
    case HttpError::kFailed: return "failed";
  }
  // Reached only by a value outside the enumerators, such as a bad cast.
  return "unknown";
}

}  // namespace pm
