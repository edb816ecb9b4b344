/*
 * Runs a library update from check to download: it asks LibraryFeed for a check, offers the items
 * in a bottom sheet and reports the outcome in message bars. runLibraryFeed leads the way: it
 * awaits the check, gets a choice from showSheet (or takes the offer directly in an English UI),
 * awaits apply and shows the counts. FeedSheet keeps the choice as a set of ids, and the
 * checkboxes, summary, count and Download button are redrawn from that set. The sheet closes with
 * ids, which are mapped back to the items of the same check before they are applied. The screen
 * can be destroyed during any wait, so it is held in a QPointer and tested again after each one.
 */
#include "ui/library/library_feed_sheet.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

// The Korean text in a Korean UI, else the English source text with its values filled in.
QString koOrF(const QString& korean, const char* english, const QVariantList& values) {
    // The Korean text arrives with its numbers already joined in; the values only fill the {0},
    // {1} slots of the English text.
    if (koreanUi()) return korean;
    return L10nService::instance().tF(QString::fromUtf8(english), values);
}

QString kindTag(LibFeedKind kind) {
    switch (kind) {
    case LibFeedKind::newBook: return koOrE("새 책", "New");
    case LibFeedKind::update: return koOrE("업데이트", "Update");
    case LibFeedKind::deleted: return koOrE("지운 책 — 다시 받기", "Deleted — get again");
    case LibFeedKind::needsApp: return koOrE("앱 업데이트 필요", "App update needed");
    }
    return {};
}

// Each language falls back to the other: a Korean UI shows the English title when there is no
// Korean one, and other UIs show the Korean title when the English one is empty.
QString itemTitle(const LibFeedItem& item) {
    if (koreanUi() && !item.titleKo.isEmpty()) return item.titleKo;
    return item.titleEn.isEmpty() ? item.titleKo : item.titleEn;
}

TimedSnackBarOptions barFor(int seconds) {
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(seconds);
    return options;
}

void showBar(const QPointer<QWidget>& screen, const QString& text, int seconds,
             std::optional<SnackBarAction> action = std::nullopt) {
    // Callers come here after a wait, when the screen may already be gone; then the message is
    // dropped.
    if (!screen) return;
    TimedSnackBarOptions options = barFor(seconds);
    options.action = std::move(action);
    SnackBarHost::showMessage(screen, text, options);
}

QString deletedAgainText(int n) {
    return koOrF(QStringLiteral("지운 책 ") + QString::number(n) + QStringLiteral("권을 다시 받을 수 있습니다"),
                 "{0} deleted book(s) can be downloaded again", {n});
}

QString getAgainLabel() {
    return koOrE("다시 받기", "Get again");
}

// The ids the sheet closed with, mapped back to the check's items in catalogue order.
QList<LibFeedItem> itemsOf(const LibFeedCheck& check, const QVariant& result) {
    QList<LibFeedItem> out;
    // The Later button closes the sheet with an invalid QVariant, so no result and an empty choice
    // look the same to the callers.
    if (!result.isValid()) return out;
    const QStringList ids = result.toStringList();
    // Walking the check rather than the ids gives the order, and drops an id that the check does
    // not hold.
    for (const LibFeedItem& i : check.items)
        if (ids.contains(i.id)) out << i;
    return out;
}

// This bar stays for 6 seconds, longer than the plain ones, because the user has to reach its
// button in that time.
void showDeletedBar(const QPointer<QWidget>& screen, int n, std::function<void()> action) {
    showBar(screen, deletedAgainText(n), 6, SnackBarAction{getAgainLabel(), std::move(action)});
}

// Joins the counts that are above zero. With added 3, updated 1, failed 0 and an empty folder
// label, the English text is "Added 3 new book(s) to the library · 1 updated".
QString reportText(const LibFeedApplyResult& r) {
    QStringList parts;
    if (r.added > 0) {
        parts << (r.folderLabel.isEmpty()
                      ? koOrF(QStringLiteral("새 책 ") + QString::number(r.added) + QStringLiteral("권을 서재에 넣었습니다"),
                              "Added {0} new book(s) to the library", {r.added})
                      : koOrF(QStringLiteral("새 책 ") + QString::number(r.added) + QStringLiteral("권을 '") + r.folderLabel +
                                  QStringLiteral("' 폴더에 넣었습니다"),
                              "Added {0} new book(s) to '{1}'", {r.added, r.folderLabel}));
    }
    if (r.updated > 0) parts << koOrF(QString::number(r.updated) + QStringLiteral("권 업데이트"), "{0} updated", {r.updated});
    if (r.failed > 0) parts << koOrF(QString::number(r.failed) + QStringLiteral("권 받지 못함"), "{0} failed", {r.failed});
    return parts.join(QStringLiteral(" · "));
}

QString pickedReportText(const LibFeedApplyResult& r) {
    QStringList parts;
    auto& l10n = L10nService::instance();
    // Added and updated books are counted together here: added 2 and updated 1 gives a count of 3.
    if (r.added + r.updated > 0) parts << l10n.tF(QStringLiteral("{0} updated"), {r.added + r.updated});
    if (r.failed > 0) parts << l10n.tF(QStringLiteral("{0} failed"), {r.failed});
    return parts.join(QStringLiteral(" · "));
}

// Builds a smaller check for a sheet that offers deleted books alone. The folders and base URL are
// copied along because this check, not the full one, is then handed to apply; fields other than
// these and the items keep their defaults.
LibFeedCheck deletedOnly(const LibFeedCheck& check) {
    LibFeedCheck only;
    only.folders = check.folders;
    only.baseUrl = check.baseUrl;
    for (const LibFeedItem& i : check.items)
        if (i.kind == LibFeedKind::deleted) only.items << i;
    return only;
}

// What is taken without asking: new books and updates. Deleted books stay out, so one the user
// removed does not come back without a choice, and so do items that need a newer app.
QList<LibFeedItem> offeredNow(const LibFeedCheck& check) {
    QList<LibFeedItem> out;
    for (const LibFeedItem& i : check.items)
        if (i.kind == LibFeedKind::newBook || i.kind == LibFeedKind::update) out << i;
    return out;
}

// The check is taken by value so that it lives in the coroutine's own frame: it is read again
// after the sheet has closed, when the caller's object might be gone if it were only referenced.
QCoro::Task<QList<LibFeedItem>> showSheet(QPointer<QWidget> screen, LibFeedCheck check) {
    if (!screen) co_return QList<LibFeedItem>();
    auto* sheet = new FeedSheet(check);
    auto opened = BottomSheet::open(screen, sheet);
    const QVariant result = co_await std::move(opened);
    co_return itemsOf(check, result);
}

} // namespace

// Kilobytes are rounded up, so 1 byte shows as "1 KB" and 1048575 bytes as "1024 KB", while
// 1048576 bytes switches to "1.0 MB". A negative size counts as 0.
QString libFeedSizeText(qint64 bytes) {
    if (bytes >= 1024LL * 1024) return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(qint64(std::ceil(double(std::max<qint64>(bytes, 0)) / 1024.0))) + QStringLiteral(" KB");
}

// --- the sheet --------------------------------------------------------------------------------

FeedSheet::FeedSheet(LibFeedCheck check, QWidget* parent) : QWidget(parent), _check(std::move(check)) {
    setObjectName(QStringLiteral("libraryFeedSheet"));
    applyTheme(this, colorTheme());
    // The preselection is made once and before _build, which reads _on to tick the boxes. A later
    // rebuild does not repeat it, so the user's ticks survive a language change.
    _on = libFeedPreselect(_check.items, L10nService::instance().uiLanguage());
    // _build adds its body through layout(), so this outer layout has to exist first.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _build();
    // The texts follow the UI language; the choice stays.
    connect(&L10nService::instance(), &L10nService::changed, this, &FeedSheet::_build);
}

// Throws away the whole body and builds a new one, so that every text is fetched again in the
// current language. The state that must last, _check and _on, lives outside the body.
void FeedSheet::_build() {
    // The old checkboxes go away with the old body; clearing the map keeps _refresh from touching
    // them.
    _boxes.clear();
    if (_body) {
        // deleteLater waits for the event loop, so the old body is hidden at once; otherwise both
        // would show in the layout for a moment.
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    layout()->addWidget(_body);
    QWidget* const self = _body;
    auto* root = new QVBoxLayout(self);
    root->setContentsMargins(16, 8, 16, 12);
    root->setSpacing(8);

    auto* handle = new QFrame(self);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 2px;"));
    root->addWidget(handle, 0, Qt::AlignHCenter);

    auto* title = new QLabel(koOrE("서재 업데이트", "Library updates"), self);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    root->addWidget(title);

    _summary = new QLabel(self);
    _summary->setObjectName(QStringLiteral("feedSummary"));
    root->addWidget(_summary);

    auto* selectRow = new QHBoxLayout;
    _all = new QPushButton(koOrE("모두 고르기", "Select all"), self);
    _none = new QPushButton(koOrE("모두 풀기", "Select none"), self);
    _count = new QLabel(self);
    _count->setObjectName(QStringLiteral("feedCount"));
    selectRow->addWidget(_all);
    selectRow->addWidget(_none);
    selectRow->addStretch(1);
    selectRow->addWidget(_count);
    root->addLayout(selectRow);
    connect(_all, &QPushButton::clicked, this, &FeedSheet::selectAll);
    connect(_none, &QPushButton::clicked, this, &FeedSheet::selectNone);

    auto* scroll = new QScrollArea(self);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHost = new QWidget(scroll);
    auto* list = new QVBoxLayout(listHost);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);

    // Adds one row and registers its checkbox by item id. It serves both the main list and the
    // deleted section, which differ only in subtitle and in whether the box can be ticked.
    auto addRow = [&](const LibFeedItem& item, const QString& subtitle, bool enabled) {
        auto* row = new QWidget(listHost);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("feedItem_") + item.id);
        box->setEnabled(enabled);
        // A disabled row is shown unticked whatever _on holds. The state is set before toggled is
        // connected, so building a row does not call setOn.
        box->setChecked(enabled && _on.contains(item.id));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(itemTitle(item), row);
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        name->setWordWrap(true);
        auto* sub = new QLabel(subtitle, row);
        sub->setObjectName(QStringLiteral("feedSubtitle"));
        sub->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(sub);
        h->addWidget(box, 0, Qt::AlignTop);
        h->addLayout(texts, 1);
        list->addWidget(row);
        _boxes.insert(item.id, box);
        // The lambda outlives this call, so it keeps its own copy of the id instead of the item
        // reference.
        const QString id = item.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setOn(id, on); });
    };

    // Deleted books are held back and listed under their own heading after the rest; within both
    // groups the order of the check is kept.
    QList<LibFeedItem> deleted;
    for (const LibFeedItem& item : std::as_const(_check.items)) {
        if (item.kind == LibFeedKind::deleted) {
            deleted << item;
            continue;
        }
        // The parts join into a line such as "New · EN · 1.5 MB", with the folder before the size
        // when there is one.
        QStringList parts{kindTag(item.kind), item.finalLang.toUpper()};
        if (!item.folder.isEmpty()) parts << item.folder;
        parts << libFeedSizeText(item.size);
        addRow(item, parts.join(QStringLiteral(" · ")), item.kind != LibFeedKind::needsApp);
    }
    if (!deleted.isEmpty()) {
        auto* divider = new QFrame(listHost);
        divider->setFrameShape(QFrame::HLine);
        list->addWidget(divider);
        const int n = int(deleted.size());
        auto* heading = new QLabel(koOrF(QStringLiteral("지운 책 ") + QString::number(n) + QStringLiteral("권 다시 받기"),
                                         "Get {0} deleted book(s) again", {n}),
                                   listHost);
        heading->setObjectName(QStringLiteral("deletedHeading"));
        QFont hf = heading->font();
        hf.setBold(true);
        heading->setFont(hf);
        list->addWidget(heading);
        for (const LibFeedItem& item : std::as_const(deleted)) {
            QStringList parts;
            if (!item.folder.isEmpty()) parts << item.folder;
            parts << libFeedSizeText(item.size);
            addRow(item, parts.join(QStringLiteral(" · ")), true);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
    scroll->setWidget(listHost);
    root->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    _later = new QPushButton(koOrE("나중에", "Later"), self);
    _download = new QPushButton(koOrE("받기", "Download"), self);
    _download->setDefault(true);
    buttons->addWidget(_later, 1);
    buttons->addWidget(_download, 1);
    root->addLayout(buttons);
    connect(_later, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(_download, &QPushButton::clicked, this, [this] {
        // The ids are gathered at the click, not when the button is made, so they reflect the
        // latest ticks. With nothing chosen the sheet stays open.
        QStringList ids;
        for (const LibFeedItem& i : chosen()) ids << i.id;
        if (!ids.isEmpty()) ModalOverlay::finishFrom(this, ids);
    });
    // Has to come last: it writes into the summary, count and Download button created above, which
    // are still blank until then.
    _refresh();
}

QList<LibFeedItem> FeedSheet::chosen() const {
    QList<LibFeedItem> out;
    for (const LibFeedItem& i : _check.items)
        if (_on.contains(i.id)) out << i;
    return out;
}

// The one way a single tick changes the choice, from a checkbox or from code. Ids that are not in
// the check and items that need a newer app are ignored, and a call that changes nothing returns
// before any redraw.
void FeedSheet::setOn(const QString& id, bool on) {
    const auto it = std::find_if(_check.items.cbegin(), _check.items.cend(), [&](const LibFeedItem& i) { return i.id == id; });
    if (it == _check.items.cend() || it->kind == LibFeedKind::needsApp) return;
    if (on == _on.contains(id)) return;
    if (on)
        _on.insert(id);
    else
        _on.remove(id);
    _refresh();
}

// Deleted books are included, so pressing this also marks them for download again. Items that need
// a newer app stay out, as in setOn.
void FeedSheet::selectAll() {
    _on.clear();
    for (const LibFeedItem& i : std::as_const(_check.items))
        if (i.kind != LibFeedKind::needsApp) _on.insert(i.id);
    _refresh();
}

void FeedSheet::selectNone() {
    _on.clear();
    _refresh();
}

// The two counts come from the whole check and stay fixed, while the size covers only the chosen
// items. With 3 new books, 2 updates and nothing ticked the English text reads "3 new · 2 updates
// (0 KB total)".
QString FeedSheet::summaryText() const {
    qint64 total = 0;
    for (const LibFeedItem& i : chosen()) total += i.size;
    const QString size = libFeedSizeText(total);
    const int n = _check.newCount();
    const int u = _check.updCount();
    return koOrF(QStringLiteral("새 책 ") + QString::number(n) + QStringLiteral(" · 업데이트 ") + QString::number(u) +
                     QStringLiteral(" (합계 ") + size + u')',
                 "{0} new · {1} updates ({2} total)", {n, u, size});
}

QString FeedSheet::countText() const {
    const int n = int(chosen().size());
    return koOrF(QString::number(n) + QStringLiteral("권 고름"), "{0} selected", {n});
}

// Brings the widgets in line with _on; each change to the set ends here.
void FeedSheet::_refresh() {
    for (auto it = _boxes.cbegin(); it != _boxes.cend(); ++it) {
        QCheckBox* box = it.value();
        const bool on = _on.contains(it.key());
        if (box->isChecked() != on) {
            // The box follows the set here, so its toggled signal is held back; it would otherwise
            // call setOn in the middle of this loop.
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    }
    _summary->setText(summaryText());
    _count->setText(countText());
    _download->setEnabled(!_on.isEmpty());
}

void FeedSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

// --- the run ----------------------------------------------------------------------------------

QCoro::Task<> runLibraryFeed(QWidget* screenWidget, bool quiet) {
    QPointer<QWidget> screen(screenWidget);
    try {
        LibraryFeed& feed = LibraryFeed::instance();
        // A run started while the feed is busy ends without a message, so two runs do not overlap.
        if (feed.isBusy()) co_return;
        // Read before the first wait, so apply gets the language the run began with even if the UI
        // language changes while the sheet is open.
        const bool korean = koreanUi();
        auto checking = feed.check();
        const LibFeedCheck check = co_await std::move(checking);
        if (!screen) co_return;

        // A failed check is reported in a quiet run too. The "version" error has its own text
        // because the user can act on it.
        if (check.error) {
            showBar(screen,
                    *check.error == QLatin1String("version")
                        ? koOrE("서재 업데이트를 받으려면 앱을 업데이트하세요", "Update the app to receive library updates")
                        : koOrE("서재 업데이트를 확인할 수 없음", "Could not check for library updates"),
                    2);
            co_return;
        }
        if (check.items.isEmpty()) {
            if (!quiet) showBar(screen, koOrE("새 책 없음", "No new books"), 2);
            co_return;
        }
        const int deleted = int(std::count_if(check.items.cbegin(), check.items.cend(),
                                              [](const LibFeedItem& i) { return i.kind == LibFeedKind::deleted; }));
        // Nothing new or updated is left, only deleted books or items that need a newer app. A
        // quiet run does not open the sheet for these; it shows a bar if there are deleted books.
        // The bar's button starts a run that is not quiet, which passes this test and goes on to
        // the choice.
        if (check.newCount() + check.updCount() == 0 && quiet) {
            if (deleted > 0) showDeletedBar(screen, deleted, [screen] {
                if (screen) (void)runLibraryFeed(screen, false);
            });
            co_return;
        }

        const bool english = L10nService::instance().uiLanguage() == QLatin1String("en");
        QList<LibFeedItem> chosen;
        // In an English UI with an offer, new books and updates are downloaded without the sheet;
        // the deleted ones are offered in a bar at the end.
        if (english && check.hasOffer()) {
            chosen = offeredNow(check);
        } else {
            auto picking = showSheet(screen, check);
            chosen = co_await std::move(picking);
        }
        // Covers a sheet closed without a choice as well as a screen that vanished while it was
        // open.
        if (chosen.isEmpty() || !screen) co_return;

        showBar(screen, koOrE("서재 업데이트 받는 중…", "Downloading library updates…"), 2);
        auto applying = feed.apply(check, chosen, korean);
        const LibFeedApplyResult r = co_await std::move(applying);
        if (!screen) co_return;

        showBar(screen, reportText(r), 4);

        // The action can be pressed after this coroutine has ended, so it holds its own copy of
        // the check and a QPointer to the screen.
        if (english && deleted > 0) showDeletedBar(screen, deleted, [screen, check] {
            if (screen) (void)_pickDeleted(screen, check);
        });
    } catch (const std::exception& e) {
        // The bar actions discard the task they start, so a failure has to be dealt with here. It
        // is logged even when there is no screen left to show it on.
        logStepFailure(QStringLiteral("library feed"), e);
        if (screen) SnackBarHost::showError(screen, e);
    }
}

QCoro::Task<> _pickDeleted(QWidget* screenWidget, LibFeedCheck check) {
    QPointer<QWidget> screen(screenWidget);
    try {
        // The sheet, the mapping of ids and apply all use this reduced check, so the chosen items
        // belong to the check they are applied with.
        const LibFeedCheck only = deletedOnly(check);
        auto picking = showSheet(screen, only);
        const QList<LibFeedItem> chosen = co_await std::move(picking);
        if (chosen.isEmpty() || !screen) co_return;
        auto applying = LibraryFeed::instance().apply(only, chosen, false);
        const LibFeedApplyResult r = co_await std::move(applying);
        if (!screen) co_return;
        showBar(screen, pickedReportText(r), 4);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("library feed deleted books"), e);
        if (screen) SnackBarHost::showError(screen, e);
    }
}

} // namespace zelvora
