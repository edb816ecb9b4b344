#pragma once

#include "services/glossary/lexicon/lexicon_editor_data.h"

#include <QFrame>
#include <QColor>
#include <QString>
#include <optional>

class QLabel;
class QLayout;
class QWidget;

namespace zelvora {

// The chapter's text pairs: Korean in a Korean UI, else the English through the translation table.
QString lexPair(const QString& ko, const QString& en);
QString lexPairF(const QString& ko, const QString& en, const QVariantList& args);

// The rule document of the last load, shared by every card of the process.
LexRuleDoc& lexRuleDoc();

// Shows the widget's tooltip only after the pointer rested on it for `ms`.
void lexDelayTooltip(QWidget* widget, int ms = 300);

// The pills a term carries: "new", "idiom", "guide", in this order.
QStringList lexBadgeKinds(const std::optional<LexRule>& rule, const QString& source, bool forceNew);
// A pill's text and colours.
struct LexBadgeLook {
    QString text;
    QColor bg, ink;
};
LexBadgeLook lexBadgeLook(const QString& kind);

// Empties a layout: its widgets leave the tree at once and are deleted later, since a button may be
// inside its own click; nested layouts are emptied too.
void lexClearLayout(QLayout* layout);

// A small rounded label.
QLabel* lexPill(const QString& label, const QColor& background, const QColor& ink, QWidget* parent = nullptr);

// The rule card and the actual-sound card of one entry's rule; nothing when the rule has neither.
class LexRuleSoundCards : public QFrame {
    Q_OBJECT
  public:
    LexRuleSoundCards(const LexRule& rule, const QString& value, QWidget* parent = nullptr);
    bool mismatch() const { return _mismatch; }
    bool expanded() const { return _expanded; }
    void toggle();

  private:
    QWidget* _ruleBody = nullptr;
    bool _expanded = true;
    bool _mismatch = false;
};

// The explanation renderers, given the cleaned text.
QWidget* lexExplainView(const QString& text, QWidget* parent = nullptr);
QWidget* lexSoundExplainView(const QString& text, QWidget* parent = nullptr);
// The revision box, or none without a rule document.
QWidget* lexRevInfo(QWidget* parent);
// Writes the rule PDF to the private temporary folder and shows it in the application's PDF page.
void lexOpenRevPdf(QWidget* from);

} // namespace zelvora
