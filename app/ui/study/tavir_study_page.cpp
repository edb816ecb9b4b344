/*
 * Keeps the frame of the study page: it decides which tab is current, builds the header, the
 * optional banner and the body for it, and replaces them as a whole at the next rebuild. The
 * constructor takes the tab and the figure filters from one process-wide record and the destructor
 * writes them back, so a new page resumes where the last one ended. A change goes into `_s` first
 * and then through `rebuild()`, which reads the fields afresh. The index database and the language
 * fallback wait for the first show event. Back, close and Esc run `_onClose`, which `push` ties to
 * the navigator.
 */
#include "ui/study/tavir_study_page.h"

#include "services/research/study/study_jump_bus.h"
#include "services/settings/l10n_service.h"
#include "services/study/study_inventory_service.h"
#include "services/workspace/index_db.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/ref_tray_chip.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/pdf_tab_viewer.h"
#include "ui/study/study_pack_banner.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/button_style.h"
#include "ui/writing/ref_tray_destination_picker.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace zelvora {

// Made at the first call and kept until the process ends, which is how it joins pages that do not
// exist at the same time. Of two pages open together, the one destroyed last decides what stays.
StudyRememberedView& studyRememberedView() {
    static StudyRememberedView view;
    return view;
}

TavirStudyPage::TavirStudyPage(std::function<void()> onClose, std::optional<int> initialTab, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)), _initialTab(initialTab) {
    setObjectName(QStringLiteral("tavirStudyPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    const StudyRememberedView& remembered = studyRememberedView();
    // The order counts: the remembered tab is set first and an explicit initial tab then replaces
    // it. Both pass through `withBody`, so a number without a body, say 12, becomes 10.
    _s._tab = withBody(remembered.lastTab);
    _s.figureFilter = remembered.lastFigureFilter;
    _s.figureQuery = remembered.lastFigureQuery;
    _s.foldedCode = remembered.lastFoldedCode;
    if (_initialTab) _s._tab = withBody(*_initialTab);
    _loader = [](QString category, QString name) { return tavirScriptureStore().loadScriptureAsync(category, name); };

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    connect(&tavirStudyJumpRequest(), &TavirStudyJumpBus::changed, this, &TavirStudyPage::_onStudyJump);
    // This first build comes before the index database is asked for; `_start` rebuilds once that
    // attempt has ended.
    rebuild();
}

TavirStudyPage::~TavirStudyPage() {
    StudyRememberedView& remembered = studyRememberedView();
    remembered.lastTab = _s._tab;
    remembered.lastFigureFilter = _s.figureFilter;
    remembered.lastFigureQuery = _s.figureQuery;
    remembered.lastFoldedCode = _s.foldedCode;
    // Only a list on screen has an offset to keep.
    if (_s._tab == 3 && _s._cfOffset) remembered.lastFiguresOffset = *_s._cfOffset;
}

QCoro::Task<QVariant> TavirStudyPage::push(QWidget* from, std::optional<int> initialTab) {
    // The navigator around `from` comes first, then the current one; with neither, the task ends
    // with an invalid QVariant and no page is made.
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return QVariant();
    // The close callback has to exist before the page does, so it captures a shared holder that is
    // filled right after the constructor. Holder and navigator are weak pointers, as the callback
    // may run when either is gone.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QPointer<DeskNavigator> navPtr(nav);
    auto* page = new TavirStudyPage(
        [holder, navPtr] {
            // Pops only while this page is on top; otherwise closing it would take another page
            // off the navigator.
            if (*holder && navPtr && navPtr->top() == *holder) navPtr->pop();
        },
        initialTab);
    *holder = page;
    page->setProperty("page", true);
    PlainScreenPage::applyPageTheme(page);
    einkFilter(page);
    auto pushed = nav->push(page);
    co_return co_await std::move(pushed);
}

PdfTabViewer* TavirStudyPage::pdfViewer() const {
    return _pdf.data();
}

bool TavirStudyPage::hasBody(int tab) {
    // These cases cover 0 to 10 without a gap; a negative or larger number has no body.
    return tab == kScriptureTab || tab == 0 || tab == 1 || tab == 2 || tab == 3 || (tab >= 4 && tab <= 9);
}

int TavirStudyPage::withBody(int tab) {
    return hasBody(tab) ? tab : kScriptureTab;
}

bool TavirStudyPage::tabOffered(int tab) const {
    if (!hasBody(tab)) return false;
    if (!studyGlossaryOnly()) return true;
    if (tab == 0 || tab == 2) return true;
    // Asks which tab the page was opened with, not which one is shown, so switching tabs does not
    // change the answer.
    if (tab == 3) return _initialTab == 3;
    // The glossary tabs have bodies of their own: the scripture library does not stand in for them.
    return false;
}

bool TavirStudyPage::bannerShown(int tab, const std::optional<QMap<QString, QString>>& refLinks) {
    if (tab == 1) return true;
    // Links that could not be read count like an empty map: `rebuild` passes nullopt after an
    // exception and tab 3 still gets its banner.
    return tab == 3 && (!refLinks || refLinks->isEmpty());
}

QList<QPair<int, QString>> TavirStudyPage::headerTabs() {
    // The order here is the button order, left to right; the second value is a localisation key. A
    // new entry also has to pass `hasBody`, or `_tabBtn` makes no button for it.
    return {{4, QStringLiteral("tsTabDs1")},      {8, QStringLiteral("tsTabDs5")},
            {7, QStringLiteral("tsTabDs4")},      {3, QStringLiteral("tsTabFigures")},
            {1, QStringLiteral("tsTabBookWords")}, {9, QStringLiteral("tsTabGuardian")},
            {10, QStringLiteral("tsTabTavirScripture")}, {0, QStringLiteral("tsTabGlossary")},
            {2, QStringLiteral("tsTabTranslit")},  {5, QStringLiteral("tsTabDs2")},
            {6, QStringLiteral("tsTabDs3")}};
}

void TavirStudyPage::setTab(int tab) {
    // Rebuilds even for the current tab: a click on its checkable button unchecks it, and the new
    // header draws it checked again.
    _s._tab = withBody(tab);
    rebuild();
}

void TavirStudyPage::keyPressEvent(QKeyEvent* event) {
    // Esc reaches the page from wherever the focus is inside it, unless a control or a dialog
    // over the page took it first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Runs a copy, since closing can destroy the page and with it the `_onClose` that would
        // still be executing.
        const auto close = _onClose;
        if (close) close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TavirStudyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    // Leaves the focus alone when a child already has it; with the focus outside the page, Esc
    // would not get here.
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
    if (!_started) {
        _started = true;
        _start();
    }
}

void TavirStudyPage::_start() {
    QPointer<TavirStudyPage> self(this);
    // Queued, so that a switch of tab does not rebuild the page from inside its own show event.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_languageFallback();
    });
    // The page goes in as a parameter because parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement.
    [](QPointer<TavirStudyPage> page) -> QCoro::Task<> {
        try {
            auto ensure = ensureIndexDb();
            co_await std::move(ensure);
        } catch (const std::exception& e) {
            std::fprintf(stdout, "[STUDY] index db: error=%s\n", e.what());
        }
        // Reached after a failure too. The pointer is tested before the guard, as the page may be
        // gone by now.
        if (page && StillShownGuard(page.data()).alive()) page->rebuild();
    }(self);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_onStudyJump();
    });
}

void TavirStudyPage::_languageFallback() {
    if (!isVisible() || !studyGlossaryOnly()) return;
    const int tab = _s._tab;
    // Keeps the same exceptions as `tabOffered`; a remembered tab 5, for instance, moves to 0. The
    // two conditions have to change together.
    if (tab == 0 || tab == 2 || (tab == 3 && _initialTab == 3)) return;
    setTab(0);
}

void TavirStudyPage::_onStudyJump() {
    // Nothing posts a jump that the page could follow yet; the request is only read.
    (void)tavirStudyJumpRequest().value();
}

void TavirStudyPage::rebuild() {
    // The viewers outlive a rebuild while they show the same file.
    if (_pdf) {
        // Taken out of the old body, whose deletion would destroy its children. Having the page as
        // parent is also the mark for "not adopted" that is tested after `_buildBody`.
        _pdf->hide();
        _pdf->setParent(this);
    }
    if (_textView) {
        _textView->hide();
        _textView->setParent(this);
    }
    // Deletion is deferred because a rebuild often starts in the click of a button inside these
    // parts, which must outlive its own signal.
    for (QPointer<QWidget>* part : {&_header, &_divider, &_banner, &_body}) {
        if (!*part) continue;
        _column->removeWidget(*part);
        (*part)->hide();
        (*part)->deleteLater();
        *part = nullptr;
    }
    _header = _buildHeader();
    _column->addWidget(_header);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("studyDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    _divider = divider;
    _column->addWidget(divider);
    std::optional<QMap<QString, QString>> links;
    try {
        links = IndexDb::instance().refLinks();
    } catch (const std::exception&) {
        links.reset();
    }
    if (bannerShown(_s._tab, links)) {
        _banner = new StudyPackBanner(this);
        _column->addWidget(_banner);
    }
    _body = _buildBody();
    _column->addWidget(_body, 1);
    // `_contentArea` gives a viewer it reuses another parent. One still held by the page belongs
    // to no current body, for example after a switch to another tab, and goes.
    if (_pdf && _pdf->parentWidget() == this) {
        _pdf->deleteLater();
        _pdf = nullptr;
    }
    if (_textView && _textView->parentWidget() == this) {
        _textView->deleteLater();
        _textView = nullptr;
        _textViewKey.clear();
    }
    Q_EMIT rebuilt();
}

QWidget* TavirStudyPage::_buildHeader() {
    auto& l10n = L10nService::instance();
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("studyHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 6, 8, 6);
    row->setSpacing(8);

    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("studyBack"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setText(l10n.tr(QStringLiteral("commonBack")));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        const auto close = _onClose;
        if (close) close();
    });
    row->addWidget(back, 0, Qt::AlignTop);

    auto* title = new QLabel(studyTitle(), bar);
    title->setObjectName(QStringLiteral("studyTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    row->addWidget(title, 0, Qt::AlignTop);

    auto* chip = new RefTrayChip(bar);
    chip->setObjectName(QStringLiteral("studyRefTray"));
    QPointer<TavirStudyPage> self(this);
    chip->onTap = [self] {
        if (self) (void)showRefTrayDestinationPicker(self.data());
    };
    row->addWidget(chip, 0, Qt::AlignTop);

    // The tabs stand in one row that scrolls sideways when the window is narrow: wrapped, they
    // would take the page's height from its body.
    auto* tabScroll = new QScrollArea(bar);
    tabScroll->setObjectName(QStringLiteral("studyTabScroll"));
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setWidgetResizable(true);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll->viewport()->setAutoFillBackground(false);
    auto* tabs = new QWidget(tabScroll);
    tabs->setObjectName(QStringLiteral("studyTabRun"));
    tabs->setAutoFillBackground(false);
    auto* run = new QHBoxLayout(tabs);
    run->setContentsMargins(0, 0, 0, 0);
    run->setSpacing(6);
    QWidget* current = nullptr;
    for (const auto& [tab, key] : headerTabs()) {
        // The figures button shows only while its tab is shown.
        if (tab == 3 && _s._tab != 3) continue;
        if (QWidget* b = _tabBtn(tab, l10n.tr(key))) {
            run->addWidget(b);
            if (tab == _s._tab) current = b;
        }
    }
    run->addStretch(1);
    tabScroll->setWidget(tabs);
    // As tall as the row and, when it scrolls, its bar below it.
    const int rowH = tabs->sizeHint().height();
    tabScroll->setFixedHeight(rowH + tabScroll->horizontalScrollBar()->sizeHint().height());
    tabScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Waits one turn of the event loop, as the button has no final position before the layout has
    // run. `current` lies inside `tabScroll`, so the context object covers both.
    if (current) QTimer::singleShot(0, tabScroll, [tabScroll, current] { tabScroll->ensureWidgetVisible(current, 8, 0); });
    row->addWidget(tabScroll, 1);

    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("studyClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(l10n.tr(QStringLiteral("commonClose")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        const auto run = _onClose;
        if (run) run();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    return bar;
}

QWidget* TavirStudyPage::_tabBtn(int tab, const QString& label) {
    // Null instead of a hidden button, so the header's row keeps no gap for it.
    if (!tabOffered(tab)) return nullptr;
    auto* b = new QPushButton(label);
    b->setObjectName(QStringLiteral("studyTab%1").arg(tab));
    b->setCheckable(true);
    b->setChecked(tab == _s._tab);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor wash = accent;
    wash.setAlphaF(0.10f);
    b->setStyleSheet(toggleButtonSheet(palette(), wash, palette().color(QPalette::Mid),
                                       {8, QStringLiteral("4px 10px"), {}, QStringLiteral("font-weight: bold;")}, QColor(), accent));
    connect(b, &QPushButton::clicked, this, [this, tab] { setTab(tab); });
    return b;
}

QWidget* TavirStudyPage::_buildBody() {
    // Every tab without a body of its own opens the library (`withBody`).
    if (_s._tab == 0 || _s._tab == 2) return _glossaryTab(_s._tab);
    if (_s._tab == 3) return _figuresTab();
    // Dataset positions count from zero: tab 4 is position 0 and tab 9 is position 5.
    if (_s._tab >= 4 && _s._tab <= 9) return _datasetTab(_s._tab - 4);
    if (_s._tab == 1) return _bookWordsTab2();
    return _tavirScriptureTab();
}

} // namespace zelvora
