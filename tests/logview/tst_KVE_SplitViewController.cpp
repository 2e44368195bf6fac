// SPDX-License-Identifier: MIT
#include "KVE_SplitViewController.h"

#include "KVE_LoggingScrollView.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Exercises splitting a log view into two panes through the one shared controller, by button
// clicks and by direct calls. Splitting puts the view and a mirror into one split view over a
// single text store; asking again removes it and returns the view to its place. The controller
// outlives the test functions, so cleanup() ends any leftover split between them. Entries go in
// through logNow(), which waits for the store to grow before the checks read it.
const QString splitTip = u"Split Log View"_s;
const QString removeTip = u"Remove Log View Split"_s;

KVE_SplitViewController *shared()
{
    return KVE_SplitViewController::sharedSplitViewController();
}

// Takes the store's length before logging, so an entry that lands at once still counts; otherwise
// events are processed until it does. A failing QVERIFY marks the test as failed but returns from
// this function only.
void logNow(KVE_LoggingScrollView *view, const QString &text)
{
    LogTextStore *store = view->textView()->textStorage();
    const qsizetype before = store->length();
    view->logEntry(text, false);
    QVERIFY(QTest::qWaitFor([&] { return store->length() > before; }, 5000));
}

// A window holding one log view in a layout, as the main window does.
struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        // The 4-pixel margins enter the later numbers: a 420-pixel window leaves 412 for its
        // single item.
        layout->setContentsMargins(4, 4, 4, 4);
        view = new KVE_LoggingScrollView;
        layout->addWidget(view);
        widget.resize(400, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    // Owns the log view, or the split view standing in for it, as a child widget, so view is a
    // plain pointer that must not be used once the window has gone.
    QWidget widget;
    KVE_LoggingScrollView *view = nullptr;
};

} // namespace

class tst_KVE_SplitViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void sharedControllerIsOne();
    void splitMakesTwoPanesOfOneLog();
    void mirrorTakesTheLookButNotTheIdentity();
    void onlyTheMainPaneFollows();
    void clearFromEitherPane();
    void clearFromAnotherViewClearsTheSplit();
    void dividerKeepsEightyPixels();
    void removeWithTheMainPanesButton();
    void removeWithTheMirrorsButton();
    void secondViewRemovesTheFirstSplit();
    void splitWithoutLayout();
    void mainPaneDestroyedWhileSplit();
};

void tst_KVE_SplitViewController::cleanup()
{
    if (shared()->isSplit())
        shared()->removeSplitView();
    // Deferred deletes wait for an event loop, so they are carried out here rather than during the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_KVE_SplitViewController::sharedControllerIsOne()
{
    QCOMPARE(KVE_SplitViewController::sharedSplitViewController(), shared());
    QVERIFY(!shared()->isSplit());
    QVERIFY(!shared()->clear());
    KVE_SplitViewController own;
    QVERIFY(!own.splitView() && !own.loggingScrollView() && !own.mirrorLoggingScrollView());
}

void tst_KVE_SplitViewController::splitMakesTwoPanesOfOneLog()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    for (int i = 0; i < 30; ++i)
        logNow(view, u"line %1"_s.arg(i));
    view->textView()->setSelectedRange({7, 0});
    const QRect frame = view->geometry();

    view->split(view->splitButton());
    QVERIFY(shared()->isSplit());
    LogSplitView *splitView = shared()->splitView();
    KVE_LoggingScrollView *mirror = shared()->mirrorLoggingScrollView();
    QVERIFY(splitView && mirror);
    QCOMPARE(shared()->loggingScrollView(), view);
    QCOMPARE(splitView->parentWidget(), &window.widget);
    QCOMPARE(window.widget.layout()->indexOf(splitView), 0);
    QCOMPARE(window.widget.layout()->indexOf(view), -1);
    QCOMPARE(splitView->geometry(), frame);
    QCOMPARE(splitView->orientation(), Qt::Vertical);
    // Mirror above, the log view below, equal heights.
    QCOMPARE(splitView->widget(0), mirror);
    QCOMPARE(splitView->widget(1), view);
    // An odd height can't be halved in whole pixels, hence the allowance of one.
    QVERIFY(qAbs(splitView->sizes().at(0) - splitView->sizes().at(1)) <= 1);
    QVERIFY(mirror->isMirror());
    QVERIFY(!view->isMirror());
    // One store, shown in both.
    QCOMPARE(mirror->textView()->textStorage(), view->textView()->textStorage());
    logNow(view, u"after the split"_s);
    QVERIFY(mirror->textView()->string().endsWith(u"after the split\n"_s));
    // Both start at the selection: the top of the log.
    QCOMPARE(mirror->textView()->verticalScrollBar()->value(), 0);
    QCOMPARE(view->splitButton()->toolTip(), removeTip);
    QCOMPARE(mirror->splitButton()->toolTip(), removeTip);
}

void tst_KVE_SplitViewController::mirrorTakesTheLookButNotTheIdentity()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    QFont font(u"Monospace"_s);
    font.setPointSizeF(14);
    view->setLogFont(font);
    view->setHighlight1Key(u"CALL"_s);
    view->setHighlight2Key(u"USER"_s);
    view->setHighlight2ErrorKeys({u"oops"_s});
    view->setHighlightErrorColor(Qt::green);
    // The tag, identifier and date stamp setting are moved off the values expected of the mirror
    // below; left alone, they would pass even if they had been copied.
    view->setTag(9);
    view->setIdentifier(u"main log"_s);
    view->setDefaultLogEntryIncludesDateStamp(false);
    view->split(nullptr);
    KVE_LoggingScrollView *mirror = shared()->mirrorLoggingScrollView();
    QVERIFY(mirror);
    QCOMPARE(mirror->logFont(), font);
    QCOMPARE(mirror->highlight1Key(), u"CALL"_s);
    QCOMPARE(mirror->highlight2Key(), u"USER"_s);
    QCOMPARE(mirror->highlight2ErrorKeys(), QStringList{u"oops"_s});
    QCOMPARE(mirror->highlightErrorColor(), QColor(Qt::green));
    QCOMPARE(mirror->tag(), 0);
    QCOMPARE(mirror->identifier(), u""_s);
    QVERIFY(mirror->defaultLogEntryIncludesDateStamp());
}

void tst_KVE_SplitViewController::onlyTheMainPaneFollows()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    view->split(nullptr);
    KVE_LoggingScrollView *mirror = shared()->mirrorLoggingScrollView();
    for (int i = 0; i < 60; ++i)
        logNow(view, u"line %1"_s.arg(i));
    QScrollBar *lower = view->textView()->verticalScrollBar();
    QScrollBar *upper = mirror->textView()->verticalScrollBar();
    // An empty scroll range would satisfy the next check without following the log, so the 60
    // lines have to overflow the pane first.
    QVERIFY(lower->maximum() > 0);
    QCOMPARE(lower->value(), lower->maximum());
    QCOMPARE(upper->value(), 0);
    // Logging to the mirror adds to the same store, once.
    logNow(mirror, u"via the mirror"_s);
    QCOMPARE(view->textView()->string().count(u"via the mirror"_s), 1);
}

void tst_KVE_SplitViewController::clearFromEitherPane()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    view->split(nullptr);
    KVE_LoggingScrollView *mirror = shared()->mirrorLoggingScrollView();
    for (int i = 0; i < 60; ++i)
        logNow(view, u"line %1"_s.arg(i));
    // Moves the mirror off the top, so that the 0 expected after clearing proves a reset.
    mirror->textView()->verticalScrollBar()->setValue(40);

    mirror->clearButton()->click();
    QVERIFY(shared()->isSplit());
    QCOMPARE(view->textView()->string(), QString());
    QCOMPARE(mirror->textView()->string(), QString());
    QCOMPARE(view->textView()->verticalScrollBar()->value(), 0);
    QCOMPARE(mirror->textView()->verticalScrollBar()->value(), 0);

    logNow(view, u"next"_s);
    view->clear(nullptr);
    QCOMPARE(mirror->textView()->string(), QString());
    QVERIFY(shared()->isSplit());
}

void tst_KVE_SplitViewController::clearFromAnotherViewClearsTheSplit()
{
    Window window;
    KVE_LoggingScrollView other;
    logNow(window.view, u"split log"_s);
    logNow(&other, u"other log"_s);
    window.view->split(nullptr);
    // While a split exists, clear() on a view outside it goes to the split log and leaves that
    // view's own text in place.
    other.clear(nullptr);
    QCOMPARE(window.view->textView()->string(), QString());
    QCOMPARE(other.textView()->string(), u"other log\n"_s);
}

void tst_KVE_SplitViewController::dividerKeepsEightyPixels()
{
    Window window;
    window.view->split(nullptr);
    LogSplitView *splitView = shared()->splitView();
    // Each limit moves inwards by 80 pixels: 10 + 80 = 90 for the minimum, 300 - 80 = 220 for the
    // maximum.
    QCOMPARE(shared()->splitViewConstrainMinCoordinate(splitView, 10, 1), 90.0);
    QCOMPARE(shared()->splitViewConstrainMaxCoordinate(splitView, 300, 1), 220.0);

    const int total = splitView->sizes().at(0) + splitView->sizes().at(1);
    // Position 0 would close the upper pane, so the divider stops at 80; handle 1 is the one
    // between panes 0 and 1, as in QSplitter.
    splitView->dragSplitter(0, 1);
    QCOMPARE(splitView->sizes().at(0), 80);
    splitView->dragSplitter(splitView->height(), 1);
    QCOMPARE(splitView->sizes().at(1), 80);
    QCOMPARE(splitView->sizes().at(0) + splitView->sizes().at(1), total);

    // Resizing keeps the proportions, no limit applied.
    splitView->dragSplitter(total / 4, 1);
    // Roughly 0.25: unequal panes show that a resize neither evens them out nor gives all the new
    // height to one.
    const double ratio = double(splitView->sizes().at(0)) / total;
    window.widget.resize(400, 800);
    QTRY_VERIFY(splitView->height() > 700);
    const QList<int> sizes = splitView->sizes();
    QVERIFY(qAbs(double(sizes.at(0)) / (sizes.at(0) + sizes.at(1)) - ratio) < 0.02);
}

void tst_KVE_SplitViewController::removeWithTheMainPanesButton()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    logNow(view, u"kept"_s);
    view->splitButton()->click();
    // QPointer turns null when its object is destroyed, so the wait below can watch for the
    // deletion.
    QPointer<KVE_LoggingScrollView> mirror = shared()->mirrorLoggingScrollView();
    QPointer<LogSplitView> splitView = shared()->splitView();
    // Resizing while split makes the split view's frame differ from the one the view had before,
    // so the geometry check proves that the view takes the current frame.
    window.widget.resize(420, 380);
    QTRY_COMPARE(splitView->width(), 420 - 8);
    const QRect frame = splitView->geometry();

    view->splitButton()->click();
    QVERIFY(!shared()->isSplit());
    QVERIFY(!shared()->splitView() && !shared()->mirrorLoggingScrollView() && !shared()->loggingScrollView());
    QCOMPARE(view->parentWidget(), &window.widget);
    QCOMPARE(window.widget.layout()->indexOf(view), 0);
    QCOMPARE(view->geometry(), frame);
    QVERIFY(view->isVisible());
    QCOMPARE(view->splitButton()->toolTip(), splitTip);
    QCOMPARE(view->textView()->string(), u"kept\n"_s);
    QTRY_VERIFY(!mirror && !splitView);
    // Still logs, and splits again.
    logNow(view, u"more"_s);
    view->splitButton()->click();
    QVERIFY(shared()->isSplit());
}

void tst_KVE_SplitViewController::removeWithTheMirrorsButton()
{
    Window window;
    KVE_LoggingScrollView *view = window.view;
    view->splitButton()->click();
    QPointer<KVE_LoggingScrollView> mirror = shared()->mirrorLoggingScrollView();
    // The click comes from a button inside the mirror, so the mirror has to outlive the call;
    // QTRY_VERIFY then waits for it to go.
    mirror->splitButton()->click();
    QVERIFY(!shared()->isSplit());
    QCOMPARE(view->splitButton()->toolTip(), removeTip);
    QTRY_VERIFY(!mirror);
    QVERIFY(view->isVisible());
}

void tst_KVE_SplitViewController::secondViewRemovesTheFirstSplit()
{
    Window first;
    Window second;
    first.view->splitButton()->click();
    QCOMPARE(shared()->loggingScrollView(), first.view);
    // Just one split exists at a time: this click only takes away the first view's split, and
    // another click is needed to split this view.
    second.view->splitButton()->click();
    QVERIFY(!shared()->isSplit());
    QCOMPARE(first.view->splitButton()->toolTip(), removeTip);
    QCOMPARE(second.view->splitButton()->toolTip(), splitTip);
    second.view->splitButton()->click();
    QCOMPARE(shared()->loggingScrollView(), second.view);
}

void tst_KVE_SplitViewController::splitWithoutLayout()
{
    QWidget window;
    window.resize(500, 500);
    auto *view = new KVE_LoggingScrollView(&window);
    view->setGeometry(20, 30, 300, 260);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->split(nullptr);
    LogSplitView *splitView = shared()->splitView();
    QCOMPARE(splitView->geometry(), QRect(20, 30, 300, 260));
    QVERIFY(splitView->isVisible());
    // It follows the window's size, margins kept.
    window.resize(520, 480);
    // The window grew by 20 across and shrank by 20 down, so 300 becomes 320 and 260 becomes 240,
    // with the origin fixed.
    QTRY_COMPARE(splitView->geometry(), QRect(20, 30, 320, 240));
    // A new frame for the split view shows that the second split() call, which removes the split,
    // gives the view this frame and not its first one.
    splitView->setGeometry(10, 10, 200, 300);
    view->split(nullptr);
    QCOMPARE(view->parentWidget(), &window);
    QCOMPARE(view->geometry(), QRect(10, 10, 200, 300));
}

void tst_KVE_SplitViewController::mainPaneDestroyedWhileSplit()
{
    Window window;
    logNow(window.view, u"x"_s);
    window.view->split(nullptr);
    QPointer<KVE_LoggingScrollView> mirror = shared()->mirrorLoggingScrollView();
    // Deleting the view has to end the split and detach the mirror from the view's store, or the
    // mirror would go on reading a destroyed one.
    delete window.view;
    QVERIFY(!shared()->isSplit());
    // The mirror no longer shows the store that went.
    if (mirror)
        QCOMPARE(mirror->textView()->string(), QString());
    QTRY_VERIFY(!mirror);
}

QTEST_MAIN(tst_KVE_SplitViewController)
#include "tst_KVE_SplitViewController.moc"
