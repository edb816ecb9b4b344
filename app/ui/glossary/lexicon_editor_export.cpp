/*
 * Shows the differences between an external lexicon database and the current glossaries side by
 * side, and applies them on request. The constructor groups the differences and picks a glossary;
 * `select` prepares and caches its right-hand rows; the `_rebuild` family then copies the state
 * into list models, chips and buttons. Both lists are painted by delegates that read their rows
 * straight from the models. Applying is a coroutine: it freezes the counts, disables the buttons,
 * waits for the database and ends on a result page or an error beside the buttons.
 */
#include "ui/glossary/lexicon_editor_export.h"
#include "services/settings/l10n_service.h"
#include "ui/theme/chip_style.h"

#include "services/settings/app_settings.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "ui/theme/scaled_font.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kAdded(0x2E7D32), kChanged(0xE07B00), kRemoved(0xC62828), kGrey(0x757575), kDarkAmber(0x8A4B00);

// Gives the term before the first `=`: "cat = 고양이" yields "cat". Without `=` the search returns
// -1, and with a leading one 0; both give an empty term, which `select` treats as a line that
// cannot be marked.
QString termOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq > 0 ? line.left(eq).trimmed() : QString();
}

// Draws one run of a line from `x`, cut with an ellipsis at the row's right edge; where the next run starts.
int drawRun(QPainter* p, const QRect& row, int x, const QFont& base, const QString& s, const QColor& c, bool bold = false,
            bool strike = false) {
    QFont g = base;
    g.setBold(bold);
    g.setStrikeOut(strike);
    p->setFont(g);
    p->setPen(c);
    const int room = row.right() - x;
    // With no room left, `x` comes back unchanged, so the runs that follow are skipped as well.
    if (room <= 0) return x;
    const QString shown = QFontMetrics(g).elidedText(s, Qt::ElideRight, room);
    p->drawText(QRect(x, row.top(), room, row.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    // Advances by the width of the text as shown, after cutting, measured in the same bold or
    // plain font it was drawn with.
    return x + QFontMetrics(g).horizontalAdvance(shown);
}

// An overlay whose panel leaves a share of the window free on each side.
class MarginOverlay : public ModalOverlay {
  public:
    MarginOverlay(QWidget* host, QWidget* content, double sideShare, double topShare)
        : ModalOverlay(host, content), _side(sideShare), _top(topShare) {
        // The base class placed the panel before this class could say where.
        relayout();
    }
    // The shares apply to each side. In a window of 1000 by 800, shares of 0.03 and 0.04 leave 30
    // px left and right and 32 px above and below, so the panel is 940 by 736.
    QRect panelGeometry() const override {
        const int dx = int(width() * _side), dy = int(height() * _top);
        return rect().adjusted(dx, dy, -dx, -dy);
    }

  private:
    double _side, _top;
};

} // namespace

// --- left pane ---------------------------------------------------------------------------------

class ExportChangesModel : public QAbstractListModel {
  public:
    // The grouped changes are flattened into one list with these kinds of row. The kind decides a
    // row's height, its painting and what a click on it does.
    enum class Kind { heading, section, line, toggle, appOnly };
    // One row of the list; which fields are filled depends on `kind`. A line row carries its term
    // in `line` and leaves `text` empty, while a section row takes its label and explanation from
    // `sectionLook` when painted.
    struct Item {
        Kind kind = Kind::line;
        QString glossary;
        QString text;       // heading text, section label, or the term of a line
        QString sub;        // section explanation
        int count = 0;
        int lineKind = 0;   // 0 added, 1 changed, 2 removed, 3 app-only
        LexLine line;
        bool open = false;
    };
    using QAbstractListModel::QAbstractListModel;
    // Replaces all rows at once. The reset makes the view drop its current item and selection, and
    // pointers obtained from `item` become invalid.
    void setItems(QList<Item> items) {
        beginResetModel();
        _items = std::move(items);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _items.size()) return {};
        const Item& it = _items[index.row()];
        if (role == Qt::DisplayRole) {
            // Line rows have no `text` of their own, so the term stands in for them.
            if (it.kind == Kind::line) return it.line.term;
            return it.text;
        }
        return {};
    }
    // Returns null outside the range instead of asserting. The pointer leads into the model's list
    // and holds until the next `setItems`.
    const Item* item(int row) const { return row >= 0 && row < _items.size() ? &_items[row] : nullptr; }

  private:
    QList<Item> _items;
};

namespace {

struct SectionLook {
    QString icon, label, explain;
    QColor colour;
};

// The numbers are those of `lineKind`: 0 added, 1 changed, 2 removed; app-only, 3, is served by
// the default branch. `_rebuildLeft` numbers its sections in the same order, so renumber both or
// neither.
SectionLook sectionLook(int kind) {
    switch (kind) {
    case 0:
        return {QStringLiteral("⊕"), lexPair(QStringLiteral("＋ 신규 추가"), QStringLiteral("＋ New")),
                lexPair(QStringLiteral("외장 DB 에 새로 들어온 용어입니다. 반영하면 현재 용어집에 새 줄로 추가됩니다."),
                        QStringLiteral("New terms from the external DB. Applying adds them as new lines to the current glossary.")),
                kAdded};
    case 1:
        return {QStringLiteral("↻"), lexPair(QStringLiteral("～ 변경"), QStringLiteral("～ Changed")),
                lexPair(QStringLiteral("현재 용어집과 값이 다른 용어입니다. 왼쪽(현재 값) → 오른쪽(외장 DB 값)으로 바뀝니다."),
                        QStringLiteral("Terms whose value differs from the current glossary. Old value (left) → external DB value (right).")),
                kChanged};
    case 2:
        return {QStringLiteral("⊖"), lexPair(QStringLiteral("－ 삭제"), QStringLiteral("－ Removed")),
                lexPair(QStringLiteral("외장 DB 에서 지운 용어입니다. 반영하면 현재 용어집에서 빠집니다."),
                        QStringLiteral("Terms deleted in the external DB. Applying removes them from the current glossary.")),
                kRemoved};
    default:
        return {QStringLiteral("ⓘ"), lexPair(QStringLiteral("앱에만 있음"), QStringLiteral("App-only")),
                lexPair(QStringLiteral("현재 용어집에만 있는 줄입니다. 반영해도 그대로 둡니다(필요하면 외장 DB 로 내보내기)."),
                        QStringLiteral("Lines that exist only in the current glossary. They are kept when applying (export to the external DB if needed).")),
                kGrey};
    }
}

// Paints the rows of the left list. A row that the model no longer knows gets an empty size and is
// not drawn.
class ChangesDelegate : public QStyledItemDelegate {
  public:
    explicit ChangesDelegate(const ExportChangesModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}
    // Fixed heights that `paint` has to stay within. In a section row the label takes 20 px from
    // offset 4 and the explanation 18 px from offset 25, so the content ends at 43 of the 46 px.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto* it = _model->item(index.row());
        if (!it) return {};
        switch (it->kind) {
        case ExportChangesModel::Kind::heading: return {200, 36};
        case ExportChangesModel::Kind::section: return {200, 46};
        case ExportChangesModel::Kind::appOnly: return {200, 20};
        default: return {200, 24};
        }
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* it = _model->item(index.row());
        if (!it) return;
        p->save();
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        const QColor divider = option.palette.color(QPalette::Mid);
        QFont f = option.font;
        using K = ExportChangesModel::Kind;
        if (it->kind == K::heading) {
            p->fillRect(option.rect.adjusted(0, 2, 0, 0), QColor(0xE6EDF2));
            p->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 2), divider);
            f.setBold(true);
            p->setFont(f);
            p->setPen(QColor(0x263238));
            p->drawText(r.adjusted(0, 2, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(f).elidedText(it->text, Qt::ElideRight, r.width()));
        } else if (it->kind == K::section) {
            const SectionLook look = sectionLook(it->lineKind);
            p->fillRect(QRect(r.left(), option.rect.top(), r.width(), 1), divider);
            const QRect top(r.left(), option.rect.top() + 4, r.width(), 20);
            f.setBold(true);
            p->setFont(f);
            p->setPen(look.colour);
            const QString head = look.icon + QLatin1Char(' ') + look.label;
            p->drawText(top, Qt::AlignVCenter | Qt::AlignLeft, head);
            // The count badge follows the label, so its position is measured with the same bold
            // font. The badge is as wide as the number plus 6 px on either side.
            const int x = top.left() + QFontMetrics(f).horizontalAdvance(head) + 8;
            const QString count = QString::number(it->count);
            const int w = QFontMetrics(f).horizontalAdvance(count) + 12;
            QColor tint = look.colour;
            // A faint fill in the section's own colour, over which the number is then drawn at
            // full strength.
            tint.setAlpha(40);
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(tint);
            p->setPen(Qt::NoPen);
            p->drawRoundedRect(QRect(x, top.top() + 2, w, 16), 8, 8);
            p->setPen(look.colour);
            p->drawText(QRect(x, top.top() + 2, w, 16), Qt::AlignCenter, count);
            QFont small = option.font;
            scaleFontSize(small, small, 0.85);
            p->setFont(small);
            p->setPen(kGrey);
            p->drawText(QRect(r.left(), top.bottom() + 2, r.width(), 18), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(small).elidedText(look.explain, Qt::ElideRight, r.width()));
        } else if (it->kind == K::toggle) {
            p->setPen(kGrey);
            p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, it->text);
        } else if (it->kind == K::appOnly) {
            p->setPen(kGrey);
            // Indented by 24 px under the toggle row; the width for cutting the text shrinks by
            // the same amount.
            p->drawText(r.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(f).elidedText(it->text, Qt::ElideRight, r.width() - 24));
        } else {
            const LexLine& l = it->line;
            if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, QColor(0, 0, 0, 12));
            int x = r.left();
            // Keeps `x` as a running position, so successive calls join up into one line with
            // differing colours.
            auto draw = [&](const QString& text, const QColor& c, bool bold = false, bool strike = false) {
                x = drawRun(p, r, x, f, text, c, bold, strike);
            };
            // App-only terms have a row kind of their own, so just 0, 1 and 2 arrive here and the
            // last branch stands for removed.
            if (it->lineKind == 0) {
                draw(QStringLiteral("+  ") + l.term + QStringLiteral(" = ") + l.dbValue, kAdded);
            } else if (it->lineKind == 1) {
                draw(QStringLiteral("~  ") + l.term + QStringLiteral(" :  "), kChanged);
                // Old value grey, new value bold in the normal text colour. On a narrow pane the
                // new value is the first to be cut, being drawn last.
                draw(l.appValue, kGrey);
                draw(QStringLiteral("  →  "), kGrey);
                draw(l.dbValue, option.palette.color(QPalette::Text), true);
            } else {
                draw(QStringLiteral("−  ") + l.term + QStringLiteral(" = ") + l.appValue, kRemoved, false, true);
            }
        }
        p->restore();
    }

  private:
    const ExportChangesModel* _model;
};

} // namespace

// --- right pane --------------------------------------------------------------------------------

class ExportGlossaryModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    // Takes over a complete set of rows; pointers from `line` are invalid afterwards.
    void setLines(QList<LexExportView::RightLine> lines) {
        beginResetModel();
        _lines = std::move(lines);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid() && index.row() < _lines.size()) return _lines[index.row()].text;
        return {};
    }
    const LexExportView::RightLine* line(int row) const { return row >= 0 && row < _lines.size() ? &_lines[row] : nullptr; }
    // The term to highlight, read by the delegate while painting. Changing it sends no model
    // signal, so whoever sets it without replacing the rows must also update the viewport.
    std::optional<QString> focus;

  private:
    QList<LexExportView::RightLine> _lines;
};

namespace {

class GlossaryDelegate : public QStyledItemDelegate {
  public:
    GlossaryDelegate(const ExportGlossaryModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}
    // The same height for each row, which both the view's uniform sizes and the scroll arithmetic
    // in `gotoTerm` depend on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, LexExportView::kRowHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* l = _model->line(index.row());
        if (!l) return;
        p->save();
        // Lines without a term are excluded. Rows match by term, so a term that occurs on several
        // lines is highlighted on all of them.
        const bool focused = _model->focus && !l->term.isEmpty() && *_model->focus == l->term;
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        QFont f = option.font;
        using K = LexExportView::RightLine::Kind;
        // The highlight is a stronger tint of the row's own colour, alpha 110 instead of 40. Plain
        // lines and the heading draw no band, so focus does not show on them.
        auto band = [&](QColor c) {
            c.setAlpha(focused ? 110 : 40);
            p->fillRect(option.rect, c);
        };
        auto text = [&](const QString& run, const QColor& c, int x, bool bold = false, bool strike = false) {
            return drawRun(p, r, x, f, run, c, bold, strike);
        };
        const QColor ink = option.palette.color(QPalette::Text);
        switch (l->kind) {
        case K::changed: {
            band(kChanged);
            // The existing line is kept whole, old value included, and the new value is appended:
            // `cat=a   →  b`. Each run starts where the previous one ended.
            const int x = text(l->text, ink, r.left());
            const int y = text(QStringLiteral("   →  "), kDarkAmber, x);
            text(l->dbValue, kDarkAmber, y, true);
            break;
        }
        case K::removed:
            band(kRemoved);
            text(l->text, kRemoved, r.left(), false, true);
            break;
        case K::heading:
            text(l->text, kAdded, r.left(), true);
            break;
        case K::added:
            band(kAdded);
            text(l->text, kAdded, r.left());
            break;
        default:
            text(l->text, ink, r.left());
        }
        p->restore();
    }

  private:
    const ExportGlossaryModel* _model;
};

// Plain text by default, as many of these labels carry glossary names, language names or error
// messages whose characters must not be read as markup. The style sheet is applied just when one
// is given.
QLabel* label(const QString& text, QWidget* parent, bool bold = false, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

} // namespace

// --- the view ----------------------------------------------------------------------------------

LexExportView::LexExportView(LexFile file, LexDiff diff, QSet<QString> targets, QString langName, QWidget* parent)
    : QWidget(parent), _file(std::move(file)), _diff(std::move(diff)), _targets(std::move(targets)), _langName(std::move(langName)) {
    setObjectName(QStringLiteral("lexExportView"));
    // The Korean title is composed from the file's Korean name; for other interface languages the
    // English name is put into a translated pattern.
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("lexExportHeader"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    // The fill has to be enabled on the widget, because a plain child QWidget does not paint its
    // window colour by itself.
    hp.setColor(QPalette::Window, hp.color(QPalette::AlternateBase));
    header->setPalette(hp);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(16, 12, 16, 10);
    QLabel* title = label(ko ? _file.nameKo + QStringLiteral(" — 내보내기")
                             : L10nService::instance().tF(QStringLiteral("{0} — Export"), {_file.nameEn}),
                          header, true);
    title->setObjectName(QStringLiteral("lexExportTitle"));
    QFont tf = title->font();
    scaleFontSize(tf, tf, 1.25);
    title->setFont(tf);
    hv->addWidget(title);
    hv->addWidget(label(lexPairF(QStringLiteral("왼쪽(외장 DB)의 변경이 오른쪽(현재 전문 용어 · {0})에 들어갑니다. 반영 전 백업합니다(되돌리기 가능)."),
                                 QStringLiteral("Changes on the left (external DB) go into the right (current glossary · {0}). A backup is made first (undo available)."),
                                 {_langName}),
                        header));
    v->addWidget(header);

    // The page order is fixed by the `addWidget` calls below: 0 panes, 1 no target, 2 done.
    // `_rebuild` switches by these numbers.
    _body = new QStackedWidget(this);
    v->addWidget(_body, 1);

    // 0: the two panes.
    _panes = new QWidget(_body);
    // The direction is provisional; `_rebuild` sets it from `_sideBySide`.
    _panesLayout = new QBoxLayout(QBoxLayout::LeftToRight, _panes);
    _panesLayout->setContentsMargins(8, 8, 8, 8);
    auto* leftBox = new QWidget(_panes);
    auto* lv = new QVBoxLayout(leftBox);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(label(lexPair(QStringLiteral("외장 DB 의 변경"), QStringLiteral("Changes from the DB")), leftBox, true));
    _left = new QListView(leftBox);
    _left->setObjectName(QStringLiteral("lexExportChanges"));
    _left->setMouseTracking(true);
    _left->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _leftModel = new ExportChangesModel(_left);
    _left->setModel(_leftModel);
    _left->setItemDelegate(new ChangesDelegate(_leftModel, _left));
    // A changed, added or removed line leads the right pane to its term, with a flag for added
    // lines because they are placed after the existing ones. A toggle row opens or closes its
    // app-only terms. Headings, sections and app-only terms do not react.
    connect(_left, &QListView::clicked, this, [this](const QModelIndex& i) {
        const auto* it = _leftModel->item(i.row());
        if (!it) return;
        if (it->kind == ExportChangesModel::Kind::line) gotoTerm(it->glossary, it->line.term, it->lineKind == 0);
        else if (it->kind == ExportChangesModel::Kind::toggle) toggleAppOnly(it->glossary);
    });
    lv->addWidget(_left, 1);
    _panesLayout->addWidget(leftBox, 1);
    _between = new QLabel(_panes);
    _between->setObjectName(QStringLiteral("lexExportBetween"));
    _between->setAlignment(Qt::AlignCenter);
    _between->setStyleSheet(QStringLiteral("QLabel { color: #607D8B; font-size: 18px; border-left: 1px solid #CFD8DC;"
                                           " border-right: 1px solid #CFD8DC; padding: 0 6px; }"));
    _panesLayout->addWidget(_between);
    auto* rightBox = new QWidget(_panes);
    auto* rv = new QVBoxLayout(rightBox);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(label(lexPairF(QStringLiteral("현재 전문 용어 · {0}"), QStringLiteral("Current glossary · {0}"), {_langName}), rightBox, true));
    // The chips and the name label below exclude each other: `_rebuildChips` shows the chips for
    // two or more glossaries and the plain name otherwise.
    _chips = new QWidget(rightBox);
    _chips->setObjectName(QStringLiteral("lexExportChips"));
    new QHBoxLayout(_chips);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(_chips);
    _selName = label(QString(), rightBox, false, QStringLiteral("color: #757575; font-size: 11px;"));
    _selName->setObjectName(QStringLiteral("lexExportSelName"));
    rv->addWidget(_selName);
    _emptyRight = label(lexPair(QStringLiteral("(비어 있음)"), QStringLiteral("(empty)")), rightBox, false, QStringLiteral("color: #757575;"));
    _emptyRight->setObjectName(QStringLiteral("lexExportEmptyGlossary"));
    rv->addWidget(_emptyRight);
    _right = new QListView(rightBox);
    _right->setObjectName(QStringLiteral("lexExportGlossary"));
    // Lets the view measure one row and use the result for the rest, which matters for glossaries
    // with many lines.
    _right->setUniformItemSizes(true);
    _right->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _right->setSelectionMode(QAbstractItemView::NoSelection);
    _rightModel = new ExportGlossaryModel(_right);
    _right->setModel(_rightModel);
    _right->setItemDelegate(new GlossaryDelegate(_rightModel, _right));
    rv->addWidget(_right, 1);
    _panesLayout->addWidget(rightBox, 1);
    _body->addWidget(_panes);

    // 1: no target glossary.
    auto* empty = label(lexPairF(QStringLiteral("이 DB 에는 {0} 용어집이 없습니다 — 한국어 UI 에서 반영하세요"),
                                 QStringLiteral("This DB has no {0} glossary — apply from the Korean UI"), {_langName}),
                        _body);
    empty->setObjectName(QStringLiteral("lexExportNoTargets"));
    empty->setAlignment(Qt::AlignCenter);
    _body->addWidget(empty);

    // 2: done.
    auto* doneBox = new QWidget(_body);
    auto* dv = new QVBoxLayout(doneBox);
    dv->addStretch(1);
    auto* check = label(QStringLiteral("✔"), doneBox, false, QStringLiteral("color: #2E7D32; font-size: 40px;"));
    check->setAlignment(Qt::AlignCenter);
    dv->addWidget(check);
    _doneText = label(QString(), doneBox, true);
    _doneText->setObjectName(QStringLiteral("lexExportDoneText"));
    _doneText->setAlignment(Qt::AlignCenter);
    dv->addWidget(_doneText);
    // The undo itself lives elsewhere; this page just says where to find it.
    auto* undo = label(lexPair(QStringLiteral("되돌리기는 [업데이트] 카드의 되돌리기에서 할 수 있습니다."), QStringLiteral("Undo is available from the Update card.")), doneBox);
    undo->setAlignment(Qt::AlignCenter);
    dv->addWidget(undo);
    dv->addStretch(1);
    _body->addWidget(doneBox);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    v->addWidget(rule);
    _buttons = new QWidget(this);
    _buttons->setObjectName(QStringLiteral("lexExportButtons"));
    new QHBoxLayout(_buttons);
    v->addWidget(_buttons);

    // Holds indexes into `_diff.glossaries`, so that list must not be reordered while the view
    // lives. Glossaries with neither a change nor app-only lines are left out. With A unchanged, B
    // app-only and C changed, `_groups` becomes 1, 2 and the loop below selects C, the first one
    // with a change.
    for (int i = 0; i < int(_diff.glossaries.size()); ++i)
        if (_diff.glossaries[i].hasChange() || !_diff.glossaries[i].appOnly.isEmpty()) _groups << i;
    for (int i : std::as_const(_groups))
        if (_diff.glossaries[i].hasChange()) {
            select(_diff.glossaries[i].name, false);
            break;
        }
    // If there are just app-only lines, the first group is shown. Rebuilding is suppressed in both
    // calls because the one below covers everything.
    if (!_sel && !_groups.isEmpty()) select(_diff.glossaries[_groups.first()].name, false);
    _rebuild();
}

LexExportView::~LexExportView() = default;

// Shows the view in an overlay and completes when the overlay delivers its result. QCoro tasks
// start running at once, so the overlay is up before the caller gets the task back. The arguments
// come by value and are moved into the view before the first suspension.
QCoro::Task<> LexExportView::open(QWidget* from, LexFile file, LexDiff diff, QSet<QString> targets, QString langName) {
    auto* view = new LexExportView(std::move(file), std::move(diff), std::move(targets), std::move(langName));
    auto* overlay = new MarginOverlay(SnackBarHost::surfaceFor(from), view, 0.03, 0.04);
    // Leaves the closing to the view's own buttons, of which Cancel is disabled while an apply is
    // running.
    overlay->setDismissible(false);
    auto done = overlay->result();
    co_await std::move(done);
}

// The number of lines an apply would touch. App-only lines are not counted, so a diff made up of
// those alone gives 0 and cannot be applied.
int LexExportView::n() const {
    return _diff.added() + _diff.changed() + _diff.removed();
}

// Null when nothing is selected or the diff has no glossary of that name; callers have to test for
// it.
const LexGlossDiff* LexExportView::selectedDiff() const {
    return _sel ? _diff.find(*_sel) : nullptr;
}

QStringList LexExportView::groupNames() const {
    QStringList out;
    for (int i : _groups) out << _diff.glossaries[i].name;
    return out;
}

// Makes a glossary the current one and prepares its right-hand rows on first use. Pass false for
// `rebuild` when the caller refreshes the panes itself.
void LexExportView::select(const QString& name, bool rebuild) {
    _sel = name;
    // Each glossary's lines are split and marked once per view; switching back costs nothing.
    auto it = _prepared.find(name);
    if (it == _prepared.end()) {
        Prepared p;
        const QString text = appSettings().domainGlossaryContent(name);
        // Splitting an empty text would still give one empty line; skipping it leaves no rows, so
        // the "(empty)" label appears.
        if (!text.isEmpty()) p.lines = text.split(QLatin1Char('\n'));
        QHash<QString, LexLine> changedOf;
        QSet<QString> removedTerms;
        const LexGlossDiff* g = _diff.find(name);
        if (g) {
            // Indexed by term first, so that marking needs one lookup per line instead of a search
            // through the diff for each.
            for (const LexLine& l : g->changed) changedOf.insert(l.term, l);
            for (const LexLine& l : g->removed) removedTerms.insert(l.term);
        }
        p.rows.reserve(p.lines.size() + (g ? g->added.size() + 1 : 0));
        for (int i = 0; i < p.lines.size(); ++i) {
            RightLine r;
            r.text = p.lines[i];
            r.term = termOf(r.text);
            if (!r.term.isEmpty()) {
                if (!p.lineOf.contains(r.term)) p.lineOf.insert(r.term, i);
                // Changed is tested before removed; a term found in both sets is shown as changed.
                if (const auto c = changedOf.constFind(r.term); c != changedOf.constEnd()) {
                    r.kind = RightLine::changed;
                    r.dbValue = c->dbValue;
                } else if (removedTerms.contains(r.term)) {
                    r.kind = RightLine::removed;
                }
            }
            p.rows << r;
        }
        // Added terms come after all existing lines, behind one heading row. `rightRowOf` computes
        // positions from exactly this order, so a further row in between would shift its results.
        if (g && !g->added.isEmpty()) {
            RightLine h;
            h.kind = RightLine::heading;
            h.text = lexPairF(QStringLiteral("추가될 줄 {0}"), QStringLiteral("Lines to be added: {0}"), {g->added.size()});
            p.rows << h;
            for (const LexLine& l : g->added) {
                RightLine r;
                r.kind = RightLine::added;
                r.term = l.term;
                r.text = QStringLiteral("+ ") + l.term + QLatin1Char('=') + l.dbValue;
                p.rows << r;
            }
        }
        it = _prepared.insert(name, p);
    }
    // Kept apart from the cache entry for `rightRowOf`, which looks things up for the current
    // selection. Qt's containers share their data, so the assignment does not copy the elements.
    _lines = it->lines;
    _lineOf = it->lineOf;
    if (rebuild) _rebuild();
}

// Finds the row of a term in the selected glossary, or -1. Existing terms come from the line
// index. An added one lies after the lines and the heading: with 10 lines, the third added term
// (index 2) is at 10 + 1 + 2 = 13, counted from 0.
int LexExportView::rightRowOf(const QString& term, bool added) const {
    if (!added) return _lineOf.value(term, -1);
    const LexGlossDiff* g = selectedDiff();
    if (!g) return -1;
    for (int i = 0; i < g->added.size(); ++i)
        if (g->added[i].term == term) return int(_lines.size()) + 1 + i;
    return -1;
}

// Highlights a term on the right, switching glossary if needed, and scrolls to it. The highlight
// is removed again after `kFocusMs`. `added` has to be right, since it chooses between the line
// index and the appended rows.
void LexExportView::gotoTerm(const QString& glossary, const QString& term, bool added) {
    // Must be set before the rebuild below, which copies it into the model.
    _focus = term;
    if (_sel != glossary) {
        select(glossary, false);
        // Only the right pane and its chips show the selection; the left list stays as it is.
        _rebuildChips();
        _rebuildRight();
    } else {
        // Same glossary, same rows: repainting is enough and keeps the scroll position from which
        // the animation starts.
        _rightModel->focus = _focus;
        _right->viewport()->update();
    }
    QPointer<LexExportView> self(this);
    // Scrolled after the next frame, once the pane holds the selected glossary's rows.
    QTimer::singleShot(0, this, [self, term, added] {
        // Both timers check that the view still exists and is visible, as it may have been closed
        // in the meantime.
        if (!self || !self->isVisible()) return;
        const int row = self->rightRowOf(term, added);
        QScrollBar* bar = self->_right->verticalScrollBar();
        if (row < 0 || !bar) return;
        // Puts the row a third of the way down, so that lines before it stay in view: in a
        // viewport 300 px high its top lands at 100. The clamp covers rows near either end, where
        // the bar cannot go that far.
        const int target = std::clamp(row * kRowHeight - self->_right->viewport()->height() / 3, 0, bar->maximum());
        // Two animations would pull the same bar to different places, so the earlier one ends
        // first. Being started with DeleteWhenStopped, it also deletes itself at that point.
        if (self->_scrollAnim) self->_scrollAnim->stop();
        auto* anim = new QPropertyAnimation(bar, "value", self);
        anim->setDuration(350);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(bar->value());
        anim->setEndValue(target);
        self->_scrollAnim = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
    QTimer::singleShot(kFocusMs, this, [self, term] {
        // A later jump to another term has replaced `_focus` by then; its highlight must not be
        // cleared by the earlier timer.
        if (!self || !self->isVisible() || self->_focus != term) return;
        self->_focus.reset();
        self->_rightModel->focus.reset();
        self->_right->viewport()->update();
    });
}

// Remembers open groups by glossary name, so they stay open when the left list is built anew. The
// right pane does not depend on this state and is left alone.
void LexExportView::toggleAppOnly(const QString& glossary) {
    if (_openAppOnly.contains(glossary)) _openAppOnly.remove(glossary);
    else _openAppOnly.insert(glossary);
    _rebuildLeft();
}

// Runs the export once. The first test refuses a second start, a diff without changes and a
// database with no target for this language, so it holds even when called other than through the
// button.
QCoro::Task<> LexExportView::apply() {
    if (_applying || _targets.isEmpty() || n() <= 0) co_return;
    // The view can be destroyed while the coroutine is suspended. The guard lives in the
    // coroutine's frame and is checked before the first member access after the wait.
    QPointer<LexExportView> self(this);
    _applying = true;
    _error.reset();
    // The result page reports these figures, taken before the wait. `_appliedSel` likewise keeps
    // the selection at the start, as another glossary can be selected meanwhile.
    _nAdded = _diff.added();
    _nChanged = _diff.changed();
    _nRemoved = _diff.removed();
    _appliedSel = _sel;
    // Redraws with `_applying` set, which disables both buttons, and removes an earlier error from
    // the row.
    _rebuild();
    std::optional<QString> failure;
    try {
        auto run = LexiconDb::instance().apply(_file, _diff, _targets);
        co_await std::move(run);
    } catch (const std::exception& e) {
        // Just recorded here; the interface is touched after the check on `self` below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    // Cleared on success and failure alike. After a failure the buttons come back to life, so
    // applying can be tried again.
    _applying = false;
    if (failure)
        _error = lexPairF(QStringLiteral("반영 실패(용어집은 그대로): {0}"), QStringLiteral("Apply failed (glossaries untouched): {0}"), {*failure});
    else _done = true;
    _rebuild();
}

// Opens the glossary that was selected when the apply began, or the current one if there was none.
void LexExportView::openGlossary() {
    const std::optional<QString> name = _appliedSel ? _appliedSel : _sel;
    QWidget* surface = SnackBarHost::surfaceFor(this);
    // The dialog's close callback needs the overlay, but the overlay is built around the finished
    // dialog. The heap-held pointer joins the two: it starts out null, is filled once the overlay
    // exists, and is freed when the overlay is destroyed.
    auto* holder = new QPointer<ModalOverlay>();
    auto* dialog = new DomainGlossaryDialog(name, [holder] {
        if (*holder) (*holder)->finish();
    });
    auto* overlay = new MarginOverlay(surface, dialog, 0.04, 0.04);
    *holder = overlay;
    connect(overlay, &QObject::destroyed, [holder] { delete holder; });
}

// If no enclosing overlay takes the request, as when the view is embedded directly, it is hidden
// instead.
void LexExportView::_close() {
    if (!ModalOverlay::finishFrom(this, {})) hide();
}

// Rebuilds just when the width crosses `kWideFrom`; otherwise dragging the window edge would
// refill the lists with each event.
void LexExportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool side = width() >= kWideFrom;
    if (side != _sideBySide) {
        _sideBySide = side;
        _rebuild();
    }
}

// Brings the whole view in line with its state. The done page wins over the missing-target page,
// and the lists are filled just when the panes are shown. The buttons are renewed in each case,
// since they depend on the same flags.
void LexExportView::_rebuild() {
    _panesLayout->setDirection(_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _between->setText(_sideBySide ? QStringLiteral("→") : QStringLiteral("↓"));
    if (_done) {
        _doneText->setText(lexPairF(QStringLiteral("반영됨 — 추가 {0} · 바뀜 {1} · 지움 {2}"),
                                    QStringLiteral("Applied — added {0} · changed {1} · removed {2}"), {_nAdded, _nChanged, _nRemoved}));
        _body->setCurrentIndex(2);
    } else if (_targets.isEmpty()) {
        _body->setCurrentIndex(1);
    } else {
        _body->setCurrentIndex(0);
        _rebuildLeft();
        _rebuildChips();
        _rebuildRight();
    }
    _rebuildButtons();
}

// Flattens the diff into rows: per glossary a heading, then each non-empty section with its lines,
// then the app-only block. The right pane's selection plays no part here.
void LexExportView::_rebuildLeft() {
    using K = ExportChangesModel::Kind;
    QList<ExportChangesModel::Item> items;
    for (int gi : std::as_const(_groups)) {
        const LexGlossDiff& g = _diff.glossaries[gi];
        ExportChangesModel::Item h;
        h.kind = K::heading;
        h.glossary = g.name;
        // With the English texts, a glossary not yet present in the app reads "Names  (new)  —
        // Add 2 · Changed 1 · Removed 0". Counts of 0 are listed here, although their sections are
        // left out below.
        h.text = g.name + (g.exists ? QString() : lexPair(QStringLiteral("  (새로 만듦)"), QStringLiteral("  (new)"))) + QStringLiteral("  —  ") +
                 lexPair(QStringLiteral("추가"), QStringLiteral("Add")) + QLatin1Char(' ') + QString::number(g.added.size()) + QStringLiteral(" · ") +
                 lexPair(QStringLiteral("바뀜"), QStringLiteral("Changed")) + QLatin1Char(' ') + QString::number(g.changed.size()) + QStringLiteral(" · ") +
                 lexPair(QStringLiteral("지움"), QStringLiteral("Removed")) + QLatin1Char(' ') + QString::number(g.removed.size());
        items << h;
        // The position in this array becomes `lineKind`, so the order must remain added, changed,
        // removed.
        const QList<LexLine>* kinds[] = {&g.added, &g.changed, &g.removed};
        for (int k = 0; k < 3; ++k) {
            if (kinds[k]->isEmpty()) continue;
            ExportChangesModel::Item s;
            s.kind = K::section;
            s.glossary = g.name;
            s.lineKind = k;
            s.count = int(kinds[k]->size());
            items << s;
            for (const LexLine& l : *kinds[k]) {
                ExportChangesModel::Item li;
                li.kind = K::line;
                li.glossary = g.name;
                li.lineKind = k;
                li.line = l;
                items << li;
            }
        }
        // The app-only block always has its section and toggle row; the terms themselves follow
        // just while it is open, which keeps the list short by default.
        if (!g.appOnly.isEmpty()) {
            ExportChangesModel::Item s;
            s.kind = K::section;
            s.glossary = g.name;
            s.lineKind = 3;
            s.count = int(g.appOnly.size());
            items << s;
            const bool open = _openAppOnly.contains(g.name);
            ExportChangesModel::Item t;
            t.kind = K::toggle;
            t.glossary = g.name;
            t.open = open;
            t.text = (open ? QStringLiteral("▾") : QStringLiteral("▸")) +
                     lexPairF(QStringLiteral(" 앱에만 있음 {0}줄 — 그대로 둠"), QStringLiteral(" App-only {0} lines — kept"), {g.appOnly.size()});
            items << t;
            if (open)
                for (const QString& term : g.appOnly) {
                    ExportChangesModel::Item a;
                    a.kind = K::appOnly;
                    a.glossary = g.name;
                    a.text = term;
                    items << a;
                }
        }
    }
    _leftModel->setItems(std::move(items));
}

// Offers a chip for each glossary with changes, plus the selected one even if it has none, so that
// the current choice remains visible. Glossaries with just app-only lines are otherwise left out.
void LexExportView::_rebuildChips() {
    QLayout* l = _chips->layout();
    lexClearLayout(l);
    QStringList shown;
    for (int gi : std::as_const(_groups)) {
        const LexGlossDiff& g = _diff.glossaries[gi];
        if (g.hasChange() || g.name == _sel) shown << g.name;
    }
    // A single chip would offer no choice, so the name is shown as text instead.
    const bool chips = shown.size() >= 2;
    _chips->setVisible(chips);
    _selName->setVisible(!chips);
    _selName->setText(_sel.value_or(QString()));
    if (!chips) return;
    for (const QString& name : shown) {
        auto* b = new QPushButton(name, _chips);
        b->setObjectName(QStringLiteral("lexExportChip"));
        b->setCheckable(true);
        b->setChecked(name == _sel);
        b->setStyleSheet(chipStyleSheet(_chips->palette()));
        // The name is captured by value because `shown` ends with this function. Selecting
        // rebuilds the panes and thereby replaces the chips too.
        connect(b, &QPushButton::clicked, this, [this, name] { select(name); });
        l->addWidget(b);
    }
    static_cast<QHBoxLayout*>(l)->addStretch(1);
}

// Loads the cached rows of the selection into the model. The rows must have been prepared by
// `select`; a name missing from the cache gives an empty list and shows the "(empty)" label.
void LexExportView::_rebuildRight() {
    QList<RightLine> rows;
    if (_sel) rows = _prepared.value(*_sel).rows;
    const bool empty = rows.isEmpty();
    _emptyRight->setVisible(empty);
    _right->setVisible(!empty);
    // Read before `setLines`, since the model reset may move the bar.
    const int keep = _right->verticalScrollBar()->value();
    // A dynamic property on the model records whose rows it holds. Comparing it with the selection
    // tells a refresh of the same glossary, which keeps its scroll position, from a switch to
    // another.
    const bool sameGlossary = _rightModel->property("glossary").toString() == _sel.value_or(QString());
    _rightModel->focus = _focus;
    _rightModel->setLines(std::move(rows));
    _rightModel->setProperty("glossary", _sel.value_or(QString()));
    // A highlight alone must not jump the pane back to its top.
    if (sameGlossary) _right->verticalScrollBar()->setValue(keep);
}

// Rebuilds the button row from the current flags. After a successful apply it offers viewing and
// closing; otherwise an error text or plain space comes first, followed by Cancel and Apply.
void LexExportView::_rebuildButtons() {
    QLayout* l = _buttons->layout();
    lexClearLayout(l);
    auto* row = static_cast<QHBoxLayout*>(l);
    if (_done) {
        row->addStretch(1);
        auto* view = new QPushButton(lexPair(QStringLiteral("용어집 보기"), QStringLiteral("View glossary")), _buttons);
        view->setObjectName(QStringLiteral("lexExportViewGlossary"));
        connect(view, &QPushButton::clicked, this, &LexExportView::openGlossary);
        row->addWidget(view);
        auto* close = new QPushButton(lexPair(QStringLiteral("닫기"), QStringLiteral("Close")), _buttons);
        close->setObjectName(QStringLiteral("lexExportClose"));
        connect(close, &QPushButton::clicked, this, &LexExportView::_close);
        row->addWidget(close);
        return;
    }
    if (_error) {
        auto* e = label(*_error, _buttons, false, QStringLiteral("color: #C62828;"));
        e->setObjectName(QStringLiteral("lexExportError"));
        // Takes the place of the stretch, so a long message wraps in the free width and the
        // buttons stay at the right.
        row->addWidget(e, 1);
    } else {
        row->addStretch(1);
    }
    auto* cancel = new QPushButton(lexPair(QStringLiteral("취소"), QStringLiteral("Cancel")), _buttons);
    cancel->setObjectName(QStringLiteral("lexExportCancel"));
    cancel->setEnabled(!_applying);
    connect(cancel, &QPushButton::clicked, this, &LexExportView::_close);
    row->addWidget(cancel);
    auto* applyButton = new QPushButton(_applying ? QStringLiteral("…") : lexPairF(QStringLiteral("반영 ({0}건)"), QStringLiteral("Apply ({0})"), {n()}), _buttons);
    applyButton->setObjectName(QStringLiteral("lexExportApply"));
    // Repeats the conditions at the start of `apply`, so that the button looks disabled exactly
    // when a click would do nothing. Keep the two in step.
    applyButton->setEnabled(!_applying && !_targets.isEmpty() && n() > 0);
    applyButton->setStyleSheet(QStringLiteral("QPushButton { background: #1F5E52; color: white; padding: 4px 14px; border-radius: 4px; }"
                                        "QPushButton:disabled { background: #9AA8AE; }"));
    // The task object is dropped at once; a QCoro coroutine carries on without it. Failures are
    // handled inside `apply`, as nobody awaits the result here.
    connect(applyButton, &QPushButton::clicked, this, [this] {
        auto task = apply();
        (void)task;
    });
    row->addWidget(applyButton);
}

} // namespace zelvora
