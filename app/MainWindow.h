// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QMainWindow>

#include <memory>

class KVE_LoggingScrollView;
class QAbstractButton;
class QLineEdit;
class WindowFrameAutosave;
namespace Ui {
class MainWindow;
}

// The main window: the activity log, the console's command field and the
// start/stop button. Frame autosave name "Main".
class MainWindow : public QMainWindow, public WindowInterface
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    KVE_LoggingScrollView *logView() const { return m_logView; }
    QAbstractButton *toggleButton() const;
    QLineEdit *commandField() const;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

Q_SIGNALS:
    void preferencesRequested();

private:
    std::unique_ptr<Ui::MainWindow> m_ui;
    KVE_LoggingScrollView *m_logView = nullptr;
    WindowFrameAutosave *m_frame = nullptr;
};
