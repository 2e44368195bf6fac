// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "UiTr.h"
#include "ui_MainWindow.h"

#include "KVE_LoggingScrollView.h"
#include "WindowFrameAutosave.h"

#include <QApplication>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_logView = new KVE_LoggingScrollView(m_ui->logPlaceholder);
    m_logView->setObjectName(u"logTextView"_s);
    m_ui->logLayout->addWidget(m_logView);
    connect(m_ui->preferencesAction, &QAction::triggered, this, &MainWindow::preferencesRequested);
    // Quits even when closing the windows would leave the monitor in the tray.
    connect(m_ui->quitAction, &QAction::triggered, qApp, [] { QCoreApplication::quit(); });
    m_frame = new WindowFrameAutosave(this, u"Main"_s);
    m_frame->restore();
}

MainWindow::~MainWindow() = default;

QAbstractButton *MainWindow::toggleButton() const
{
    return m_ui->toggleButton;
}

QLineEdit *MainWindow::commandField() const
{
    return m_ui->commandField;
}

QString MainWindow::frameAutosaveName() const
{
    return m_frame->autosaveName();
}

void MainWindow::center()
{
    m_frame->center();
}

void MainWindow::saveFrame()
{
    m_frame->saveIfShown();
}
