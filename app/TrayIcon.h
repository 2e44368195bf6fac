// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDateTime;
class QMenu;
class QTimer;
class QWidget;

// The tray's platform side: QSystemTrayIcon in the app (SystemTrayBackend),
// a fake in tests, since offscreen Qt has no tray.
class TrayBackend
{
public:
    virtual ~TrayBackend() = default;
    // Whether a tray is there to show the icon now.
    virtual bool isAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    // Plain text: the backend shows it as such.
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setContextMenu(QMenu *menu) = 0;
    // Called when the user clicks the icon.
    std::function<void()> activated;
};

// QSystemTrayIcon behind the seam; none on a platform without a screen.
std::unique_ptr<TrayBackend> makeSystemTrayBackend();

// The tray icon and its menu, and what closing the main window does.
//
// The icon shows the monitoring state: Off (stopped), On (running with a call
// source connected) or NoSource (running, but every source unavailable); the
// tooltip adds the last call. Missed calls not seen yet ask for attention
// (QSystemTrayIcon has no attention state): the icon gets a red badge with
// their count, and the tooltip counts them. The menu: Show/Hide Window,
// Start/Stop, Preferences…, Quit.
//
// With a tray, closing the main window leaves the monitor running when the
// setting keepRunningInTray is on (or the window was hidden through the tray);
// otherwise closing the last window quits. When the tray goes away while the
// window is hidden, the window comes back.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    enum class State { Off, On, NoSource };
    Q_ENUM(State)

    // backend may be null: no tray. mainWindow is not owned.
    TrayIcon(std::unique_ptr<TrayBackend> backend, QWidget *mainWindow, QObject *parent = nullptr);
    ~TrayIcon() override;

    // ---- Inputs ------------------------------------------------------------
    void setRunning(bool running);
    // Whether any call source is connected.
    void setConnected(bool connected);
    // caller as the notification shows it; at: when it rang.
    void setLastCall(const QString &caller, const QDateTime &at);
    void setUnseenMissedCount(qint64 count);

    // ---- What is shown -----------------------------------------------------
    State state() const { return stateFor(m_running, m_connected); }
    QString toolTip() const;
    QMenu *menu() const { return m_menu.get(); }
    bool isAvailable() const { return m_available; }

    static State stateFor(bool running, bool connected);
    static QString toolTipFor(State state, const QString &lastCall, qint64 unseenMissed = 0);
    // The application's icon as it is (On), grey (Off), or with a warning
    // mark (NoSource); with unseen missed calls, a red badge holding their
    // count ("99+" beyond) in its upper right corner.
    static QIcon iconFor(State state, qint64 unseenMissed = 0);

    // ---- The main window ---------------------------------------------------
    // True when closing the last window leaves the monitor running.
    bool keepsRunning() const;
    void showMainWindow();
    void hideMainWindow();
    // At launch with --minimized: into the tray when that keeps running,
    // else minimized.
    void startMinimized();
    // Asks the backend again; shows a hidden window when the tray has gone.
    void checkAvailability();

Q_SIGNALS:
    void startStopRequested();
    void preferencesRequested();
    void quitRequested();
    void availabilityChanged(bool available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void updateWindowAction();
    void updateQuitPolicy();
    void toggleMainWindow();

    std::unique_ptr<TrayBackend> m_backend;
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_windowAction = nullptr;
    QAction *m_startStopAction = nullptr;
    QTimer *m_watch = nullptr;
    bool m_available = false;
    bool m_running = false;
    bool m_connected = false;
    // Hidden through the tray (menu, click, --minimized): kept running
    // whatever keepRunningInTray says, until shown again.
    bool m_hiddenToTray = false;
    QString m_lastCall;
    qint64 m_unseenMissed = 0;
    std::optional<std::pair<State, qint64>> m_shownIcon;
};
