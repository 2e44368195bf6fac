// SPDX-License-Identifier: MIT
#pragma once

#include "CallSource.h"

#include <QGroupBox>
#include <QHash>
#include <QList>

#include <map>

class KVE_UserDefaultsController;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
struct CallSourceRow;
struct CallSourceSetting;

// The preferences' "Call sources" group, made from the registration table:
// a line saying that changes take effect at the next start, then each
// source's switch (the check box "<key>Box") with its state beside it (the
// label "<key>State": connected, waiting, off), and under it its other
// settings, enabled with it (a check box "<key>Box", or a field "<key>Field"
// with its label "<key>Label"). Bound like the window's other controls. A
// value that cannot be used is marked (a warning in the field, a tooltip
// saying why) and not saved: the setting keeps its last usable value until
// the field is corrected; the source refuses such a value too.
class CallSourcesBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit CallSourcesBox(KVE_UserDefaultsController *defaults, QWidget *parent = nullptr);
    ~CallSourcesBox() override;

    // Why the value shown for key cannot be used; empty when it can.
    QString problem(const QString &key) const { return m_problems.value(key); }

    // Shows the state of the source switched by enabledKey (reason: why it
    // is not connected, as a tooltip). Until told, a source shows "off".
    void setSourceState(const QString &enabledKey, CallSource::State state, const QString &reason = QString());

private:
    struct Control
    {
        const CallSourceRow *row = nullptr;
        const CallSourceSetting *setting = nullptr;
        QCheckBox *box = nullptr;
        QLineEdit *field = nullptr;
        QAction *warning = nullptr;
        // A switch's: its source's state.
        QLabel *state = nullptr;
        // Enabled with the row's switch (not the switch itself).
        QList<QWidget *> dependents;
    };

    void addRow(const CallSourceRow &row);
    Control &addControl(const CallSourceRow &row, const CallSourceSetting &setting);
    void showValue(const QString &key);
    // Marks the row's text fields whose values cannot be used.
    void checkRow(const CallSourceRow &row);

    KVE_UserDefaultsController *m_defaults;
    // Node-based, so that a control stays where it is as others are added.
    std::map<QString, Control> m_controls;
    QHash<QString, QString> m_problems;
};
