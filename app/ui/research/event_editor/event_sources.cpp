/*
 * Builds the editor's widgets for one list of sources and writes the user's changes straight into
 * that list. rsSrcBlock lays out a header, a row per source and an add button. Each change alters
 * the list or the shared state first and then calls rebuild, because the widgets read both only
 * while they are being built. The click handlers keep pointers to the list and the state, so both
 * must outlive the widgets. A new source comes from RsAddSourceDialog, which answers through its
 * finished signal while the editor keeps running.
 */
#include "ui/research/event_editor/event_sources.h"

#include "services/journeys/journey_source.h"
#include "services/journeys/journeys.h"
#include "services/research/board/source_links.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "util/js_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kSrcAccent = QColor::fromRgba(0xFF4A148C);
const QColor kSrcLinkBlue = QColor::fromRgba(0xFF1565C0);
const QColor kSrcDeleteRed = QColor::fromRgba(0xFFC62828);

// A source text that does something when tapped.
class SrcTapLabel : public QLabel {
  public:
    // An empty onTap gives an ordinary label: the cursor stays as it is and clicks do nothing.
    SrcTapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(parent), _onTap(std::move(onTap)) {
        // Sources are the user's own text: never read as rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // The release must land inside the label, so pressing and then dragging off it cancels the
        // tap.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
    }

  private:
    std::function<void()> _onTap;
};

// Looks the name up among the glyphs first and the lines second. A name in neither gives a null
// icon, which the delete button tests for to fall back on a text mark.
QIcon srcIcon(const QString& name, const QColor& color, int px) {
    for (IconFamily f : {IconFamily::glyph, IconFamily::line})
        if (IconPainter::knows(f, name)) return IconPainter::icon(f, name, color, px);
    return {};
}

QLabel* srcColoured(QLabel* label, const QColor& color, bool underline) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(underline);
    label->setFont(f);
    return label;
}

// Picks the first form that fits: a stored reference outside edit mode, then a journey source
// without a web address, then a tappable or plain label. Only this last form gets link chips. The
// row index goes into srcIndex whichever form is chosen, on the inner label when there are chips.
QWidget* srcContent(const RsSourcesCopy& copy, const QStringList& list, int i, QWidget* parent) {
    const QString& s = list.at(i);
    if (std::optional<nlohmann::ordered_json> ref = rsSrcRefOf(copy.event, s); ref && !copy.state.editMode) {
        auto* view = new RsSrcLink(s, std::move(*ref), copy.event.title, copy.event.id, parent);
        view->setProperty("srcIndex", i);
        return view;
    }
    const QString web = rsFirstWebAddress(s);
    // A web address wins: a line that holds one is not tried as a journey source.
    if (web.isEmpty() && isJourneySource(s)) {
        // The pointer turns null when the row is deleted, so the handler cannot hold a dangling
        // widget.
        QPointer<QWidget> context(parent);
        auto* label = new SrcTapLabel(
            s, [context, id = copy.event.id, s] { (void)openJourneyRef(context.data(), id, s); }, parent);
        label->setObjectName(QStringLiteral("rsSrcJourney"));
        label->setProperty("srcIndex", i);
        return srcColoured(label, kSrcLinkBlue, true);
    }
    // Stays empty for a line without an address, which leaves the label below untappable.
    std::function<void()> open;
    if (!web.isEmpty()) {
        QPointer<QWidget> context(parent);
        open = [context, web] { rsOpenLink(context.data(), web); };
    }
    auto* base = new SrcTapLabel(s, std::move(open), parent);
    base->setObjectName(web.isEmpty() ? QStringLiteral("rsSrcPlain") : QStringLiteral("rsSrcWeb"));
    base->setProperty("srcIndex", i);
    if (!web.isEmpty()) srcColoured(base, kSrcLinkBlue, false);
    // The matching takes the whole list and the working links, and this row reads its share by
    // index, so i has to be the position in that same list.
    const std::shared_ptr<const RsLinkMatch> match = rsMatchSourceLinks(list, copy.links);
    const QStringList mine = match->value(i);
    if (mine.isEmpty()) return base;
    auto* wrap = new QWidget(parent);
    wrap->setObjectName(QStringLiteral("rsSrcWithLinks"));
    auto* flow = new FlowLayout(wrap, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    // The label was made under parent; it moves into wrap so that it and its chips are laid out
    // and deleted together.
    base->setParent(wrap);
    flow->addWidget(base);
    for (const QString& link : mine) {
        QPointer<QWidget> context(wrap);
        flow->addWidget(rsLinkChip(link, [context, link] { rsOpenLink(context.data(), link); }, wrap));
    }
    return wrap;
}

QWidget* srcHeader(const RsSourcesCopy& copy, const QStringList& list, const QString& langLabel, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    icon->setPixmap(srcIcon(QStringLiteral("fact_check"), kSrcAccent, 16).pixmap(16, 16));
    row->addWidget(icon);
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("rsSrcHeader"));
    title->setTextFormat(Qt::PlainText);
    title->setText(L10nService::instance().t(QStringLiteral("rsSources"), {{QStringLiteral("a0"), list.size()}}) +
                   QStringLiteral("  ·  ") + langLabel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);
    auto* edit = new QToolButton(header);
    edit->setObjectName(QStringLiteral("rsSrcEdit"));
    edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool on = copy.state.editMode;
    edit->setIcon(srcIcon(on ? QStringLiteral("check") : QStringLiteral("edit"), kSrcAccent, 14));
    edit->setText(on ? rsKE(QStringLiteral("편집 끝"), QStringLiteral("Done")) : rsKE(QStringLiteral("편집"), QStringLiteral("Edit")));
    edit->setAutoRaise(true);
    // Captures a pointer to the state and a copy of rebuild, not the RsSourcesCopy itself, which
    // need not live longer than the call that builds the block. The flag flips before rebuild,
    // since the new header and rows read it.
    QObject::connect(edit, &QToolButton::clicked, edit, [state = &copy.state, rebuild = copy.rebuild] {
        state->editMode = !state->editMode;
        if (rebuild) rebuild();
    });
    row->addWidget(edit);
    return header;
}

QToolButton* srcAddChip(const RsSourcesCopy& copy, QStringList& list, QWidget* parent) {
    auto* add = new QToolButton(parent);
    add->setObjectName(QStringLiteral("rsSrcAdd"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setText(QStringLiteral("+ ") + rsKE(QStringLiteral("추가"), QStringLiteral("Add")));
    QColor frame = kSrcAccent;
    frame.setAlphaF(0.5);
    add->setStyleSheet(QStringLiteral("QToolButton#rsSrcAdd{color:%1;border:1px solid %2;border-radius:8px;"
                                      "padding:2px 8px;background:transparent;}")
                           .arg(kSrcAccent.name(QColor::HexArgb), frame.name(QColor::HexArgb)));
    QObject::connect(add, &QToolButton::clicked, add, [add, list = &list, state = &copy.state, rebuild = copy.rebuild] {
        state->addText.clear();
        // A child of the chip: an editor that rebuilds or closes meanwhile takes the dialog with it,
        // so the lists it writes into are still there when it answers.
        auto* dialog = new RsAddSourceDialog(state->addText, add);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Cancel, Escape and Add all end in finished, so the shared text is cleared in one place.
        // A text of only white space counts as no text and leaves the list untouched.
        QObject::connect(dialog, &QDialog::finished, add, [dialog, list, state, rebuild](int result) {
            const QString text = result == QDialog::Accepted ? jsTrimmed(dialog->field()->toPlainText()) : QString();
            state->addText.clear();
            if (text.isEmpty()) return;
            list->append(text);
            if (rebuild) rebuild();
        });
        // Returns at once; the answer arrives later in the finished handler above.
        dialog->open();
    });
    return add;
}

} // namespace

// The address runs up to the first white space or closing bracket, so one written inside brackets
// comes out without the closing one. jsSpaceClassMembers is spliced into the negated set and must
// therefore yield bare members, not a bracketed class. Without a match captured(0) is an empty
// string, which srcContent tests for.
QString rsFirstWebAddress(const QString& line) {
    static const QRegularExpression re(QStringLiteral("https?://[^") + jsSpaceClassMembers() +
                                       QStringLiteral(")\\]」』]+"));
    return re.match(line).captured(0);
}

QWidget* rsSrcBlock(const RsSourcesCopy& copy, QStringList& list, const QString& langLabel, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("rsSrcBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(srcHeader(copy, list, langLabel, block));
    for (int i = 0; i < list.size(); ++i) {
        auto* row = new QWidget(block);
        row->setObjectName(QStringLiteral("rsSrcRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* bullet = new QLabel(QStringLiteral("· "), row);
        line->addWidget(bullet, 0, Qt::AlignTop);
        line->addWidget(srcContent(copy, list, i, row), 1);
        if (copy.state.editMode) {
            auto* del = new QToolButton(row);
            del->setObjectName(QStringLiteral("rsSrcDelete"));
            del->setAutoRaise(true);
            const QIcon x = srcIcon(QStringLiteral("close"), kSrcDeleteRed, 14);
            if (x.isNull()) del->setText(QStringLiteral("✕"));
            else del->setIcon(x);
            // Removes by position, so of two equal sources only one goes. The old row stays alive
            // until its deferred deletion runs and may be clicked again; the bound check keeps
            // removeAt in range then.
            QObject::connect(del, &QToolButton::clicked, del, [list = &list, i, rebuild = copy.rebuild] {
                if (i < list->size()) list->removeAt(i);
                if (rebuild) rebuild();
            });
            line->addWidget(del, 0, Qt::AlignTop);
        }
        column->addWidget(row);
    }
    column->addWidget(srcAddChip(copy, list, block), 0, Qt::AlignLeft);
    return block;
}

// The text is held by reference: it fills the field at the start and then follows every edit, so
// the string must outlive the dialog.
RsAddSourceDialog::RsAddSourceDialog(QString& text, QWidget* parent) : QDialog(parent), _text(text) {
    setObjectName(QStringLiteral("rsAddSourceDialog"));
    setWindowTitle(rsKE(QStringLiteral("근거 자료 추가"), QStringLiteral("Add a source")));
    auto* column = new QVBoxLayout(this);
    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("rsSourceField"));
    _field->setFixedWidth(480);
    _field->setPlaceholderText(L10nService::instance().tr(QStringLiteral("rsSourceHint")));
    _field->setPlainText(_text);
    _field->setTabChangesFocus(true);
    _field->installEventFilter(this);
    column->addWidget(_field);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _cancel = new QPushButton(L10nService::instance().tr(QStringLiteral("commonCancel")), this);
    // An auto-default button becomes the default one while it has focus; switching that off leaves
    // the role to Add.
    _cancel->setAutoDefault(false);
    _cancel->setFlat(true);
    _add = new QPushButton(rsKE(QStringLiteral("넣기"), QStringLiteral("Add")), this);
    _add->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    column->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the initial setPlainText, which therefore does not trigger it; the explicit
    // _fit below sets the first height.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        _text = _field->toPlainText();
        _fit();
    });
    _fit();
    _field->setFocus();
}

bool RsAddSourceDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter submits, as the Add button does; Shift+Enter starts a new line.
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Enter is the one on the number pad. Returning true keeps the key from the field,
        // which would otherwise insert a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RsAddSourceDialog::_fit() {
    // From one line to four; longer texts scroll.
    const int lines = qBound(1, _field->document()->lineCount(), 4);
    const QFontMetrics fm(_field->font());
    const int frame = 2 * _field->frameWidth() + int(2 * _field->document()->documentMargin());
    // With a line spacing of 16, a frame width of 1 and a margin of 4, frame is 2 + 8 = 10: three
    // lines give 58 pixels, and nine are capped at four and give 74.
    _field->setFixedHeight(lines * fm.lineSpacing() + frame);
}

} // namespace zelvora
