// SPDX-License-Identifier: MIT
#include "KVE_UserDefaultsController.h"

#include "DefaultsStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <mutex>

// Relays the store's change reports as valueChanged() signals and keeps the initial values used
// when the store has none. The constructor installs an observer that emits directly on the
// controller's own thread and otherwise queues a copy of the keys there, so a slot may run after
// later writes. The observer holds a QPointer, so a late report finds null instead of a destroyed
// object. The mutex guards only the initial values, and the store must outlive the controller.
KVE_UserDefaultsController::KVE_UserDefaultsController(DefaultsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    QPointer<KVE_UserDefaultsController> self(this);
    m_store.setChangeObserver([self](const QStringList &keys) {
        if (!self)
            return;
        // Bound controls live on the controller's thread.
        if (QThread::currentThread() == self->thread()) {
            for (const QString &key : keys)
                Q_EMIT self->valueChanged(key);
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, keys] {
                if (!self)
                    return;
                for (const QString &key : keys)
                    Q_EMIT self->valueChanged(key);
            },
            Qt::QueuedConnection);
    });
}

KVE_UserDefaultsController::~KVE_UserDefaultsController()
{
    m_store.setChangeObserver({});
}

KVE_UserDefaultsController *KVE_UserDefaultsController::shared()
{
    // Never deleted, so the destructor does not run for it at exit. Without an application object
    // it stays on the creating thread.
    static KVE_UserDefaultsController *controller = [] {
        auto *c = new KVE_UserDefaultsController(DefaultsStore::standard());
        // Made on whichever thread asks first; it belongs with the GUI.
        if (QCoreApplication *app = QCoreApplication::instance(); app && c->thread() != app->thread())
            c->moveToThread(app->thread());
        return c;
    }();
    return controller;
}

QVariantMap KVE_UserDefaultsController::initialValues() const
{
    std::lock_guard lock(m_mutex);
    return m_initialValues;
}

void KVE_UserDefaultsController::setInitialValues(const QVariantMap &values)
{
    std::lock_guard lock(m_mutex);
    m_initialValues = values;
}

void KVE_UserDefaultsController::revertToInitialValues()
{
    // initialValues() returns a copy and releases the lock first, so a slot run during the revert
    // can call value() without deadlock.
    m_store.revertToDefaults(initialValues());
}

QVariant KVE_UserDefaultsController::value(const QString &key) const
{
    const QVariant stored = m_store.object(key);
    if (stored.isValid())
        return stored;
    std::lock_guard lock(m_mutex);
    return m_initialValues.value(key);
}

void KVE_UserDefaultsController::setValue(const QString &key, const QVariant &value)
{
    // No signal is emitted here; it comes back through the store's observer.
    m_store.setObject(key, value);
}
