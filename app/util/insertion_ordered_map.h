#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace zelvora {

// A map that remembers the order in which its keys were first inserted, as the stored JSON objects
// of the settings keep it.
template <class V> class InsertionOrderedMap {
  public:
    bool contains(const QString& key) const { return _values.contains(key); }
    V value(const QString& key, const V& fallback = V()) const { return _values.value(key, fallback); }
    // A key already present keeps its place.
    void insert(const QString& key, const V& v) {
        if (!_values.contains(key)) _keys.append(key);
        _values.insert(key, v);
    }
    // The value removed with its key, or a default value when the key is absent.
    V take(const QString& key) {
        if (!_values.contains(key)) return V();
        _keys.removeOne(key);
        return _values.take(key);
    }
    // The key inserted first of those present; empty when there is none.
    QString firstKey() const { return _keys.isEmpty() ? QString() : _keys.first(); }
    bool remove(const QString& key) {
        if (!_values.remove(key)) return false;
        _keys.removeOne(key);
        return true;
    }
    void clear() {
        _keys.clear();
        _values.clear();
    }
    const QStringList& keys() const { return _keys; }
    bool isEmpty() const { return _keys.isEmpty(); }
    qsizetype size() const { return _keys.size(); }

  private:
    QStringList _keys;
    QHash<QString, V> _values;
};

} // namespace zelvora
