// SPDX-License-Identifier: MIT
#include "CallSourcesBox.h"

#include "CallSourceRegistry.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"
#include "UiText.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds the controls of each registered call source, keeps them in m_controls by setting key, and
// carries values both ways between them and the stored defaults. A check box writes its value at
// once, while a field's text goes through checkRow(), which stores it only when no problem is
// found. A change in the store comes back through showValue(), which updates the control with its
// signals blocked and checks the whole row again. setSourceState() stands apart from this: it
// changes only the state labels.
const QString titleKey = u"Call sources"_s;
const QString takesEffectKey = u"Changes take effect when monitoring next starts."_s;
const QString connectedKey = u"connected"_s;
const QString waitingKey = u"waiting"_s;
const QString offKey = u"off"_s;
const QString notWorkingKey = u"not working"_s;
const QString keptKey = u"Not saved: the monitor keeps \u201c%@\u201d until this is corrected."_s;

} // namespace

CallSourcesBox::CallSourcesBox(KVE_UserDefaultsController *defaults, QWidget *parent)
    : QGroupBox(parent)
    , m_defaults(defaults)
{
    setObjectName(u"CallSourcesBox"_s);
    setTitle(UiText::ui_(titleKey));
    new QVBoxLayout(this);
    // Said where it is read, not only in a tooltip.
    auto *takesEffect = new QLabel(UiText::ui_(takesEffectKey), this);
    takesEffect->setObjectName(u"takesEffectLabel"_s);
    takesEffect->setWordWrap(true);
    layout()->addWidget(takesEffect);
    for (const CallSourceRow &row : CallSourceRegistry::rows())
        addRow(row);
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, &CallSourcesBox::showValue);
    for (const auto &[key, control] : m_controls)
        showValue(key);
}

CallSourcesBox::~CallSourcesBox() = default;

void CallSourcesBox::addRow(const CallSourceRow &row)
{
    Control &enabled = addControl(row, row.enabled);
    enabled.state = new QLabel(this);
    enabled.state->setObjectName(row.enabled.key + u"State"_s);
    // Disabled only to draw the text dimmed; the label takes no input anyway.
    enabled.state->setEnabled(false);
    auto *line = new QHBoxLayout;
    line->addWidget(enabled.box);
    line->addStretch();
    line->addWidget(enabled.state);
    // QLayout has no addLayout(). The cast relies on the constructor having installed a
    // QVBoxLayout, so changing the layout there means changing it here.
    static_cast<QVBoxLayout *>(layout())->addLayout(line);
    setSourceState(row.enabled.key, CallSource::State::Disconnected);
    if (row.settings.isEmpty())
        return;
    auto *form = new QFormLayout;
    static_cast<QVBoxLayout *>(layout())->addLayout(form);
    for (const CallSourceSetting &setting : row.settings) {
        Control &control = addControl(row, setting);
        if (control.field) {
            auto *label = new QLabel(UiText::ui_(setting.label), this);
            label->setObjectName(setting.key + u"Label"_s);
            label->setBuddy(control.field);
            form->addRow(label, control.field);
            // The label is listed along with its field, so that both are greyed when the source is
            // switched off.
            enabled.dependents << label << control.field;
        } else {
            // The empty label puts the box in the form's field column, in line with the text
            // fields.
            form->addRow(QString(), control.box);
            enabled.dependents << control.box;
        }
    }
}

// Creates the map entry on first use of the key. It keeps pointers to the row and the setting, and
// the field's connection refers to the row too, so the registration table must outlive this box.
CallSourcesBox::Control &CallSourcesBox::addControl(const CallSourceRow &row, const CallSourceSetting &setting)
{
    Control &control = m_controls[setting.key];
    control.row = &row;
    control.setting = &setting;
    const QString key = setting.key;
    if (setting.kind == CallSourceSetting::Kind::Text) {
        control.field = new QLineEdit(this);
        control.field->setObjectName(key + u"Field"_s);
        control.field->setPlaceholderText(setting.placeholder);
        // A setting without a problem function gets no warning action, which is why checkRow()
        // tests the pointer before using it.
        if (setting.problem) {
            control.warning = control.field->addAction(
                style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        }
        // Checked first: a value that cannot be used is not saved (checkRow()
        // saves it once it can, as when the box that allows it is ticked).
        connect(control.field, &QLineEdit::textEdited, this, [this, &row] { checkRow(row); });
    } else {
        control.box = new QCheckBox(UiText::ui_(setting.label), this);
        control.box->setObjectName(key + u"Box"_s);
        if (!setting.toolTip.isEmpty())
            control.box->setToolTip(UiText::ui_(setting.toolTip));
        // toggled is emitted for changes made by code as well as by the user, so showValue() has
        // to block it. The fields use textEdited, which setText() does not emit.
        connect(control.box, &QCheckBox::toggled, this, [this, key](bool on) { m_defaults->setValue(key, on); });
    }
    return control;
}

// Runs for any changed default, so keys that have no control here are ignored.
void CallSourcesBox::showValue(const QString &key)
{
    const auto found = m_controls.find(key);
    if (found == m_controls.end())
        return;
    const Control &control = found->second;
    const QVariant value = m_defaults->value(key);
    if (control.box) {
        // Without the blocker, showing a stored value would write it straight back to the store.
        const QSignalBlocker blocker(control.box);
        control.box->setChecked(DefaultsValue::boolValue(value));
        // Only a source's switch has dependents; for the other boxes the loop does nothing.
        for (QWidget *dependent : control.dependents)
            dependent->setEnabled(control.box->isChecked());
    } else if (control.field && control.field->text() != value.toString()) {
        // Reached only when the texts differ. Setting the same text again after each saved
        // keystroke would move the cursor to the end while the user types in the middle.
        const QSignalBlocker blocker(control.field);
        control.field->setText(value.toString());
    }
    // The whole row is checked, not just this key, since a field's verdict may depend on another
    // control. This is how a refused text gets saved once the box that allows it is ticked.
    checkRow(*control.row);
}

void CallSourcesBox::checkRow(const CallSourceRow &row)
{
    // What is shown, not what is stored: a field checks the other
    // controls' values as the user sees them.
    const auto controlOf = [this](const QString &key) -> const Control * {
        const auto found = m_controls.find(key);
        return found == m_controls.end() ? nullptr : &found->second;
    };
    // A key without a control, or with one of the other kind, reads as empty text or as unticked.
    const CallSourceSettingsReader shown {
        [controlOf](const QString &key) {
            const Control *control = controlOf(key);
            return control && control->field ? control->field->text() : QString();
        },
        [controlOf](const QString &key) {
            const Control *control = controlOf(key);
            return control && control->box && control->box->isChecked();
        },
    };
    for (const CallSourceSetting &setting : row.settings) {
        // Dereferenced without a test: addRow() has made a control for each of the row's settings
        // before showValue() or an edit can lead here.
        const Control &control = *controlOf(setting.key);
        if (!control.field)
            continue;
        const QString problem = setting.problem ? setting.problem(control.field->text(), shown) : QString();
        if (problem.isEmpty())
            m_problems.remove(setting.key);
        else
            m_problems.insert(setting.key, problem);
        // Read before any write below, so the tooltip names the value that stays in force. With
        // "5060" stored and "abc" refused, it gives the problem followed by a note that the
        // monitor keeps “5060”.
        const QString stored = m_defaults->value(setting.key).toString();
        const QString why
            = problem.isEmpty() ? problem : problem + u' ' + UiText::fill(UiText::ui_(keptKey), { stored });
        if (control.warning) {
            control.warning->setVisible(!problem.isEmpty());
            control.warning->setToolTip(why);
        }
        control.field->setToolTip(problem.isEmpty() ? UiText::ui_(setting.toolTip) : why);
        // Writing only on a difference also ends the round trip: if the write comes back through
        // showValue(), the text and the stored value already match and this field is not written
        // again.
        if (problem.isEmpty() && control.field->text() != stored)
            m_defaults->setValue(setting.key, control.field->text());
    }
}

// Keys of settings other than a source's switch have no state label and are ignored.
void CallSourcesBox::setSourceState(const QString &enabledKey, CallSource::State state, const QString &reason)
{
    const auto found = m_controls.find(enabledKey);
    if (found == m_controls.end() || !found->second.state)
        return;
    QLabel *label = found->second.state;
    switch (state) {
    case CallSource::State::Connected:
        label->setText(UiText::ui_(connectedKey));
        break;
    case CallSource::State::Waiting:
        label->setText(UiText::ui_(waitingKey));
        break;
    case CallSource::State::Disconnected:
        // The reason tells the two cases apart: without one the source is simply off, with one it
        // is shown as not working.
        label->setText(UiText::ui_(reason.isEmpty() ? offKey : notWorkingKey));
        break;
    }
    // Set in every state, so that an empty reason clears the tooltip left by an earlier failure.
    label->setToolTip(reason);
}
