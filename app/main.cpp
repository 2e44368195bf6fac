// SPDX-License-Identifier: MIT
// corvane-skype-monitor: watches Skype for incoming calls and tells Corvane.
#include "BaresipSource.h"
#include "Bundle.h"
#include "CallSources.h"
#include "KdeConnectSource.h"
#include "MainInterface.h"
#include "ModemManagerSource.h"
#include "SkypeDBusTransport.h"
#include "SleepWatcher.h"
#include "UiText.h"
#include "UnixSignalQuit.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"corvane-skype-monitor"_s);
    const QString bundleName = Bundle::infoValue(u"CFBundleName"_s).toString();
    QApplication::setApplicationDisplayName(bundleName.isEmpty() ? u"Corvane Skype Monitor"_s : bundleName);
    QApplication::setDesktopFileName(u"corvane-skype-monitor"_s);
    QApplication::setWindowIcon(QIcon(u":/icons/corvane-skype-monitor.png"_s));
    UiText::installTranslators();

    UnixSignalQuit signalQuit;
    QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, &app, [] { QCoreApplication::quit(); });

    SkypeDBusTransport skype;
    SleepWatcher sleepWatcher;
    BaresipSource sip;
    ModemManagerSource modem;
    KdeConnectSource kdeConnect;
    MainInterface mainInterface(&skype, &sleepWatcher);
    CallSources::addSip(mainInterface.controller(), sip);
    CallSources::addModem(mainInterface.controller(), modem);
    CallSources::addKdeConnect(mainInterface.controller(), kdeConnect);
    mainInterface.awake();
    const int exitCode = app.exec();
    mainInterface.terminate();
    return exitCode;
}
