// SPDX-License-Identifier: MIT
// The start-up baseline: an empty Qt Widgets program that shows a window and
// says "ready" on stderr once its event loop runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    QTimer::singleShot(0, &app, [] {
        std::fputs("ready\n", stderr);
        std::fflush(stderr);
        QCoreApplication::quit();
    });
    return app.exec();
}
