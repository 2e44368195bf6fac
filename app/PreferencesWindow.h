// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QWidget>

#include <memory>

class KVE_UserDefaultsController;
class WindowFrameAutosave;
namespace Ui {
class PreferencesWindow;
}

// The five settings, bound through the shared defaults controller: a change
// in a control is written at once, and a change made elsewhere shows at once.
// Frame autosave name "Preferences".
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

private:
    void showValue(const QString &key);

    std::unique_ptr<Ui::PreferencesWindow> m_ui;
    KVE_UserDefaultsController *m_defaults;
    WindowFrameAutosave *m_frame = nullptr;
};
