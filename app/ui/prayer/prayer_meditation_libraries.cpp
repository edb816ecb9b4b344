#include "ui/prayer/prayer_meditation_screen.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_passage_dialog.h"
#include "ui/prayer/prayer_ui.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

using prayerui::kPrayerAccent;
using prayerui::kPrayerGrey;
using prayerui::kPrayerInk;
using prayerui::kPrayerPurple;
using prayerui::kPrayerRed;
using prayerui::prayerLabel;

namespace {

using LibJson = nlohmann::ordered_json;

// About one window of cards; more follow as the list nears its end.
constexpr int kLibraryBatch = 12;

// A passage label that shows at most `lines` lines.
QLabel* libraryPassage(QWidget* parent, const QString& text, int lines) {
    QLabel* label = prayerLabel(parent, text, 14, false, kPrayerInk, true);
    label->setObjectName(QStringLiteral("prayerPassageShown"));
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    return label;
}

QFrame* libraryCard(const QString& objectName, const QString& id) {
    auto* card = new PrayerCard(objectName);
    card->setProperty("entryId", id);
    return card;
}

} // namespace

QString PrayerMeditationScreen::_shownText(const LibJson& entry) {
    const QString en = JsonText::field(entry, "textEn");
    return !koreanUi() && !en.isEmpty() ? en : JsonText::field(entry, "text");
}

QString PrayerMeditationScreen::_bookName(const LibJson& entry) {
    const QString en = JsonText::field(entry, "bookEn");
    QString name = !koreanUi() && !en.isEmpty() ? en : JsonText::field(entry, "book");
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString PrayerMeditationScreen::_bookmarkSource(const LibJson& entry) {
    const QString num = JsonText::field(entry, "num");
    return num.isEmpty() ? _bookName(entry) : _bookName(entry) + QStringLiteral(" §") + num;
}

namespace {

// Whether an ASCII text holds the lowered ASCII query, letters in either case: what lowering the
// text and searching it gives, without making a QString of every entry at every keystroke.
bool asciiHolds(const std::string& text, const QByteArray& query) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    const auto end = std::search(text.begin(), text.end(), query.begin(), query.end(),
                                 [&](char a, char b) { return lower(static_cast<unsigned char>(a)) == b; });
    return end != text.end();
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool PrayerMeditationScreen::_hit(const LibJson& entry, std::initializer_list<const char*> keys) const {
    if (_query.isEmpty()) return true;
    const QByteArray& ascii = _asciiQuery;
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) {
        const LibJson* v = JsonText::member(entry, k);
        if (!v) return false;
        if (!ascii.isEmpty() && v->is_string()) {
            const std::string& text = v->get_ref<const std::string&>();
            if (isAscii(text)) return asciiHolds(text, ascii);
        }
        return JsonText::of(*v).toLower().contains(_query);
    });
}

std::vector<LibJson> PrayerMeditationScreen::_matching(const std::vector<LibJson>& items,
                                                       std::initializer_list<const char*> keys) const {
    // Each entry's "at" is read once: a list of thousands is sorted at every keystroke.
    struct Keyed {
        bool dated;
        QString at;
        const LibJson* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (const LibJson& e : items) {
        if (!e.is_object() || !_hit(e, keys)) continue;
        const LibJson* at = JsonText::member(e, "at");
        keyed.push_back({at != nullptr, at ? JsonText::of(*at) : QString(), &e});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.dated != b.dated) return !a.dated;
        return a.dated && a.at > b.at;
    });
    std::vector<LibJson> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed)
        out.push_back(*k.entry);
    return out;
}

void PrayerMeditationScreen::_lazyRows(QVBoxLayout* column, int count, std::function<QWidget*(int)> make) {
    _rowColumn = column;
    _rowMaker = std::move(make);
    _rowsMade = 0;
    _rowsTotal = count;
    _moreRows();
}

void PrayerMeditationScreen::_moreRows() {
    if (!_rowColumn || !_rowMaker) return;
    const int until = std::min(_rowsTotal, _rowsMade + kLibraryBatch);
    // The rows go above the column's closing stretch.
    for (; _rowsMade < until; ++_rowsMade)
        _rowColumn->insertWidget(_rowColumn->count() - 1, _rowMaker(_rowsMade));
}

QWidget* PrayerMeditationScreen::_gemsTab() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("prayerGemsTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->addWidget(prayerLabel(box, koOrE("편집기 글감 박스에서 지워도 여기 원본은 남습니다", "Removing a gem from the writing tray keeps it here"),
                               12, false, kPrayerGrey, true),
                   1);
    QPushButton* add = prayerui::prayerButton(box, QStringLiteral("prayerGemAdd"), koOrE("직접 넣기", "Add"), true);
    QPointer<PrayerMeditationScreen> self(this);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_addGem();
    });
    row->addWidget(add);
    v->addLayout(row);
    const auto gems = std::make_shared<std::vector<LibJson>>(_matching(gemLibrary().items(), {"text", "textEn", "source"}));
    if (gems->empty()) {
        QLabel* none = prayerLabel(box, koOrE("보석글이 없습니다", "No gems yet"), 13, false, kPrayerGrey, true);
        none->setObjectName(QStringLiteral("prayerLibraryEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addSpacing(24);
        v->addWidget(none);
    }
    v->addStretch(1);
    _lazyRows(v, int(gems->size()), [this, gems](int i) { return _gemCard((*gems)[size_t(i)]); });
    return box;
}

QWidget* PrayerMeditationScreen::_gemCard(const LibJson& gem) {
    QFrame* card = libraryCard(QStringLiteral("prayerGemCard"), JsonText::field(gem, "id"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 10, 14, 8);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* mark = new QLabel(card);
    mark->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("diamond"), kPrayerAccent, 18, 2).pixmap(18, 18));
    head->addWidget(mark);
    QLabel* source = prayerLabel(card, JsonText::field(gem, "source").replace(QLatin1Char('_'), QLatin1Char(' ')), 12, true,
                                 kPrayerAccent, false);
    source->setObjectName(QStringLiteral("prayerEntrySource"));
    source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(source, 1);
    head->addWidget(prayerLabel(card, _date(JsonText::field(gem, "at")), 11, false, kPrayerGrey, false));
    v->addLayout(head);
    v->addWidget(libraryPassage(card, _shownText(gem), 6));
    const QString key = QStringLiteral("gem:") + JsonText::field(gem, "id");
    if (QWidget* chips = reflectTagChips(key, {}, card)) v->addWidget(chips);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPointer<PrayerMeditationScreen> self(this);
    const QString shown = _shownText(gem);
    QPushButton* tags = prayerui::prayerButton(card, QStringLiteral("prayerEntryTags"), koOrE("태그", "Tags"), false);
    connect(tags, &QPushButton::clicked, this, [self, key, shown] {
        if (self) (void)pickReflectTags(self, key, shown);
    });
    actions->addWidget(tags);
    QPushButton* send = prayerui::prayerButton(card, QStringLiteral("prayerEntrySend"), koOrE("글감 박스로 보내기", "Send to writing tray"), false);
    connect(send, &QPushButton::clicked, this, [self, gem] {
        if (self) self->_sendGem(gem);
    });
    actions->addWidget(send);
    QPushButton* edit = prayerui::prayerButton(card, QStringLiteral("prayerGemEdit"), koOrE("고치기", "Edit"), false);
    connect(edit, &QPushButton::clicked, this, [self, gem] {
        if (self) (void)self->_editGem(gem);
    });
    actions->addWidget(edit);
    QPushButton* del = prayerui::prayerButton(card, QStringLiteral("prayerEntryDelete"), koOrE("보석글 DB 에서 지우기", "Delete from gem library"), false);
    connect(del, &QPushButton::clicked, this, [self, gem] {
        if (self) (void)self->_deleteGem(gem);
    });
    actions->addWidget(del);
    v->addLayout(actions);
    return card;
}

QCoro::Task<std::optional<PrayerMeditationScreen::Passage>> PrayerMeditationScreen::_edit(QString title, QString source,
                                                                                          QString fieldLabel, QString text) {
    auto* dialog = new PrayerPassageDialog(title, source, fieldLabel, text);
    auto opened = ModalOverlay::open(this, dialog);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    const QVariantMap out = answer.toMap();
    co_return Passage{out.value(QStringLiteral("passage")).toString().trimmed(), out.value(QStringLiteral("source")).toString().trimmed()};
}

QCoro::Task<> PrayerMeditationScreen::_addGem() {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _edit(koOrE("보석글 직접 넣기", "Add a gem"), QString(), koOrE("글", "Passage"));
    const std::optional<Passage> p = co_await std::move(asked);
    if (!self || !p || p->passage.isEmpty()) co_return;
    const QString at = isoLocalNow();
    LibJson gem{{"id", JsonText::str(at)},
                {"text", JsonText::str(p->passage)},
                {"source", JsonText::str(p->source)},
                {"fullSource", JsonText::str(p->source)},
                {"at", JsonText::str(at)},
                {"origin", "manual"}};
    gemLibrary().upsert(gem);
}

QCoro::Task<> PrayerMeditationScreen::_editGem(LibJson gem) {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _edit(koOrE("보석글", "Gem"), JsonText::field(gem, "source"), koOrE("글", "Passage"), JsonText::field(gem, "text"));
    const std::optional<Passage> p = co_await std::move(asked);
    if (!self || !p || p->passage.isEmpty()) co_return;
    LibJson copy = gem;
    copy["text"] = JsonText::str(p->passage);
    copy["source"] = JsonText::str(p->source);
    gemLibrary().upsert(copy);
}

void PrayerMeditationScreen::_sendGem(const LibJson& gem) {
    RefCard card;
    card.text = JsonText::field(gem, "text");
    card.source = JsonText::field(gem, "source");
    const QString full = JsonText::field(gem, "fullSource");
    card.fullSource = full.isEmpty() ? card.source : full;
    card.textEn = JsonText::field(gem, "textEn");
    RefTrayService::instance().add(card);
    SnackBarHost::showMessage(this, koOrE("글감 박스에 넣었습니다", "Added to the writing tray"));
}

QCoro::Task<> PrayerMeditationScreen::_deleteGem(LibJson gem) {
    QPointer<PrayerMeditationScreen> self(this);
    QString name = _shownText(gem);
    if (name.size() > 30) name = name.left(30) + QStringLiteral("…");
    auto asked = _sure(name);
    const bool yes = co_await std::move(asked);
    if (self && yes) gemLibrary().remove(JsonText::field(gem, "id"));
}

QWidget* PrayerMeditationScreen::_bookmarksTab() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("prayerBookmarksTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    v->addWidget(prayerLabel(box, koOrE("서재의 책이 없어져도 출처(책 · 문단 · 본문)는 여기 남고, 같은 책이 다시 들어오면 다시 이어집니다",
                                        "If a book leaves the library, its source stays here and relinks when the same book returns"),
                             12, false, kPrayerGrey, true));
    const auto marks = std::make_shared<std::vector<LibJson>>(_matching(bookmarkLibrary().items(), {"text", "textEn", "book", "label"}));
    if (marks->empty()) {
        QLabel* none = prayerLabel(box, koOrE("책갈피가 없습니다 — 경전에서 책갈피를 달면 여기 모입니다",
                                              "No bookmarks yet — bookmarks from the scriptures gather here"),
                                   13, false, kPrayerGrey, true);
        none->setObjectName(QStringLiteral("prayerLibraryEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addSpacing(24);
        v->addWidget(none);
    }
    v->addStretch(1);
    _lazyRows(v, int(marks->size()), [this, marks](int i) { return _bookmarkCard((*marks)[size_t(i)]); });
    return box;
}

QWidget* PrayerMeditationScreen::_bookmarkCard(const LibJson& entry) {
    QFrame* card = libraryCard(QStringLiteral("prayerBookmarkCard"), JsonText::field(entry, "id"));
    const bool present = _presentCodes.contains(JsonText::field(entry, "code"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 10, 14, 8);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* mark = new QLabel(card);
    mark->setObjectName(present ? QStringLiteral("prayerBookmarkMark") : QStringLiteral("prayerBrokenLinkMark"));
    mark->setPixmap(IconPainter::icon(IconFamily::glyph, present ? QStringLiteral("bookmark") : QStringLiteral("link_off"),
                                      present ? kPrayerPurple : kPrayerRed, 18, 2)
                        .pixmap(18, 18));
    head->addWidget(mark);
    QLabel* source = prayerLabel(card, _bookmarkSource(entry), 12, true, kPrayerAccent, false);
    source->setObjectName(QStringLiteral("prayerEntrySource"));
    source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(source, 1);
    if (!present) {
        QLabel* missing = prayerLabel(card, koOrE("서재에 없음", "Not in library"), 11, true, kPrayerRed, false);
        missing->setObjectName(QStringLiteral("prayerNotInLibrary"));
        head->addWidget(missing);
    }
    v->addLayout(head);
    const QString label = JsonText::field(entry, "label");
    if (!label.isEmpty()) {
        QLabel* l = prayerLabel(card, label, 12, false, kPrayerGrey, true);
        l->setObjectName(QStringLiteral("prayerBookmarkLabel"));
        v->addWidget(l);
    }
    v->addWidget(libraryPassage(card, _shownText(entry), 5));
    const QString key = QStringLiteral("bm:") + JsonText::field(entry, "id");
    if (QWidget* chips = reflectTagChips(key, {}, card)) v->addWidget(chips);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPointer<PrayerMeditationScreen> self(this);
    const QString tagTitle = _bookName(entry) + QStringLiteral(" §") + JsonText::field(entry, "num");
    QPushButton* tags = prayerui::prayerButton(card, QStringLiteral("prayerEntryTags"), koOrE("태그", "Tags"), false);
    connect(tags, &QPushButton::clicked, this, [self, key, tagTitle] {
        if (self) (void)pickReflectTags(self, key, tagTitle);
    });
    actions->addWidget(tags);
    QPushButton* send = prayerui::prayerButton(card, QStringLiteral("prayerEntrySend"), koOrE("글감 박스로 보내기", "Send to writing tray"), false);
    connect(send, &QPushButton::clicked, this, [self, entry] {
        if (self) self->_sendBookmark(entry);
    });
    actions->addWidget(send);
    QPushButton* del = prayerui::prayerButton(card, QStringLiteral("prayerEntryDelete"), koOrE("책갈피 DB 에서 지우기", "Delete from bookmark library"), false);
    connect(del, &QPushButton::clicked, this, [self, entry] {
        if (self) (void)self->_deleteBookmark(entry);
    });
    actions->addWidget(del);
    v->addLayout(actions);
    new ReflectTap(card, [self, entry] {
        if (self) (void)self->_openBookmark(entry);
    });
    return card;
}

QCoro::Task<> PrayerMeditationScreen::_openBookmark(LibJson entry) {
    if (!_presentCodes.contains(JsonText::field(entry, "code"))) {
        SnackBarHost::showMessage(this, koOrE("이 책이 지금 서재에 없습니다 — 같은 책이 들어오면 다시 이어집니다",
                                              "This book is not in the library now — it relinks when the same book returns"));
        co_return;
    }
    if (!ShellOpener::offers(ShellReach::para)) co_return;
    const LibJson* pid = JsonText::member(entry, "pid");
    const qint64 paraId = pid ? JsonText::saturatedInt(*pid).value_or(0) : 0;
    auto opened = ShellOpener::openPara(JsonText::field(entry, "code"), paraId, JsonText::field(entry, "num"));
    co_await std::move(opened);
}

void PrayerMeditationScreen::_sendBookmark(const LibJson& entry) {
    RefCard card;
    card.text = JsonText::field(entry, "text");
    card.source = _bookmarkSource(entry);
    card.textEn = JsonText::field(entry, "textEn");
    RefTrayService::instance().add(card);
    SnackBarHost::showMessage(this, koOrE("글감 박스에 넣었습니다", "Added to the writing tray"));
}

QCoro::Task<> PrayerMeditationScreen::_deleteBookmark(LibJson entry) {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _sure(_bookName(entry) + QStringLiteral(" §") + JsonText::field(entry, "num"));
    const bool yes = co_await std::move(asked);
    if (self && yes) bookmarkLibrary().remove(JsonText::field(entry, "id"));
}

} // namespace zelvora
