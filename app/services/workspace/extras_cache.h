#pragma once

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace zelvora {

// A map from id text to value that keeps insertion order: setting a present key keeps its
// place, removing and setting again moves it to the end.
template <class V> class ExtrasCache {
  public:
    const V* find(const QString& key) const {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[size_t(*it)].value;
    }
    bool contains(const QString& key) const { return _index.contains(key); }
    V value(const QString& key) const {
        const V* v = find(key);
        return v ? *v : V{};
    }
    void set(const QString& key, V value) {
        // One hash lookup: operator[] adds the key when it is new.
        const qsizetype before = _index.size();
        qsizetype& slot = _index[key];
        if (_index.size() == before) {
            _entries[size_t(slot)].value = std::move(value);
            return;
        }
        slot = qsizetype(_entries.size());
        _entries.push_back({key, std::move(value), true});
    }
    bool remove(const QString& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        Entry& e = _entries[size_t(*it)];
        e.live = false;
        e.key.clear();
        e.value = V{};
        _index.erase(it);
        if (++_dead > 64 && _dead * 2 > qsizetype(_entries.size())) _compact();
        return true;
    }
    void clear() {
        _entries.clear();
        _index.clear();
        _dead = 0;
    }
    void reserve(qsizetype n) {
        _entries.reserve(size_t(n));
        _index.reserve(n);
    }
    qsizetype size() const { return _index.size(); }
    bool isEmpty() const { return _index.isEmpty(); }

    // Calls f(key, value) in insertion order.
    template <class F> void forEach(F&& f) const {
        for (const Entry& e : _entries)
            if (e.live) f(e.key, e.value);
    }

    bool operator==(const ExtrasCache& other) const {
        if (size() != other.size()) return false;
        auto a = _live(), b = other._live();
        return a == b;
    }

  private:
    struct Entry {
        QString key;
        V value;
        bool live;
    };
    std::vector<std::pair<QString, V>> _live() const {
        std::vector<std::pair<QString, V>> out;
        forEach([&](const QString& k, const V& v) { out.emplace_back(k, v); });
        return out;
    }
    void _compact() {
        std::vector<Entry> kept;
        kept.reserve(_entries.size() - size_t(_dead));
        for (Entry& e : _entries)
            if (e.live) kept.push_back(std::move(e));
        _entries = std::move(kept);
        for (size_t i = 0; i < _entries.size(); ++i)
            _index[_entries[i].key] = qsizetype(i);
        _dead = 0;
    }

    std::vector<Entry> _entries;
    QHash<QString, qsizetype> _index;
    qsizetype _dead = 0;
};

} // namespace zelvora
