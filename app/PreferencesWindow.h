// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QWidget>

#include <memory>

class ContactDirectory;
class KVE_UserDefaultsController;
class WindowFrameAutosave;
namespace Ui {
class PreferencesWindow;
}

// The settings, bound through the shared defaults controller: a change
// in a control is written at once, and a change made elsewhere shows at once.
// Frame autosave name "Preferences".
class PreferencesWindow : public QWidget, public WindowInterface
{
    Q_OBJECT
public:
    // contacts: the directory whose folders the "Contacts" group shows (none:
    // the folders without their counts).
    explicit PreferencesWindow(
        KVE_UserDefaultsController *defaults, ContactDirectory *contacts = nullptr, QWidget *parent = nullptr);
    ~PreferencesWindow() override;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

    // Without a tray, keepRunningInTray cannot work: its box is greyed out
    // and its tooltip says why.
    void setTrayAvailable(bool available);

protected:
    // Reads the start-at-login state back from the autostart file.
    void showEvent(QShowEvent *event) override;

private:
    void showValue(const QString &key);
    void showStartAtLogin();
    void setStartAtLogin(bool on);

    std::unique_ptr<Ui::PreferencesWindow> m_ui;
    KVE_UserDefaultsController *m_defaults;
    WindowFrameAutosave *m_frame = nullptr;
};
