// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

class QScreen;
class QWidget;

// Keeps a window's frame under "NSWindow Frame <name>" as "x y w h" (screen
// coordinates of the frame, integers): restored when the window is made,
// saved when it has moved or been resized, and when it is hidden or closed.
class WindowFrameAutosave : public QObject
{
    Q_OBJECT
public:
    WindowFrameAutosave(QWidget *window, const QString &autosaveName);

    QString autosaveName() const { return m_name; }
    // The key in the defaults: "NSWindow Frame <name>".
    static QString frameKey(const QString &autosaveName);
    // "x y w h" read back; nothing unless four integers with a positive size.
    static std::optional<QRect> parseFrame(const QString &text);
    static QString formatFrame(const QRect &frame);

    // Restores the saved frame, moved and shrunk to fit the available area
    // of the screen it is on; false when there is none.
    bool restore();
    // frame fitted into the available area of the screen among screens it
    // overlaps most (the primary screen when none), or into area.
    static QRect fittedFrame(const QRect &frame, const QList<QScreen *> &screens);
    static QRect fittedFrame(const QRect &frame, const QRect &area);
    void save();
    // Saves unless the window has never been shown.
    void saveIfShown();
    // Centres the window on its screen's available area.
    void center();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitFramed();

    QWidget *m_window;
    QString m_name;
    // Moves come in bursts while the user drags: each write goes to disk.
    QTimer m_saveTimer;
    bool m_shown = false;
    bool m_fitWhenFramed = false;
};
