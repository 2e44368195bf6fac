// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextRun.h"

#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A range of UTF-16 positions in a text.
struct LogTextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const LogTextRange &, const LogTextRange &) = default;
};

// A piece of the log's text as the store holds it: Latin-1 or UTF-16 units.
struct LogTextPiece
{
    qsizetype position = 0; // of the first unit in the log
    const char *latin1 = nullptr;
    const char16_t *utf16 = nullptr;
    qsizetype size = 0;

    bool isLatin1() const { return latin1 != nullptr; }
    QLatin1StringView latin1View() const { return QLatin1StringView(latin1, size); }
    QStringView utf16View() const { return QStringView(utf16, size); }
    void appendTo(QString &out) const
    {
        if (latin1)
            out.append(latin1View());
        else
            out.append(utf16View());
    }
};

// The activity log's text: one compact, append-only store of entries. The
// text sits in chunks of whole entries, each chunk in Latin-1 (one byte a
// unit: almost every entry) or, when an entry needs more, in UTF-16; an index
// of entry starts per chunk, and the attributes (font, background) as runs
// over entries. Positions and lengths count UTF-16 units, as QString does;
// every character reads back as it was appended. GUI thread only.
class LogTextStore : public QObject
{
    Q_OBJECT

public:
    explicit LogTextStore(QObject *parent = nullptr);
    ~LogTextStore() override;

    qsizetype length() const { return m_length; }
    qsizetype entryCount() const { return m_entryCount; }
    // UTF-16 position of the entry's first unit; length() for entryCount().
    qsizetype entryStart(qsizetype entry) const;
    qsizetype entryLength(qsizetype entry) const { return entryStart(entry + 1) - entryStart(entry); }
    // The entry holding position; the last entry for length(); -1 when empty.
    qsizetype entryAt(qsizetype position) const;
    QString entryText(qsizetype entry) const;
    // The text of a range (clamped to the log).
    QString text(qsizetype position, qsizetype length) const;
    // The whole log: the characters of a saved TXT file.
    QString string() const;
    // Hands the range's text to visit piece by piece, in order (a piece never
    // spans two chunks); stops early when visit returns false.
    void forEachPiece(
        qsizetype position, qsizetype length, const std::function<bool(const LogTextPiece &)> &visit) const;

    // The look of an entry, as it was appended. Looks are numbered from 0 in
    // the order they first came; entries of one look share it.
    const QFont &entryFont(qsizetype entry) const;
    const QColor &entryBackground(qsizetype entry) const;
    qsizetype entryLook(qsizetype entry) const;
    qsizetype lookCount() const { return qsizetype(m_looks.size()); }
    const QFont &lookFont(qsizetype look) const { return m_looks[size_t(look)].font; }
    const QColor &lookBackground(qsizetype look) const { return m_looks[size_t(look)].background; }
    // Hands each attribute run to visit in order: its position, its length
    // and its look (neighbouring runs differ); stops when visit returns false.
    void forEachRun(const std::function<bool(qsizetype position, qsizetype length, qsizetype look)> &visit) const;
    // The attribute runs over string(), neighbours with the same look merged.
    std::vector<LogTextRun> runs() const;

    enum FindFlag {
        FindBackward = 0x1,
    };
    Q_DECLARE_FLAGS(FindFlags, FindFlag)

    // The first match of needle starting at or after from and before bound
    // (FindBackward: the last match starting at or before from and at or
    // after bound), or -1. Without a bound, up to the log's end (or start).
    // Literal, compared as QString does with cs. Matches may span entries.
    qsizetype find(const QString &needle, qsizetype from, Qt::CaseSensitivity cs, FindFlags flags = {},
        std::optional<qsizetype> bound = std::nullopt) const;

    // Appends text as one entry, with one font and background; text already
    // there is not touched. Empty text adds nothing.
    void appendAttributedString(const QString &text, const QFont &font, const QColor &background);
    // Replaces the whole text by plain text in the default font.
    void setString(const QString &text);
    void clear();

    // Empties the log but keeps what it held (moved aside, not copied) so that
    // restoreCleared() can bring it back: until the next append, another
    // clear, setString(), discardCleared(), or keepClearedMs passing. A log
    // that is empty already keeps what an earlier clear kept.
    void clearRestorably();
    bool canRestoreCleared() const { return m_cleared != nullptr; }
    // Brings the cleared entries back into the empty log, with their looks
    // (announced as entries appended from 0); false when nothing is kept.
    bool restoreCleared();
    void discardCleared();
    static constexpr int keepClearedMs = 60'000;
    // For tests: how long a cleared text is kept.
    void setKeepClearedInterval(int milliseconds);

Q_SIGNALS:
    // After an entry was appended (first is its index).
    void entriesAppended(qsizetype first, qsizetype count);
    // After the log was emptied (before a setString() text is appended).
    void cleared();
    // canRestoreCleared() changed.
    void restorableChanged(bool restorable);

private:
    struct Chunk;
    struct Look
    {
        QFont font;
        QColor background;
    };
    struct LookRun
    {
        qsizetype firstEntry;
        quint32 look;
    };

    Chunk &chunkForAppend(qsizetype units, bool latin1);
    qsizetype chunkOfEntry(qsizetype entry) const;
    qsizetype chunkOfPosition(qsizetype position) const;
    qsizetype findForwards(const QString &needle, qsizetype from, qsizetype bound, Qt::CaseSensitivity cs) const;
    qsizetype findBackwards(const QString &needle, qsizetype from, qsizetype bound, Qt::CaseSensitivity cs) const;

    // Everything the text is made of: what a restorable clear moves aside.
    struct Contents
    {
        std::vector<std::unique_ptr<Chunk>> chunks;
        std::vector<Look> looks;
        std::vector<LookRun> runs;
        qsizetype length = 0;
        qsizetype entryCount = 0;
    };

    void emptyContents(bool keep);

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<Look> m_looks;
    std::vector<LookRun> m_runs;
    qsizetype m_length = 0;
    qsizetype m_entryCount = 0;
    std::unique_ptr<Contents> m_cleared;
    QTimer *m_clearedExpiry = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LogTextStore::FindFlags)
