// The nesting scan in front of libplist's XML parser. It tokenises as that parser does: comments and
// character data end at the first "-->" and "]]>", processing instructions and tags at the first "?>"
// and ">" outside double quotes (single quotes are plain characters to it). Agreeing on where each
// piece of markup ends is what makes the count safe: a comment or quote that ended later here than
// there would hide the parser's elements from the count.
#include "platform/foundation/xmlshape.h"

#include <cstring>

namespace vx {

namespace {

constexpr size_t kNone = std::string::npos;

bool startsWith(const std::string& s, size_t at, const char* prefix) {
  return s.compare(at, strlen(prefix), prefix) == 0;
}

// The first end at or after from that is not inside double quotes; none when a quote never closes.
size_t findOutsideQuotes(const std::string& s, size_t from, const char* end) {
  for (size_t i = from; i < s.size(); ++i) {
    if (startsWith(s, i, end)) return i;
    if (s[i] == '"' && (i = s.find('"', i + 1)) == kNone) return kNone;
  }
  return kNone;
}

// The ">" ending the tag that opens at at; none when the tag never ends or holds one of stops outside
// quotes, which the parser refuses.
size_t tagEnd(const std::string& s, size_t at, const char* stops) {
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '>') return i;
    if (s[i] == '"') {
      if ((i = s.find('"', i + 1)) == kNone) return kNone;
    } else if (strchr(stops, s[i])) {
      return kNone;
    }
  }
  return kNone;
}

}  // namespace

size_t byteOrderMarkLength(const std::string& bytes) {
  return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

bool xmlNestsWithin(const std::string& bytes, int maxDepth) {
  size_t at = bytes.find_first_not_of(" \t\r\n", byteOrderMarkLength(bytes));
  if (at == kNone || bytes[at] != '<' || bytes.find('\0') != kNone) return false;
  // Markup the parser skips whole, with the text that ends it and whether quotes count inside it.
  static const struct {
    const char* open;
    const char* close;
    bool quoted;
  } kSkipped[] = {{"<!--", "-->", false}, {"<![CDATA[", "]]>", false}, {"<?", "?>", true}};
  int depth = 0;
  for (; at != kNone; at = bytes.find('<', at)) {
    bool skipped = false;
    for (const auto& s : kSkipped) {
      if (!startsWith(bytes, at, s.open)) continue;
      const size_t from = at + strlen(s.open);
      const size_t end = s.quoted ? findOutsideQuotes(bytes, from, s.close) : bytes.find(s.close, from);
      if (end == kNone) return false;
      at = end + strlen(s.close);
      skipped = true;
      break;
    }
    if (skipped) continue;
    // A declaration ("<!DOCTYPE") holds no markup of its own: an internal subset is refused.
    const bool declaration = startsWith(bytes, at, "<!");
    const size_t end = tagEnd(bytes, at, declaration ? "<[" : "<");
    if (end == kNone) return false;
    if (bytes[at + 1] == '/') {
      if (--depth < 0) return false;
    } else if (!declaration && bytes[end - 1] != '/' && ++depth > maxDepth) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace vx
