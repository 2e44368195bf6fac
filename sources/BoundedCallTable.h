// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <list>
#include <optional>
#include <utility>

// What a source, or the reporter, keeps of each call it follows, by the
// call's id, in the order the calls came: at most capacity of them, so that a
// service that never ends its calls cannot fill memory. Adding to a full
// table evicts the oldest call and hands it back, for the caller to log it
// and to say what went with it. A value stays where it is (find() keeps
// pointing at it) until its key is removed.
template <typename Value, typename Key = QString> class BoundedCallTable
{
public:
    struct Entry
    {
        Key key;
        Value value;
    };
    using const_iterator = typename std::list<Entry>::const_iterator;

    explicit BoundedCallTable(qsizetype capacity)
        : m_capacity(capacity)
    { }
    // Copies would point into the original's entries.
    BoundedCallTable(const BoundedCallTable &) = delete;
    BoundedCallTable &operator=(const BoundedCallTable &) = delete;
    BoundedCallTable(BoundedCallTable &&) = default;
    BoundedCallTable &operator=(BoundedCallTable &&) = default;

    qsizetype capacity() const { return m_capacity; }
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }
    bool isFull() const { return size() >= m_capacity; }
    bool contains(const Key &key) const { return m_index.contains(key); }

    Value *find(const Key &key)
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &found.value()->value;
    }
    const Value *find(const Key &key) const
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &found.value()->value;
    }

    // Adds key, which must not be there yet, as the newest. A full table
    // first lets its oldest entry go, and returns it.
    std::optional<Entry> insert(const Key &key, Value value)
    {
        Q_ASSERT(!contains(key));
        std::optional<Entry> evicted;
        if (isFull() && !m_entries.empty()) {
            m_index.remove(m_entries.front().key);
            evicted = std::move(m_entries.front());
            m_entries.pop_front();
        }
        m_entries.push_back({ key, std::move(value) });
        m_index.insert(key, std::prev(m_entries.end()));
        return evicted;
    }

    // Removes key; its value, when it was there.
    std::optional<Value> take(const Key &key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd())
            return std::nullopt;
        const auto entry = found.value();
        m_index.erase(found);
        std::optional<Value> value = std::move(entry->value);
        m_entries.erase(entry);
        return value;
    }
    bool remove(const Key &key) { return take(key).has_value(); }

    // Removes every entry for which predicate(key, value) holds, oldest first;
    // how many went.
    template <typename Predicate> qsizetype removeIf(Predicate predicate)
    {
        qsizetype removed = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (!predicate(std::as_const(it->key), std::as_const(it->value))) {
                ++it;
                continue;
            }
            m_index.remove(it->key);
            it = m_entries.erase(it);
            ++removed;
        }
        return removed;
    }

    void clear()
    {
        m_index.clear();
        m_entries.clear();
    }

    // The oldest entry, or nullptr.
    const Entry *oldest() const { return m_entries.empty() ? nullptr : &m_entries.front(); }
    // Oldest first.
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

private:
    qsizetype m_capacity;
    std::list<Entry> m_entries; // oldest first
    QHash<Key, typename std::list<Entry>::iterator> m_index;
};
