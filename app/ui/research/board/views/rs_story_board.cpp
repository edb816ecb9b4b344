#include "ui/research/board/views/rs_story_board.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/rs_master_filter.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/theme/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace zelvora {
namespace {

constexpr QRgb kSbAccent = 0xFF4A148C;
constexpr QRgb kSbGrey = 0xFF7F8C8D;
constexpr int kSbCardW = 260;

QString sbRgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The searched texts of each story, kept while the store's lists and the book list stay the same.
struct SbHay {
    QString own, tags, titleEn;
};
// A story's place in the board order: its era's rank and its date, with the date texts they were
// read from. A story is edited in place before its save changes the store's key, so each use checks
// the texts rather than trusting the key.
struct SbOrder {
    bool made = false;
    QString year, mon, day;
    int rank = 0;
    RsYmd ymd{};
};
struct SbHayCache {
    quint64 key = 0;
    qsizetype books = -1;
    const void* booksData = nullptr;
    QHash<const ResearchStory*, SbHay> hay;
    QHash<const ResearchStory*, SbOrder> order;
};
SbHayCache& sbHayCache() {
    static SbHayCache cache;
    return cache;
}
// The cache, emptied first when the store's lists or the book list changed.
SbHayCache& sbCacheFor(const QList<Book>& books) {
    SbHayCache& c = sbHayCache();
    const quint64 key = rsMvDataKey(researchStore());
    if (c.key != key || c.books != books.size() || c.booksData != books.constData()) {
        c.hay.clear();
        c.order.clear();
        c.key = key;
        c.books = books.size();
        c.booksData = books.constData();
    }
    return c;
}
const SbHay& sbHayOf(const ResearchStory& story, const QList<Book>& books) {
    SbHayCache& c = sbCacheFor(books);
    auto it = c.hay.find(&story);
    if (it == c.hay.end())
        it = c.hay.insert(&story, {rsStoryHay(story, books), story.tags().join(u' ').toLower(), story.titleEn().toLower()});
    return *it;
}

const SbOrder& sbOrderOf(SbHayCache& cache, const ResearchStory& story) {
    SbOrder& o = cache.order[&story];
    if (!o.made || o.year != story.year || o.mon != story.mon || o.day != story.day) {
        o.year = story.year;
        o.mon = story.mon;
        o.day = story.day;
        o.made = true;
        o.rank = rsPhaseRank(rsStoryEra(story));
        o.ymd = rsYmd(story.year, story.mon, story.day);
    }
    return o;
}

QLabel* sbText(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QToolButton* sbChip(const QString& text, bool on, QColor colour, QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    b->setChecked(on);
    b->setCursor(Qt::PointingHandCursor);
    const QColor ink = on ? colour : palette::kCoolGrey500;
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;border-radius:12px;padding:2px 10px}")
                         .arg(ink.name(), on ? sbRgba(colour, 0.13) : QStringLiteral("transparent"), sbRgba(ink, 0.5)));
    return b;
}

} // namespace

RsSbVars& rsSb() {
    static RsSbVars vars;
    return vars;
}

bool _sbHit(const ResearchStory& story, const QString& query, const QList<Book>& books) {
    const RsSbVars& v = rsSb();
    if (!v.catOff.isEmpty() && v.catOff.contains(rsStoryCat(story))) return false;
    if (!v.eraOff.isEmpty() && v.eraOff.contains(rsStoryEra(story))) return false;
    if (query.isEmpty()) return true;
    const SbHay& hay = sbHayOf(story, books);
    return hay.own.contains(query) || hay.tags.contains(query) || hay.titleEn.contains(query);
}

RsStoryList _sbList(const QList<Book>& books) {
    const QString q = rsSb().query.trimmed().toLower();
    // Each passing story beside its place, so that the sort reads no table.
    struct Keyed {
        int rank;
        RsYmd ymd;
        std::shared_ptr<ResearchStory> story;
    };
    std::vector<Keyed> keyed;
    SbHayCache& cache = sbCacheFor(books);
    for (const auto& s : *researchStore().stories)
        if (_sbHit(*s, q, books)) {
            const SbOrder& o = sbOrderOf(cache, *s);
            keyed.push_back({o.rank, o.ymd, s});
        }
    const bool byTitle = rsSb().sort == u"title";
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (!byTitle) {
            const int c = rsCmp(a.ymd, b.ymd);
            if (c != 0) return c < 0;
        }
        return a.story->title < b.story->title;
    });
    RsStoryList out;
    out.reserve(qsizetype(keyed.size()));
    for (Keyed& k : keyed) out.append(std::move(k.story));
    return out;
}

QList<RsSbCount> rsSbCatCounts() {
    QHash<QString, int> n;
    QStringList order;
    for (const auto& s : *researchStore().stories) {
        const QString c = rsStoryCat(*s);
        if (!n.contains(c)) order.append(c);
        ++n[c];
    }
    QList<RsSbCount> out;
    for (const QString& c : order) out.append({c, n.value(c)});
    const QString other = QStringLiteral("기타");
    std::stable_sort(out.begin(), out.end(), [&](const RsSbCount& a, const RsSbCount& b) {
        if ((a.name == other) != (b.name == other)) return b.name == other;
        return a.count > b.count;
    });
    return out;
}

QList<RsSbCount> rsSbEraCounts() {
    QHash<QString, int> n;
    for (const auto& s : *researchStore().stories) ++n[rsStoryEra(*s)];
    QList<RsSbCount> out;
    for (const QString& era : kRsPhases())
        if (n.value(era) > 0) out.append({era, n.value(era)});
    return out;
}

QString rsSbEraLabel(const QString& era) {
    if (era == kRsPhases()[kRsPhaseUnknown] && l10n().uiLanguage() != u"ko") return l10n().tE(QStringLiteral("Year unknown"));
    return rsPhaseShown(era);
}

QColor rsSbEraColor(const QString& era) {
    return QColor::fromRgba(era == kRsPhases()[kRsPhaseUnknown] ? kSbGrey : kSbAccent);
}

std::shared_ptr<ResearchStory> rsSbNewStory(RsPageHost* page) {
    ResearchStore& store = researchStore();
    auto story = std::make_shared<ResearchStory>(store.newId());
    store.stories->prepend(story);
    auto saving = store.save();
    Q_UNUSED(saving);
    if (page) page->_openDetail(story);
    return story;
}

namespace {

constexpr int kSbPad = 12;
constexpr int kSbPictureH = 220;

QFont sbFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    if (px > 0) f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

struct SbFonts {
    QFont cat, title, small, body;
};
SbFonts sbFonts(const QFont& base) {
    return {sbFont(base, 11, QFont::DemiBold), sbFont(base, 0, QFont::Bold), sbFont(base, 11), sbFont(base, 12)};
}

} // namespace

RsSbCard::RsSbCard(std::shared_ptr<ResearchStory> story, std::function<void()> open, QWidget* parent)
    : QWidget(parent), _story(std::move(story)), _open(std::move(open)) {
    setObjectName(QStringLiteral("rsSbCard"));
    setProperty("storyId", _story->id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const SbFonts f = sbFonts(font());
    const int textW = kSbCardW - 2 * kSbPad;
    if (!_story->images.isEmpty()) {
        _reference = _story->images.first();
        _picture = rsFitImage(rsResolveImagePath(_reference), kSbPictureH, kSbCardW - 2, [](QWidget* p) {
            auto* broken = new QLabel(p);
            broken->setObjectName(QStringLiteral("rsSbBrokenPicture"));
            broken->setAlignment(Qt::AlignCenter);
            broken->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("broken_image"), palette::kCoolGrey500, 32));
            return broken;
        }, this);
        _picture->setObjectName(QStringLiteral("rsSbCardPicture"));
        _picture->move(1, 1);
        _top = kSbPictureH + 1;
    }
    const QString cat = rsStoryCat(*_story);
    _cat = rsStoryCatLabel(cat);
    _catInk = QColor::fromRgba(rsCatColor(cat));
    if (!_story->year.trimmed().isEmpty()) _head = rsLabel(_story->year, _story->mon, _story->day);
    const QString title = _story->titleShown().isEmpty() ? l10n().tr(QStringLiteral("rsNoTitle")) : _story->titleShown();
    const QFontMetrics tm(f.title);
    const int headW = _head.isEmpty() ? 0 : tm.horizontalAdvance(_head + QStringLiteral("  "));
    _titleCut = tm.elidedText(title, Qt::ElideRight, std::max(40, textW - headW));
    _period = _story->period.trimmed().isEmpty() ? QString() : _story->period;
    // Three lines at most, laid out once from the body's start: a 1 MB body costs what a short one does.
    const QString body = _story->bodyShown().left(1200).simplified();
    if (!body.isEmpty()) {
        QTextLayout layout(body, f.body);
        layout.beginLayout();
        for (int n = 0; n < 3; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textW);
            const bool last = n == 2 && line.textStart() + line.textLength() < body.size();
            _body.append(last ? QFontMetrics(f.body).elidedText(body.mid(line.textStart()), Qt::ElideRight, textW)
                              : body.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    _counts = QStringLiteral("▣ %1   ▶ %2   ❑ %3").arg(_story->images.size()).arg(_story->videos.size()).arg(_story->bookIds.size());
    const QFontMetrics cm(f.cat), sm(f.small), bm(f.body);
    int h = _top + 8 + cm.height() + 4 + tm.height() + 4;
    if (!_period.isEmpty()) h += sm.height() + 4;
    if (!_body.isEmpty()) h += bm.lineSpacing() * int(_body.size()) + 4;
    h += sm.height() + 10;
    setFixedSize(kSbCardW, h);
    setAccessibleName(title);
    setToolTip(_titleCut == title ? QString() : title);
}

QStringList RsSbCard::bodyLines() const {
    return _body;
}

void RsSbCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(kSbAccent);
    QColor edge = palette::kLibraryBorder;
    qreal pen = 1;
    if (hasFocus()) {
        edge = accent;
        pen = 2;
    } else if (_hover) {
        edge = QColor(accent.red(), accent.green(), accent.blue(), 110);
    }
    p.setPen(QPen(edge, pen));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10, 10);
    const SbFonts f = sbFonts(font());
    const int textW = kSbCardW - 2 * kSbPad;
    int y = _top + 8;
    const auto line = [&](const QFont& font, QColor ink, const QString& text, int x = kSbPad) {
        const QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(x, y + fm.ascent(), text);
        return fm;
    };
    y += line(f.cat, _catInk, _cat).height() + 4;
    int x = kSbPad;
    if (!_head.isEmpty()) {
        line(f.title, accent, _head);
        x += QFontMetrics(f.title).horizontalAdvance(_head + QStringLiteral("  "));
    }
    y += line(f.title, palette().color(QPalette::WindowText), _titleCut, x).height() + 4;
    if (!_period.isEmpty()) {
        const QFontMetrics sm(f.small);
        p.setFont(f.small);
        p.setPen(accent);
        p.drawText(QRect(kSbPad, y, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(_period, Qt::ElideRight, textW));
        y += sm.height() + 4;
    }
    if (!_body.isEmpty()) {
        const QFontMetrics bm(f.body);
        for (const QString& text : _body) {
            line(f.body, QColor(0x37, 0x47, 0x4F), text);
            y += bm.lineSpacing();
        }
        y += 4;
    }
    line(f.small, palette::kCoolGrey500, _counts);
}

void RsSbCard::mousePressEvent(QMouseEvent* e) {
    _pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void RsSbCard::mouseReleaseEvent(QMouseEvent* e) {
    const bool pressed = std::exchange(_pressed, false);
    if (!pressed || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    if (_picture && _picture->geometry().contains(e->position().toPoint())) {
        auto showing = rsShowFullImage(this, _reference);
        Q_UNUSED(showing);
        return;
    }
    if (_open) _open();
}

void RsSbCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (_open) _open();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RsSbCard::enterEvent(QEnterEvent* e) {
    _hover = true;
    update();
    QWidget::enterEvent(e);
}

void RsSbCard::leaveEvent(QEvent* e) {
    _hover = false;
    update();
    QWidget::leaveEvent(e);
}

RsSbCard* _storyCard(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent) {
    RsPageRef self(page);
    return new RsSbCard(story, [self, story] {
        if (self) self->_openDetail(story);
    }, parent);
}

RsStoryBoard::RsStoryBoard(RsPageHost* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("rsStoryBoard"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    refresh();
}

void RsStoryBoard::refresh() {
    const RsStoryList list = _sbList(_page ? _page->state()->_books : QList<Book>());
    QWidget* header = _header(list);
    QWidget* body = _body(list);
    if (_headerW) {
        delete _column->replaceWidget(_headerW, header);
        _headerW->deleteLater();
    } else {
        _column->addWidget(header);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:%1").arg(palette::kLibraryBorder.name()));
        _column->addWidget(line);
    }
    if (_bodyW) {
        delete _column->replaceWidget(_bodyW, body);
        _bodyW->deleteLater();
    } else {
        _column->addWidget(body, 1);
    }
    _headerW = header;
    _bodyW = body;
}

QWidget* RsStoryBoard::_header(const RsStoryList& list) {
    L10nService& l = l10n();
    RsSbVars& v = rsSb();
    TavirResearchPageState* st = _page ? _page->state() : nullptr;
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("rsSbHeader"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 10, 16, 8);
    auto* first = new FlowLayout(nullptr, 8, 6);
    col->addLayout(first);
    auto* title = sbText(rsKE(QStringLiteral("스토리 보드"), QStringLiteral("Story board")), box, QStringLiteral("rsSbTitle"));
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:800"));
    first->addWidget(title);
    const int all = int(researchStore().stories->size());
    QString count = l.t(QStringLiteral("rsStoryCount"), {{QStringLiteral("a0"), QString::number(list.size())}});
    if (list.size() != all) count += QStringLiteral(" / ") + QString::number(all);
    first->addWidget(sbText(count, box, QStringLiteral("rsSbCount")));
    RsPageRef self(_page);
    auto* add = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("add"), Qt::white, 16), l.tr(QStringLiteral("rsNewStory")), box);
    add->setObjectName(QStringLiteral("rsSbNewStory"));
    add->setStyleSheet(QStringLiteral("QPushButton{background:#4A148C;color:white;border:none;border-radius:6px;padding:4px 12px}"));
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) rsSbNewStory(self);
    });
    first->addWidget(add);
    const auto rebuild = [st](std::function<void()> change) {
        if (st) st->rebuild(change);
        else change();
    };
    for (const auto& [value, ko, en] : {std::tuple{"date", "날짜순", "By date"}, std::tuple{"title", "제목순", "By title"}}) {
        const QString val = QString::fromLatin1(value);
        const bool on = (v.sort == u"title") == (val == u"title");
        auto* seg = sbChip(rsKE(QString::fromUtf8(ko), QString::fromLatin1(en)), on, QColor::fromRgba(kSbAccent), box,
                           QStringLiteral("rsSbSort-") + val);
        connect(seg, &QToolButton::clicked, this, [rebuild, val] { rebuild([val] { rsSb().sort = val; }); });
        first->addWidget(seg);
    }
    auto* search = new QLineEdit(box);
    search->setObjectName(QStringLiteral("rsSbSearch"));
    search->setFixedWidth(240);
    search->setPlaceholderText(l.tr(QStringLiteral("rsSearchAll")));
    search->setClearButtonEnabled(true);
    if (st) search->setText(st->_sbQueryCtl()->text());
    connect(search, &QLineEdit::textEdited, this, [st, rebuild](const QString& text) {
        if (st) st->_sbQueryCtl()->setText(text);
        rebuild([text] { rsSb().query = text; });
    });
    first->addWidget(search);
    auto* selectAll = sbChip(rsKE(QStringLiteral("모두 선택"), QStringLiteral("Select all")), true, QColor::fromRgba(kSbAccent), box,
                             QStringLiteral("rsSbSelectAll"));
    connect(selectAll, &QToolButton::clicked, this, [rebuild] {
        rebuild([] {
            rsSb().catOff.clear();
            rsSb().eraOff.clear();
            rsSb().catChipsHidden = false;
        });
    });
    first->addWidget(selectAll);
    const QList<RsSbCount> cats = rsSbCatCounts();
    auto* clearAll = sbChip(rsKE(QStringLiteral("모두 해제"), QStringLiteral("Clear all")), true, QColor::fromRgba(kSbAccent), box,
                            QStringLiteral("rsSbClearAll"));
    connect(clearAll, &QToolButton::clicked, this, [rebuild, cats] {
        rebuild([cats] {
            for (const RsSbCount& c : cats) rsSb().catOff.insert(c.name);
            rsSb().catChipsHidden = true;
        });
    });
    first->addWidget(clearAll);
    if (!v.catChipsHidden) {
        for (const RsSbCount& c : cats) {
            const bool on = !v.catOff.contains(c.name);
            auto* chip = sbChip(rsStoryCatLabel(c.name) + QStringLiteral("  ") + QString::number(c.count), on,
                                QColor::fromRgba(rsCatColor(c.name)), box, QStringLiteral("rsSbCat"));
            chip->setProperty("cat", c.name);
            const QString name = c.name;
            connect(chip, &QToolButton::clicked, this, [rebuild, name, on] {
                rebuild([name, on] {
                    if (on) rsSb().catOff.insert(name);
                    else rsSb().catOff.remove(name);
                });
            });
            first->addWidget(chip);
        }
    }
    auto* second = new FlowLayout(nullptr, 8, 6);
    col->addLayout(second);
    second->addWidget(sbText(rsKE(QStringLiteral("시대"), QStringLiteral("Era")), box, QStringLiteral("rsSbEraLabel")));
    for (const RsSbCount& e : rsSbEraCounts()) {
        const bool on = !v.eraOff.contains(e.name);
        auto* chip = sbChip(rsSbEraLabel(e.name) + QStringLiteral("  ") + QString::number(e.count), on, rsSbEraColor(e.name), box,
                            QStringLiteral("rsSbEra"));
        chip->setProperty("era", e.name);
        const QString name = e.name;
        connect(chip, &QToolButton::clicked, this, [rebuild, name, on] {
            rebuild([name, on] {
                if (on) rsSb().eraOff.insert(name);
                else rsSb().eraOff.remove(name);
            });
        });
        second->addWidget(chip);
    }
    return box;
}

QWidget* RsStoryBoard::_body(const RsStoryList& list) {
    L10nService& l = l10n();
    _cards = 0;
    if (list.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("rsSbEmpty"));
        auto* col = new QVBoxLayout(empty);
        col->addStretch(1);
        auto* icon = new QLabel(empty);
        icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("menu_book"), palette::kCoolGrey500, 48));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
        const QString text = researchStore().stories->isEmpty()
                                 ? l.tr(QStringLiteral("rsStoryEmpty"))
                                 : rsKE(QStringLiteral("고른 분류·시대에 맞는 이야기가 없습니다"), QStringLiteral("No stories match the selected filters"));
        auto* note = sbText(text, empty, QStringLiteral("rsSbEmptyText"));
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(QStringLiteral("color:%1").arg(palette::kCoolGrey500.name()));
        col->addWidget(note);
        col->addStretch(2);
        return empty;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rsSbScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(10);
    QHash<QString, RsStoryList> byEra;
    for (const auto& s : list) byEra[rsStoryEra(*s)].append(s);
    RsPageRef self(_page);
    for (const QString& era : kRsPhases()) {
        const RsStoryList group = byEra.value(era);
        if (group.isEmpty()) continue;
        const QColor colour = rsSbEraColor(era);
        auto* head = new QFrame(content);
        head->setObjectName(QStringLiteral("rsSbGroupHead"));
        head->setProperty("era", era);
        head->setStyleSheet(QStringLiteral("#rsSbGroupHead{background:%1;border-left:4px solid %2}").arg(sbRgba(colour, 0.08), colour.name()));
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(10, 6, 10, 6);
        auto* label = sbText(rsSbEraLabel(era) + QStringLiteral("  ") + QString::number(group.size()), head, QStringLiteral("rsSbGroupTitle"));
        label->setStyleSheet(QStringLiteral("font-weight:700;color:%1").arg(colour.name()));
        hl->addWidget(label);
        if (era == kRsPhases()[kRsPhaseUnknown]) {
            auto* hint = sbText(rsKE(QStringLiteral("연도를 넣거나 본문에 「1952년」처럼 적으면 맞는 시대로 옮겨 갑니다"),
                                     QStringLiteral("Add a year (or write e.g. 1952 in the text) to move it into the right era")),
                                head, QStringLiteral("rsSbUndatedHint"));
            hint->setStyleSheet(QStringLiteral("color:%1;font-size:11px").arg(palette::kCoolGrey500.name()));
            hl->addWidget(hint);
        }
        hl->addStretch(1);
        col->addWidget(head);
        const int n = rsSb().show.value(era, kRsSbPage);
        auto* cards = new QWidget(content);
        cards->setObjectName(QStringLiteral("rsSbGroupCards"));
        auto* flow = new FlowLayout(cards, 12, 12);
        for (int i = 0; i < group.size() && i < n; ++i) {
            flow->addWidget(_storyCard(_page, group[i], cards));
            ++_cards;
        }
        col->addWidget(cards);
        if (group.size() > n) {
            const int left = int(group.size()) - n;
            auto* more = new QPushButton(l10n().uiLanguage() == u"ko"
                                             ? QStringLiteral("더 보기 (") + QString::number(left) + QStringLiteral("개 남음)")
                                             : l.tF(QStringLiteral("Show more ({0} left)"), {left}),
                                         content);
            more->setObjectName(QStringLiteral("rsSbMore"));
            more->setFlat(true);
            more->setProperty("era", era);
            TavirResearchPageState* st = _page ? _page->state() : nullptr;
            connect(more, &QPushButton::clicked, this, [st, era, n] {
                const auto change = [era, n] { rsSb().show.insert(era, n + kRsSbMore); };
                if (st) st->rebuild(change);
                else change();
            });
            col->addWidget(more, 0, Qt::AlignLeft);
        }
    }
    col->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace zelvora
