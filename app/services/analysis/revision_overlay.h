#pragma once

#include "util/text_diff.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

class AppDatabase;

// One analysis suggestion as the screens see it; NULL columns read as empty texts.
struct RevRow {
    QString sid;
    QString text;
    QString base;
    QString note; // the human part, trimmed
    QList<nlohmann::ordered_json> items;
    QString rawNote;
    QString author;
    QString authorName;
    QString status = QStringLiteral("open");
    QString createdAt;
    QString decidedAt;
    QString decidedName;

    bool open() const { return status == u"open"; }
    bool operator==(const RevRow&) const = default;
};

// Every analysis suggestion per paragraph, for the whole application. Rows are read and decoded
// on a worker; the UI thread only swaps the map.
class RevisionOverlay : public QObject {
    Q_OBJECT
  public:
    static inline const QString kUndoPref = QStringLiteral("rev_cell_undo_v1");
    static inline const QString kWordGroupPref = QStringLiteral("rev_diff_group_v2");

    static RevisionOverlay& instance();

    const QHash<qint64, QList<RevRow>>& byPara() const { return _byPara; }
    const nlohmann::ordered_json& undo() const { return _undo; }
    bool wordGroup() const { return _wordGroup; }
    bool loading() const { return _loading; }

    // A reload asked while one runs runs once more after it.
    QCoro::Task<> reload();
    // Reads again only these paragraphs' rows, for a write that touched no other; the undo
    // record and the word-group switch stay as last read. Queued like reload().
    QCoro::Task<> reloadParas(QList<qint64> paragraphIds);
    // Takes these paragraphs' rows as a writer read them in its own transaction (readParas), in
    // place of reading them again. While a read runs, whose statement may come before that write,
    // they are read again after it instead.
    void takeParas(const QList<qint64>& paragraphIds, QHash<qint64, QList<RevRow>> rows);
    std::optional<RevRow> openOf(qint64 paragraphId) const;
    // The open one, else the first accepted, else the first of the paragraph.
    std::optional<RevRow> shownOf(qint64 paragraphId) const;
    bool canUndo(qint64 paragraphId) const;
    void setWordGroup(bool on);

    // The rows of the session database, grouped and ordered; throws what SQL throws.
    static QHash<qint64, QList<RevRow>> readAll(AppDatabase& db);
    // The same for these paragraphs only; one without rows is absent.
    static QHash<qint64, QList<RevRow>> readParas(AppDatabase& db, const QList<qint64>& paragraphIds);

  Q_SIGNALS:
    void changed();

  private:
    RevisionOverlay() = default;
    QCoro::Task<> _drain();
    QCoro::Task<> _reloadOnce();
    QCoro::Task<> _reloadSome(QSet<qint64> paragraphIds);
    void _patch(const QList<qint64>& paragraphIds, QHash<qint64, QList<RevRow>> rows);

    QHash<qint64, QList<RevRow>> _byPara;
    nlohmann::ordered_json _undo = nlohmann::ordered_json::object();
    bool _wordGroup = true;
    bool _loading = false;
    // A full reload is due.
    bool _rerun = false;
    // Paragraphs due for a partial one.
    QSet<qint64> _pending;
};

RevisionOverlay& revisionOverlay();

QList<DiffSpan> revDiffSpans(const QString& oldText, const QString& newText);

// The decisions of a cell. Each one reads, changes and writes the undo record without a pause
// in between, so decisions started together on the UI thread never lose a record.
QCoro::Task<> revAccept(qint64 paragraphId, RevRow row, QString current, std::optional<QString> edited = std::nullopt);
QCoro::Task<> revDecide(RevRow row, qint64 paragraphId);
QCoro::Task<bool> revUndoCell(qint64 paragraphId);
QCoro::Task<> _saveCellUndo(qint64 paragraphId, nlohmann::ordered_json record);
QCoro::Task<> revReloadAll();
bool revBaseChanged(const QString& base, const QString& current);
QString _ratReason(const nlohmann::ordered_json& item);

// One step of a paragraph's edit history: when the older text was kept, the occasion and the
// changed phrases (either side may be empty, never both).
struct RevEditStep {
    QDateTime time;
    QString label;
    QList<std::pair<QString, QString>> changes;
};
// From the rows the overlay holds, newest first.
QList<RevEditStep> revEditSteps(qint64 paragraphId);
QList<RevEditStep> revEditStepsOf(const QList<RevRow>& rows);

} // namespace zelvora
