// The review panel under the editor's panes after a proofreading: the word diff of the text
// before and after it in two linked columns, its height dragged, maximised or closed.

#include "services/agenda/word_diff.h"
#include "services/settings/l10n_service.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_scroll_link.h"
#include "ui/agenda/diff_line.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace zelvora {

namespace {

// The panel's header: a vertical drag reports its distance from the press.
class ReviewHeaderStrip : public QFrame {
  public:
    // Runs at the start of a drag, before any dragged call, so the receiver can note the height
    // that later distances are measured from.
    std::function<void()> pressed;
    std::function<void(int)> dragged;

    explicit ReviewHeaderStrip(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("agendaRecHeader"));
        setCursor(Qt::SizeVerCursor);
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#agendaRecHeader { background: #E3F2FD; }"));
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are needed because the strip moves as the panel is resized; a local
        // position would shift with it and distort the distance.
        _pressY = e->globalPosition().y();
        if (pressed) pressed();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The distance is the total since the press, not since the last move, so receivers must
        // add it to their starting value and not accumulate it. Moves without a press are ignored.
        if (_pressY && dragged) dragged(int(e->globalPosition().y() - *_pressY));
    }
    void mouseReleaseEvent(QMouseEvent*) override { _pressY.reset(); }

  private:
    // Holds a value only between press and release.
    std::optional<double> _pressY;
};

// Wraps the line in a vertically scrolling, tinted column. The line is reparented to the inner
// widget, which the scroll area owns, so the caller has nothing to delete.
QScrollArea* reviewColumn(const char* name, const char* tint, QWidget* line, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    // The inner widget follows the viewport's width; with the horizontal bar off, wider content
    // could not be reached.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(area);
    inner->setObjectName(QString::fromLatin1(name) + QStringLiteral("Inner"));
    inner->setAttribute(Qt::WA_StyledBackground, true);
    // For "agendaRecBefore" this gives "#agendaRecBeforeInner { background: #FDECEA; }", which
    // tints the inner widget alone.
    inner->setStyleSheet(QStringLiteral("#%1Inner { background: %2; }").arg(QString::fromLatin1(name), QString::fromLatin1(tint)));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(6, 6, 6, 6);
    line->setParent(inner);
    column->addWidget(line);
    // Takes up spare height so that a short text stays at the top.
    column->addStretch(1);
    area->setWidget(inner);
    return area;
}

} // namespace

double AgendaEditorScreen::recPanelHeight() const {
    const double h = height();
    // The limits are fractions of the screen's current height and are applied on every read, so a
    // height stored before the window shrank still comes out within range. Without a stored height
    // the default fraction is used.
    return std::clamp(_recHeight.value_or(kRecDefault * h), kRecMin * h, kRecMax * h);
}

bool AgendaEditorScreen::recMaximised() const {
    return recPanelHeight() >= kRecMaximisedFrom * height();
}

// The texts and kind are stored first because _showRec builds the panel from them. A height the
// user dragged earlier is kept, so a review that replaces an open one appears at the same size.
void AgendaEditorScreen::showReview(const QString& before, const QString& after, const QString& kind) {
    _recBefore = before;
    _recAfter = after;
    _recKind = kind;
    _showRec();
}

void AgendaEditorScreen::closeReview() {
    _recBefore.reset();
    _recAfter.reset();
    // Forgetting the height makes the next review open at the default fraction.
    _recHeight.reset();
    _showRec();
}

// Passing no value returns to the default height. The shown panel is resized in place, not
// rebuilt, so the header being dragged survives its own drag.
void AgendaEditorScreen::_setRecHeight(std::optional<double> value) {
    const double h = height();
    _recHeight = value ? std::optional<double>(std::clamp(*value, kRecMin * h, kRecMax * h)) : std::nullopt;
    if (_recShown) _recShown->setFixedHeight(int(recPanelHeight()));
    _styleRecMaximise();
}

void AgendaEditorScreen::_styleRecMaximise() {
    if (!_recShown) return;
    if (auto* b = _recShown->findChild<QToolButton*>(QStringLiteral("agendaRecMaximise")))
        b->setText(recMaximised() ? QStringLiteral("⤡") : QStringLiteral("⤢"));
}

void AgendaEditorScreen::_showRec() {
    if (_recShown) {
        // The close button's click handler leads here, so the panel may still be handling an event
        // and cannot be deleted at once. It is hidden and stripped of its name meanwhile, so a
        // lookup by name does not find the outgoing panel.
        _recShown->hide();
        _recShown->setObjectName(QString());
        _recShown->deleteLater();
        _recShown = nullptr;
    }
    // With either text missing the old panel has been removed and nothing replaces it; this is how
    // closeReview closes the panel. Empty but present texts still open one.
    if (!_recBefore || !_recAfter || !_recSlot) return;
    _recShown = _recPanel();
    _recSlot->addWidget(_recShown);
    _recShown->setFixedHeight(int(recPanelHeight()));
    // Needed here because a new panel's maximise button has no text until this sets it.
    _styleRecMaximise();
}

void AgendaEditorScreen::_wireRecSync(QAbstractScrollArea* before, QAbstractScrollArea* after, QObject* owner) {
    // Each panel brings its own two columns; the link lives with them.
    new AgendaScrollLink(before, after, {}, owner);
}

QWidget* AgendaEditorScreen::_recPanel() {
    const L10nService& l = l10n();
    const WordDiff diff = WordDiff::compute(_recBefore.value_or(QString()), _recAfter.value_or(QString()));
    auto* panel = new QFrame(_content);
    panel->setObjectName(QStringLiteral("agendaRecPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ReviewHeaderStrip(panel);
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(8, 4, 4, 4);
    top->addWidget(new QLabel(QStringLiteral("⠿"), header));
    top->addWidget(new QLabel(QStringLiteral("☑"), header));
    auto* title = new QLabel(l.t(QStringLiteral("hcRecAnalysis"), {{QStringLiteral("kind"), _recKind}}), header);
    title->setObjectName(QStringLiteral("agendaRecTitle"));
    title->setStyleSheet(QStringLiteral("color: #1565C0; font-weight: bold;"));
    top->addWidget(title, 1);
    auto* maximise = new QToolButton(header);
    maximise->setObjectName(QStringLiteral("agendaRecMaximise"));
    maximise->setAutoRaise(true);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("agendaRecClose"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("×"));
    top->addWidget(maximise);
    top->addWidget(close);
    column->addWidget(header);

    // Shared by the two callbacks below, which outlive this function.
    auto startHeight = std::make_shared<double>(0);
    header->pressed = [this, startHeight] { *startHeight = recPanelHeight(); };
    // Dragging up gives a negative distance and makes the panel taller: from a start of 300,
    // moving up 40 gives 300 - (-40) = 340, which _setRecHeight then clamps.
    header->dragged = [this, startHeight](int dy) { _setRecHeight(*startHeight - dy); };
    connect(maximise, &QToolButton::clicked, this, [this] {
        // A maximised panel goes back to the default height, not to the one it had before it was
        // maximised.
        if (recMaximised()) _setRecHeight(std::nullopt);
        else _setRecHeight(kRecMax * height());
    });
    connect(close, &QToolButton::clicked, this, [this] { closeReview(); });

    auto* caption = new QLabel(l.tr(QStringLiteral("readerColumnNotes")) + QStringLiteral("  (") +
                                   l.tr(QStringLiteral("diBeforeChange")) + QStringLiteral(" | ") +
                                   l.tr(QStringLiteral("diAfterChange")) + QStringLiteral(")"),
                               panel);
    caption->setObjectName(QStringLiteral("agendaRecCaption"));
    caption->setContentsMargins(8, 2, 8, 2);
    column->addWidget(caption);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    auto* left = reviewColumn("agendaRecBefore", "#FDECEA",
                              new DiffLine(l.tr(QStringLiteral("diBeforeChange")), diff.before, true, 12.5), panel);
    auto* right = reviewColumn("agendaRecAfter", "#E8F1FB",
                               new DiffLine(l.tr(QStringLiteral("diAfterChange")), diff.after, false, 12.5), panel);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::VLine);
    columns->addWidget(left, 1);
    columns->addWidget(divider);
    columns->addWidget(right, 1);
    // The columns take all height left under the header and caption, so resizing the panel changes
    // only them.
    column->addLayout(columns, 1);
    // The panel owns the scroll link, so replacing the panel also disposes of the link.
    _wireRecSync(left, right, panel);
    return panel;
}

} // namespace zelvora
