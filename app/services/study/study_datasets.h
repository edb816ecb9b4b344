#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// One reference table of the data file, as its keys read: missing keys give empty values, cells
// that are not texts read as empty, "rtl" indexes outside the columns are dropped.
struct StudyDataset {
    QString id;
    QStringList cols;
    QSet<int> rtl;
    QList<QStringList> rows;
    bool operator==(const StudyDataset&) const = default;
};

// The datasets that ship among the assets, in tab order; loaded once per process.
class StudyDatasets {
  public:
    static inline const QString kAsset = QStringLiteral("assets/study/datasets.json");
    static StudyDatasets& instance();

    QCoro::Task<> ensureLoaded();
    bool loaded() const { return _loaded; }
    const QList<StudyDataset>& datasets() const { return _datasets; }
    // Forgets what was read, so the next load reads the asset again (tests only).
    void reset();

    // The datasets of one data file; none when it is not one (not JSON, not an object, a
    // "datasets" that is not a list, or an entry that is not an object).
    static std::optional<QList<StudyDataset>> _parse(const QByteArray& text);

  private:
    StudyDatasets() = default;
    QList<StudyDataset> _datasets;
    bool _loaded = false;
};

StudyDatasets& studyDatasets();

// How a dataset's column names become labels, widths, tones and type. Colours are "#RRGGBB".
namespace StudyDatasetRules {
bool editable(const QString& col);
bool minor(const QString& col);
bool bold(const QString& col);
QString geLoc(const QString& name);
int colFlex(const QString& datasetId, int column, int columnCount);
std::optional<QString> colTone(const QString& col, bool rtl);
QString accent(const QString& datasetId);
// A cell's text with "—" and missing cells as empty.
QString cellText(const QStringList& cells, int column);
} // namespace StudyDatasetRules

// The user's notes of dataset rows and replacements of their cells, one JSON text in the
// preferences: dataset id -> {"<row>": note, "<row>:<col>": replacement}.
class StudyDatasetEdits : public QObject {
    Q_OBJECT
  public:
    static inline const QString kPref = QStringLiteral("studyDatasetEdits");
    static inline const QString kMigPref = QStringLiteral("studyDatasetEditsMig1012");
    // Where a stored text that could not be read whole is kept before it is replaced.
    static inline const QString kBadPref = QStringLiteral("studyDatasetEdits.bad");
    using Map = QMap<QString, QMap<QString, QString>>;

    static StudyDatasetEdits& instance();

    QCoro::Task<> ensureLoaded();
    bool loaded() const { return _loaded; }
    QString of(const QString& id, int row) const;
    QString cellOf(const QString& id, int row, int col) const;
    // Throw the preferences' error when the write fails; the change stays in memory.
    QCoro::Task<> set(QString id, int row, QString text);
    QCoro::Task<> setCell(QString id, int row, int col, QString text);
    const Map& map() const { return _map; }
    void reset();

    // The stored text's map; `skipped` counts members of the wrong type that were left out. None
    // when the text is not a JSON object.
    static std::optional<Map> _decode(const QString& text, int* skipped = nullptr);
    static QString _encode(const Map& map);
    // The column shift of the cell replacements of "svTimeline" and "svWorks"; true when a key moved.
    static bool _migrate(Map& map);

  Q_SIGNALS:
    void changed();

  private:
    StudyDatasetEdits() = default;
    QCoro::Task<> _store(QString id, QString key, QString text);
    void _save();

    Map _map;
    bool _loaded = false;
    bool _migrationUnsaved = false;
};

StudyDatasetEdits& studyDatasetEdits();

} // namespace zelvora
