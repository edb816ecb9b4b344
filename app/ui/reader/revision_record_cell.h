#pragma once

#include "services/analysis/revision_overlay.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QVBoxLayout;

namespace zelvora {

// The rationale type the record cells show, for all of them; none shows every type.
class RevTypeFilter : public QObject {
    Q_OBJECT
  public:
    static RevTypeFilter& instance();
    std::optional<int> value() const { return _value; }
    void set(std::optional<int> type);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<int> _value;
};
RevTypeFilter& revTypeFilter();

// What the research screen lends the item lines while it is open; empty otherwise.
struct RevResearchHooks {
    // The inline glossary editor under an item (item, size, paragraph id).
    std::function<QWidget*(const nlohmann::ordered_json&, double, qint64)> ratGloss;
    // Opens the glossary editor for an item's source term and new wording.
    std::function<void(const nlohmann::ordered_json&, qint64)> ratTap;
    // Opens the glossary editor for a term and a value.
    std::function<void(const nlohmann::ordered_json&, qint64, const QString& term, const QString& value)> ratGlossTap;
    // Whether a term is in no glossary.
    std::function<bool(const QString& term)> glMissing;
};
RevResearchHooks& srRatHooks();

// The revision record of one paragraph as the research grid shows it: every analysis suggestion
// but kept versions, with its marks, and under it its items, filtered by the shared type filter.
class RevisionRecordCell : public QWidget {
    Q_OBJECT
  public:
    explicit RevisionRecordCell(qint64 paragraphId, double baseSize = 18, QWidget* parent = nullptr);

    qint64 paragraphId() const { return _paragraphId; }
    // Folds or unfolds a row, as a tap on its header does.
    void toggle(const QString& sid);
    bool folded(const QString& sid) const { return _toggled.contains(sid); }

  private:
    void _rebuild();
    QWidget* _chips(const QMap<int, int>& counts, int total);
    QWidget* _header(const RevRow& row, int shown);

    qint64 _paragraphId;
    double _b;
    QSet<QString> _toggled;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
};

// The views of the item lines: one per shown item, its position taken from all of the row's items.
QList<QWidget*> revRationaleList(const QList<nlohmann::ordered_json>& shown, const QList<nlohmann::ordered_json>& all,
                                 qint64 paragraphId, const RevRow& row, QWidget* parent);
// (term, first value, line) of each glossary line of an item's glossary text.
QList<std::tuple<QString, QString, QString>> revGlossaryParts(const QString& glossary);
bool revNeedsReview(const RevRow& row);
QLabel* revEiChip(double size, QWidget* parent = nullptr);
QLabel* revReviewChip(double size, QWidget* parent = nullptr);
// "M-dd HH:mm" in local time; empty for a text that is no time.
QString _when(const QString& stored);
// Long texts as their first 70 and last 50 characters.
QString _revShort(const QString& text);
// Whether an item's source term gets the "not in glossary" chip (the hook asked last).
bool _missingTermCandidate(const QString& en);

} // namespace zelvora
