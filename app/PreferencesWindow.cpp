// SPDX-License-Identifier: MIT
#include "PreferencesWindow.h"

#include "UiTr.h"
#include "ui_PreferencesWindow.h"

#include "AppController.h"
#include "Autostart.h"
#include "CallSourcesBox.h"
#include "DefaultsValue.h"
#include "DesktopSettings.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "WindowFrameAutosave.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Binds the preferences to the stored settings and to the login entry. For settings, a user's edit
// is written to m_defaults at once, and valueChanged brings each change back to showValue(), which
// sets the control without signalling. Start at login has no stored setting: its box is read from
// Autostart and written through setStartAtLogin(). The two meet in keepRunningInTray, which
// decides whether the login entry starts the monitor minimized.
QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

const QString noTrayKey = u"The desktop has no tray to keep the monitor in."_s;
const QString startAtLoginFailedKey = u"Start at login could not be changed."_s;
const QString appNameKey = u"Corvane Skype Monitor"_s;
const QString prefixExampleKey = u"For example: %@ \u2192 %@"_s;

bool keepRunningInTray()
{
    return KVE_UserDefaults::readBoolDefault(key(DesktopSettings::keepRunningInTrayKey));
}

// Started at login into the tray when it is to live there.
QStringList autostartArguments()
{
    return keepRunningInTray() ? QStringList{u"--minimized"_s} : QStringList();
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
    m_callSources = new CallSourcesBox(defaults, this);
    m_ui->preferencesLayout->insertWidget(m_ui->preferencesLayout->count() - 1, m_callSources);
    // A window of settings closes as a dialog does; what it changed is saved already.
    auto *closeAction = new QAction(this);
    closeAction->setObjectName(u"closePreferencesAction"_s);
    closeAction->setShortcuts({ QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) });
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);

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
    bindBox(m_ui->keepRunningInTrayBox, key(DesktopSettings::keepRunningInTrayKey));
    bindBox(m_ui->notifyCallsBox, key(DesktopSettings::notifyCallsKey));
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, &PreferencesWindow::showValue);
    for (const char16_t *name : {KVE_UserDefaults::shouldLogKey, KVE_UserDefaults::startOnLaunchKey,
                                 KVE_UserDefaults::stripPrefixKey, KVE_UserDefaults::addPrefixKey,
                                 KVE_UserDefaults::formatPhoneNumbersKey, DesktopSettings::keepRunningInTrayKey,
                                 DesktopSettings::notifyCallsKey})
        showValue(key(name));
    // The example follows the fields as they are typed in.
    connect(m_ui->stripPrefixField, &QLineEdit::textChanged, this, &PreferencesWindow::showPrefixExample);
    connect(m_ui->addPrefixField, &QLineEdit::textChanged, this, &PreferencesWindow::showPrefixExample);
    showPrefixExample();
    connect(m_ui->startAtLoginBox, &QCheckBox::toggled, this, &PreferencesWindow::setStartAtLogin);
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, [](const QString &name) {
        // The autostart entry starts into the tray or not: keep it in step.
        if (name == key(DesktopSettings::keepRunningInTrayKey) && Autostart::isEnabled())
            Autostart::enable(QCoreApplication::applicationFilePath(), autostartArguments(), UiText::ui_(appNameKey));
    });
    showStartAtLogin();

    // As large as the settings ask, unless the screen is smaller: then they
    // scroll. Never narrower than they need where the screen has the room
    // (a frame kept from another language or scale may be).
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize wanted = m_ui->preferencesContents->sizeHint() + QSize(scroller, 0);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : wanted;
    setMinimumWidth(std::min(m_ui->preferencesContents->minimumSizeHint().width() + scroller, room.width()));
    resize(wanted.boundedTo(room));

    m_frame = new WindowFrameAutosave(this, u"Preferences"_s);
    m_frame->restore();
}

PreferencesWindow::~PreferencesWindow()
{
    // Destroying a shown window hides it, which saves its frame and so
    // changes a setting: this half-destroyed window must hear of it no more.
    disconnect(m_defaults, nullptr, this, nullptr);
}

// Called for each changed setting, whichever part of the program changed it; a name without a
// control here matches no branch and is ignored.
void PreferencesWindow::showValue(const QString &name)
{
    const QVariant value = m_defaults->value(name);
    const auto showBox = [&](QCheckBox *box) {
        // Without this, showing a value would fire toggled and write it back to the store as a
        // boolean.
        const QSignalBlocker blocker(box);
        // The store's own reading, so that a stored "NO" shows unticked as it reads.
        box->setChecked(DefaultsValue::boolValue(value));
    };
    const auto showField = [&](QLineEdit *field) {
        const QString text = value.toString();
        // Text the user is typing can come back through valueChanged; setting it again would throw
        // the cursor to the end of the field.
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
    else if (name == key(DesktopSettings::notifyCallsKey))
        showBox(m_ui->notifyCallsBox);
    else if (name == key(DesktopSettings::keepRunningInTrayKey))
        showBox(m_ui->keepRunningInTrayBox);
}

void PreferencesWindow::showPrefixExample()
{
    const QString number = QString::fromUtf16(exampleNumber);
    const QString prepared
        = AppController::prefixedNumber(number, m_ui->stripPrefixField->text(), m_ui->addPrefixField->text());
    m_ui->prefixExampleLabel->setText(UiText::fill(UiText::ui_(prefixExampleKey), { number, prepared }));
}

// Only the control is disabled: the stored setting keeps its value, and the box still shows it,
// for when a tray is there again.
void PreferencesWindow::setTrayAvailable(bool available)
{
    m_ui->keepRunningInTrayBox->setEnabled(available);
    m_ui->keepRunningInTrayBox->setToolTip(available ? QString() : UiText::ui_(noTrayKey));
}

void PreferencesWindow::showEvent(QShowEvent *event)
{
    // The login entry lives outside the settings store and no signal here reports its changes, so
    // it is read anew each time the window is shown.
    showStartAtLogin();
    QWidget::showEvent(event);
}

void PreferencesWindow::showStartAtLogin()
{
    // Otherwise, showing the state would call setStartAtLogin() and write or remove the entry.
    const QSignalBlocker blocker(m_ui->startAtLoginBox);
    m_ui->startAtLoginBox->setChecked(Autostart::isEnabled());
}

// Runs after the box has already changed, so success needs nothing more, while failure has to put
// the box back.
void PreferencesWindow::setStartAtLogin(bool on)
{
    QString error;
    const bool done = on ? Autostart::enable(QCoreApplication::applicationFilePath(), autostartArguments(),
                                             UiText::ui_(appNameKey), &error)
                         : Autostart::disable(&error);
    if (done)
        return;
    // Shows what Autostart reports now instead of simply inverting the box. Its signals are
    // blocked, so this does not start a second attempt.
    showStartAtLogin();
    // On the heap because open() returns at once and the message outlives this call; it deletes
    // itself when closed, or goes with this window, its parent.
    auto *box = new QMessageBox(QMessageBox::Warning, UiText::ui_(appNameKey), UiText::ui_(startAtLoginFailedKey),
                                QMessageBox::Ok, this);
    box->setObjectName(u"startAtLoginError"_s);
    box->setInformativeText(error);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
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
