// SPDX-License-Identifier: MIT
#pragma once

// HTML import for the string library's HTML-to-text operations. Private.
//
// Our own reader rather than QTextDocument or libxml2. QTextDocument needs a
// QGuiApplication (it crashes on <pre>, <code> and <tt> without one), takes
// time quadratic in the nesting depth and leaves its frame marks (U+FDD0,
// U+FDD1) and invalid character references (U+0000, lone surrogates) in the
// text. libxml2's HTML parser drops the character references that HTML maps to
// U+FFFD and gives no plain-text rendering, which is most of the work here.
//
// The input is split as HTML's tokenizer does (tags, attributes with quoted
// values, comments, raw text of script and style, character references with
// HTML's table of names); no tree is built and nothing is ever loaded, so the
// time is linear in the input whatever its nesting, and the memory that of
// the result.

#include <QString>
#include <QStringView>

namespace KVE_NSStringAdditions::detail {

// The plain text of html, as a reader sees it:
// - tags and comments dropped; the content of script, style, title, iframe,
//   noembed and noframes dropped;
// - character references decoded as HTML does: a named one from HTML's list
//   (the legacy names such as "&copy" also without ";"), a numeric one as its
//   character, except that 0, surrogates and values beyond U+10FFFF give
//   U+FFFD and 0x80-0x9F are read as Windows-1252; an unknown one stays text;
// - block elements (p, div, li, h1-h6, table rows and cells, ...) on lines of
//   their own, "\n" between lines, <br> a line break of its own;
// - white space collapsed to one space and dropped at the start and end of a
//   line, except inside pre, listing, textarea, xmp and plaintext;
// - NUL dropped, line breaks read as "\n", a lone surrogate given as U+FFFD.
// Never a null string.
QString htmlPlainText(QStringView html);

// True when every unit of text has a Mac OS Roman byte.
bool fitsMacRoman(QStringView text);

} // namespace KVE_NSStringAdditions::detail
