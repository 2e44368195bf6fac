// SPDX-License-Identifier: MIT
#include "CallSourcesBox.h"

#include "UiTr.h"
#include "ui_CallSourcesBox.h"

#include "BaresipSource.h"
#include "CallSourceSettings.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

using namespace Qt::StringLiterals;
using namespace CallSourceSettings;

namespace {

// Keeps the group's controls and the stored settings in step in both directions. A user's change
// goes to m_defaults through the connections made in the constructor; a change in the store comes
// back through valueChanged to showValue(), which updates the one control concerned with its
// signals blocked. Whenever the address or the remote-address box is shown anew, checkAddress()
// judges the two together and updates the warning.
QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

const QString addressTipKey = u"Where baresip's ctrl_tcp listens: ctrl_tcp_listen in ~/.baresip/config."_s;

} // namespace

CallSourcesBox::CallSourcesBox(KVE_UserDefaultsController *defaults, QWidget *parent)
    : QGroupBox(parent)
    , m_ui(std::make_unique<Ui::CallSourcesBox>())
    , m_defaults(defaults)
{
    m_ui->setupUi(this);
    m_addressTip = UiText::ui_(addressTipKey);
    m_addressWarning = m_ui->sipAddressField->addAction(
        style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);

    // toggled also fires when code changes the box, which is why showValue() has to block signals.
    const auto bindBox = [this](QCheckBox *box, const QString &name) {
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { m_defaults->setValue(name, on); });
    };
    bindBox(m_ui->skypeEnabledBox, key(skypeEnabledKey));
    bindBox(m_ui->sipEnabledBox, key(sipEnabledKey));
    bindBox(m_ui->sipAllowRemoteAddressBox, key(sipAllowRemoteAddressKey));
    bindBox(m_ui->modemEnabledBox, key(modemEnabledKey));
    bindBox(m_ui->kdeConnectEnabledBox, key(kdeConnectEnabledKey));
    // textEdited reports typing only, so setText() does not write back to the store.
    connect(m_ui->sipAddressField, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_defaults->setValue(key(sipAddressKey), text); });
    connect(m_ui->sipEnabledBox, &QCheckBox::toggled, m_ui->sipAddressField, &QWidget::setEnabled);
    connect(m_ui->sipEnabledBox, &QCheckBox::toggled, m_ui->sipAllowRemoteAddressBox, &QWidget::setEnabled);
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, &CallSourcesBox::showValue);
    // The address comes before the remote-address box here, so its first check may use the box's
    // old state; the box's own turn checks again with both in place.
    for (const char16_t *name : {skypeEnabledKey, sipEnabledKey, sipAddressKey, sipAllowRemoteAddressKey,
                                 modemEnabledKey, kdeConnectEnabledKey})
        showValue(key(name));
}

// Defined here, where the Ui class is complete, as the unique_ptr needs in order to delete it.
CallSourcesBox::~CallSourcesBox() = default;

void CallSourcesBox::showValue(const QString &name)
{
    const QVariant value = m_defaults->value(name);
    const auto showBox = [&](QCheckBox *box) {
        const QSignalBlocker blocker(box);
        box->setChecked(DefaultsValue::boolValue(value));
    };
    if (name == key(skypeEnabledKey)) {
        showBox(m_ui->skypeEnabledBox);
    } else if (name == key(sipEnabledKey)) {
        showBox(m_ui->sipEnabledBox);
        // The blocked signal did not reach the connections that enable these two, so they are set
        // by hand.
        m_ui->sipAddressField->setEnabled(m_ui->sipEnabledBox->isChecked());
        m_ui->sipAllowRemoteAddressBox->setEnabled(m_ui->sipEnabledBox->isChecked());
    } else if (name == key(modemEnabledKey)) {
        showBox(m_ui->modemEnabledBox);
    } else if (name == key(kdeConnectEnabledKey)) {
        showBox(m_ui->kdeConnectEnabledBox);
    } else if (name == key(sipAllowRemoteAddressKey)) {
        showBox(m_ui->sipAllowRemoteAddressBox);
        // The box decides which addresses are acceptable, so the same text may now be judged
        // differently.
        checkAddress();
    } else if (name == key(sipAddressKey)) {
        const QString text = value.toString();
        // setText() moves the cursor to the end; skipping equal text keeps it in place when the
        // user's own edit comes back from the store.
        if (m_ui->sipAddressField->text() != text) {
            const QSignalBlocker blocker(m_ui->sipAddressField);
            m_ui->sipAddressField->setText(text);
        }
        // Checked even when the text was equal, since typing has already put the new text in the
        // field.
        checkAddress();
    }
}

void CallSourcesBox::checkAddress()
{
    const BaresipSource::Address address
        = BaresipSource::parseAddress(m_ui->sipAddressField->text(), m_ui->sipAllowRemoteAddressBox->isChecked());
    m_addressProblem = address.error;
    m_addressWarning->setVisible(!address.isValid());
    m_addressWarning->setToolTip(address.error);
    m_ui->sipAddressField->setToolTip(address.isValid() ? m_addressTip : address.error);
}
