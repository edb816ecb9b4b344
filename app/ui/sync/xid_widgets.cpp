/*
 * Builds the labels, buttons, rows and dialog bodies of the cross-ID screens, and starts their
 * asynchronous actions. A dialog begins with xidDialog, which hands back its column; choices,
 * scrollers and a button row are then placed in it. Choices and row buttons carry a result and end
 * the dialog through ModalOverlay::finishFrom, using the content widget as the handle. Actions
 * take another path: xidAct starts a coroutine that outlives the call and reports failure by
 * itself.
 */
#include "ui/sync/xid_widgets.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/sync/xid_icons.h"
#include "ui/settings/sync_prompts.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Sets size, weight and colour through font and palette, so each call replaces all three; a caller
// that wants another weight changes the font afterwards.
void xidPaint(QLabel* label, const QColor& colour, int px, bool bold) {
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// One line of plain text cut with "…" at its width: a rebuild makes two per partner, and
// fitting by lines would lay the text out again and again.
class XidLineLabel : public QLabel {
  public:
    XidLineLabel(const QString& text, QWidget* parent) : QLabel(parent), _full(text) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // Ignored keeps the text's length out of the layout's width. Otherwise a long name would
        // widen its row, and every cut would change the hint that the width came from.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // text() returns the cut text once _fit has run, so the whole text stays readable through
        // this property.
        setProperty("fullText", text);
        setText(text);
    }
    void setFullText(const QString& text) {
        _full = text;
        setProperty("fullText", text);
        _fit();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        _fit();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // xidPaint sets the font after construction, and a new font changes how much text fits
        // even when the width stays the same.
        if (event->type() == QEvent::FontChange) _fit();
    }

  private:
    // Cuts from `_full` and not from the shown text, so a label that grows gets its lost
    // characters back. The width is held at 1 or more for a label not yet laid out.
    void _fit() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(1, width()))); }

    QString _full;
};

// Both parameters are held by value in the coroutine frame: the action's captures must live across
// the suspension, and the QPointer turns null if the widget is destroyed meanwhile.
QCoro::Task<> xidActRun(QPointer<QWidget> from, std::function<QCoro::Task<>()> action) {
    try {
        // The action is called inside the try, so an exception thrown before its first suspension
        // is handled like a later one.
        auto running = action();
        co_await std::move(running);
    } catch (const std::exception& e) {
        if (from)
            SnackBarHost::showError(from, e);
        else
            debugLog("XID", QStringLiteral("action: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Returns as soon as the action first suspends. Dropping a QCoro task does not cancel it, so the
// action still runs to its end.
void xidAct(QWidget* from, std::function<QCoro::Task<>()> action) {
    auto running = xidActRun(QPointer<QWidget>(from), std::move(action));
    Q_UNUSED(running);
}

QString xidTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QLabel* xidText(const QString& text, const QColor& colour, int px, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    xidPaint(label, colour, px, false);
    return label;
}

QLabel* xidLine(const QString& text, const QColor& colour, int px, bool bold, QWidget* parent) {
    QLabel* label = new XidLineLabel(peerLine(text), parent);
    xidPaint(label, colour, px, bold);
    return label;
}

void xidSetLine(QLabel* label, const QString& text) {
    // XidLineLabel has no Q_OBJECT, hence dynamic_cast. It must go through setFullText, because a
    // plain setText would be undone by the next resize. A null label passes both tests and is
    // ignored.
    if (auto* line = dynamic_cast<XidLineLabel*>(label))
        line->setFullText(peerLine(text));
    else if (label)
        label->setText(text);
}

// xidText wraps and is never bold, so both are changed here after it has set the font.
QLabel* xidHeading(const QString& text, QWidget* parent) {
    QLabel* heading = xidText(text, palette::kBrand, 13, parent);
    heading->setWordWrap(false);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

QPushButton* xidTextButton(const QString& text, const QString& objectName, QWidget* parent, const QColor& colour) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // An invalid colour, the default argument, selects the brand colour.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 6px 10px; border: none; font-weight: 600; }")
                         .arg(palette::hex(colour.isValid() ? colour : palette::kBrand)));
    return b;
}

QPushButton* xidFilledButton(const QString& text, const QString& objectName, QWidget* parent, const QColor& colour) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; "
                                    "border: none; } QPushButton:disabled { background: %2; }")
                         .arg(palette::hex(colour.isValid() ? colour : palette::kBrand), palette::hex(palette::kGrey500)));
    return b;
}

// The button shows no text, so the tooltip also serves as its name for screen readers. The icon is
// left to the caller.
QToolButton* xidIconButton(const QString& objectName, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The content has no parent yet, so the caller must hand it to one. `column` is an output:
// whatever it pointed to before is overwritten.
QWidget* xidDialog(const QString& objectName, const QString& title, QVBoxLayout*& column, int minWidth, int maxWidth) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setMinimumWidth(minWidth);
    content->setMaximumWidth(maxWidth);
    column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        QLabel* heading = xidText(title, palette::kSheetInk, 17, content);
        heading->setObjectName(objectName + QStringLiteral("-title"));
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        column->addWidget(heading);
    }
    return content;
}

} // namespace zelvora

namespace zelvora {

void xidButtonRow(QWidget* content, QVBoxLayout* column, const QList<XidButton>& buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const XidButton& b : buttons) {
        QPushButton* button = b.filled ? xidFilledButton(b.text, b.objectName, content) : xidTextButton(b.text, b.objectName, content);
        // A copy for the lambda, since `b` refers into a list that may be gone when the button is
        // pressed.
        const QVariant result = b.result;
        // With `content` as context object the connection ends with the dialog, so the captured
        // pointer is not used after its destruction.
        QObject::connect(button, &QPushButton::clicked, content, [content, result] { ModalOverlay::finishFrom(content, result); });
        row->addWidget(button);
    }
    column->addLayout(row);
}

// Whether `hint` is empty decides between a compact row and a taller one with a larger icon and
// text.
QPushButton* xidChoice(QWidget* content, QWidget* parent, const QString& objectName, const QString& icon,
                       const QString& text, const QString& hint, const QVariant& result, int indent, bool bold) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    auto* line = new QHBoxLayout(b);
    // Each step of depth adds 18 pixels: indent 0 starts at 10, indent 2 at 46.
    line->setContentsMargins(10 + indent * 18, 6, 10, 6);
    line->setSpacing(14);
    auto* glyph = new QLabel(b);
    glyph->setPixmap(xidIcon(icon, palette::kGrey600, hint.isEmpty() ? 20 : 24));
    // Children must let the mouse through, or a press on the icon or hint would miss the button.
    // xidLine labels do this themselves.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* label = xidLine(text, palette::kSheetInk, hint.isEmpty() ? 14 : 15, bold, b);
    texts->addWidget(label);
    if (!hint.isEmpty()) {
        QLabel* small = xidText(hint, palette::kGrey600, 12, b);
        small->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(small);
    }
    line->addLayout(texts, 1);
    // A QPushButton takes its size hint from its own text and icon, not from the layout inside it,
    // so the height is given explicitly.
    b->setMinimumHeight(hint.isEmpty() ? 36 : 62);
    QObject::connect(b, &QPushButton::clicked, content, [content, result] { ModalOverlay::finishFrom(content, result); });
    return b;
}

// The scroll area takes ownership of `body`. Horizontal scrolling is off, so the body has to fit
// the width by wrapping or cutting.
QScrollArea* xidScroller(QWidget* body, int maxHeight, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    body->adjustSize();
    // With a limit of 300, a body of 120 asks for at least 120 and one of 500 gets exactly 300.
    // The height is read once here, so fill the body before the call.
    scroll->setMinimumHeight(std::min(maxHeight, body->sizeHint().height()));
    scroll->setMaximumHeight(maxHeight);
    return scroll;
}

} // namespace zelvora
