// SPDX-License-Identifier: MIT
#include "RtfWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>

namespace RtfWriter {

namespace {

    constexpr qsizetype flushBytes = 1024 * 1024;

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
            return { info.family(), info.fixedPitch() };
        }
        return { font.family(), font.fixedPitch() || font.styleHint() == QFont::Monospace };
    }

    template <typename Char> void appendEscaped(QByteArray &out, const Char *text, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const auto u = char16_t(static_cast<std::make_unsigned_t<Char>>(text[i]));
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
        appendEscaped(escaped, family.utf16(), family.size());
        // A semicolon ends the entry; the name cannot hold one.
        escaped.replace(';', "");
        out += escaped;
    }

} // namespace

Stream::Stream(QIODevice &out, const QList<QFont> &fonts, const QList<QColor> &backgrounds)
    : m_out(out)
    , m_fonts(fonts)
{
    QList<FontEntry> fontTable;
    QList<QRgb> colourTable;
    for (qsizetype look = 0; look < fonts.size(); ++look) {
        const FontEntry entry = fontEntry(fonts.at(look));
        qsizetype font = fontTable.indexOf(entry);
        if (font < 0) {
            font = fontTable.size();
            fontTable.append(entry);
        }
        qsizetype colour = 0;
        const QColor background = backgrounds.value(look);
        if (background.isValid()) {
            const QRgb rgb = background.rgb();
            colour = colourTable.indexOf(rgb);
            if (colour < 0) {
                colour = colourTable.size();
                colourTable.append(rgb);
            }
            ++colour;
        }
        m_indexes.append({ font, colour });
    }
    if (fontTable.isEmpty())
        fontTable.append(fontEntry(QFont()));

    m_buffer = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (qsizetype i = 0; i < fontTable.size(); ++i) {
        m_buffer += "\\f" + number(i) + (fontTable.at(i).fixedPitch ? "\\fmodern" : "\\fnil") + "\\fcharset0 ";
        appendFontName(m_buffer, fontTable.at(i).family);
        m_buffer += ';';
    }
    m_buffer += "}\n{\\colortbl;";
    for (const QRgb rgb : std::as_const(colourTable))
        m_buffer += "\\red" + number(qRed(rgb)) + "\\green" + number(qGreen(rgb)) + "\\blue" + number(qBlue(rgb)) + ';';
    m_buffer += "}\n";
}

void Stream::beginRun(qsizetype look)
{
    const QFont &font = m_fonts.at(look);
    const auto [fontIndex, colour] = m_indexes.at(look);
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    // \cb is the background that most readers show; \chcbpat is the one
    // that Word reads. Both name the same colour-table entry.
    m_buffer += "{\\f" + number(fontIndex) + "\\fs" + number(std::lround(points * 2));
    if (font.bold())
        m_buffer += "\\b";
    if (font.italic())
        m_buffer += "\\i";
    if (colour > 0)
        m_buffer += "\\cb" + number(colour) + "\\chcbpat" + number(colour);
    m_buffer += ' ';
}

void Stream::text(QStringView text)
{
    appendEscaped(m_buffer, text.utf16(), text.size());
    flushIfFull();
}

void Stream::text(QLatin1StringView text)
{
    appendEscaped(m_buffer, text.data(), text.size());
    flushIfFull();
}

void Stream::endRun()
{
    m_buffer += '}';
}

void Stream::flushIfFull()
{
    if (m_buffer.size() < flushBytes)
        return;
    if (!m_failed && m_out.write(m_buffer) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
}

bool Stream::finish()
{
    m_buffer += "}\n";
    if (!m_failed && m_out.write(m_buffer) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

QByteArray rtfFromText(const QString &text, const std::vector<LogTextRun> &runs)
{
    // Runs past the text are cut; text past the runs keeps the last look.
    std::vector<LogTextRun> pieces;
    qsizetype covered = 0;
    for (const LogTextRun &run : runs) {
        if (covered >= text.size())
            break;
        const qsizetype length = std::min(run.length, text.size() - covered);
        if (length <= 0)
            continue;
        pieces.push_back({ length, run.font, run.background });
        covered += length;
    }
    if (covered < text.size())
        pieces.push_back({ text.size() - covered, runs.empty() ? QFont() : runs.back().font,
            runs.empty() ? QColor() : runs.back().background });

    // Each piece its own look, in order: the tables come out in first use.
    QList<QFont> fonts;
    QList<QColor> backgrounds;
    for (const LogTextRun &piece : pieces) {
        fonts.append(piece.font);
        backgrounds.append(piece.background);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    Stream stream(buffer, fonts, backgrounds);
    qsizetype position = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        stream.beginRun(qsizetype(i));
        stream.text(QStringView(text).mid(position, pieces[i].length));
        stream.endRun();
        position += pieces[i].length;
    }
    stream.finish();
    return out;
}

} // namespace RtfWriter
