/*
 * Exports a study document held as JSON as a comparison of up to three columns, and shows the
 * dialog where format and layout are picked. Preview and export read columns and cells through the
 * same helpers, so they agree on which columns are chosen and in what order. The dialog keeps its
 * choices in one options value: a control changes that value, then refresh sets the controls and
 * the preview from it. _exportScripture joins the parts: it opens the dialog in an overlay, copies
 * the choices out on confirm, awaits exportDocument and shows the text it returns. A separate path
 * saves plain text to a file the user names.
 */
#include "ui/study/study_export.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "util/state_error.h"
#include "util/whole_file.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace zelvora {

namespace {

QString seTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// A registered plugin takes precedence. Otherwise one Qt-based object is made on first use and
// shared by later calls; in both cases the caller gets a reference and owns nothing.
FileDialogPlugin& seFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// Gives any JSON value as display text. Numbers carry up to 15 significant digits, so 12 reads
// "12" and 1.5 reads "1.5", while 1e15 turns to exponent form. Arrays and objects become compact
// JSON. Null and missing values give an empty string, which lets callers look up keys without
// testing for them first.
QString seValueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

// Plain text is set explicitly because QLabel otherwise guesses the format, and a column name
// holding tags would be drawn as markup. A size of 0 keeps the inherited font size.
QLabel* seLabel(const QString& text, QWidget* parent, bool bold = false, double pt = 0) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setBold(bold);
    if (pt > 0) f.setPointSizeF(pt);
    l->setFont(f);
    return l;
}

QFrame* seDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

// A label on one line that ends in an ellipsis where its width runs out.
class SeElidedLabel : public QLabel {
  public:
    SeElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        // Ignoring the size hint takes the text's length out of the layout. Cells with equal
        // stretch then get equal widths, so the preview columns line up from row to row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
        setToolTip(text);
    }
    // Worked out anew at each paint from the current width, so the cut follows a resize. Line
    // breaks become spaces first, as the text is drawn on a single line.
    QString shownText() const {
        QString line = text();
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter), shownText());
    }
};

} // namespace

namespace studyexport {

// Gives the document as JSON indented by two spaces per level. It goes through Qt's output line by
// line, writes half of the leading spaces and copies the rest with its line break: a line at depth
// two has eight spaces and leaves with four.
QByteArray jsonText(const QJsonObject& doc) {
    // Qt indents by four spaces; strings hold no raw line breaks, so every leading run is indent.
    const QByteArray four = QJsonDocument(doc).toJson(QJsonDocument::Indented);
    QByteArray out;
    out.reserve(four.size());
    qsizetype i = 0;
    while (i < four.size()) {
        qsizetype spaces = 0;
        while (i + spaces < four.size() && four.at(i + spaces) == ' ') ++spaces;
        out.append(QByteArray(spaces / 2, ' '));
        i += spaces;
        const qsizetype end = four.indexOf('\n', i);
        // Without a further line break the rest is copied up to the end, which brings the index to
        // the size and ends the loop.
        const qsizetype stop = end < 0 ? four.size() : end + 1;
        out.append(four.constData() + i, stop - i);
        i = stop;
    }
    return out;
}

// Tells whether the document brings its own columns; a missing, empty or non-array entry counts as
// no. The answer also decides where cellText looks, so the columns and this flag must come from
// the same document.
bool customColumns(const QJsonObject& doc) {
    const QJsonValue cols = doc.value(QLatin1String("columns"));
    return cols.isArray() && !cols.toArray().isEmpty();
}

QList<Column> columnList(const QJsonObject& doc) {
    QList<Column> out;
    if (!customColumns(doc)) {
        // These ids are the keys under which a paragraph without custom columns stores its texts,
        // so they have to stay as they are; the labels are translated.
        out << Column{QStringLiteral("en"), seTr("exportColEnglish")}
            << Column{QStringLiteral("done"), seTr("columnUserNote")}
            << Column{QStringLiteral("term"), seTr("readerColumnTermMap")};
        return out;
    }
    // An id stored as a number is turned into text, as cells are looked up by string. An entry
    // that isn't an object yields a column with empty id and label and isn't skipped.
    for (const QJsonValue& c : doc.value(QLatin1String("columns")).toArray()) {
        const QJsonObject col = c.toObject();
        out << Column{seValueText(col.value(QLatin1String("id"))), seValueText(col.value(QLatin1String("label")))};
    }
    return out;
}

// Custom columns keep their texts in the paragraph's "cells" object, the standard ones directly on
// the paragraph. A text that isn't there gives an empty cell.
QString cellText(const QJsonObject& para, const QString& id, bool custom) {
    if (custom) return seValueText(para.value(QLatin1String("cells")).toObject().value(id));
    return seValueText(para.value(id));
}

// The document's own title comes first, then the name it was opened under, then a fixed word, so
// the result is never empty.
QString exportTitle(const QJsonObject& doc, const QString& openName) {
    const QString title = seValueText(doc.value(QLatin1String("title")));
    if (!title.isEmpty()) return title;
    if (!openName.isEmpty()) return openName;
    return QStringLiteral("scripture");
}

// White space at both ends is removed before counting, so it doesn't use up room. A text of 18
// units is kept whole; one of 19 shows its first 18 and an ellipsis.
QString previewText(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() <= 18) return t;
    return t.left(18) + QStringLiteral("…");
}

// Starts with the first three columns chosen, which is as many as toggleColumn allows.
Options defaultOptions(const QList<Column>& columns) {
    Options o;
    for (int i = 0; i < columns.size() && i < 3; ++i) o.selected.insert(columns.at(i).id);
    return o;
}

// The result follows the document's column order, since the set has none. Tapping the third column
// before the first still makes the first one the source.
QList<Column> chosenColumns(const QList<Column>& columns, const QSet<QString>& selected) {
    QList<Column> out;
    for (const Column& c : columns)
        if (selected.contains(c.id)) out << c;
    return out;
}

// Returns whether the selection changed. A fourth column is refused, but a column can be removed
// even if it is the last one; the export then answers with a message asking for a column.
bool toggleColumn(QSet<QString>& selected, const QString& id) {
    if (selected.remove(id)) return true;
    if (selected.size() >= 3) return false;
    selected.insert(id);
    return true;
}

// The position among the chosen columns decides the slot: first source, second target, third the
// extra one. Slots without a column keep the row's defaults. There is one row per paragraph, also
// for a paragraph whose cells are all empty.
QList<CompareExportRow> compareRows(const QJsonArray& paras, const QList<Column>& chosen, bool custom) {
    QList<CompareExportRow> rows;
    rows.reserve(paras.size());
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        CompareExportRow row;
        row.label = QStringLiteral("§") + seValueText(p.value(QLatin1String("num")));
        if (!chosen.isEmpty()) row.source = cellText(p, chosen.at(0).id, custom);
        if (chosen.size() > 1) row.target = cellText(p, chosen.at(1).id, custom);
        if (chosen.size() > 2) row.third = cellText(p, chosen.at(2).id, custom);
        rows.append(std::move(row));
    }
    return rows;
}

NoteExportLayout layoutOf(const Options& o) {
    NoteExportLayout l;
    l.orientation = o.orientation;
    l.margin = o.margin;
    l.columns = o.pageColumns;
    l.stacked = o.stacked;
    l.border = o.border;
    // The millimetre value is passed on just when the custom margin is on. The named margin is set
    // either way, so the slider's value has no effect while a named margin is in use.
    if (o.customMargin) l.marginMm = o.customMm;
    l.fontSize = o.bodyPt;
    l.titleSize = o.headPt;
    l.lineSpacing = o.lineSpacing;
    l.showTitle = o.title;
    l.pageNumbers = o.pageNumbers;
    l.labelColumn = o.sectionColumn;
    l.zebra = o.stripes;
    l.paper = o.paper;
    return l;
}

QString sliderTitle(const QString& label, double value, const QString& unit, bool oneDecimal) {
    // Without the decimal, halves are rounded up for display alone: a stored size of 10.5 is shown
    // as 11 and stays 10.5 in the options.
    const QString shown = oneDecimal ? QString::number(value, 'f', 1)
                                     : QString::number(qint64(std::floor(value + 0.5)));
    return label + QLatin1Char(' ') + shown + unit;
}

// Finds a name for the JSON copy in the folder of the exported document. For the title "Psalm" it
// tries "Psalm.json", and if something else holds that name, "Psalm (2).json", then "Psalm
// (3).json" and so on. It just picks the path; writing is left to the caller.
QString jsonCopyPath(const QString& writtenPath, const QString& title, const QByteArray& json) {
    const QDir folder = QFileInfo(writtenPath).absoluteDir();
    const QString ext = QStringLiteral(".json");
    // The same cleaning and length cut as the exported document's own name.
    QString stem = NotesExportService::_safeFileName(title + ext);
    stem.chop(ext.size());
    const auto isFree = [&](const QString& name) {
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        // The link test is needed besides exists(), which follows links and reports false for one
        // whose target is gone. Such a link, like a folder, counts as taken.
        if (!info.exists() && !info.isSymLink()) return true;
        if (!info.isFile() || info.isSymLink()) return false;
        // Comparing sizes first rules out a file of another length without reading it. Because an
        // identical copy counts as free, exporting the same document again reuses its name and
        // doesn't pile up numbered files.
        QFile f(path);
        // Only a copy of this very document is replaced; anything else stays untouched.
        return f.size() == json.size() && f.open(QIODevice::ReadOnly) && f.readAll() == json;
    };
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        // Each try starts from the full stem and shortens only that part until the whole name fits
        // into 235 bytes. The number and the extension are never cut, so a long title can't make
        // two tries end in the same name.
        QString base = stem;
        while (!base.isEmpty() && NotesExportService::_nfdBytes(base + suffix + ext) > 235) base.chop(1);
        const QString name = base + suffix + ext;
        if (isFree(name)) return folder.filePath(name);
    }
}

// Runs the whole export and returns the text to show: an error, the success message, or an empty
// string when nothing was written and nothing failed. Exceptions thrown by the export service are
// turned into text here, so the caller needs no handler of its own for them.
QCoro::Task<QString> exportDocument(QJsonObject doc, QString title, Options options) {
    const QJsonArray paras = doc.value(QLatin1String("paragraphs")).toArray();
    const QList<Column> chosen = chosenColumns(columnList(doc), options.selected);
    // This has to come before the first column is used below; with an empty list at(0) would be
    // out of range.
    if (chosen.isEmpty()) co_return seTr("exportNeedColumn");
    const QList<CompareExportRow> rows = compareRows(paras, chosen, customColumns(doc));
    const QString second = chosen.size() > 1 ? chosen.at(1).label : QString();
    // No third column is passed as a missing value, so it can be told apart from a third column
    // with an empty label. A missing second column is an empty string.
    const std::optional<QString> third = chosen.size() > 2 ? std::optional<QString>(chosen.at(2).label) : std::nullopt;
    std::optional<QString> written;
    QString error;
    try {
        auto task = notesExportService().exportCompare(options.format, layoutOf(options), chosen.at(0).label, second,
                                                       rows, third, title);
        written = co_await std::move(task);
    } catch (const StateError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) co_return error;
    // Neither a path nor an error means that no file came out of it, so the JSON copy is skipped
    // as well.
    if (!written) co_return QString();
    if (options.includeJson) {
        // The copy comes second because its folder is taken from the path just written. If it
        // fails, the exported document stays in place and the message names the path and the
        // reason.
        const QByteArray json = jsonText(doc);
        const QString path = jsonCopyPath(*written, title, json);
        const QString failed = writeWholeFile(path, json, "study.jsonCopy");
        if (!failed.isEmpty())
            co_return L10nService::instance().t(QStringLiteral("scriptureJsonCopyFailed"),
                                                {{QStringLiteral("path"), path}, {QStringLiteral("error"), failed}});
    }
    co_return seTr("scriptureExported");
}

} // namespace studyexport

using namespace studyexport;

// --- the dialog ---------------------------------------------------------------------------------

StudyExportDialog::StudyExportDialog(const QJsonObject& doc, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studyExportDialog"));
    // _exportScripture sizes its scroll area around this same width of 430, and _fitHeight relies
    // on it staying fixed.
    setFixedWidth(430);
    _paras = doc.value(QLatin1String("paragraphs")).toArray();
    _custom = customColumns(doc);
    _columns = columnList(doc);
    _options = defaultOptions(_columns);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(seLabel(seTr("prtPreview1Page"), this, true, 12));
    // The preview gets a layout of its own, so that refresh can exchange it without disturbing the
    // widgets below.
    _previewSlot = new QVBoxLayout;
    _previewSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_previewSlot);
    auto* hint = seLabel(seTr("prtAppliesNote"), this, false, 9.5);
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    hint->setPalette(hp);
    col->addWidget(hint);
    col->addWidget(seDivider(this));

    // The lambdas below capture this by reference, which binds them to the member and not to the
    // local name. They stay valid for as long as the dialog lives.
    Options& o = _options;
    QList<QPushButton*> cols;
    for (const Column& c : _columns) {
        const QString id = c.id;
        // _chip adds an entry to _chips whose test answers false; the next line puts the real test
        // into that last entry. Nothing may add another chip between the two, or the test would
        // land on the wrong one.
        cols << _chip(c.label, "column", id, [this, id] { toggleColumn(_options.selected, id); }, this);
        _chips.last().second = [this, id] { return _options.selected.contains(id); };
    }
    col->addWidget(_group(QStringLiteral("exportSelectColumns"), cols, this));

    // Chips of one choice: the value they set and the test that shows them chosen.
    const auto pick = [this](const QString& text, const char* group, const QString& value, auto set, auto is) {
        QPushButton* b = _chip(text, group, value, set, this);
        _chips.last().second = is;
        return b;
    };
    QList<QPushButton*> formats;
    for (NoteExportFormat f : {NoteExportFormat::docx, NoteExportFormat::pdf, NoteExportFormat::rtf})
        formats << pick(NoteExportFormatX::label(f), "format", NoteExportFormatX::extension(f),
                        [&o, f] { o.format = f; }, [&o, f] { return o.format == f; });
    col->addWidget(_group(QStringLiteral("readerExportFormat"), formats, this));
    QList<QPushButton*> pages;
    for (int n : {1, 2})
        pages << pick(QString::number(n), "pageColumns", QString::number(n), [&o, n] { o.pageColumns = n; },
                      [&o, n] { return o.pageColumns == n; });
    col->addWidget(_group(QStringLiteral("compareColumnsLabel"), pages, this));
    QList<QPushButton*> arrange;
    for (bool stacked : {false, true})
        arrange << pick(seTr(stacked ? "readerCompareStacked" : "readerCompareSideBySide"), "arrange",
                        stacked ? QStringLiteral("stacked") : QStringLiteral("sideBySide"),
                        [&o, stacked] { o.stacked = stacked; }, [&o, stacked] { return o.stacked == stacked; });
    col->addWidget(_group(QStringLiteral("readerCompareArrange"), arrange, this));
    QList<QPushButton*> borders;
    for (const auto& [b, key, value] : {std::tuple{NoteExportBorder::all, "prtAll", "all"},
                                        std::tuple{NoteExportBorder::rowsOnly, "prtHorizOnly", "rowsOnly"},
                                        std::tuple{NoteExportBorder::none, "prtNone", "none"}}) {
        const NoteExportBorder border = b;
        borders << pick(seTr(key), "border", QString::fromLatin1(value), [&o, border] { o.border = border; },
                        [&o, border] { return o.border == border; });
    }
    col->addWidget(_group(QStringLiteral("prtBorder"), borders, this));
    QList<QPushButton*> papers;
    papers << pick(QStringLiteral("A4"), "paper", QStringLiteral("a4"), [&o] { o.paper = NoteExportPaper::a4; },
                   [&o] { return o.paper == NoteExportPaper::a4; });
    papers << pick(L10nService::instance().tE(QStringLiteral("Letter")), "paper", QStringLiteral("letter"),
                   [&o] { o.paper = NoteExportPaper::letter; }, [&o] { return o.paper == NoteExportPaper::letter; });
    col->addWidget(_group(QStringLiteral("prtPaper"), papers, this));
    QList<QPushButton*> orient;
    for (const auto& [v, key, value] : {std::tuple{NoteExportOrientation::portrait, "readerExportPortrait", "portrait"},
                                        std::tuple{NoteExportOrientation::landscape, "readerExportLandscape", "landscape"}}) {
        const NoteExportOrientation orientation = v;
        orient << pick(seTr(key), "orientation", QString::fromLatin1(value),
                       [&o, orientation] { o.orientation = orientation; },
                       [&o, orientation] { return o.orientation == orientation; });
    }
    col->addWidget(_group(QStringLiteral("readerExportOrientation"), orient, this));
    QList<QPushButton*> margins;
    for (const auto& [v, key, value] : {std::tuple{NoteExportMargin::narrow, "readerExportMarginNarrow", "narrow"},
                                        std::tuple{NoteExportMargin::normal, "readerExportMarginNormal", "normal"},
                                        std::tuple{NoteExportMargin::wide, "readerExportMarginWide", "wide"}}) {
        const NoteExportMargin margin = v;
        // A named margin also switches the custom one off, and its test checks both fields.
        // Without that, a named chip would stay lit next to the custom chip, as choosing custom
        // leaves the named value as it was.
        margins << pick(seTr(key), "margin", QString::fromLatin1(value),
                        [&o, margin] {
                            o.margin = margin;
                            o.customMargin = false;
                        },
                        [&o, margin] { return !o.customMargin && o.margin == margin; });
    }
    margins << pick(seTr("prtCustom"), "margin", QStringLiteral("custom"), [&o] { o.customMargin = true; },
                    [&o] { return o.customMargin; });
    col->addWidget(_group(QStringLiteral("readerExportMargin"), margins, this));

    // Sliders: the custom margin 5–50 mm by 1, body 7–16 pt and heading 10–24 pt by 0.5, line
    // spacing 1.0–2.5 by 0.1.
    _customBox = new QWidget(this);
    auto* cb = new QVBoxLayout(_customBox);
    cb->setContentsMargins(0, 0, 0, 0);
    // Adds a title and a slider for one numeric option. The slider counts whole steps, and the
    // value is the base plus index times step: with base 7 and step 0.5, index 8 means 11, and 18
    // steps reach 16.
    const auto sliderRow = [this](QWidget* into, QVBoxLayout* lay, const char* name, const char* key, int steps,
                                  std::function<double()> value, std::function<void(double)> set, double base,
                                  double step, const char* unit, bool oneDecimal) {
        auto* title = seLabel(QString(), into);
        title->setObjectName(QStringLiteral("exportSliderTitle"));
        title->setProperty("slider", QString::fromLatin1(name));
        lay->addWidget(title);
        const QString label = seTr(key);
        const QString u = QString::fromLatin1(unit);
        // The title is stored as a function and not as text, so that _syncChips can write the
        // current value into it after each change.
        _sliderTitles.append({title, [label, value, u, oneDecimal] { return sliderTitle(label, value(), u, oneDecimal); }});
        QSlider* s = _slider(name, steps, [set, base, step](int i) { set(base + i * step); }, into);
        // The way back from value to index. Steps of 0.1 have no exact binary form, so the
        // quotient can fall just short of a whole number; rounding keeps the handle in place where
        // cutting off would move it down by one.
        _sliders.append({s, [value, base, step] { return int(std::lround((value() - base) / step)); }});
        lay->addWidget(s);
    };
    sliderRow(_customBox, cb, "customMargin", "readerExportMargin", 45, [&o] { return o.customMm; },
              [&o](double v) { o.customMm = v; }, 5, 1, "mm", false);
    col->addWidget(_customBox);
    auto* sliders = new QWidget(this);
    auto* sl = new QVBoxLayout(sliders);
    sl->setContentsMargins(0, 0, 0, 0);
    sliderRow(sliders, sl, "bodyFont", "prtBodyFont", 18, [&o] { return o.bodyPt; }, [&o](double v) { o.bodyPt = v; },
              7, 0.5, "pt", false);
    sliderRow(sliders, sl, "headFont", "prtHeadFont", 28, [&o] { return o.headPt; }, [&o](double v) { o.headPt = v; },
              10, 0.5, "pt", false);
    sliderRow(sliders, sl, "lineSpacing", "prtLineSpacing", 15, [&o] { return o.lineSpacing; },
              [&o](double v) { o.lineSpacing = v; }, 1.0, 0.1, "", true);
    col->addWidget(sliders);

    auto* toggles = new QWidget(this);
    auto* flow = new FlowLayout(toggles, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [key, value, flag] : {std::tuple{"prtTitle", "title", &o.title},
                                           std::tuple{"prtPageNum", "pageNumbers", &o.pageNumbers},
                                           std::tuple{"prtSectionNumCol", "sectionColumn", &o.sectionColumn},
                                           std::tuple{"prtStripes", "stripes", &o.stripes}}) {
        // Points into the dialog's own options, so the pointer is good for the dialog's lifetime.
        // Unlike the chips of one choice, a second tap here flips the value back.
        bool* f = flag;
        flow->addWidget(pick(seTr(key), "toggle", QString::fromLatin1(value), [f] { *f = !*f; }, [f] { return *f; }));
    }
    col->addWidget(toggles);
    col->addWidget(seDivider(this));
    _json = new QCheckBox(seTr("exportIncludeJson"), this);
    _json->setObjectName(QStringLiteral("exportIncludeJson"));
    connect(_json, &QCheckBox::toggled, this, [this](bool on) {
        _options.includeJson = on;
        refresh();
    });
    col->addWidget(_json);
    // The first call gives the controls their state and creates the preview; until then the chips
    // are unchecked and the slider titles empty.
    refresh();
}

QPushButton* StudyExportDialog::_chip(const QString& text, const char* group, const QString& value,
                                      std::function<void()> onTap, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("exportChip"));
    b->setProperty("group", QString::fromLatin1(group));
    b->setProperty("value", value);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 10px; border: 1px solid palette(mid); border-radius: 10px; }"
                                    "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                                    " border-color: palette(highlight); }"));
    // A checkable button flips itself on a click, before this handler runs. The refresh then sets
    // its state from the options, so tapping the chosen format leaves it lit, and a refused fourth
    // column goes dark again.
    connect(b, &QPushButton::clicked, this, [this, onTap = std::move(onTap)] {
        onTap();
        refresh();
    });
    _chips.append({b, [] { return false; }});
    return b;
}

// Puts a label above a wrapping row of chips. The chips were made with the dialog as parent and
// move to the row here, which from then on owns them.
QWidget* StudyExportDialog::_group(const QString& labelKey, QList<QPushButton*> chips, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("exportGroup"));
    box->setProperty("key", labelKey);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    lay->addWidget(seLabel(L10nService::instance().tr(labelKey), box, true, 12));
    auto* row = new QWidget(box);
    auto* flow = new FlowLayout(row, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* c : chips) {
        c->setParent(row);
        flow->addWidget(c);
    }
    lay->addWidget(row);
    return box;
}

QSlider* StudyExportDialog::_slider(const char* name, int steps, std::function<void(int)> onMove, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QStringLiteral("exportSlider"));
    s->setProperty("slider", QString::fromLatin1(name));
    s->setRange(0, steps);
    // Runs for changes made by the user, whether dragged or typed; _syncChips blocks the signal
    // when it moves the handle itself.
    connect(s, &QSlider::valueChanged, this, [this, onMove = std::move(onMove)](int i) {
        onMove(i);
        refresh();
    });
    return s;
}

// Carries the options over to the controls, never the other way. The chips need no signal blocker,
// since setChecked doesn't emit the clicked signal they listen to.
void StudyExportDialog::_syncChips() {
    for (const auto& [chip, chosen] : _chips) chip->setChecked(chosen());
    for (const auto& [label, text] : _sliderTitles) label->setText(text());
    for (const auto& [slider, index] : _sliders) {
        // Without the block, setValue would emit valueChanged, write the value back and call
        // refresh from inside refresh. The check box below is guarded for the same reason.
        const QSignalBlocker block(slider);
        slider->setValue(index());
    }
    _customBox->setVisible(_options.customMargin);
    const QSignalBlocker block(_json);
    _json->setChecked(_options.includeJson);
}

// Brings the whole dialog in line with the options and has to run after each change to them. The
// preview isn't updated in place but built anew, as the number of its columns may have changed.
void StudyExportDialog::refresh() {
    _syncChips();
    QWidget* next = StudyExport::_exportPreview(_paras, chosenColumns(_columns, _options.selected), _custom, this);
    if (_preview) {
        delete _previewSlot->replaceWidget(_preview, next);  // the old item is ours to free
        // deleteLater frees the old preview only once control is back in the event loop; hiding it
        // keeps it from being drawn next to the new one until then.
        _preview->hide();
        _preview->deleteLater();
    } else {
        _previewSlot->addWidget(next);
    }
    _preview = next;
    // A child added to a shown widget stays hidden until shown, and the layout would leave it out.
    if (isVisible()) next->show();
    _fitHeight();
}

void StudyExportDialog::_fitHeight() {
    // The chip rows wrap, so the body's height follows from its fixed width; the scroll area
    // around it only scrolls.
    layout()->activate();
    // Takes the larger of the height the layout needs at this width and the minimum height. With
    // room for fewer chips per row the chips wrap to more rows, and the body grows with them.
    resize(width(), qMax(layout()->totalHeightForWidth(width()), minimumSizeHint().height()));
}

// A layout request arrives when a child's size needs change, for instance when the custom margin
// slider appears. The base class handles the event first, then the height is fitted; resizing to
// the same size changes nothing, so this settles.
bool StudyExportDialog::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::LayoutRequest) _fitHeight();
    return handled;
}

// --- the page's export functions ----------------------------------------------------------------

QWidget* StudyExport::_exportPreview(const QJsonArray& paras, const QList<Column>& chosen, bool custom,
                                     QWidget* parent) {
    // Shows a head row with the column labels and up to three paragraphs below it, each after a
    // divider. With no paragraphs the head stands alone.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("exportPreview"));
    box->setStyleSheet(QStringLiteral("QFrame#exportPreview { border: 1px solid palette(mid); border-radius: 6px; }"
                                      "QWidget#exportPreviewHead { background: palette(alternate-base);"
                                      " border-top-left-radius: 6px; border-top-right-radius: 6px; }"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    // Builds one row. The text function is called while the row is being made and isn't stored,
    // which is why callers may pass lambdas that refer to their own locals.
    const auto row = [box, &chosen](const QString& num, const std::function<QString(const Column&)>& text, bool head) {
        auto* r = new QWidget(box);
        r->setObjectName(head ? QStringLiteral("exportPreviewHead") : QStringLiteral("exportPreviewRow"));
        r->setAttribute(Qt::WA_StyledBackground, true);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(6, 4, 6, 4);
        h->setSpacing(6);
        QLabel* n = seLabel(num, r, head);
        n->setObjectName(QStringLiteral("exportPreviewNum"));
        n->setFixedWidth(32);
        h->addWidget(n);
        for (const Column& c : chosen) {
            const QString full = text(c);
            auto* cell = new SeElidedLabel(full, r);
            cell->setObjectName(QStringLiteral("exportPreviewCell"));
            if (head) {
                QFont f = cell->font();
                f.setBold(true);
                cell->setFont(f);
            }
            h->addWidget(cell, 1);
        }
        // With no column chosen the number would be the row's single item and sit in the middle of
        // it; the stretch holds it at the left.
        if (chosen.isEmpty()) h->addStretch(1);
        return r;
    };
    lay->addWidget(row(QStringLiteral("§"), [](const Column& c) { return c.label; }, true));
    for (int i = 0; i < paras.size() && i < 3; ++i) {
        const QJsonObject p = paras.at(i).toObject();
        lay->addWidget(seDivider(box));
        // Cell texts are cut twice: previewText limits them to 18 units, then the label shortens
        // them further if the cell is narrower than that.
        lay->addWidget(row(QStringLiteral("§") + seValueText(p.value(QLatin1String("num"))),
                           [&p, custom](const Column& c) { return previewText(cellText(p, c.id, custom)); }, false));
    }
    return box;
}

// The wrapper adds space to the left of the button and owns it. The action is stored with the
// connection and lives as long as the button; an empty one makes a click do nothing.
QWidget* StudyExport::_exportBtn(std::function<void()> action, QWidget* parent) {
    auto* wrap = new QWidget(parent);
    auto* lay = new QHBoxLayout(wrap);
    lay->setContentsMargins(8, 0, 0, 0);
    auto* b = new QToolButton(wrap);
    b->setObjectName(QStringLiteral("studyExportButton"));
    b->setText(seTr("commonExport"));
    b->setIcon(QIcon::fromTheme(QStringLiteral("document-share")));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont f = b->font();
    f.setPointSizeF(11.5);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 6px; padding: 2px 8px; }"));
    QObject::connect(b, &QToolButton::clicked, wrap, [action = std::move(action)] {
        if (action) action();
    });
    lay->addWidget(b);
    return wrap;
}

// Saves text to a file the user picks and confirms it with a short notice. Cancelling, a failed
// write and an exception all end it without a notice, so the tick appears only after the text was
// written.
QCoro::Task<> StudyExport::_exportText(QWidget* from, QString suggestedName, QString text) {
    StillShownGuard shown(from);
    try {
        QString path = seFileDialogs().pickSaveFile(suggestedName, seTr("commonExport"));
        // A blank path means that no file was chosen. The test comes before the extension is
        // added, which would otherwise turn it into a file called ".txt".
        if (path.trimmed().isEmpty()) co_return;
        // The dialog takes no filter, so the one extension offered is made sure here.
        if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) path += QLatin1String(".txt");
        if (!writeWholeFile(path, text.toUtf8(), "study.exportText").isEmpty()) co_return;
    } catch (const std::exception&) {
        co_return;
    }
    // The file dialog can stay open for long, so the guard is asked again before the notice is
    // placed on the widget.
    if (shown) TimedSnackBar::showIn(from, seTr("commonExport") + QStringLiteral(" ✓"));
}

// Runs the export from the dialog to the closing notice. A document without paragraphs opens
// nothing. The document is held by value, so it stays the same while the dialog is open, even if
// the page moves on to another one.
QCoro::Task<> StudyExport::_exportScripture(QWidget* from, QJsonObject doc, QString openName) {
    const QJsonArray paras = doc.value(QLatin1String("paragraphs")).toArray();
    if (paras.isEmpty()) co_return;
    StillShownGuard shown(from);
    const QString title = exportTitle(doc, openName);

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("studyExportBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(10);
    QLabel* heading = seLabel(seTr("readerCompareExportTitle"), box, true);
    QFont hf = heading->font();
    hf.setPixelSize(16);
    heading->setFont(hf);
    col->addWidget(heading);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* dialog = new StudyExportDialog(doc);
    // The scroll area takes ownership of the dialog. Its widget isn't set to be resizable, so the
    // dialog keeps the height it gives itself in _fitHeight.
    scroll->setWidget(dialog);
    // The extra width is for the vertical scroll bar. Without it the bar would cover the dialog's
    // right edge, and with the horizontal bar switched off that part couldn't be reached.
    scroll->setFixedWidth(430 + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(420);
    col->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(seTr("commonCancel"), box);
    cancel->setObjectName(QStringLiteral("studyExportCancel"));
    auto* confirm = new QPushButton(seTr("commonExport"), box);
    confirm->setObjectName(QStringLiteral("studyExportConfirm"));
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    // The dialog's widgets go with the overlay; its choices are kept here.
    auto picked = std::make_shared<Options>();
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, {}); });
    // The options are copied before the overlay is ended, while the dialog is still there to be
    // read.
    QObject::connect(confirm, &QPushButton::clicked, box, [box, dialog, picked] {
        *picked = dialog->options();
        ModalOverlay::finishFrom(box, true);
    });

    auto opened = ModalOverlay::open(from, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid() || !answer.toBool()) co_return;

    // The export starts after the dialog has closed and works on the copied choices, so it needs
    // none of the dialog's widgets.
    auto exporting = exportDocument(doc, title, *picked);
    const QString shownText = co_await std::move(exporting);
    // The page may be gone by the time the export ends; the files are written all the same and
    // just the notice is dropped. An empty text means there is nothing to report.
    if (shown && !shownText.isEmpty()) TimedSnackBar::showIn(from, shownText);
}

} // namespace zelvora
