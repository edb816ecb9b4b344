#pragma once

#include "services/records/chronology_lookups.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

class ElidedLabel;
class PaintedRowsView;

// One of the fixed groups the section sorts the day's chronology entries into.
struct ChronoDayCat {
    QString id;
    QString ko;
    QString en;
    QColor colour;
};

struct ChronoDayPick {
    const ChronoLite* entry;
    bool exact; // the entry names the day, not only the month
};

// One painted row of the section's body: a category's head, an entry, or the row that shows the
// rest of a category or folds it again.
struct ChronoDayRow {
    enum Kind { head, entry, more };
    Kind kind = entry;
    int cat = 0;
    QString text;  // the head's name, the entry's shown title, the more row's label
    QString id;    // the entry's, which the chronology opens on
    QString title; // the entry's title, which the chronology searches for
    QString date;
    int era = 0;
    bool exact = true;
    bool research = false;
    int count = 0; // the head's
    bool first = false, last = false; // of its category's block
};

class ChronoDayModel : public QAbstractListModel {
  public:
    enum Role { kindRole = Qt::UserRole + 1, idRole, catRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<ChronoDayRow> rows, bool hook);
    const QList<ChronoDayRow>& rows() const { return _rows; }
    bool hook() const { return _hook; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<ChronoDayRow> _rows;
    bool _hook = false;
};

// The chronology's entries of one month and day in any year, grouped by figure and by the faith's
// progress, under a header that folds the section (remembered across restarts).
class ChronoDaySection : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShortRows = 4;
    static inline const QString kFoldKey = QStringLiteral("cal_chrono_fold_v1");

    static const QList<ChronoDayCat>& cats();
    // The index in cats() of the entry's category, or -1 when it belongs to none.
    static int _catOf(const ChronoLite& entry, bool isKo);
    // The picks of each category (same order as cats()), exact ones first, then by year.
    static QList<QList<ChronoDayPick>> group(const QList<ChronoLite>& entries, const QDate& day, bool isKo);

    explicit ChronoDaySection(const QDate& day, QWidget* parent = nullptr);

    // A new day collapses the expanded categories; the entries are not read again.
    void setDay(const QDate& day);
    QDate day() const { return _day; }
    bool folded() const { return _folded; }
    bool loaded() const { return bool(_entries); }
    // Kept entries over all categories; 0 before the load.
    int count() const { return _count; }
    bool expanded(const QString& catId) const { return _expanded.contains(catId); }
    // The painted rows on show; one view for the section's life, its rows replaced on each change.
    const QList<ChronoDayRow>& rows() const { return _model->rows(); }
    PaintedRowsView* rowsView() const { return _view; }

    void _toggle();
    void _toggleExpanded(const QString& catId);

  private:
    QCoro::Task<> _load();
    void _rebuild();
    void _activate(const ChronoDayRow& row);

    QDate _day;
    ChronoLiteList _entries;
    bool _folded = false;
    QSet<QString> _expanded;
    int _count = 0;

    QLabel* _chevron = nullptr;
    ElidedLabel* _title = nullptr;
    QLabel* _countLabel = nullptr;
    QPushButton* _openButton = nullptr;
    QWidget* _body = nullptr;
    QWidget* _spinner = nullptr;
    QLabel* _empty = nullptr;
    ChronoDayModel* _model = nullptr;
    PaintedRowsView* _view = nullptr;
};

} // namespace zelvora
