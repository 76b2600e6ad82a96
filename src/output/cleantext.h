// Clean texts for the modern page and item fields: inline marks read the way documentation
// writes them, and a suffix every title of a page shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindlemap {

// Returns escaped (text already escaped for HTML) with a span in backticks as <code> (its
// content kept as it is), '_' as <em> spans and '*' as <strong> spans, each mark opening and
// closing alternately and spans left open closed at the end; but a '_' between two letters or
// digits (snake_case, try_reserve) is a plain underscore.
std::string markinline(std::string_view escaped);

// Returns escaped with only its backtick spans as <code>: the marks that item fields show.
std::string markcode(std::string_view escaped);

// The length in bytes of the suffix that every title in titles ends with, separator included,
// when that suffix begins with " — ", " - ", " | " or " · " and has at least 3 characters after
// it, every title has text before it, and there are two titles or more; 0 otherwise. The
// longest such suffix wins ("A - Foo - Bar" and "B - Foo - Bar" share " - Foo - Bar").
size_t titlesuffix(const std::vector<std::string_view>& titles);

// The text of a suffix that titlesuffix measured: the part after its separator.
std::string_view suffixtext(std::string_view title, size_t suffix);

// The length in bytes of the prefix that every title in titles begins with, separator
// included, when that prefix ends with ": ", " — ", " - ", " | " or " · ", has at least 3
// characters before it, every title has text after it, and there are two titles or more; 0
// otherwise. The longest such prefix wins ("Lib: Foo: a" and "Lib: Foo: b" share "Lib: Foo: ").
size_t titleprefix(const std::vector<std::string_view>& titles);

// The text of a prefix that titleprefix measured: the part before its separator.
std::string_view prefixtext(std::string_view title, size_t prefix);

}  // namespace brindlemap
