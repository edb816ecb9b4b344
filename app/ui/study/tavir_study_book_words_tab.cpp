/*
 * Builds the tab that lists a book's words beside a book picker, and runs its editing, filling and
 * export. The page state holds the chosen book, its words, the search text, category, sort order
 * and the flags of a fill run; the widgets are made from it and write back to it. Choosing a book
 * goes through _bwLoad(), which changes the state and rebuilds the page, while typing, sorting and
 * progress only call refresh() on the existing tab. Texts saved by the coroutines go to the shared
 * edit store, whose change signal makes the visible rows anew. The coroutines hold the page
 * through a QPointer, since it can go away while they wait.
 */
#include "ui/study/tavir_study_book_words_tab.h"

#include "services/ai/translation_prompt.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/tavir_scripture_store.h"
#include "util/debug_log.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/study/study_dialogs.h"
#include "ui/study/study_export.h"
#include "ui/study/tavir_study_page.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

// One request object for the whole program, made at the first call. A click on a word in the list
// puts that word into it.
StudySearchRequest& studySearchRequest() {
    static StudySearchRequest request;
    return request;
}

namespace {
QString bwTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

bool bwKorean() {
    return L10nService::instance().currentCode() == QLatin1String("ko");
}

// The Korean label is both the heading and the key by which bwColumn() finds a column. The share
// is a layout stretch factor, and a null tone means the column has no colour of its own.
struct BwColumn {
    const char* ko;
    const char* en;
    int share;
    const char* tone;
};

// The order is a contract: row() picks tones by position, such as 5 for the example and 7 for the
// paragraph, and repeats the shares as plain numbers. Change both places together, or the cells no
// longer stand under their headings. The shares add up to 91, not 100, which is fine because the
// layout only uses their ratio.
const BwColumn kBwColumns[] = {
    {"단어", "Word", 10, nullptr},         {"한국어", "Korean", 11, "#166534"},
    {"어원 분류", "Etymology category", 10, "#00695C"}, {"어원", "Etymology", 13, "#5B6475"},
    {"빈도", "Frequency", 4, "#5B6475"},   {"예문", "Example", 26, "#1E3A8A"},
    {"출처", "Source", 12, "#6A1B9A"},     {"문단", "Paragraph", 5, "#0D47A1"},
};

// Width of each of the two buttons before the cells. The header computes its left margin from it,
// so a change here moves rows and headings together.
constexpr int kBwIconW = 24;

// The result points into the static table and so stays valid; an unknown label gives null, which
// both callers check.
const BwColumn* bwColumn(const QString& ko) {
    for (const BwColumn& c : kBwColumns)
        if (ko == QString::fromUtf8(c.ko)) return &c;
    return nullptr;
}
} // namespace

// The picker walks this list, so it sets the order of the headings and also which groups appear: a
// book whose code is not here gets no line in the picker.
const QStringList& StudyBookWordsTab::groupOrder() {
    static const QStringList order = {QStringLiteral("sv"),  QStringLiteral("OK"), QStringLiteral("mr"),
                                      QStringLiteral("DN"),  QStringLiteral("VRD"), QStringLiteral("CP"),
                                      QStringLiteral("ETC")};
    return order;
}

// Entries marked as translated go through the translation service outside Korean, the others are
// shown as written. So "sv" gives "Solvard" directly, while "CP" looks up "Compilations". The
// match is case-sensitive, and an unknown code is returned as it is.
QString StudyBookWordsTab::groupLabel(const QString& code) {
    struct Label {
        const char* code;
        const char* ko;
        const char* en;
        bool translated;
    };
    static const Label labels[] = {
        {"sv", "솔바르", "Solvard", false},      {"OK", "오케브", "The Okeb", false},
        {"mr", "메로넬", "Meronel", false},      {"DN", "단노르", "Dannor", false},
        {"VRD", "발드릭 회당", "Valdric Council", true}, {"CP", "모음집", "Compilations", true},
        {"ETC", "기타·연구서", "Other · studies", true},
    };
    for (const Label& l : labels) {
        if (code != QLatin1String(l.code)) continue;
        if (bwKorean()) return QString::fromUtf8(l.ko);
        return l.translated ? L10nService::instance().tE(QString::fromUtf8(l.en)) : QString::fromUtf8(l.en);
    }
    return code;
}

// Books keep the order they have in the index; an unknown code gives an empty list, for which the
// picker makes no heading.
QList<StudyBookEntry> StudyBookWordsTab::booksOf(const QList<StudyBookEntry>& index, const QString& code) {
    QList<StudyBookEntry> out;
    for (const StudyBookEntry& e : index)
        if (e.group == code) out << e;
    return out;
}

QString StudyBookWordsTab::fmtNum(qint64 n) {
    // Negating the smallest qint64 would overflow, so one is added before the sign is turned and
    // again afterwards. For -1234 this is -1233, then 1233, then 1234.
    const quint64 magnitude = n < 0 ? quint64(-(n + 1)) + 1 : quint64(n);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is still to come. With 1234567 that
        // is at i = 1 (six left) and i = 4 (three left), giving 1,234,567; the check on i keeps
        // 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return n < 0 ? QLatin1Char('-') + out : out;
}

// Filters first, then sorts. An empty query or category lets every word through, and a sort value
// other than 1 or 2 keeps the order of the book.
QList<StudyBookWord> StudyBookWordsTab::listed(const QList<StudyBookWord>& words, const QString& book,
                                               const QString& query, const QString& cat, int sort) {
    const QString typed = query.trimmed();
    const QString lower = typed.toLower();
    StudyBookWordEdits& edits = studyBookWordEdits();
    if (!cat.isEmpty()) _WordEty::ensure();
    QList<StudyBookWord> out;
    out.reserve(words.size());
    for (const StudyBookWord& w : words) {
        // The word itself is matched without regard to case, but the saved text is compared with
        // the query exactly as typed, apart from the trimmed ends.
        if (!lower.isEmpty() && !w.word.toLower().contains(lower) && !edits.of(book, w.word).contains(typed)) continue;
        if (!cat.isEmpty()) {
            const std::optional<_WordEty::Entry> e = _WordEty::of(w.word);
            // With a category chosen, a word that has no origin entry drops out.
            if (!e || _WordEty::cat(e) != cat) continue;
        }
        out << w;
    }
    if (sort == 1 || sort == 2) {
        // Words that differ only in case compare as equal, and the stable sort then leaves them in
        // book order. Descending order swaps the test rather than reversing the list, so this
        // holds in both directions.
        std::stable_sort(out.begin(), out.end(), [sort](const StudyBookWord& a, const StudyBookWord& b) {
            const int c = QString::compare(a.word.toLower(), b.word.toLower(), Qt::CaseSensitive);
            return sort == 1 ? c < 0 : c > 0;
        });
    }
    return out;
}

// Counts how many of the words fall in each category, largest first. Words without a category are
// left out, so the counts can add up to less than the number of words.
QList<StudyCategory> StudyBookWordsTab::categories(const QList<StudyBookWord>& words) {
    _WordEty::ensure();
    QHash<QString, int> counts;
    // A QHash has no dependable order, so the order of first appearance is kept here. With the
    // stable sort below, counts of 3, 5 and 3 for A, B and C come out as B, A, C each time.
    QStringList order;
    for (const StudyBookWord& w : words) {
        const QString c = _WordEty::cat(_WordEty::of(w.word));
        if (c.isEmpty()) continue;
        if (!counts.contains(c)) order << c;
        ++counts[c];
    }
    QList<StudyCategory> out;
    for (const QString& c : order) out.append({c, c, counts.value(c)});
    std::stable_sort(out.begin(), out.end(), [](const StudyCategory& a, const StudyCategory& b) { return a.count > b.count; });
    return out;
}

// A stored term wins. Otherwise the term is read from the start of the saved text, as the part
// before its first colon, and anything that does not fit that form gives an empty result.
QString StudyBookWordsTab::_bwTermKoOf(const QString& book, const QString& word, const QString& context) {
    const QString stored = studyBookWordEdits().ofTerm(book, word);
    if (!stored.isEmpty()) return stored;
    const QString text = context.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The colon must stand at index 1 to 16 of the trimmed text. "빛: 하늘의 빛" has it at 1 and yields
    // "빛"; a missing colon is -1 and a leading one is 0, so both are turned down along with a long
    // opening phrase.
    if (colon < 1 || colon > 16) return {};
    const QString head = text.left(colon);
    // A colon that first comes on a later line does not mark a term.
    if (head.contains(QLatin1Char('\n')) || head.contains(QLatin1Char('\r'))) return {};
    return head.trimmed();
}

// Made once from the column table, so position i here is the same column as kBwColumns[i]. The
// header relies on that when it reads the share.
const QStringList& StudyBookWordsTab::columns() {
    static const QStringList labels = [] {
        QStringList out;
        for (const BwColumn& c : kBwColumns) out << QString::fromUtf8(c.ko);
        return out;
    }();
    return labels;
}

// An unknown label or a column without a tone gives an invalid colour, which bwCell() and the
// header take as "use no colour".
QColor StudyBookWordsTab::_bwTone(const QString& koLabel) {
    const BwColumn* c = bwColumn(koLabel);
    return c && c->tone ? QColor(QString::fromLatin1(c->tone)) : QColor();
}

QString StudyBookWordsTab::_bwColLabel(const QString& koLabel) {
    if (bwKorean()) return koLabel;
    const BwColumn* c = bwColumn(koLabel);
    return c ? L10nService::instance().tE(QString::fromUtf8(c->en)) : koLabel;
}

// A path that is not in the index leaves the title part empty before it is cleaned up for the file
// name.
QString StudyBookWordsTab::exportName(const QList<StudyBookEntry>& index, const QString& path) {
    QString title;
    for (const StudyBookEntry& e : index)
        if (e.path == path) title += e.title;
    return QStringLiteral("bookwords_") + TavirScriptureStore::_sanitize(title) + QStringLiteral(".txt");
}

// One line per word with five fields between tabs: word, term, example, paragraph, saved text.
// Only the stored term is written, not one that _bwTermKoOf() would read from the text. There is
// no heading line and no line break at the end.
QString StudyBookWordsTab::exportText(const QString& book, const QList<StudyBookWord>& words) {
    StudyBookWordEdits& edits = studyBookWordEdits();
    QStringList lines;
    lines.reserve(words.size());
    const QChar tab(QLatin1Char('\t'));
    for (const StudyBookWord& w : words)
        lines << w.word + tab + edits.ofTerm(book, w.word) + tab + w.example + tab + w.para + tab + edits.of(book, w.word);
    return lines.join(QLatin1Char('\n'));
}

// Asks for the two-part reply that _bwAiOne() splits at the double bar. Without an example only
// the bare word is sent and no format is asked for, so the reply is normally kept whole.
QString StudyBookWordsTab::aiOnePrompt(const QString& word, const QString& example) {
    if (example.trimmed().isEmpty()) return word;
    return word + QStringLiteral(": ") + example + QStringLiteral("\n(Reply format: TERM_KO || CONTEXT_KO)");
}

// Asks for no reply format, because _bwAiAll() stores the whole answer as the saved text and does
// not touch the term.
QString StudyBookWordsTab::aiAllPrompt(const QString& word, const QString& example) {
    if (example.trimmed().isEmpty()) return word;
    return word + QStringLiteral(": ") + example;
}

namespace {

// A list that makes only the rows on screen; every row has the same height.
class BwWordList final : public QAbstractScrollArea {
  public:
    using MakeRow = std::function<QWidget*(const StudyBookWord&, int index, QWidget* parent)>;
    BwWordList(MakeRow make, QWidget* parent) : QAbstractScrollArea(parent), _make(std::move(make)) {
        setObjectName(QStringLiteral("studyBwList"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Taken once from the list's font, four text lines and some padding: a line spacing of 16
        // gives 78 pixels. Positions are computed by multiplying and dividing with this value, so
        // it must stay above zero and be the same for every row.
        _rowH = fontMetrics().lineSpacing() * 4 + 14;
    }
    // The old rows go before the bar is updated, because a new range can move the scroll value,
    // and that calls placeRows() at once. Rows are kept by index, so leftovers would show words of
    // the former list.
    void setWords(QList<StudyBookWord> words) {
        _words = std::move(words);
        clearRows();
        updateBar();
        placeRows();
    }
    // Makes the rows on screen again (after an edit or new word origins).
    void remake() {
        // The words and the range stay as they are, so the list keeps its scroll position.
        clearRows();
        placeRows();
    }
    int rowHeight() const { return _rowH; }
    int built() const { return int(_rows.size()); }
    const QList<StudyBookWord>& words() const { return _words; }

  protected:
    // The rows are moved by placing them again rather than by shifting the viewport's content; the
    // same call makes rows that come into view and drops those that leave.
    void scrollContentsBy(int, int) override { placeRows(); }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        // The range comes first: a taller viewport can lower the scroll value that placeRows()
        // reads.
        updateBar();
        placeRows();
    }

  private:
    // deleteLater() lets a signal handler of a row finish when it was that handler that led here;
    // hiding takes the row off the screen at once.
    void clearRows() {
        for (QWidget* w : std::as_const(_rows)) {
            w->hide();
            w->deleteLater();
        }
        _rows.clear();
    }
    void updateBar() {
        // Multiplied in 64 bits and capped at half the int range, so that adding the viewport
        // height to a scroll offset in placeRows() still fits an int.
        const int total = int(std::min<qint64>(qint64(_words.size()) * _rowH, std::numeric_limits<int>::max() / 2));
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(_rowH / 2);
    }
    // Keeps exactly the rows that touch the viewport. With rows of 78 pixels, an offset of 200 and
    // a height of 400, first is 2 and last is 600 / 78 = 7; row 2 is placed at 156 - 200 = -44 and
    // is partly cut off. For an empty list last is -1, so all rows go and none is made.
    void placeRows() {
        const int offset = verticalScrollBar()->value();
        const int first = offset / _rowH;
        const int last = std::min<int>(int(_words.size()) - 1, (offset + viewport()->height()) / _rowH);
        for (auto it = _rows.begin(); it != _rows.end();) {
            if (it.key() < first || it.key() > last) {
                it.value()->hide();
                it.value()->deleteLater();
                // erase() returns the next valid position, so the iterator moves on only in the
                // other branch.
                it = _rows.erase(it);
            } else {
                ++it;
            }
        }
        for (int i = first; i <= last; ++i) {
            // This refers to the hash's own slot, and a new key starts as null. The row maker must
            // not change _rows, since an insertion could move the slot while it is in use.
            QWidget*& row = _rows[i];
            if (!row) {
                row = _make(_words[i], i, viewport());
                row->show();
            }
            // Also done for rows that already exist, as the offset or the width may have changed.
            row->setGeometry(0, i * _rowH - offset, viewport()->width(), _rowH);
        }
    }

    MakeRow _make;
    QList<StudyBookWord> _words;
    QHash<int, QWidget*> _rows;
    int _rowH = 60;
};

// A press on the row runs its action.
class BwTapFrame final : public QFrame {
  public:
    BwTapFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts when the left button is let go inside the frame, so moving off the row before
        // releasing cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The action may rebuild the page and with it destroy this frame, so a copy is run and
            // no member is touched afterwards.
            const auto tap = _onTap;
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _onTap;
};

// The bar between the picker and the words: dragging it sets the picker's width.
class BwHandle final : public QWidget {
  public:
    BwHandle(QPointer<TavirStudyPage> page, QWidget* picker, QWidget* parent)
        : QWidget(parent), _page(std::move(page)), _picker(picker) {
        setObjectName(QStringLiteral("studyBwHandle"));
        setCursor(Qt::SizeHorCursor);
        setFixedWidth(6);
    }
    // The width lives in the page state as a double, so fractions of a pixel add up over many
    // small moves; only the widget gets a whole number. picker() reads the same value, which keeps
    // the width across a rebuild.
    void dragBy(double dx) {
        if (!_page) return;
        double& w = _page->_state()._scripSideW;
        w = std::clamp(w + dx, StudyBookWordsTab::kMinPickerW, StudyBookWordsTab::kMaxPickerW);
        if (_picker) _picker->setFixedWidth(int(w));
    }

  protected:
    // Global positions are used because the handle itself moves when the picker changes width,
    // which would shift local ones.
    void mousePressEvent(QMouseEvent* event) override { _last = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        const double x = event->globalPosition().x();
        dragBy(x - _last);
        _last = x;
    }
    void paintEvent(QPaintEvent*) override;

  private:
    QPointer<TavirStudyPage> _page;
    QPointer<QWidget> _picker;
    double _last = 0;
};
} // namespace
} // namespace zelvora

#include <QPainter>

namespace zelvora {
namespace {
// Paints a line of two pixels in the middle of the strip: at a width of 6 it covers x = 2 and 3.
// The full 6 pixels still take the mouse.
void BwHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(width() / 2 - 1, 0, 2, height()), palette().color(QPalette::Mid));
}

QLabel* bwCell(const QString& text, int share, const QColor& tone, QWidget* parent, QHBoxLayout* row, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The text's own width is ignored, so only the shares divide the space. That keeps the columns
    // of separate rows in line with each other and with the header, however long a text is.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (tone.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    row->addWidget(label, share);
    return label;
}

// The tab: picker, handle and the word area, which refreshes in place.
class BwTab final : public QWidget {
  public:
    explicit BwTab(TavirStudyPage* page) : QWidget(page), _page(page) { setObjectName(QStringLiteral("studyBookWordsTab")); }

    void build();
    void refresh();
    void remakeRows() {
        // refresh() hands words to the list only when they differ, and an edit or new word origins
        // leave the words themselves equal. Without this call the visible rows would keep their
        // old texts.
        if (_list) _list->remake();
        refresh();
    }

  private:
    QWidget* picker();
    QWidget* wordArea();
    QWidget* row(const StudyBookWord& w, int index, QWidget* parent);

    // Null until wordArea() has made the widgets. It sets _list last, so refresh() takes a set
    // _list as the sign that the others have been made as well.
    QPointer<TavirStudyPage> _page;
    QPointer<QLabel> _count;
    QPointer<QWidget> _catHolder;
    QPointer<BwWordList> _list;
    QPointer<QWidget> _spinner;
    QPointer<QToolButton> _sort;
    QPointer<QToolButton> _fillAll;
    QPointer<QToolButton> _stop;
};

QWidget* BwTab::picker() {
    TavirStudyPageState& s = _page->_state();
    const QList<StudyBookEntry>& index = studyBookWords().index();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("studyBwPicker"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Written back to the state too, so that a drag starts from the width really shown.
    s._scripSideW = std::clamp(s._scripSideW, StudyBookWordsTab::kMinPickerW, StudyBookWordsTab::kMaxPickerW);
    scroll->setFixedWidth(int(s._scripSideW));
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    qint64 words = 0;
    for (const StudyBookEntry& e : index) words += e.count;
    auto* stat = new QLabel(L10nService::instance().t(QStringLiteral("tsBookWordStat"),
                                                      {{QStringLiteral("books"), int(index.size())},
                                                       {QStringLiteral("words"), StudyBookWordsTab::fmtNum(words)}}),
                            inner);
    stat->setObjectName(QStringLiteral("studyBwStat"));
    stat->setWordWrap(true);
    column->addWidget(stat);
    QPointer<TavirStudyPage> page = _page;
    for (const QString& code : StudyBookWordsTab::groupOrder()) {
        const QList<StudyBookEntry> books = StudyBookWordsTab::booksOf(index, code);
        if (books.isEmpty()) continue;
        qint64 sum = 0;
        for (const StudyBookEntry& e : books) sum += e.count;
        auto* heading = new QLabel(StudyBookWordsTab::groupLabel(code) + QStringLiteral("  (%1 · %2)")
                                                                          .arg(books.size())
                                                                          .arg(StudyBookWordsTab::fmtNum(sum)),
                                   inner);
        heading->setObjectName(QStringLiteral("studyBwGroup_") + code);
        QFont hf = heading->font();
        hf.setBold(true);
        heading->setFont(hf);
        heading->setContentsMargins(0, 8, 0, 2);
        column->addWidget(heading);
        for (const StudyBookEntry& e : books) {
            const QString path = e.path;
            // The path and the page pointer are copied into the action, because it runs long after
            // this loop has ended.
            auto* line = new BwTapFrame([page, path] { (void)StudyBookWordsTab::_bwLoad(page, path); }, inner);
            line->setObjectName(QStringLiteral("studyBwBook"));
            line->setProperty("path", path);
            // Before a first choice the optional is empty and equals no path, so no line is
            // marked.
            const bool selected = s._bwBook == path;
            line->setProperty("selected", selected);
            if (selected) line->setStyleSheet(QStringLiteral("#studyBwBook { background: palette(highlight); border-radius: 4px; } "
                                                             "QLabel { color: palette(highlighted-text); }"));
            auto* lay = new QHBoxLayout(line);
            lay->setContentsMargins(6, 3, 6, 3);
            auto* title = new QLabel(line);
            title->setWordWrap(true);
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // At most two lines of the title are shown; the tool tip holds all of it.
            title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
            title->setText(e.title);
            title->setToolTip(e.title);
            QFont tf = title->font();
            tf.setBold(selected);
            title->setFont(tf);
            lay->addWidget(title, 1);
            auto* count = new QLabel(QString::number(e.count), line);
            // A widget's own style sheet outranks one inherited from its parent, so the number
            // stays gray on the selected line.
            count->setStyleSheet(QStringLiteral("color: gray;"));
            lay->addWidget(count, 0, Qt::AlignRight | Qt::AlignTop);
            column->addWidget(line);
        }
    }
    column->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

// Makes one row for the list, which calls this for rows coming into view and again after each
// remake. It needs a live page. The index is the position in the filtered list and only decides
// the shading, so stripes alternate whatever the filter leaves.
QWidget* BwTab::row(const StudyBookWord& w, int index, QWidget* parent) {
    TavirStudyPageState& s = _page->_state();
    const QString book = s._bwBook.value_or(QString());
    const QString context = studyBookWordEdits().of(book, w.word);
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("studyBwRow"));
    row->setProperty("word", w.word);
    row->setStyleSheet(QStringLiteral("#studyBwRow { border-bottom: 1px solid palette(midlight); %1 }")
                           .arg(index % 2 == 1 ? QStringLiteral("background: rgba(0,0,0,0.035);") : QString()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(6);
    QPointer<TavirStudyPage> page = _page;
    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("studyBwEdit"));
    edit->setText(QStringLiteral("✎"));
    edit->setAutoRaise(true);
    edit->setFixedWidth(kBwIconW);
    edit->setProperty("edited", !context.isEmpty());
    edit->setStyleSheet(!context.isEmpty() ? QStringLiteral("color: palette(highlight);") : QStringLiteral("color: gray;"));
    const QString word = w.word, example = w.example;
    // The saved text is read when the button is clicked, so the dialog starts from what is stored
    // then and not from what it was when the row was made.
    QObject::connect(edit, &QToolButton::clicked, edit, [page, word, book] {
        (void)StudyBookWordsTab::_bwEdit(page, word, studyBookWordEdits().of(book, word));
    });
    line->addWidget(edit, 0, Qt::AlignTop);
    auto* spark = new QToolButton(row);
    spark->setObjectName(QStringLiteral("studyBwAi"));
    spark->setText(QStringLiteral("✦"));
    spark->setAutoRaise(true);
    spark->setFixedWidth(kBwIconW);
    QObject::connect(spark, &QToolButton::clicked, spark,
                     [page, word, example] { (void)StudyBookWordsTab::_bwAiOne(page, word, example); });
    line->addWidget(spark, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(2);
    auto* cells = new QHBoxLayout;
    cells->setSpacing(6);
    const QStringList& cols = StudyBookWordsTab::columns();
    _WordEty::ensure();
    const std::optional<_WordEty::Entry> ety = _WordEty::of(w.word);
    // The label shows rich text, so the word is escaped; otherwise a character such as < would be
    // read as markup. The link is there only to make the word clickable, and its target is not
    // looked at.
    QLabel* wordCell = bwCell(QStringLiteral("<a href=\"w\" style=\"color: palette(text);\"><u>%1</u></a>").arg(w.word.toHtmlEscaped()),
                              10, {}, row, cells, "studyBwWord");
    wordCell->setTextFormat(Qt::RichText);
    QObject::connect(wordCell, &QLabel::linkActivated, wordCell, [word] { studySearchRequest().set(word); });
    const QString term = StudyBookWordsTab::_bwTermKoOf(book, w.word, context);
    // An empty term becomes a space inside the link, which leaves something to click for opening
    // the dialog.
    QLabel* termCell = bwCell(QStringLiteral("<a href=\"e\" style=\"color: %1; text-decoration: none;\">%2</a>")
                                  .arg(StudyBookWordsTab::_bwTone(cols[1]).name(),
                                       term.isEmpty() ? QStringLiteral("&nbsp;") : term.toHtmlEscaped()),
                              11, StudyBookWordsTab::_bwTone(cols[1]), row, cells, "studyBwTerm");
    termCell->setTextFormat(Qt::RichText);
    QObject::connect(termCell, &QLabel::linkActivated, termCell, [page, word, book] {
        (void)StudyBookWordsTab::_bwEdit(page, word, studyBookWordEdits().of(book, word));
    });
    bwCell(_WordEty::cat(ety), 10, StudyBookWordsTab::_bwTone(cols[2]), row, cells, "studyBwCat")->setWordWrap(true);
    QLabel* etyCell = bwCell(_WordEty::ety(ety), 13, {}, row, cells, "studyBwEty");
    etyCell->setWordWrap(true);
    etyCell->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    // Stays blank for a word without an origin entry.
    QString freq;
    if (ety) freq = bwKorean() ? QString::number(_WordEty::cnt(ety)) + QStringLiteral("회")
                               : L10nService::instance().tF(QStringLiteral("{0} times"), {_WordEty::cnt(ety)});
    bwCell(freq, 4, {}, row, cells, "studyBwCnt")->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    QLabel* ex = bwCell(w.example, 26, StudyBookWordsTab::_bwTone(cols[5]), row, cells, "studyBwExample");
    ex->setWordWrap(true);
    ex->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Three lines here leave room for the saved text within the row's four. At a line spacing of
    // 16 the example gets at most 50 of the 78 pixels.
    ex->setMaximumHeight(ex->fontMetrics().lineSpacing() * 3 + 2);
    useGlobalSelectionMenu(ex);
    bwCell(_WordEty::src(ety), 12, StudyBookWordsTab::_bwTone(cols[6]), row, cells, "studyBwSrc")->setWordWrap(true);
    bwCell(w.para.isEmpty() ? QString() : QStringLiteral("§") + w.para, 5, StudyBookWordsTab::_bwTone(cols[7]), row,
           cells, "studyBwPara");
    body->addLayout(cells);
    if (!context.isEmpty()) {
        auto* ctx = new QLabel(context, row);
        ctx->setObjectName(QStringLiteral("studyBwContext"));
        // Without this a long text, which is not wrapped, would ask for its full width and push
        // the row apart.
        ctx->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ctx->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        useGlobalSelectionMenu(ctx);
        body->addWidget(ctx);
    }
    body->addStretch(1);
    line->addLayout(body, 1);
    return row;
}

// Makes the widgets only; the texts, visibility and words that depend on the state are filled in
// by refresh(), which build() calls once everything exists.
QWidget* BwTab::wordArea() {
    TavirStudyPageState& s = _page->_state();
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("studyBwArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(10, 8, 10, 4);
    column->setSpacing(6);
    QPointer<TavirStudyPage> page = _page;

    auto* tools = new QHBoxLayout;
    auto* search = new QLineEdit(area);
    search->setObjectName(QStringLiteral("studyBwSearch"));
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(bwTr("commonSearch"));
    search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // Set before the signal is connected, so restoring the query does not count as typing.
    search->setText(s._query);
    search->setMaximumWidth(260);
    QPointer<BwTab> self(this);
    QObject::connect(search, &QLineEdit::textChanged, search, [self](const QString& text) {
        if (!self || !self->_page) return;
        self->_page->_setQuery(text);
        self->refresh();
    });
    tools->addWidget(search);
    _count = new QLabel(area);
    _count->setObjectName(QStringLiteral("studyBwCount"));
    tools->addWidget(_count);
    _sort = new QToolButton(area);
    _sort->setObjectName(QStringLiteral("studyBwSort"));
    _sort->setAutoRaise(true);
    QObject::connect(_sort, &QToolButton::clicked, _sort, [self] {
        if (!self || !self->_page) return;
        int& sort = self->_page->_state()._bwSort;
        // Steps through book order (0), ascending (1) and descending (2), then back to 0.
        sort = (sort + 1) % 3;
        self->refresh();
    });
    tools->addWidget(_sort);
    _fillAll = new QToolButton(area);
    _fillAll->setObjectName(QStringLiteral("studyBwAiAll"));
    _fillAll->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(_fillAll, &QToolButton::clicked, _fillAll, [self] {
        // Takes the words the list holds at this moment, so a search or category also limits what
        // gets filled. The export button beside it works on the whole book instead.
        if (!self || !self->_list) return;
        (void)StudyBookWordsTab::_bwAiAll(self->_page, self->_list->words());
    });
    tools->addWidget(_fillAll);
    tools->addWidget(StudyExport::_exportBtn([page] { (void)StudyBookWordsTab::_bwExport(page); }, area));
    _stop = new QToolButton(area);
    _stop->setObjectName(QStringLiteral("studyBwStop"));
    _stop->setText(QStringLiteral("■"));
    _stop->setStyleSheet(QStringLiteral("color: #C62828;"));
    _stop->setToolTip(bwTr("commonCancel"));
    _stop->setAutoRaise(true);
    QObject::connect(_stop, &QToolButton::clicked, _stop, [self] {
        if (!self || !self->_page) return;
        // Only asks for the stop. _bwAiAll() reads the flag before its next word, and a request
        // already sent still finishes and is stored.
        self->_page->_state()._bwAiRunning = false;
        self->refresh();
    });
    tools->addWidget(_stop);
    tools->addStretch(1);
    column->addLayout(tools);

    _catHolder = new QWidget(area);
    _catHolder->setObjectName(QStringLiteral("studyBwCatBar"));
    auto* catLayout = new QHBoxLayout(_catHolder);
    catLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_catHolder);

    auto* header = new QWidget(area);
    header->setObjectName(QStringLiteral("studyBwHeader"));
    // The left margin repeats the row's geometry: a margin of 4, then two icons of 24 with a gap
    // of 6 after each, 64 in all. The right margin adds the scroll bar's width, which the header
    // does not lose by itself.
    auto* headerRow = new QHBoxLayout(header);
    // The row's two icons stand before the cells.
    headerRow->setContentsMargins(4 + 2 * (kBwIconW + 6), 0, 4 + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    headerRow->setSpacing(6);
    const QStringList& cols = StudyBookWordsTab::columns();
    for (int i = 0; i < cols.size(); ++i) {
        const QColor tone = StudyBookWordsTab::_bwTone(cols[i]);
        // The word column and columns without a tone get no dot.
        const QString dot = i == 0 || !tone.isValid() ? QString() : QStringLiteral("<span style=\"color:%1\">●</span> ").arg(tone.name());
        auto* label = new QLabel(dot + StudyBookWordsTab::_bwColLabel(cols[i]).toHtmlEscaped(), header);
        label->setObjectName(QStringLiteral("studyBwColumn"));
        label->setTextFormat(Qt::RichText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        headerRow->addWidget(label, kBwColumns[i].share);
    }
    column->addWidget(header);

    auto* spinner = new QProgressBar(area);
    spinner->setObjectName(QStringLiteral("studyBwLoading"));
    // Equal limits of zero turn a progress bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    _spinner = spinner;
    column->addWidget(spinner, 0, Qt::AlignCenter);
    // The list shows and places whatever it gets back, so it receives a blank widget instead of
    // null when the tab is gone.
    _list = new BwWordList([self](const StudyBookWord& w, int index, QWidget* parent) {
        return self ? self->row(w, index, parent) : new QWidget(parent);
    }, area);
    column->addWidget(_list, 1);
    return area;
}

void BwTab::build() {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The picker has to exist before the handle, which keeps a pointer to it for resizing.
    QWidget* pick = picker();
    line->addWidget(pick);
    line->addWidget(new BwHandle(_page, pick, this));
    line->addWidget(wordArea(), 1);
    QPointer<BwTab> self(this);
    // Both senders are shared objects that can outlive this tab. Naming the tab as the receiver
    // ends the connection when it is destroyed, so rebuilt pages do not pile up handlers.
    QObject::connect(&_WordEty::notifier(), &WordEtyNotifier::versionChanged, this, [self] {
        if (self) self->remakeRows();
    });
    QObject::connect(&studyBookWordEdits(), &StudyBookWordEdits::changed, this, [self] {
        if (self) self->remakeRows();
    });
    refresh();
}

// Brings the existing widgets in line with the page state without making the search field anew, so
// typing keeps its focus and cursor. It may be called as often as needed and does nothing before
// the word area is made.
void BwTab::refresh() {
    if (!_page || !_list) return;
    TavirStudyPageState& s = _page->_state();
    auto& l10n = L10nService::instance();
    const QString book = s._bwBook.value_or(QString());
    // During a load the state already names the new book but still holds the words of the former
    // one, so nothing is listed until they match.
    const QList<StudyBookWord> shown =
        s._bwLoading ? QList<StudyBookWord>() : StudyBookWordsTab::listed(s._bwWords, book, s._query, s._bwCat, s._bwSort);
    // Words left by the filter against words in the book; both read 0 during a load.
    _count->setText(QStringLiteral("%1 / %2").arg(shown.size()).arg(s._bwLoading ? 0 : s._bwWords.size()));
    _sort->setText(s._bwSort == 2 ? QStringLiteral("↓") : QStringLiteral("↑"));
    _sort->setToolTip(s._bwSort == 0 ? QStringLiteral("—") : s._bwSort == 1 ? QStringLiteral("A→Z") : QStringLiteral("Z→A"));
    _sort->setStyleSheet(s._bwSort != 0 ? QStringLiteral("color: palette(highlight); font-weight: bold;") : QString());
    // Follows the busy flag, not the running one, so progress stays visible while a stopped run
    // waits for its last answer.
    _fillAll->setText(s._bwAiBusy ? QStringLiteral("⏳ %1 / %2").arg(s._bwAiDone).arg(s._bwAiTotal)
                                     : QStringLiteral("✦ ") + l10n.tE(QStringLiteral("EI ALL")));
    // A stopped run keeps the button until its last request came back: one request at a time.
    _fillAll->setEnabled(!s._bwAiRunning && !s._bwAiBusy && s._bwBook.has_value());
    _stop->setVisible(s._bwAiRunning);

    // The category bar, only for a book with categorised words.
    for (QWidget* old : _catHolder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Choosing a category calls refresh() from the bar being replaced, so it is hidden now and
        // deleted only after that call is over.
        old->hide();
        old->deleteLater();
    }
    // Counted over the whole book and not over the filtered list, so the other categories stay on
    // offer after one is chosen.
    const QList<StudyCategory> cats = s._bwLoading ? QList<StudyCategory>() : StudyBookWordsTab::categories(s._bwWords);
    if (!cats.isEmpty()) {
        QPointer<BwTab> self(this);
        QWidget* bar = StudyCatButton::_catListButton(
            _page, bwTr("geCatAll"), s._bwCat,
            [self](const QString& key) {
                if (!self || !self->_page) return;
                self->_page->_state()._bwCat = key;
                self->refresh();
            },
            cats, int(s._bwWords.size()));
        bar->setParent(_catHolder);
        _catHolder->layout()->addWidget(bar);
    }
    _catHolder->setVisible(!cats.isEmpty());
    _spinner->setVisible(s._bwLoading);
    _list->setVisible(!s._bwLoading);
    // Rows are made anew only when the words or their order changed. A progress step or a change
    // of a button leaves them alone.
    if (shown != _list->words()) _list->setWords(shown);
}

// Loads the index and then the saved edits, because _bookWordsTab2() builds the real tab only when
// both are there.
QCoro::Task<> bwEnsureAndRebuild(QPointer<TavirStudyPage> page) {
    auto index = studyBookWords().ensureIndex();
    co_await std::move(index);
    auto edits = studyBookWordEdits().ensureLoaded();
    co_await std::move(edits);
    // Later, never inside the build that started the load.
    if (page)
        QTimer::singleShot(0, page.data(), [page] {
            // Checked again when the timer fires, as the page may have been closed or another tab
            // chosen since.
            if (page && StillShownGuard(page.data()).alive() && page->state()._tab == 1) page->rebuild();
        });
}
} // namespace

QWidget* StudyBookWordsTab::_bookWordsTab2(TavirStudyPage* page) {
    // Until both stores are loaded a placeholder with a spinner is returned, and the load started
    // here rebuilds the page later, which leads back to this test. The placeholder bears the same
    // object name as the real tab.
    if (!studyBookWords().loaded() || !studyBookWordEdits().loaded()) {
        auto* wait = new QWidget(page);
        wait->setObjectName(QStringLiteral("studyBookWordsTab"));
        auto* column = new QVBoxLayout(wait);
        auto* spinner = new QProgressBar(wait);
        spinner->setObjectName(QStringLiteral("studyBwLoading"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        (void)bwEnsureAndRebuild(QPointer<TavirStudyPage>(page));
        return wait;
    }
    _WordEty::ensure();
    auto* tab = new BwTab(page);
    tab->build();
    return tab;
}

namespace {
void bwRefresh(const QPointer<TavirStudyPage>& page) {
    if (!page) return;
    // The name also fits the waiting placeholder, which is no BwTab, so the cast passes over it.
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("studyBookWordsTab")))
        if (auto* tab = dynamic_cast<BwTab*>(w)) tab->refresh();
}
} // namespace

// The path is taken by value because the coroutine outlives the click, and the rebuild below may
// remove the line that was clicked.
QCoro::Task<> StudyBookWordsTab::_bwLoad(QPointer<TavirStudyPage> page, QString path) {
    if (!page) co_return;
    TavirStudyPageState& s = page->_state();
    s._bwBook = path;
    s._bwLoading = true;
    // Shows the marked book and the spinner before the wait for the words begins.
    page->rebuild();
    auto loading = studyBookWords().wordsOf(path);
    QList<StudyBookWord> words = co_await std::move(loading);
    if (!page || !StillShownGuard(page.data()).alive()) co_return;
    // The state is fetched again only after the page is known to be there; the earlier reference
    // must not be used after the wait.
    TavirStudyPageState& now = page->_state();
    // A load that ends after another book was chosen is dropped.
    if (now._bwBook != path) co_return;
    // The words go in before the flag is cleared, since refresh() trusts them once it is off. A
    // dropped load leaves the flag alone: if B is chosen while A is loading, A's result returns
    // above and B's own load ends the spinner.
    now._bwWords = std::move(words);
    now._bwLoading = false;
    // On another tab nothing is rebuilt; the words wait in the state.
    if (now._tab == 1) page->rebuild();
}

QCoro::Task<> StudyBookWordsTab::_bwEdit(QPointer<TavirStudyPage> page, QString word, QString context) {
    if (!page || !page->state()._bwBook) co_return;
    // Copied before the wait, so the texts are saved under the book for which the dialog was
    // opened.
    const QString book = *page->state()._bwBook;
    auto& l10n = L10nService::instance();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("studyBwEditDialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(8);
    auto* title = new QLabel(word, box);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    column->addWidget(title);
    auto* fields = new QWidget(box);
    fields->setFixedWidth(420);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->addWidget(new QLabel(l10n.tr(QStringLiteral("bwTermKo")), fields));
    auto* term = new QLineEdit(studyBookWordEdits().ofTerm(book, word), fields);
    term->setObjectName(QStringLiteral("studyBwTermField"));
    fieldColumn->addWidget(term);
    fieldColumn->addWidget(new QLabel(l10n.tr(QStringLiteral("columnKorean")), fields));
    auto* ctx = new QLineEdit(context, fields);
    ctx->setObjectName(QStringLiteral("studyBwContextField"));
    fieldColumn->addWidget(ctx);
    column->addWidget(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("studyBwEditCancel"));
    buttons->addWidget(cancel);
    auto* save = new QPushButton(l10n.tr(QStringLiteral("commonSave")), box);
    save->setObjectName(QStringLiteral("studyBwEditSave"));
    save->setDefault(true);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Cancel closes with an invalid value and saving with a list of two strings; the code after
    // the wait tells them apart by that.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, {}); });
    QPointer<QLineEdit> termPtr(term), ctxPtr(ctx);
    QObject::connect(save, &QPushButton::clicked, box, [box, termPtr, ctxPtr] {
        if (termPtr && ctxPtr) ModalOverlay::finishFrom(box, QStringList{termPtr->text(), ctxPtr->text()});
    });
    term->setFocus();
    auto opened = ModalOverlay::open(page.data(), box);
    const QVariant answer = co_await std::move(opened);
    // Cancelled: nothing is stored.
    if (!answer.isValid()) co_return;
    const QStringList texts = answer.toStringList();
    if (texts.size() != 2) co_return;
    // The order of the two texts is fixed by the save button: term first, saved text second.
    // Emptied fields are passed on as well and not skipped.
    auto storingTerm = studyBookWordEdits().setTerm(book, word, texts[0]);
    co_await std::move(storingTerm);
    auto storing = studyBookWordEdits().set(book, word, texts[1]);
    co_await std::move(storing);
    // Does nothing if the page went away during the saving; the texts are stored by then.
    bwRefresh(page);
}

namespace {
// An empty optional means the request failed, while an empty string is still an answer. Catching
// the exception here lets a fill run go on with its next word.
QCoro::Task<std::optional<QString>> bwAsk(QString prompt) {
    try {
        auto asking = TranslationPrompt::translateEnglishToTarget(prompt, std::nullopt);
        QString answer = co_await std::move(asking);
        co_return answer.trimmed();
    } catch (const std::exception& e) {
        debugLog("SBW", QStringLiteral("fill: the request failed: %1").arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
}
} // namespace

QCoro::Task<> StudyBookWordsTab::_bwAiOne(QPointer<TavirStudyPage> page, QString word, QString example) {
    if (!page || !page->state()._bwBook) co_return;
    const QString book = *page->state()._bwBook;
    auto asking = bwAsk(aiOnePrompt(word, example));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer) co_return;
    const qsizetype bar = answer->indexOf(QStringLiteral("||"));
    // "빛 || 하늘의 빛" has the bars at index 2, so the term is "빛" and the saved text starts after
    // them at index 4, trimmed. Without bars, or with bars at the very start, the whole reply
    // becomes the saved text and the term is left as it was.
    if (bar >= 1) {
        auto storingTerm = studyBookWordEdits().setTerm(book, word, answer->left(bar).trimmed());
        co_await std::move(storingTerm);
        auto storing = studyBookWordEdits().set(book, word, answer->mid(bar + 2).trimmed());
        co_await std::move(storing);
    } else {
        auto storing = studyBookWordEdits().set(book, word, *answer);
        co_await std::move(storing);
    }
    bwRefresh(page);
}

// Fills the words that have no saved text yet, one request after the other. The list comes by
// value, so later filtering or a change of book does not alter the run.
QCoro::Task<> StudyBookWordsTab::_bwAiAll(QPointer<TavirStudyPage> page, QList<StudyBookWord> words) {
    if (!page || !page->state()._bwBook || page->state()._bwAiBusy) co_return;
    const QString book = *page->state()._bwBook;
    QList<StudyBookWord> todo;
    for (const StudyBookWord& w : words)
        if (studyBookWordEdits().of(book, w.word).isEmpty()) todo << w;
    if (todo.isEmpty()) co_return;
    auto asking = studyConfirm(page.data(), QString(),
                               L10nService::instance().tF(QStringLiteral("EI ALL — {0}"), {int(todo.size())}),
                               bwTr("commonConfirm"), false);
    const bool confirmed = co_await std::move(asking);
    // Asked again after the dialog, since another run may have begun or the page may have closed
    // while it was open.
    if (!confirmed || !page || page->state()._bwAiBusy) co_return;
    TavirStudyPageState& s = page->_state();
    // Two flags, because stopping takes time: the stop button clears only the running flag, and
    // busy stays set until the last answer is in. That is what keeps a second run from starting
    // alongside the first.
    s._bwAiBusy = true;
    s._bwAiRunning = true;
    s._bwAiDone = 0;
    s._bwAiTotal = int(todo.size());
    bwRefresh(page);
    for (const StudyBookWord& w : todo) {
        // Stopped or closed: no further request goes out.
        if (!page || !StillShownGuard(page.data()).shown() || !page->state()._bwAiRunning) break;
        // Waiting for each answer inside the loop means one request is out at a time, and a stop
        // takes effect after at most one more answer.
        auto one = bwAsk(aiAllPrompt(w.word, w.example));
        const std::optional<QString> answer = co_await std::move(one);
        // The answer belongs to its own word and book, whatever happened to the page meanwhile.
        if (answer) {
            auto storing = studyBookWordEdits().set(book, w.word, *answer);
            co_await std::move(storing);
        }
        if (page) {
            // Failed requests count too, so a run of 10 words with one failure still reaches 10 /
            // 10.
            ++page->_state()._bwAiDone;
            bwRefresh(page);
        }
    }
    if (page) {
        // Reached after a finished run and after a stopped one, so the button is usable again
        // either way.
        page->_state()._bwAiRunning = false;
        page->_state()._bwAiBusy = false;
        bwRefresh(page);
    }
}

QCoro::Task<> StudyBookWordsTab::_bwExport(QPointer<TavirStudyPage> page) {
    if (!page || !page->state()._bwBook) co_return;
    const QString book = *page->state()._bwBook;
    // Asks the word store for the book instead of using the list on screen, so search, category
    // and sort order do not affect the exported text.
    auto loading = studyBookWords().wordsOf(book);
    const QList<StudyBookWord> words = co_await std::move(loading);
    if (!page) co_return;
    auto exporting = StudyExport::_exportText(page.data(), exportName(studyBookWords().index(), book), exportText(book, words));
    co_await std::move(exporting);
}

QWidget* TavirStudyPage::_bookWordsTab2() {
    return StudyBookWordsTab::_bookWordsTab2(this);
}

} // namespace zelvora
