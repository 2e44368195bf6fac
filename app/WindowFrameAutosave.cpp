// SPDX-License-Identifier: MIT
#include "WindowFrameAutosave.h"

#include "KVE_UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

using namespace Qt::StringLiterals;

// Remembers a window's position and size in the user defaults. Once the window has been shown,
// each move or resize restarts a 400 ms single-shot timer, so a burst ends in one save(), while
// Close and Hide save at once. restore() and center() can place the window before it is shown
// without starting that timer. The window is the parent, so this object is deleted with it.
WindowFrameAutosave::WindowFrameAutosave(QWidget *window, const QString &autosaveName)
    : QObject(window)
    , m_window(window)
    , m_name(autosaveName)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(400);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowFrameAutosave::save);
    window->installEventFilter(this);
}

QString WindowFrameAutosave::frameKey(const QString &autosaveName)
{
    return u"NSWindow Frame "_s + autosaveName;
}

std::optional<QRect> WindowFrameAutosave::parseFrame(const QString &text)
{
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "-5 20 400 300" is accepted, since a screen can lie left of the origin; "10 20 0 300" is
    // not.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString WindowFrameAutosave::formatFrame(const QRect &frame)
{
    return u"%1 %2 %3 %4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

bool WindowFrameAutosave::restore()
{
    if (m_name.isEmpty())
        return false;
    const std::optional<QRect> frame = parseFrame(KVE_UserDefaults::readDefault(frameKey(m_name)).toString());
    if (!frame)
        return false;
    m_window->resize(frame->size());
    m_window->move(frame->topLeft());
    return true;
}

void WindowFrameAutosave::save()
{
    // A direct save also covers a pending one, so the timer need not fire again.
    m_saveTimer.stop();
    if (m_name.isEmpty())
        return;
    // pos() includes the window's decoration and size() does not, which is the pairing move() and
    // resize() expect in restore(). Saving the outer size would make the window grow with each
    // restore.
    const QString frame = formatFrame(QRect(m_window->pos(), m_window->size()));
    if (KVE_UserDefaults::readDefault(frameKey(m_name)).toString() != frame)
        KVE_UserDefaults::writeDefault(frame, frameKey(m_name));
}

void WindowFrameAutosave::saveIfShown()
{
    if (m_shown)
        save();
}

void WindowFrameAutosave::center()
{
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window not yet given a size takes its size hint first, or the centring would use a size it
    // will not keep.
    if (!m_window->testAttribute(Qt::WA_Resized))
        m_window->resize(m_window->sizeHint());
    const QRect area = screen->availableGeometry();
    // In an area of 1920 by 1040 at the origin, a 400 by 300 frame is centred on (959, 519) and
    // its corner lands at (760, 370).
    QRect frame(QPoint(0, 0), m_window->frameGeometry().size().expandedTo(m_window->size()));
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

bool WindowFrameAutosave::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_shown = true;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Placing a window before it is shown is not the user's doing.
            if (m_shown && m_window->isVisible())
                m_saveTimer.start();
            break;
        case QEvent::Close:
        case QEvent::Hide:
            // A window that was never shown must not overwrite the saved frame.
            if (m_shown)
                save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
