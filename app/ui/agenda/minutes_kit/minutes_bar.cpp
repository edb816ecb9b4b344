/*
 * Draws a strip of chips for one minutes document and runs the tool behind each. The document's
 * entry is read from the store whenever it is needed, and the callbacks in _in give access to the
 * texts and the editor. When the store reports a change, the chips are rebuilt at once, or at the
 * next show if the bar is hidden. Tools that open a dialog are coroutines: they hold the bar in a
 * QPointer, test it after each wait and emit toolEnded when they are through, so the owner can
 * react.
 */
#include "ui/agenda/minutes_kit/minutes_bar.h"

#include "platform/preferences.h"
#include "services/agenda/minutes_pdf.h"
#include "ui/agenda/minutes_kit/attendance_sheet.h"
#include "ui/agenda/minutes_kit/decision_dialog.h"
#include "ui/agenda/minutes_kit/minutes_kit_text.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/shell/wqm_share.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/run_logged.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Json = MinutesStore::Json;

// Asks contains first, because a const lookup must not be given a missing key. Missing text comes
// back empty, and the captions use that to fall back to their label.
QString minutesBarText(const Json& entry, const char* key) {
    return entry.is_object() && entry.contains(key) ? MinutesStore::textOf(entry[key]) : QString();
}

// Just a boolean true counts as completed; a missing key or a value of another type does not.
bool minutesBarDone(const Json& entry) {
    const auto it = entry.find("done");
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

MinutesBar::MinutesBar(MinutesBarInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("minutesBar"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xF3, 0xF1));
    setPalette(p);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    _row = new QHBoxLayout(strip);
    _row->setContentsMargins(8, 5, 8, 5);
    _row->setSpacing(6);
    // The stretch keeps the chips to the left and must stay last: build clears everything before
    // it.
    _row->addStretch(1);
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Connected before load below, so a change reported during loading is not missed. The bar is
    // not visible yet at that point, so _ch merely marks it stale and showEvent redraws it.
    _listener = connect(&minutesStore(), &MinutesStore::changed, this, &MinutesBar::_ch);
    build();
    minutesStore().load();
}

MinutesBar::~MinutesBar() {
    dispose();
}

// Stops following the store. It can be called ahead of destruction, and the destructor's second
// call then does nothing.
void MinutesBar::dispose() {
    disconnect(_listener);
}

QString MinutesBar::_t(const char* ko, const char* en) {
    return minutesKitTextT(ko, en);
}

// Read anew on each call, so no caller works with an entry kept from before a dialog.
Json MinutesBar::_m() const {
    return minutesStore().of(_in.docId);
}

// English is used when the interface is not Korean, or when the document itself is English. An
// unset isEnglish callback counts as not English.
bool MinutesBar::_enLabels() const {
    return !minutesKitKo() || (_in.isEnglish && _in.isEnglish());
}

// Counts present members and all named members over the institutions taking part, by the rules
// AttendanceSheet uses. Blank names are not counted but keep their position: for names "A", "",
// "B" and m = [true, true, false], the stray flag at 1 is skipped and the result is 1 of 2.
std::pair<int, int> MinutesBar::attendanceCount() const {
    const MinutesStore& store = minutesStore();
    int present = 0, members = 0;
    for (const Json& body : store.bodies) {
        const QString id = body.contains("id") ? MinutesStore::textOf(body["id"]) : QString();
        const Json record = store.attOf(_in.docId, id);
        const auto on = record.find("on");
        // Just an explicit false leaves an institution out; without "on" it takes part.
        if (on != record.end() && on->is_boolean() && !on->get<bool>()) continue;
        const auto m = record.find("m");
        const QStringList names = MinutesStore::membersOf(body);
        for (qsizetype p = 0; p < names.size(); ++p) {
            if (isJsBlank(names[p])) continue;
            ++members;
            // m may be shorter than the member list, for instance when members were added later;
            // those without a flag count as absent.
            if (m != record.end() && m->is_array() && qsizetype(m->size()) > p && (*m)[p].is_boolean() && (*m)[p].get<bool>()) ++present;
        }
    }
    return {present, members};
}

// Captions are a snapshot of the entry and the attendance at this moment, so any change needs a
// new build. The actions read the entry again when they run.
QList<MinutesBar::Item> MinutesBar::_items() {
    const Json m = _m();
    const bool done = minutesBarDone(m);
    const QString when = minutesWhen(minutesBarText(m, "at"));
    const QString no = minutesBarText(m, "no");
    const QString author = minutesBarText(m, "author");
    const auto [present, members] = attendanceCount();
    // The actions are copied into the chips and start work that can outlast the bar, so they hold
    // it weakly.
    QPointer<MinutesBar> self = this;
    const auto edit = [self] {
        if (self) (void)self->_editInfo();
    };
    return {
        {QStringLiteral("📅"), when.isEmpty() ? _t("일시", "Date") : when, edit},
        {QStringLiteral("🏷"), no.isEmpty() ? _t("번호", "No.") : no, edit},
        {QStringLiteral("👤"), author.isEmpty() ? _t("작성자", "Author") : author, edit},
        {QStringLiteral("☑"),
         members > 0 ? _t("참석", "Present") + QLatin1Char(' ') + QString::number(present) + QLatin1Char('/') + QString::number(members)
                     : _t("참석 체크", "Attendance"),
         [self] {
             if (!self) return;
             // The coroutine lambda captures nothing and gets the bar as a parameter. Parameters
             // are copied into the coroutine's frame, whereas captures belong to the lambda
             // object, which is gone once this action returns while the sheet is still open.
             auto run = [](QPointer<MinutesBar> bar) -> QCoro::Task<> {
                 auto sheet = showAttendanceSheet(bar, bar->_in.docId);
                 co_await sheet;
                 if (bar) Q_EMIT bar->toolEnded(QStringLiteral("attendance"));
             };
             (void)run(self);
         }},
        {QStringLiteral("≡"), _t("참석자 넣기", "Insert attendees"), [self] {
             if (self) (void)self->_insertAttendees();
         }},
        {QStringLiteral("👥"), _t("멤버 넣기", "Members"), [self] {
             if (!self) return;
             auto run = [](QPointer<MinutesBar> bar) -> QCoro::Task<> {
                 auto editor = showServiceBodiesEditor(bar);
                 co_await editor;
                 if (!bar) co_return;
                 // Member lists may have changed in the editor, and the attendance chip counts
                 // them.
                 bar->build();
                 Q_EMIT bar->toolEnded(QStringLiteral("members"));
             };
             (void)run(self);
         }},
        {QStringLiteral("⚖"), _t("결정 사항", "Decision"), [self] {
             if (self) (void)self->_decision();
         }, kGreen},
        {QStringLiteral("✍"), _t("서명 넣기", "Sign"), [self] {
             if (self) self->_sign();
         }},
        {QStringLiteral("🖨"), _t("인쇄 · PDF", "Print · PDF"), [self] {
             if (self) (void)self->_print();
         }},
        {done ? QStringLiteral("✔") : QStringLiteral("○"), done ? _t("완결", "Completed") : _t("완결 표시", "Mark completed"),
         [self] {
             if (self) self->_toggleDone();
         },
         kDoneGreen, done},
    };
}

void MinutesBar::build() {
    // Cleared here, not in showEvent, so a rebuild from any path settles an outstanding one.
    _stale = false;
    while (_row->count() > 1) {
        QLayoutItem* item = _row->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Deleted later: a chip may be the sender of what rebuilt the bar.
            w->hide();
            // The new chips take the same names, so the old ones must not be found under them any
            // more.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const QList<Item> items = _items();
    for (int i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        auto* chip = new QToolButton(_row->parentWidget());
        // Names count from 1: the date chip is minutesChip_1 and the completed chip, tenth in the
        // list, is minutesChip_10.
        chip->setObjectName(QStringLiteral("minutesChip_%1").arg(i + 1));
        chip->setText(it.glyph + QLatin1Char(' ') + it.caption);
        chip->setCursor(Qt::PointingHandCursor);
        QFont f = chip->font();
        f.setPointSize(12);
        f.setBold(true);
        chip->setFont(f);
        // A filled chip swaps its colours, with white text on the item's colour. The completed
        // chip is the one that uses this, and just while the entry is done.
        const QString fg = it.filled ? QStringLiteral("white") : it.color.name();
        const QString bg = it.filled ? it.color.name() : QStringLiteral("white");
        const QString border = it.filled ? it.color.name() : QStringLiteral("#C9D6DD");
        chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; padding: 3px 10px; }")
                                .arg(fg, bg, border));
        chip->setProperty("filled", it.filled);
        // The action is copied into the handler, because `it` refers to the local list that ends
        // with this function.
        connect(chip, &QToolButton::clicked, this, [run = it.action] { run(); });
        _row->insertWidget(i, chip);
    }
}

void MinutesBar::_ch() {
    // Any number of changes while hidden thus cost one rebuild, done by showEvent.
    if (!isVisible()) {
        _stale = true;
        return;
    }
    build();
}

void MinutesBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_stale) build();
}

QCoro::Task<> MinutesBar::_editInfo() {
    QPointer<MinutesBar> self = this;
    NewMinutesArgs args;
    args.init = _m();
    args.initDocId = _in.docId;
    args.initTitle = _in.titleOf ? _in.titleOf() : QString();
    auto dialog = showNewMinutesDialog(this, std::move(args));
    const std::optional<QMap<QString, QString>> result = co_await dialog;
    if (!self) co_return;
    if (result) {
        // The entry is read again after the dialog, as it may have changed meanwhile. Just the
        // five keys below are replaced, so others such as "att" and "done" survive.
        Json entry = self->_m();
        // All five are written: a field left out of the result is stored as an empty string.
        for (const char* key : {"titleEn", "author", "at", "no", "inst"}) entry[key] = result->value(QString::fromLatin1(key)).toStdString();
        minutesStore().set(self->_in.docId, entry);
        const QString author = result->value(QStringLiteral("author"));
        // The last author is remembered in the preferences, but clearing the field here does not
        // erase the remembered one.
        if (!author.isEmpty())
            runLogged(QStringLiteral("minutes author"), [&] { Preferences::instance().setString(QStringLiteral("minutes_author"), author); });
    }
    // Emitted with or without a result, so the owner learns in both cases that the dialog is over.
    Q_EMIT self->toolEnded(QStringLiteral("details"));
}

QCoro::Task<> MinutesBar::_insertAttendees() {
    QPointer<MinutesBar> self = this;
    // True as soon as one institution has a member whose name is not blank.
    const auto named = [] {
        for (const Json& b : minutesStore().bodies)
            for (const QString& m : MinutesStore::membersOf(b))
                if (!isJsBlank(m)) return true;
        return false;
    };
    // With nobody to list, the members editor opens first. If there is still no name afterwards,
    // the tool ends without inserting anything.
    if (!named()) {
        auto editor = showServiceBodiesEditor(this);
        co_await editor;
        if (!self) co_return;
        self->build();
        if (!named()) {
            Q_EMIT self->toolEnded(QStringLiteral("attendees"));
            co_return;
        }
    }
    if (self->_in.insertText) self->_in.insertText(minutesStore().attendeesText(self->_in.docId, self->_enLabels()));
    Q_EMIT self->toolEnded(QStringLiteral("attendees"));
}

// Gathers all that the suggestion depends on into one value. Unset callbacks leave the title and
// texts empty.
MinutesDecision::Suggestion MinutesBar::decisionSuggestion() const {
    MinutesDecision::Inputs in;
    in.docId = _in.docId;
    in.entry = _m();
    in.meta = minutesStore().meta;
    in.title = _in.titleOf ? _in.titleOf() : QString();
    // texts() yields Korean first and English second, so the tie must keep this order.
    if (_in.texts) std::tie(in.koText, in.enText) = _in.texts();
    in.storedTags = minutesStore().tags;
    in.english = _enLabels();
    in.now = QDateTime::currentDateTime();
    return MinutesDecision::suggest(in);
}

QCoro::Task<> MinutesBar::_decision() {
    QPointer<MinutesBar> self = this;
    // Settled before the dialog opens, so the label keeps that language even if the document's
    // changes while it is open.
    const bool english = _enLabels();
    auto dialog = showDecisionDialog(this, decisionSuggestion());
    const std::optional<DecisionDialog::Result> result = co_await dialog;
    if (!self) co_return;
    // Without a number there is no decision line, and the tags are not recorded as used either.
    if (result && !isJsBlank(result->number)) {
        if (self->_in.insertStyled)
            self->_in.insertStyled(QStringLiteral("\n"), MinutesDecision::label(result->number, english), QStringLiteral("#1B7A3E"), result->tags);
        if (!result->tags.isEmpty()) minutesStore().useTags(result->tags);
    }
    // Tested again because the callback and the store ran other code in between.
    if (self) Q_EMIT self->toolEnded(QStringLiteral("decision"));
}

// Inserts the author and the current time, not the meeting's own "at". The text starts and ends
// with a line break so that it stands on lines of its own, and it is inserted even when no author
// is set.
void MinutesBar::_sign() {
    const QString author = jsTrimmed(minutesBarText(_m(), "author"));
    const QString date = minutesWhen(isoLocalNow());
    const QString text = _enLabels() ? QStringLiteral("\n") + l10n().tE(QStringLiteral("Author")) + QStringLiteral(": ") + author +
                                           QStringLiteral("\n") + l10n().tE(QStringLiteral("Date")) + QStringLiteral(": ") + date +
                                           QStringLiteral("\n")
                                     : QStringLiteral("\n작성자: ") + author + QStringLiteral("\n일시: ") + date + QStringLiteral("\n");
    if (_in.insertText) _in.insertText(text);
}

QCoro::Task<> MinutesBar::_print() {
    QPointer<MinutesBar> self = this;
    auto* choices = new QWidget;
    choices->setObjectName(QStringLiteral("minutesPrintSheet"));
    auto* column = new QVBoxLayout(choices);
    const std::pair<const char*, std::pair<const char*, const char*>> modes[] = {
        {"ko", {"한글 인쇄 (PDF)", "Korean (PDF)"}},
        {"en", {"영문 인쇄 (PDF)", "English (PDF)"}},
        {"both", {"통합 인쇄 — 한글 + 영문 (PDF)", "Combined — Korean + English (PDF)"}},
    };
    for (const auto& [mode, caption] : modes) {
        auto* row = new QPushButton(QStringLiteral("🖨  ") + _t(caption.first, caption.second), choices);
        row->setObjectName(QStringLiteral("minutesPrint_") + QLatin1String(mode));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; }"));
        // The handler keeps the mode as its own QString, which the overlay hands back as the
        // answer.
        connect(row, &QPushButton::clicked, choices, [choices, m = QString::fromLatin1(mode)] { ModalOverlay::finishFrom(choices, m); });
        column->addWidget(row);
    }
    auto sheet = BottomSheet::open(this, choices);
    const QVariant picked = co_await sheet;
    // Closing the sheet without a choice gives an invalid answer, and nothing is printed.
    if (!self || !picked.isValid()) co_return;
    const QString mode = picked.toString();
    auto [ko, en] = self->_in.texts ? self->_in.texts() : std::pair<QString, QString>();
    // Translation is needed when the chosen print includes English, there is none yet, and there
    // is Korean to translate. For "both" with Korean only, it runs; for "ko" it never does.
    if (mode != QLatin1String("ko") && isJsBlank(en) && !isJsBlank(ko)) {
        if (self->_in.translateToEn) {
            auto translating = self->_in.translateToEn();
            co_await translating;
        }
        if (!self) co_return;
        // translateToEn hands nothing back here, so its outcome is picked up by reading the texts
        // again.
        std::tie(ko, en) = self->_in.texts ? self->_in.texts() : std::pair<QString, QString>();
        if (isJsBlank(en)) {
            TimedSnackBar::showIn(self, _t("영문 번역이 없어 인쇄하지 않았습니다", "No English translation — not printed"));
            Q_EMIT self->toolEnded(QStringLiteral("print"));
            co_return;
        }
    }
    // co_await rethrows what the awaited task threw, so this one block covers both building the
    // PDF and saving it.
    try {
        const Json m = self->_m();
        // English goes in before Korean here, the reverse of what texts() returns; both are plain
        // strings, so a mix-up would still compile.
        auto building = buildMinutesPdf(en, ko, minutesBarText(m, "no"), self->_in.titleOf ? self->_in.titleOf() : QString(),
                                        minutesBarText(m, "titleEn"), minutesWhen(minutesBarText(m, "at")), mode);
        const QString path = co_await building;
        if (!self) co_return;
        self->_lastPdf = path;
        auto saving = wqmSaveOrShareFile(self, path);
        co_await saving;
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(self, QStringLiteral("PDF: ") + QString::fromUtf8(e.what()));
    }
    if (self) Q_EMIT self->toolEnded(QStringLiteral("print"));
}

// An entry without "done" reads as not completed, so the first click sets it to true. There is no
// build() here: the redraw relies on the store's changed signal reaching _ch.
void MinutesBar::_toggleDone() {
    Json entry = _m();
    entry["done"] = !minutesBarDone(entry);
    minutesStore().set(_in.docId, entry);
}

} // namespace zelvora
