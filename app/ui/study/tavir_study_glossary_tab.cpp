/*
 * Shows a glossary box, stored as text in the app settings, as a searchable two-column table that
 * can be copied from and exported but not edited. The page picks a box name from the tab and the
 * current language; the stored text under that name is parsed into entries, filtered by the page's
 * search text and handed to the table model. The search text lives in the page, not in the view,
 * so a change goes to the page first and the list is then rebuilt from it. Export starts again
 * from the stored text.
 */
#include "ui/study/tavir_study_glossary_tab.h"

#include "platform/file_dialog_plugin.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/glossary/lexicon_save.h"
#include "ui/study/tavir_study_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace zelvora {

// The result is the key the box's content is read by and also the suggested file name on export.
// Korean has two fixed names, English uses the bare base, and other codes get a suffix: a base "X"
// with code "fr" gives "X@fr". In Korean, a base other than kGlossaryBase gives the second name.
QString StudyGlossaryTab::_domainBoxName(const QString& base, const QString& lang) {
    if (lang == QLatin1String("ko"))
        return base == kGlossaryBase ? QStringLiteral("타비르 기본 용어집") : QStringLiteral("타비르 음차 규칙");
    if (lang == QLatin1String("en")) return base;
    return base + QLatin1Char('@') + lang;
}

QList<StudyGlossaryEntry> StudyGlossaryTab::_parse(const QString& text) {
    QList<StudyGlossaryEntry> out;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // With start equal to size there is one last, empty line, which is skipped below; this covers
    // empty text and text ending in a line break. start then becomes size + 1 and ends the loop.
    while (start <= size) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = size;
        // Trimming also removes the carriage return of Windows line ends. The view points into
        // text, so the parts are copied with toString before they are stored.
        const QStringView line = QStringView(text).mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty()) continue;
        // A leading "=" makes no term: the line is listed whole, as a heading is.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first "=" splits: "a = b=c" gives the term "a" and the rendering "b=c". A line
        // "a=" keeps its term with an empty rendering, just as a heading has.
        if (eq >= 1) out.append({line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString()});
        else out.append({line.toString(), QString()});
    }
    return out;
}

QList<StudyGlossaryEntry> StudyGlossaryTab::_filter(const QList<StudyGlossaryEntry>& entries, const QString& query) {
    const QString q = query.trimmed().toLower();
    // A query of blanks alone counts as no query and keeps the whole list.
    if (q.isEmpty()) return entries;
    QList<StudyGlossaryEntry> out;
    for (const StudyGlossaryEntry& e : entries)
        if (e.term.contains(q, Qt::CaseInsensitive) || e.rendering.contains(q, Qt::CaseInsensitive)) out << e;
    return out;
}

// Term and rendering are parted by a tab, not by the "=" of the stored text. A heading has no
// rendering, so its line ends in the tab; the last line gets no line break.
QString StudyGlossaryTab::_exportContent(const QList<StudyGlossaryEntry>& entries) {
    QStringList lines;
    lines.reserve(entries.size());
    for (const StudyGlossaryEntry& e : entries) lines << e.term + QLatin1Char('\t') + e.rendering;
    return lines.join(QLatin1Char('\n'));
}

void StudyGlossaryModel::setEntries(QList<StudyGlossaryEntry> entries) {
    // The reset makes attached views drop their old indexes and selection, so the list may be
    // swapped whole, whatever its new length.
    beginResetModel();
    _entries = std::move(entries);
    endResetModel();
}

int StudyGlossaryModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(_entries.size());
}

int StudyGlossaryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant StudyGlossaryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _entries.size()) return {};
    const StudyGlossaryEntry& e = _entries[index.row()];
    // The tooltip repeats the cell's text, so a text cut off by a narrow column can still be read
    // in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return index.column() == 0 ? e.term : e.rendering;
    if (role == Qt::FontRole && index.column() == 0) {
        QFont f = QApplication::font();
        f.setBold(true);
        return f;
    }
    return {};
}

Qt::ItemFlags StudyGlossaryModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

namespace {
QString glTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Read-only cells whose selected texts copy with the usual shortcut.
class GlossaryTable final : public QTableView {
  public:
    using QTableView::QTableView;

  protected:
    // Each selected cell becomes a line of its own, so a selected term and its rendering land on
    // two lines. Other keys go on to the table's own handling.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QStringList texts;
            for (const QModelIndex& i : selectionModel()->selectedIndexes()) texts << i.data().toString();
            QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// Reads the box anew instead of taking the model's rows, so the whole box is exported even while a
// search narrows the list.
void exportBox(QWidget* screen, const QString& boxName) {
    const QString content = StudyGlossaryTab::_exportContent(
        StudyGlossaryTab::_parse(appSettings().domainGlossaryContent(boxName)));
    QString path;
    try {
        path = lexFileDialogs().pickSaveFile(boxName + QStringLiteral(".txt"), glTr("commonExport"));
    } catch (const std::exception& e) {
        SnackBarHost::showError(screen, e);
        return;
    }
    // An empty path means that no file was chosen, so nothing is written or reported.
    if (path.isEmpty()) return;
    QSaveFile f(path);
    const QByteArray bytes = content.toUtf8();
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed or short
    // write leaves an existing file as it was. The byte count is compared because write may store
    // less than asked.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        SnackBarHost::showMessage(screen, L10nService::instance().t(QStringLiteral("tsGlossaryExportFailed"),
                                                                  {{QStringLiteral("path"), path}}));
        return;
    }
    SnackBarHost::showMessage(screen, L10nService::instance().t(QStringLiteral("tsGlossaryExported"),
                                                              {{QStringLiteral("path"), path}}));
}
} // namespace

QWidget* StudyGlossaryTab::_domainGlossaryView(TavirStudyPage* page, const QString& boxName) {
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("studyGlossaryView"));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    auto* search = new QLineEdit(screen);
    search->setObjectName(QStringLiteral("studyGlossarySearch"));
    search->setFixedSize(280, 28);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(glTr("commonSearch"));
    search->addAction(screen->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // The field shows the page's search text, which another tab may have set, so list and field agree.
    search->setText(page ? page->state()._query : QString());
    tools->addWidget(search);
    auto* count = new QLabel(screen);
    count->setObjectName(QStringLiteral("studyGlossaryCount"));
    tools->addWidget(count);
    auto* lock = new QLabel(screen);
    lock->setPixmap(screen->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(14, 14));
    tools->addWidget(lock);
    auto* hint = new QLabel(screen);
    hint->setObjectName(QStringLiteral("studyGlossaryReadOnly"));
    const QString hintText = glTr("tsReadOnlyHint");
    hint->setToolTip(hintText);
    hint->setMinimumWidth(40);
    // Ignored keeps a long hint from widening the window; the label takes the space left over, and
    // the tooltip holds the full text.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint->setText(hintText);
    tools->addWidget(hint, 1);
    auto* exportBtn = new QPushButton(glTr("commonExport"), screen);
    exportBtn->setObjectName(QStringLiteral("studyGlossaryExport"));
    tools->addWidget(exportBtn);
    column->addLayout(tools);

    // The table doesn't take ownership of its model, so screen is the parent that deletes it.
    auto* model = new StudyGlossaryModel(screen);
    auto* list = new GlossaryTable(screen);
    list->setObjectName(QStringLiteral("studyGlossaryList"));
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setWordWrap(false);
    list->setShowGrid(false);
    list->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid palette(midlight); }"));
    list->horizontalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list->verticalHeader()->hide();
    // One height for every row keeps a long box cheap: the view lays out only what it shows.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 10);
    column->addWidget(list, 1);

    // The callbacks may outlive the page, so they check this pointer first; without a page, refill
    // lists all entries.
    QPointer<TavirStudyPage> pagePtr(page);
    auto refill = [model, count, boxName, pagePtr] {
        const QList<StudyGlossaryEntry> all = _parse(appSettings().domainGlossaryContent(boxName));
        QList<StudyGlossaryEntry> shown = _filter(all, pagePtr ? pagePtr->state()._query : QString());
        // Shows matches against the total, such as "12 / 340". It has to come before the move
        // below, after which the size of shown can't be relied on.
        count->setText(QStringLiteral("%1 / %2").arg(shown.size()).arg(all.size()));
        model->setEntries(std::move(shown));
    };
    // The field got its text before textChanged was connected, so the first fill has to be called
    // here.
    refill();
    QObject::connect(search, &QLineEdit::textChanged, screen, [pagePtr, refill](const QString& text) {
        // The page must get the text before refill runs, because refill takes the query from the
        // page and not from the field.
        if (pagePtr) pagePtr->_setQuery(text);
        refill();
    });
    QObject::connect(exportBtn, &QPushButton::clicked, screen, [screen, boxName] { exportBox(screen, boxName); });
    return screen;
}

// Tab 0 is the glossary, and any other value gives the transliteration box. The language is read
// here once, so a view keeps its box until it is built again.
QWidget* TavirStudyPage::_glossaryTab(int tab) {
    const QString base = tab == 0 ? StudyGlossaryTab::kGlossaryBase : StudyGlossaryTab::kTranslitBase;
    return StudyGlossaryTab::_domainGlossaryView(this, StudyGlossaryTab::_domainBoxName(base, L10nService::instance().currentCode()));
}

} // namespace zelvora
