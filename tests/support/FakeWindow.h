// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QString>
#include <QStringList>

// A window as the settings store sees it: a frame autosave name, and a count
// of the times it was centred (also noted in events as "center <name>", when
// given).
class FakeWindow : public WindowInterface
{
public:
    explicit FakeWindow(const QString &name, QStringList *events = nullptr);

    QString frameAutosaveName() const override { return m_name; }
    void center() override;

    int centred = 0;

private:
    QString m_name;
    QStringList *m_events;
};
