// SPDX-License-Identifier: MIT
#include "KVE_SplitViewController.h"

#include "KVE_LoggingScrollView.h"
#include "LogTextView.h"
#include "LogViewText_p.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Splits one log view into two stacked panes over the same text store and later joins them again.
// Toggling puts a splitter where the view was, with a new mirror view above it; toggling again
// takes the view back out and discards the rest. The stored pointer to the split view's main pane
// marks a split as active, so it is set first and dropped last. Drags and resizes of the splitter
// pass through the controller, which keeps a minimum height for both panes.
constexpr double minimumPaneHeight = 80;

// Lets logViewWillBeDestroyed() look for a controller without creating one; null until
// sharedSplitViewController() first runs.
std::atomic<KVE_SplitViewController *> sharedController{nullptr};

// Outside a layout, the split view keeps its distance to the superview's
// edges as the superview is resized (it grows and shrinks with it).
class SuperviewFollower : public QObject
{
public:
    // The follower is a child of the split view, so it is deleted with it and its event filter
    // ends then too.
    SuperviewFollower(QWidget *follower, QWidget *superview)
        : QObject(follower)
        , m_follower(follower)
    {
        superview->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            // A first resize has no valid old size and gives no difference to apply. Otherwise
            // only the right and bottom edges move: a superview going from 400x300 to 500x350
            // makes the split view 100 wider and 50 taller.
            if (resize->oldSize().isValid()) {
                const QSize delta = resize->size() - resize->oldSize();
                m_follower->setGeometry(m_follower->geometry().adjusted(0, 0, delta.width(), delta.height()));
            }
        }
        // The superview still has to handle its own resize, so the event is passed on.
        return false;
    }

private:
    QWidget *m_follower;
};

} // namespace

// The handle asks the delegate for the limits of every drag.
class LogSplitHandle : public QSplitterHandle
{
public:
    LogSplitHandle(Qt::Orientation orientation, LogSplitView *parent)
        : QSplitterHandle(orientation, parent)
        , m_view(parent)
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_offset = pick(event->position().toPoint());
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // The handle moves under the pointer during a drag, so the pointer is measured in the
        // split view's coordinates. Subtracting the press offset keeps the grabbed point under it:
        // pressed 3 pixels into the handle, a pointer at 203 asks for position 200.
        const int position = pick(m_view->mapFromGlobal(event->globalPosition().toPoint())) - m_offset;
        m_view->dragSplitter(position, m_view->indexOf(this));
    }

private:
    int pick(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    LogSplitView *m_view;
    int m_offset = 0;
};

LogSplitView::LogSplitView(KVE_SplitViewController *delegate, QWidget *parent)
    : QSplitter(Qt::Vertical, parent)
    , m_delegate(delegate)
{
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

void LogSplitView::dragSplitter(int position, int index)
{
    if (m_delegate) {
        int minimum = 0;
        int maximum = 0;
        getRange(index, &minimum, &maximum);
        const double low = m_delegate->splitViewConstrainMinCoordinate(this, minimum, index);
        const double high = m_delegate->splitViewConstrainMaxCoordinate(this, maximum, index);
        // A split view too small for both limits keeps its divider where it is.
        if (low > high)
            return;
        // The early return above also guards this call, since std::clamp needs low <= high. With a
        // range of 0 to 394 the limits are 80 and 314, so 20 becomes 80; with 0 to 144 they would
        // be 80 and 64, and nothing moves.
        position = int(std::clamp(double(position), low, high));
    }
    moveSplitter(position, index);
}

// Makes QSplitter lay out its panes for the current size. The base handler is called by its
// qualified name; going through resizeEvent() would reach the delegate again, which calls this
// method, without end.
void LogSplitView::adjustSubviews()
{
    QResizeEvent event(size(), size());
    QSplitter::resizeEvent(&event);
}

QSplitterHandle *LogSplitView::createHandle()
{
    return new LogSplitHandle(orientation(), this);
}

void LogSplitView::resizeEvent(QResizeEvent *event)
{
    if (m_delegate)
        m_delegate->splitViewResizeSubviewsWithOldSize(this, event->oldSize());
    else
        QSplitter::resizeEvent(event);
}

KVE_SplitViewController *KVE_SplitViewController::sharedSplitViewController()
{
    // Never destroyed: it may be asked for until the process ends.
    static KVE_SplitViewController *const controller = [] {
        auto *made = new KVE_SplitViewController;
        sharedController = made;
        return made;
    }();
    return controller;
}

KVE_SplitViewController::KVE_SplitViewController() = default;

KVE_SplitViewController::~KVE_SplitViewController()
{
    KVE_SplitViewController *self = this;
    // Clears the shared pointer only if it still names this controller. A failed exchange writes
    // the found value into its first argument, hence the local copy.
    sharedController.compare_exchange_strong(self, nullptr);
}

// While a split exists the argument is ignored, so a request from either pane ends it.
void KVE_SplitViewController::toggleSplitView(KVE_LoggingScrollView *logView)
{
    if (m_loggingScrollView) {
        removeSplitView();
        return;
    }
    if (!logView)
        return;
    m_loggingScrollView = logView;
    addSplitView();
}

void KVE_SplitViewController::addSplitView()
{
    KVE_LoggingScrollView *main = m_loggingScrollView;
    if (!main || m_splitViewGuard)
        return;
    QWidget *superview = main->parentWidget();
    const QRect frame = main->geometry();
    const bool wasVisible = main->isVisible();
    // Geometry, visibility and selection are read before the view is given a new parent, which
    // changes the first two.
    const LogTextRange selected = main->textView()->selectedRange();

    auto *splitView = new LogSplitView(this, superview);
    splitView->setGeometry(frame);
    // In a layout the split view takes the view's place there, and so follows
    // the superview's size as the view did.
    QLayout *layout = superview ? superview->layout() : nullptr;
    // replaceWidget() hands back the old layout item, which the caller must delete; the widget
    // itself is not deleted with it.
    if (layout && layout->indexOf(main) >= 0)
        delete layout->replaceWidget(main, splitView);
    else if (superview)
        new SuperviewFollower(splitView, superview);
    m_splitView = splitView;
    m_splitViewGuard = splitView;

    auto *mirror = new KVE_LoggingScrollView;
    mirror->resize(frame.size());
    mirror->setIsMirror(true);
    mirror->setLogFont(main->logFont());
    mirror->setHighlight1Key(main->highlight1Key());
    mirror->setHighlight1Color(main->highlight1Color());
    mirror->setHighlight1ErrorKeys(main->highlight1ErrorKeys());
    mirror->setHighlight1ErrorColor(main->highlight1ErrorColor());
    mirror->setHighlight2Key(main->highlight2Key());
    mirror->setHighlight2Color(main->highlight2Color());
    mirror->setHighlight2ErrorKeys(main->highlight2ErrorKeys());
    mirror->setHighlight2ErrorColor(main->highlight2ErrorColor());
    mirror->setHighlightErrorKeys(main->highlightErrorKeys());
    mirror->setHighlightErrorColor(main->highlightErrorColor());
    // The mirror gets the main view's own store, not a copy, which is why clear() empties just
    // one.
    mirror->textView()->replaceTextStorage(main->textView()->textStorage());
    m_mirrorLoggingScrollView = mirror;

    // The mirror is the upper pane, the log view the lower one.
    splitView->addWidget(mirror);
    splitView->addWidget(main);
    mirror->show();
    main->show();
    if (wasVisible || (superview && superview->isVisible()))
        splitView->show();
    // The handle's height is taken off first: a frame of 405 with a handle of 5 gives 200 each. A
    // frame lower than the handle gives 0, not a negative size.
    const int half = std::max(0, frame.height() - splitView->handleWidth()) / 2;
    splitView->setSizes({half, half});

    main->textView()->scrollRangeToVisible(selected);
    mirror->textView()->scrollRangeToVisible(selected);
    // KVE_LoggingScrollView::split() updates the button of the asking view only, so the new
    // mirror's is set here.
    if (QAbstractButton *button = mirror->splitButton())
        button->setToolTip(LogViewText::lookup(UiText::ui, LogViewText::unsplitToolTip));
}

void KVE_SplitViewController::removeSplitView()
{
    KVE_LoggingScrollView *main = m_loggingScrollView;
    LogSplitView *splitView = this->splitView();
    if (!main || !splitView)
        return;
    QWidget *superview = splitView->parentWidget();
    const QRect frame = splitView->geometry();
    const bool wasVisible = splitView->isVisible();
    const LogTextRange selected = main->textView()->selectedRange();

    // The mirror may be the pane whose button asked for this: it goes once its
    // action has returned.
    if (KVE_LoggingScrollView *mirror = m_mirrorLoggingScrollView) {
        mirror->hide();
        mirror->setParent(nullptr);
        mirror->deleteLater();
    }
    m_mirrorLoggingScrollView = nullptr;

    // The main view must leave the splitter before that is deleted, or it would be destroyed as
    // its child.
    main->setParent(superview);
    QLayout *layout = superview ? superview->layout() : nullptr;
    if (layout && layout->indexOf(splitView) >= 0)
        delete layout->replaceWidget(splitView, main);
    splitView->hide();
    splitView->setParent(nullptr);
    splitView->deleteLater();
    m_splitView = nullptr;
    m_splitViewGuard = nullptr;

    main->setGeometry(frame);
    // setParent() leaves a widget hidden, so it has to be shown again.
    if (wasVisible)
        main->show();
    main->textView()->scrollRangeToVisible(selected);
    m_loggingScrollView = nullptr;
}

// Returns false when there is no split, which tells KVE_LoggingScrollView::clear() to clear its
// own store.
bool KVE_SplitViewController::clear()
{
    KVE_LoggingScrollView *mirror = m_mirrorLoggingScrollView;
    KVE_LoggingScrollView *main = m_loggingScrollView;
    if (!mirror || !main)
        return false;
    main->textView()->textStorage()->clearRestorably();
    main->textView()->scrollRangeToVisible({0, 0});
    mirror->textView()->scrollRangeToVisible({0, 0});
    return true;
}

double KVE_SplitViewController::splitViewConstrainMinCoordinate(QSplitter *, double proposedMinimumPosition, int)
{
    return proposedMinimumPosition + minimumPaneHeight;
}

// Positions are those of the handle's top edge: in a height of 400 with a handle of 6, the maximum
// 394 becomes 314 and leaves the lower pane 80.
double KVE_SplitViewController::splitViewConstrainMaxCoordinate(QSplitter *, double proposedMaximumPosition, int)
{
    return proposedMaximumPosition - minimumPaneHeight;
}

void KVE_SplitViewController::splitViewResizeSubviewsWithOldSize(QSplitter *splitView, QSize)
{
    if (auto *view = qobject_cast<LogSplitView *>(splitView))
        view->adjustSubviews();
}

void KVE_SplitViewController::logViewWillBeDestroyed(KVE_LoggingScrollView *logView)
{
    KVE_SplitViewController *controller = sharedController;
    if (!controller)
        return;
    if (controller->m_mirrorLoggingScrollView == logView) {
        // The mirror went first (its split view is being destroyed): forget the split.
        controller->forgetSplit();
        return;
    }
    // A mirror discarded by removeSplitView() also ends here, as its pointer was dropped before
    // its deferred deletion.
    if (controller->m_loggingScrollView != logView)
        return;
    if (KVE_LoggingScrollView *mirror = controller->m_mirrorLoggingScrollView) {
        // The mirror lets go of the main view's store now, because its own deletion comes later.
        mirror->textView()->replaceTextStorage(nullptr);
        mirror->hide();
        mirror->deleteLater();
    }
    if (QWidget *splitView = controller->m_splitViewGuard)
        splitView->deleteLater();
    controller->forgetSplit();
}

// Drops the pointers and deletes nothing; callers deal with the widgets first. The next toggle
// then starts a new split.
void KVE_SplitViewController::forgetSplit()
{
    m_mirrorLoggingScrollView = nullptr;
    m_loggingScrollView = nullptr;
    m_splitView = nullptr;
    m_splitViewGuard = nullptr;
}
