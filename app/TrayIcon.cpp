// SPDX-License-Identifier: MIT
#include "TrayIcon.h"

#include "DesktopNames.h"
#include "DesktopSettings.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "UiText.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString appNameKey = u"Corvane Skype Monitor"_s;
const QString onKey = u"Monitoring"_s;
const QString offKey = u"Not monitoring"_s;
const QString noSourceKey = u"Monitoring, but no call source is connected"_s;
const QString lastCallKey = u"Last call: %@ at %@"_s;
const QString oneMissedCallKey = u"1 missed call"_s;
const QString missedCallsKey = u"%@ missed calls"_s;
const QString showWindowKey = u"Show Window"_s;
const QString hideWindowKey = u"Hide Window"_s;
const QString startKey = u"Start"_s;
const QString stopKey = u"Stop"_s;
const QString preferencesKey = u"Preferences…"_s;
const QString quitKey = u"Quit"_s;

// How often a window hidden in the tray checks that the tray is still there.
constexpr int trayWatchIntervalMs = 2000;

// Read afresh on each call, so keepsRunning() has no cached copy of the setting to keep in step.
bool keepRunningInTray()
{
    return KVE_UserDefaults::readBoolDefault(QString::fromUtf16(DesktopSettings::keepRunningInTrayKey));
}

class SystemTrayBackend : public TrayBackend
{
public:
    SystemTrayBackend()
    {
        QObject::connect(
            &m_icon, &QSystemTrayIcon::activated, &m_icon, [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click counts; the other activation reasons are ignored. The
                // callback is tested first because calling an empty std::function throws.
                if (reason == QSystemTrayIcon::Trigger && activated)
                    activated();
            });
    }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setVisible(bool visible) override { m_icon.setVisible(visible); }
    void setIcon(const QIcon &icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString &toolTip) override
    {
        // Qt renders a tooltip that looks like markup as rich text; a caller's
        // name must show as it is.
        m_icon.setToolTip(Qt::mightBeRichText(toolTip) ? Qt::convertFromPlainText(toolTip) : toolTip);
    }
    void setContextMenu(QMenu *menu) override { m_icon.setContextMenu(menu); }

private:
    QSystemTrayIcon m_icon;
};

// The 32-bit format lets greyImage() treat a scan line as QRgb values. The aspect ratio is kept,
// so 64 by 64 is a limit: a 128 by 96 picture becomes 64 by 48.
QImage baseImage()
{
    const QString path = u":/icons/"_s + QString::fromUtf16(DesktopNames::applicationId) + u".png"_s;
    return QImage(path)
        .convertToFormat(QImage::Format_ARGB32)
        .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage greyImage(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Lighter grey, a little faded: clearly "off" beside the coloured icon.
            const int grey = 96 + qGray(line[x]) * 5 / 8;
            // Black gives 96 and white 96 + 255 * 5 / 8 = 255, so the grey stays in range, and an
            // alpha of 255 drops to 191. Multiplying before dividing matters, as 5 / 8 alone is 0
            // in integers.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 4);
        }
    }
    return image;
}

QImage markedImage(QImage image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = image.width();
    // Everything is a fraction of the width. The badge ends at 0.98 and half of its 0.04 outline
    // lies outside that, so on a square image it just reaches the edge at 1.00.
    const QRectF badge(size * 0.52, size * 0.52, size * 0.46, size * 0.46);
    painter.setPen(QPen(Qt::white, size * 0.04));
    painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
    painter.drawEllipse(badge);
    // An exclamation mark, drawn so that no font is needed.
    painter.setPen(QPen(Qt::white, size * 0.07, Qt::SolidLine, Qt::RoundCap));
    const qreal x = badge.center().x();
    painter.drawLine(QPointF(x, badge.top() + badge.height() * 0.24), QPointF(x, badge.top() + badge.height() * 0.58));
    // The round cap turns this single point into a round dot as wide as the stroke above it.
    painter.drawPoint(QPointF(x, badge.top() + badge.height() * 0.78));
    return image;
}

// The count of missed calls not seen yet, white on a red badge in the
// icon's upper right corner (the warning mark keeps the lower one).
QImage badgedImage(QImage image, qint64 count)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = image.width();
    const QRectF badge(size * 0.40, 0, size * 0.60, size * 0.60);
    painter.setPen(QPen(Qt::white, size * 0.04));
    painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setBold(true);
    const QString text = count > 99 ? u"99+"_s : QString::number(count);
    font.setPixelSize(int(size * (text.size() > 2 ? 0.24 : text.size() > 1 ? 0.32 : 0.40)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    return image;
}

} // namespace

std::unique_ptr<TrayBackend> makeSystemTrayBackend()
{
    // Platforms without a screen have no tray (and Qt's tray code warns there).
    const QString platform = QGuiApplication::platformName();
    // The platform name is known only once the application object exists, so call this after
    // creating it. TrayIcon accepts the null result and then reports no tray.
    if (platform == u"offscreen" || platform == u"minimal")
        return nullptr;
    return std::make_unique<SystemTrayBackend>();
}

TrayIcon::TrayIcon(std::unique_ptr<TrayBackend> backend, QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_mainWindow(mainWindow)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(u"trayMenu"_s);
    // This entry and the next start without text; update() fills it in, so both must exist before
    // the constructor calls it.
    m_windowAction = m_menu->addAction(QString(), this, &TrayIcon::toggleMainWindow);
    m_windowAction->setObjectName(u"trayWindowAction"_s);
    m_startStopAction = m_menu->addAction(QString(), this, &TrayIcon::startStopRequested);
    m_startStopAction->setObjectName(u"trayStartStopAction"_s);
    m_menu->addSeparator();
    QAction *preferences = m_menu->addAction(UiText::ui_(preferencesKey), this, &TrayIcon::preferencesRequested);
    preferences->setObjectName(u"trayPreferencesAction"_s);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(UiText::ui_(quitKey), this, &TrayIcon::quitRequested);
    quit->setObjectName(u"trayQuitAction"_s);
    // The label is worked out again as the menu opens, so it matches the window at that moment.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::updateWindowAction);

    m_watch = new QTimer(this);
    m_watch->setInterval(trayWatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &TrayIcon::checkAvailability);

    if (m_mainWindow)
        m_mainWindow->installEventFilter(this);
    connect(KVE_UserDefaultsController::shared(), &KVE_UserDefaultsController::valueChanged, this,
        [this](const QString &key) {
            if (key == QString::fromUtf16(DesktopSettings::keepRunningInTrayKey))
                updateQuitPolicy();
        });

    if (m_backend) {
        m_backend->activated = [this] { toggleMainWindow(); };
        m_backend->setContextMenu(m_menu.get());
        m_available = m_backend->isAvailable();
    }
    // The icon image and tooltip are set before the icon is made visible, since Qt warns about
    // showing a tray icon that has no image.
    update();
    if (m_backend)
        m_backend->setVisible(true);
}

// Without the explicit reset the menu would go first, because members are destroyed in reverse
// order of declaration. The window pointer is a QPointer and is null if the window was destroyed
// earlier.
TrayIcon::~TrayIcon()
{
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    // The backend's icon goes before the menu it shows.
    m_backend.reset();
}

void TrayIcon::setRunning(bool running)
{
    m_running = running;
    update();
}

void TrayIcon::setConnected(bool connected)
{
    m_connected = connected;
    update();
}

void TrayIcon::setUnseenMissedCount(qint64 count)
{
    m_unseenMissed = std::max<qint64>(0, count);
    update();
}

void TrayIcon::setLastCall(const QString &caller, const QDateTime &at)
{
    const QLocale locale;
    // A call from today shows only its time, any other its date as well. The finished text is
    // stored, so it is not formatted again on a later day.
    const QString when = at.date() == QDate::currentDate() ? locale.toString(at.time(), QLocale::ShortFormat)
                                                           : locale.toString(at, QLocale::ShortFormat);
    m_lastCall = UiText::fill(UiText::ui_(lastCallKey), { caller, when });
    update();
}

TrayIcon::State TrayIcon::stateFor(bool running, bool connected)
{
    // Being stopped wins over the connection: stateFor(false, true) is Off.
    if (!running)
        return State::Off;
    return connected ? State::On : State::NoSource;
}

QString TrayIcon::toolTipFor(State state, const QString &lastCall, qint64 unseenMissed)
{
    const QString &stateKey = state == State::On ? onKey : state == State::Off ? offKey : noSourceKey;
    QString text = UiText::ui_(appNameKey) + u'\n' + UiText::ui_(stateKey);
    if (unseenMissed == 1)
        text += u'\n' + UiText::ui_(oneMissedCallKey);
    else if (unseenMissed > 1)
        text += u'\n' + UiText::fill(UiText::ui_(missedCallsKey), { QString::number(unseenMissed) });
    if (!lastCall.isEmpty())
        text += u'\n' + lastCall;
    return text;
}

QIcon TrayIcon::iconFor(State state, qint64 unseenMissed)
{
    QImage image = baseImage();
    switch (state) {
    case State::Off:
        image = greyImage(image);
        break;
    case State::NoSource:
        image = markedImage(image);
        break;
    case State::On:
        break;
    }
    if (unseenMissed > 0)
        image = badgedImage(image, unseenMissed);
    return QIcon(QPixmap::fromImage(image));
}

QString TrayIcon::toolTip() const
{
    return toolTipFor(state(), m_lastCall, m_unseenMissed);
}

bool TrayIcon::keepsRunning() const
{
    // Without a tray this is false whatever the setting says. With one, a window hidden through
    // the tray keeps the monitor running even when the setting is off.
    return m_available && (m_hiddenToTray || keepRunningInTray());
}

void TrayIcon::showMainWindow()
{
    if (!m_mainWindow)
        return;
    m_hiddenToTray = false;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    // Needed besides the Show event: a minimized window already counts as visible to Qt, so show()
    // may send no such event.
    updateQuitPolicy();
}

void TrayIcon::hideMainWindow()
{
    if (!m_mainWindow)
        return;
    if (!m_available) {
        // Nowhere to come back from: minimise instead.
        m_mainWindow->showMinimized();
        return;
    }
    // The flag and the quit policy are set before hide(), so Qt already knows to keep running when
    // the window disappears. The window is still visible here, so the watch timer starts later,
    // from the Hide event.
    m_hiddenToTray = true;
    updateQuitPolicy();
    m_mainWindow->hide();
}

void TrayIcon::startMinimized()
{
    // A fresh look, as the tray may have come or gone since the constructor asked. For a window
    // never shown, hideMainWindow() starts the watch timer directly, because the window is already
    // invisible.
    checkAvailability();
    if (m_available && keepRunningInTray())
        hideMainWindow();
    else if (m_mainWindow)
        m_mainWindow->showMinimized();
}

void TrayIcon::toggleMainWindow()
{
    // A minimized window is still visible to Qt, so it is tested separately; a click then restores
    // it instead of hiding it.
    if (m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized())
        hideMainWindow();
    else
        showMainWindow();
}

void TrayIcon::checkAvailability()
{
    const bool available = m_backend && m_backend->isAvailable();
    if (available != m_available) {
        // Stored before the signal goes out, so a slot that calls isAvailable() or keepsRunning()
        // sees the new value.
        m_available = available;
        Q_EMIT availabilityChanged(available);
    }
    if (!available && m_hiddenToTray)
        showMainWindow(); // the only way back has gone
    updateQuitPolicy();
}

void TrayIcon::update()
{
    const State current = state();
    m_startStopAction->setText(UiText::ui_(m_running ? stopKey : startKey));
    updateWindowAction();
    if (m_backend) {
        if (!m_shownIcon || *m_shownIcon != std::pair(current, m_unseenMissed)) {
            m_backend->setIcon(iconFor(current, m_unseenMissed));
            m_shownIcon = std::pair(current, m_unseenMissed);
        }
        m_backend->setToolTip(toolTip());
    }
}

void TrayIcon::updateWindowAction()
{
    // The same test as in toggleMainWindow(), so the label names what a click will do. Change both
    // together.
    const bool shown = m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
    m_windowAction->setText(UiText::ui_(shown ? hideWindowKey : showWindowKey));
}

void TrayIcon::updateQuitPolicy()
{
    QApplication::setQuitOnLastWindowClosed(!keepsRunning());
    // The tray is polled only while the window is hidden in it. A running timer is left alone,
    // because start() would begin its interval again and frequent calls could put off the check.
    const bool watch = m_hiddenToTray && m_mainWindow && !m_mainWindow->isVisible();
    if (watch && !m_watch->isActive())
        m_watch->start();
    else if (!watch)
        m_watch->stop();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_mainWindow)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // Decided now, with a fresh look at the tray, before Qt asks whether
        // this was the last window.
        checkAvailability();
        // Setting the flag keeps the monitor running while the window is hidden, even if the
        // setting is turned off meanwhile.
        if (keepsRunning())
            m_hiddenToTray = true;
        updateQuitPolicy();
        break;
    case QEvent::Show:
        // Runs however the window came to be shown, not just through showMainWindow().
        m_hiddenToTray = false;
        updateWindowAction();
        updateQuitPolicy();
        break;
    case QEvent::Hide:
        updateWindowAction();
        // The window is not hidden yet while its Hide event is handled.
        QTimer::singleShot(0, this, &TrayIcon::updateQuitPolicy);
        break;
    case QEvent::WindowStateChange:
        updateWindowAction();
        break;
    default:
        break;
    }
    // The filter only observes: the window still handles each event itself.
    return false;
}
