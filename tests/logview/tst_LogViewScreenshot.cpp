// SPDX-License-Identifier: MIT
// A picture of a split log with highlighted entries, drawn by a real X server
// (Xvfb) so that a person can look at it: the PNG is left in the build folder.
#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>



using namespace Qt::StringLiterals;

namespace {

bool xvfbMissing = false;

// Pixels of exactly this colour in the rows [top, bottom).
int countPixels(const QImage &image, QRgb colour, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & RGB_MASK) == (colour & RGB_MASK);
    }
    return count;
}

} // namespace

class tst_LogViewScreenshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitLogWithHighlights();
};

void tst_LogViewScreenshot::splitLogWithHighlights()
{
    if (xvfbMissing)
        QSKIP("xvfb-run is not installed");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);

    KVE_LoggingScrollView::setStampClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)); });
    QWidget window;
    window.setWindowTitle(u"Activity"_s);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *view = new KVE_LoggingScrollView;
    view->setHighlight1Key(u"CALL"_s);
    view->setHighlight2Key(u"USER"_s);
    layout->addWidget(view);
    QVERIFY(KVE_LoggingScrollView::hasButtonImages());
    QVERIFY(view->saveButton()->text().isEmpty());
    window.resize(640, 420);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QStringList lines{
        u"Corvane Skype Monitor launched."_s,
        u"Monitoring started."_s,
        u"Attach failure: Skype is not running."_s,
        u"CALL 123 STATUS RINGING"_s,
        u"Incoming call from +15555550100 (Ren\u00e9e L\u00e9vesque)"_s,
        u"CALL 124 error: no answer"_s,
        u"USER ann ONLINESTATUS ONLINE"_s,
        u"Monitoring stopped."_s,
    };
    for (const QString &line : lines)
        view->logEntry(line, true);
    QTRY_COMPARE(view->textView()->textStorage()->string().count(u'\n'), lines.size());

    view->split(view->splitButton());
    KVE_SplitViewController *controller = KVE_SplitViewController::sharedSplitViewController();
    QVERIFY(controller->isSplit());
    KVE_LoggingScrollView *mirror = controller->mirrorLoggingScrollView();
    QVERIFY(mirror);
    QVERIFY(QTest::qWaitForWindowExposed(mirror));
    QCoreApplication::processEvents();

    // What the X server shows, not what the widgets would paint offscreen.
    QScreen *screen = window.screen();
    QVERIFY(screen);
    const QImage shot = screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), window.size() * window.devicePixelRatio());
    QVERIFY(shot.save(QStringLiteral(CORVANE_SCREENSHOT_PATH)));
    qInfo("screenshot: %s", CORVANE_SCREENSHOT_PATH);

    // Both panes show the highlighted entries: the mirror above, the log below.
    const int middle = mirror->mapTo(&window, QPoint(0, mirror->height())).y();
    const QList<QRgb> colours{KVE_LoggingScrollView::defaultErrorColor().rgb(),
                              KVE_LoggingScrollView::defaultHighlight1Color().rgb(),
                              KVE_LoggingScrollView::defaultHighlight1ErrorColor().rgb(),
                              KVE_LoggingScrollView::defaultHighlight2Color().rgb()};
    for (const QRgb colour : colours) {
        QVERIFY2(countPixels(shot, colour, 0, middle) > 100, qPrintable(QColor(colour).name()));
        QVERIFY2(countPixels(shot, colour, middle, shot.height()) > 100, qPrintable(QColor(colour).name()));
    }
    controller->toggleSplitView(view);
}

int main(int argc, char **argv)
{
    // Always a private X server of its own, never the user's display.
    xvfbMissing = !TestSupport::runUnderXvfb(argc, argv, "-screen 0 1024x768x24");
    QApplication app(argc, argv);
    tst_LogViewScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LogViewScreenshot.moc"
