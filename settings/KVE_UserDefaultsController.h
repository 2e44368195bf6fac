// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

class DefaultsStore;

// The shared user-defaults controller that the preferences window binds its
// controls to. Values are read from the store, falling back to the initial
// values; changes are applied to the store at once. valueChanged() is emitted
// for every change of a key in the store, whoever made it, so bound controls
// follow writes made elsewhere too (queued when made on another thread).
class KVE_UserDefaultsController : public QObject
{
    Q_OBJECT

public:
    explicit KVE_UserDefaultsController(DefaultsStore &store, QObject *parent = nullptr);
    ~KVE_UserDefaultsController() override;

    // The controller over DefaultsStore::standard(), made on first use.
    static KVE_UserDefaultsController *shared();

    QVariantMap initialValues() const;
    // Replaces the initial values as a whole.
    void setInitialValues(const QVariantMap &values);
    // Every key of the initial values reads its initial value again: the
    // value written for it is removed and the initial value registered anew.
    void revertToInitialValues();

    // The store's value, else the initial value, else an invalid QVariant.
    QVariant value(const QString &key) const;
    // Writes the value to the store (an invalid value removes the key).
    void setValue(const QString &key, const QVariant &value);

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    DefaultsStore &m_store;
    mutable std::mutex m_mutex; // the store may be used from any thread
    QVariantMap m_initialValues;
};
