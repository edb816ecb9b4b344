/*
 * Builds simple titled pages and puts them on a navigator's stack through coroutines that finish
 * when the navigator's push does. A plain page closes by trying its holders in turn: an enclosing
 * overlay, then the navigator if this page is on top, and last the backRequested signal. Both push
 * routes share the navigator lookup, the page theme and the e-ink filter, and both give an empty
 * QVariant when no navigator is found.
 */
#include "ui/common/plain_screen_page.h"

#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

PlainScreenPage::PlainScreenPage(const QString& titleKey, QWidget* parent) : QWidget(parent), _titleKey(titleKey) {
    setObjectName(QStringLiteral("plainScreen-") + titleKey);
    setProperty("page", true); // the theme's page colours, also inside the life wrapper
    // A QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    // Texts are looked up once, here, so a page already open keeps the language it was built in.
    auto& l10n = L10nService::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("plainScreenBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 12, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("plainScreenBack"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    back->setToolTip(l10n.tr(QStringLiteral("homePlainBack")));
    connect(back, &QToolButton::clicked, this, &PlainScreenPage::_back);
    row->addWidget(back);
    _title = new QLabel(l10n.tr(titleKey), bar);
    _title->setObjectName(QStringLiteral("plainScreenTitle"));
    QFont f = _title->font();
    f.setPixelSize(17);
    f.setBold(true);
    _title->setFont(f);
    row->addWidget(_title, 1);
    layout->addWidget(bar);

    auto* note = new QLabel(l10n.tr(QStringLiteral("homePlainNotYet")), this);
    note->setObjectName(QStringLiteral("plainScreenNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(note, 1);
}

QString PlainScreenPage::titleText() const {
    return _title->text();
}

void PlainScreenPage::_back() {
    // A true result ends it here, so one press does not close an overlay and pop a page as well.
    if (ModalOverlay::finishFrom(this, {})) return;
    // Only a page pushed on the stack pops; one inside the stack's home would pop another page.
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    // With another page above this one, pop() would take that one away, hence the check against
    // top().
    if (nav && page && page != nav->home() && nav->top() == page) {
        nav->pop();
        return;
    }
    Q_EMIT backRequested();
}

void PlainScreenPage::keyPressEvent(QKeyEvent* event) {
    // Esc with a modifier held is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlainScreenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page holds nothing that takes the keyboard: it takes it itself, so Esc reaches it.
    const QWidget* focused = QApplication::focusWidget();
    // Focus already on a child of the page stays where it is.
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

void PlainScreenPage::applyPageTheme(QWidget* page) {
    const AppTheme theme = mobileTheme();
    applyTheme(page, theme);
    // Appended after applyTheme has run, so the rule stands last in the sheet and wins over an
    // equally specific label rule before it. A style sheet also reaches child labels added later.
    page->setStyleSheet(page->styleSheet() + QStringLiteral("\nQLabel { color: %1; }")
                                                 .arg(theme.palette.color(QPalette::WindowText).name()));
}

namespace {

DeskNavigator* navigatorFor(QWidget* from) {
    // A null `from` and one outside a navigator both fall back to the current desk navigator,
    // which may itself be null, so callers check the result.
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    return nav ? nav : vqDeskNavKey().currentNavigator();
}

} // namespace

QCoro::Task<QVariant> PlainScreenPage::push(QWidget* from, const QString& titleKey) {
    DeskNavigator* nav = navigatorFor(from);
    if (!nav) co_return QVariant();
    auto* page = new PlainScreenPage(titleKey);
    applyPageTheme(page);
    einkFilter(page);
    co_return co_await nav->push(page);
}

QCoro::Task<QVariant> PlainScreenPage::pushTitled(QWidget* from, QString objectName, QString title, Content content) {
    DeskNavigator* nav = navigatorFor(from);
    if (!nav) co_return QVariant();
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title, page);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    heading->setContentsMargins(16, 10, 16, 6);
    column->addWidget(heading);
    // Tracked pointers, because `content` may keep the closing call for longer than the page or
    // the navigator lives; the call then does nothing.
    QPointer<QWidget> pagePtr(page);
    QPointer<DeskNavigator> navPtr(nav);
    // `content` runs before the page is pushed, so a close called while it is still building pops
    // nothing: the page is not on top yet.
    column->addWidget(content([pagePtr, navPtr] {
                          if (pagePtr && navPtr && navPtr->top() == pagePtr) navPtr->pop();
                      }),
                      1);
    applyPageTheme(page);
    einkFilter(page);
    co_return co_await nav->push(page);
}

} // namespace zelvora
