#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace zelvora {

// Which names of a fixed list a text contains, found in one pass over the text instead of one
// search per name: a body of 20 KB among thousands of listed names is read once. Names are
// compared as QString::contains does, exactly and by UTF-16 units; a name shorter than two
// units is never found.
class RsNameFinder {
  public:
    explicit RsNameFinder(const QStringList& names);
    const QStringList& names() const { return _names; }
    // For each name of names(), by its index: the text contains it.
    std::vector<bool> contained(QStringView text) const;

  private:
    static quint32 pairKey(QChar a, QChar b) { return (quint32(a.unicode()) << 16) | b.unicode(); }
    static quint32 pairBit(quint32 key) { return (key * 0x9E3779B1u) >> (32 - kBitsLog2); }

    static constexpr int kBitsLog2 = 20;
    QStringList _names;
    // The names by their first two units; the bits tell at once that a pair starts none.
    QHash<quint32, QList<int>> _byPair;
    std::vector<bool> _pairBits;
};

} // namespace zelvora
