#pragma once

#include "services/research/cards/sr_gloss.h"
#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace zelvora {

// One row of the batch editor.
struct SrGlItem {
    QString en;
    QString ko;
    QString kind;
    bool selected = true;
};

// A caption above a dense line field.
struct SrGlField {
    QWidget* box = nullptr;
    QLineEdit* edit = nullptr;
};

// The lexicon line's text and whether it is amber (a glossary has no lexicon file).
struct SrGlLexText {
    QString text;
    bool missing = false;
};

// Plain text in one colour, wrapped: stored terms are never read as markup.
QLabel* srGlLabel(const QString& text, unsigned argb, QWidget* parent, bool bold = false, double size = 11.5);

// Why a term or rendering cannot become one rule line: "=" in the term, or a line break or any
// other control character in either, would split or corrupt the glossary text.
bool srGlBadRuleText(const QString& term, const QString& rendering);

// The inline glossary editors of the Scripture Research screen: the single-term editor under a
// chip or an analysis item, and the batch editor of a card's missing terms. At most one is open;
// `key` (the screen's) names it.
class SrGlossEditors : public QObject {
    Q_OBJECT
  public:
    // `host` is the screen: messages and the broadcast go there, and a save that ends after it
    // is hidden does nothing more. `redraw` lays out again what shows an editor.
    SrGlossEditors(std::optional<QString>& key, QWidget* host, std::function<void()> redraw,
                   std::function<QCoro::Task<>()> reload);
    ~SrGlossEditors() override;

    // The revision flow's four hooks, bound to this screen; clearing leaves hooks another screen set since.
    void installHooks();
    void clearHooks();

    // Single editor.
    QWidget* _glChip(const QString& key, const SrTerm& term, const SrGlossResult& result, QWidget* parent);
    static bool _glMissing(const QString& en);
    void _glOpen(const QString& key, const SrTerm& term, const SrGlossResult& result);
    QWidget* _glEditor(QWidget* parent = nullptr);
    QCoro::Task<> _glSave();

    // Parts both editors share.
    QWidget* _glFrame(const QList<QWidget*>& parts, QWidget* parent);
    QWidget* _glButtons(std::function<void()> save, QWidget* parent, const QString& label = {});
    QWidget* _glKindPicker(const QString& kind, std::function<void(const QString&)> pick, QWidget* parent);
    static QString _glTarget(const QString& kind, const std::optional<SrGlossHit>& hit);
    QWidget* _glLexLine(const QStringList& names, QWidget* parent);
    static SrGlLexText _glLexText(const QStringList& names);
    void _glLexLater();
    SrGlField _glDeco(const QString& label, QWidget* parent, const QString& hint = {});

    // Revision flow.
    static QString _ratAt(const nlohmann::ordered_json& item, qint64 pid);
    static QString _ratKey(const nlohmann::ordered_json& item, qint64 pid);
    QWidget* _ratGloss(const nlohmann::ordered_json& item, double size, qint64 pid);
    void _ratTap(const nlohmann::ordered_json& item, qint64 pid);
    void _ratGlossTap(const nlohmann::ordered_json& item, qint64 pid, const QString& term, const QString& rendering);

    // Batch editor.
    void _glOpenBatch(const QString& key, const QList<SrTerm>& terms);
    QWidget* _glBatchEditor(QWidget* parent = nullptr);
    QCoro::Task<> _glSaveBatch();
    void _glDropBatch();

    // State of the open editor.
    std::optional<QString>& _glKey;
    QString _glKind = QStringLiteral("glossary");
    QString _glKoWas;
    std::optional<SrGlossHit> _glHit;
    std::optional<QString> _glErr;
    bool _glBusy = false;
    QString _glEnCtl, _glKoCtl, _glNoteCtl;
    QList<SrGlItem> _glBatch;

  Q_SIGNALS:
    // The open editor, its state or its fields changed shape: hosts lay out again.
    void changed();
    // A save reached its end (also when it wrote nothing because no glossary was there).
    void saved();

  private:
    void _rebuild();
    bool _shown() const;

    QPointer<QWidget> _host;
    std::function<void()> _redraw;
    std::function<QCoro::Task<>()> _reload;
    // The rendering field takes the focus once after the editor opens, and keeps it when its row
    // is made again.
    bool _focusKo = false;
    QPointer<QLineEdit> _koEdit;
};

// The glossary state of a card's terms in column 2: each term a chip shows for, the single
// editor under its term, and the offer to add every missing term at once with its batch editor.
// None when no term has a chip and no editor is open here.
QWidget* srGlossTermLines(SrGlossEditors& gl, const SrCell& cell, const QString& scope, QWidget* parent);
// Column 2 of a grid row: the keyword chips with the term lines under them.
QWidget* srGlossColumn2(SrGlossEditors* gl, const SrCell& cell, QWidget* chips, QWidget* parent);

} // namespace zelvora
