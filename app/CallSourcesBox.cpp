// SPDX-License-Identifier: MIT
#include "CallSourcesBox.h"

#include "CallSourceRegistry.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"
#include "UiText.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString titleKey = u"Call sources"_s;
const QString takesEffectKey = u"Changes take effect when monitoring next starts."_s;

} // namespace

CallSourcesBox::CallSourcesBox(KVE_UserDefaultsController *defaults, QWidget *parent)
    : QGroupBox(parent)
    , m_defaults(defaults)
{
    setObjectName(u"CallSourcesBox"_s);
    setTitle(UiText::ui_(titleKey));
    setToolTip(UiText::ui_(takesEffectKey));
    new QVBoxLayout(this);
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
    layout()->addWidget(enabled.box);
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
            enabled.dependents << label << control.field;
        } else {
            form->addRow(QString(), control.box);
            enabled.dependents << control.box;
        }
    }
}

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
        if (setting.problem) {
            control.warning = control.field->addAction(
                style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        }
        connect(control.field, &QLineEdit::textEdited, this,
            [this, key](const QString &text) { m_defaults->setValue(key, text); });
    } else {
        control.box = new QCheckBox(UiText::ui_(setting.label), this);
        control.box->setObjectName(key + u"Box"_s);
        if (!setting.toolTip.isEmpty())
            control.box->setToolTip(UiText::ui_(setting.toolTip));
        connect(control.box, &QCheckBox::toggled, this, [this, key](bool on) { m_defaults->setValue(key, on); });
    }
    return control;
}

void CallSourcesBox::showValue(const QString &key)
{
    const auto found = m_controls.find(key);
    if (found == m_controls.end())
        return;
    const Control &control = found->second;
    const QVariant value = m_defaults->value(key);
    if (control.box) {
        const QSignalBlocker blocker(control.box);
        control.box->setChecked(DefaultsValue::boolValue(value));
        for (QWidget *dependent : control.dependents)
            dependent->setEnabled(control.box->isChecked());
    } else if (control.field && control.field->text() != value.toString()) {
        const QSignalBlocker blocker(control.field);
        control.field->setText(value.toString());
    }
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
        const Control &control = *controlOf(setting.key);
        if (!control.field)
            continue;
        const QString problem = setting.problem ? setting.problem(control.field->text(), shown) : QString();
        if (problem.isEmpty())
            m_problems.remove(setting.key);
        else
            m_problems.insert(setting.key, problem);
        if (control.warning) {
            control.warning->setVisible(!problem.isEmpty());
            control.warning->setToolTip(problem);
        }
        control.field->setToolTip(problem.isEmpty() ? UiText::ui_(setting.toolTip) : problem);
    }
}
