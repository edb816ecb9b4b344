#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvora {

// The stored forms of the study rows and the anthology join cells with U+0002 and rows with
// U+0001. A cell that holds one of those characters is written with U+0003 and a digit in its
// place, so it reads back as the same cell; values written before this escape (which carry no
// U+0003 followed by a digit) read back unchanged.
namespace StudyCellCodec {
QString encode(const QString& cell);
QString decode(const QString& stored);
} // namespace StudyCellCodec

// The rows the user adds by hand to a study dataset table, per dataset id. Each dataset's rows
// are kept in the preferences store and in the synced list store under the same key; the first
// load in a process merges both copies.
class StudyUserRows {
  public:
    using Row = QStringList;

    static StudyUserRows& instance();

    QCoro::Task<> ensureLoaded(const QString& datasetId);
    QList<Row> of(const QString& datasetId) const;
    QCoro::Task<> add(const QString& datasetId, const Row& row);
    void removeAt(const QString& datasetId, qsizetype index);

    static QString _key(const QString& datasetId);
    // The stored text of a list of rows, and the rows of one stored text (blank and repeated
    // parts dropped, rows not yet in `seen` appended to `into`).
    static QString encodeRows(const QList<Row>& rows);
    static void readRows(const QString& text, QList<Row>& into, QSet<QString>& seen);
    // Forgets every loaded dataset, so that tests sharing one process each load their own stores.
    void resetForTests() {
        _rows.clear();
        _loaded.clear();
    }

  private:
    StudyUserRows() = default;
    void _load(const QString& datasetId);
    void _save(const QString& datasetId);

    QHash<QString, QList<Row>> _rows;
    QSet<QString> _loaded;
};

StudyUserRows& studyUserRows();

} // namespace zelvora
