// SPDX-License-Identifier: MIT
#pragma once

#include <QtCore/qnamespace.h>
#include <QtGlobal>

#include <functional>
#include <optional>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// Yes-or-no questions about input events and the modifier keys held now. The
// questions compare against the desktop platform's event numbers, so Qt's
// events are first adapted to an Event value that carries those numbers.
namespace KVE_NSEventAdditions {

// Event kinds, as the platform numbers them.
enum EventType : int {
    NoEvent = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};

// Virtual key codes of the keys the queries know; any other key is unknownKeyCode.
inline constexpr quint16 returnKeyCode = 36;
inline constexpr quint16 spaceKeyCode = 49;
inline constexpr quint16 escapeKeyCode = 53;
inline constexpr quint16 keypadEnterKeyCode = 76;
inline constexpr quint16 unknownKeyCode = 0xFFFF;

// Modifier flag bits.
inline constexpr quint64 capsLockFlag = 0x10000;
inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 optionFlag = 0x80000;
inline constexpr quint64 commandFlag = 0x100000;
inline constexpr quint64 numericPadFlag = 0x200000;

// Qt's modifiers as flag bits: Shift, Control, Alt as option, Meta as command,
// Keypad as numeric pad.
quint64 modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

// One input event as the queries see it. Mouse buttons are numbered from 0:
// left 0, right 1, middle 2, then the extra buttons.
struct Event
{
    int type = NoEvent;
    quint16 keyCode = unknownKeyCode;
    qint64 buttonNumber = 0;
    qint64 clickCount = 0;
    quint64 modifierFlags = 0;

    // Key press and release: KeyDown/KeyUp with Escape, Return, keypad Enter
    // (Key_Enter) and Space mapped to their key codes.
    static Event fromKeyEvent(const QKeyEvent &event);
    // Press, double click, release and move of any button: the left button
    // gives the left-mouse kinds, the right one the right-mouse kinds, others
    // the other-mouse kinds; a move with a button held is a drag. The click
    // count is 2 for a double click, 1 for a press, 0 for a move; a release
    // has the count of the press it ends (2 after a double click, 1 when its
    // press was not converted here), remembered per device and button, so
    // convert the presses too. Safe from any thread.
    static Event fromMouseEvent(const QMouseEvent &event);
    static Event fromWheelEvent(const QWheelEvent &event);
    // Any of the above; nothing for other kinds of event.
    static std::optional<Event> fromQEvent(const QEvent *event);
};

bool isMouseDown(const Event &event);
bool isMouseUp(const Event &event);
bool isMouseMoved(const Event &event);
bool isMouseDragged(const Event &event);
bool isKeyDown(const Event &event);
bool isKeyUp(const Event &event);
bool isKeyUpOrDown(const Event &event);
bool isScrollWheel(const Event &event);
// The third button, whatever the kind of event.
bool is3rdButtonClick(const Event &event);
// An even click count (0 included), whatever the kind of event.
bool isDoubleClick(const Event &event);
bool isEscKeyPressed(const Event &event);
bool isReturnKeyPressed(const Event &event);
bool isEnterKeyPressed(const Event &event);
bool isSpaceKeyPressed(const Event &event);

// The modifier flags held now. By default Qt is asked
// (QGuiApplication::queryKeyboardModifiers(), 0 without a QGuiApplication); a
// source set here replaces that, and an empty one restores it.
using ModifierFlagsSource = std::function<quint64()>;
void setModifierFlagsSource(ModifierFlagsSource source);
quint64 currentModifierFlags();

bool isShiftKeyDown();
bool isControlKeyDown();
bool isOptionKeyDown();
bool isCommandKeyDown();

} // namespace KVE_NSEventAdditions
