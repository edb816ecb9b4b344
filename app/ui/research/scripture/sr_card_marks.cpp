/*
 * Draws the status marks of the research grid and keeps the user's "done" marks. The marks read
 * the refresh state, the revision overlay and the stale check at build time, and decorate() places
 * them by column. Done marks live in one process-wide SrDoneMarks, loaded from the preferences
 * once and written back whole after each toggle; a stored value that could not be decoded is set
 * aside before that write. The counts behind the contents badges are made in a single pass over
 * the cells and reused until the page's _tick changes.
 */
#include "ui/research/scripture/sr_cards.h"

#include "platform/preferences.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_card_widgets.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"
#include "util/debug_log.h"
#include "util/run_logged.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {


// The value kept aside as "sr_done_v1.bad" before the first write: the stored text that did not
// decode, so a write of the marks read since never loses it.
std::optional<QString>& doneBadPending() {
    // One value for the whole process, shared by srDoneLoad, which fills it, and srDoneSave, which
    // writes it out and clears it.
    static std::optional<QString> pending;
    return pending;
}

// Turns any JSON value into a text uid, so a list with mixed types still loads. The number 12
// becomes "12", true becomes "true", and arrays and objects become compact JSON. Seventeen
// significant digits are enough to tell any two doubles apart.
QString doneElementText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The stored value as text, whatever its type.
QString doneRawText(const Preferences& prefs) {
    // Used when the preference is not a string. A string list is joined by line breaks because
    // QVariant::toString gives an empty text for a list of several entries, and the content would
    // be lost.
    const std::optional<QVariant> raw = prefs.raw(kSrDonePref);
    if (!raw) return {};
    if (raw->typeId() == QMetaType::QStringList) return raw->toStringList().join(QLatin1Char('\n'));
    return raw->toString();
}

// A small ring: the card is being refreshed.
class SrBusyRing : public QWidget {
  public:
    explicit SrBusyRing(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(0xFF6A1B9A), 1.6));
        // Qt counts arc angles in sixteenths of a degree, with 0 at three o'clock. The arc starts
        // at the top and runs 270 degrees clockwise, leaving the upper left quarter open. The one
        // pixel inset keeps the pen inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    }
};

// Picks the font family by the interface language, not by the text that is drawn with it.
QFont markFont(double size, bool bold) {
    QFont f = L10nService::instance().uiLanguage() == QLatin1String("ko") ? srKoFont(size) : srEnFont(size);
    f.setBold(bold);
    return f;
}

// A chip without ground, border or padding that ignores taps. Callers that need a tap switch it on
// again, as the failure mark and the rebuild icon do.
SrTapChip* plainMark(const QString& text, unsigned ink, double size, bool bold, QWidget* parent) {
    auto* chip = new SrTapChip(text, QColor::fromRgba(ink), Qt::transparent, Qt::transparent, 1, 0, markFont(size, bold), parent);
    chip->setTappable(false);
    return chip;
}

} // namespace

// Formats a stored time for display in local time: month 3, day 5, 7:04 gives " · 3-5 07:04", with
// hours and minutes padded but not month and day. Text that parses in neither ISO form gives an
// empty string, so a label simply ends without a time.
QString srMarkTime(const QString& iso) {
    QDateTime t = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(iso.trimmed(), Qt::ISODate);
    if (!t.isValid()) return {};
    const QDateTime local = t.toLocalTime();
    return QStringLiteral(" · %1-%2 %3:%4")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

// Counts stale cells and cells with open revisions, per ch and in total. Both totals are raised
// together with their per-ch entry, so they equal the sum of those entries.
SrCardCounts srCountCards(const QList<SrCell>& cells) {
    SrCardCounts counts;
    const QHash<qint64, QList<RevRow>>& rows = RevisionOverlay::instance().byPara();
    for (const SrCell& c : cells) {
        if (srCardStale(c)) {
            ++counts.stale[c.ch];
            ++counts.staleAll;
        }
        // Revisions are filed by paragraph id, so a cell without a valid one is passed over here,
        // after the stale check has already been made for it.
        if (c.pid < 1) continue;
        const auto it = rows.constFind(c.pid);
        // Counts cells, not revisions: a cell with three open rows adds 1.
        if (it != rows.constEnd() && std::any_of(it->cbegin(), it->cend(), [](const RevRow& r) { return r.open(); })) {
            ++counts.revOpen[c.ch];
            ++counts.revOpenAll;
        }
    }
    return counts;
}

// The marks of every book, shared by all pages of the process; they hold nothing until srDoneLoad
// has run.
SrDoneMarks& srDoneMarks() {
    static SrDoneMarks marks;
    return marks;
}

// Reads the stored marks into memory, a JSON object that maps each book uid to an array of
// paragraph uids. Later calls return at once, so marks changed in memory are not overwritten by
// the stored ones.
void srDoneLoad() {
    SrDoneMarks& marks = srDoneMarks();
    if (marks.loaded) return;
    // Set before reading, so an absent or unreadable value also counts as loaded and is not read
    // and logged again at each call.
    marks.loaded = true;
    Preferences& prefs = Preferences::instance();
    if (!prefs.contains(kSrDonePref)) return;
    const std::optional<QString> stored = prefs.getString(kSrDonePref);
    QJsonParseError err{};
    const QJsonDocument doc = stored ? QJsonDocument::fromJson(stored->toUtf8(), &err) : QJsonDocument();
    // Three cases count as unreadable: a value that is not a string, text that is not JSON, and
    // JSON whose top level is not an object. The first must be tested on its own, as err still
    // says NoError when nothing was parsed.
    if (!stored || err.error != QJsonParseError::NoError || !doc.isObject()) {
        doneBadPending() = stored ? *stored : doneRawText(prefs);
        debugLog("SR", QStringLiteral("done marks unreadable; kept aside before the next write"));
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray()) {
            debugLog("SR", QStringLiteral("done marks of book %1 skipped: not an array").arg(it.key()));
            continue;
        }
        QStringList uids;
        for (const QJsonValue& v : it.value().toArray()) {
            const QString uid = doneElementText(v);
            // Keeps the first of several equal uids. The check runs on the converted text, so the
            // number 12 and the string "12" count as the same mark.
            if (!uids.contains(uid)) uids << uid;
        }
        marks.books.insert(it.key(), uids);
    }
}

// Writes all marks of all books as one JSON object, so srDoneLoad must have run before, or the
// stored marks would be replaced by an empty set.
void srDoneSave() {
    Preferences& prefs = Preferences::instance();
    // The undecodable text goes to its own key before the main key is overwritten below; the
    // reverse order could lose it if the program stopped in between. The reset makes this happen
    // once.
    if (std::optional<QString>& bad = doneBadPending()) {
        prefs.setString(kSrDoneBadPref, *bad);
        bad.reset();
    }
    QJsonObject object;
    const SrDoneMarks& marks = srDoneMarks();
    // A book whose last mark was removed is still written, with an empty array.
    for (auto it = marks.books.constBegin(); it != marks.books.constEnd(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    prefs.setString(kSrDonePref, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Builds the analysis pill and, where a check has left results, up to three flash chips beside it.
// The state is tested in a fixed order: a cell with a stored time that is being refreshed shows
// "busy", and the time appears only when the state is none of the three special ones.
QWidget* SrCards::_anaMark(const SrCell& cell, QWidget* parent) {
    const QString state = srCardState().value().value(cell.paraUid);
    QString label;
    unsigned ground = 0, ink = 0;
    const bool failed = state.startsWith(QLatin1String("fail:"));
    if (state == QLatin1String("busy")) {
        label = srTr("srAnaBusy");
        ground = 0xFFF3E5F5;
        ink = 0xFF6A1B9A;
    } else if (state == QLatin1String("same")) {
        label = srTr("srAnaSame");
        ground = 0xFFECEFF1;
        ink = 0xFF546E7A;
    } else if (failed) {
        label = srTr("srAnaFail");
        ground = 0xFFFFEBEE;
        ink = 0xFFC62828;
    } else if (!cell.at.isEmpty()) {
        label = srTr("srAnaUpdated") + srMarkTime(cell.at);
        ground = 0xFFE8F5E9;
        ink = 0xFF2E7D32;
    } else {
        label = srTr("srAnaNone");
        ground = 0xFFF1F3F4;
        ink = 0xFF78909C;
    }
    // The border is the ink colour at 40 percent, so it needs no colour of its own in each branch.
    QColor line = QColor::fromRgba(ink);
    line.setAlphaF(0.4);
    // Created without a parent because its place is decided below: directly in the parent, or in a
    // box together with the flash chips.
    auto* pill = new SrTapChip(label, QColor::fromRgba(ink), QColor::fromRgba(ground), line, 1, 9, markFont(10, true), nullptr);
    pill->setObjectName(QStringLiteral("srAnaMark"));
    pill->setTappable(failed);
    // Only a failure has something to open, so only then is the pill tappable. The reason is what
    // follows the five characters of "fail:".
    if (failed) {
        QPointer<SrCards> self(this);
        connect(pill, &SrTapChip::clicked, this, [self, reason = state.mid(5)] {
            if (self) self->_showCardFail(reason);
        });
    }
    // A local copy: the kinds table below stores pointers into its lists, so the copy has to live
    // until the loop is done.
    const auto fixes = srCardGlossFixed().value();
    const auto fix = fixes.constFind(cell.paraUid);
    // While a refresh runs or after it has failed, the pill stands alone and the results of an
    // earlier check are not offered.
    if (failed || state == QLatin1String("busy") || fix == fixes.constEnd()) {
        pill->setParent(parent);
        return pill;
    }
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srAnaMarks"));
    auto* flow = new FlowLayout(box, 4, 3);
    flow->setContentsMargins(0, 0, 0, 0);
    pill->setParent(box);
    flow->addWidget(pill);
    struct Kind {
        const char* kind;
        const char* key;
        const QList<SrGlossTriple>* list;
        unsigned ground, ink;
    };
    // The ground colours carry their own alpha, which _flashChip hands on as the text highlight;
    // 0xAA, for example, is about two thirds opaque. The first name in each row becomes part of
    // the highlight key, so the three must differ.
    const Kind kinds[] = {{"fix", "srFlashFix", &fix->changes, 0xAAFFEB3B, 0xFF8D6E00},
                          {"old", "srFlashOld", &fix->oldTextItems, 0x99FF9E80, 0xFFBF360C},
                          {"judge", "srFlashJudge", &fix->mismatchItems, 0x88F48FB1, 0xFFAD1457}};
    for (const Kind& k : kinds) {
        // An empty group gets no chip, so no label ever reads 0.
        if (k.list->isEmpty()) continue;
        flow->addWidget(_flashChip(cell, QString::fromLatin1(k.kind),
                                   srTr(k.key) + QLatin1Char(' ') + QString::number(k.list->size()), *k.list,
                                   QColor::fromRgba(k.ground), QColor::fromRgba(k.ink), box));
    }
    return box;
}

// Builds the state line of a local card: progress, failure or time of the last update, then the
// mismatch warning, then the rebuild icon. For a cell without a valid pid it returns an empty box
// rather than null, so the result can always be placed in a layout.
QWidget* SrCards::_cardMark(const SrCell& cell, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srCardMark"));
    if (cell.pid < 1) return box;
    auto* flow = new FlowLayout(box, 4, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    const QString state = srCardState().value().value(cell.paraUid);
    QPointer<SrCards> self(this);
    if (state == QLatin1String("busy")) {
        auto* ring = new SrBusyRing(box);
        ring->setObjectName(QStringLiteral("srCardBusy"));
        flow->addWidget(ring);
        flow->addWidget(plainMark(srTr("srCardUpdating"), 0xFF6A1B9A, 9.5, false, box));
        // Returns before the rebuild icon is added, so a card that is being refreshed offers no
        // second refresh here.
        return box;
    }
    if (state.startsWith(QLatin1String("fail:"))) {
        auto* fail = plainMark(srTr("srCardFailed") + QStringLiteral(" ⓘ"), 0xFFC62828, 9.5, true, box);
        fail->setObjectName(QStringLiteral("srCardFail"));
        fail->setUnderline(true);
        fail->setTappable(true);
        fail->setToolTip(state.mid(5));
        // A tap tries the refresh again, unlike the failed analysis pill, whose tap opens the
        // reason. Here the reason is in the tooltip.
        connect(fail, &SrTapChip::clicked, this, [self, cell] {
            if (self) runLogged(QStringLiteral("sr.refresh"), self->_refreshCell(cell));
        });
        flow->addWidget(fail);
    } else if (!cell.at.isEmpty()) {
        auto* updated = new SrTapChip(srTr("srCardUpdated") + srMarkTime(cell.at), QColor::fromRgba(0xFF2E7D32),
                                      QColor::fromRgba(0xFFE8F5E9), QColor::fromRgba(0xFFA5D6A7), 1, 8,
                                      markFont(9.5, true), box);
        updated->setObjectName(QStringLiteral("srCardUpdated"));
        updated->setTappable(false);
        flow->addWidget(updated);
    }
    // Tested apart from the state above, so the warning can stand next to an update time as well
    // as next to a failure.
    if (srCardStale(cell)) {
        auto* stale = plainMark(srTr("srCardMismatch"), 0xFFEF6C00, 9.5, true, box);
        stale->setObjectName(QStringLiteral("srCardStale"));
        stale->setToolTip(srTr("srCardMismatchTip"));
        flow->addWidget(stale);
    }
    auto* rebuildIcon = plainMark(QStringLiteral("⟳"), 0xFF90A0A6, 10.5, false, box);
    rebuildIcon->setObjectName(QStringLiteral("srCardRebuild"));
    rebuildIcon->setFixedSize(18, 18);
    rebuildIcon->setTappable(true);
    rebuildIcon->setToolTip(srTr("srCardRebuild"));
    connect(rebuildIcon, &SrTapChip::clicked, this, [self, cell] {
        if (self) runLogged(QStringLiteral("sr.refresh"), self->_refreshCell(cell));
    });
    flow->addWidget(rebuildIcon);
    return box;
}

// Gives one dot for all revisions of a paragraph, or null when none is open or accepted. Open
// wins: with one open and two accepted rows the dot is purple and its tooltip speaks of the
// pending one.
QWidget* SrCards::_revDot(const SrCell& cell, QWidget* parent) {
    if (cell.pid < 1) return nullptr;
    const QList<RevRow> rows = RevisionOverlay::instance().byPara().value(cell.pid);
    const bool open = std::any_of(rows.cbegin(), rows.cend(), [](const RevRow& r) { return r.open(); });
    const bool accepted =
        std::any_of(rows.cbegin(), rows.cend(), [](const RevRow& r) { return r.status == QLatin1String("accepted"); });
    if (!open && !accepted) return nullptr;
    auto* dot = new SrDot(QColor::fromRgba(open ? 0xFF6A1B9A : 0xFF2E7D32), 8, parent);
    dot->setObjectName(QStringLiteral("srRevDot"));
    dot->setToolTip(srTr(open ? "srRevPending" : "srRevAccepted"));
    return dot;
}

// Looks in memory and does not load the marks, so before srDoneLoad has run every cell counts as
// not done. Without a book the answer is false.
bool SrCards::_isDone(const SrCell& cell) const {
    if (!_page->_book) return false;
    const auto it = srDoneMarks().books.constFind(_page->_book->bookUid);
    return it != srDoneMarks().books.constEnd() && it->contains(cell.paraUid);
}

// The tap toggles by the state found at that moment, not by the one drawn here.
QWidget* SrCards::_doneMark(const SrCell& cell, QWidget* parent) {
    const bool done = _isDone(cell);
    auto* mark = new SrTapChip(done ? QStringLiteral("✔ ") + srTr("srDone") : QStringLiteral("○"),
                               QColor::fromRgba(done ? 0xFF2E7D32 : 0xFFB0BEC5), Qt::transparent, Qt::transparent, 1, 0,
                               markFont(done ? 9.5 : 12, done), parent);
    mark->setObjectName(QStringLiteral("srDoneMark"));
    mark->setProperty("srDone", done);
    mark->setToolTip(srTr(done ? "srDoneTip" : "srNotDoneTip"));
    QPointer<SrCards> self(this);
    connect(mark, &SrTapChip::clicked, this, [self, cell] {
        if (self) self->_doneToggle(cell);
    });
    return mark;
}

void SrCards::_doneToggle(const SrCell& cell) {
    if (!_page->_book || cell.paraUid.isEmpty()) return;
    // Must come before the change: a toggle on marks not yet loaded would be saved as the full set
    // and wipe out what was stored.
    _doneLoad();
    // operator[] creates an empty list for a book that has no marks yet.
    QStringList& uids = srDoneMarks().books[_page->_book->bookUid];
    // removeAll leaves no copy behind, so one tap is enough to clear a mark.
    if (uids.contains(cell.paraUid)) uids.removeAll(cell.paraUid);
    else uids << cell.paraUid;
    // The page is rebuilt from the marks in memory, so the tap shows before the preferences are
    // written.
    _page->rebuild();
    srDoneSave();
}

void SrCards::_doneLoad() { srDoneLoad(); }

// Jumps to the cell after the last one marked done, in page order. It does nothing without a book,
// cells or marks, or when none of the marked uids is on the page.
void SrCards::_doneJump() {
    if (!_page->_book || _page->_cells.isEmpty()) return;
    const auto it = srDoneMarks().books.constFind(_page->_book->bookUid);
    if (it == srDoneMarks().books.constEnd() || it->isEmpty()) return;
    const QSet<QString> done(it->cbegin(), it->cend());
    qsizetype last = -1;
    // Runs to the end on purpose, as the last match counts: with cells 0, 1 and 4 done, last is 4
    // and the jump goes to 5, past the unmarked 2 and 3.
    for (qsizetype i = 0; i < _page->_cells.size(); ++i)
        if (done.contains(_page->_cells[i].paraUid)) last = i;
    if (last < 0) return;
    // When the final cell is the one done there is no next cell, so the index is held at the end:
    // of ten cells with number 9 done, the target is 9, not 10.
    const QString uid = _page->_cells[std::min(last + 1, _page->_cells.size() - 1)].paraUid;
    QPointer<SrCards> self(this);
    // Put off to the next turn of the event loop, so the work now in progress ends first. The uid
    // is passed instead of an index, which could point to another cell if the list changed in
    // between.
    QTimer::singleShot(0, this, [self, uid] {
        if (!self) return;
        self->_page->_jumpToCell(uid);
        emit self->doneJumped(uid);
    });
}

// Counts again only when _tick differs from the one last counted at. Cells or revisions that
// change without a new _tick therefore keep showing the old counts. The reference points to the
// cache and is overwritten by the next count.
const SrCardCounts& SrCards::_counts() {
    if (_countedAt != _page->_tick) {
        _cached = srCountCards(_page->_cells);
        _countedAt = _page->_tick;
    }
    return _cached;
}

// Without a ch the total is given; a ch that has no entry gives 0.
int SrCards::_staleIn(const std::optional<QString>& ch) {
    const SrCardCounts& c = _counts();
    return ch ? c.stale.value(*ch) : c.staleAll;
}

int SrCards::_revOpenIn(const std::optional<QString>& ch) {
    const SrCardCounts& c = _counts();
    return ch ? c.revOpen.value(*ch) : c.revOpenAll;
}

// Adds marks to a finished cell box: column 0 gets the revision dot, card state and done mark,
// column 1 the re-analysis bar, column 2 the analysis pill. Nothing is added on the phone layout
// or when the box has no QVBoxLayout, since the inserts need one.
void SrCards::decorate(const SrCell& cell, int col, QWidget* box) {
    if (_page->_phone) return;
    auto* column = qobject_cast<QVBoxLayout*>(box->layout());
    if (!column) return;
    if (col == 0) {
        if (QWidget* dot = _revDot(cell, box)) {
            // The dot stands beside the number.
            QLayoutItem* first = column->count() > 0 ? column->itemAt(0) : nullptr;
            // The first item may be missing or may be no widget; the dot then gets a line of its
            // own.
            QWidget* num = first ? first->widget() : nullptr;
            auto* line = new QWidget(box);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            if (num) {
                // The number is taken out of the column before it moves into the new line, so that
                // one widget is never held by two layouts.
                column->removeWidget(num);
                num->setParent(line);
                h->addWidget(num);
            }
            dot->setParent(line);
            h->addWidget(dot, 0, Qt::AlignVCenter);
            h->addStretch(1);
            column->insertWidget(0, line);
        }
        // Added after the dot line has been placed, so item 0 was still the number when it was
        // looked up.
        if (cell.pid >= 1) column->addWidget(_cardMark(cell, box));
        if (!cell.paraUid.isEmpty()) column->addWidget(_doneMark(cell, box), 0, Qt::AlignLeft);
    } else if (col == 1) {
        // Inserted at the top, above the text. The text tools are built here and laid into the
        // bar, which is why srCardToolsFor adds none to a local card in this column.
        if (cell.pid > 0) column->insertWidget(0, _reanalyzeBar(cell, _page->_textTools(cell, box), box));
    } else if (col == 2) {
        column->insertWidget(0, _anaMark(cell, box), 0, Qt::AlignLeft);
    }
}

// Builds the badges for one entry of the contents, or for the whole book when ch is empty. It
// returns null when there is nothing to count, so the caller has to test the result. Three stale
// cells and one open revision give "⚠3" and "1".
QWidget* SrCards::tocBadges(const std::optional<QString>& ch, QWidget* parent) {
    const int stale = _staleIn(ch);
    const int open = _revOpenIn(ch);
    if (stale <= 0 && open <= 0) return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srTocBadges"));
    // A tap goes through to the entry under the badges, which also carries their tooltip.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (stale > 0) box->setToolTip(srTr("srTocMismatch"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 6, 0);
    line->setSpacing(4);
    line->addStretch(1);
    if (stale > 0) {
        auto* badge = new SrTapChip(QStringLiteral("⚠") + QString::number(stale), QColor::fromRgba(0xFFE65100),
                                    QColor::fromRgba(0xFFFFF3E0), QColor::fromRgba(0xFFFFB74D), 1, 8, markFont(9.5, true), box);
        badge->setObjectName(QStringLiteral("srTocStale"));
        badge->setTappable(false);
        badge->setToolTip(srTr("srTocMismatch"));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (open > 0) {
        auto* pill = new SrTapChip(QString::number(open), Qt::white, QColor::fromRgba(0xFF6A1B9A),
                                   QColor::fromRgba(0xFF6A1B9A), 1, 8, markFont(9.5, true), box);
        pill->setObjectName(QStringLiteral("srTocRevOpen"));
        pill->setTappable(false);
        line->addWidget(pill, 0, Qt::AlignVCenter);
    }
    return box;
}

} // namespace zelvora
