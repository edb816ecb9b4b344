/*
 * Builds the cross-reference and related-event bodies of a card and runs the detail pane beside
 * the grid. A tap on a reference link starts srOpenTarget(), which resolves the target
 * asynchronously, sets the source focus and then opens the reader. A tap on an event goes to the
 * SrEventsCtl found under the page's state object. That controller keeps the chosen event, segment
 * and width in SrPageState: openEvent(), close() and the segment buttons change the state and call
 * rebuild(), while refresh() derives the pane's widgets from it. addDetail() has to run before the
 * pane can show anything.
 */
#include "ui/research/scripture/sr_xrefs.h"
#include "ui/research/scripture/sr_label.h"

#include "services/reading/src_focus.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_search.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/shell/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

bool xrefKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// Reads one member of a target as text and gives an empty string when the target is no object or
// the member is missing or null. Other JSON types are dumped, so a num stored as the number 3
// reads "3", just like the string "3".
QString targetMember(const nlohmann::ordered_json& target, const char* key) {
    if (!target.is_object()) return {};
    const auto it = target.find(key);
    if (it == target.end() || it->is_null()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Takes finished HTML and escapes nothing, so stored text has to pass through span() or
// toHtmlEscaped() first.
QLabel* styled(const QString& html, QWidget* parent) {
    auto* l = new SrLabel(html, parent);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
}

// The text is escaped, so a "<" in a note shows as a character. The style goes in as it is,
// between single quotes, and must therefore be a literal without one. Both values are put in by
// one arg() call, which leaves a "%1" inside the text alone.
QString span(const QString& text, const char* style) {
    return QStringLiteral("<span style='%1'>%2</span>").arg(QLatin1String(style), text.toHtmlEscaped());
}

QWidget* dashBody(QWidget* parent) {
    auto* l = new SrLabel(QStringLiteral("—"), parent);
    l->setStyleSheet(QStringLiteral("QLabel { color: #6B7C85; }"));
    return l;
}

// Null for a missing page and for a state object that is no widget; srOpenTarget() then stops
// without a message or an opening.
QWidget* screenOf(SrPageState* state) { return state ? qobject_cast<QWidget*>(state->stateObject()) : nullptr; }

} // namespace

QString srKindLabel(const QString& kind, bool ko) {
    if (!ko) return kind;
    if (kind == QLatin1String("quote")) return QStringLiteral("인용");
    if (kind == QLatin1String("mention")) return QStringLiteral("언급");
    if (kind == QLatin1String("allusion")) return QStringLiteral("암시");
    return kind;
}

QString srQuoteShown(const QString& quote) {
    // Exactly 160 characters stay whole; 161 become the first 160 plus the ellipsis.
    return quote.size() > 160 ? quote.left(160) + QStringLiteral("…") : quote;
}

QString srTargetLine(const SrRef& ref, bool ko) {
    QString line = targetMember(ref.target, "title") + QLatin1Char(' ') + targetMember(ref.target, "num");
    // Any status other than "sure" gets the suffix here. srXrefsBody() calls this for "sure" and
    // "candidate" only.
    if (ref.status() != QLatin1String("sure"))
        line += ko ? QStringLiteral(" · 후보") : L10nService::instance().tE(QStringLiteral(" · candidate"));
    return line;
}

QList<SrEvent> srEvsOf(const SrCell& cell, const QHash<qint64, QList<SrEvent>>& evMap) {
    QList<SrEvent> out = cell.events;
    for (const SrEvent& ev : evMap.value(cell.pid)) {
        // Compared by id with the card's own events only: own events a, b and mapped events b, c
        // give a, b, c. The own copy of b is the one kept, and two mapped events with one id would
        // both be added.
        const bool own = std::any_of(cell.events.cbegin(), cell.events.cend(), [&](const SrEvent& e) { return e.id == ev.id; });
        if (!own) out << ev;
    }
    return out;
}

QWidget* srXrefsBody(const SrCell& cell, SrPageState* page, QWidget* parent) {
    if (cell.crossrefs.isEmpty()) return dashBody(parent);
    const bool ko = xrefKo();
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // The link handlers below can fire long after this body was built, so they hold the screen
    // weakly.
    QPointer<QWidget> screen = screenOf(page);
    for (int i = 0; i < cell.crossrefs.size(); ++i) {
        const SrRef& r = cell.crossrefs[i];
        auto* block = new QWidget(box);
        block->setObjectName(QStringLiteral("srXref%1").arg(i));
        auto* b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(2);
        QString head = span(QStringLiteral("📘 "), "color:#3F6E8C") + span(r.workEn, "color:#3F6E8C; font-weight:700");
        if (!r.ref.isEmpty()) head += QLatin1Char(' ') + span(r.ref, "color:#6B7C85; font-size:11.5px");
        if (!r.kind.isEmpty())
            head += QLatin1Char(' ') +
                    span(srKindLabel(r.kind, ko), "color:#3F6E8C; background-color:#E3EEF5; font-size:10px; font-weight:700");
        b->addWidget(styled(head, block));
        // The heading carries the English work name in both languages; the Korean UI adds its own
        // name as a second line, and does the same for the note further down.
        if (ko && !r.workKo.isEmpty()) b->addWidget(styled(span(r.workKo, "color:#3F6E8C; font-weight:700"), block));
        if (!r.quoteEn.isEmpty())
            b->addWidget(styled(QStringLiteral("<i>") +
                                    span(QStringLiteral("“") + srQuoteShown(r.quoteEn) + QStringLiteral("”"), "color:#546E7A") +
                                    QStringLiteral("</i>"),
                                block));
        // Only these two statuses get a link, green for "sure" and orange for "candidate". A
        // reference with another status still shows its heading, quotation and notes.
        const QString status = r.status();
        if (status == QLatin1String("sure") || status == QLatin1String("candidate")) {
            const char* colour = status == QLatin1String("sure") ? "#2E7D32" : "#EF6C00";
            auto* link = new SrLabel(block);
            link->setObjectName(QStringLiteral("srXrefLink"));
            link->setTextFormat(Qt::RichText);
            link->setText(QStringLiteral("<a href='open' style='color:%1; font-weight:700'>🔗 %2</a>")
                              .arg(QLatin1String(colour), srTargetLine(r, ko).toHtmlEscaped()));
            link->setProperty("srColour", QLatin1String(colour));
            link->setCursor(Qt::PointingHandCursor);
            // The lambda owns a copy of the reference, since r refers into a cell that need not
            // outlive this call. srOpenTarget() takes it by value as well, so it stays valid in
            // the coroutine across the await even if the label is deleted meanwhile.
            QObject::connect(link, &QLabel::linkActivated, link, [screen, r] { srOpenTarget(screen, r); });
            b->addWidget(link);
        }
        if (r.isAuto)
            b->addWidget(styled(span(ko ? QStringLiteral("본문 인용에서 자동 연결")
                                        : L10nService::instance().tE(QStringLiteral("auto-linked from a quotation")),
                                     "color:#6B7C85; font-size:10px"),
                                block));
        if (!r.noteEn.isEmpty()) b->addWidget(styled(span(r.noteEn, "color:#6B7C85"), block));
        if (ko && !r.noteKo.isEmpty()) b->addWidget(styled(span(r.noteKo, "color:#6B7C85"), block));
        col->addWidget(block);
    }
    return box;
}

QWidget* srEventsBody(const SrCell& cell, SrPageState* page, QWidget* parent) {
    // Unlike srXrefsBody(), this needs a non-null page: its event map and its state object are
    // both read directly.
    const QList<SrEvent> events = srEvsOf(cell, page->_evMap);
    if (events.isEmpty()) return dashBody(parent);
    const bool ko = xrefKo();
    auto* box = new QWidget(parent);
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    // The controller is a child of the state object, which is how it is found here. Without one
    // the events are still listed and a tap does nothing.
    QPointer<SrEventsCtl> pane = page->stateObject()->findChild<SrEventsCtl*>();
    for (const SrEvent& ev : events) {
        const QString line = ev.year.isEmpty() ? ev.titleEn : ev.year + QStringLiteral(" · ") + ev.titleEn;
        QString html = QStringLiteral("<a href='ev' style='color:#8C6D3F'>%1</a>").arg(line.toHtmlEscaped());
        // The Korean title stands outside the anchor, so only the first line, with the year and
        // the English title, reacts to a tap.
        if (ko && !ev.titleKo.isEmpty()) html += QStringLiteral("<br>") + ev.titleKo.toHtmlEscaped();
        auto* l = new SrLabel(QStringLiteral("⏱ ") + html, box);
        l->setObjectName(QStringLiteral("srEvent:") + ev.id);
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        QObject::connect(l, &QLabel::linkActivated, l, [pane, ev] {
            if (pane) pane->openEvent(ev);
        });
        c->addWidget(l);
    }
    return box;
}

QCoro::Task<> srOpenTarget(QPointer<QWidget> screen, SrRef ref) {
    const std::optional<std::pair<qint64, QString>> found = co_await ScriptureResearch::instance().resolveTarget(ref.target);
    // The user may have closed or left the screen while the target was being resolved; a hidden
    // screen ends the flow too, so no reader or message appears out of context.
    if (!screen || !screen->isVisible()) co_return;
    const bool ko = xrefKo();
    const QString title = targetMember(ref.target, "title");
    if (!found) {
        TimedSnackBar::showIn(screen, ko ? QStringLiteral("서재에 그 책이 없습니다 — ") + title
                                         : L10nService::instance().tF(QStringLiteral("That book is not in the library — {0}"),
                                                                      {title}));
        co_return;
    }
    const auto [paraId, code] = *found;
    // 0 when unknown: the reader still opens the book by its code.
    const qint64 bookId = srParaBookId(paraId);
    // Without an opener the focus would wait for some later, unrelated opening: none is set.
    if (!ShellOpener::offers(ShellReach::para)) co_return;
    const QString uid = targetMember(ref.target, "paraUid");
    const bool hasUid = ref.target.is_object() && ref.target.contains("paraUid");
    // The focus names the place by book, paragraph and num and carries the quotation if there is
    // one. Its key is the target's paraUid, or the paragraph id where the target has no such
    // member: paragraph 812 then gives "xref:812".
    SrcFocus focus{bookId,
                   paraId,
                   targetMember(ref.target, "num"),
                   QStringLiteral("🔗 ") + (ref.workEn.isEmpty() ? title : ref.workEn),
                   QStringLiteral("xref:") + (hasUid ? uid : QString::number(paraId)),
                   ref.quoteEn.isEmpty() ? std::nullopt : std::optional<QString>(ref.quoteEn),
                   std::nullopt};
    // Both the pending and the current focus are set before the opening starts, so they are in
    // place while openPara() runs.
    ShellOpener::pendingSrcFocus() = focus;
    srcFocus().set(focus);
    co_await ShellOpener::openPara(code, paraId, targetMember(ref.target, "num"));
}

// ---- Detail pane ----

SrEventsCtl::SrEventsCtl(SrPageState* page) : QObject(page->stateObject()), _page(page) {}

// Asked afresh on each call, so a change in what the navigator offers counts at the next
// refresh(). Without a navigator the list is empty and the pane stays closed. Chronology comes
// first and is therefore the fallback when the chosen segment is not offered.
QList<int> SrEventsCtl::segments() {
    QList<int> out;
    Navigator* nav = Navigator::current();
    if (nav && nav->offersEventView(Navigator::EventView::chronology)) out << 0;
    if (nav && nav->offersEventView(Navigator::EventView::research)) out << 1;
    return out;
}

// Adds the handle and then the pane to the area's layout, both hidden until refresh() finds an
// event to show. The widgets belong to the given parent, not to this controller.
void SrEventsCtl::addDetail(QHBoxLayout* area, QWidget* parent, QWidget* main) {
    _main = main;
    _handle = new QWidget(parent);
    _handle->setObjectName(QStringLiteral("srDetailHandle"));
    _handle->setFixedWidth(6);
    _handle->setCursor(Qt::SplitHCursor);
    _handle->installEventFilter(this);
    area->addWidget(_handle);
    _pane = new QWidget(parent);
    _pane->setObjectName(QStringLiteral("srDetailPane"));
    _pane->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the white background and the left border off the widgets inside the
    // pane, such as the event view added later.
    _pane->setStyleSheet(QStringLiteral("#srDetailPane { background: white; border-left: 1px solid #D5E3E0; }"));
    auto* v = new QVBoxLayout(_pane);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(_pane);
    bar->setObjectName(QStringLiteral("srDetailBar"));
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(0xFFFFF8EE));
    bar->setPalette(p);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(8, 4, 8, 4);
    const auto seg = [&](int i, const QString& text) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("srDetailSeg%1").arg(i));
        b->setCheckable(true);
        b->setText(text);
        // Connected to clicked, not toggled: the setChecked() calls in refresh() emit no clicked
        // and so cannot start another rebuild().
        connect(b, &QToolButton::clicked, this, [this, i] {
            _page->_detailTab = i;
            _page->rebuild();
        });
        line->addWidget(b);
        return b;
    };
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    _seg0 = seg(0, QStringLiteral("🕘 ") + (ko ? QStringLiteral("연대기 상세") : QStringLiteral("Chronology")));
    _seg1 = seg(1, QStringLiteral("🔎 ") + L10nService::instance().tE(QStringLiteral("Deep Research")));
    line->addStretch(1);
    auto* closeBtn = new QToolButton(bar);
    closeBtn->setObjectName(QStringLiteral("srDetailClose"));
    closeBtn->setText(QStringLiteral("✕"));
    closeBtn->setAutoRaise(true);
    closeBtn->setToolTip(ko ? QStringLiteral("닫기") : QStringLiteral("Close"));
    connect(closeBtn, &QToolButton::clicked, this, &SrEventsCtl::close);
    line->addWidget(closeBtn);
    v->addWidget(bar);
    _pane->hide();
    _handle->hide();
    area->addWidget(_pane);
}

void SrEventsCtl::openEvent(const SrEvent& ev, std::optional<int> tab) {
    // With neither view offered there is nothing to open.
    if (segments().isEmpty()) return;
    // The event is copied into the page state before rebuild(), so the state no longer depends on
    // the caller's reference.
    _page->_detailEv = ev;
    if (tab) _page->_detailTab = *tab;
    _page->rebuild();
}

void SrEventsCtl::close() {
    // Only the event is cleared. Segment and width stay in the page state and apply again at the
    // next opening.
    _page->_detailEv.reset();
    _page->rebuild();
}

void SrEventsCtl::refresh() {
    // Before addDetail() there is no pane; the handle and the segment buttons are made in the same
    // call, so this one test covers them too.
    if (!_pane) return;
    const QList<int> segs = segments();
    const bool open = _page->_detailEv && !segs.isEmpty();
    _pane->setVisible(open);
    _handle->setVisible(open && !_page->_phone);
    // On the phone the pane covers the whole card area.
    const bool full = open && _page->_phone;
    if (_main) _main->setVisible(!full);
    // A closed pane keeps its view and key, so opening the same event in the same segment again
    // reuses the view.
    if (!open) return;
    if (full) {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released for
        // the pane to fill a phone's width.
        _pane->setMinimumWidth(0);
        _pane->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        _pane->setFixedWidth(int(_page->_detailW));
    }
    _seg0->setVisible(segs.contains(0));
    _seg1->setVisible(segs.contains(1));
    // A segment not offered gives way to the one that is.
    const int shown = segs.contains(_page->_detailTab == 0 ? 0 : 1) ? (_page->_detailTab == 0 ? 0 : 1) : segs.first();
    _seg0->setChecked(shown == 0);
    _seg1->setChecked(shown == 1);
    // The prefix tells the two views of one event apart: event e7 has the key "ce7" in the
    // chronology and "re7" in research.
    const QString key = (shown == 0 ? QStringLiteral("c") : QStringLiteral("r")) + _page->_detailEv->id;
    // An unchanged key keeps the live view across rebuilds. The view is also tested because it is
    // a weak pointer and may be null, when the navigator gave none or it was deleted elsewhere;
    // then it is requested again.
    if (key == _viewKey && _view) return;
    if (_view) _view->deleteLater();
    _view = nullptr;
    _viewKey = key;
    if (Navigator* nav = Navigator::current())
        _view = nav->eventView(shown == 0 ? Navigator::EventView::chronology : Navigator::EventView::research,
                               _page->_detailEv->id, _pane);
    if (_view) {
        _view->setObjectName(QStringLiteral("srDetailView:") + key);
        // The cast relies on addDetail() giving the pane a QVBoxLayout. The stretch lets the view
        // take the height below the bar.
        static_cast<QVBoxLayout*>(_pane->layout())->addWidget(_view, 1);
    }
}

bool SrEventsCtl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _handle) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            // Global positions are needed because the handle itself moves as the pane's width
            // changes, which would shift local coordinates during the drag.
            _dragX = static_cast<QMouseEvent*>(event)->globalPosition().x();
        } else if (type == QEvent::MouseMove && _dragX) {
            const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
            // The pane lies to the right of the handle, so moving left widens it: from x 900 to
            // 870 a width of 500 becomes 530. The result stays between 360 and 1100.
            _page->_detailW = std::clamp(_page->_detailW - (x - *_dragX), 360.0, 1100.0);
            // Moves on even when the width was clamped, so the pane follows at once when the
            // pointer turns back.
            _dragX = x;
            _pane->setFixedWidth(int(_page->_detailW));
        } else if (type == QEvent::MouseButtonRelease && _dragX) {
            // The width is saved once, at the end of a drag, not for each move.
            _dragX.reset();
            _page->_saveW();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvora
