#pragma once

#include "ui/reader/formatted_text.h"
#include "ui/study/study_reader_views.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;
class QStackedWidget;
class QLabel;

namespace zelvora {

class ParagraphListView;
class CountedRowModel;
class RowCellFactory;
class FormattedTextView;

// The choices of the four-column view that hold while the study page is open and carry over to
// the next file opened in it: hidden columns, widths, the number filter and the search text.
class StudyFourColState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // The state of a page, made on first use; it lives as long as the page.
    static StudyFourColState* of(QObject* page);

    bool barOpen = true;
    bool showEnCol = true;
    bool showNoteCol = true;
    bool showTermCol = true;
    QSet<QString> hiddenCols;
    double numColW = 60;
    double enColW = 340;
    double noteColW = 340;
    QString numFilter;
    QString query;
};

namespace fourcol {

inline constexpr double kNumMin = 40, kNumMax = 200, kTextMin = 140, kTextMax = 760;

// A value in its text form: missing reads as empty, a number as its digits.
QString textOf(const QJsonValue& value);
// The file's declared columns; none means the fixed English, translation and term columns.
bool fileColumnMode(const QJsonObject& data);
// Rows shown: the exact number when one is typed, else those whose English, translation or term
// map holds the search text in any letter case, else every row.
QList<int> visibleRows(const QJsonArray& paras, const QString& numFilter, const QString& query);
// The text each cell highlights: none while a number is typed.
QString highlightText(const QString& numFilter, const QString& query);

struct Widths {
    double num = 0;
    double en = 0;
    double note = 0;
};
// The fixed widths shrunk to the width offered, never below a quarter of what is stored.
Widths fitWidths(const StudyFourColState& state, bool fileMode, double offered);

struct PickEntry {
    QString num;
    QString title;
};
// Paragraphs with a number whose number or English holds the typed text.
QList<PickEntry> pickerEntries(const QJsonArray& paras, const QString& typed);
// The entry whose number is exactly the typed text, else the first; none for an empty list.
std::optional<QString> pickFirst(const QList<PickEntry>& entries, const QString& typed);
// The English with its white space folded, cut at 60 characters.
QString pickerTitle(const QString& en);

// Runs of a text with every occurrence of the query marked, left to right, without overlap.
QList<FormattedSpan> highlightRuns(const QString& text, const QString& query, const FormattedTextStyle& style);

} // namespace fourcol

// One opened scripture file as a table: the number column and either the three fixed text
// columns or the columns the file declares, with a number filter, a search, column widths and
// hidden columns, quoting into the reference tray and the reading views over the same paragraphs.
class StudyFourColView : public QWidget {
    Q_OBJECT
  public:
    static inline const QColor kMatchBackground = QColor(0xFF, 0xF5, 0x9D);

    // `state` is the page's (see StudyFourColState::of); a view without one keeps its own.
    explicit StudyFourColView(StudyFourColState* state = nullptr, QWidget* parent = nullptr);
    ~StudyFourColView() override;

    // Shows a file; choices of the state stay as they were.
    void setFile(const QJsonObject& data, const QString& openName, const QString& pdfPath = {});
    // Leaves the view without a file, showing `message` (empty: an empty box).
    void clearFile(const QString& message = {});
    bool hasFile() const { return _hasData; }
    const QJsonObject& data() const { return _data; }
    StudyFourColState& state() const { return *_state; }
    // Images of the library's books matched to this file, by paragraph number.
    void setBridgeImages(QHash<QString, QStringList> images);
    // Run by the PDF button of a PDF-kind file with its PDF.
    std::function<void()> onShowPdf;

    // Builds the view again for the state: header, top bar, column header and the rows.
    void _scriptureFourColView();
    QWidget* _colHandle(std::function<void(double)> onDrag, QWidget* parent);
    QWidget* _scriptureTopBar() const { return _topBar; }
    QCoro::Task<> _showScripturePicker();
    // The floating menu, or none when nothing can be shown.
    QWidget* _showScriptureColumnsMenu(QWidget* anchor);
    QWidget* _hl(const QString& text, const QString& query, const FormattedTextStyle& style, bool scriptureFont,
                 QWidget* parent) const;
    QString _tsFont() const;
    void _quoteScriptureParagraph(const QString& num, const QString& en, const QString& done, const QString& term);
    static QString _scriptureQuoteText(const QString& en, const QString& done, const QString& term);
    // The opened page, or none when nothing opens.
    QWidget* _openScriptureReader(bool ebook = false);

    const QList<int>& shownRows() const { return _rows; }
    fourcol::Widths fittedWidths() const { return _fitted; }
    ParagraphListView* list() const { return _list; }
    QLineEdit* searchField() const { return _search; }
    int builds() const { return _builds; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QJsonArray _paras() const;
    QString _title() const;
    QWidget* _row(int row, QWidget* parent) const;
    void _buildHeader();
    void _buildColumnHeader();
    void _syncTopBar();
    void _refitWidths();
    void _makeTopBar();

    QPointer<StudyFourColState> _state;
    QJsonObject _data;
    bool _hasData = false;
    QString _openName;
    QString _pdfPath;
    QString _message;
    QHash<QString, QStringList> _bridgeImgs;
    mutable QHash<QString, QImage> _imageCache;

    QList<int> _rows;
    QString _hlText;
    bool _fileMode = false;
    QList<QPair<QString, QString>> _shownCols; // id, label
    fourcol::Widths _fitted;
    int _builds = 0;
    int _builtWidth = -1;

    QWidget* _header = nullptr;
    QWidget* _topBar = nullptr;
    QToolButton* _columnsButton = nullptr;
    QToolButton* _paraButton = nullptr;
    QToolButton* _clearNum = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _colHeader = nullptr;
    QString _headerKey;
    QString _colKey;
    QPointer<QWidget> _colNum;
    QPointer<QWidget> _colEn;
    QPointer<QWidget> _colNote;
    QStackedWidget* _body = nullptr;
    QLabel* _empty = nullptr;
    ParagraphListView* _list = nullptr;
    CountedRowModel* _model = nullptr;
    RowCellFactory* _factory = nullptr;
};

// The library tab's way in: the scripture file at `path` in a four-column view whose choices are
// the page's (`parent`), so hidden columns and widths carry over to the next file opened there.
// A file that cannot be read shows a localised message in the view's place.
QWidget* studyFourColView(const QString& path, QWidget* parent);
// The same for content already loaded (the library tab's loads), with its name and its PDF.
StudyFourColView* studyFourColView(const QJsonObject& data, const QString& openName, const QString& pdfPath,
                                   QWidget* parent);

} // namespace zelvora
