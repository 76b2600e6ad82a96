// Meta link text (placeholder until the output issue lands).
#include "output/metalink.h"

SString markemphasis(const SString& description) {
  return description;
}

bool metalink(const SString&, const SString&, SString&) {
  return false;
}
