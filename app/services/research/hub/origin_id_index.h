#pragma once

#include "util/packed_strings.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace zelvora {

// The ids of one kind of card (events or stories) that came from a research file, packed for the
// save's question of which of them the board no longer holds. A board of 20,000 cards asks it
// 20,000 times a save: the ids lie side by side and each slot keeps its hash, so a look-up reads
// no string scattered over the heap (a QSet's look-up reads three such places).
class OriginIdIndex {
  public:
    bool contains(QStringView id) const;
    void insert(QStringView id);
    void remove(QStringView id);
    void clear();
    qsizetype size() const { return _live; }
    // Lays the ids out anew in the order of their slots, once most of them are in.
    void pack();

    // The ids held here that are neither in `given` (when there is one) nor in `present`.
    QStringList missingFrom(const PackedStrings* given, const PackedStrings& present) const;

  private:
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kRemoved = -2;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t at = 0;
        std::int32_t length = kEmpty; // or kRemoved
    };

    static std::uint64_t _hash(QStringView id);
    qsizetype _find(QStringView id, std::uint64_t hash) const;
    // Rebuilds the slots for `wanted` ids at most half full, dropping removed ids' texts.
    void _rebuild(qsizetype wanted);

    std::vector<char16_t> _chars;
    std::vector<Slot> _slots; // a power of two of them, or none
    qsizetype _live = 0;
    qsizetype _used = 0; // slots held or removed
};

} // namespace zelvora
