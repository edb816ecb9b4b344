#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace zelvora {

// One card found by the all-books search; every field a text, "" where the row had none.
struct SrHit {
    QString bookUid, titleEn, titleKo, paraUid, num, meaningEn, meaningKo;
    // The first six keywords of each language, joined by ", ".
    QString kwEn, kwKo;
    bool operator==(const SrHit&) const = default;
};

inline constexpr int kSrHitLimit = 400;

// The query's words: split at runs of white space, empty pieces dropped, case kept.
QStringList srSearchTerms(const QString& query);

// What the in-book filter also reads of the user's own stores: the research note of a card and
// its links as (label, value). The stores set these when they load; unset, a card has neither.
struct SrUserTexts {
    std::function<QString(const QString& paraUid)> researchOf;
    std::function<QList<std::pair<QString, QString>>(const QString& paraUid)> linksOf;
};
SrUserTexts& srUserTexts();

// The text the in-book filter searches in a card, lower-cased: its fields joined by one space.
QString srHaystack(const SrCell& cell);
// The indexes of `cells` the grid shows: those of the chapter (all without one) whose haystack
// holds the trimmed, lower-cased query as one piece.
QList<int> srShownIndexes(const QList<SrCell>& cells, const std::optional<QString>& chapter, const QString& query);

// The library book of a paragraph; 0 when there is none or it cannot be read.
qint64 srParaBookId(qint64 paraId);

// All-books results per trimmed query and the cards of hits per uid, read once until the
// research databases, the card overlay or the workspace change.
class SrSearchMemo : public QObject {
    Q_OBJECT
  public:
    explicit SrSearchMemo(QObject* parent = nullptr);
    const QList<SrHit>& hits(const QString& query);
    // The card of a hit; none when no book holds it or it could not be read.
    const std::optional<SrCell>& cell(const QString& paraUid);
    void clear();

  private:
    void _checkWorkspace();
    QHash<QString, QList<SrHit>> _hits;
    QHash<QString, std::optional<SrCell>> _cells;
    QString _workspace;
};

} // namespace zelvora
