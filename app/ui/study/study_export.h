#pragma once

#include "services/export/note_export_layout.h"
#include "services/export/notes_export_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QCheckBox;
class QVBoxLayout;

namespace zelvora {

namespace studyexport {

struct Column {
    QString id;
    QString label;
    bool operator==(const Column&) const = default;
};

// A file whose "columns" is a non-empty list declares its own columns.
bool customColumns(const QJsonObject& doc);
// The declared columns in order, else the fixed English, translation and term map.
QList<Column> columnList(const QJsonObject& doc);
// A paragraph's text for a column: under "cells" in a custom-column file, else its own value.
QString cellText(const QJsonObject& para, const QString& id, bool custom);
// The file's "title", else its name, else "scripture".
QString exportTitle(const QJsonObject& doc, const QString& openName);
// The trimmed text cut to 18 characters and an ellipsis.
QString previewText(const QString& text);

// The choices of one opening of the dialog; every opening starts from these.
struct Options {
    QSet<QString> selected;
    NoteExportFormat format = NoteExportFormat::docx;
    int pageColumns = 2;
    bool stacked = false;
    NoteExportBorder border = NoteExportBorder::all;
    NoteExportPaper paper = NoteExportPaper::a4;
    NoteExportOrientation orientation = NoteExportOrientation::portrait;
    NoteExportMargin margin = NoteExportMargin::normal;
    bool customMargin = false;
    double customMm = 20;
    double bodyPt = 10;
    double headPt = 14;
    double lineSpacing = 1.0;
    bool title = true;
    bool pageNumbers = false;
    bool sectionColumn = true;
    bool stripes = false;
    bool includeJson = true;
};

// The first three columns chosen.
Options defaultOptions(const QList<Column>& columns);
// The list's columns whose id is chosen, in list order.
QList<Column> chosenColumns(const QList<Column>& columns, const QSet<QString>& selected);
// Adds or removes a column id; a fourth is refused. True when the set changed.
bool toggleColumn(QSet<QString>& selected, const QString& id);
// One row per paragraph, headed "§" and its number.
QList<CompareExportRow> compareRows(const QJsonArray& paras, const QList<Column>& chosen, bool custom);
NoteExportLayout layoutOf(const Options& options);
// "Body font 11pt": the value rounded half up, the line spacing with one decimal.
QString sliderTitle(const QString& label, double value, const QString& unit, bool oneDecimal);

// Where the JSON copy beside an export written at `writtenPath` goes: the title made safe plus
// ".json", or, when a different file already holds that name, the first free " (2)", " (3)", ….
// A file holding exactly `json` is this export's earlier copy and may be replaced.
QString jsonCopyPath(const QString& writtenPath, const QString& title, const QByteArray& json);
// Everything after the dialog: the rows to the exporter, which asks for the path and writes,
// then the JSON copy. The message to show; empty when the user cancelled the save dialog.
QCoro::Task<QString> exportDocument(QJsonObject doc, QString title, Options options);
// The file as JSON text indented by two spaces.
QByteArray jsonText(const QJsonObject& doc);

} // namespace studyexport

// The export dialog's body: the preview and the choice groups over one Options value. Every change
// brings chips, sliders and the preview up to date at once.
class StudyExportDialog : public QWidget {
    Q_OBJECT
  public:
    StudyExportDialog(const QJsonObject& doc, QWidget* parent = nullptr);

    const studyexport::Options& options() const { return _options; }
    const QList<studyexport::Column>& columns() const { return _columns; }
    QWidget* preview() const { return _preview; }
    // Runs every change: the chips' states, the custom margin slider and the preview.
    void refresh();

  protected:
    bool event(QEvent* e) override;

  private:
    void _fitHeight();
    QPushButton* _chip(const QString& text, const char* group, const QString& value, std::function<void()> onTap,
                       QWidget* parent);
    QWidget* _group(const QString& labelKey, QList<QPushButton*> chips, QWidget* parent);
    QSlider* _slider(const char* name, int steps, std::function<void(int)> onMove, QWidget* parent);
    void _syncChips();

    QJsonArray _paras;
    bool _custom = false;
    QList<studyexport::Column> _columns;
    studyexport::Options _options;
    QVBoxLayout* _previewSlot = nullptr;
    QWidget* _preview = nullptr;
    QList<std::pair<QPushButton*, std::function<bool()>>> _chips;
    QWidget* _customBox = nullptr;
    QList<std::pair<QLabel*, std::function<QString()>>> _sliderTitles;
    QList<std::pair<QSlider*, std::function<int()>>> _sliders;
    QCheckBox* _json = nullptr;
};

class StudyExport {
  public:
    // The dialog for an open scripture file over `from`, then the export. A file without
    // paragraphs opens nothing.
    static QCoro::Task<> _exportScripture(QWidget* from, QJsonObject doc, QString openName);
    // The preview table of the first three paragraphs.
    static QWidget* _exportPreview(const QJsonArray& paras, const QList<studyexport::Column>& chosen, bool custom,
                                   QWidget* parent);
    // The small outlined export button of the list tabs.
    static QWidget* _exportBtn(std::function<void()> action, QWidget* parent);
    // A text file where the user picks; every failure is silent.
    static QCoro::Task<> _exportText(QWidget* from, QString suggestedName, QString text);
};

} // namespace zelvora
