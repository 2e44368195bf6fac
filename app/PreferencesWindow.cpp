// SPDX-License-Identifier: MIT
#include "PreferencesWindow.h"

#include "UiTr.h"
#include "ui_PreferencesWindow.h"

#include "CallSourcesBox.h"

#include "KVE_UserDefaults.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"
#include "WindowFrameAutosave.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {
QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}
} // namespace

PreferencesWindow::PreferencesWindow(KVE_UserDefaultsController *defaults, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PreferencesWindow>())
    , m_defaults(defaults)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::Window);
    // Above the spacer that ends the window.
    m_ui->preferencesLayout->insertWidget(m_ui->preferencesLayout->count() - 1, new CallSourcesBox(defaults, this));

    const auto bindBox = [this](QCheckBox *box, const QString &name) {
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { m_defaults->setValue(name, on); });
    };
    const auto bindField = [this](QLineEdit *field, const QString &name) {
        // Every edit is applied at once, as a bound text field does.
        connect(field, &QLineEdit::textEdited, this,
                [this, name](const QString &text) { m_defaults->setValue(name, text); });
    };
    bindBox(m_ui->shouldLogBox, key(KVE_UserDefaults::shouldLogKey));
    bindBox(m_ui->startOnLaunchBox, key(KVE_UserDefaults::startOnLaunchKey));
    bindField(m_ui->stripPrefixField, key(KVE_UserDefaults::stripPrefixKey));
    bindField(m_ui->addPrefixField, key(KVE_UserDefaults::addPrefixKey));
    bindBox(m_ui->formatPhoneNumbersBox, key(KVE_UserDefaults::formatPhoneNumbersKey));
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, &PreferencesWindow::showValue);
    for (const char16_t *name : {KVE_UserDefaults::shouldLogKey, KVE_UserDefaults::startOnLaunchKey,
                                 KVE_UserDefaults::stripPrefixKey, KVE_UserDefaults::addPrefixKey,
                                 KVE_UserDefaults::formatPhoneNumbersKey})
        showValue(key(name));

    m_frame = new WindowFrameAutosave(this, u"Preferences"_s);
    m_frame->restore();
}

PreferencesWindow::~PreferencesWindow()
{
    // A shown window saves its frame as the base class hides it, which
    // announces a changed setting: this half-destroyed window must not hear it.
    disconnect(m_defaults, nullptr, this, nullptr);
}

void PreferencesWindow::showValue(const QString &name)
{
    const QVariant value = m_defaults->value(name);
    const auto showBox = [&](QCheckBox *box) {
        const QSignalBlocker blocker(box);
        // The store's own reading, so that a stored "NO" shows unticked as it reads.
        box->setChecked(DefaultsValue::boolValue(value));
    };
    const auto showField = [&](QLineEdit *field) {
        const QString text = value.toString();
        if (field->text() == text)
            return;
        const QSignalBlocker blocker(field);
        field->setText(text);
    };
    if (name == key(KVE_UserDefaults::shouldLogKey))
        showBox(m_ui->shouldLogBox);
    else if (name == key(KVE_UserDefaults::startOnLaunchKey))
        showBox(m_ui->startOnLaunchBox);
    else if (name == key(KVE_UserDefaults::stripPrefixKey))
        showField(m_ui->stripPrefixField);
    else if (name == key(KVE_UserDefaults::addPrefixKey))
        showField(m_ui->addPrefixField);
    else if (name == key(KVE_UserDefaults::formatPhoneNumbersKey))
        showBox(m_ui->formatPhoneNumbersBox);
}

QString PreferencesWindow::frameAutosaveName() const
{
    return m_frame->autosaveName();
}

void PreferencesWindow::center()
{
    m_frame->center();
}

void PreferencesWindow::saveFrame()
{
    m_frame->saveIfShown();
}
