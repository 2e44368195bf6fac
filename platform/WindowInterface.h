// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The little the settings store needs of a window, so that settings/ links no
// Widgets: app/ adapts QWidget windows to it.
class WindowInterface
{
public:
    virtual ~WindowInterface() = default;

    // The frame autosave name ("Main", "Preferences"); may be empty.
    virtual QString frameAutosaveName() const = 0;
    // Centres the window on its screen.
    virtual void center() = 0;
};
