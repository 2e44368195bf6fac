// SPDX-License-Identifier: MIT
#include "FakeWindow.h"

using namespace Qt::StringLiterals;

// Counts each centring and, given an events list, records it under the window's name.
FakeWindow::FakeWindow(const QString &name, QStringList *events)
    : m_name(name)
    , m_events(events)
{ }

void FakeWindow::center()
{
    ++centred;
    if (m_events)
        *m_events << u"center "_s + m_name;
}
