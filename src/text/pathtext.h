// Lexical path helpers for links written from another directory: no file system access.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Returns path with repeated '/' collapsed, "." parts dropped and each ".." taking away the part
// before it, without a trailing '/': "a//b/./c/../d/" gives "a/b/d". ".." at the root of an
// absolute path stays at the root ("/../a" gives "/a"); a relative path keeps the ".." it cannot
// take away ("../a/../../b" gives "../../b"). The empty path and "a/.." give ".". Symbolic links
// are not looked at, so the result names the same file only when no ".." follows a link.
std::string normalizepath(std::string_view path);

// Returns the relative path that leads from the directory fromdir to the path to, both absolute
// (they are normalised first): ("/srv/docs", "/srv/pub/index.html") gives "../pub/index.html",
// ("/a", "/a/b/c") gives "b/c", and the same path twice gives ".". The result never begins with
// "./" and has no trailing '/'.
std::string relativepath(std::string_view fromdir, std::string_view to);

// Returns base and relative joined with exactly one '/': the trailing '/'s of base and the
// leading '/'s and "./" of relative are dropped, the rest of both kept as given, so
// ("https://example.org/docs/", "a%20b.html") gives "https://example.org/docs/a%20b.html". A
// relative of "" or "." gives base with one '/' at the end. relative is not percent-encoded
// here: the caller passes it encoded.
std::string joinurl(std::string_view base, std::string_view relative);

}  // namespace brindlemap
