/*
 * Builds the tab that shows one dataset as a scrolling list, laid out as a table in wide windows
 * and as cards in narrow ones. _datasetTab puts the widgets together; a model passes on dataset
 * row numbers, and a delegate paints the rows and finds what was clicked, both from the same
 * geometry. Notes and replaced cells are stored under the dataset id and its unfiltered row
 * number, so filtering does not move them. The search text, scroll positions and a running AI fill
 * live in the page state, because the widgets are thrown away on a rebuild. Handlers change that
 * state or a store and then ask for a delayed rebuild. Coroutines check that the page is still
 * open before they touch it after a wait.
 */
#include "ui/study/tavir_study_datasets_tab.h"

#include "services/ai/translation_prompt.h"
#include "services/research/study/study_user_rows.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/tavir_scripture_store.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/study/study_dialogs.h"
#include "ui/study/study_export.h"
#include "ui/study/tavir_study_page.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zelvora {

using namespace StudyDatasetRules;

namespace {

// Stands for an empty value: the export, the AI source and the dataset's own pairs skip a cell
// that holds just this, and a card paints it in a blank editable field so that there is something
// to see.
const QString kDash = QStringLiteral("—");
// Marks what was laid over the dataset, namely notes and replaced cells, and also colours the AI
// icon.
const QColor kDatasetBlue(0x15, 0x65, 0xC0);
const QColor kDarkRed(0x8B, 0x1A, 0x1A);

QString dsTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

bool dsBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

// The null check has to come first, since the guard is given the raw pointer. Coroutines call this
// again after a wait, because the page may have been closed or deleted in the meantime.
bool pageOpen(const QPointer<TavirStudyPage>& page) {
    return page && StillShownGuard(page.data()).alive();
}

// Gives null for an unknown id. The result points at a stored dataset, so a caller that still
// needs it after a co_await takes a copy first, as _dsAiAll and _dsSendToWordClean do.
const StudyDataset* datasetById(const QString& id) {
    for (const StudyDataset& d : studyDatasets().datasets())
        if (d.id == id) return &d;
    return nullptr;
}

// The page is checked twice: now, and again when the timer fires, because it may close in between.
// With the page as the timer's context, the call is dropped if the page is deleted first.
void rebuildLater(const QPointer<TavirStudyPage>& page) {
    if (!pageOpen(page)) return;
    // A rebuild from inside a handler of the body would delete the widget that is handling.
    QTimer::singleShot(0, page.data(), [page] {
        if (pageOpen(page)) page->rebuild();
    });
}

} // namespace

// ---- what the tab computes ----

QList<int> StudyDatasetsTab::_visibleRows(const StudyDataset& ds, const QString& category, const QString& query) {
    // The result holds row numbers of ds.rows in rising order, not the rows themselves, so edits
    // still find their row when the list is filtered. The category counts for this one dataset;
    // the page state has a single category for all datasets, and applying it elsewhere would empty
    // their lists.
    const bool byCat = ds.id == QLatin1String("guardianEnglish") && !category.isEmpty();
    const QString q = query.trimmed();
    const QString lower = q.toLower();
    QList<int> out;
    out.reserve(ds.rows.size());
    StudyDatasetEdits& edits = studyDatasetEdits();
    for (int i = 0; i < ds.rows.size(); ++i) {
        const QStringList& cells = ds.rows[i];
        // A row too short to have a fourth cell belongs to no category and drops out once one is
        // chosen. The size test must stay ahead of the access to cells[3].
        if (byCat && (cells.size() <= 3 || cells[3].trimmed() != category)) continue;
        // One matching cell is enough, and case is ignored: " Sea " is trimmed and lowered to
        // "sea" and finds "Red Sea". The note is looked up when no cell matched, which saves a
        // lookup for rows that are already in.
        if (!lower.isEmpty()) {
            bool hit = false;
            for (const QString& c : cells)
                if (c.toLower().contains(lower)) {
                    hit = true;
                    break;
                }
            // The note is matched as typed.
            if (!hit && !edits.of(ds.id, i).contains(q)) continue;
        }
        out << i;
    }
    return out;
}

// Counts the values of the fourth column. The hash has no order of its own, so the list beside it
// keeps the order of first appearance, and the stable sort keeps that order between equal counts:
// B, A, A, B, C gives B 2, A 2, C 1.
QList<StudyCategory> StudyDatasetsTab::_categories(const StudyDataset& ds) {
    QHash<QString, int> counts;
    QStringList order;
    for (const QStringList& cells : ds.rows) {
        if (cells.size() <= 3) continue;
        const QString v = cells[3].trimmed();
        if (v.isEmpty()) continue;
        if (!counts.contains(v)) order << v;
        ++counts[v];
    }
    QList<StudyCategory> out;
    // The raw value is kept beside its geLoc form, because _visibleRows compares the chosen
    // category with the raw cell.
    for (const QString& v : order) out << StudyCategory{v, geLoc(v), counts.value(v)};
    std::stable_sort(out.begin(), out.end(), [](const StudyCategory& a, const StudyCategory& b) { return a.count > b.count; });
    return out;
}

// Both conditions are needed: a dataset of three columns or fewer stays a table at any width, and
// a window exactly kCardsBelow wide still gets the table.
bool StudyDatasetsTab::_useCards(int windowWidth, int columnCount) {
    return windowWidth < kCardsBelow && columnCount > 3;
}

// Writes one entry for each dataset row, whatever the filters show. Blank cells are left out
// instead of leaving a gap, so the cells "a", "", "c" become "a", tab, "c", and the position in a
// line does not tell the column. A row with nothing in it still gives an empty line.
QString StudyDatasetsTab::_exportContent(const StudyDataset& ds) {
    StudyDatasetEdits& edits = studyDatasetEdits();
    QStringList lines;
    lines.reserve(ds.rows.size());
    for (int i = 0; i < ds.rows.size(); ++i) {
        const QStringList& cells = ds.rows[i];
        QStringList values;
        // A row may have fewer or more cells than there are columns. Going to the longer of the
        // two exports surplus cells and also finds replacements in cells the row lacks: with 2
        // cells and 4 columns, columns 2 and 3 can come from the edits alone.
        const int n = int(std::max<qsizetype>(cells.size(), ds.cols.size()));
        for (int c = 0; c < n; ++c) {
            const QString replaced = edits.cellOf(ds.id, i, c);
            const QString v = !replaced.isEmpty() ? replaced : (c < cells.size() ? cells[c] : QString());
            if (dsBlank(v) || v == kDash) continue;
            values << v;
        }
        QString line = values.join(QLatin1Char('\t'));
        const QString note = edits.of(ds.id, i);
        if (!note.isEmpty()) line += QLatin1Char('\t') + note;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString StudyDatasetsTab::_exportName(const QString& datasetId) {
    // The dot test compares a count with the length: ".." has 2 dots in 2 characters and becomes
    // "dataset.txt", while "a.b" has 1 in 3 and is kept.
    QString base = TavirScriptureStore::_sanitize(datasetId);
    // A name of dots alone would name a folder.
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size()) base = QStringLiteral("dataset");
    return base + QStringLiteral(".txt");
}

// Keeps the cells that have at least two Latin letters in a row, so numbers, single letters and
// text in other scripts are not sent. The cells "12", "Throne", "왕좌", "of glory" give "Throne — of
// glory". An empty result tells the callers that there is nothing to ask.
QString StudyDatasetsTab::_dsAiSource(const QStringList& cells) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    QStringList parts;
    for (const QString& c : cells) {
        const QString t = c.trimmed();
        if (t.isEmpty() || t == kDash || !latin.match(t).hasMatch()) continue;
        parts << t;
    }
    return parts.join(QStringLiteral(" — "));
}

// Picks from the visible rows those worth a request: rows that have no note yet and have some
// Latin text. A note that exists when this runs is therefore not replaced by the run that follows.
// The range check guards against row numbers that do not fit this dataset.
QList<int> StudyDatasetsTab::_aiCandidates(const StudyDataset& ds, const QList<int>& visible) {
    QList<int> out;
    for (int r : visible) {
        if (r < 0 || r >= ds.rows.size()) continue;
        if (!studyDatasetEdits().of(ds.id, r).isEmpty()) continue;
        if (_dsAiSource(ds.rows[r]).isEmpty()) continue;
        out << r;
    }
    return out;
}

// Zero-based column of the term that _sendPairs reads; the rendering is taken from column 2 for
// both kinds of dataset.
int StudyDatasetsTab::_termColumn(const QString& datasetId) {
    return datasetId == QLatin1String("concepts") ? 1 : 0;
}

// Collects term and rendering pairs, the dataset's rows first and the user's rows after them. The
// first pair for a term wins, compared without case: if the dataset has "Throne", a user row
// "throne" is dropped. Swapping the two loops would let user rows override the dataset.
QList<GuardianPair> StudyDatasetsTab::_sendPairs(const StudyDataset& ds, const QList<QStringList>& userRows) {
    const int t = _termColumn(ds.id);
    StudyDatasetEdits& edits = studyDatasetEdits();
    QSet<QString> taken;
    QList<GuardianPair> out;
    // A replacement goes before the original cell, and a cell the row does not have counts as
    // empty. User rows do not pass through here, because edits are keyed by dataset row numbers
    // and would be matched to the wrong rows.
    const auto value = [&](int row, const QStringList& cells, int col) {
        const QString replaced = edits.cellOf(ds.id, row, col);
        if (!replaced.isEmpty()) return replaced.trimmed();
        return col < cells.size() ? cells[col].trimmed() : QString();
    };
    for (int i = 0; i < ds.rows.size(); ++i) {
        const QString term = value(i, ds.rows[i], t);
        const QString rendering = value(i, ds.rows[i], 2);
        // In the dataset's own rows a dash means that there is no value, so a pair with one on
        // either side is left out.
        if (term.isEmpty() || rendering.isEmpty() || term == kDash || rendering == kDash) continue;
        if (taken.contains(term.toLower())) continue;
        taken.insert(term.toLower());
        out << GuardianPair{term, rendering, ds.id};
    }
    for (const QStringList& row : userRows) {
        const QString term = t < row.size() ? row[t].trimmed() : QString();
        const QString rendering = row.size() > 2 ? row[2].trimmed() : QString();
        // A dash the user typed is a value of their own.
        if (term.isEmpty() || rendering.isEmpty() || taken.contains(term.toLower())) continue;
        taken.insert(term.toLower());
        out << GuardianPair{term, rendering, ds.id};
    }
    return out;
}

QString StudyDatasetsTab::_elided(const QFontMetrics& fm, const QString& text, int width) {
    // A cell shows a dozen letters of a text that may run to hundreds, and shaping all of it to
    // find the cut cost a scroll frame more than drawing what shows. A start of whole letters that
    // overflows the width and reaches a few letters past its cut is cut at the same place: only a
    // letter's neighbours change its shape.
    constexpr qsizetype kPast = 8;
    // First guess of how many characters to shape: a width of 120 with an average of 6 gives 20 +
    // 16 = 36. The max avoids a division by zero. A text no longer than the guess skips the loop
    // and is elided whole.
    qsizetype take = qsizetype(width / std::max(1, fm.averageCharWidth())) + 2 * kPast;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    while (take < text.size()) {
        letters.setPosition(take);
        // The start must end between whole letters, or a combining mark would be parted from its
        // base and the last letter would take another shape. With no further boundary the position
        // turns negative, which ends the loop.
        if (!letters.isAtBoundary()) take = letters.toNextBoundary();
        if (take < 0 || take >= text.size()) break;
        const QString start = text.left(take);
        const QString cut = fm.elidedText(start, Qt::ElideRight, width);
        // Accepted when the start really overflowed and the cut lies at least kPast characters
        // before its end, out of reach of the artificial end. Otherwise the start is doubled, 36
        // to 72 to 144, until it is long enough or the text runs out.
        if (cut != start && cut.size() + kPast <= start.size()) return cut;
        take *= 2;
    }
    return fm.elidedText(text, Qt::ElideRight, width);
}

// ---- the list of rows ----

namespace {

QFont dsFont(double px, bool bold, bool italic = false, bool semi = false) {
    QFont f = QApplication::font();
    // Pixel sizes are whole numbers above zero, so a half is rounded up: 12.5 gives 13 and 10.5
    // gives 11. The semi flag has an effect together with bold, where it picks the lighter of the
    // two weights.
    f.setPixelSize(std::max(1, int(px + 0.5)));
    if (bold) f.setWeight(semi ? QFont::DemiBold : QFont::Bold);
    f.setItalic(italic);
    return f;
}

// Shows only the rows of one dataset that the filters let through; the rows themselves are read
// from the dataset when painted.
class DsRowsModel final : public QAbstractListModel {
  public:
    // Takes its own StudyDataset, which the delegate also reads through ds(), so both see the same
    // rows for as long as this list exists.
    DsRowsModel(StudyDataset ds, QObject* parent) : QAbstractListModel(parent), _ds(std::move(ds)) {}
    // A filter can change any part of the list, so the model is reset as a whole and the view
    // measures and reads the rows again.
    void setRows(QList<int> rows) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    const QList<int>& rows() const { return _rows; }
    const StudyDataset& ds() const { return _ds; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _rows.size()) return {};
        // Gives the dataset row, not the place in the list: with _rows holding 4 and 9, the second
        // line answers 9. The delegate and the click handler use this number for cells and edits.
        if (role == Qt::UserRole) return _rows[index.row()];
        // The cells are painted and have no widgets, so this joined text is what a screen reader
        // gets for a row.
        if (role == Qt::AccessibleTextRole) return _ds.rows.value(_rows[index.row()]).join(QLatin1Char(' '));
        return {};
    }

  private:
    StudyDataset _ds;
    QList<int> _rows;
};

// One labelled value on a card. The column is stored because cardFields skips some columns, so the
// place in the list is not the column number. The two rectangles stay empty until geom fills them
// in.
struct DsField {
    int col = 0;
    QString text;
    bool replaced = false;
    QRect label;
    QRect value;
};

// Where the parts of one row lie, in the same coordinates as the rectangle passed to geom. Parts
// that the layout does not use stay empty, and so does the note of a row without one; an empty
// rectangle contains no point, so hit tests need no extra check.
struct DsItemGeom {
    QRect card;
    QRect noteIcon;
    QRect aiIcon;
    QList<QPair<int, QRect>> cells; // table layout
    QString badge;                  // card layout
    QRect header;
    QList<DsField> fields;
    QRect note;
};

// Pixel sizes shared by geom, which places the parts, and sizeHint, which reserves the height. The
// header row also uses the icon width to line up with the cells.
constexpr int kIconW = 24;
constexpr int kLineH = 26;
constexpr int kNoteH = 22;
constexpr int kLabelH = 15;
constexpr int kValueH = 24;

// Paints a row and answers what lies under a point. No rectangle is cached: paint, hit and textAt
// each call geom, so they agree with one another and with the edits as they are at that moment.
class DsRowDelegate final : public QStyledItemDelegate {
  public:
    DsRowDelegate(const DsRowsModel* model, bool cards, QObject* parent)
        : QStyledItemDelegate(parent), _model(model), _cards(cards) {}

    bool cards() const { return _cards; }
    const StudyDataset& ds() const { return _model->ds(); }

    // Names of a running-number column. It is asked for column 0, whose value a card then shows as
    // a badge instead of a field.
    static bool badgeColumn(const QString& name) {
        return name == QStringLiteral("번호") || name.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
               name == QStringLiteral("#");
    }

    // Decides what a card shows, with replacements taking the place of original cells. Both geom
    // and sizeHint call it, so a card's height and its contents follow the same choice. The badge
    // pointer may be null, and then the number is just left out.
    QList<DsField> cardFields(int row, QString* badge) const {
        const StudyDataset& d = ds();
        const QStringList cells = d.rows.value(row);
        QList<DsField> out;
        for (int c = 0; c < d.cols.size(); ++c) {
            const bool edit = editable(d.cols[c]);
            const QString replacement = edit ? studyDatasetEdits().cellOf(d.id, row, c) : QString();
            const QString shown = !replacement.isEmpty() ? replacement : cellText(cells, c);
            if (c == 0 && badgeColumn(d.cols[0]) && !dsBlank(shown)) {
                if (badge) *badge = shown;
                continue;
            }
            // A blank cell is dropped from the card unless it can be edited; without its field the
            // user would have nothing to click to fill it in.
            if (dsBlank(shown) && !edit) continue;
            out << DsField{c, shown, !replacement.isEmpty(), {}, {}};
        }
        return out;
    }

    // In the table a note starts under this column when the dataset has it, and at the left edge
    // otherwise, where indexOf gives -1.
    int noteStartColumn() const {
        const int k = int(ds().cols.indexOf(QStringLiteral("한국어 음차")));
        return k > 0 ? k : 0;
    }

    // The one place where parts are positioned, for both layouts. Painting and clicking both rely
    // on it, so a part moved here moves for both.
    DsItemGeom geom(const QRect& r, int row) const {
        DsItemGeom g;
        const StudyDataset& d = ds();
        const bool hasNote = !studyDatasetEdits().of(d.id, row).isEmpty();
        if (!_cards) {
            g.card = r;
            const int x0 = r.left() + 4;
            g.noteIcon = QRect(x0, r.top() + 3, kIconW - 4, kLineH - 6);
            g.aiIcon = QRect(x0 + kIconW, r.top() + 3, kIconW - 4, kLineH - 6);
            // The cells begin after 4 pixels and two icon slots, 4 + 2 * 24 = 52 from the left.
            // dsHeaderRow uses the same sum for its left margin.
            const int left = x0 + 2 * kIconW;
            const int width = std::max(10, r.right() - 4 - left);
            int total = 0;
            const int n = int(d.cols.size());
            for (int c = 0; c < n; ++c) total += colFlex(d.id, c, n);
            int acc = 0;
            for (int c = 0; c < n; ++c) {
                // Both edges come from the running sum of the weights, not from rounded single
                // widths, so neighbours share an edge and the last column ends at the full width.
                // A width of 100 and three weights of 1 give edges at 0, 33, 66 and 100.
                const int a = left + width * acc / std::max(1, total);
                acc += colFlex(d.id, c, n);
                const int b = left + width * acc / std::max(1, total);
                g.cells << qMakePair(c, QRect(a, r.top(), b - a, kLineH));
            }
            if (hasNote) {
                const int k = noteStartColumn();
                const int from = k < g.cells.size() ? g.cells[k].second.left() : left;
                g.note = QRect(from, r.top() + kLineH, r.right() - 4 - from, kNoteH);
            }
            return g;
        }
        // The card is inset from its row by 8 pixels at the sides and 4 at the top, which leaves
        // the gap between cards. Its bottom is set last, once the height of the contents is known.
        g.card = r.adjusted(8, 4, -8, -4);
        int y = g.card.top() + 8;
        g.fields = cardFields(row, &g.badge);
        const int left = g.card.left() + 12;
        g.noteIcon = QRect(left, y, kIconW - 4, 20);
        g.aiIcon = QRect(left + kIconW, y, kIconW - 4, 20);
        const int content = left + 2 * kIconW + 4;
        const int contentW = std::max(10, g.card.right() - 10 - content);
        // The badge line takes 26 pixels, 22 of them for the header. Without a badge the fields
        // start at the top, next to the icons.
        if (!g.badge.isEmpty()) {
            g.header = QRect(content, y, contentW, 22);
            y += 26;
        }
        for (DsField& f : g.fields) {
            f.label = QRect(content, y, contentW, kLabelH);
            f.value = QRect(content, y + kLabelH, contentW, kValueH);
            y += kLabelH + kValueH + 2;
        }
        if (hasNote) {
            g.note = QRect(content, y, contentW, kNoteH);
            y += kNoteH;
        }
        // The lower limit keeps the icons inside a card that has no fields. sizeHint repeats this
        // sum, so a change to either has to be made in both.
        g.card.setBottom(std::max(y + 6, g.card.top() + 36));
        return g;
    }

    // Has to reserve what geom uses, or rows would overlap or leave gaps. A table row is 26 + 1 =
    // 27 pixels, the last one for the rule below it, and 49 with a note. A card with a badge, two
    // fields and a note needs 8 + 26 + 2 * 41 + 22 + 6 = 144, plus 8 for the margins around it,
    // 152 in all.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.data(Qt::UserRole).toInt();
        const bool hasNote = !studyDatasetEdits().of(ds().id, row).isEmpty();
        if (!_cards) return QSize(option.rect.width(), kLineH + (hasNote ? kNoteH : 0) + 1);
        QString badge;
        const qsizetype fields = cardFields(row, &badge).size();
        const int h = 8 + (badge.isEmpty() ? 0 : 26) + int(fields) * (kLabelH + kValueH + 2) + (hasNote ? kNoteH : 0) + 6;
        return QSize(option.rect.width(), std::max(h, 36) + 8);
    }

    // Draws from the back to the front: background, icons, then cells or fields, and the note
    // last. The outer save and restore give the painter back unchanged, since the view uses it for
    // the next row too.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.data(Qt::UserRole).toInt();
        const StudyDataset& d = ds();
        const QStringList cells = d.rows.value(row);
        const DsItemGeom g = geom(option.rect, row);
        const QPalette& pal = option.palette;
        const QColor hint = pal.color(QPalette::PlaceholderText);
        const QString note = studyDatasetEdits().of(d.id, row);
        p->save();
        // Only the cards' rounded shapes need smoothing: the table's rules are whole pixels, and a
        // smoothed line costs as much as a cell's text.
        p->setRenderHint(QPainter::Antialiasing, _cards);
        if (!_cards) {
            // The stripes go by the place in the list, not by the dataset row, so they still
            // alternate when a filter hides rows in between.
            if (index.row() % 2 == 1) p->fillRect(option.rect, QColor(0, 0, 0, 10));
            p->setPen(QColor(0, 0, 0, 24));
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        } else {
            const QColor accent(StudyDatasetRules::accent(d.id));
            QPainterPath path;
            // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it
            // sharp with smoothing on.
            path.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p->fillPath(path, pal.color(QPalette::Base));
            QColor border = accent;
            border.setAlphaF(0.45);
            p->setPen(QPen(border, 1));
            p->drawPath(path);
            // The clip makes the 5-pixel accent bar follow the card's round corners. The inner
            // save and restore end the clip before the texts are drawn.
            p->save();
            p->setClipPath(path);
            p->fillRect(QRect(g.card.left(), g.card.top(), 5, g.card.height()), accent);
            p->restore();
        }
        // The two row icons: the note (blue when there is one) and the AI fill.
        p->setFont(dsFont(13, false));
        p->setPen(note.isEmpty() ? hint : kDatasetBlue);
        p->drawText(g.noteIcon, Qt::AlignCenter, QStringLiteral("✎"));
        p->setPen(kDatasetBlue);
        p->drawText(g.aiIcon, Qt::AlignCenter, QStringLiteral("✦"));

        if (!_cards) {
            for (const auto& [c, rect] : g.cells) {
                const QString name = d.cols.value(c);
                const bool rtl = d.rtl.contains(c);
                // The 4 pixels of padding match the margins of the header labels, so a name stands
                // straight above its values.
                const QRect tr = rect.adjusted(4, 0, -4, 0);
                if (c > 0) {
                    p->setPen(QColor(0, 0, 0, 20));
                    p->drawLine(rect.topLeft(), QPoint(rect.left(), rect.bottom()));
                }
                QString text;
                QColor colour = pal.color(QPalette::Text);
                QFont f;
                // In an editable column a replacement is shown in blue, and otherwise the column's
                // own tone applies. The other columns are painted from the dataset alone, without
                // asking the edits.
                if (editable(name)) {
                    const QString replacement = studyDatasetEdits().cellOf(d.id, row, c);
                    text = !replacement.isEmpty() ? replacement : cellText(cells, c);
                    if (!replacement.isEmpty()) colour = kDatasetBlue;
                    else if (const auto tone = colTone(name, false)) colour = QColor(*tone);
                    f = dsFont(12.5, false);
                } else {
                    text = cellText(cells, c);
                    const double size = rtl ? 13.5 : minor(name) ? 11.5 : 12.5;
                    f = dsFont(size, c == 0 || StudyDatasetRules::bold(name), name == QStringLiteral("영문 로마자"), true);
                    if (const auto tone = colTone(name, rtl)) colour = QColor(*tone);
                    else if (c == 0) colour = hint;
                }
                p->setFont(f);
                p->setPen(colour);
                // The direction makes mixed text run the right way in right-to-left columns.
                // AlignAbsolute is needed with it, because the painter would otherwise mirror the
                // right alignment and put the text on the left.
                p->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                // simplified() turns line breaks and runs of spaces into single spaces, so that a
                // long value stays on its one line before it is cut to the width.
                const QString shown = StudyDatasetsTab::_elided(QFontMetrics(f), text.simplified(), tr.width());
                p->drawText(tr, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft)), shown);
                p->setLayoutDirection(Qt::LeftToRight);
            }
        } else {
            const QColor accent(StudyDatasetRules::accent(d.id));
            if (!g.badge.isEmpty()) {
                p->setFont(dsFont(12, true));
                // The number is limited to 12 characters, and the pill is as wide as that text
                // plus 14. The column name follows 8 pixels after the pill.
                const QString badge = g.badge.left(12);
                const int w = QFontMetrics(p->font()).horizontalAdvance(badge) + 14;
                const QRect br(g.header.left(), g.header.top() + 1, w, 20);
                QPainterPath pill;
                pill.addRoundedRect(QRectF(br), 10, 10);
                p->fillPath(pill, accent);
                p->setPen(Qt::white);
                p->drawText(br, Qt::AlignCenter, badge);
                p->setPen(accent);
                p->setFont(dsFont(11.5, true));
                p->drawText(g.header.adjusted(w + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, geLoc(d.cols.value(0)));
            }
            for (const DsField& f : g.fields) {
                const QString name = d.cols.value(f.col);
                const bool rtl = d.rtl.contains(f.col);
                p->setFont(dsFont(10.5, false));
                p->setPen(accent);
                p->drawText(f.label, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft)),
                            QStringLiteral("• ") + geLoc(name));
                const bool boldValue = f.col == 0 || name == QStringLiteral("한국어 의미 번역") ||
                                       name == QStringLiteral("공식 영문 번역 제목");
                const double size = rtl ? 17 : name == QStringLiteral("한국어 의미 번역") ? 15 : f.col == 0 ? 14.5 : 13.5;
                QColor colour = pal.color(QPalette::Text);
                // The order matters: a replaced value is blue even in a right-to-left column, and
                // the accent for the translation column comes last.
                if (f.replaced) colour = kDatasetBlue;
                else if (rtl) colour = kDarkRed;
                else if (name == QStringLiteral("한국어 의미 번역")) colour = accent;
                QRect vr = f.value;
                if (rtl) {
                    QColor tint = kDarkRed;
                    tint.setAlphaF(0.06);
                    p->fillRect(vr, tint);
                    vr.adjust(4, 0, -4, 0);
                }
                QString text = f.text;
                if (editable(name) && dsBlank(text)) text = kDash;
                p->setFont(dsFont(size, boldValue));
                p->setPen(colour);
                p->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                // Leaves 18 pixels on the right of an editable field for the pencil that is drawn
                // there after the text.
                const int editW = editable(name) ? 18 : 0;
                const QRect textRect = rtl ? vr : vr.adjusted(0, 0, -editW, 0);
                const QString shown =
                    StudyDatasetsTab::_elided(QFontMetrics(p->font()), text.simplified(), textRect.width());
                p->drawText(textRect, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft)), shown);
                p->setLayoutDirection(Qt::LeftToRight);
                if (editW) {
                    p->setPen(hint);
                    p->setFont(dsFont(12, false));
                    p->drawText(QRect(vr.right() - editW, vr.top(), editW, vr.height()), Qt::AlignCenter,
                                QStringLiteral("✎"));
                }
            }
        }
        if (!note.isEmpty()) {
            p->setFont(dsFont(12.5, false));
            p->setPen(kDatasetBlue);
            p->drawText(g.note, Qt::AlignVCenter | Qt::AlignLeft,
                        StudyDatasetsTab::_elided(QFontMetrics(p->font()), note.simplified(), g.note.width()));
        }
        p->restore();
    }

    // What was hit at `pos`: -2 note icon, -3 AI icon, a column index, or -1.
    int hit(const QRect& r, int row, const QPoint& pos) const {
        // The icons are tested first and answer with negative numbers, so they cannot be mistaken
        // for a column. A column is returned whether or not it can be edited, and the caller
        // decides what to do. Table cells are one line high, so a click on the note line below
        // them gives -1.
        const DsItemGeom g = geom(r, row);
        if (g.noteIcon.contains(pos)) return -2;
        if (g.aiIcon.contains(pos)) return -3;
        if (!_cards) {
            for (const auto& [c, rect] : g.cells)
                if (rect.contains(pos)) return c;
        } else {
            for (const DsField& f : g.fields)
                if (f.value.contains(pos) || f.label.contains(pos)) return f.col;
        }
        return -1;
    }

    // The whole text of a cell or note under the mouse.
    QString textAt(const QRect& r, int row, const QPoint& pos) const {
        // The note is tested first because hit does not know it and would give -1 there. Icons and
        // empty places have no text. An editable cell gives its replacement if there is one, as
        // painted, but uncut.
        const DsItemGeom g = geom(r, row);
        if (g.note.contains(pos)) return studyDatasetEdits().of(ds().id, row);
        const int c = hit(r, row, pos);
        if (c < 0) return QString();
        const QString replacement = editable(ds().cols.value(c)) ? studyDatasetEdits().cellOf(ds().id, row, c) : QString();
        return !replacement.isEmpty() ? replacement : cellText(ds().rows.value(row), c);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Other kinds of help go to the base class. A tooltip request counts as handled even
        // without text, and the old tip is then hidden, so it does not linger when the mouse moves
        // to an empty place.
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QString text = textAt(option.rect, index.data(Qt::UserRole).toInt(), event->pos());
        // A huge cell would make a tooltip taller than the screen.
        if (text.size() > 1200) text = text.left(1200) + QStringLiteral("…");
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(event->globalPos(), text, view);
        return true;
    }

  private:
    const DsRowsModel* _model;
    bool _cards;
};

// The rows' list: a press on a row's icon or on an editable cell runs its action.
class DsRowsView final : public QListView {
  public:
    // Called with the dataset row and the result of DsRowDelegate::hit, except for -1. While it is
    // unset, clicks do nothing.
    std::function<void(int row, int what)> onHit;
    using QListView::QListView;

    // The whole text of the cell or note at `pos`, "" where there is none.
    QString textAt(const QPoint& pos) const {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid()) return QString();
        // The cast is unchecked: the view must have been given a DsRowDelegate, which _datasetTab
        // does right after the model is set.
        return static_cast<DsRowDelegate*>(itemDelegate())->textAt(visualRect(index), index.data(Qt::UserRole).toInt(), pos);
    }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Painted cells cannot be selected: their whole text is copied instead.
        const QString text = textAt(event->pos());
        if (text.isEmpty()) return;
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("dsCopyMenu"));
        // popup() returns at once, so the menu has to delete itself when it closes. The action
        // holds its own copy of the text and does not read the row again.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(dsTr("commonCopy"), this, [text] { QApplication::clipboard()->setText(text); });
        menu->popup(event->globalPos());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class sees the event first. The action then follows from where the button is
        // released, and the dataset row is handed on, not the place in the list.
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !onHit) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) return;
        auto* d = static_cast<DsRowDelegate*>(itemDelegate());
        const int what = d->hit(visualRect(index), index.data(Qt::UserRole).toInt(), event->position().toPoint());
        if (what != -1) onHit(index.data(Qt::UserRole).toInt(), what);
    }
};

// Rebuilds the page when the window crosses the width where the cards begin.
class DsWidthWatch final : public QObject {
  public:
    // Belongs to the tab's screen but listens to the window. A rebuild that deletes the screen
    // deletes the watch with it, and Qt then drops the event filter; the new screen installs its
    // own.
    DsWidthWatch(TavirStudyPage* page, bool cards, int columns, QObject* parent)
        : QObject(parent), _page(page), _cards(cards), _columns(columns) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && _page && watched == _page->window()) {
            if (StudyDatasetsTab::_useCards(_page->window()->width(), _columns) != _cards) {
                // Flipping the flag at once means that a drag, which sends many resize events,
                // asks for a rebuild when the limit is crossed and not for each pixel. Crossing
                // back before the rebuild has run is noticed as well.
                _cards = !_cards;
                rebuildLater(_page);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<TavirStudyPage> _page;
    bool _cards;
    int _columns;
};

QWidget* dsHeaderRow(const StudyDataset& d, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dsHeader"));
    auto* row = new QHBoxLayout(header);
    // Matches the cell area of geom: 52 pixels on the left for the icons, and on the right the
    // width of a scroll bar, because the header sits outside the list and does not lose that space
    // by itself.
    row->setContentsMargins(4 + 2 * kIconW, 4, 4 + header->style()->pixelMetric(QStyle::PM_ScrollBarExtent), 4);
    row->setSpacing(0);
    const int n = int(d.cols.size());
    for (int c = 0; c < n; ++c) {
        const QString& name = d.cols[c];
        const auto tone = colTone(name, d.rtl.contains(c));
        auto* label = new QLabel(header);
        label->setObjectName(QStringLiteral("dsHeaderCell"));
        label->setTextFormat(Qt::RichText);
        const QString dot = tone ? QStringLiteral("<span style='color:%1'>●</span> ").arg(*tone) : QString();
        // The label is rich text for the sake of the coloured dot, so the name is escaped; a "<"
        // in it would otherwise be read as markup.
        label->setText(dot + geLoc(name).toHtmlEscaped());
        label->setToolTip(name);
        label->setFont(dsFont(11.5, true));
        // Ignoring the label's own width leaves the share to the stretch factors, the same colFlex
        // weights the delegate uses. A long name would otherwise push its column out of line with
        // the cells.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setContentsMargins(4, 0, 4, 0);
        row->addWidget(label, colFlex(d.id, c, n));
    }
    return header;
}

// A dialog of one text of up to three lines; the text on Save, none otherwise.
QCoro::Task<std::optional<QString>> dsAskLines(QWidget* from, QString title, QString label, QString initial,
                                               QString objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    box->setMinimumWidth(360);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(10);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("dsDialogTitle"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(16);
    heading->setFont(f);
    column->addWidget(heading);
    if (!label.isEmpty()) {
        auto* l = new QLabel(label, box);
        l->setObjectName(QStringLiteral("dsDialogLabel"));
        column->addWidget(l);
    }
    auto* field = new QPlainTextEdit(initial, box);
    field->setObjectName(QStringLiteral("dsDialogField"));
    // Tab moves on to the buttons instead of being typed into the text.
    field->setTabChangesFocus(true);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 14);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(dsTr("commonCancel"), box);
    cancel->setObjectName(QStringLiteral("dsDialogCancel"));
    auto* save = new QPushButton(dsTr("commonSave"), box);
    save->setObjectName(QStringLiteral("dsDialogSave"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Cancel ends the dialog with an invalid QVariant, while Save passes a string, which is valid
    // even when empty. The check after the wait relies on that: a cleared text comes back as "", a
    // cancelled dialog as nullopt.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, {}); });
    QPointer<QPlainTextEdit> fieldPtr(field);
    QObject::connect(save, &QPushButton::clicked, box, [box, fieldPtr] {
        if (fieldPtr) ModalOverlay::finishFrom(box, fieldPtr->toPlainText());
    });
    field->setFocus();
    auto opened = ModalOverlay::open(from, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace

// ---- the screens ----

QWidget* StudyDatasetsTab::_pending(QWidget* parent) {
    auto* label = new QLabel(dsTr("tsPendingData"), parent);
    label->setObjectName(QStringLiteral("dsPending"));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
    return label;
}

QWidget* StudyDatasetsTab::_datasetTab(TavirStudyPage* page, int position) {
    QPointer<TavirStudyPage> pagePtr(page);
    StudyDatasets& sets = studyDatasets();
    StudyDatasetEdits& edits = studyDatasetEdits();
    // Both stores are needed to draw a row. Until they are loaded a busy bar is shown and the
    // loading is started; when it ends the page is rebuilt and comes through here again.
    if (!sets.loaded() || !edits.loaded()) {
        auto* wait = new QWidget;
        wait->setObjectName(QStringLiteral("dsLoading"));
        auto* column = new QVBoxLayout(wait);
        auto* spinner = new QProgressBar(wait);
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
        // The lambda captures nothing and takes the page as a parameter, because parameters are
        // copied into the coroutine's frame. Captures would live in the temporary lambda, which is
        // gone once the call first suspends. The other coroutine lambdas here do the same.
        [](QPointer<TavirStudyPage> p) -> QCoro::Task<> {
            try {
                auto a = studyDatasets().ensureLoaded();
                co_await std::move(a);
                auto b = studyDatasetEdits().ensureLoaded();
                co_await std::move(b);
            } catch (const std::exception& e) {
                std::fprintf(stdout, "[STUDY] datasets: load error=%s\n", e.what());
            }
            if (pageOpen(p)) p->rebuild();
        }(pagePtr);
        return wait;
    }
    if (position < 0 || position >= sets.datasets().size()) return _pending(nullptr);
    // A copy, which the handlers below capture in turn, so none of them holds a reference into the
    // store.
    const StudyDataset ds = sets.datasets()[position];
    TavirStudyPageState& st = page->_state();
    const int windowWidth = page->window()->width();
    const bool cards = _useCards(windowWidth, int(ds.cols.size()));
    const bool userRows = ds.id == QLatin1String("concepts") || ds.id == QLatin1String("guardianEnglish");
    const bool english = ds.id == QLatin1String("guardianEnglish");

    auto* screen = new QWidget;
    // dsRefreshProgress finds this screen, the fill button and the list by their object names. If
    // one is renamed, the look-up there has to change too.
    screen->setObjectName(QStringLiteral("dsScreen"));
    screen->setProperty("cards", cards);
    screen->setProperty("datasetId", ds.id);
    page->window()->installEventFilter(new DsWidthWatch(page, cards, int(ds.cols.size()), screen));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    // Only this dataset has a category picker, as it is the one for which _visibleRows applies the
    // category. The counts are those of the whole dataset, not of the rows found by the search.
    if (english) {
        column->addWidget(StudyCatButton::_catListButton(
            page, dsTr("geCatAll"), st._dsCat,
            [pagePtr](const QString& key) {
                if (!pageOpen(pagePtr)) return;
                pagePtr->_state()._dsCat = key;
                rebuildLater(pagePtr);
            },
            _categories(ds), int(ds.rows.size())));
    }

    // The toolbar.
    auto* tools = new QWidget(screen);
    tools->setObjectName(QStringLiteral("dsToolbar"));
    auto* flow = new FlowLayout(tools, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* search = new QLineEdit(tools);
    search->setObjectName(QStringLiteral("dsSearch"));
    // The first build starts from the page's query. After that the tab's own text, exactly as
    // typed, is put back on a rebuild. It is set before textChanged is connected below, so filling
    // the field does not count as typing.
    if (!st._dsQueryText) st._dsQueryText = st._query;
    search->setText(*st._dsQueryText);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(dsTr("commonSearch"));
    search->addAction(screen->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // Follows the window between two limits: a window of 300 gives 260, one of 1000 gives 280 and
    // one of 150 gives 160.
    search->setFixedWidth(std::clamp(windowWidth - 40, 160, 280));
    flow->addWidget(search);
    auto* count = new QLabel(tools);
    count->setObjectName(QStringLiteral("dsCount"));
    flow->addWidget(count);
    auto* fillAll = new QPushButton(tools);
    fillAll->setObjectName(QStringLiteral("dsFillAll"));
    // During a run the button turns into a progress display and cannot be pressed.
    // dsRefreshProgress updates the same text in place.
    if (st._dsAiRunning) {
        fillAll->setText(QStringLiteral("⏳ %1 / %2").arg(st._dsAiDone).arg(st._dsAiTotal));
        fillAll->setEnabled(false);
    } else {
        fillAll->setText(QStringLiteral("✦ ") + L10nService::instance().tE(QStringLiteral("EI ALL")));
    }
    flow->addWidget(fillAll);
    const QString id = ds.id;
    // The returned task is dropped on purpose: a QCoro task starts when it is called and carries
    // on without its Task object.
    flow->addWidget(StudyExport::_exportBtn([pagePtr, id] { (void)_export(pagePtr, id); }, tools));
    if (userRows) {
        auto* send = new QPushButton(QStringLiteral("🧹 ") + dsTr("gcSend"), tools);
        send->setObjectName(QStringLiteral("dsSend"));
        QObject::connect(send, &QPushButton::clicked, send, [pagePtr, id] { (void)_dsSendToWordClean(pagePtr, id); });
        flow->addWidget(send);
    }
    if (st._dsAiRunning) {
        auto* stop = new QToolButton(tools);
        stop->setObjectName(QStringLiteral("dsStop"));
        stop->setText(QStringLiteral("■"));
        stop->setStyleSheet(QStringLiteral("QToolButton { color: #C62828; font-size: 16px; }"));
        stop->setToolTip(dsTr("commonCancel"));
        QObject::connect(stop, &QToolButton::clicked, stop, [pagePtr] {
            if (!pageOpen(pagePtr)) return;
            // Clearing the flag is all that stops a run. _dsAiAll looks at it before the next row,
            // so a request that is already out still finishes and stores its note.
            pagePtr->_state()._dsAiRunning = false;
            rebuildLater(pagePtr);
        });
        flow->addWidget(stop);
    }
    column->addWidget(tools);

    // Cards print the column names beside their values and need no header.
    if (!cards) column->addWidget(dsHeaderRow(ds, screen));

    auto* model = new DsRowsModel(ds, screen);
    auto* list = new DsRowsView(screen);
    list->setObjectName(QStringLiteral("dsRows"));
    list->setModel(model);
    // The view does not take ownership of a delegate, so the list is passed as its parent to have
    // it deleted along with the list.
    list->setItemDelegate(new DsRowDelegate(model, cards, list));
    // In this mode the scroll value is in pixels. The saved positions below depend on it, as
    // per-item scrolling would count rows instead.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    // Lays the rows out again when the width changes, since the rectangles are computed from it.
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list, 1);

    // Reads the category and the query from the page state at the time of the call, so it can be
    // run again after either changes. The label shows the rows found against the rows of the whole
    // dataset.
    const auto refill = [model, count, pagePtr, ds] {
        if (!pagePtr) return;
        const TavirStudyPageState& s = pagePtr->state();
        model->setRows(_visibleRows(ds, s._dsCat, s._query));
        count->setText(QStringLiteral("%1 / %2").arg(model->rows().size()).arg(ds.rows.size()));
    };
    refill();
    QObject::connect(search, &QLineEdit::textChanged, screen, [pagePtr, refill](const QString& text) {
        if (!pagePtr) return;
        // The order matters: refill takes the query from the page state, so _setQuery has to run
        // before it, or the list would lag one keystroke behind.
        pagePtr->_state()._dsQueryText = text;
        pagePtr->_setQuery(text);
        refill();
    });
    // The model is asked at the moment of the click, so the fill covers the rows that the filters
    // let through just then.
    QObject::connect(fillAll, &QPushButton::clicked, fillAll, [pagePtr, id, model] {
        (void)_dsAiAll(pagePtr, id, model->rows());
    });
    // Takes the codes of DsRowDelegate::hit: -2 edits the note, -3 asks the AI for one, and a
    // column number opens the cell editor if that column can be edited. Clicks on other columns
    // are ignored.
    list->onHit = [pagePtr, ds](int row, int what) {
        if (!pageOpen(pagePtr)) return;
        if (what == -2) {
            (void)_dsEdit(pagePtr, ds.id, row, studyDatasetEdits().of(ds.id, row));
        } else if (what == -3) {
            (void)_dsAiOne(pagePtr, ds.id, row, ds.rows.value(row));
        } else if (what >= 0 && editable(ds.cols.value(what))) {
            // The editor starts with what the row shows, which is the replacement if there is one
            // and the dataset's text otherwise.
            const QString replacement = studyDatasetEdits().cellOf(ds.id, row, what);
            const QString shown = !replacement.isEmpty() ? replacement : cellText(ds.rows.value(row), what);
            (void)_dsEditCell(pagePtr, ds.id, row, what, ds.cols.value(what), shown);
        }
    };
    // The list keeps its place across the rebuilds that edits and fills make.
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [pagePtr, id](int v) {
        if (pagePtr) pagePtr->_state()._dsScrollY[id] = v;
    });
    // The new list has not been laid out yet, so its scroll bar has no range and would cut the
    // value to 0. The position is therefore set on the next turn of the event loop.
    if (const int y = st._dsScrollY.value(id); y > 0) {
        QPointer<QListView> listPtr(list);
        QTimer::singleShot(0, list, [listPtr, y] {
            if (listPtr) listPtr->verticalScrollBar()->setValue(y);
        });
    }

    if (userRows) column->addWidget(_dsUserAddSection(page, ds.id, ds.cols));
    return screen;
}

QWidget* TavirStudyPage::_datasetTab(int position) {
    return StudyDatasetsTab::_datasetTab(this, position);
}

QWidget* StudyDatasetsTab::_dsUserAddSection(TavirStudyPage* page, const QString& id, const QStringList& cols) {
    QPointer<TavirStudyPage> pagePtr(page);
    TavirStudyPageState& st = page->_state();
    // Loading is started once for each dataset in a page's lifetime. The id has to be noted before
    // the start, because the loading ends in a rebuild that comes back here; without the note it
    // would load and rebuild in an endless circle.
    if (!st._dsUserRowsAsked.contains(id)) {
        st._dsUserRowsAsked.insert(id);
        [](QPointer<TavirStudyPage> p, QString which) -> QCoro::Task<> {
            try {
                auto loading = studyUserRows().ensureLoaded(which);
                co_await std::move(loading);
            } catch (const std::exception& e) {
                std::fprintf(stdout, "[STUDY] user rows: error=%s\n", e.what());
            }
            rebuildLater(p);
        }(pagePtr, id);
    }
    // Gives what is there now; while the first load is still running, the rebuild at its end fills
    // in the rest.
    const QList<StudyUserRows::Row> rows = studyUserRows().of(id);
    const int n = int(cols.size());
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("dsUserRows"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    auto* title = new QLabel(dsTr("gcUserAdd") + QStringLiteral(" (") + QString::number(rows.size()) + QLatin1Char(')'), section);
    title->setObjectName(QStringLiteral("dsUserRowsTitle"));
    title->setFont(dsFont(12.5, true));
    column->addWidget(title);
    if (!rows.isEmpty()) {
        auto* scroll = new QScrollArea(section);
        scroll->setObjectName(QStringLiteral("dsUserRowList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(150);
        auto* inner = new QWidget(scroll);
        auto* lines = new QVBoxLayout(inner);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        for (int i = 0; i < rows.size(); ++i) {
            auto* line = new QWidget(inner);
            line->setObjectName(QStringLiteral("dsUserRow"));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            for (int c = 0; c < n; ++c) {
                // value() gives an empty text for a cell that the row does not have, so short rows
                // still fill the grid.
                auto* cell = new QLabel(rows[i].value(c), line);
                cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                h->addWidget(cell, colFlex(id, c, n));
            }
            auto* remove = new QToolButton(line);
            remove->setObjectName(QStringLiteral("dsUserRowRemove"));
            remove->setText(QStringLiteral("✕"));
            remove->setAutoRaise(true);
            // The button remembers the row's index from this build. After a removal the rows
            // behind it move up by one, so the section has to be built again before the indexes
            // fit.
            QObject::connect(remove, &QToolButton::clicked, remove, [pagePtr, id, i] {
                studyUserRows().removeAt(id, i);
                rebuildLater(pagePtr);
            });
            h->addWidget(remove);
            lines->addWidget(line);
        }
        lines->addStretch(1);
        scroll->setWidget(inner);
        column->addWidget(scroll);
    }
    auto* inputs = new QHBoxLayout;
    inputs->setSpacing(4);
    // The half-typed row is kept in the page state under the dataset id, so that a rebuild, for
    // instance after a note was stored, does not lose it. The list is padded to one text for each
    // column before the fields read it.
    QStringList& texts = st._dsAddTexts[id];
    while (texts.size() < n) texts << QString();
    QList<QPointer<QLineEdit>> fields;
    for (int c = 0; c < n; ++c) {
        auto* field = new QLineEdit(texts[c], section);
        field->setObjectName(QStringLiteral("dsUserField"));
        field->setPlaceholderText(cols[c]);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QObject::connect(field, &QLineEdit::textChanged, field, [pagePtr, id, c](const QString& text) {
            if (!pagePtr) return;
            QStringList& t = pagePtr->_state()._dsAddTexts[id];
            // The list is looked up again by id, as Add removes it. It may then be new and empty,
            // and the size check keeps the write inside it.
            if (c < t.size()) t[c] = text;
        });
        inputs->addWidget(field, colFlex(id, c, n));
        fields << field;
    }
    auto* add = new QPushButton(dsTr("gcAddRow"), section);
    add->setObjectName(QStringLiteral("dsUserAdd"));
    QObject::connect(add, &QPushButton::clicked, add, [pagePtr, id, fields] {
        QStringList row;
        bool any = false;
        for (const QPointer<QLineEdit>& f : fields) {
            // The texts are collected before the fields are cleared further down. A row counts as
            // filled when at least one cell has more than blanks; a wholly blank one is not added.
            row << (f ? f->text().trimmed() : QString());
            any = any || !row.last().isEmpty();
        }
        if (!any || !pagePtr) return;
        for (const QPointer<QLineEdit>& f : fields)
            if (f) f->clear();
        // Drops the remembered texts as well, or the next rebuild would put the added row back
        // into the fields.
        pagePtr->_state()._dsAddTexts.remove(id);
        [](QPointer<TavirStudyPage> p, QString which, QStringList cells) -> QCoro::Task<> {
            try {
                auto adding = studyUserRows().add(which, cells);
                co_await std::move(adding);
            } catch (const std::exception& e) {
                if (pageOpen(p)) SnackBarHost::showError(p.data(), e);
                co_return;
            }
            rebuildLater(p);
        }(pagePtr, id, row);
    });
    inputs->addWidget(add);
    column->addLayout(inputs);
    return section;
}

// ---- editors, AI and the anthology ----

QCoro::Task<> StudyDatasetsTab::_dsEdit(QPointer<TavirStudyPage> page, QString id, int row, QString current) {
    // Asks for the text, stores it and has the page rebuilt. The id and the row are held by value,
    // so the note goes to the row it was opened for even if another dataset is shown by then.
    if (!pageOpen(page)) co_return;
    auto asking = dsAskLines(page.data(), dsTr("commonEdit"), dsTr("columnKorean"), current, QStringLiteral("dsNoteEditor"));
    const std::optional<QString> text = co_await std::move(asking);
    // No value means cancelled and changes nothing. An empty text is an answer and is stored like
    // any other.
    if (!text) co_return;
    try {
        auto storing = studyDatasetEdits().set(id, row, *text);
        co_await std::move(storing);
    } catch (const std::exception& e) {
        // The change is kept in memory; the user learns it is not on disk.
        if (pageOpen(page)) SnackBarHost::showError(page.data(), e);
    }
    rebuildLater(page);
}

QCoro::Task<> StudyDatasetsTab::_dsEditCell(QPointer<TavirStudyPage> page, QString id, int row, int col,
                                            QString colName, QString current) {
    // Works like _dsEdit, but for the replacement of a single cell, with the column's name as the
    // title. The text is passed on as typed and is not compared with the original cell.
    if (!pageOpen(page)) co_return;
    auto asking = dsAskLines(page.data(), colName, QString(), current, QStringLiteral("dsCellEditor"));
    const std::optional<QString> text = co_await std::move(asking);
    if (!text) co_return;
    try {
        auto storing = studyDatasetEdits().setCell(id, row, col, *text);
        co_await std::move(storing);
    } catch (const std::exception& e) {
        if (pageOpen(page)) SnackBarHost::showError(page.data(), e);
    }
    rebuildLater(page);
}

namespace {
// Shows a fill-all run's progress and the new note in the shown dataset tab without building
// it again; false when no dataset tab is shown.
bool dsRefreshProgress(const QPointer<TavirStudyPage>& page) {
    // Works when the page's body is the dataset screen itself. While the loading bar or another
    // tab is shown it returns false, and _dsAiAll then asks for a rebuild instead. Updating in
    // place keeps the list and the search field as the user has them during a long run.
    if (!pageOpen(page) || !page->body()) return false;
    QWidget* screen = page->body()->objectName() == QLatin1String("dsScreen") ? page->body() : nullptr;
    if (!screen) return false;
    const TavirStudyPageState& st = page->state();
    if (auto* b = screen->findChild<QPushButton*>(QStringLiteral("dsFillAll")))
        b->setText(QStringLiteral("⏳ %1 / %2").arg(st._dsAiDone).arg(st._dsAiTotal));
    // Rows with a new note grow by its line.
    if (auto* list = screen->findChild<QListView*>(QStringLiteral("dsRows"))) list->doItemsLayout();
    return true;
}

// One row's note from the AI engine; false when the request or the write failed.
QCoro::Task<bool> dsFillRow(QString id, int row, QString source) {
    // Errors end here as false and a log line, so that one failed row does not break off a
    // fill-all run. The answer is trimmed before it is stored as the row's note.
    try {
        auto asking = TranslationPrompt::translateEnglishToTarget(source);
        const QString answer = co_await std::move(asking);
        // Stored under the row it was asked for, whatever the page did meanwhile.
        auto storing = studyDatasetEdits().set(id, row, answer.trimmed());
        co_await std::move(storing);
        co_return true;
    } catch (const std::exception& e) {
        std::fprintf(stdout, "[STUDY] dataset fill %s/%d: %s\n", qUtf8Printable(id), row, e.what());
        co_return false;
    }
}
} // namespace

QCoro::Task<> StudyDatasetsTab::_dsAiOne(QPointer<TavirStudyPage> page, QString id, int row, QStringList cells) {
    // Fills the note of the clicked row. Unlike fill-all it does not look whether the row already
    // has a note. A row without Latin text is left alone without a request, and a failed one is
    // logged and causes no rebuild.
    const QString source = _dsAiSource(cells);
    if (source.isEmpty()) co_return;
    auto filling = dsFillRow(id, row, source);
    const bool ok = co_await std::move(filling);
    if (ok) rebuildLater(page);
}

QCoro::Task<> StudyDatasetsTab::_dsAiAll(QPointer<TavirStudyPage> page, QString id, QList<int> rows) {
    // Asks for confirmation, then fills the chosen rows one after another, waiting for one answer
    // before the next request. One run is allowed at a time, so a second call does nothing.
    if (!pageOpen(page) || page->state()._dsAiRunning) co_return;
    const StudyDataset* found = datasetById(id);
    if (!found) co_return;
    // The run can outlast many waits, so it works on its own copy and not on the pointer into the
    // store.
    const StudyDataset ds = *found;
    const QList<int> candidates = _aiCandidates(ds, rows);
    if (candidates.isEmpty()) co_return;
    auto asking = studyConfirm(page.data(), QString(),
                               L10nService::instance().tF(QStringLiteral("EI ALL — {0}"), {int(candidates.size())}),
                               dsTr("commonConfirm"), false);
    const bool confirmed = co_await std::move(asking);
    // While the dialog was open the page may have been closed or another run started, so the
    // conditions from the top are checked again.
    if (!confirmed || !pageOpen(page) || page->state()._dsAiRunning) co_return;
    TavirStudyPageState& st = page->_state();
    st._dsAiRunning = true;
    st._dsAiDone = 0;
    st._dsAiTotal = int(candidates.size());
    // A run stopped while its last request was out must not go on when a new run starts.
    const quint64 run = ++st._dsAiRun;
    rebuildLater(page);
    // A run goes on while the page is open, the run was not stopped and no newer run exists. If
    // run 3 is stopped with a request out and run 4 starts, the flag is set again, but 4 is not 3
    // and run 3 ends. The page is captured by reference, which holds because it is this
    // coroutine's own parameter.
    const auto goesOn = [&page, run] {
        return pageOpen(page) && page->state()._dsAiRunning && page->state()._dsAiRun == run;
    };
    for (int row : candidates) {
        if (!goesOn()) break;
        auto filling = dsFillRow(id, row, _dsAiSource(ds.rows.value(row)));
        // The result is not looked at: a failed row still counts as done, so the counter can reach
        // the total. The failure is in the log.
        co_await std::move(filling);
        if (pageOpen(page) && page->state()._dsAiRun == run) {
            ++page->_state()._dsAiDone;
            if (!dsRefreshProgress(page)) rebuildLater(page);
        }
    }
    // Only the newest run may clear the flag. An older one that ends late would otherwise switch
    // off the run that followed it.
    if (pageOpen(page) && page->state()._dsAiRun == run) {
        page->_state()._dsAiRunning = false;
        rebuildLater(page);
    }
}

QCoro::Task<> StudyDatasetsTab::_dsSendToWordClean(QPointer<TavirStudyPage> page, QString id) {
    const StudyDataset* found = datasetById(id);
    if (!found) co_return;
    const StudyDataset ds = *found;
    int sent = 0;
    try {
        // The user's rows are awaited here too, because the button can be pressed before the
        // section below the list has finished loading them.
        auto loading = studyUserRows().ensureLoaded(id);
        co_await std::move(loading);
        const QList<GuardianPair> pairs = _sendPairs(ds, studyUserRows().of(id));
        // The number shown to the user counts the pairs that are left after blanks and repeated
        // terms were dropped, not the rows.
        sent = int(pairs.size());
        auto storing = guardianAnthology().setFrom(id, pairs);
        co_await std::move(storing);
    } catch (const std::exception& e) {
        std::fprintf(stdout, "[STUDY] anthology send %s: %s\n", qUtf8Printable(id), e.what());
        co_return;
    }
    if (!pageOpen(page)) co_return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::milliseconds(1600);
    SnackBarHost::showMessage(page.data(),
                              L10nService::instance().t(QStringLiteral("gcSent"), {{QStringLiteral("n"), QString::number(sent)}}),
                              options);
}

QCoro::Task<> StudyDatasetsTab::_export(QPointer<TavirStudyPage> page, QString id) {
    const StudyDataset* found = datasetById(id);
    // The text is built from the whole dataset, whatever the filters show. That happens before the
    // first wait, so the pointer into the store is not used after a suspension.
    if (!found || !pageOpen(page)) co_return;
    auto writing = StudyExport::_exportText(page.data(), _exportName(id), _exportContent(*found));
    co_await std::move(writing);
}

} // namespace zelvora
