// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollView.h"

#include "KVE_LoggingScrollViewNSStringAdditions.h"
#include "KVE_SplitViewController.h"
#include "LogButton.h"
#include "LogViewText_p.h"
#include "SystemLog.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace KVE_LoggingScrollViewNSStringAdditions;

namespace {

// The width of the view layer's small scroller, from which the buttons' sizes
// follow, at the usual font sizes; a larger font makes it (and so the
// buttons) wider in step, so that they stay easy to hit and to read.
constexpr int smallScrollerWidth = 11;
constexpr int splitButtonHeight = 8;

int scrollerWidthFor(const QFont &font)
{
    return std::max(smallScrollerWidth, qRound(QFontMetricsF(font).height() * 0.7));
}
// The bezel border.
constexpr int borderWidth = 1;

const QString stampPattern = u"yyyy-MM-dd HH:mm:ss.zzz"_s;
const QStringList defaultErrorKeys{u"error"_s, u"failure"_s};

const QString clearImageName = u":/images/button_Log_Clear.png"_s;
const QString clearPressedImageName = u":/images/button_Log_Clear_p.png"_s;
const QString saveImageName = u":/images/button_Log_Save.png"_s;
const QString savePressedImageName = u":/images/button_Log_Save_p.png"_s;

constexpr char clearToolTip[] = "Clear Log";
constexpr char saveToolTip[] = "Save Log...";
constexpr char saveName[] = "Save Log";

std::atomic<bool> threadedSwitch{false};
std::atomic<bool> lockSwitch{false};
std::atomic<bool> buttonImageFlag{false};
std::atomic<bool> repaintSwitch{true};
std::atomic<bool> mirrorSwitch{true};

// The shown scroller follows the text view's at most this often.
constexpr int scrollerFollowMilliseconds = 30;

// A burst of queued entries is appended in slices of about this long (and
// drawn once per slice), the window's other events handled in between.
constexpr qint64 drainSliceNanoseconds = 8'000'000;

// One lock for all views. A function-local static is made once even when
// several workers ask at the same time, and is never discarded while held.
std::mutex &globalLock()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex &clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QDateTime()> &stampClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The stamp of the current moment. Asking the C library for the local time
// reads the time-zone file's state each time; a UTC offset holds for a whole
// minute, so the date and time up to the minute are made once a minute (per
// thread) and the seconds added.
QString currentStamp()
{
    {
        std::lock_guard lock(clockMutex());
        if (stampClock())
            return KVE_LoggingScrollView::stampForDate(stampClock()());
    }
    struct Minute
    {
        qint64 number = std::numeric_limits<qint64>::min();
        QString prefix; // "yyyy-MM-dd HH:mm:"
    };
    thread_local Minute minute;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 number = msecs >= 0 ? msecs / 60000 : (msecs - 59999) / 60000;
    if (number != minute.number) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(number * 60000, Qt::LocalTime);
        // An offset of odd seconds (old local mean times) cannot take the shortcut.
        if (start.time().second() != 0 || start.time().msec() != 0)
            return KVE_LoggingScrollView::stampForDate(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime));
        minute = {number, KVE_LoggingScrollView::stampForDate(start).left(17)};
    }
    const auto inMinute = int(msecs - number * 60000);
    const int seconds = inMinute / 1000;
    const int millis = inMinute % 1000;
    QString stamp = minute.prefix;
    stamp.reserve(23);
    stamp.append(QChar(u'0' + seconds / 10)).append(QChar(u'0' + seconds % 10)).append(u'.');
    stamp.append(QChar(u'0' + millis / 100)).append(QChar(u'0' + millis / 10 % 10)).append(QChar(u'0' + millis % 10));
    return stamp;
}

QString toolTipText(const char *key)
{
    return LogViewText::lookup(UiText::ui, key);
}

bool containsAny(const KVE_LSV_PreparedString &entry, const QStringList &keys)
{
    return std::any_of(keys.cbegin(), keys.cend(), [&entry](const QString &key) { return entry.containsString(key); });
}

// What a built entry longer than the limit keeps: its first units, a surrogate
// pair never split, then the ellipsis and the line feed.
QString cutEntry(const QString &entry)
{
    constexpr qsizetype limit = KVE_LoggingScrollView::maximumEntryLength;
    if (entry.size() <= limit)
        return entry;
    qsizetype keep = limit;
    if (entry.at(keep - 1).isHighSurrogate() && entry.at(keep).isLowSurrogate())
        --keep;
    return entry.left(keep) + u"\u2026\n"_s;
}

QString describe(const QVariant &value);

QString describeList(const QVariantList &list)
{
    QString text = u"("_s;
    for (qsizetype i = 0; i < list.size(); ++i)
        text += (i ? u",\n    "_s : u"\n    "_s) + describe(list.at(i));
    return text + (list.isEmpty() ? u")"_s : u"\n)"_s);
}

QString describe(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return describeList(value.toList());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString text = u"{\n"_s;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += u"    "_s + it.key() + u" = "_s + describe(it.value()) + u";\n"_s;
        return text + u"}"_s;
    }
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}

} // namespace

// --- Construction ------------------------------------------------------------

KVE_LoggingScrollView::KVE_LoggingScrollView(QWidget *parent)
    : QWidget(parent)
{
    commonInit();
}

KVE_LoggingScrollView::~KVE_LoggingScrollView()
{
    // A mirror pane may show this view's store; it must stop before the store goes.
    KVE_SplitViewController::logViewWillBeDestroyed(this);
}

void KVE_LoggingScrollView::commonInit()
{
    m_tag = 0;
    m_defaultLogEntryIncludesDateStamp = true;
    setIdentifier(u""_s);
    buttonImageFlag = QFile::exists(clearImageName);

    QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixedFont.setPointSizeF(11);
    m_logFont = fixedFont;

    m_hasVerticalScroller = true;
    if (!m_verticalScroller) {
        m_verticalScroller = new QScrollBar(Qt::Vertical, this);
        m_verticalScroller->resize(scrollerWidthFor(font()), 100);
        m_verticalScroller->setFocusPolicy(Qt::NoFocus);
    }

    makeSplitButton();
    makeClearButton();
    makeSaveButton();
    makeTextView();
    connectScrollers();

    m_isMirror = false;
    m_highlight1Key = QString();
    m_highlight1Color = defaultHighlight1Color();
    m_highlight1ErrorKeys = defaultErrorKeys;
    m_highlight1ErrorColor = defaultHighlight1ErrorColor();
    m_highlight2Key = QString();
    m_highlight2Color = defaultHighlight2Color();
    m_highlight2ErrorKeys = defaultErrorKeys;
    m_highlight2ErrorColor = defaultHighlight2ErrorColor();
    m_highlightErrorKeys = defaultErrorKeys;
    m_highlightErrorColor = defaultErrorColor();
    tile();
}

void KVE_LoggingScrollView::makeTextView()
{
    if (m_textView)
        return;
    auto *textView = new LogTextView(this);
    textView->setGeometry(QRect(QPoint(borderWidth, borderWidth), size().shrunkBy(QMargins(1, 1, 1, 1) * borderWidth)));
    textView->setFrameShape(QFrame::NoFrame);
    textView->setFont(m_logFont);
    // The view's own scroller stands in for the text view's; long lines wrap.
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView = textView;
}

void KVE_LoggingScrollView::connectScrollers()
{
    QScrollBar *inner = m_textView->verticalScrollBar();
    QScrollBar *outer = m_verticalScroller;
    auto copying = std::make_shared<bool>(false);
    const auto copyRange = [inner, outer, copying] {
        *copying = true;
        outer->setRange(inner->minimum(), inner->maximum());
        outer->setPageStep(inner->pageStep());
        outer->setSingleStep(inner->singleStep());
        outer->setValue(inner->value());
        *copying = false;
    };
    // Every append moves the text view's (hidden) bar; drawing the shown one
    // each time would cost several times the append. It follows a moment
    // later, at most once per interval.
    auto *follow = new QTimer(this);
    follow->setSingleShot(true);
    follow->setInterval(scrollerFollowMilliseconds);
    connect(follow, &QTimer::timeout, outer, copyRange);
    const auto soon = [follow] {
        if (!follow->isActive())
            follow->start();
    };
    connect(inner, &QScrollBar::rangeChanged, follow, soon);
    connect(inner, &QScrollBar::valueChanged, follow, soon);
    connect(outer, &QScrollBar::valueChanged, inner, [inner, copying](int value) {
        // The user moved the shown bar; a copy only shows what inner has.
        if (!*copying)
            inner->setValue(value);
    });
    copyRange();
}

void KVE_LoggingScrollView::makeSplitButton()
{
    if (m_splitButton)
        return;
    const int scroller = m_verticalScroller ? m_verticalScroller->width() : 0;
    const int w = scroller - 1;
    const int h = std::max(splitButtonHeight, scroller * splitButtonHeight / smallScrollerWidth);
    auto *button = new LogButton(this);
    button->setObjectName(u"splitButton"_s);
    button->setGeometry(0, 0, w, h);
    QPixmap image(std::max(w, 1), h);
    image.fill(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    button->setImage(image);
    button->setText(u""_s);
    button->setBordered(false);
    button->setEnabled(true);
    button->setToolTip(toolTipText(LogViewText::splitToolTip));
    // What a screen reader says: its title is empty.
    button->setAccessibleName(button->toolTip());
    connect(button, &QAbstractButton::clicked, this, [this, button] { split(button); });
    m_splitButton = button;
}

namespace {

struct ButtonLook
{
    const QString &image;
    const QString &pressedImage;
    QString title;
    const char *toolTip;
    const char *accessibleName;
};

// The clear and save buttons: one procedure, two sets of values.
LogButton *makeCommandButton(QWidget *view, int scrollerWidth, const ButtonLook &look)
{
    const int a = scrollerWidth - 2;
    auto *button = new LogButton(view);
    button->setGeometry(0, 0, a, a + 2);
    // Recoloured where the palette would hide a grey image.
    button->setTintsImageInDarkPalettes(true);
    if (buttonImageFlag) {
        if (QFile::exists(look.image)) {
            button->setImage(QPixmap(look.image));
            button->setAlternateImage(QPixmap(look.pressedImage));
            button->setScalesImageProportionally(true);
        }
        button->setText(u""_s);
    } else {
        // The view layer's points are logical pixels; 11 points as Qt counts
        // them would not fit a button 9 pixels wide.
        QFont font = QApplication::font();
        font.setPixelSize(std::max(smallScrollerWidth, scrollerWidth));
        button->setFont(font);
        button->setText(look.title);
    }
    button->setBordered(true);
    button->setEnabled(true);
    button->setToolTip(toolTipText(look.toolTip));
    // A screen reader says what it does, not its letter.
    button->setAccessibleName(toolTipText(look.accessibleName));
    return button;
}

} // namespace

void KVE_LoggingScrollView::makeClearButton()
{
    if (m_clearButton)
        return;
    m_clearButton = makeCommandButton(this, m_verticalScroller ? m_verticalScroller->width() : 0,
        { clearImageName, clearPressedImageName, u"x"_s, clearToolTip, clearToolTip });
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { clear(m_clearButton); });
}

void KVE_LoggingScrollView::makeSaveButton()
{
    if (m_saveButton)
        return;
    m_saveButton = makeCommandButton(this, m_verticalScroller ? m_verticalScroller->width() : 0,
        { saveImageName, savePressedImageName, u"s"_s, saveToolTip, saveName });
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { save(m_saveButton); });
}

QAbstractButton *KVE_LoggingScrollView::splitButton() const
{
    return m_splitButton;
}

QAbstractButton *KVE_LoggingScrollView::clearButton() const
{
    return m_clearButton;
}

QAbstractButton *KVE_LoggingScrollView::saveButton() const
{
    return m_saveButton;
}

bool KVE_LoggingScrollView::hasButtonImages()
{
    return buttonImageFlag;
}

// --- Layout --------------------------------------------------------------------

void KVE_LoggingScrollView::setHasVerticalScroller(bool has)
{
    m_hasVerticalScroller = has;
    tile();
}

void KVE_LoggingScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    tile();
}

void KVE_LoggingScrollView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitButtonsToFont();
}

void KVE_LoggingScrollView::fitButtonsToFont()
{
    if (!m_verticalScroller || !m_splitButton || !m_clearButton || !m_saveButton)
        return;
    const int scroller = scrollerWidthFor(font());
    if (scroller == m_verticalScroller->width())
        return;
    m_verticalScroller->resize(scroller, m_verticalScroller->height());
    m_splitButton->resize(scroller - 1, std::max(splitButtonHeight, scroller * splitButtonHeight / smallScrollerWidth));
    for (LogButton *button : { m_clearButton, m_saveButton }) {
        button->resize(scroller - 2, scroller);
        if (!button->text().isEmpty()) {
            QFont letters = button->font();
            letters.setPixelSize(scroller);
            button->setFont(letters);
        }
    }
    tile();
}

void KVE_LoggingScrollView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void KVE_LoggingScrollView::tile()
{
    if (!m_textView || !m_verticalScroller)
        return;
    // The scroll view's own layout: the border, the scroller along the right
    // edge, the text view in the rest.
    const QRect content = rect().marginsRemoved(QMargins(1, 1, 1, 1) * borderWidth);
    if (!m_hasVerticalScroller) {
        m_verticalScroller->hide();
        m_textView->setGeometry(content);
        return;
    }
    const int scrollerWidth = m_verticalScroller->width();
    const QRect v(content.right() + 1 - scrollerWidth, content.top(), scrollerWidth, content.height());
    m_verticalScroller->setGeometry(v);
    m_verticalScroller->show();
    m_textView->setGeometry(content.adjusted(0, 0, -scrollerWidth, 0));
    if (!m_splitButton || !m_clearButton || !m_saveButton)
        return;

    const int w = width();
    const QSize c = m_clearButton->size();
    const QSize s = m_saveButton->size();
    const QSize p = m_splitButton->size();
    const int h = v.height() - c.height() - s.height() + 3;
    m_clearButton->move(w - c.width(), h + s.height());
    m_saveButton->move(w - s.width(), h + 3);
    m_splitButton->move(w - p.width() + 1, v.y() - 1);
    m_verticalScroller->setGeometry(v.x(), v.y() + p.height() - 1, v.width(), h - p.height() + 4);
    // Later siblings draw on top: the buttons over the scroller's ends.
    m_splitButton->raise();
    m_saveButton->raise();
    m_clearButton->raise();
}

// --- Logging ---------------------------------------------------------------------

void KVE_LoggingScrollView::logEntry(const QVariant &entry)
{
    if (!entry.isValid())
        return;
    logEntry(describe(entry), m_defaultLogEntryIncludesDateStamp);
}

void KVE_LoggingScrollView::logEntry(const QString &entry, bool withDateStamp)
{
    if (entry.isNull())
        return;
    queueRecord({ entry, withDateStamp });
}

void KVE_LoggingScrollView::logErrorEntry(const QString &entry, bool withDateStamp)
{
    if (entry.isNull())
        return;
    queueRecord({ entry, withDateStamp, true });
}

void KVE_LoggingScrollView::queueRecord(const QVariantList &record)
{
    if (!threadedSwitch) {
        // Queued even on the GUI thread: the entry never shows before this
        // returns. One queue, drained in slices, keeps the request order and
        // lets the window answer during a burst.
        std::lock_guard lock(m_pendingMutex);
        m_pendingRecords.push_back(record);
        if (!m_drainPosted) {
            m_drainPosted = true;
            QMetaObject::invokeMethod(this, [this] { drainPendingEntries(drainSliceNanoseconds); }, Qt::QueuedConnection);
        }
        return;
    }
    // Threaded mode: a worker of its own per entry. The view layer is not
    // thread-safe, so the worker takes the class-wide lock (when asked for)
    // and hands the append to the GUI thread, holding the lock until it is
    // done; entries of different workers may still arrive in any order.
    QPointer<KVE_LoggingScrollView> self(this);
    std::thread([self, record] {
        std::unique_lock lock(globalLock(), std::defer_lock);
        if (lockSwitch)
            lock.lock();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app, [self, record] { if (self) self->logEntryThreaded(record); }, Qt::BlockingQueuedConnection);
    }).detach();
}

void KVE_LoggingScrollView::addPendingEntries()
{
    drainPendingEntries(std::numeric_limits<qint64>::max());
}

void KVE_LoggingScrollView::drainPendingEntries(qint64 sliceNanoseconds)
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        QVariantList record;
        {
            std::lock_guard lock(m_pendingMutex);
            if (m_pendingRecords.empty()) {
                m_drainPosted = false;
                break;
            }
            if (slice.nsecsElapsed() >= sliceNanoseconds) {
                // The rest after the events that waited meanwhile.
                QMetaObject::invokeMethod(this, [this] { drainPendingEntries(drainSliceNanoseconds); }, Qt::QueuedConnection);
                break;
            }
            record = std::move(m_pendingRecords.front());
            m_pendingRecords.pop_front();
        }
        appendRecord(record, false);
    }
    // One redraw for the slice: its lines show before the next event is handled.
    if (repaintSwitch)
        m_textView->displayNow();
}

void KVE_LoggingScrollView::logEntryThreaded(const QVariantList &record)
{
    appendRecord(record, repaintSwitch);
}

void KVE_LoggingScrollView::appendRecord(const QVariantList &record, bool redraw)
{
    if (record.size() < 2)
        return;
    const QString text = record.at(0).toString();
    if (text.isNull())
        return;
    const bool threaded = threadedSwitch;
    // In threaded mode the worker already holds the lock, if any.
    std::unique_lock lock(globalLock(), std::defer_lock);
    if (lockSwitch && !threaded)
        lock.lock();
    appendBuiltEntry(entryText(text, record.at(1).toBool()), threaded, redraw, record.value(2).toBool());
}

void KVE_LoggingScrollView::appendBuiltEntry(const QString &entry, bool threaded, bool redraw, bool isError)
{
    const QColor background
        = isError && m_highlightErrorColor.isValid() ? m_highlightErrorColor : highlightColorForEntry(entry);
    // The end test comes before the entry is added: after it, the end is
    // further down than what is visible.
    const bool atEnd = !m_isMirror && m_textView->distanceToEnd() == 0;
    m_textView->textStorage()->appendAttributedString(entry, m_logFont, background);
    if (mirrorSwitch)
        SystemLog::write(entry.endsWith(u'\n') ? entry.chopped(1) : entry);
    if (atEnd && !threaded)
        scrollToEnd();
    // Only what changed is painted: the new lines, the rest of the view scrolled.
    if (redraw)
        m_textView->displayNow();
}

QString KVE_LoggingScrollView::entryText(const QString &text, bool withDateStamp)
{
    static const QStringList searches{u"\\r\""_s, u"\\t"_s, u"\\r"_s, u"\\n"_s};
    static const QStringList replacements{u"\""_s, u"\t"_s, u"\r"_s, u"\n"_s};
    // Unescaping turns at most three units into one, and only looks three
    // ahead: this much of a longer text builds the same first units, and
    // still more than the limit of them, so the rest would be cut anyway.
    constexpr qsizetype sourceLimit = 3 * maximumEntryLength + 8;
    const QStringView source = QStringView(text).left(sourceLimit);
    const bool lineEnd = source.endsWith(u'\n');
    QString entry;
    entry.reserve((withDateStamp ? 24 : 0) + source.size() + (lineEnd ? 0 : 1));
    if (withDateStamp)
        entry.append(currentStamp()).append(u' ');
    entry.append(source);
    if (!lineEnd)
        entry.append(u'\n');
    // Every pair starts with a backslash: most entries have none.
    if (source.contains(u'\\'))
        entry = KVE_LSV_snrBatch(entry, searches, replacements);
    return cutEntry(entry);
}

QColor KVE_LoggingScrollView::highlightColorForEntry(const QString &text) const
{
    const KVE_LSV_PreparedString entry(text, false);
    const auto keyColor = [&entry](const QStringList &errorKeys, const QColor &errorColor, const QColor &color) {
        if (errorColor.isValid() && containsAny(entry, errorKeys))
            return errorColor;
        return color;
    };
    if (entry.containsString(m_highlight1Key)) {
        const QColor color = keyColor(m_highlight1ErrorKeys, m_highlight1ErrorColor, m_highlight1Color);
        if (color.isValid())
            return color;
    } else if (entry.containsString(m_highlight2Key)) {
        const QColor color = keyColor(m_highlight2ErrorKeys, m_highlight2ErrorColor, m_highlight2Color);
        if (color.isValid())
            return color;
    }
    if (m_highlightErrorColor.isValid() && containsAny(entry, m_highlightErrorKeys))
        return m_highlightErrorColor;
    return QColor();
}

void KVE_LoggingScrollView::scrollToBeginning()
{
    m_textView->scrollRangeToVisible({0, 0});
}

void KVE_LoggingScrollView::scrollToEnd()
{
    m_textView->scrollRangeToVisible({m_textView->textStorage()->length(), 0});
}

// --- Class-wide state --------------------------------------------------------------

void KVE_LoggingScrollView::setThreaded(bool threaded)
{
    threadedSwitch = threaded;
}

bool KVE_LoggingScrollView::isThreaded()
{
    return threadedSwitch;
}

void KVE_LoggingScrollView::setUseGlobalLock(bool useGlobalLock)
{
    lockSwitch = useGlobalLock;
}

bool KVE_LoggingScrollView::usesGlobalLock()
{
    return lockSwitch;
}

void KVE_LoggingScrollView::setRepaintsEachEntry(bool repaints)
{
    repaintSwitch = repaints;
}

void KVE_LoggingScrollView::setMirrorsEachEntry(bool mirrors)
{
    mirrorSwitch = mirrors;
}

QColor KVE_LoggingScrollView::defaultHighlight1Color()
{
    return QColor::fromRgbF(0.831f, 0.871f, 0.906f, 1.0f);
}

QColor KVE_LoggingScrollView::defaultHighlight1ErrorColor()
{
    return QColor::fromRgbF(1.0f, 0.863f, 0.478f, 1.0f);
}

QColor KVE_LoggingScrollView::defaultHighlight2Color()
{
    return QColor::fromRgbF(0.647f, 0.714f, 0.796f, 1.0f);
}

QColor KVE_LoggingScrollView::defaultHighlight2ErrorColor()
{
    return QColor::fromRgbF(1.0f, 0.863f, 0.478f, 1.0f);
}

QColor KVE_LoggingScrollView::defaultErrorColor()
{
    return QColor::fromRgbF(0.941f, 0.627f, 0.627f, 1.0f);
}

void KVE_LoggingScrollView::setStampClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(clockMutex());
    stampClock() = std::move(clock);
}

QString KVE_LoggingScrollView::stampForDate(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    if (!day.isValid() || day.year() < 0 || day.year() > 9999) {
        // Qt 6 formats with the C locale: Gregorian calendar, ASCII digits.
        return local.toString(stampPattern);
    }
    // Every entry is stamped: digits by hand are several times faster than
    // the pattern formatter, and give the same text.
    QString stamp(23, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(stamp.data());
    const auto digits = [&out](int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            out[i] = char16_t(u'0' + value % 10);
        out += count;
    };
    const auto put = [&out](char16_t c) { *out++ = c; };
    digits(day.year(), 4);
    put(u'-');
    digits(day.month(), 2);
    put(u'-');
    digits(day.day(), 2);
    put(u' ');
    digits(time.hour(), 2);
    put(u':');
    digits(time.minute(), 2);
    put(u':');
    digits(time.second(), 2);
    put(u'.');
    digits(time.msec(), 3);
    return stamp;
}
