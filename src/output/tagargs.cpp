// Tag arguments: values and filter forms shared by template list tags and the command line.
#include "output/tagargs.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string>

#include "collect/filelist.h"

namespace brindlemap {

SString argvalue(const char* arg) {
  auto separator = [](char c) { return c == '=' || c == '"'; };
  const char* p = arg;
  while (*p != '\0' && separator(*p)) ++p;   // a leading run gives no piece
  while (*p != '\0' && !separator(*p)) ++p;  // the first piece
  while (*p != '\0' && separator(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !separator(*p)) ++p;
  return SString(std::string(start, p).c_str());
}

namespace {

const struct {
  const char* prefix;
  SortKey key;
  bool exclude;
} kForms[] = {
    {"category=", SortKey::kCategory, false}, {"category!=", SortKey::kCategory, true},
    {"author=", SortKey::kAuthor, false},     {"author!=", SortKey::kAuthor, true},
    {"newerthan=", SortKey::kDate, false},    {"olderthan=", SortKey::kDate, true},
};

}  // namespace

std::string filterforms() {
  std::string forms;
  for (const auto& form : kForms) {
    if (!forms.empty()) forms += &form == std::end(kForms) - 1 ? " or " : ", ";
    forms += form.prefix;
  }
  return forms;
}

bool parsefilter(const char* arg, SortKey& key, SString& value, bool& exclude) {
  for (const auto& form : kForms) {
    if (strncasecmp(arg, form.prefix, std::strlen(form.prefix)) == 0) {
      key = form.key;
      value = argvalue(arg);
      exclude = form.exclude;
      return true;
    }
  }
  return false;
}

}  // namespace brindlemap
