#pragma once

#include "services/glossary/lexicon/lexicon_db.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;
class QListView;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;

namespace zelvora {

class ExportChangesModel;
class ExportGlossaryModel;

// The review of a lexicon database's entries against the app's domain glossaries: what the database
// adds, changes and removes per glossary on the left, the selected glossary's text with those
// changes marked on the right, and one Apply that goes through the hub's verified backup.
class LexExportView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 28;
    static constexpr int kWideFrom = 900;
    static constexpr int kFocusMs = 1400;

    LexExportView(LexFile file, LexDiff diff, QSet<QString> targets, QString langName, QWidget* parent = nullptr);
    ~LexExportView() override;

    // Opens the view over `from` with the window's margins kept free; completes when it closes.
    static QCoro::Task<> open(QWidget* from, LexFile file, LexDiff diff, QSet<QString> targets, QString langName);

    void select(const QString& name, bool rebuild = true);
    void gotoTerm(const QString& glossary, const QString& term, bool added);
    QCoro::Task<> apply();
    void openGlossary();
    void toggleAppOnly(const QString& glossary);

    int n() const;
    const LexGlossDiff* selectedDiff() const;
    QStringList groupNames() const;
    std::optional<QString> selected() const { return _sel; }
    std::optional<QString> focus() const { return _focus; }
    std::optional<QString> error() const { return _error; }
    bool isDone() const { return _done; }
    bool isApplying() const { return _applying; }
    bool sideBySide() const { return _sideBySide; }
    // The right pane's row of a term of the selected glossary; -1 when it has none.
    int rightRowOf(const QString& term, bool added) const;
    QListView* changesList() const { return _left; }
    QListView* glossaryList() const { return _right; }

    // Shown by the view for a line's kind.
    struct RightLine {
        QString text;
        QString term;
        enum Kind { plain, changed, removed, heading, added } kind = plain;
        QString dbValue;
    };

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    void _rebuildLeft();
    void _rebuildRight();
    void _rebuildChips();
    void _rebuildButtons();
    void _close();

    LexFile _file;
    LexDiff _diff;
    QSet<QString> _targets;
    QString _langName;

    QList<int> _groups;  // indexes into the diff's glossaries
    std::optional<QString> _sel;
    struct Prepared {
        QStringList lines;
        QHash<QString, int> lineOf;
        QList<RightLine> rows;
    };
    QHash<QString, Prepared> _prepared;
    QStringList _lines;
    QHash<QString, int> _lineOf;
    QSet<QString> _openAppOnly;
    std::optional<QString> _focus;
    bool _applying = false, _done = false;
    std::optional<QString> _error;
    int _nAdded = 0, _nChanged = 0, _nRemoved = 0;
    std::optional<QString> _appliedSel;
    bool _sideBySide = true;

    QStackedWidget* _body = nullptr;
    QWidget* _panes = nullptr;
    QBoxLayout* _panesLayout = nullptr;
    QLabel* _between = nullptr;
    QListView* _left = nullptr;
    QListView* _right = nullptr;
    ExportChangesModel* _leftModel = nullptr;
    ExportGlossaryModel* _rightModel = nullptr;
    QWidget* _chips = nullptr;
    QLabel* _selName = nullptr;
    QLabel* _emptyRight = nullptr;
    QLabel* _doneText = nullptr;
    QWidget* _buttons = nullptr;
    QPointer<QPropertyAnimation> _scrollAnim;
};

} // namespace zelvora
