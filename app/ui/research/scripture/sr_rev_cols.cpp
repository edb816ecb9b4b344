#include "ui/research/scripture/sr_rev_cols.h"

#include "services/analysis/rev_judge_note_store.h"
#include "services/analysis/suggestion_history_cache.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/records/chronology_lookups.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/kept_scroll_bar.h"
#include "ui/reader/revision/rev_col_frame.h"
#include "ui/reader/revision/rev_judge_note.h"
#include "ui/reader/revision/rev_sel.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_history_list.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/sr_rev_box.h"
#include "util/run_logged.h"

#include <QCache>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace zelvora {

namespace {

bool revColsKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// The width a revision frame in `cell` gives its column: the cell's inner width less the frame's
// bar and the room beside it; 0 when the cell has no width yet.
int srRevColumnWidth(const QWidget* cell) {
    if (!cell || !cell->layout() || cell->width() <= 0) return 0;
    const QMargins m = cell->layout()->contentsMargins();
    static const int bar = [] {
        KeptScrollBar probe(Qt::Vertical);
        return probe.sizeHint().width();
    }();
    return std::max(0, cell->width() - m.left() - m.right() - bar - RevColFrame::kBarRoom);
}

QWidget* emptyRevBox(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("srRevEmpty"));
    return w;
}

} // namespace

QHash<qint64, QList<SrEvent>> srEventsOfChrono(const QHash<qint64, QList<ChronoLite>>& byPara) {
    QHash<qint64, QList<SrEvent>> out;
    for (auto it = byPara.cbegin(); it != byPara.cend(); ++it) {
        QList<SrEvent>& events = out[it.key()];
        events.reserve(it.value().size());
        for (const ChronoLite& e : it.value()) {
            const nlohmann::ordered_json* en = JsonText::member(e.map(), "titleEn");
            QString titleEn = en ? JsonText::of(*en) : QString();
            if (titleEn.isEmpty()) titleEn = e.titleKo();
            events.append(SrEvent{e.id(), titleEn, e.titleKo(),
                                  e.year() == ChronoLite::undatedYear ? QString() : QString::number(e.year())});
        }
    }
    return out;
}

SrChronoSource& srChronoSource() {
    static SrChronoSource source = [](qint64 bookId) { return chronologyEventsForBook(bookId); };
    return source;
}

QCoro::Task<> ScriptureResearchPage::_loadRev(std::optional<qint64> bookId, quint64 gen) {
    if (!bookId) co_return;
    QPointer<ScriptureResearchPage> self(this);
    QHash<qint64, QList<ChronoLite>> found;
    try {
        QCoro::Task<QHash<qint64, QList<ChronoLite>>> loading = srChronoSource()(*bookId);
        found = co_await loading;
    } catch (const std::exception&) {
        // The events column then shows the cards' own events only.
        co_return;
    }
    // A later load owns the map now; its own wait fills it.
    if (!self || !_alive || gen != _cellsGen || !isVisible()) co_return;
    QHash<qint64, QList<SrEvent>> events = srEventsOfChrono(found);
    // Rows already show a book without events, or these same ones: making them anew would cost a frame.
    if (events != _evMap) {
        _evMap = std::move(events);
        _redrawRows();
    }
    emit revLoaded();
}

// ---- Columns -------------------------------------------------------------------------------------

QWidget* srRevRecord(const SrCell& card, QWidget* parent) {
    if (card.pid < 1 || RevisionOverlay::instance().byPara().value(card.pid).isEmpty()) return emptyRevBox(parent);
    auto* cell = new RevisionRecordCell(card.pid, 18, parent);
    cell->setObjectName(QStringLiteral("srrec") + QString::number(card.pid));
    return cell;
}

QWidget* srJudgeNotes(const SrCell& card, QWidget* parent) {
    const QList<SrJudgeItem> items = srJudgeItems(card);
    if (items.isEmpty()) return emptyRevBox(parent);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srJudgeNotes"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    for (const SrJudgeItem& item : items) col->addWidget(new SrJudgeNoteBox(item, box));
    return box;
}

QWidget* srRevBox(SrPageState* page, const SrCell& card, double size, QWidget* parent) {
    if (card.pid < 1 || !srRevShown(card.pid)) return nullptr;
    QPointer<ScriptureResearchPage> screen = page ? qobject_cast<ScriptureResearchPage*>(page->stateObject()) : nullptr;
    const QString uid = card.paraUid;
    auto* box = new SrRevBox(card.pid, size, [screen, uid] {
        if (screen) screen->_refreshKo(uid);
    }, parent);
    box->setObjectName(QStringLiteral("srrev") + QString::number(card.pid));
    return box;
}

QWidget* srSugHist(const SrCell& card, QWidget* parent) {
    if (card.pid < 1) return emptyRevBox(parent);
    const QString note = ParagraphExtrasService::instance().userNoteOf(card.pid);
    const QString ko = note.trimmed().isEmpty() ? card.ko : note;
    auto* history = new SuggestionHistoryList(card.pid, ko, card.en, card.num, 13, nullptr, SuggestionHistoryList::Read::ahead);
    history->setObjectName(QStringLiteral("srsug") + QString::number(card.pid));
    // The frame sizes its column as it takes it: at the column's own width, the text is laid out
    // once, not at a guess and then again at the width the row gives it.
    const int column = srRevColumnWidth(parent);
    if (column > 0) history->resize(column, history->height());
    QWidget* body = srWithEditLog(card.pid, history, nullptr);
    if (column > 0 && body != history) body->resize(column, body->height());
    auto* frame = new RevColFrame(body, 14, parent);
    frame->setObjectName(QStringLiteral("srSugFrame"));
    return frame;
}

void srRevReadAhead(const SrCell& card, const QList<int>& cols) {
    if (card.pid >= 1 && cols.contains(13) && suggestionOverlay().has(card.pid))
        SuggestionHistoryCache::instance().request(card.pid);
}

QWidget* srWithEditLog(qint64 pid, QWidget* history, QWidget* parent) {
    if (revEditSteps(pid).isEmpty()) {
        if (parent) history->setParent(parent);
        return history;
    }
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srEditLogColumn"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(revSel(new RevEditLog(pid, 13), pid, box));
    history->setParent(box);
    col->addWidget(history);
    return box;
}

QWidget* srRevColumn(SrPageState* page, const SrCell& card, int col, QWidget* parent) {
    switch (col) {
    case 10: return srRevRecord(card, parent);
    case 11: return srJudgeNotes(card, parent);
    case 12: return srRevBox(page, card, 14, parent);
    case 13: return srSugHist(card, parent);
    default: return nullptr;
    }
}

QWidget* ScriptureResearchPage::_revColumn(const SrCell& cell, int col, QWidget* parent) {
    return srRevColumn(this, cell, col, parent);
}

void ScriptureResearchPage::_revReadAhead(const SrCell& cell, const QList<int>& cols) {
    srRevReadAhead(cell, cols);
}

// ---- Translator notes ----------------------------------------------------------------------------

namespace {

// The note boxes' texts laid out and drawn, shared by every box: a grid row is made anew each time
// it comes into view, and most boxes show texts other boxes showed already (the same status and
// wording in many cards, the same card scrolled back to). Held by (text, font, width) for heights
// and by (text, font, size, pixel ratio) for drawings, with the palette's key, as their look
// depends on nothing else.
class RichLayouts {
  public:
    static RichLayouts& instance() {
        static RichLayouts kept;
        return kept;
    }
    std::optional<int> height(const QString& key) const {
        if (const int* h = _heights.object(key)) return *h;
        return std::nullopt;
    }
    void keepHeight(const QString& key, int height) { _heights.insert(key, new int(height)); }
    QPixmap shot(const QString& key) const {
        if (const QPixmap* p = _shots.object(key)) return *p;
        return {};
    }
    void keepShot(const QString& key, const QPixmap& shot) {
        const qint64 bytes = qint64(shot.width()) * shot.height() * 4;
        _shots.insert(key, new QPixmap(shot), int(std::clamp<qint64>(bytes / 1024, 1, kShotKiB)));
    }
    void clear() {
        _heights.clear();
        _shots.clear();
    }

  private:
    // A few screens of boxes at any width and pixel ratio.
    static constexpr int kShotKiB = 32 * 1024;
    QCache<QString, int> _heights{4096};
    QCache<QString, QPixmap> _shots{kShotKiB};
};

// Rich text laid out once per text, font and width, and drawn once per size: a word-wrapped label
// searches widths for its size hint, which in a grid row is asked again and again, and its text is
// laid out again in every row made.
class RichBlock : public QWidget {
  public:
    RichBlock(const QString& html, const QFont& font, QWidget* parent)
        : QWidget(parent), _html(html), _font(font), _key(html + QChar(0x1F) + font.key()) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        w = std::max(1, w);
        if (w == _laidFor) return _height;
        // A row's layout asks at its guessed width and at its real one, turn about.
        for (const auto& [width, height] : _heights)
            if (width == w) return height;
        const int height = _heightAt(w);
        std::rotate(_heights.rbegin(), _heights.rbegin() + 1, _heights.rend());
        _heights[0] = {w, height};
        return height;
    }
    QSize sizeHint() const override { return {testAttribute(Qt::WA_Resized) ? width() : 160, _hintHeight()}; }
    QSize minimumSizeHint() const override { return {24, _hintHeight()}; }

  protected:
    // Every frame of a scroll repaints the rows in view: the text is drawn once per size and
    // look, then shown as a picture.
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        const QSize px = (QSizeF(size()) * dpr).toSize();
        if (_shot.isNull() || _shot.size() != px || _shot.devicePixelRatio() != dpr) {
            const QString key = _key + QChar(0x1F) + QString::number(width()) + u'x' + QString::number(height()) + u'@' +
                                QString::number(dpr) + u'/' + QString::number(QGuiApplication::palette().cacheKey());
            _shot = RichLayouts::instance().shot(key);
            if (_shot.isNull()) {
                QTextDocument& doc = _document();
                doc.setTextWidth(std::max(1, width()));
                _shot = QPixmap(px);
                _shot.setDevicePixelRatio(dpr);
                _shot.fill(Qt::transparent);
                QPainter sp(&_shot);
                doc.drawContents(&sp, QRectF(rect()));
                sp.end();
                RichLayouts::instance().keepShot(key, _shot);
            }
        }
        QPainter p(this);
        p.drawPixmap(0, 0, _shot);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) _shot = QPixmap();
        QWidget::changeEvent(event);
    }

  private:
    // Before the box has its width the layout asks for hints it then replaces by the height for
    // the width: laying the text out at a guessed width for them cost a layout in every new row.
    int _hintHeight() const {
        if (testAttribute(Qt::WA_Resized)) return heightForWidth(width());
        if (_laidFor >= 0) return _height;
        return 2 * QFontMetrics(_font).height();
    }
    int _heightAt(int w) const {
        const QString key = _key + QChar(0x1F) + QString::number(w);
        std::optional<int> height = RichLayouts::instance().height(key);
        if (!height) {
            QTextDocument& doc = _document();
            doc.setTextWidth(w);
            height = int(std::ceil(doc.size().height()));
            RichLayouts::instance().keepHeight(key, *height);
        }
        _laidFor = w;
        _height = *height;
        return _height;
    }
    // Made when a text is first laid out here: most boxes find theirs laid out already.
    QTextDocument& _document() const {
        if (!_doc) {
            _doc = std::make_unique<QTextDocument>();
            _doc->setDefaultFont(_font);
            _doc->setDocumentMargin(0);
            _doc->setHtml(_html);
        }
        return *_doc;
    }

    QString _html;
    QFont _font;
    // The text and font, the first part of every key this box looks up.
    QString _key;
    QPixmap _shot;
    mutable std::unique_ptr<QTextDocument> _doc;
    mutable int _laidFor = -1;
    mutable int _height = 0;
    // (width, height) of the widths asked lately, newest first; width 0 for none.
    mutable std::array<std::pair<int, int>, 4> _heights{};
};

} // namespace

SrJudgeNoteBox::SrJudgeNoteBox(const SrJudgeItem& item, QWidget* parent)
    : QWidget(parent), _item(item), _note(revJudgeNoteOf(item.item)) {
    setObjectName(QStringLiteral("srJudgeBox%1_%2").arg(item.row.sid).arg(item.index));
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(0);
    const QString status = srTr(item.row.open() ? "srJudgePending" : "srJudgeAccepted");
    const QString oldText = JsonText::field(item.item, "old");
    const QString newText = JsonText::field(item.item, "new");
    const QString glossary = JsonText::field(item.item, "glossary").trimmed();
    // One document for the whole box: a label per line cost a layout each in every row.
    QString html = QStringLiteral("<div style='font-size:11.5pt; line-height:140%; color:#455A64'><b>%1</b> · "
                                  "<s style='color:#C62828'>%2</s> → <b style='color:#2E7D32'>%3</b></div>")
                       .arg(status.toHtmlEscaped(), oldText.toHtmlEscaped(), newText.toHtmlEscaped());
    _lines << status + QStringLiteral(" · ") + oldText + QStringLiteral(" → ") + newText;
    if (!glossary.isEmpty()) {
        const QString line = QStringLiteral("[%1: %2]").arg(srTr("srJudgeGlossary"), glossary);
        html += QStringLiteral("<div style='font-size:10.5pt; color:#1565C0'>%1</div>").arg(line.toHtmlEscaped());
        _lines << line;
    }
    if (hasNote()) {
        html += QStringLiteral("<div style='font-size:12.5pt; line-height:145%; margin-top:4px'>📝 "
                               "<span style='color:#3E2723; font-weight:600'>%1</span></div>")
                    .arg(_note.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        _lines << QStringLiteral("📝 ") + _note;
    } else {
        const QString prompt = srTr("srJudgeWrite");
        html += QStringLiteral("<div style='font-size:12.5pt; line-height:145%; margin-top:4px; color:#B0898A'>✎ %1</div>")
                    .arg(prompt.toHtmlEscaped());
        _lines << QStringLiteral("✎ ") + prompt;
    }
    col->addWidget(new RichBlock(html, srKoFont(12.5), this));
}

QStringList SrJudgeNoteBox::texts() const { return _lines; }

QColor SrJudgeNoteBox::ground() const { return QColor::fromRgba(hasNote() ? 0xFFFFFDE7 : 0xFFFFF8F8); }

void SrJudgeNoteBox::paintEvent(QPaintEvent*) {
    QPainter shown(this);
    // The outline is all the box draws; it changes only with the box's size.
    _kept.draw(shown, size(), devicePixelRatioF(), hasNote(), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = QColor::fromRgba(0xFFC62828);
        line.setAlphaF(outlineOpacity());
        p.setPen(QPen(line, 1));
        p.setBrush(ground());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    });
}

void SrJudgeNoteBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    runLogged(QStringLiteral("sr.judgeNote"),
              showRevJudgeNote(window(), event->globalPosition().toPoint(), _item.index, _item.row));
}

// ---- Edit log ------------------------------------------------------------------------------------

namespace {

// The step's label in a rounded tag, drawn at a fixed size.
class EditTag : public QWidget {
  public:
    EditTag(QString text, double size, QWidget* parent) : QWidget(parent), _text(std::move(text)), _size(size) {
        _font.setPixelSize(std::max(1, int(std::lround(0.7 * size * 96.0 / 72.0))));
        _font.setWeight(QFont::DemiBold);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        return {QFontMetrics(_font).horizontalAdvance(_text) + 16, int(std::ceil(1.3 * _size * 96.0 / 72.0))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(0xFFDCC4E6), 0.8));
        p.setBrush(QColor::fromRgba(0xFFF7F1FA));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.setFont(_font);
        p.setPen(QColor::fromRgba(0xFF7B4A93));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

  private:
    QString _text;
    double _size;
    QFont _font;
};

// A change line's sizes, shared by every line showing the same text in the same font: a word-wrapped
// label lays its text out at several widths for its size hint, and the log's lines are made anew
// in every row made. What it shows and how it selects stay the label's own.
class ChangeLabel : public RevWrapLabel {
  public:
    explicit ChangeLabel(const QString& html, QWidget* parent) : RevWrapLabel(html, parent) {}
    int heightForWidth(int width) const override {
        const QString key = _key() + u'|' + QString::number(width);
        if (const int* h = sizes().heights.object(key)) return *h;
        const int h = RevWrapLabel::heightForWidth(width);
        sizes().heights.insert(key, new int(h));
        return h;
    }
    QSize sizeHint() const override { return _kept(u'h', [this] { return RevWrapLabel::sizeHint(); }); }
    QSize minimumSizeHint() const override { return _kept(u'm', [this] { return RevWrapLabel::minimumSizeHint(); }); }
    static void forget() {
        sizes().heights.clear();
        sizes().hints.clear();
    }

  private:
    struct Sizes {
        QCache<QString, int> heights{2048};
        QCache<QString, QSize> hints{2048};
    };
    static Sizes& sizes() {
        static Sizes kept;
        return kept;
    }
    // Everything the sizes depend on but the width.
    QString _key() const {
        const QMargins m = contentsMargins();
        return text() + QChar(0x1F) + font().key() + u'|' + QString::number(quintptr(style())) + u'|' +
               QString::number(m.left()) + u',' + QString::number(m.top()) + u',' + QString::number(m.right()) + u',' +
               QString::number(m.bottom()) + u'|' + QString::number(margin()) + u'|' + QString::number(indent());
    }
    template <class Measure>
    QSize _kept(QChar kind, Measure&& measure) const {
        const QString key = _key() + u'|' + kind;
        if (const QSize* s = sizes().hints.object(key)) return *s;
        const QSize s = measure();
        sizes().hints.insert(key, new QSize(s));
        return s;
    }
};

} // namespace

void srForgetRevLayouts() {
    RichLayouts::instance().clear();
    ChangeLabel::forget();
}

RevEditLog::RevEditLog(qint64 pid, double size, QWidget* parent) : QWidget(parent), _pid(pid), _size(size) {
    setObjectName(QStringLiteral("revEditLog"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&RevisionOverlay::instance(), &RevisionOverlay::changed, this, &RevEditLog::_rebuild);
    _rebuild();
}

QString RevEditLog::stamp(const RevEditStep& step) {
    const QDateTime t = step.time.toLocalTime();
    const QString changes = revColsKo() ? QStringLiteral("바뀐 곳") : L10nService::instance().tE(QStringLiteral("changes"));
    return QStringLiteral("%1-%2 %3:%4 · %5 %6")
        .arg(t.date().month())
        .arg(t.date().day())
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(changes)
        .arg(step.changes.size());
}

QString RevEditLog::changeHtml(const QString& oldText, const QString& newText) {
    QString html;
    if (!oldText.isEmpty())
        html += QStringLiteral("<s style='color:#C62828'>%1</s>").arg(_revShort(oldText).toHtmlEscaped());
    if (!oldText.isEmpty() && !newText.isEmpty()) html += QStringLiteral(" → ");
    if (!newText.isEmpty())
        html += QStringLiteral("<b style='color:#1565C0; background-color:#E3F2FD'>%1</b>")
                    .arg(_revShort(newText).toHtmlEscaped());
    return QStringLiteral("<div style='line-height:160%; color:#263238'>%1</div>").arg(html);
}

QStringList RevEditLog::texts() const { return _texts; }

void RevEditLog::_rebuild() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    _texts.clear();
    const QList<RevEditStep> steps = revEditSteps(_pid);
    for (const RevEditStep& step : steps) {
        const QString label = !step.label.isEmpty() ? step.label
                              : revColsKo()         ? QStringLiteral("수정")
                                                    : L10nService::instance().tE(QStringLiteral("Edit"));
        auto* head = new QWidget(this);
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(6);
        headRow->addWidget(new EditTag(label, _size, head));
        auto* when = new QLabel(stamp(step), head);
        QFont wf = when->font();
        wf.setPointSizeF(0.72 * _size);
        when->setFont(wf);
        QPalette pal = when->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0, 115));
        when->setPalette(pal);
        headRow->addWidget(when);
        headRow->addStretch(1);
        _column->addWidget(head);
        _column->addSpacing(3);
        _texts << label + QLatin1Char(' ') + when->text();
        for (const auto& [oldText, newText] : step.changes) {
            auto* l = new ChangeLabel(changeHtml(oldText, newText), this);
            l->setObjectName(QStringLiteral("revEditChange"));
            l->setTextFormat(Qt::RichText);
            l->setWordWrap(true);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            l->setFont(srKoFont(_size));
            _column->addWidget(l);
            QString plain = _revShort(oldText);
            if (!oldText.isEmpty() && !newText.isEmpty()) plain += QStringLiteral(" → ");
            plain += _revShort(newText);
            _texts << plain;
        }
        _column->addSpacing(14);
    }
}

} // namespace zelvora
