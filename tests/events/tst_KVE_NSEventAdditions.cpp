// SPDX-License-Identifier: MIT
#include "KVE_NSEventAdditions.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

using namespace Qt::StringLiterals;
namespace E = KVE_NSEventAdditions;

namespace {

// Mouse events by Qt type and button.
using Clicks = QList<std::pair<int, int>>;

// A window that keeps every mouse event as the queries see it.
class RecordingWindow : public QWindow
{
public:
    // Holds adapted copies in the order Qt delivered them, so a test can read them after the Qt
    // events themselves are gone.
    QList<E::Event> events;

protected:
    // Converts the event first and keeps it only if it has a counterpart, is a pointer event and
    // is not a wheel event. The wheel needs its own check because Qt 6 counts QWheelEvent among
    // the pointer events. Key events convert too, but the pointer check drops them.
    bool event(QEvent *event) override
    {
        if (const std::optional<E::Event> adapted = E::Event::fromQEvent(event);
            adapted && event->isPointerEvent() && !E::isScrollWheel(*adapted))
            events.append(*adapted);
        // Recorded or not, the event goes on to QWindow, so recording does not change how the
        // window behaves.
        return QWindow::event(event);
    }
};

} // namespace

// Qt Test runs the private slots as tests, feeding each one the rows of its _data partner and
// calling cleanup after each row. Two pieces of state outlive a single call: the modifier source,
// which cleanup resets, and the click counts remembered from earlier presses, which
// releaseClickCount keeps apart with a new device for each row.
class tst_KVE_NSEventAdditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void keyEvents_data();
    void keyEvents();
    void mouseEvents_data();
    void mouseEvents();
    void doubleClick_data();
    void doubleClick();
    void releaseClickCount_data();
    void releaseClickCount();
    void releaseClickCountThroughQt();
    void wheelAndOtherEvents();
    void modifierKeys_data();
    void modifierKeys();
    void modifiersFromQt();
    void modifierSourceReset();
};

void tst_KVE_NSEventAdditions::cleanup()
{
    // Runs even after a failed check, so a source installed by modifierKeys or modifierSourceReset
    // cannot answer for the next test.
    E::setModifierFlagsSource({});
}

// Each row streams its values in the order of the columns, with exactly the declared types; that
// is why the Qt enums are cast to int.
void tst_KVE_NSEventAdditions::keyEvents_data()
{
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Expected: Escape, Return, Enter, Space.
    QTest::addColumn<QList<bool>>("pressed");

    const int none = Qt::NoModifier;
    // The key queries ask which key the event is about, not whether it goes down: a release of
    // Escape answers true just as a press does.
    QTest::newRow("Escape released") << false << int(Qt::Key_Escape) << none
                                     << QList<bool> { true, false, false, false };
    QTest::newRow("Escape pressed") << true << int(Qt::Key_Escape) << none << QList<bool> { true, false, false, false };
    // Return and the keypad's Enter are separate keys here. This row may set only the second
    // answer and the next row only the third.
    QTest::newRow("main Return pressed") << true << int(Qt::Key_Return) << none
                                         << QList<bool> { false, true, false, false };
    QTest::newRow("keypad Enter pressed")
        << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QList<bool> { false, false, true, false };
    // A held modifier does not hide the key: Space with Shift is still Space.
    QTest::newRow("Space with shift released")
        << false << int(Qt::Key_Space) << int(Qt::ShiftModifier) << QList<bool> { false, false, false, true };
    QTest::newRow("other key") << true << int(Qt::Key_A) << none << QList<bool> { false, false, false, false };
}

void tst_KVE_NSEventAdditions::keyEvents()
{
    QFETCH(bool, press);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<bool>, pressed);

    // The event is built by hand and given straight to the conversion, so no window or focus is
    // needed.
    const QKeyEvent qtEvent(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
    const std::optional<E::Event> adapted = E::Event::fromQEvent(&qtEvent);
    // Must come before the dereference below; on failure QVERIFY leaves the function.
    QVERIFY(adapted.has_value());
    const E::Event &event = *adapted;
    QCOMPARE(E::isKeyDown(event), press);
    QCOMPARE(E::isKeyUp(event), !press);
    QVERIFY(E::isKeyUpOrDown(event));
    QCOMPARE(E::isEscKeyPressed(event), pressed[0]);
    QCOMPARE(E::isReturnKeyPressed(event), pressed[1]);
    QCOMPARE(E::isEnterKeyPressed(event), pressed[2]);
    QCOMPARE(E::isSpaceKeyPressed(event), pressed[3]);
    // The expected value comes from the same mapping function, so this only shows that the
    // conversion uses it. The mapping itself is checked in modifiersFromQt.
    QCOMPARE(event.modifierFlags, E::modifierFlagsFromQt(Qt::KeyboardModifiers(modifiers)));
    QVERIFY(!E::isMouseDown(event));
    QVERIFY(!E::isScrollWheel(event));

    // A key code alone is not a key press: the kind must be a key event.
    E::Event mouse = event;
    // Only the type changes and the key code stays. In the Escape rows the same code answered true
    // just above, so a false answer here can only come from the type.
    mouse.type = E::LeftMouseDown;
    QVERIFY(!E::isEscKeyPressed(mouse) && !E::isReturnKeyPressed(mouse) && !E::isEnterKeyPressed(mouse)
        && !E::isSpaceKeyPressed(mouse));
}

// button is the one that caused the event and buttons are those held afterwards, as Qt reports
// them. A release therefore has no held button in these rows, and a move has no causing button, so
// its drag type and button number must come from the held ones.
void tst_KVE_NSEventAdditions::mouseEvents_data()
{
    QTest::addColumn<int>("qtType");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("buttonNumber");
    QTest::addColumn<qint64>("clickCount");
    // Expected: isMouseDown, isMouseUp, isMouseMoved, isMouseDragged, is3rdButtonClick, isDoubleClick.
    QTest::addColumn<QList<bool>>("answers");

    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;
    const int dbl = QEvent::MouseButtonDblClick;
    const int move = QEvent::MouseMove;
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    const int middle = Qt::MiddleButton;
    const int none = Qt::NoButton;
    QTest::newRow("left down") << press << left << left << int(E::LeftMouseDown) << qint64(0) << qint64(1)
                               << QList<bool> { true, false, false, false, false, false };
    QTest::newRow("left up") << release << left << none << int(E::LeftMouseUp) << qint64(0) << qint64(1)
                             << QList<bool> { false, true, false, false, false, false };
    // Qt has a separate event type for a double click; here it becomes an ordinary LeftMouseDown
    // with click count 2, so isMouseDown and isDoubleClick both hold.
    QTest::newRow("left double click") << dbl << left << left << int(E::LeftMouseDown) << qint64(0) << qint64(2)
                                       << QList<bool> { true, false, false, false, false, true };
    // isMouseDown and isMouseUp speak of the left button only. The right button has its own types
    // and answers false to both.
    QTest::newRow("right down is not a mouse down")
        << press << right << right << int(E::RightMouseDown) << qint64(1) << qint64(1)
        << QList<bool> { false, false, false, false, false, false };
    QTest::newRow("right up") << release << right << none << int(E::RightMouseUp) << qint64(1) << qint64(1)
                              << QList<bool> { false, false, false, false, false, false };
    // Button numbers start at 0 for left and 1 for right, so the third button has number 2.
    QTest::newRow("middle down is the third button")
        << press << middle << middle << int(E::OtherMouseDown) << qint64(2) << qint64(1)
        << QList<bool> { false, false, false, false, true, false };
    QTest::newRow("middle double click") << dbl << middle << middle << int(E::OtherMouseDown) << qint64(2) << qint64(2)
                                         << QList<bool> { false, false, false, false, true, true };
    // The back button shares the OtherMouse types with the middle one, but its number is 3, so it
    // is not taken for the third button.
    QTest::newRow("back button up") << release << int(Qt::BackButton) << none << int(E::OtherMouseUp) << qint64(3)
                                    << qint64(1) << QList<bool> { false, false, false, false, false, false };
    // A move has click count 0, which counts as even.
    QTest::newRow("move") << move << none << none << int(E::MouseMoved) << qint64(0) << qint64(0)
                          << QList<bool> { false, false, true, false, false, true };
    QTest::newRow("left drag") << move << none << left << int(E::LeftMouseDragged) << qint64(0) << qint64(0)
                               << QList<bool> { false, false, false, true, false, true };
    // isMouseDragged is about left drags only, so this row answers false there. The last answer is
    // true because a drag, like a move, has click count 0.
    QTest::newRow("right drag") << move << none << right << int(E::RightMouseDragged) << qint64(1) << qint64(0)
                                << QList<bool> { false, false, false, false, false, true };
    // is3rdButtonClick holds for a drag with the middle button as well, not just for its press.
    QTest::newRow("middle drag") << move << none << middle << int(E::OtherMouseDragged) << qint64(2) << qint64(0)
                                 << QList<bool> { false, false, false, false, true, true };
}

void tst_KVE_NSEventAdditions::mouseEvents()
{
    QFETCH(int, qtType);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(int, type);
    QFETCH(qint64, buttonNumber);
    QFETCH(qint64, clickCount);
    QFETCH(QList<bool>, answers);

    // Control is held in every row, so the flags check below has one fixed answer. No device is
    // named, so all rows share Qt's primary one. The left up row stands before the left double
    // click row: straight after a double click, a left release would count 2 instead of 1.
    const QMouseEvent qtEvent(QEvent::Type(qtType), QPointF(5, 5), QPointF(5, 5), Qt::MouseButton(button),
        Qt::MouseButtons(buttons), Qt::ControlModifier);
    const std::optional<E::Event> adapted = E::Event::fromQEvent(&qtEvent);
    QVERIFY(adapted.has_value());
    const E::Event &event = *adapted;
    QCOMPARE(event.type, type);
    QCOMPARE(event.buttonNumber, buttonNumber);
    QCOMPARE(event.clickCount, clickCount);
    QCOMPARE(event.modifierFlags, E::controlFlag);
    QCOMPARE(E::isMouseDown(event), answers[0]);
    QCOMPARE(E::isMouseUp(event), answers[1]);
    QCOMPARE(E::isMouseMoved(event), answers[2]);
    QCOMPARE(E::isMouseDragged(event), answers[3]);
    QCOMPARE(E::is3rdButtonClick(event), answers[4]);
    QCOMPARE(E::isDoubleClick(event), answers[5]);
    QVERIFY(!E::isKeyUpOrDown(event));
}

// The rule is an even click count, not a count of exactly 2: 3 % 2 is 1 and gives false, while 0
// and 4 leave no remainder and give true.
void tst_KVE_NSEventAdditions::doubleClick_data()
{
    QTest::addColumn<qint64>("clickCount");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0") << qint64(0) << true;
    QTest::newRow("single") << qint64(1) << false;
    QTest::newRow("double") << qint64(2) << true;
    QTest::newRow("triple") << qint64(3) << false;
    QTest::newRow("quadruple") << qint64(4) << true;
}

void tst_KVE_NSEventAdditions::doubleClick()
{
    QFETCH(qint64, clickCount);
    QFETCH(bool, expected);
    // Filled in by hand, because Qt's mouse event types alone lead to counts of 0, 1 and 2 and
    // could not reach 3 or 4.
    E::Event event;
    event.type = E::LeftMouseDown;
    event.clickCount = clickCount;
    QCOMPARE(E::isDoubleClick(event), expected);
}

void tst_KVE_NSEventAdditions::releaseClickCount_data()
{
    // Each event: its Qt type and button; the row gives the last event's click count.
    QTest::addColumn<Clicks>("events");
    QTest::addColumn<qint64>("clickCount");

    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;
    const int dbl = QEvent::MouseButtonDblClick;
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    // A release carries no count in Qt, so it takes the count of the last press of the same button
    // on the same device.
    QTest::newRow("release of a single click")
        << Clicks { { press, left }, { release, left } } << qint64(1);
    // The second click comes as a plain press followed by a double click event. The press sets the
    // count to 1, the double click raises it to 2, and the release reports 2.
    QTest::newRow("release of a double click") << Clicks {
        { press, left }, { release, left }, { press, left }, { dbl, left }, { release, left }
    } << qint64(2);
    // A fresh press starts again at 1, so the earlier double click does not leak into the next
    // release.
    QTest::newRow("a click after a double click") << Clicks {
        { dbl, left }, { release, left }, { press, left }, { release, left }
    } << qint64(1);
    // Counts are kept for each button: the right press has count 1 but leaves the left button's 2
    // in place.
    QTest::newRow("other button clicked in between") << Clicks {
        { dbl, left }, { press, right }, { release, right }, { release, left }
    } << qint64(2);
    // The reverse case: the left button's 2 is not lent to a right release that had no press of
    // its own.
    QTest::newRow("release of another button") << Clicks { { dbl, left }, { release, right } }
                                               << qint64(1);
    // With no remembered press, the count falls back to 1.
    QTest::newRow("release without a press") << Clicks { { release, left } } << qint64(1);
}

void tst_KVE_NSEventAdditions::releaseClickCount()
{
    QFETCH(Clicks, events);
    QFETCH(qint64, clickCount);
    // A mouse of its own, so that no other test's presses count here.
    static int deviceId = 1000;
    // The static counter gives each row a device with a new id. The device is declared before the
    // events that point to it, so it outlives them.
    const QPointingDevice mouse(u"test mouse"_s, ++deviceId, QInputDevice::DeviceType::Mouse,
        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    Qt::MouseButtons held;
    E::Event last;
    for (const auto &[type, button] : events) {
        // Qt reports the buttons held after the event, so held is updated before the event is
        // built. In the row with another button in between it goes left, left and right, left,
        // none.
        if (type == QEvent::MouseButtonRelease)
            held &= ~Qt::MouseButton(button);
        else
            held |= Qt::MouseButton(button);
        const QMouseEvent qtEvent(QEvent::Type(type), QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
            Qt::MouseButton(button), held, Qt::NoModifier, &mouse);
        // Every event is converted in order, though only the last result is checked, because
        // converting a press is what records its count for the later release.
        last = E::Event::fromMouseEvent(qtEvent);
    }
    QCOMPARE(last.clickCount, clickCount);
    QCOMPARE(E::isDoubleClick(last), clickCount % 2 == 0);
}

// A double click as the window system delivers it: the release that ends it
// is a double click too, the release of the first click is not.
void tst_KVE_NSEventAdditions::releaseClickCountThroughQt()
{
    RecordingWindow window;
    window.resize(50, 50);
    window.show();
    // Waits until the window is on the screen, so that the simulated clicks reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QList<E::Event> releases;
    for (const E::Event &event : std::as_const(window.events)) {
        if (E::isMouseUp(event))
            releases.append(event);
    }
    // Checked before first() and last(), which must not be called on an empty list.
    QCOMPARE(releases.size(), 2);
    QCOMPARE(releases.first().clickCount, 1);
    QCOMPARE(releases.last().clickCount, 2);
    QVERIFY(E::isDoubleClick(releases.last()));
}

void tst_KVE_NSEventAdditions::wheelAndOtherEvents()
{
    // An angle delta of 120 is one notch of a common wheel. Alt is held to show that wheel events
    // carry modifier flags too, with Alt turned into optionFlag.
    const QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::AltModifier,
        Qt::NoScrollPhase, false);
    const std::optional<E::Event> adapted = E::Event::fromQEvent(&wheel);
    QVERIFY(adapted.has_value());
    QVERIFY(E::isScrollWheel(*adapted));
    QVERIFY(!E::isMouseMoved(*adapted) && !E::isKeyUpOrDown(*adapted));
    QCOMPARE(adapted->modifierFlags, E::optionFlag);

    const QEvent timer(QEvent::Timer);
    // An event with no counterpart and a null pointer both give an empty result, so callers must
    // test it before use.
    QVERIFY(!E::Event::fromQEvent(&timer).has_value());
    QVERIFY(!E::Event::fromQEvent(nullptr).has_value());
}

void tst_KVE_NSEventAdditions::modifierKeys_data()
{
    QTest::addColumn<quint64>("flags");
    // Expected: shift, control, option, command.
    QTest::addColumn<QList<bool>>("down");

    QTest::newRow("shift and command") << (E::shiftFlag | E::commandFlag) << QList<bool> { true, false, false, true };
    QTest::newRow("control and option") << (E::controlFlag | E::optionFlag) << QList<bool> { false, true, true, false };
    QTest::newRow("caps lock is not shift") << E::capsLockFlag << QList<bool> { false, false, false, false };
    // With all bits set, each query must still find its own, so the queries test a bit and do not
    // compare the whole value.
    QTest::newRow("every bit") << ~quint64(0) << QList<bool> { true, true, true, true };
    // The opposite of the row above: everything but the four bits is set, and no query may answer
    // true.
    QTest::newRow("other bits only") << (~quint64(0)
        & ~(E::shiftFlag | E::controlFlag | E::optionFlag | E::commandFlag))
                                     << QList<bool> { false, false, false, false };
    QTest::newRow("none") << quint64(0) << QList<bool> { false, false, false, false };
}

void tst_KVE_NSEventAdditions::modifierKeys()
{
    QFETCH(quint64, flags);
    QFETCH(QList<bool>, down);
    // The lambda holds its own copy of flags, since the source stays installed after this function
    // returns, until cleanup clears it.
    E::setModifierFlagsSource([flags] { return flags; });
    // The source's value comes back whole, including bits that none of the four queries knows.
    QCOMPARE(E::currentModifierFlags(), flags);
    QCOMPARE(E::isShiftKeyDown(), down[0]);
    QCOMPARE(E::isControlKeyDown(), down[1]);
    QCOMPARE(E::isOptionKeyDown(), down[2]);
    QCOMPARE(E::isCommandKeyDown(), down[3]);
}

void tst_KVE_NSEventAdditions::modifiersFromQt()
{
    QCOMPARE(E::modifierFlagsFromQt(
                 Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier),
        E::shiftFlag | E::controlFlag | E::optionFlag | E::commandFlag | E::numericPadFlag);
    // A Qt modifier without a counterpart is dropped and sets no bit.
    QCOMPARE(E::modifierFlagsFromQt(Qt::GroupSwitchModifier), quint64(0));

}

// Setting an empty source gives the question back to Qt. Qt and the source
// answer differently here, so a reset that did not happen shows.
void tst_KVE_NSEventAdditions::modifierSourceReset()
{
    // Qt reports the modifiers of the last key event the window system delivered.
    QWindow window;
    window.resize(50, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
    // Makes sure Qt itself now reports Shift; otherwise the checks after the reset would prove
    // nothing.
    QCOMPARE(QGuiApplication::queryKeyboardModifiers(), Qt::ShiftModifier);

    // The source says Command while Qt says Shift, so each answer below shows which of the two was
    // asked.
    E::setModifierFlagsSource([] { return E::commandFlag; });
    QCOMPARE(E::currentModifierFlags(), E::commandFlag);
    E::setModifierFlagsSource({});
    QCOMPARE(E::currentModifierFlags(), E::shiftFlag);
    QVERIFY(E::isShiftKeyDown());
    QVERIFY(!E::isCommandKeyDown());
    QTest::keyRelease(&window, Qt::Key_Shift, Qt::ShiftModifier);
}

// Creates the application object before the tests run; the windows and Qt's keyboard state depend
// on it.
QTEST_MAIN(tst_KVE_NSEventAdditions)
#include "tst_KVE_NSEventAdditions.moc"
