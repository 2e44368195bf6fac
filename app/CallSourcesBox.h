// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

#include <memory>

class KVE_UserDefaultsController;
class QAction;
namespace Ui {
class CallSourcesBox;
}

// The preferences' "Call sources" group: Skype, the SIP softphone, phone
// modems and KDE Connect on or off, where the softphone's ctrl_tcp listens, and whether an address off
// this computer may be used. Bound like the window's other controls. An
// address that cannot be used is marked (a warning in the field, a tooltip
// saying why); the softphone source refuses it too.
class CallSourcesBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit CallSourcesBox(KVE_UserDefaultsController *defaults, QWidget *parent = nullptr);
    ~CallSourcesBox() override;

    // Why the address shown cannot be used; empty when it can.
    QString addressProblem() const { return m_addressProblem; }

private:
    void showValue(const QString &key);
    void checkAddress();

    std::unique_ptr<Ui::CallSourcesBox> m_ui;
    KVE_UserDefaultsController *m_defaults;
    QAction *m_addressWarning = nullptr;
    QString m_addressTip;
    QString m_addressProblem;
};
