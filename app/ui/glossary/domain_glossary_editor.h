#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zelvora {

class ComposingTextEdit;

// One entry of the term table.
struct DomainGlossaryRow {
    QString term;
    QString value;
    bool operator==(const DomainGlossaryRow&) const = default;
};

// How a glossary text opens: as a term table (its entries and the other lines) or as rule text.
struct DomainGlossaryLayout {
    bool table = false;
    QList<DomainGlossaryRow> rows;
    QStringList ruleLines;
};

// The term-table rows a find text shows, as indices into the rows.
class DomainGlossaryRowModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<DomainGlossaryRow>* rows, QList<int> shown);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The index into the rows of a shown line; -1 when out of range.
    int rowAt(int line) const { return line >= 0 && line < _shown.size() ? _shown[line] : -1; }

  private:
    const QList<DomainGlossaryRow>* _rows = nullptr;
    QList<int> _shown;
};

// Edits one named domain glossary: a term table when most of its lines are entries, else its
// text as it is; the active switch and the feature chips are stored at once, the text on Save.
class DomainGlossaryEditor : public QWidget {
    Q_OBJECT
  public:
    DomainGlossaryEditor(QString name, std::function<void()> onClose, QWidget* parent = nullptr);
    ~DomainGlossaryEditor() override;

    // Entries must be at least this share of the non-blank lines for a term table.
    static constexpr double kTableShare = 0.6;
    // The window, not the pane, must be this wide for the footer.
    static constexpr int kFooterMinWidth = 700;

    static DomainGlossaryLayout _parse(const QString& text);
    static QString _compose(const QString& ruleLines, const QList<DomainGlossaryRow>& rows);
    static QList<int> _filtered(const QList<DomainGlossaryRow>& rows, const QString& find);

    const QString& name() const { return _name; }
    // Another name loads that glossary; the same one keeps the edits.
    void setName(const QString& name);
    bool isTable() const { return _table; }
    bool isDirty() const { return _dirty; }
    bool hasFooter() const { return _footerShown; }
    const QList<DomainGlossaryRow>& rows() const { return _rows; }
    QList<int> shownRows() const { return _filtered(_rows, _findText); }
    QListView* rowList() const { return _list; }
    ComposingTextEdit* fullText() const { return _full; }
    QPlainTextEdit* ruleLinesField() const { return _ruleField; }
    QLineEdit* findField() const { return _find; }

    void _load();
    void _save();
    // A new entry without an index, else the row at that index of the rows.
    QCoro::Task<> _editRow(std::optional<int> index);
    void _deleteRow(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _build();
    void _redrawHeader();
    void _refreshRows();
    void _setDirty(bool dirty);
    void _placeFooter();

    QString _name;
    std::function<void()> _onClose;
    bool _table = false;
    bool _dirty = false;
    bool _loading = false;
    bool _footerShown = false;
    QList<DomainGlossaryRow> _rows;
    QString _findText;
    QObject* _watchedWindow = nullptr;

    QLabel* _title = nullptr;
    QLabel* _pair = nullptr;
    QLabel* _mode = nullptr;
    QCheckBox* _active = nullptr;
    QList<QToolButton*> _chips;
    QPushButton* _headerSave = nullptr;
    QWidget* _tableBody = nullptr;
    QLineEdit* _find = nullptr;
    QToolButton* _ruleToggle = nullptr;
    QPlainTextEdit* _ruleField = nullptr;
    QListView* _list = nullptr;
    DomainGlossaryRowModel* _model = nullptr;
    ComposingTextEdit* _full = nullptr;
    QWidget* _footer = nullptr;
    QLabel* _status = nullptr;
    QPushButton* _revert = nullptr;
    QPushButton* _footerSave = nullptr;
};

// The domain glossaries to offer for a feature in the lexicon language: active ones first, then by
// name.
QStringList glossariesFor(const QString& feature);
// The same for a given language.
QStringList glossariesForLang(const QString& feature, const QString& lang);

// The editor the lexicon editor page shows in place of its lexicon view.
DomainGlossaryEditor* openDomainGlossaryEditor(const QString& name, std::function<void()> onClose, QWidget* parent);

} // namespace zelvora
