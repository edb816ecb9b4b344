/*
 * Keeps a set of ids in an open-addressed table with linear probing, their characters packed in
 * one array that the slots point into. insert() and remove() go through _find(), and _rebuild()
 * resizes the table and drops the characters of removed ids. missingFrom() marks the slots found
 * for two lists and returns the ids left unmarked.
 */
#include "services/research/hub/origin_id_index.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zelvora {

// Slots keep this value, so the global seed must not change while the index holds ids.
std::uint64_t OriginIdIndex::_hash(QStringView id) {
    return std::uint64_t(qHash(id, QHashSeed::globalSeed()));
}

qsizetype OriginIdIndex::_find(QStringView id, std::uint64_t hash) const {
    if (_slots.empty()) return -1;
    const std::size_t mask = _slots.size() - 1;
    // A removed slot is stepped over and only an empty one ends the search; insert() keeps at
    // least half the slots empty, so the loop ends.
    for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = _slots[i];
        if (s.length == kEmpty) return -1;
        if (s.length >= 0 && s.hash == hash && s.length == id.size() &&
            std::memcmp(_chars.data() + s.at, id.utf16(), std::size_t(s.length) * sizeof(char16_t)) == 0)
            return qsizetype(i);
    }
}

bool OriginIdIndex::contains(QStringView id) const {
    return _find(id, _hash(id)) >= 0;
}

void OriginIdIndex::insert(QStringView id) {
    const std::uint64_t hash = _hash(id);
    if (_find(id, hash) >= 0) return;
    // Removed slots count here too. The first insert makes 8 slots; with 4 used, the next gives 10
    // > 8 and rebuilds to 16.
    if (std::size_t(_used + 1) * 2 > _slots.size()) _rebuild(_live + 1);
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = std::size_t(hash) & mask;
    while (_slots[i].length >= 0)
        i = (i + 1) & mask;
    // A removed slot that is taken over was already counted in _used.
    if (_slots[i].length == kEmpty) ++_used;
    _slots[i] = Slot{hash, std::uint32_t(_chars.size()), std::int32_t(id.size())};
    _chars.insert(_chars.end(), id.utf16(), id.utf16() + id.size());
    ++_live;
}

void OriginIdIndex::remove(QStringView id) {
    const qsizetype i = _find(id, _hash(id));
    if (i < 0) return;
    // Marking the slot empty would cut off ids that were placed beyond it. Its characters stay
    // until the next rebuild or clear().
    _slots[std::size_t(i)].length = kRemoved;
    --_live;
}

void OriginIdIndex::clear() {
    _chars.clear();
    _slots.clear();
    _live = 0;
    _used = 0;
}

void OriginIdIndex::pack() {
    _rebuild(_live);
}

void OriginIdIndex::_rebuild(qsizetype wanted) {
    const std::size_t size = std::bit_ceil(std::size_t(std::max<qsizetype>(wanted, 4)) * 2);
    std::vector<Slot> table(size);
    for (const Slot& s : _slots) {
        if (s.length < 0) continue;
        std::size_t i = std::size_t(s.hash) & (size - 1);
        while (table[i].length != kEmpty)
            i = (i + 1) & (size - 1);
        table[i] = s;
    }
    // The texts in the order of their slots.
    std::vector<char16_t> chars;
    chars.reserve(_chars.size());
    for (Slot& s : table) {
        if (s.length < 0) continue;
        const auto from = _chars.begin() + s.at;
        s.at = std::uint32_t(chars.size());
        chars.insert(chars.end(), from, from + s.length);
    }
    _chars = std::move(chars);
    _slots = std::move(table);
    _used = _live;
}

QStringList OriginIdIndex::missingFrom(const PackedStrings* given, const PackedStrings& present) const {
    // Also keeps the mask below from being computed on a table without slots.
    if (_live == 0) return {};
    std::vector<bool> seen(_slots.size());
    qsizetype found = 0;
    const std::size_t mask = _slots.size() - 1;
    const auto markAll = [&](const PackedStrings& ids) {
        // The slots of the ids a few places on are fetched while this one is looked up: the table
        // of a large board is more than the core's near caches hold, and each look-up would wait.
        constexpr qsizetype ahead = 8;
        std::array<std::uint64_t, ahead> hashes{};
        const qsizetype count = ids.size();
        const auto fetch = [&](qsizetype n) {
            const std::uint64_t hash = _hash(ids.at(n));
            hashes[std::size_t(n % ahead)] = hash;
            __builtin_prefetch(&_slots[std::size_t(hash) & mask]);
        };
        for (qsizetype n = 0; n < std::min(ahead, count); ++n)
            fetch(n);
        for (qsizetype n = 0; n < count; ++n) {
            // Read before fetch() is called: the ring has 8 places, so id 8 overwrites the hash of
            // id 0.
            const std::uint64_t hash = hashes[std::size_t(n % ahead)];
            if (n + ahead < count) fetch(n + ahead);
            const qsizetype i = _find(ids.at(n), hash);
            // An id listed twice counts once, so found reaches _live only when every id held was
            // seen.
            if (i >= 0 && !seen[std::size_t(i)]) {
                seen[std::size_t(i)] = true;
                ++found;
            }
        }
    };
    if (given) markAll(*given);
    if (found < _live) markAll(present);
    QStringList missing;
    if (found == _live) return missing;
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        const Slot& s = _slots[i];
        if (s.length >= 0 && !seen[i])
            missing << QString(reinterpret_cast<const QChar*>(_chars.data() + s.at), s.length);
    }
    return missing;
}

} // namespace zelvora
