// SPDX-License-Identifier: MIT
#include "RtfWriter.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QList>

#include <cmath>

namespace RtfWriter {

namespace {

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Font table entries are told apart by family and pitch only; size, weight
// and slant go into each run's own control words.
struct FontEntry
{
    QString family;
    bool fixedPitch = false;
    friend bool operator==(const FontEntry &, const FontEntry &) = default;
};

FontEntry fontEntry(const QFont &font)
{
    // The family actually used is known only with a font database, that is
    // with a GUI application; otherwise the family asked for is written.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QFontInfo info(font);
        return {info.family(), info.fixedPitch()};
    }
    return {font.family(), font.fixedPitch() || font.styleHint() == QFont::Monospace};
}

void appendEscaped(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += "\\\\";
            break;
        case u'{':
            out += "\\{";
            break;
        case u'}':
            out += "\\}";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        case u'\n':
        case u'\r':
            out += "\\par\n";
            break;
        default:
            if (u >= 0x20 && u < 0x7F) {
                out += char(u);
            } else {
                // \uN takes a signed 16-bit number; "?" is the fallback for
                // readers without Unicode.
                out += "\\u" + number(qint16(u)) + '?';
            }
        }
    }
}

void appendFontName(QByteArray &out, const QString &family)
{
    QByteArray escaped;
    appendEscaped(escaped, family);
    // A semicolon ends the entry; the name cannot hold one.
    escaped.replace(';', "");
    out += escaped;
}

} // namespace

QByteArray rtfFromText(const QString &text, const std::vector<Run> &runs)
{
    std::vector<Run> pieces;
    qsizetype covered = 0;
    for (const Run &run : runs) {
        if (covered >= text.size())
            break;
        const qsizetype length = std::min(run.length, text.size() - covered);
        if (length <= 0)
            continue;
        pieces.push_back({length, run.font, run.background});
        covered += length;
    }
    if (covered < text.size())
        pieces.push_back({text.size() - covered, runs.empty() ? QFont() : runs.back().font,
                          runs.empty() ? QColor() : runs.back().background});

    QList<FontEntry> fonts;
    QList<QRgb> colours;
    std::vector<std::pair<qsizetype, qsizetype>> indexes; // font, colour (0 = none)
    for (const Run &piece : pieces) {
        const FontEntry entry = fontEntry(piece.font);
        qsizetype font = fonts.indexOf(entry);
        if (font < 0) {
            font = fonts.size();
            fonts.append(entry);
        }
        qsizetype colour = 0;
        if (piece.background.isValid()) {
            const QRgb rgb = piece.background.rgb();
            colour = colours.indexOf(rgb);
            if (colour < 0) {
                colour = colours.size();
                colours.append(rgb);
            }
            ++colour;
        }
        indexes.emplace_back(font, colour);
    }
    if (fonts.isEmpty())
        fonts.append(fontEntry(QFont()));

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += "\\f" + number(i) + (fonts.at(i).fixedPitch ? "\\fmodern" : "\\fnil") + "\\fcharset0 ";
        appendFontName(out, fonts.at(i).family);
        out += ';';
    }
    out += "}\n{\\colortbl;";
    for (const QRgb rgb : std::as_const(colours))
        out += "\\red" + number(qRed(rgb)) + "\\green" + number(qGreen(rgb)) + "\\blue" + number(qBlue(rgb)) + ';';
    out += "}\n";

    qsizetype position = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Run &piece = pieces[i];
        const auto [font, colour] = indexes[i];
        const qreal points = piece.font.pointSizeF() > 0 ? piece.font.pointSizeF() : 12.0;
        // \cb is the background that most readers show; \chcbpat is the one
        // that Word reads. Both name the same colour-table entry.
        out += "{\\f" + number(font) + "\\fs" + number(std::lround(points * 2));
        if (piece.font.bold())
            out += "\\b";
        if (piece.font.italic())
            out += "\\i";
        if (colour > 0)
            out += "\\cb" + number(colour) + "\\chcbpat" + number(colour);
        out += ' ';
        appendEscaped(out, QStringView(text).mid(position, piece.length));
        out += "}";
        position += piece.length;
    }
    out += "}\n";
    return out;
}

} // namespace RtfWriter
