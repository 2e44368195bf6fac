// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QWidget>

#include <memory>

class CallSourcesBox;
class KVE_UserDefaultsController;
class WindowFrameAutosave;
namespace Ui {
class PreferencesWindow;
}

// The five settings, bound through the shared defaults controller: a change
// in a control is written at once, and a change made elsewhere shows at once.
// The prefixes come with a line of help and an example of what they do with
// the values shown. Escape and Ctrl+W close it. Frame autosave name
// "Preferences".
class PreferencesWindow : public QWidget, public WindowInterface
{
    Q_OBJECT
public:
    explicit PreferencesWindow(KVE_UserDefaultsController *defaults, QWidget *parent = nullptr);
    ~PreferencesWindow() override;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

    // Without a tray, keepRunningInTray cannot work: its box is greyed out
    // and its tooltip says why.
    void setTrayAvailable(bool available);

    // The "Call sources" group, which shows each source's state.
    CallSourcesBox *callSourcesBox() const { return m_callSources; }
    // The number the prefixes' example shows turned.
    static constexpr char16_t exampleNumber[] = u"+15555550100";

protected:
    // Reads the start-at-login state back from the autostart file.
    void showEvent(QShowEvent *event) override;

private:
    void showValue(const QString &key);
    void showPrefixExample();
    void showStartAtLogin();
    void setStartAtLogin(bool on);

    std::unique_ptr<Ui::PreferencesWindow> m_ui;
    KVE_UserDefaultsController *m_defaults;
    WindowFrameAutosave *m_frame = nullptr;
    CallSourcesBox *m_callSources = nullptr;
};
