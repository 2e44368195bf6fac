// SPDX-License-Identifier: MIT
#include "CorvaneScript.h"

#include <QList>

#include <optional>

using namespace Qt::StringLiterals;

namespace CorvaneScript {

namespace {

// Recognises a script by cutting it into tokens and comparing them one by one with the tokens of
// two fixed scripts. The fixed scripts go through the same tokenizer, so spacing, indentation and
// blank lines are treated alike on both sides. parse() drives this: it tokenizes the source, tries
// the detected shape, then the ended shape, and fills the result from the string literals captured
// on the way. A lexical error, an empty script or a mismatch with both shapes becomes an Error
// value.
struct Token
{
    // The text of a Literal is its value, without quotes and with escapes undone; a LineBreak has
    // no text.
    enum Kind { Word, Literal, Symbol, LineBreak };
    Kind kind;
    QString text;
};

struct Tokens
{
    // Incomplete when error is set.
    QList<Token> tokens;
    QString error;
};

// Digits count as word characters, so the 1 in "item 1" is a Word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// AppleScript's lexical rules, as far as the two scripts need them: string
// literals know \" \\ \n \t \r and may hold raw line breaks; CR, LF and CRLF
// each end a line; blank lines do not count.
Tokens tokenize(const QString &source)
{
    Tokens out;
    const qsizetype n = source.size();
    // Adds a break only after another kind of token, which drops leading and repeated ones. For
    // CRLF, the CR adds the break and the LF finds it already there.
    const auto lineBreak = [&out] {
        if (!out.tokens.isEmpty() && out.tokens.constLast().kind != Token::LineBreak)
            out.tokens.append(Token{Token::LineBreak, {}});
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source.at(i);
        if (c == u'\r' || c == u'\n') {
            lineBreak();
            ++i;
        } else if (c == u' ' || c == u'\t' || c == QChar(0x00A0)) {
            ++i;
        } else if (c == u'"') {
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = source.at(i++);
                if (d == u'"') {
                    closed = true;
                    break;
                }
                // Anything but a quote or a backslash is kept as it is, raw line breaks included.
                if (d != u'\\') {
                    value.append(d);
                    continue;
                }
                // A backslash as the last character leaves the literal open, so it is reported as
                // unterminated below.
                if (i == n)
                    break;
                const QChar e = source.at(i++);
                switch (e.unicode()) {
                case u'"': value.append(u'"'); break;
                case u'\\': value.append(u'\\'); break;
                case u'n': value.append(u'\n'); break;
                case u't': value.append(u'\t'); break;
                case u'r': value.append(u'\r'); break;
                default:
                    out.error = u"unknown escape \\%1 in a string literal"_s.arg(e);
                    return out;
                }
            }
            if (!closed) {
                out.error = u"unterminated string literal"_s;
                return out;
            }
            out.tokens.append(Token{Token::Literal, value});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(source.at(i)))
                ++i;
            out.tokens.append(Token{Token::Word, source.mid(start, i - start)});
        } else {
            // Each other character is a token of its own: "((" gives two symbols, and "'s" gives a
            // symbol and the word s.
            out.tokens.append(Token{Token::Symbol, QString(c)});
            ++i;
        }
    }
    // With the final break gone, a script matches with or without a newline at its end.
    if (!out.tokens.isEmpty() && out.tokens.constLast().kind == Token::LineBreak)
        out.tokens.removeLast();
    return out;
}

// In the shapes, the literal "%@" stands for any string literal, whose value
// is captured; every other token must be there as written.
constexpr QStringView capture = u"%@";

// Tokenized once, on first use. Its captures come in the order number, name, device, identifier,
// which parse() relies on.
const QList<Token> &detectedShape()
{
    static const QList<Token> shape = tokenize(
        u"tell application \"Corvane\" to call detected number \"%@\" name \"%@\" device \"%@\" identifier \"%@\""_s).tokens;
    return shape;
}

// Captures the identifier first and the text to append second.
const QList<Token> &endedShape()
{
    static const QList<Token> shape = tokenize(
        u"try\n"
        "\ttell application \"Corvane\"\n"
        "\t\ttell ((call log entries whose identifier = \"%@\")'s item 1)\n"
        "\t\t\tset call_log_entry_note to (get note)\n"
        "\t\t\tif ((call_log_entry_note count) > 0) then set call_log_entry_note to call_log_entry_note & return\n"
        "\t\t\tset call_log_entry_note to call_log_entry_note & \"%@\"\n"
        "\t\t\tset note to call_log_entry_note\n"
        "\t\t\tset end date to (current date)\n"
        "\t\tend tell\n"
        "\tend tell\n"
        "end try\n"_s).tokens;
    return shape;
}

// Returns the captured literals in source order, or nullopt at the first difference. The equal
// sizes checked first keep the index valid for both lists.
std::optional<QStringList> match(const QList<Token> &tokens, const QList<Token> &shape)
{
    if (tokens.size() != shape.size())
        return std::nullopt;
    QStringList captured;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const Token &want = shape.at(i);
        const Token &have = tokens.at(i);
        // A quoted word never passes for a bare one: "note" in quotes is a Literal, note without
        // them a Word.
        if (want.kind != have.kind)
            return std::nullopt;
        // Only the shape's placeholder captures. Other literals, such as the application name, are
        // compared below.
        if (want.kind == Token::Literal && want.text == capture) {
            captured.append(have.text);
            continue;
        }
        // Keywords and application names are not case-sensitive in AppleScript.
        const Qt::CaseSensitivity cs = want.kind == Token::Symbol ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (want.text.compare(have.text, cs) != 0)
            return std::nullopt;
    }
    return captured;
}

} // namespace

Script parse(const QString &source)
{
    const Tokens tokens = tokenize(source);
    // Tokens cut short by an error must not reach the matching.
    if (!tokens.error.isNull())
        return Error{tokens.error};
    if (tokens.tokens.isEmpty())
        return Error{u"the script is empty"_s};
    // A match guarantees four captures, so the fixed positions are in range. A name written as
    // "Ann \"A\" Lee" arrives here with plain quotes and no backslashes.
    if (const std::optional<QStringList> values = match(tokens.tokens, detectedShape()))
        return CallDetected{values->at(0), values->at(1), values->at(2), values->at(3)};
    if (const std::optional<QStringList> values = match(tokens.tokens, endedShape()))
        return CallEnded{values->at(0), values->at(1)};
    return Error{u"not one of the two Corvane scripts (call detected, or the call's end)"_s};
}

} // namespace CorvaneScript
