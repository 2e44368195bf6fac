// SPDX-License-Identifier: MIT
#include "KVE_NSEventAdditions.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

namespace KVE_NSEventAdditions {

namespace {

    // The key queries compare against the four codes given here, none of which is unknownKeyCode,
    // so another key, say a letter, still counts as key down or up but as none of Escape, Return,
    // Enter or Space.
    quint16 keyCodeFromQt(int key)
    {
        switch (key) {
        case Qt::Key_Return:
            return returnKeyCode;
        case Qt::Key_Enter: // X11 and Wayland report keypad Enter so, with the keypad modifier
            return keypadEnterKeyCode;
        case Qt::Key_Space:
            return spaceKeyCode;
        case Qt::Key_Escape:
            return escapeKeyCode;
        default:
            return unknownKeyCode;
        }
    }

    // Qt's button bits in order: left, right, middle, back, forward, extra 3...
    qint64 buttonNumberOf(Qt::MouseButtons buttons)
    {
        // The index of the lowest set bit is the button number: left is 1 and gives 0, right is 2
        // and gives 1, middle is 4 and gives 2. With several buttons held the lowest wins: left
        // and middle are 5, which gives 0.
        const auto bits = quint32(buttons.toInt());
        // countr_zero of 0 would be 32, the width of the type, so a move with no button held is
        // given 0 instead, the same number as the left button.
        return bits == 0 ? 0 : std::countr_zero(bits);
    }

    // A press or release is judged by the button that changed, a move by the buttons held, since
    // Qt reports no changed button for a move.
    int mouseEventType(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return button == Qt::LeftButton ? LeftMouseDown
                : button == Qt::RightButton ? RightMouseDown
                                            : OtherMouseDown;
        case QEvent::MouseButtonRelease:
            return button == Qt::LeftButton ? LeftMouseUp : button == Qt::RightButton ? RightMouseUp : OtherMouseUp;
        case QEvent::MouseMove:
            // Left is tested before right, and right before the rest, so a drag with several
            // buttons held takes the kind of the same button that buttonNumberOf picks.
            if (held & Qt::LeftButton)
                return LeftMouseDragged;
            if (held & Qt::RightButton)
                return RightMouseDragged;
            return held ? OtherMouseDragged : MouseMoved;
        default:
            return NoEvent;
        }
    }

    // The platform gives a release the click count of the press it ends (2
    // after a double click); Qt's release carries none. So the conversion
    // remembers the count of the last press of each button of each device
    // until its release. A press whose release never comes (the grab lost)
    // leaves its entry behind; the table keeps the newest few, and forgets
    // the presses of a device that is gone (a new one may take its address).
    class PressCounts
    {
    public:
        void pressed(const QPointingDevice *device, Qt::MouseButton button, qint64 count)
        {
            const std::lock_guard lock(m_mutex);
            // Dropping the older entry for this device and button keeps at most one per pair, so a
            // release can't find a stale count.
            std::erase_if(m_presses, [&](const Press &p) { return !p.device || p.is(device, button); });
            // New entries go to the back, so the front one is the oldest.
            if (m_presses.size() == capacity)
                m_presses.erase(m_presses.begin());
            m_presses.push_back({device, button, count});
        }
        // The count of the press that this release ends, 1 when none was seen.
        qint64 released(const QPointingDevice *device, Qt::MouseButton button)
        {
            const std::lock_guard lock(m_mutex);
            const auto it = std::find_if(m_presses.begin(), m_presses.end(),
                [&](const Press &p) { return p.is(device, button); });
            if (it == m_presses.end())
                return 1;
            const qint64 count = it->count;
            // The entry serves one release only: a second release without a new press gets 1.
            m_presses.erase(it);
            return count;
        }

    private:
        struct Press
        {
            // QPointer turns null when the device is destroyed, so its entry no longer matches,
            // even if a new device has the same address. The null test in is() also keeps a null
            // device from matching such an entry.
            QPointer<const QPointingDevice> device;
            Qt::MouseButton button;
            qint64 count;
            bool is(const QPointingDevice *d, Qt::MouseButton b) const { return device && device == d && button == b; }
        };
        static constexpr size_t capacity = 16;
        std::mutex m_mutex;
        std::vector<Press> m_presses;
    };

    // One table serves all conversions; it is built on first use, which the language makes safe
    // between threads.
    PressCounts &pressCounts()
    {
        static PressCounts counts;
        return counts;
    }

    // Guards modifierSource, which is set and copied only with this held.
    std::mutex sourceMutex;
    ModifierFlagsSource modifierSource;

    bool isFlagDown(quint64 flag)
    {
        return (currentModifierFlags() & flag) != 0;
    }

} // namespace

// capsLockFlag is never set here, as Qt's modifiers have no bit for it. Shift with Control gives
// 0x20000 | 0x40000 = 0x60000.
quint64 modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= shiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= controlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= optionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= commandFlag;
    if (modifiers & Qt::KeypadModifier)
        flags |= numericPadFlag;
    return flags;
}

Event Event::fromKeyEvent(const QKeyEvent &event)
{
    Event e;
    e.type = event.type() == QEvent::KeyRelease ? KeyUp : KeyDown;
    e.keyCode = keyCodeFromQt(event.key());
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    return e;
}

Event Event::fromMouseEvent(const QMouseEvent &event)
{
    Event e;
    e.type = mouseEventType(event.type(), event.button(), event.buttons());
    // A release needs button(), because buttons() no longer contains the button just let go.
    e.buttonNumber = buttonNumberOf(event.type() == QEvent::MouseMove ? event.buttons() : event.button());
    switch (event.type()) {
    case QEvent::MouseButtonDblClick:
        e.clickCount = 2;
        pressCounts().pressed(event.pointingDevice(), event.button(), e.clickCount);
        break;
    case QEvent::MouseButtonPress:
        e.clickCount = 1;
        pressCounts().pressed(event.pointingDevice(), event.button(), e.clickCount);
        break;
    case QEvent::MouseButtonRelease:
        // This takes the remembered count away, so convert each release once. Qt's press, release,
        // double click, release give 1, 1, 2, 2; converting the last one again would give 1.
        e.clickCount = pressCounts().released(event.pointingDevice(), event.button());
        break;
    default:
        e.clickCount = 0;
        break;
    }
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    return e;
}

// Only the kind and the modifiers are kept; the scroll distance is not carried over.
Event Event::fromWheelEvent(const QWheelEvent &event)
{
    Event e;
    e.type = ScrollWheel;
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    return e;
}

// The casts rely on type() alone, so the event must really be of the class that Qt uses for its
// type.
std::optional<Event> Event::fromQEvent(const QEvent *event)
{
    if (!event)
        return std::nullopt;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return fromKeyEvent(*static_cast<const QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return fromMouseEvent(*static_cast<const QMouseEvent *>(event));
    case QEvent::Wheel:
        return fromWheelEvent(*static_cast<const QWheelEvent *>(event));
    default:
        return std::nullopt;
    }
}

// The press that makes a double click counts too, since it is also converted to LeftMouseDown.
bool isMouseDown(const Event &event)
{
    return event.type == LeftMouseDown;
}

bool isMouseUp(const Event &event)
{
    return event.type == LeftMouseUp;
}

bool isMouseMoved(const Event &event)
{
    return event.type == MouseMoved;
}

bool isMouseDragged(const Event &event)
{
    return event.type == LeftMouseDragged;
}

bool isKeyDown(const Event &event)
{
    return event.type == KeyDown;
}

bool isKeyUp(const Event &event)
{
    return event.type == KeyUp;
}

bool isKeyUpOrDown(const Event &event)
{
    return isKeyDown(event) || isKeyUp(event);
}

bool isScrollWheel(const Event &event)
{
    return event.type == ScrollWheel;
}

// In a drag with left and middle held the number is 0, so the answer is no.
bool is3rdButtonClick(const Event &event)
{
    return event.buttonNumber == 2;
}

bool isDoubleClick(const Event &event)
{
    return (event.clickCount & 1) == 0;
}

// True for both the press and the release, so one stroke answers yes twice; add isKeyDown to act
// once.
bool isEscKeyPressed(const Event &event)
{
    return isKeyUpOrDown(event) && event.keyCode == escapeKeyCode;
}

bool isReturnKeyPressed(const Event &event)
{
    return isKeyUpOrDown(event) && event.keyCode == returnKeyCode;
}

bool isEnterKeyPressed(const Event &event)
{
    return isKeyUpOrDown(event) && event.keyCode == keypadEnterKeyCode;
}

bool isSpaceKeyPressed(const Event &event)
{
    return isKeyUpOrDown(event) && event.keyCode == spaceKeyCode;
}

void setModifierFlagsSource(ModifierFlagsSource source)
{
    const std::lock_guard lock(sourceMutex);
    modifierSource = std::move(source);
}

quint64 currentModifierFlags()
{
    ModifierFlagsSource source;
    {
        // The source is copied under the lock but called after it is released: std::mutex is not
        // recursive, so a source that itself calls setModifierFlagsSource would otherwise
        // deadlock. A source just replaced by another thread may therefore still run once more.
        const std::lock_guard lock(sourceMutex);
        source = modifierSource;
    }
    if (source)
        return source();
    // The cast also gives null when there is no application object at all or only a
    // QCoreApplication.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    return modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

bool isShiftKeyDown()
{
    return isFlagDown(shiftFlag);
}

bool isControlKeyDown()
{
    return isFlagDown(controlFlag);
}

bool isOptionKeyDown()
{
    return isFlagDown(optionFlag);
}

bool isCommandKeyDown()
{
    return isFlagDown(commandFlag);
}

} // namespace KVE_NSEventAdditions
