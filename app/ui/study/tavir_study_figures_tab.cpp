/*
 * Builds a list of inventory entries with a search line and filter chips, where each row shows an
 * entry's texts and a detail box of references. The tab starts as a placeholder while a coroutine
 * loads the books, links, edits and entries, and the list is put in once they are there. Filter,
 * search text, folded code and scroll offset live in the page's state, so a tab built again for
 * the same page takes them up. Editing an entry goes through a dialog to the shared edit store
 * and, when accepted, ends in a page rebuild, whose new rows read the stored texts.
 */
#include "ui/study/tavir_study_figures_tab.h"

#include "repositories/scripture_repository.h"
#include "services/ai/refine_prompt.h"
#include "services/shell/signal_wait.h"
#include "services/research/study/study_jump_bus.h"
#include "services/settings/l10n_service.h"
#include "ui/common/counted_rows.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/study/tavir_study_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
QString fgTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Decides whether a row adds its Korean texts. It is asked while a row is made, so a row that
// already exists keeps its look after a language change until it is made again.
bool fgKorean() {
    return L10nService::instance().currentCode() == QLatin1String("ko");
}

// The edit dialog opened last. The QPointer turns null once that dialog is deleted, so until the
// deletion has run a caller of openDialog() can still get a dialog that is already hidden.
QPointer<QDialog>& runningDialog() {
    static QPointer<QDialog> dialog;
    return dialog;
}
} // namespace

// Reference abbreviation to a piece of a book's title. The pieces must stay in lower case, because
// _bookByKeyword lowers the book's text but not the piece. Two abbreviations may share one piece,
// as OKS and OKW do.
const QList<QPair<QString, QString>>& StudyFiguresTab::refTable() {
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("OKL"), QStringLiteral("letters of okeb")},
        {QStringLiteral("OKS"), QStringLiteral("sayings of okeb")},
        {QStringLiteral("OKW"), QStringLiteral("sayings of okeb")},
        {QStringLiteral("SVD"), QStringLiteral("the solvard discourses")},
        {QStringLiteral("SVP"), QStringLiteral("prayers of solvard")},
        {QStringLiteral("SVT"), QStringLiteral("tablets of solvard")},
        {QStringLiteral("SVJ"), QStringLiteral("journeys of solvard")},
        {QStringLiteral("MRL"), QStringLiteral("the meronel lamp")},
        {QStringLiteral("MRC"), QStringLiteral("meronel commentary")},
        {QStringLiteral("MRH"), QStringLiteral("hymns of meronel")},
        {QStringLiteral("GB"), QStringLiteral("the great book")},
        {QStringLiteral("CV"), QStringLiteral("the covenant")},
        {QStringLiteral("DN"), QStringLiteral("dawn-breakers")},
        {QStringLiteral("HW"), QStringLiteral("hidden words")},
        {QStringLiteral("SW"), QStringLiteral("seven valleys")},
        {QStringLiteral("AQ1"), QStringLiteral("selected writings v1")},
        {QStringLiteral("AQ2"), QStringLiteral("selected writings v2")},
        {QStringLiteral("AQ3"), QStringLiteral("selected writings v3")},
        {QStringLiteral("AQ4"), QStringLiteral("selected writings v4")},
    };
    return table;
}

// Full entry code to a title piece, under the same lower-case rule as refTable(). Codes without a
// line here get no book mark in their row.
const QList<QPair<QString, QString>>& StudyFiguresTab::workTable() {
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("sv00001"), QStringLiteral("the solvard discourses")},
        {QStringLiteral("sv00002"), QStringLiteral("prayers of solvard")},
        {QStringLiteral("sv00003"), QStringLiteral("tablets of solvard")},
        {QStringLiteral("sv00004"), QStringLiteral("journeys of solvard")},
        {QStringLiteral("sv00005"), QStringLiteral("the covenant")},
        {QStringLiteral("sv00006"), QStringLiteral("seven valleys")},
        {QStringLiteral("sv00007"), QStringLiteral("seven valleys")},
    };
    return table;
}

namespace {
// Exact, case-sensitive search from the top, so the first of two equal keys would win.
std::optional<QString> fgLookup(const QList<QPair<QString, QString>>& table, const QString& key) {
    for (const auto& [k, fragment] : table)
        if (k == key) return fragment;
    return std::nullopt;
}
} // namespace

// Looks for the piece as a substring and returns the first hit in library order, so a short piece
// that occurs in several titles gives whichever book comes first. Without a loaded library there
// is no match.
std::optional<Book> StudyFiguresTab::_bookByKeyword(const QString& fragment, const Books& books) {
    if (!books) return std::nullopt;
    // Title and code are joined with a space, so a piece may be found in either: "the covenant"
    // matches a book titled "The Covenant" whatever its code is.
    for (const Book& b : *books)
        if ((b.titleEn + QLatin1Char(' ') + b.code).toLower().contains(fragment)) return b;
    return std::nullopt;
}

std::optional<Book> StudyFiguresTab::_matchRefBook(const QString& token, const Books& books) {
    if (!books) return std::nullopt;
    // Takes the capitals at the start and at most one digit after them. "AQ2 15" gives AQ2 and "GB
    // 12" gives GB, since the space ends the match; a token that starts with a small letter gives
    // nothing. The digit is needed to tell AQ1 to AQ4 apart.
    static const QRegularExpression abbreviation(QStringLiteral("^([A-Z]+\\d?)"));
    const QRegularExpressionMatch m = abbreviation.match(token.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const std::optional<QString> fragment = fgLookup(refTable(), m.captured(1));
    return fragment ? _bookByKeyword(*fragment, books) : std::nullopt;
}

// Here the code must equal a key as a whole; nothing is cut off as for a reference token. The
// check for a missing library is left to _bookByKeyword.
std::optional<Book> StudyFiguresTab::_matchWorkBook(const QString& code, const Books& books) {
    const std::optional<QString> fragment = fgLookup(workTable(), code);
    return fragment ? _bookByKeyword(*fragment, books) : std::nullopt;
}

// Splits four comma-separated fields into trimmed tokens, in the fixed order of the array. " A, ,B
// " gives A and B, while a field of nothing but commas and blanks gets no line, so fgDetail never
// makes a label without tokens beside it.
QList<QPair<QString, QStringList>> StudyFiguresTab::_detailLines(const StudyInventoryEntry& e) {
    QList<QPair<QString, QStringList>> out;
    const QPair<const char*, const QString*> fields[] = {
        {"tsFigMss", &e.ms}, {"tsFigPubs", &e.pu}, {"tsFigTrs", &e.tn}, {"tsFigRefs", &e.rf}};
    for (const auto& [key, value] : fields) {
        QStringList tokens;
        for (const QString& part : value->split(QLatin1Char(',')))
            if (const QString t = part.trimmed(); !t.isEmpty()) tokens << t;
        if (!tokens.isEmpty()) out.append({fgTr(key), tokens});
    }
    return out;
}

void StudyFigureRow::mouseReleaseEvent(QMouseEvent* event) {
    // A button released outside the row does not count as a tap, so a press can be called off by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        // The callback is copied first: the tap may lead to this row being destroyed, and _onTap
        // would go with it while it is still running.
        const auto tap = _onTap;
        tap();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

QPointer<QDialog> StudyFiguresTab::openDialog() {
    return runningDialog();
}

namespace {
QLabel* fgText(const QString& text, QWidget* parent, int maxLines, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Caps the height at maxLines lines and 4 pixels of slack: two lines with a spacing of 18 give
    // 40 pixels. Longer text is cut at that edge without an ellipsis.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 4);
    return label;
}

// Every outside address leaves through the link opener: web and mail open, anything else is only shown.
void fgOpenOutside(QWidget* context, const QString& address) {
    ExternalLinkOpener::instance().open(context, address);
}

// Turns each detail field into a row of a name and one rich-text label. Since the label reads
// HTML, every token is escaped before it goes in.
QWidget* fgDetail(const StudyInventoryEntry& e, const StudyFiguresTab::Books& books, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("studyFigureDetail"));
    box->setStyleSheet(QStringLiteral("#studyFigureDetail { background: palette(alternate-base); border-radius: 6px; }"));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(8, 6, 8, 6);
    lines->setSpacing(2);
    for (const auto& [label, tokens] : StudyFiguresTab::_detailLines(e)) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(label, box);
        // The same width for each name makes the token columns of all rows start at one edge.
        name->setFixedWidth(44);
        name->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        row->addWidget(name);
        QStringList html;
        // Targets by index, so no text of the token is ever read back as an address.
        auto targets = std::make_shared<QList<QPair<bool, QString>>>();
        for (const QString& token : tokens) {
            const QString shown = token.toHtmlEscaped();
            // A book in the library wins over an outside address when a token has both; a token
            // with neither becomes gray text that can't be clicked.
            if (StudyFiguresTab::_matchRefBook(token, books)) {
                // The link's address is the position its target is about to take, so the append
                // must follow before the next token. With a book, a plain token and a web link the
                // addresses are 0 and 1, as plain tokens take no position. The number is filled in
                // before the text, so a "%1" inside a token is left alone.
                html << QStringLiteral("<a href=\"%1\" style=\"color:#1e5bd6\">%2</a>").arg(targets->size()).arg(shown);
                targets->append({true, token});
            } else if (const std::optional<QString> url = studyRefLinks().urlFor(token)) {
                html << QStringLiteral("<a href=\"%1\" style=\"color:#0f8a80\">%2</a>").arg(targets->size()).arg(shown);
                targets->append({false, *url});
            } else {
                html << QStringLiteral("<span style=\"color:gray\">%1</span>").arg(shown);
            }
        }
        auto* run = new QLabel(html.join(QStringLiteral(" &nbsp; ")), box);
        run->setObjectName(QStringLiteral("studyFigureTokens"));
        run->setTextFormat(Qt::RichText);
        run->setWordWrap(true);
        run->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
        // The handler shares ownership of the targets, which keeps them alive after this function
        // returns for as long as the label is connected. The index is checked before use because
        // it comes back as text.
        QObject::connect(run, &QLabel::linkActivated, run, [run, targets](const QString& link) {
            bool ok = false;
            const int index = link.toInt(&ok);
            if (!ok || index < 0 || index >= targets->size()) return;
            const auto& [isBook, value] = targets->at(index);
            if (isBook) studyJumpRequest().post(StudyJump::fromReferenceLine(value));
            else fgOpenOutside(run, value);
        });
        row->addWidget(run, 1);
        lines->addLayout(row);
    }
    return box;
}
} // namespace

namespace {
// The list keeps a cell only for the rows near the view; a row's cell reads its entry from `shown`.
struct FiguresList {
    // Turns null when the page goes, so it is checked before use in callbacks that can run later.
    QPointer<TavirStudyPage> page;
    // The entries that pass the filter. A row number of the view is an index into this list, so
    // the model must be reset whenever it is replaced.
    QList<StudyInventoryEntry> shown;
    QPointer<ParagraphListView> view;
    CountedRowModel* model = nullptr;
    // Owned here, while the view gets a bare pointer to it.
    std::unique_ptr<RowCellFactory> factory;
};

QWidget* fgRow(const std::shared_ptr<FiguresList>& list, const StudyInventoryEntry& e);

// At most one detail box is folded: tapping a row folds its box and unfolds the one folded before.
void fgToggle(const std::shared_ptr<FiguresList>& list, const QString& code) {
    // Changes the page's state first and then brings the boxes of the visible rows in line with
    // it. Rows made later read the same state in fgRow, so they need no work here.
    if (!list->page || !list->view) return;
    std::optional<QString>& folded = list->page->_state().foldedCode;
    // An empty value means no box is folded. With "sv00001" folded, a tap on "sv00003" unfolds the
    // first and folds the second; another tap on "sv00003" leaves every box open.
    if (folded == code) folded.reset();
    else folded = code;
    // A negative first row ends the loop at once, and a row without a cell is skipped.
    for (int r = list->view->firstVisibleRow(); r >= 0 && r <= list->view->lastVisibleRow(); ++r) {
        QWidget* row = list->view->cellWidget(r);
        QWidget* detail = row ? row->findChild<QWidget*>(QStringLiteral("studyFigureDetail")) : nullptr;
        if (!detail) continue;
        // A string is unequal to an empty optional, so with nothing folded this is true for every
        // row.
        const bool shown = row->property("code").toString() != folded;
        // Hidden differing from shown means the box is already as wanted, which leaves out rows
        // whose height does not change. isHidden() is asked instead of isVisible() because it does
        // not depend on whether the parents are on screen.
        if (detail->isHidden() != shown) continue;
        detail->setVisible(shown);
        // The row's height has changed with its box, so the view must not go on using the old one.
        list->view->invalidateRow(r);
    }
}

// A guess before the row is made: the title line, a line per text and one per detail field.
int fgEstimate(const StudyInventoryEntry& e, const std::optional<QString>& folded) {
    // Pixels: 44 for the title line and 20 for each text or detail field that isn't empty. An
    // entry with two texts and two detail fields gives 124, or 84 when it is folded. It looks at
    // the entry alone, without edits or language, as a rough figure is enough here.
    int h = 44;
    for (const QString* text : {&e.ee, &e.ek, &e.oe, &e.ok})
        if (!text->isEmpty()) h += 20;
    if (folded != e.c)
        for (const QString* field : {&e.ms, &e.pu, &e.tn, &e.rf})
            if (!field->isEmpty()) h += 20;
    return h;
}

// Builds the whole cell without a parent; the cell factory gives it one. With the page gone it
// still returns a row, laid out wide and without book matches.
QWidget* fgRow(const std::shared_ptr<FiguresList>& list, const StudyInventoryEntry& e) {
    TavirStudyPage* page = list->page;
    const bool korean = fgKorean();
    // On a page under 600 pixels the side column may take 110 pixels instead of 250, which leaves
    // room for the title.
    const bool narrow = page && page->width() < 600;
    StudyInventoryEdits& edits = studyInventoryEdits();
    const StudyFiguresTab::Books& books = page ? page->state()._libraryBooks : StudyFiguresTab::Books();
    // A copy for the callbacks below, which run long after the reference `e` may have ended with a
    // new filter result.
    const QString code = e.c;
    auto* row = new StudyFigureRow([list, code] { fgToggle(list, code); }, nullptr);
    row->setObjectName(QStringLiteral("studyFigureRow"));
    // fgToggle reads this to learn which entry a cell belongs to.
    row->setProperty("code", code);
    row->setFrameShape(QFrame::NoFrame);
    row->setStyleSheet(QStringLiteral("#studyFigureRow { border-bottom: 1px solid palette(midlight); }"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(3);

    auto* first = new QHBoxLayout;
    // The address "c" only makes the text clickable. The handler ignores it and builds the real
    // address from the code.
    auto* link = new QLabel(QStringLiteral("<a href=\"c\" style=\"font-size:small\">%1</a>").arg(code.toHtmlEscaped()), row);
    link->setObjectName(QStringLiteral("studyFigureCode"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(link, &QLabel::linkActivated, link,
                     [link, code] { fgOpenOutside(link, StudyRefLinks::inventoryUrl(code)); });
    first->addWidget(link, 0, Qt::AlignTop);
    // The mark needs both a line in workTable() and a matching book in the loaded library.
    if (StudyFiguresTab::_matchWorkBook(code, books)) {
        auto* mark = new QToolButton(row);
        mark->setObjectName(QStringLiteral("studyFigureBook"));
        mark->setText(QStringLiteral("📖"));
        mark->setAutoRaise(true);
        QObject::connect(mark, &QToolButton::clicked, mark, [] { studyJumpRequest().post(StudyJump{}); });
        first->addWidget(mark, 0, Qt::AlignTop);
    }
    QString title = e.te;
    const QString tk = edits.eff(code, QStringLiteral("tk"), e.tk);
    // With a title "Prayers" and a Korean title "기도" the line reads "Prayers  ·  기도"; without a
    // Korean title no separator is left hanging.
    if (korean && !tk.isEmpty()) title += QStringLiteral("  ·  ") + tk;
    auto* titleLabel = new QLabel(row);
    titleLabel->setObjectName(QStringLiteral("studyFigureTitle"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setToolTip(title);
    titleLabel->setText(title);
    // Ignored lets the label shrink below its text, so a long title can't push the side column out
    // of the row. What gets cut off is still in the tooltip.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(titleLabel, 1, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("studyFigureEdit"));
    edit->setText(QStringLiteral("✎"));
    edit->setAutoRaise(true);
    edit->setProperty("edited", edits.hasEdit(code));
    edit->setStyleSheet(edits.hasEdit(code) ? QStringLiteral("color: palette(highlight);") : QStringLiteral("color: gray;"));
    QPointer<TavirStudyPage> pagePtr(page);
    // Holds its own copy of the entry and a guarded page pointer, as either may be gone by the
    // time of the click. The returned task is dropped because the dialog's coroutine runs on by
    // itself and rebuilds the page when needed.
    QObject::connect(edit, &QToolButton::clicked, edit, [pagePtr, e] { (void)StudyFiguresTab::_openEditDialog(pagePtr, e); });
    side->addWidget(edit, 0, Qt::AlignRight);
    if (!e.le.isEmpty()) side->addWidget(fgText(e.le, row, 1, "studyFigureLe"));
    if (!e.sj.isEmpty()) side->addWidget(fgText(e.sj, row, 3, "studyFigureSj"));
    const QString sk = edits.eff(code, QStringLiteral("sk"), e.sk);
    if (korean && !sk.isEmpty()) side->addWidget(fgText(sk, row, 3, "studyFigureSk"));
    auto* sideBox = new QWidget(row);
    sideBox->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    sideBox->setMaximumWidth(narrow ? 110 : 250);
    first->addWidget(sideBox, 0, Qt::AlignTop);
    column->addLayout(first);

    if (!e.ee.isEmpty()) column->addWidget(fgText(e.ee, row, 2, "studyFigureEe"));
    const QString ek = edits.eff(code, QStringLiteral("ek"), e.ek);
    if (korean && !ek.isEmpty()) column->addWidget(fgText(ek, row, 2, "studyFigureEk"));
    if (!e.oe.isEmpty()) {
        QLabel* oe = fgText(e.oe, row, 2, "studyFigureOe");
        // This text is laid out from right to left and so is aligned to the right edge.
        oe->setLayoutDirection(Qt::RightToLeft);
        oe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(oe);
    }
    const QString ok = edits.eff(code, QStringLiteral("ok"), e.ok);
    if (korean && !ok.isEmpty()) column->addWidget(fgText(ok, row, 2, "studyFigureOk"));

    QWidget* detail = fgDetail(e, books, row);
    column->addWidget(detail);
    // The box is made even when folded and then hidden, so fgToggle can find it by its name and
    // show it without making the row again.
    detail->setVisible(!(page && page->state().foldedCode == code));
    return row;
}
} // namespace

namespace {
// Label key and filter code of each chip. A null code means no filter and gives the object name
// the ending "all".
const char* const kFigureChips[][2] = {{"tsFigAll", nullptr}, {"tsFigOkeb", "OK"}, {"tsFigSolvard", "sv"}, {"tsFigMeronel", "mr"}};

// The filter line and the list for the loaded entries.
void fgFill(QWidget* tab, QPointer<TavirStudyPage> page, const QList<StudyInventoryEntry>& all) {
    // The cast relies on _figuresTab having given the tab a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(tab->layout());
    // A hidden widget takes no room in a layout, so the list gets the space of the placeholder.
    if (QWidget* loading = tab->findChild<QWidget*>(QStringLiteral("studyFiguresLoading"))) loading->hide();
    TavirStudyPageState& s = page->_state();

    // The chips sit in a scroll area so that they can be moved sideways when the window is too
    // narrow for them all.
    auto* filterBar = new QScrollArea(tab);
    filterBar->setObjectName(QStringLiteral("studyFiguresFilter"));
    filterBar->setFrameShape(QFrame::NoFrame);
    filterBar->setWidgetResizable(true);
    filterBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; setWidget() below hands it to the scroll area.
    auto* filterRow = new QWidget;
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    auto* count = new QLabel(filterRow);
    count->setObjectName(QStringLiteral("studyFiguresCount"));
    auto* search = new QLineEdit(filterRow);
    search->setObjectName(QStringLiteral("studyFiguresSearch"));
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(fgTr("commonSearch"));
    search->setFixedWidth(page->width() < 600 ? 170 : 240);
    // Set before textChanged is connected, so putting the old search text back does not refill the
    // list or lose its scroll position.
    search->setText(s.figureQuery);

    auto list = std::make_shared<FiguresList>();
    list->page = page;
    auto* view = new ParagraphListView(tab);
    view->setObjectName(QStringLiteral("studyFiguresList"));
    view->setFrameShape(QFrame::NoFrame);
    view->setContentPadding(QMargins(0, 0, 8, 0));
    list->view = view;
    // The model and factory callbacks hold a bare or weak pointer. The list owns the factory, so a
    // shared pointer inside it would form a ring that keeps both alive. The connections on the
    // view hold the shared ones.
    list->model = new CountedRowModel([raw = list.get()] { return int(raw->shown.size()); }, view);
    list->factory = std::make_unique<RowCellFactory>(
        [raw = list.get(), weak = std::weak_ptr<FiguresList>(list)](int row, QWidget* parent) -> QWidget* {
            const std::shared_ptr<FiguresList> owner = weak.lock();
            // A row number left over from a longer list gets an empty widget instead of reading
            // past the end.
            if (!owner || row < 0 || row >= raw->shown.size()) return new QWidget(parent);
            QWidget* cell = fgRow(owner, raw->shown[row]);
            cell->setParent(parent);
            return cell;
        },
        [raw = list.get()](int row, int) {
            if (!raw->page || row < 0 || row >= raw->shown.size()) return 0;
            return fgEstimate(raw->shown[row], raw->page->state().foldedCode);
        });
    view->setCellFactory(list->factory.get());
    view->setModel(list->model);
    // The view owns nothing of the list: the list lives as long as the view.
    QObject::connect(view, &QObject::destroyed, [list] { list->factory.reset(); });

    // Filters the full set anew from the page's state, so callers must store their change there
    // before they call it. `shown` is replaced before the model is reset, because the model counts
    // its rows from it. The label then reads like "12 / 340", shown out of all.
    auto refill = [list, count, all](int offset) {
        TavirStudyPage* p = list->page;
        if (!p || !list->view) return;
        list->shown = StudyInventoryService::filter(all, p->state().figureFilter, p->state().figureQuery);
        count->setText(QStringLiteral("%1 / %2").arg(list->shown.size()).arg(all.size()));
        list->model->reset();
        // Rows above it are estimated until made, so the place comes back within the top row.
        list->view->setScrollOffset(offset);
    };

    QList<QPushButton*> chips;
    for (const auto& chip : kFigureChips) {
        auto* b = new QPushButton(fgTr(chip[0]), filterRow);
        b->setObjectName(QStringLiteral("studyFigureChip_") + QString::fromLatin1(chip[1] ? chip[1] : "all"));
        b->setCheckable(true);
        const std::optional<QString> code = chip[1] ? std::optional<QString>(QString::fromLatin1(chip[1])) : std::nullopt;
        // Two empty optionals are equal, so the chip for all entries is checked when no filter is
        // set.
        b->setChecked(s.figureFilter == code);
        chips << b;
        filterLayout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, b, [page, code, refill, b, chips]() mutable {
            if (!page) return;
            page->_state().figureFilter = code;
            // Sets every chip, the clicked one too: a click on a chip that is already checked
            // would otherwise switch it off and leave none marked. setChecked() does not emit
            // clicked, so this can't call itself.
            for (QPushButton* other : b->parentWidget()->findChildren<QPushButton*>())
                if (other->objectName().startsWith(QLatin1String("studyFigureChip_"))) other->setChecked(other == b);
            refill(0);
        });
    }
    filterLayout->addWidget(search);
    filterLayout->addWidget(count);
    filterLayout->addStretch(1);
    filterBar->setWidget(filterRow);
    // Measured after the chips, search line and count are in the row, since its size hint depends
    // on them.
    filterBar->setFixedHeight(filterRow->sizeHint().height() + 4);
    column->addWidget(filterBar);
    column->addWidget(view, 1);

    // Each change of the text filters again and goes back to the top, as the old offset means
    // nothing in a different result.
    QObject::connect(search, &QLineEdit::textChanged, search, [page, refill](const QString& text) {
        if (!page) return;
        page->_state().figureQuery = text;
        refill(0);
    });
    QObject::connect(view, &ParagraphListView::scrollOffsetChanged, view, [list](int value) {
        if (list->page) list->page->_state()._cfOffset = value;
    });
    // The page's own offset comes first, then the one remembered outside the page. It is read into
    // a local before refill(), whose scrolling can write _cfOffset through the connection above.
    const int offset = int(s._cfOffset.value_or(studyRememberedView().lastFiguresOffset));
    refill(std::max(0, offset));
}

// Both pointers are guarded and passed by value, since the coroutine outlives its caller and the
// tab or page can be deleted during a wait. The library is read once and then kept in the page's
// state.
QCoro::Task<> fgLoad(QPointer<QWidget> tab, QPointer<TavirStudyPage> page) {
    if (page && !page->state()._libraryBooks) {
        try {
            page->_state()._libraryBooks = ScriptureRepository::instance().getAllBooks();
        } catch (const std::exception&) {
            // No workspace library: no token or work finds a book.
        }
    }
    // Must be loaded before any row is made: fgDetail asks for a token's address directly and
    // can't wait for it.
    auto links = studyRefLinks().ensureLoaded();
    co_await std::move(links);
    try {
        auto edits = studyInventoryEdits().ensureLoaded();
        co_await std::move(edits);
    } catch (const std::exception&) {
        // A damaged edits preference shows the entries' own texts; the dialog says what is wrong.
    }
    auto rules = studyTranslitRules().ensureLoaded();
    co_await std::move(rules);
    auto translitEdits = studyTranslitEdits().ensureLoaded();
    co_await std::move(translitEdits);
    auto loading = studyInventoryService().ensureLoaded();
    const QList<StudyInventoryEntry> entries = co_await std::move(loading);
    // The last check after the waits; if either is gone the loaded entries are dropped.
    if (tab && page) fgFill(tab, page, entries);
}
} // namespace

// Returns at once with the placeholder, and the list follows when loading ends. The object name
// and the layout set here are what fgFill relies on, and the caller must give the widget a parent.
QWidget* StudyFiguresTab::_figuresTab(TavirStudyPage* page) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("studyFiguresTab"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    auto* loading = new QLabel(QStringLiteral("…"), tab);
    loading->setObjectName(QStringLiteral("studyFiguresLoading"));
    loading->setAlignment(Qt::AlignCenter);
    column->addWidget(loading, 1);
    (void)fgLoad(QPointer<QWidget>(tab), QPointer<TavirStudyPage>(page));
    return tab;
}

namespace {
// One text of the edit dialog. The key serves both as the name in the edit store and as the end of
// the widget's object name. One line makes a QLineEdit, more make a QPlainTextEdit of that height.
struct EditField {
    const char* key;
    QString label;
    int lines;
};

// Finds the field by object name in either widget kind, so callers need not know how many lines it
// has. An unknown key gives an empty string.
QString fgFieldText(QDialog* dialog, const QString& key) {
    if (auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("studyFigureField_") + key)) return line->text();
    if (auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("studyFigureField_") + key)) return box->toPlainText();
    return {};
}

// The polish only fills the fields; a dialog closed meanwhile drops the answer.
QCoro::Task<> fgRefine(QPointer<QDialog> dialog) {
    auto* run = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("studyFigureRefine")) : nullptr;
    if (!run) co_return;
    const QString label = run->text();
    run->setEnabled(false);
    run->setText(label + QStringLiteral(" …"));
    // The title "tk" is left out. The fields are sent one after another, each answer being put in
    // before the next is asked for.
    for (const char* name : {"ek", "ok", "sk"}) {
        const QString key = QString::fromLatin1(name);
        // Checked again on each round and after each answer, because the dialog can be closed or
        // deleted during the wait.
        if (!dialog || !dialog->isVisible()) co_return;
        const QString text = fgFieldText(dialog, key).trimmed();
        if (text.isEmpty()) continue;
        QString refined;
        try {
            auto asking = RefinePrompt::refineTarget(text);
            refined = co_await std::move(asking);
        } catch (const std::exception&) {
            // One failure stops the remaining fields. Those already filled keep their new text,
            // and the button is still restored below.
            break;
        }
        if (!dialog || !dialog->isVisible()) co_return;
        if (auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("studyFigureField_") + key)) box->setPlainText(refined);
    }
    // `run` is a child of the dialog, so it may be touched only while the dialog exists.
    if (!dialog) co_return;
    run->setEnabled(true);
    run->setText(label);
}

// Ends the dialog after the store has answered: accepted when the change went through, rejected
// when it threw. The awaiting _openEditDialog turns that into its result.
QCoro::Task<> fgFinish(QPointer<QDialog> dialog, QString code, bool reset) {
    if (!dialog) co_return;
    // With every button off, a second save, a reset or a cancel can't start while the store is
    // still writing.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setEnabled(false);
    try {
        if (reset) {
            auto clearing = studyInventoryEdits().clear(code);
            co_await std::move(clearing);
        } else {
            StudyInventoryEdits::Fields fields;
            // All four texts are read before the wait, so the save no longer depends on the
            // dialog's widgets.
            for (const char* key : {"tk", "ek", "ok", "sk"})
                fields.insert(QString::fromLatin1(key), fgFieldText(dialog, QString::fromLatin1(key)));
            auto saving = studyInventoryEdits().save(code, fields);
            co_await std::move(saving);
        }
    } catch (const std::exception&) {
        if (dialog) dialog->reject();
        co_return;
    }
    if (dialog) dialog->accept();
}
} // namespace

// Shows the dialog for one entry and gives true only when a save or reset was accepted. The entry
// is taken by value because it must last through the waits.
QCoro::Task<bool> StudyFiguresTab::_openEditDialog(QPointer<TavirStudyPage> page, StudyInventoryEntry entry) {
    try {
        auto loading = studyInventoryEdits().ensureLoaded();
        co_await std::move(loading);
    } catch (const std::exception&) {
        co_return false;
    }
    // The page may have been closed while the edits were loading, and the dialog needs it as its
    // parent.
    if (!page) co_return false;
    StudyInventoryEdits& edits = studyInventoryEdits();
    auto* dialog = new QDialog(page);
    dialog->setObjectName(QStringLiteral("studyFigureEditDialog"));
    dialog->setWindowTitle(entry.c + QLatin1Char(' ') + fgTr("commonEdit"));
    dialog->setMinimumWidth(560);
    auto* column = new QVBoxLayout(dialog);
    const EditField fields[] = {{"tk", fgTr("columnKorean"), 1},
                                {"ek", QStringLiteral("EN → KO"), 3},
                                {"ok", fgTr("tsFigOriginalKo"), 3},
                                {"sk", fgTr("tsFigSubjectsKo"), 2}};
    // The entry's own texts, handed to the edit store with each key to get the text the field
    // starts with.
    const QMap<QString, QString> own = {{QStringLiteral("tk"), entry.tk}, {QStringLiteral("ek"), entry.ek},
                                        {QStringLiteral("ok"), entry.ok}, {QStringLiteral("sk"), entry.sk}};
    for (const EditField& f : fields) {
        const QString key = QString::fromLatin1(f.key);
        column->addWidget(new QLabel(f.label, dialog));
        const QString value = edits.eff(entry.c, key, own.value(key));
        if (f.lines == 1) {
            auto* line = new QLineEdit(value, dialog);
            line->setObjectName(QStringLiteral("studyFigureField_") + key);
            column->addWidget(line);
        } else {
            auto* box = new QPlainTextEdit(value, dialog);
            box->setObjectName(QStringLiteral("studyFigureField_") + key);
            // Room for the given number of lines and 14 pixels for frame and margins: 3 lines with
            // a spacing of 18 give 68.
            box->setFixedHeight(box->fontMetrics().lineSpacing() * f.lines + 14);
            column->addWidget(box);
        }
    }
    auto* actions = new QHBoxLayout;
    auto* refine = new QPushButton(fgTr("aiRefineRun"), dialog);
    refine->setObjectName(QStringLiteral("studyFigureRefine"));
    auto* reset = new QPushButton(fgTr("commonReset"), dialog);
    reset->setObjectName(QStringLiteral("studyFigureReset"));
    auto* cancel = new QPushButton(fgTr("commonCancel"), dialog);
    cancel->setObjectName(QStringLiteral("studyFigureCancel"));
    auto* save = new QPushButton(fgTr("commonSave"), dialog);
    save->setObjectName(QStringLiteral("studyFigureSave"));
    actions->addWidget(refine);
    actions->addStretch(1);
    actions->addWidget(reset);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    // The dialog is a child of the page and can be deleted with it, so the coroutines started by
    // the buttons and the code after the wait go through this guard.
    QPointer<QDialog> guard(dialog);
    const QString code = entry.c;
    QObject::connect(refine, &QPushButton::clicked, dialog, [guard] { (void)fgRefine(guard); });
    QObject::connect(reset, &QPushButton::clicked, dialog, [guard, code] { (void)fgFinish(guard, code, true); });
    QObject::connect(save, &QPushButton::clicked, dialog, [guard, code] { (void)fgFinish(guard, code, false); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Set before the dialog opens, so openDialog() already finds it while it is on screen.
    runningDialog() = dialog;
    // open() returns at once without an event loop of its own; the coroutine does the waiting.
    dialog->open();
    // The dialog's result, not the signal's argument: QCoro's awaiter of `finished` may never resume.
    SignalWait closed;
    // accept() and reject() both emit finished, so save, reset, cancel and a failed write all lead
    // on from here.
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    if (!guard) co_return false;
    const int result = dialog->result();
    dialog->hide();
    // Deletion is left to the event loop, since this code may still be running inside the dialog's
    // own signal.
    dialog->deleteLater();
    const bool changed = result == QDialog::Accepted;
    // A page that is hidden or gone is not rebuilt, though the result still tells the caller that
    // the edits changed.
    if (changed && page && page->isVisible()) page->rebuild();
    co_return changed;
}

// Lets the page make this tab as a member call, with itself as the source of the shared state.
QWidget* TavirStudyPage::_figuresTab() {
    return StudyFiguresTab::_figuresTab(this);
}

} // namespace zelvora
