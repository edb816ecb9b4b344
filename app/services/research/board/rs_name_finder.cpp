/*
 * Files each name under its first two UTF-16 units, then slides over the text and compares whole
 * names only where a pair matches.
 */
#include "services/research/board/rs_name_finder.h"

namespace zelvora {

RsNameFinder::RsNameFinder(const QStringList& names) : _names(names), _pairBits(std::size_t(1) << kBitsLog2) {
    for (int i = 0; i < _names.size(); ++i) {
        const QString& n = _names.at(i);
        if (n.size() < 2) continue;
        const quint32 key = pairKey(n.at(0), n.at(1));
        _byPair[key].append(i);
        _pairBits[pairBit(key)] = true;
    }
}

std::vector<bool> RsNameFinder::contained(QStringView text) const {
    std::vector<bool> found(std::size_t(_names.size()));
    if (_byPair.isEmpty()) return found;
    // A text of 0 or 1 units gives -1 or 0 here, so the loop does not run.
    const qsizetype last = text.size() - 1;
    for (qsizetype at = 0; at < last; ++at) {
        const quint32 key = pairKey(text.at(at), text.at(at + 1));
        // A clear bit rules the pair out; a set one may come from another pair, so the hash
        // decides.
        if (!_pairBits[pairBit(key)]) continue;
        const auto it = _byPair.constFind(key);
        if (it == _byPair.cend()) continue;
        const QStringView rest = text.mid(at);
        for (const int i : *it)
            if (!found[std::size_t(i)] && rest.startsWith(_names.at(i))) found[std::size_t(i)] = true;
    }
    return found;
}

} // namespace zelvora
