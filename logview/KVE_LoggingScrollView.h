// SPDX-License-Identifier: MIT
#pragma once

#include "KeyedArchive.h"
#include "LogSavePanel.h"
#include "LogTextView.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class LogButton;
class QAbstractButton;
class QComboBox;
class QScrollBar;

// The scrolling, read-only activity log: a text view (the document view) with
// a vertical scroller and three small buttons beside it (split, clear, save).
// Entries are appended to the text view's store only, each as one run with the
// log font and, when a highlight rule picks one, a background colour.
//
// Logging may be requested from any thread; everything else is GUI-thread only.
class KVE_LoggingScrollView : public QWidget
{
    Q_OBJECT

public:
    explicit KVE_LoggingScrollView(QWidget *parent = nullptr);
    ~KVE_LoggingScrollView() override;

    // --- Logging ------------------------------------------------------------

    // Queues the entry and returns at once: it is added later on the GUI
    // thread (threaded mode: handed over by a worker thread of its own), in
    // request order, stamped when it is added if withDateStamp. A null entry
    // adds nothing; an empty one adds a line feed. Queued entries are added
    // in slices of a few milliseconds, each slice drawn at its end, so that a
    // burst from another thread never stops the window.
    void logEntry(const QString &entry, bool withDateStamp);
    // The same for a line that reports a failure: it gets highlightErrorColor()
    // whatever words it holds (a failure told in words of its own, or in
    // another language, looks like the entries the error keys pick).
    void logErrorEntry(const QString &entry, bool withDateStamp);
    // Logs the value's text with the stamp choice defaultLogEntryIncludesDateStamp().
    // Strings and values convertible to text log that text; lists and maps
    // log a description; an invalid value adds nothing.
    void logEntry(const QVariant &entry);
    // The append itself, on the GUI thread: record is {text, stamp flag}.
    // Only the dispatch calls it.
    void logEntryThreaded(const QVariantList &record);
    // Adds every entry still queued at once, in one go (at quit, when the
    // event loop will not run again).
    void addPendingEntries();

    void scrollToBeginning();
    void scrollToEnd();

    // Class-wide switches, set before the first entry and not while entries
    // are pending. Both start off, as the application runs.
    static void setThreaded(bool threaded);
    static bool isThreaded();
    static void setUseGlobalLock(bool useGlobalLock);
    static bool usesGlobalLock();
    // The redraw right after each append; on unless switched off, which only
    // measurements of the append itself do.
    static void setRepaintsEachEntry(bool repaints);
    // The standard-error copy of each entry; likewise on unless a measurement
    // of the log's own work switches it off.
    static void setMirrorsEachEntry(bool mirrors);

    // The default colours; each call returns a new value.
    static QColor defaultHighlight1Color();
    static QColor defaultHighlight1ErrorColor();
    static QColor defaultHighlight2Color();
    static QColor defaultHighlight2ErrorColor();
    static QColor defaultErrorColor();

    // The clock that stamps entries (the current local time unless replaced:
    // a seam for tests). An empty function restores the real clock.
    static void setStampClock(std::function<QDateTime()> clock);
    // The stamp of a moment: "yyyy-MM-dd HH:mm:ss.SSS" in local time.
    static QString stampForDate(const QDateTime &date);

    // The entry as the append builds it: line end, optional stamp, unescaping;
    // then, when longer than maximumEntryLength UTF-16 units, cut after that
    // many (a surrogate pair is kept whole) and ended with "\u2026\n". What is
    // shown, highlighted, saved and mirrored to standard error is this text.
    static QString entryText(const QString &text, bool withDateStamp);
    static constexpr qsizetype maximumEntryLength = 65536;
    // The background the highlight rule picks for a built entry (invalid: none).
    QColor highlightColorForEntry(const QString &entry) const;

    // --- Properties -----------------------------------------------------------

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    // The view's identifier is its objectName.
    QString identifier() const { return objectName(); }
    void setIdentifier(const QString &identifier) { setObjectName(identifier); }

    QFont logFont() const { return m_logFont; }
    void setLogFont(const QFont &font) { m_logFont = font; }
    bool defaultLogEntryIncludesDateStamp() const { return m_defaultLogEntryIncludesDateStamp; }
    void setDefaultLogEntryIncludesDateStamp(bool stamp) { m_defaultLogEntryIncludesDateStamp = stamp; }
    bool isMirror() const { return m_isMirror; }
    void setIsMirror(bool mirror) { m_isMirror = mirror; }

    // Null key: no key. Invalid colour: no colour.
    QString highlight1Key() const { return m_highlight1Key; }
    void setHighlight1Key(const QString &key) { m_highlight1Key = key; }
    QColor highlight1Color() const { return m_highlight1Color; }
    void setHighlight1Color(const QColor &color) { m_highlight1Color = color; }
    QStringList highlight1ErrorKeys() const { return m_highlight1ErrorKeys; }
    void setHighlight1ErrorKeys(const QStringList &keys) { m_highlight1ErrorKeys = keys; }
    QColor highlight1ErrorColor() const { return m_highlight1ErrorColor; }
    void setHighlight1ErrorColor(const QColor &color) { m_highlight1ErrorColor = color; }
    QString highlight2Key() const { return m_highlight2Key; }
    void setHighlight2Key(const QString &key) { m_highlight2Key = key; }
    QColor highlight2Color() const { return m_highlight2Color; }
    void setHighlight2Color(const QColor &color) { m_highlight2Color = color; }
    QStringList highlight2ErrorKeys() const { return m_highlight2ErrorKeys; }
    void setHighlight2ErrorKeys(const QStringList &keys) { m_highlight2ErrorKeys = keys; }
    QColor highlight2ErrorColor() const { return m_highlight2ErrorColor; }
    void setHighlight2ErrorColor(const QColor &color) { m_highlight2ErrorColor = color; }
    QStringList highlightErrorKeys() const { return m_highlightErrorKeys; }
    void setHighlightErrorKeys(const QStringList &keys) { m_highlightErrorKeys = keys; }
    QColor highlightErrorColor() const { return m_highlightErrorColor; }
    void setHighlightErrorColor(const QColor &color) { m_highlightErrorColor = color; }

    LogTextView *textView() const { return m_textView; }
    QAbstractButton *splitButton() const;
    QAbstractButton *clearButton() const;
    QAbstractButton *saveButton() const;
    QScrollBar *verticalScroller() const { return m_verticalScroller; }

    bool hasVerticalScroller() const { return m_hasVerticalScroller; }
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const { return false; }

    // True when an image "button_Log_Clear" is in the resources; set anew by
    // every construction, before the buttons are made.
    static bool hasButtonImages();

    // --- Construction and layout ----------------------------------------------

    void makeTextView();
    void makeSplitButton();
    void makeClearButton();
    void makeSaveButton();
    // Lays out the text view and the scroller, then places the buttons along
    // the scroller (split above it, save and clear below).
    void tile();

    // --- Archiving --------------------------------------------------------------

    // Registers the keyed-archive codecs for QColor ("NSColor") and QFont
    // ("NSFont"). Idempotent; the archiving functions below call it.
    static void registerArchiveCodecs();
    // The view as an archived object of class "KVE_LoggingScrollView": the
    // frame, then the log view's own keys.
    KeyedArchive::Object encodeWithCoder() const;
    // A new view from an archived object; nullptr when it is not one.
    static KVE_LoggingScrollView *initWithCoder(const KeyedArchive::Object &coder, QWidget *parent = nullptr);
    QByteArray archivedData() const;
    // Throws KeyedArchive::Error for data that is no keyed archive.
    static KVE_LoggingScrollView *fromArchivedData(const QByteArray &data, QWidget *parent = nullptr);

    // --- Clearing, saving, splitting -----------------------------------------------

    // The save panel's starting directory; none here.
    virtual std::optional<QString> lastDirectory() const;
    // The save panel while it is open (nullptr otherwise).
    LogSavePanel *savePanel() const;
    // The window-modal alert telling of a failed save, while it is open
    // (nullptr otherwise). It is opened without waiting, so that a caller
    // (a test) can look at it and close it.
    QMessageBox *saveFailureAlert() const { return m_saveFailureAlert; }

    static constexpr int formatPopUpTag = 1001;

    // --- Finding -------------------------------------------------------------------

    enum class FindResult { NotFound, Found, FoundAfterWrapping };
    // Looks for text literally, case ignored unless caseSensitive: forwards
    // from the end of the selection, or backwards from its start, wrapping
    // around at the log's ends. A match becomes the selection and is scrolled
    // into view; otherwise the selection stays. An empty text is never found.
    FindResult findString(const QString &text, bool caseSensitive, bool backwards);

    // A clear can be undone until the next entry arrives or a minute passes
    // (LogTextStore::clearRestorably()); of a split log, from either pane.
    bool canUndoClear() const;
    // Brings the cleared log back and shows its end; false when it is gone.
    bool undoClear();

public Q_SLOTS:
    void clear(QObject *sender = nullptr);
    void deleteAction(QObject *sender = nullptr);
    void save(QObject *sender = nullptr);
    void saveDocument(QObject *sender = nullptr);
    void selectFileFormat(QComboBox *sender);
    void split(QObject *sender = nullptr);
    // The selection as plain text to the clipboard; all of the log selected.
    void copy(QObject *sender = nullptr);
    void selectAll(QObject *sender = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A new font resizes the scroller and the buttons with it.
    void changeEvent(QEvent *event) override;

private:
    void commonInit();
    void fitButtonsToFont();
    void drainPendingEntries(qint64 sliceNanoseconds);
    void appendRecord(const QVariantList &record, bool redraw);
    void appendBuiltEntry(const QString &entry, bool threaded, bool redraw, bool isError = false);
    void queueRecord(const QVariantList &record);
    void finishSave(LogSavePanel *panel, int result);
    void showSaveFailure(const QString &path, const QString &reason);
    void connectScrollers();

    bool m_defaultLogEntryIncludesDateStamp = true;
    bool m_isMirror = false;
    bool m_hasVerticalScroller = true;
    qint64 m_tag = 0;
    QFont m_logFont;
    QString m_highlight1Key;
    QColor m_highlight1Color;
    QStringList m_highlight1ErrorKeys;
    QColor m_highlight1ErrorColor;
    QString m_highlight2Key;
    QColor m_highlight2Color;
    QStringList m_highlight2ErrorKeys;
    QColor m_highlight2ErrorColor;
    QStringList m_highlightErrorKeys;
    QColor m_highlightErrorColor;
    LogButton *m_splitButton = nullptr;
    LogButton *m_clearButton = nullptr;
    LogButton *m_saveButton = nullptr;
    LogTextView *m_textView = nullptr;
    QScrollBar *m_verticalScroller = nullptr;
    QPointer<LogSavePanel> m_savePanel;
    std::mutex m_pendingMutex;
    std::deque<QVariantList> m_pendingRecords;
    bool m_drainPosted = false;
    QPointer<QMessageBox> m_saveFailureAlert;
};
