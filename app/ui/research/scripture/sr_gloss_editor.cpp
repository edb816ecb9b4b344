/*
 * Draws and drives the inline form that adds one term to the glossary or corrects its rendering. A
 * chip or a tap in the revision flow ends in _glOpen, which fills the state members; _rebuild then
 * asks the host to lay out again, and _glEditor makes its widgets from those members. Widgets are
 * thus disposable: each keystroke is copied back into a member, so a rebuild loses nothing typed.
 * _glSave writes the rule to the glossary first and to the external lexicon second, closes the
 * editor and may offer to replace dropped renderings elsewhere. The revision hooks are
 * process-wide, so a table of owners decides which screen may clear them.
 */
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_label.h"

#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/glossary/qa_check_service.h"
#include "services/library/bilingual_text.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/research/gloss_broadcast_dialog.h"
#include "ui/research/scripture/sr_text.h"
#include "util/run_logged.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace zelvora {

namespace {

const QString kGlReason = QStringLiteral("Scripture Research 용어집 추가");
constexpr unsigned kGlAmber = 0xFF8A5A00;
constexpr unsigned kGlTeal = 0xFF00695C;
constexpr unsigned kGlGrey = 0xFF6B7C85;
constexpr unsigned kGlRed = 0xFFB4533C;

// A negative alpha keeps the one held in the top byte of argb; any other value replaces it, so
// glArgb(kGlTeal, 0.12) is teal at 12 percent opacity.
QColor glArgb(unsigned argb, double alpha = -1) {
    QColor c = QColor::fromRgba(argb);
    if (alpha >= 0) c.setAlphaF(float(alpha));
    return c;
}

void glInk(QWidget* w, unsigned argb) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, glArgb(argb));
    pal.setColor(QPalette::Text, glArgb(argb));
    w->setPalette(pal);
}

// A rounded tag drawn by hand: chips, kind labels.
class SrGlTag : public QAbstractButton {
  public:
    SrGlTag(const QString& text, QColor ink, QColor fill, QColor line, double border, bool bold, QWidget* parent)
        : QAbstractButton(parent), _ink(ink), _fill(fill), _line(line), _border(border) {
        setText(text);
        QFont f = font();
        f.setPointSizeF(10);
        f.setBold(bold);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    double border() const { return _border; }
    // The size policy is Fixed, so a layout gives the tag exactly this size: the text plus 7 px on
    // the left and right and 3 px above and below. It is measured with the widget's own font,
    // which the constructor sets.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 14, fm.height() + 6};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen paints half its width on either side of the path. Moving the rectangle in by that
        // half (0.7 px for a border of 1.4) keeps the outer half from being cut off at the
        // widget's edge.
        const QRectF r = QRectF(rect()).adjusted(_border / 2, _border / 2, -_border / 2, -_border / 2);
        p.setPen(QPen(_line, _border));
        p.setBrush(_fill);
        p.drawRoundedRect(r, 6, 6);
        p.setPen(_ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    QColor _ink, _fill, _line;
    double _border;
};

// The editor's framed panel: pale ground, amber border, radius 8.
class SrGlFrameBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(glArgb(0xFFFFB74D, 0.7), 1));
        p.setBrush(glArgb(0xFFFFFBF3));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// A small white turning arc shown in the save button while a save runs.
class SrGlSpinner : public QWidget {
  public:
    explicit SrGlSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(14, 14);
        // Clicks on the arc go to the button below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The timer is a child of the spinner and ends with it. Steps of 30 degrees every 80 ms
        // make a full turn in 12 ticks, just under a second.
        auto* t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        t->start(80);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start angle
        // therefore turns the arc clockwise, and the span of 270 * 16 leaves a quarter of the
        // circle open.
        p.drawArc(QRectF(2, 2, 10, 10), -_angle * 16, 270 * 16);
    }

  private:
    int _angle = 0;
};

// Reads one field of a revision item as text. A non-object, an absent key and a null all give an
// empty string; a value that is not a string comes back as its JSON text, so the number 12 gives
// "12".
QString glItemText(const nlohmann::ordered_json& item, const char* key) {
    if (!item.is_object()) return {};
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The renderings after a save: split at commas, trimmed, blanks dropped.
QStringList glValues(const QString& rendering) {
    // "grace, , favour " gives "grace" and "favour". Order matters, since the first entry counts
    // as the standard rendering; duplicates stay in.
    QStringList out;
    for (const QString& part : rendering.split(QLatin1Char(',')))
        if (const QString t = part.trimmed(); !t.isEmpty()) out << t;
    return out;
}

QString glFormatError() {
    return koOrE("형식: 영어 용어와 표기를 모두 넣으세요(용어에 = 없이)",
                 "Enter both the English term (without =) and its rendering");
}

QString glNoGlossary() {
    return koOrE("이 화면 언어의 용어집이 없습니다", "No glossary for this UI language");
}

// Who set each of the four revision hooks last; a screen clears only its own.
std::array<const void*, 4>& glHookOwners() {
    // The slots stand for ratGloss, ratTap, ratGlossTap and glMissing, in that order, and
    // clearHooks relies on it. The pointers serve only for comparison and are not dereferenced.
    static std::array<const void*, 4> owners{};
    return owners;
}

} // namespace

QLabel* srGlLabel(const QString& text, unsigned argb, QWidget* parent, bool bold, double size) {
    auto* l = new SrLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setText(text);
    QFont f = l->font();
    f.setPointSizeF(size);
    f.setBold(bold);
    l->setFont(f);
    glInk(l, argb);
    return l;
}

bool srGlBadRuleText(const QString& term, const QString& rendering) {
    if (term.contains(QLatin1Char('='))) return true;
    // Only the term is searched for "=", so a rendering may contain one. Newline and tab are
    // control characters, while U+2028 and U+2029 have categories of their own, hence the three
    // comparisons.
    for (const QString* s : {&term, &rendering})
        for (const QChar c : *s) {
            const QChar::Category cat = c.category();
            if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
                return true;
        }
    return false;
}

// The key is kept by reference, so the caller's optional must outlive this object. There is no
// QObject parent either, which leaves deletion to whoever created it.
SrGlossEditors::SrGlossEditors(std::optional<QString>& key, QWidget* host, std::function<void()> redraw,
                               std::function<QCoro::Task<>()> reload)
    : QObject(nullptr), _glKey(key), _host(host), _redraw(std::move(redraw)), _reload(std::move(reload)) {}

SrGlossEditors::~SrGlossEditors() {
    clearHooks();
    _glDropBatch();
}

void SrGlossEditors::installHooks() {
    RevResearchHooks& h = srRatHooks();
    // The three hooks that need an instance hold it through a QPointer: called after this object
    // is gone, they return null or do nothing. glMissing calls a static method and needs no
    // instance.
    QPointer<SrGlossEditors> self(this);
    h.ratGloss = [self](const nlohmann::ordered_json& item, double size, qint64 pid) -> QWidget* {
        return self ? self->_ratGloss(item, size, pid) : nullptr;
    };
    h.ratTap = [self](const nlohmann::ordered_json& item, qint64 pid) {
        if (self) self->_ratTap(item, pid);
    };
    h.ratGlossTap = [self](const nlohmann::ordered_json& item, qint64 pid, const QString& term, const QString& value) {
        if (self) self->_ratGlossTap(item, pid, term, value);
    };
    h.glMissing = [](const QString& term) { return SrGlossEditors::_glMissing(term); };
    // Taking all four slots also dispossesses the screen that held them before, so its later
    // clearHooks leaves these hooks alone.
    glHookOwners().fill(this);
}

// If screen A installs, then screen B, and A is destroyed afterwards, every slot holds B and A
// clears nothing. A second call is harmless, because the slots owned by this object were emptied
// by the first.
void SrGlossEditors::clearHooks() {
    RevResearchHooks& h = srRatHooks();
    auto& owners = glHookOwners();
    if (owners[0] == this) h.ratGloss = nullptr;
    if (owners[1] == this) h.ratTap = nullptr;
    if (owners[2] == this) h.ratGlossTap = nullptr;
    if (owners[3] == this) h.glMissing = nullptr;
    for (const void*& o : owners)
        if (o == this) o = nullptr;
}

// _host turns null when the screen is deleted, and isVisible is also false while a parent of the
// screen is hidden.
bool SrGlossEditors::_shown() const { return _host && _host->isVisible(); }

void SrGlossEditors::_rebuild() {
    if (_redraw) _redraw();
    emit changed();
}

// ---- Single editor ----------------------------------------------------------------------------

QWidget* SrGlossEditors::_glChip(const QString& key, const SrTerm& term, const SrGlossResult& result,
                                 QWidget* parent) {
    // Terms in other states get no chip, so callers must expect null.
    if (result.state != SrGlossState::missing && result.state != SrGlossState::mismatch) return nullptr;
    // The chip whose editor is open gets the heavier border.
    const double border = _glKey && *_glKey == key ? 1.4 : 0.8;
    SrGlTag* chip = nullptr;
    if (result.state == SrGlossState::missing) {
        chip = new SrGlTag(QStringLiteral("\uFF0B ") + koOrE("용어집에 없음", "Not in glossary"), glArgb(kGlAmber),
                           glArgb(0xFFFFF3E0), glArgb(0xFFFFB74D), border, true, parent);
        chip->setToolTip(koOrE("용어집에 없는 말 — 눌러서 용어집 + 외장 용어집 DB 에 추가",
                               "Not in the glossary — tap to add it to the glossary + external lexicon DB"));
    } else {
        const QString first = result.hit ? result.hit->first() : QString();
        chip = new SrGlTag(QStringLiteral("\u21C4 ") + koOrE("용어집", "Glossary") + QStringLiteral(": ") + first,
                           glArgb(0xFF3949AB), glArgb(0xFF3949AB, 0.07), glArgb(0xFF3949AB, 0.35), border, true, parent);
        const QString line = result.hit ? result.hit->line : QString();
        chip->setToolTip(koreanUi() ? QStringLiteral("용어집 표기: ") + line + QStringLiteral("\n눌러서 고치기")
                                    : L10nService::instance().tF(QStringLiteral("Glossary rendering: {0}\nTap to edit"), {line}));
    }
    chip->setObjectName(QStringLiteral("srGlChip"));
    // Term and result are captured by value, because the click comes long after the caller's
    // references may have ended.
    QObject::connect(chip, &QAbstractButton::clicked, this, [this, key, term, result] { _glOpen(key, term, result); });
    return chip;
}

bool SrGlossEditors::_glMissing(const QString& en) {
    return SrGloss::check(en, QString()).state == SrGlossState::missing;
}

// Opens the editor for a key, or closes it when that same key is already open, so a second tap on
// a chip acts as a toggle. Opening for another key overwrites the kind, the error and the three
// field texts, which is why unsaved text does not carry over from one term to the next.
void SrGlossEditors::_glOpen(const QString& key, const SrTerm& term, const SrGlossResult& result) {
    if (_glKey && *_glKey == key) {
        _glKey.reset();
        _rebuild();
        return;
    }
    const std::optional<SrGlossHit> hit = result.hit;
    // Outside the Korean UI the card's rendering is ignored: it neither fills the field nor counts
    // as an old value in _glSave.
    const QString ko = koreanUi() ? term.ko.trimmed() : QString();
    QString prefill = ko;
    if (hit) {
        // Stored renderings come first so that the standard one keeps its place. With "은혜" stored
        // and "은총" on the card the field starts as "은혜, 은총"; a rendering already in the list is
        // not added twice.
        QStringList values = hit->values;
        if (!ko.isEmpty() && !values.contains(ko)) values << ko;
        prefill = values.join(QStringLiteral(", "));
    }
    // Remembered so that _glSave can tell whether the rendering shown on the card was dropped.
    _glKoWas = ko;
    _glDropBatch();
    _glKey = key;
    _glHit = hit;
    _glKind = hit ? hit->kind : SrGloss::defaultKind(term.en);
    _glErr.reset();
    // The spelling stored in the glossary wins over the card's, so the save names the term as the
    // matched rule does.
    _glEnCtl = hit ? hit->term : term.en.trimmed();
    _glKoCtl = prefill;
    _glNoteCtl.clear();
    _focusKo = true;
    _rebuild();
    _glLexLater();
}

// An empty optional from lexFilesFor means the lexicon has not been read yet. The editor is
// already on screen by then with its "reading" line, and the rebuild after loading puts the file
// names there.
void SrGlossEditors::_glLexLater() {
    if (SrGloss::lexFilesFor(QString()).has_value()) return;
    QPointer<SrGlossEditors> self(this);
    // The pointer is passed as a parameter, not captured: a coroutine's parameters are copied into
    // its frame, whereas the captures belong to the temporary lambda, which is gone once this
    // statement ends.
    runLogged(QStringLiteral("sr.glLexLater"), [](QPointer<SrGlossEditors> self) -> QCoro::Task<> {
        auto start = SrGloss::ensureLex();
        co_await start;
        if (self && self->_shown()) self->_rebuild();
    }(self));
}

QWidget* SrGlossEditors::_glEditor(QWidget* parent) {
    QList<QWidget*> parts;
    auto* title = new QWidget(parent);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(srGlLabel(_glHit ? koOrE("용어집 표기 고치기", "Edit glossary rendering")
                                       : koOrE("용어집에 추가", "Add to glossary"),
                                kGlAmber, title, true, 12),
                        1);
    // A change of kind can change the target glossary and its lexicon files, so the whole editor
    // is made again and not just the picker.
    titleRow->addWidget(_glKindPicker(_glKind, [this](const QString& kind) {
        _glKind = kind;
        _rebuild();
    }, title));
    parts << title;

    const QString target = _glTarget(_glKind, _glHit);
    auto* targetLine = srGlLabel(QStringLiteral("\u2192 ") + (target.isEmpty() ? QStringLiteral("\u2014") : target), kGlTeal,
                               parent, false, 11);
    targetLine->setObjectName(QStringLiteral("srGlTarget"));
    parts << targetLine;
    if (_glHit) {
        auto* current = srGlLabel(koOrE("현재 줄", "Current line") + QStringLiteral(": ") + _glHit->line, kGlGrey, parent,
                                false, 11);
        current->setTextInteractionFlags(Qt::TextSelectableByMouse);
        current->setObjectName(QStringLiteral("srGlCurrent"));
        parts << current;
    }

    SrGlField en = _glDeco(koOrE("영어 (용어)", "English (term)"), parent);
    en.edit->setObjectName(QStringLiteral("srGlEn"));
    en.edit->setText(_glEnCtl);
    connect(en.edit, &QLineEdit::textChanged, this, [this](const QString& t) { _glEnCtl = t; });
    SrGlField ko = _glDeco(koreanUi() ? QStringLiteral("한국어 표기") : L10nService::instance().tE(QStringLiteral("Rendering")),
                           parent, koOrE("첫 표기 = 기준, 쉼표 뒤 = 다른 표기", "first = standard, after commas = alternatives"));
    ko.edit->setObjectName(QStringLiteral("srGlKo"));
    ko.edit->setText(_glKoCtl);
    connect(ko.edit, &QLineEdit::textChanged, this, [this](const QString& t) { _glKoCtl = t; });
    connect(ko.edit, &QLineEdit::returnPressed, this, [this] { runLogged(QStringLiteral("sr.glSave"), _glSave()); });
    SrGlField note = _glDeco(koOrE("메모 (선택 · 외장 용어집 DB 에 저장)", "Note (optional · saved in the external lexicon DB)"),
                             parent);
    note.edit->setObjectName(QStringLiteral("srGlNote"));
    note.edit->setText(_glNoteCtl);
    connect(note.edit, &QLineEdit::textChanged, this, [this](const QString& t) { _glNoteCtl = t; });
    en.edit->setFont(srEnFont(13));
    ko.edit->setFont(koreanUi() ? srKoFont(13) : srEnFont(13));
    for (QLineEdit* e : {en.edit, ko.edit, note.edit}) e->setEnabled(!_glBusy);
    parts << en.box << ko.box << note.box;
    // A row made again while its field was being typed in hands the focus to the new field.
    if (_koEdit && _koEdit != ko.edit && _koEdit->window() && _koEdit->window()->focusWidget() == _koEdit) _focusKo = true;
    // Kept for the comparison above at the next rebuild. As a QPointer it reads null if the old
    // field has been deleted by then.
    _koEdit = ko.edit;
    if (_focusKo) {
        // Asked until given: a row made again before this runs has a new field, which asks again.
        QPointer<SrGlossEditors> self(this);
        QPointer<QLineEdit> field(ko.edit);
        // The field is still being built and not yet placed, so the focus request waits for the
        // event loop. With ko.edit as the context the call is dropped if that field is deleted
        // first; _focusKo then stays set for its successor.
        QTimer::singleShot(0, ko.edit, [self, field] {
            if (!self || !field || !self->_focusKo) return;
            self->_focusKo = false;
            field->setFocus(Qt::OtherFocusReason);
        });
    }

    parts << _glLexLine(target.isEmpty() ? QStringList{} : QStringList{target}, parent);
    if (_glErr) {
        auto* err = srGlLabel(*_glErr, kGlRed, parent);
        err->setObjectName(QStringLiteral("srGlErr"));
        parts << err;
    }
    parts << _glButtons([this] { runLogged(QStringLiteral("sr.glSave"), _glSave()); }, parent);
    QWidget* frame = _glFrame(parts, parent);
    frame->setObjectName(QStringLiteral("srGlEditor"));
    return frame;
}

// Checks the fields, writes the rule, closes the editor, reports, and last offers the broadcast.
// Bad input sets _glErr and leaves the editor open with its text. The glossary write comes before
// the first suspension; only the lexicon write and the broadcast are awaited.
QCoro::Task<> SrGlossEditors::_glSave() {
    // Enter in the rendering field and the update button both lead here, so a second request
    // during a save is dropped.
    if (_glBusy) co_return;
    const QString term = _glEnCtl.trimmed();
    const QString rendering = _glKoCtl.trimmed();
    if (term.isEmpty() || rendering.isEmpty() || srGlBadRuleText(term, rendering)) {
        _glErr = glFormatError();
        _rebuild();
        co_return;
    }
    const QString line = term + QStringLiteral(" = ") + rendering;
    const QStringList newValues = glValues(rendering);
    // Collects the renderings this save drops: the stored ones and the card's, less those still in
    // the field. With "은혜" and "은총" stored, "은총" on the card and the field cut to "은혜", oldValues
    // is just "은총".
    QStringList olds;
    if (_glHit)
        for (const QString& v : _glHit->values) olds << v.trimmed();
    if (!_glKoWas.trimmed().isEmpty()) olds << _glKoWas.trimmed();
    olds.removeDuplicates();
    QStringList oldValues;
    for (const QString& v : olds)
        if (!v.isEmpty() && !newValues.contains(v)) oldValues << v;
    // Local copies keep the code around the await independent of members, since the object may be
    // destroyed while the coroutine is suspended.
    const QString kind = _glKind;
    const QString note = _glNoteCtl.trimmed();
    // Set before the rebuild, so the new widgets come up disabled and with the spinner.
    _glBusy = true;
    _rebuild();

    QPointer<SrGlossEditors> self(this);
    // An empty result means no glossary took the rule; the lexicon is then left untouched and a
    // message says so.
    const QString target = QaCheckService::saveRule(kind, term, line);
    QString lexMessage;
    if (!target.isEmpty()) {
        try {
            auto write = lexUpsertRule(target, term, rendering, note, kGlReason);
            lexMessage = co_await write;
        } catch (const std::exception& e) {
            // A lexicon failure does not undo the glossary rule. Its text is shown on a second
            // line below the "saved" message.
            lexMessage = QString::fromUtf8(e.what());
        }
    } else {
        lexMessage = glNoGlossary();
    }
    // Members may be used only after this test, because the await can outlast the object.
    if (!self || !self->_shown()) co_return;
    _glBusy = false;
    _glKey.reset();
    _glErr.reset();
    _glHit.reset();
    _rebuild();
    QString savedMessage;
    if (!target.isEmpty())
        savedMessage = koreanUi() ? QStringLiteral("용어집에 저장됨 — ") + line + QStringLiteral(" (") + target + u')'
                                  : L10nService::instance().tF(QStringLiteral("Saved to the glossary — {0} ({1})"), {line, target});
    QStringList message;
    for (const QString& m : {savedMessage, lexMessage})
        if (!m.isEmpty()) message << m;
    TimedSnackBar::showIn(_host, message.join(QLatin1Char('\n')));
    // Sent before the broadcast is offered, so listeners refresh without waiting for the user's
    // answer there.
    emit saved();
    // The offer needs a written rule, at least one dropped rendering to look for and a new one to
    // put in its place; the last test also guards first(). It is made only in the Korean UI.
    if (!target.isEmpty() && !oldValues.isEmpty() && !newValues.isEmpty() && koreanUi()) {
        auto offer = showGlossBroadcast(_host, term, target + QStringLiteral(" | ") + line, newValues.first(), oldValues,
                                        _reload);
        co_await offer;
    }
}

// ---- Shared parts -----------------------------------------------------------------------------

QWidget* SrGlossEditors::_glFrame(const QList<QWidget*>& parts, QWidget* parent) {
    auto* frame = new SrGlFrameBox(parent);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    // List order is the order from top to bottom. Null entries are skipped, and the frame takes
    // over each part from its earlier parent.
    for (QWidget* w : parts) {
        if (!w) continue;
        w->setParent(frame);
        col->addWidget(w);
    }
    return frame;
}

QWidget* SrGlossEditors::_glButtons(std::function<void()> save, QWidget* parent, const QString& label) {
    auto* row = new QWidget(parent);
    // In a narrow column the update button goes under Cancel rather than being cut.
    auto* line = new FlowLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), row);
    cancel->setObjectName(QStringLiteral("srGlCancel"));
    cancel->setFlat(true);
    cancel->setEnabled(!_glBusy);
    // Cancelling only clears the key and the batch; the field texts can stay, because _glOpen sets
    // them afresh.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_glBusy) return;
        _glKey.reset();
        _glDropBatch();
        _rebuild();
    });
    const QString text = label.isEmpty() ? koOrE("용어집 + 외장 용어집 DB 업데이트", "Update glossary + external lexicon DB") : label;
    // The five leading spaces leave room for the spinner, which sits 8 px from the left edge and
    // is 14 px wide.
    auto* update = new QPushButton(_glBusy ? QStringLiteral("     ") + text : QStringLiteral("\u2611 ") + text, row);
    update->setObjectName(QStringLiteral("srGlUpdate"));
    QPalette pal = update->palette();
    pal.setColor(QPalette::Button, glArgb(kGlTeal));
    pal.setColor(QPalette::ButtonText, Qt::white);
    update->setPalette(pal);
    update->setAutoFillBackground(true);
    update->setEnabled(!_glBusy);
    if (_glBusy) {
        auto* spin = new SrGlSpinner(update);
        spin->move(8, 0);
        spin->setObjectName(QStringLiteral("srGlSpinner"));
        // The button has no final height until it is laid out, so centring waits one turn of the
        // event loop: a height of 30 puts the spinner at y = 8. The button is the spinner's parent
        // and thus outlives it, which makes the captured pointer valid here.
        QTimer::singleShot(0, spin, [spin, update] { spin->move(8, (update->height() - spin->height()) / 2); });
    }
    connect(update, &QPushButton::clicked, this, [this, save] {
        if (!_glBusy && save) save();
    });
    line->addWidget(cancel);
    line->addWidget(update);
    return row;
}

QWidget* SrGlossEditors::_glKindPicker(const QString& kind, std::function<void(const QString&)> pick, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srGlKinds"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const QStringList kinds = SrGloss::kinds();
    // This list fixes the order of the tags, and SrGloss::kinds() decides which of them appear.
    for (const char* k : {"glossary", "proper"}) {
        const QString name = QString::fromLatin1(k);
        if (!kinds.contains(name)) continue;
        const bool on = name == kind;
        const QString text = name == u"glossary" ? koOrE("용어집", "Glossary") : koOrE("음차 규칙", "Transliteration");
        auto* tag = new SrGlTag(text, on ? glArgb(kGlTeal) : glArgb(kGlGrey), on ? glArgb(kGlTeal, 0.12) : QColor(Qt::transparent),
                                on ? glArgb(kGlTeal) : glArgb(0xFFD5E3E0), 1, on, box);
        tag->setObjectName(QStringLiteral("srGlKind_") + name);
        tag->setCheckable(true);
        // The tag's painting ignores the checked state and its colours are fixed when it is made.
        // A new choice therefore shows only once the pick callback has the picker built again.
        tag->setChecked(on);
        connect(tag, &QAbstractButton::clicked, this, [this, pick, name] {
            if (!_glBusy && pick) pick(name);
        });
        line->addWidget(tag);
    }
    return box;
}

// A matched rule stays in its own glossary as long as its kind is unchanged. After a switch, say
// from "glossary" to "proper", the first glossary of the new kind is named; the result is empty if
// that kind has none.
QString SrGlossEditors::_glTarget(const QString& kind, const std::optional<SrGlossHit>& hit) {
    if (hit && hit->kind == kind) return hit->glossary;
    const QStringList names = QaCheckService::ruleNames(kind);
    return names.isEmpty() ? QString() : names.first();
}

// Keeps two cases apart for each glossary: no answer yet (the lexicon is still being read) and an
// empty list (no lexicon file for it). If A has files X and Y and B has none, the English text
// runs "External lexicon DB: A → X · Y / no “B”" plus the closing remark, and missing is true.
// Empty and repeated names are skipped.
SrGlLexText SrGlossEditors::_glLexText(const QStringList& names) {
    const bool ko = koreanUi();
    L10nService& l10n = L10nService::instance();
    QStringList seen, parts;
    bool opening = false, missing = false;
    for (const QString& name : names) {
        if (name.isEmpty() || seen.contains(name)) continue;
        seen << name;
        const std::optional<QList<LexFile>> files = SrGloss::lexFilesFor(name);
        if (!files) {
            opening = true;
            continue;
        }
        if (files->isEmpty()) {
            parts << (ko ? QStringLiteral("「") + name + QStringLiteral("」 없음") : l10n.tF(QStringLiteral("no “{0}”"), {name}));
            missing = true;
            continue;
        }
        QStringList shown;
        for (const LexFile& f : *files) shown << (ko ? f.nameKo : f.nameEn);
        parts << name + QStringLiteral(" \u2192 ") + shown.join(QStringLiteral(" · "));
    }
    // One unread name outweighs everything gathered so far, so a partial list is not shown as if
    // it were complete.
    if (opening) return {koOrE("외장 용어집 DB 읽는 중…", "Reading the external lexicon DB…"), false};
    QString text = koOrE("외장 용어집 DB", "External lexicon DB") + QStringLiteral(": ") + parts.join(QStringLiteral(" / "));
    if (missing) text += koOrE(" — 없는 것은 앱 용어집만 고칩니다", " — where missing, only the app glossary is updated");
    return {text, missing};
}

QWidget* SrGlossEditors::_glLexLine(const QStringList& names, QWidget* parent) {
    const SrGlLexText t = _glLexText(names);
    QLabel* l = srGlLabel(t.text, t.missing ? kGlAmber : kGlGrey, parent, false, 10.5);
    l->setObjectName(QStringLiteral("srGlLex"));
    return l;
}

SrGlField SrGlossEditors::_glDeco(const QString& label, QWidget* parent, const QString& hint) {
    SrGlField f;
    f.box = new QWidget(parent);
    auto* col = new QVBoxLayout(f.box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    col->addWidget(srGlLabel(label, kGlGrey, f.box, false, 10));
    f.edit = new QLineEdit(f.box);
    f.edit->setPlaceholderText(hint);
    f.edit->setClearButtonEnabled(false);
    col->addWidget(f.edit);
    return f;
}

// ---- Revision flow ----------------------------------------------------------------------------

QString SrGlossEditors::_ratAt(const nlohmann::ordered_json& item, qint64 pid) {
    // Names the editor opened on the item itself: the term "grace" with pid 7 gives "v|7|grace".
    return QStringLiteral("v|") + QString::number(pid) + u'|' + glItemText(item, "en").trimmed();
}

QString SrGlossEditors::_ratKey(const nlohmann::ordered_json& item, qint64 pid) {
    // A prefix to which _ratGlossTap adds the tapped term, as in "vg|7|grace|은총|" + "mercy". The
    // closing bar matters to the startsWith test in _ratGloss: without it, an item whose old text
    // is "은" would also match the key of one whose old text is "은총".
    return QStringLiteral("vg|") + QString::number(pid) + u'|' + glItemText(item, "en") + u'|' + glItemText(item, "old") + u'|';
}

QWidget* SrGlossEditors::_ratGloss(const nlohmann::ordered_json& item, double size, qint64 pid) {
    Q_UNUSED(size);
    // The editor shows under this item for either kind of key: an exact match for the item's own
    // term, or a prefix match for a glossary term tapped within it. Otherwise the result is null.
    if (!_glKey || (*_glKey != _ratAt(item, pid) && !_glKey->startsWith(_ratKey(item, pid)))) return nullptr;
    // Made without a parent, so the caller has to place the widget and thereby take ownership.
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(6, 0, 0, 4);
    col->addWidget(_glEditor(box));
    return box;
}

// Opens the editor on the item's own term with its proposed rendering ("new"). Outside the Korean
// UI the check gets an empty rendering, in line with _glOpen, which ignores the card's rendering
// there.
void SrGlossEditors::_ratTap(const nlohmann::ordered_json& item, qint64 pid) {
    const QString en = glItemText(item, "en").trimmed();
    const QString ko = glItemText(item, "new").trimmed();
    _glOpen(_ratAt(item, pid), SrTerm{en, ko, {}, {}}, SrGloss::check(en, koreanUi() ? ko : QString()));
}

void SrGlossEditors::_ratGlossTap(const nlohmann::ordered_json& item, qint64 pid, const QString& term,
                                  const QString& rendering) {
    _glOpen(_ratKey(item, pid) + term, SrTerm{term, rendering, {}, {}},
            SrGloss::check(term, koreanUi() ? rendering : QString()));
}

} // namespace zelvora
