// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Quoting, escaping and cleaning: preparing text for shells, script sources,
// XML and URLs and back, HTML to plain text, reducing to printable ASCII.
// Common rules as in KVE_NSStringAdditions_core.h: a null receiver is missing
// and gives a null string, false or std::nullopt; "unchanged" returns the
// receiver itself. std::nullopt is "none" (a decoding that failed).
namespace KVE_NSStringAdditions {

// Writes "\n<receiver>\n" + 39 hyphens + "\n" and then each code unit's decimal
// value, with nothing between them, as one system-log entry.
void dumpASCII(const QString &receiver);

// Keeps U+0020..U+007E; CR and LF are kept, or written as the two characters
// "\r" and "\n" when escapeLineBreaks is true; every other unit is dropped.
QString lowASCIIOnly(const QString &receiver, bool escapeLineBreaks);

// Every unit equal to a one-character element of list becomes withCharacter.
QString cleanWithReplace(const QString &receiver, const QStringList &list, const QString &withCharacter);

// One POSIX shell word that the shell reads back as the receiver: backslash
// before \ ! " # $ % & ' ( ) * ; < = > ? [ ] ` | ~ space { }, and line feed,
// carriage return and tab each written inside single quotes. The empty string
// gives ''. A lone surrogate (written out as "?") gets a backslash too. A NUL
// cannot pass through a shell word and is left as it is.
QString quotedFormForShellScript(const QString &receiver);

// Body of a double-quoted script string literal: backslashes doubled, then
// each double quote preceded by a backslash. Nothing is put around it.
QString quotedFormForScriptSource(const QString &receiver);

// A single-quoted shell word for the inside of a script's string literal:
// between apostrophes, each inner apostrophe written as the five characters
// '\\'' (the shell's '\'' with its backslash doubled for the literal), so
// it's gives 'it'\\''s' (ten characters), which the literal hands to the shell
// as 'it'\''s'. Not a shell word by itself: use quotedFormForShellScript there.
QString quotedForm(const QString &receiver);
// quotedForm with each '\\'' written as \' : it's -> 'it\'s'.
QString quotedFormForSubstring(const QString &receiver);
// Each '\\'' becomes an apostrophe, then at most one apostrophe is cut from each end.
QString unquotedForm(const QString &receiver);

// & < > " ' as &amp; &lt; &gt; &quot; &apos; (ampersand first).
QString safeForXML(const QString &receiver);

// Whether the URL parser accepts the receiver as a URL reference (RFC 2396
// characters only; relative references count, so "hello" is valid).
bool isValidURL(const QString &receiver);
// Whether the whole receiver matches ^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}$.
bool isValidEmailAddress(const QString &receiver);

// The plain text of the receiver read as HTML: tags and comments dropped,
// script, style and title left out, character references decoded as HTML
// decodes them (U+FFFD for 0, surrogates and values beyond U+10FFFF), block
// elements and table cells on lines of their own, white space collapsed
// outside pre. The result holds no U+0000 and no lone surrogate. Works in any
// program, with or without a QGuiApplication; loads nothing from outside (no
// network, files or images); takes time linear in the receiver however deeply
// it nests. A receiver of one to three characters that Mac OS Roman cannot
// hold, or one holding a lone surrogate, is returned unchanged.
QString flattenHTML(const QString &receiver);
// The same import of the receiver's UTF-8 bytes; none when the receiver has
// no UTF-8 form (lone surrogate).
std::optional<QString> convertHTMLEntities(const QString &receiver);

// Backslashes doubled, then " as \" ; and the reverse (\\ -> \, then \" -> ").
QString addQuoteEscapes(const QString &receiver);
QString removeQuoteEscapes(const QString &receiver);

// Percent escaping with UTF-8: after decoding any escapes already present,
// every character except ASCII letters, digits and - _ . ~ * ' ( ) , becomes
// "%XX" per UTF-8 byte (upper-case hex). When the receiver does not decode
// (a stray "%"), it is escaped as it is, so "%" becomes "%25". A lone
// surrogate is escaped as U+FFFD.
QString addPercentEscapes(const QString &receiver);
// Every "%XX" is a byte and each run of such bytes is read as UTF-8; none for
// a "%" without two hex digits or a run that is not valid UTF-8. "+" stays.
std::optional<QString> removePercentEscapes(const QString &receiver);
// addPercentEscapes, then "%20" as "+".
QString prepForURL(const QString &receiver);
// "+" as a space, then removePercentEscapes.
std::optional<QString> decodeURLString(const QString &receiver);

} // namespace KVE_NSStringAdditions
