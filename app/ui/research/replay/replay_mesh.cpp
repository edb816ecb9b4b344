/*
 * Turns dots into a flat list of threads, three ints each. Dots are split into two groups, then
 * successive passes offer pairs to one shared adder, which drops repeats and holds the cap. Pass
 * order is therefore priority: a pair keeps the kind of the first pass that offers it, and later
 * passes lose out once the list is full.
 */
#include "ui/research/replay/replay_mesh.h"

#include "ui/research/orbit/orbit_geometry.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace zelvora {

QString _bbFold(const QString& text) {
    static const QString from = QStringLiteral("áàâäãéèêëíìîïóòôöõúùûüçñ’‘");
    static const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuucn''");
    // Lowering first lets capitals match, as the table holds only small letters: É becomes é, then
    // e.
    QString s = text.toLower();
    // Every letter of the table is one UTF-16 unit, so a surrogate never matches and pairs stay whole.
    for (QChar& ch : s) {
        const qsizetype i = from.indexOf(ch);
        if (i >= 0) ch = to[i];
    }
    return s;
}

namespace {
struct BbWork {
    const char* key;
    std::vector<const char16_t*> aliases;
};

// The first row with a hit wins, so a title naming two works gets the earlier one. Aliases are
// sought in folded text and must be written folded: one with a capital or a table accent would
// never match.
const std::vector<BbWork>& bbWorks() {
    static const std::vector<BbWork> rows = {
        {"iqan", {u"iqan", u"certitude", u"확신의 서", u"이깐", u"이칸"}},
        {"hidden", {u"hidden words", u"숨겨진 말씀", u"감추어진 말씀", u"은밀한 말씀"}},
        {"gleanings", {u"gleanings", u"발췌"}},
        {"prayers", {u"prayers and meditations", u"기도와 명상"}},
        {"wolf", {u"son of the wolf", u"늑대의 아들"}},
        {"aqdas", {u"aqdas", u"아끄다스", u"아크다스", u"아그다스"}},
        {"valleys", {u"seven valleys", u"일곱 계곡", u"네 계곡", u"four valleys"}},
        {"tablets", {u"tablets of solvard", u"솔바르의 서판"}},
    };
    return rows;
}

// Links of one list: each pair once, in either order, and no more than the cap.
class BbMeshAdd {
  public:
    BbMeshAdd(std::vector<qint32>& out, qsizetype n) : _out(out), _n(n) {}
    bool operator()(int i, int j, int kind) {
        if (i == j || int(_out.size()) >= kBbMeshMax * 3) return false;
        // The key ignores order: with _n = 10, (3, 7) and (7, 3) both give 7 + 3 * 11 = 40.
        const qint64 key = qint64(std::max(i, j)) + qint64(std::min(i, j)) * (_n + 1);
        if (_seen.contains(key)) return false;
        _seen.insert(key);
        _out.insert(_out.end(), {qint32(i), qint32(j), qint32(kind)});
        return true;
    }

  private:
    std::vector<qint32>& _out;
    qsizetype _n;
    QSet<qint64> _seen;
};

const QString& bbIdOf(const _BbDot& d) {
    static const QString none;
    return d.event ? d.event->id : none;
}
} // namespace

std::optional<QString> _bbWorkKey(const ResearchEvent& event) {
    const QString text = _bbFold(event.titleEn() + u' ' + event.title);
    for (const BbWork& w : bbWorks())
        for (const char16_t* alias : w.aliases)
            if (text.contains(QStringView(alias))) return QString::fromLatin1(w.key);
    return std::nullopt;
}

std::vector<qint32> _bbMesh(const BbDots& dots) {
    std::vector<int> A, B;
    for (size_t i = 0; i < dots.size(); ++i) {
        // latin is tested first, so a dot with both goes to B; one with neither gets no thread.
        if (dots[i].latin >= 0) B.push_back(int(i));
        else if (dots[i].arabic >= 0) A.push_back(int(i));
    }
    std::vector<qint32> out;
    if (A.size() + B.size() < 2) return out;
    BbMeshAdd add(out, qsizetype(dots.size()));
    const int na = int(A.size()), nb = int(B.size());
    if (na > 0 && nb > 0) {
        std::vector<std::optional<QString>> workA(A.size());
        for (int a = 0; a < na; ++a)
            if (dots[A[a]].event) workA[a] = _bbWorkKey(*dots[A[a]].event);
        for (const int b : B) {
            if (!dots[b].event) continue;
            const std::optional<QString> key = _bbWorkKey(*dots[b].event);
            if (!key) continue;
            int made = 0;
            // Only pairs the adder accepts count towards the four.
            for (int a = 0; a < na && made < 4; ++a)
                if (workA[a] == key && add(A[a], b, 0)) ++made;
        }
        for (int i = 0; i < nb; ++i) {
            // With na = 5 and nb = 3 the centres are 0, 2 and 4; a lone B dot takes the middle,
            // which also avoids dividing by zero. At centre 4 only offsets 0 and -1 stay in range.
            const double c = nb >= 2 ? double(i) * (na - 1) / (nb - 1) : (na - 1) / 2.0;
            const int ci = int(std::round(c));
            for (const int off : {0, 1, -1, 2})
                if (ci + off >= 0 && ci + off < na) add(A[ci + off], B[i], 1);
        }
    }
    for (const auto& [L, kind] : {std::pair{&A, 3}, std::pair{&B, 4}}) {
        const int n = int(L->size());
        for (int j = 0; j < n; ++j) {
            if (j + 1 < n) add((*L)[j], (*L)[j + 1], kind);
            if (j + 2 < n) add((*L)[j], (*L)[j + 2], kind);
            if (j + 5 < n && _hash01(bbIdOf(dots[(*L)[j]]), 83) < 0.3) add((*L)[j], (*L)[j + 5], kind);
        }
    }
    if (na > 0)
        for (const int b : B) {
            const QString& id = bbIdOf(dots[b]);
            if (_hash01(id, 89) >= 0.5) continue;
            // A second draw is needed: the first is below 0.5 here, so reusing it would reach only
            // the first half of A. The clamp keeps a draw of 1 on the last index.
            const int e = std::clamp(int(std::floor(_hash01(id, 97) * na)), 0, na - 1);
            add(A[e], b, 2);
        }
    return out;
}

} // namespace zelvora
