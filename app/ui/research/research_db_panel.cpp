/*
 * Shows the research databases and lets the user open, create, rename, switch, disconnect and
 * import them. ResearchDbHub holds the lasting state; the panel keeps only a busy flag, one
 * message and the list of files found on disk. An action changes the hub, rescans with
 * _scanFound() if files may have moved, and calls _notify(), after which build() makes the whole
 * body again from the hub. The longer actions are coroutines that may outlive the panel, so they
 * test a QPointer after waiting and before touching it. showResearchDbManager() is the way in and
 * reports whether anything changed.
 */
#include "ui/research/research_db_panel.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/library/bilingual_text.h"
#include "services/research/hub/research_db_create.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/shell/signal_wait.h"
#include "services/study/study_inventory_service.h"
#include "services/workspace/index_db.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/research_db_new_dialog.h"
#include "ui/research/research_db_panel_dialogs.h"
#include "ui/settings/settings_switch.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Preference key for the folder of the last pick; _import() reads it before the file dialog opens
// and writes it afterwards.
const QString kLastDirPref = QStringLiteral("rdb_last_dir");

QString tF(const char* english, const QVariantList& args) {
    // The templates contain characters such as "—" and "›", so the literal must be read as UTF-8
    // and not as Latin-1.
    return L10nService::instance().tF(QString::fromUtf8(english), args);
}

// A registered plugin comes first. The Qt dialogs are made on the first call that finds none and
// then kept, so the reference stays valid after the return.
FileDialogPlugin& panelFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// Folds two counters into one number that is only compared for equality. Generation 7 with
// revision 3 gives 300007; the wide factor keeps a small step in one counter from cancelling a
// step in the other.
qint64 stampNow() {
    return ResearchDbHub::instance().generation() + 100000LL * IndexDb::instance().revision();
}

// A rounded card painted in one pass: rows are many, style sheets are costly.
class RdbCard : public QWidget {
  public:
    RdbCard(QColor fill, QColor outline, QWidget* parent) : QWidget(parent), _fill(fill), _outline(outline) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel of inset puts the 1-pixel outline on pixel centres and keeps it inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, _fill);
        // A transparent outline means fill only, as for the sheet's grip and the ordinary database
        // rows.
        if (_outline.alpha() > 0) {
            p.setPen(QPen(_outline, 1));
            p.drawPath(path);
        }
    }

  private:
    QColor _fill;
    QColor _outline;
};

QLabel* iconLabel(const QString& name, const QColor& colour, int px, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(IconPainter::pixmap(IconFamily::glyph, name, colour, px));
    l->setFixedSize(px + 4, px + 4);
    return l;
}

// Plain text is forced because names and paths come from files and users: a name holding "<b>" has
// to appear as written and not as formatting.
QLabel* textLabel(const QString& text, int pixelSize, const QColor& colour, QWidget* parent, bool bold = false) {
    QLabel* l = styledLabel(text, pixelSize, bold, colour, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Two lines of the label's font at most.
void capLines(QLabel* l, int lines) {
    // Text past the limit is cut off without an ellipsis. With a line spacing of 18, two lines
    // give 38; the 2 extra pixels are slack.
    l->setMaximumHeight(l->fontMetrics().lineSpacing() * lines + 2);
}

QString fileNameOf(const QString& path) {
    return rdbLastComponent(path);
}

bool endsWithCi(const QString& text, const char* tail) {
    return text.endsWith(QLatin1String(tail), Qt::CaseInsensitive);
}

// Shortens a file name for a chip: "QRV_Tavir_Korea.qrvr" becomes "Korea" and "QRV_World.qrvr"
// becomes "World". The longer lead has to be tested first, or the first name would end as
// "Tavir_Korea". Both extensions are five characters long, which chop(5) relies on.
QString chipName(const QString& path) {
    QString name = fileNameOf(path);
    for (const char* ext : {".qrvr", ".qrvi"})
        if (endsWithCi(name, ext)) name.chop(5);
    for (const char* lead : {"QRV_Tavir_", "QRV_"})
        if (name.startsWith(QLatin1String(lead))) {
            name = name.mid(qsizetype(qstrlen(lead)));
            break;
        }
    return name;
}

// The imported count is shown even when it is 0, while the lexicon and failure parts appear only
// from 1 up. In English, 2 imported and 1 failed read "Imported 2 · failed 1 (…)", the empty
// lexicon part vanishing from the template. The Korean text is joined by hand and does not pass
// through tF.
QString importSummary(int imported, int lexicon, int failed) {
    if (koreanUi()) {
        QString s = QStringLiteral("가져옴 ") + QString::number(imported);
        if (lexicon >= 1)
            s += QStringLiteral(" · 외장 용어집 DB ") + QString::number(lexicon) +
                 QStringLiteral("개 붙임 — 설정 › 용어집 › 「외장 용어집 DB」에서 [업데이트]");
        if (failed >= 1) s += QStringLiteral(" · 못 가져옴 ") + QString::number(failed) + QStringLiteral("(.qrvr·.qrvi · 용어집 .qrvl)");
        return s;
    }
    const QString lex = lexicon >= 1 ? tF(" · {0} lexicon DB attached — Settings › Glossary › Lexicon DB › Update", {lexicon}) : QString();
    const QString bad = failed >= 1 ? tF(" · failed {0} (.qrvr/.qrvi · lexicon .qrvl)", {failed}) : QString();
    return tF("Imported {0}{1}{2}", {imported, lex, bad});
}

// One line: a pasted or typed line break would break the label of every screen that shows it.
QString oneLine(QString name) {
    // A run of breaks becomes a single space, so "A\r\nB" turns into "A B" and not into two
    // spaces. Breaks at either end disappear with the trim.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}\\x{0085}\\v\\f]+"));
    return name.replace(breaks, QStringLiteral(" ")).trimmed();
}

} // namespace

// A custom name for the present language wins if it is not empty; otherwise the file's own name is
// used. Names of the form "Tavir Research - Korea" are rebuilt from their last part, so they
// follow the interface language.
QString rdbLabel(const RdbFile& file) {
    const bool korean = koreanUi();
    if (const std::optional<QString> custom = ResearchDbHub::instance().customName(file, korean); custom && !custom->isEmpty())
        return *custom;
    const QString name = (korean ? file.nameKo() : file.nameEn()).trimmed();
    // "Tavir" is optional, and a hyphen, an en dash or an em dash is accepted. "Research – Korea"
    // captures "Korea". The pattern is anchored at the start, so the name must be trimmed first.
    static const QRegularExpression edition(QStringLiteral("^(?:Tavir\\s+)?(?:리서치|Research)\\s*[-—–]\\s*(.+)$"));
    const QRegularExpressionMatch m = edition.match(name);
    if (m.hasMatch()) return tF("Tavir Research — {0}", {m.captured(1)});
    return name;
}

QString ResearchDbPanel::_kindLabel(const QString& kind) {
    if (kind == QLatin1String("official")) return koOrE("공식", "Official");
    if (kind == QLatin1String("korea")) return koOrE("한국", "Korea");
    if (kind == QLatin1String("world")) return koOrE("세계사", "World History");
    if (kind == QLatin1String("velmar")) return koOrE("벨마르", "Velmar");
    if (kind == QLatin1String("docs")) return koOrE("근거 문서", "Source documents");
    if (kind == QLatin1String("chronology")) return koOrE("연대기", "Chronology");
    if (kind == QLatin1String("scripture")) return L10nService::instance().tE(QStringLiteral("Scripture Research"));
    // Any other kind gets the general label, including "custom", which the new-database form
    // offers by default.
    return koOrE("리서치", "Research");
}

// Units are decimal, and the unit is picked before rounding, so 999,999 bytes read "1000 KB" and
// not "1.0 MB". Negative sizes count as 0, and anything under 500 bytes reads "0 KB".
QString ResearchDbPanel::_size(qint64 bytes) {
    bytes = std::max<qint64>(0, bytes);
    // Whole-number rounding, a half going up: the same as away from zero for sizes.
    if (bytes >= 1000000000LL) {
        // 1,234,567,890 bytes give 123 hundredths, shown as "1.23 GB". The remainder is padded to
        // two digits: 105 hundredths must read "1.05" and not "1.5".
        const qint64 hundredths = (bytes + 5000000) / 10000000;
        return QStringLiteral("%1.%2 GB").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    }
    if (bytes >= 1000000) {
        // 1,250,000 bytes plus 50,000, divided by 100,000, give 13 tenths: "1.3 MB".
        const qint64 tenths = (bytes + 50000) / 100000;
        return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
    }
    return QStringLiteral("%1 KB").arg((bytes + 500) / 1000);
}

bool ResearchDbPanel::_looksLikeRdb(const QString& path) {
    // Meant for files with unfamiliar names: _importPaths() already sorts these three extensions
    // by name, so they answer false without a look at the file.
    for (const char* ext : {".qrvr", ".qrvi", ".qrvl"})
        if (endsWithCi(path, ext)) return false;
    return rdbLooksLikeResearch(path);
}

// changed may be empty, in which case the panel redraws itself after each change. The handle
// starts hidden and is shown only when the panel sits in a bottom sheet.
ResearchDbPanel::ResearchDbPanel(std::function<void()> changed, QWidget* parent) : QWidget(parent), _changed(std::move(changed)) {
    setObjectName(QStringLiteral("rdbPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _handle = new QWidget(this);
    _handle->setObjectName(QStringLiteral("rdbHandle"));
    _handle->setFixedHeight(18);
    auto* handleRow = new QHBoxLayout(_handle);
    handleRow->setContentsMargins(0, 8, 0, 6);
    auto* grip = new RdbCard(palette::kGrey300, Qt::transparent, _handle);
    grip->setFixedSize(40, 4);
    handleRow->addStretch(1);
    handleRow->addWidget(grip);
    handleRow->addStretch(1);
    _handle->hide();
    column->addWidget(_handle);
    // An empty placeholder: build() swaps the present body for a new one, so the layout must
    // already hold one when initState() runs.
    _body = new QWidget(this);
    column->addWidget(_body, 1);
    initState();
}

void ResearchDbPanel::setHandleShown(bool shown) {
    _handle->setVisible(shown);
}

void ResearchDbPanel::initState() {
    _busy = false;
    _message.reset();
    _found.clear();
    // The scan comes before build(), which draws the chips from _found.
    _scanFound();
    build();
}

// With a callback set, redrawing is left to whoever gave it; the panel does not build itself as
// well.
void ResearchDbPanel::_notify() {
    if (_changed) _changed();
    else build();
}

void ResearchDbPanel::_showBusy() {
    // In place: the rows stay as they are while the files are read.
    for (QWidget* w : _body->findChildren<QWidget*>(QStringLiteral("rdbMessage"))) w->hide();
    // Widgets are found by object name, so these names have to match the ones given in build() and
    // _foundSection(). Row switches and menus stay usable during an import.
    for (const char* name : {"rdbNew", "rdbDone", "rdbFoundChip"})
        for (QWidget* w : _body->findChildren<QWidget*>(QLatin1String(name))) w->setEnabled(!_busy);
    if (auto* open = _body->findChild<QPushButton*>(QStringLiteral("rdbOpen"))) {
        open->setText(_busy ? koOrE("여는 중…", "Opening…") : koOrE("DB 열기", "Open DB"));
        open->setIcon(_openIcon());
        open->setEnabled(!_busy);
    }
}

QIcon ResearchDbPanel::_openIcon() const {
    return IconPainter::icon(IconFamily::glyph, _busy ? QStringLiteral("sync") : QStringLiteral("folder_open"), palette::kBrand, 18);
}

void ResearchDbPanel::_setMessage(const std::optional<QString>& message) {
    // Only stores the text; it appears with the next build(), which callers run afterwards either
    // directly or through _notify().
    _message = message;
}

// Makes the whole body again from the hub's state. No row is updated in place, so whatever the hub
// says at this moment is what the panel shows.
void ResearchDbPanel::build() {
    auto& hub = ResearchDbHub::instance();
    // Built anew under the old body, which goes once the click that asked for this has returned.
    QWidget* old = _body;
    _body = new QWidget(this);
    // The layout hands back the old body's item, which is ours to free.
    delete static_cast<QVBoxLayout*>(layout())->replaceWidget(old, _body);
    old->hide();
    old->deleteLater();

    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(18, 12, 18, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("storage"), palette::kBrand, 22, _body));
    QLabel* title = textLabel(koOrE("리서치 DB", "Research databases"), 17, palette::kSheetInk, _body, true);
    title->setObjectName(QStringLiteral("rdbTitle"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(_body);
    close->setObjectName(QStringLiteral("rdbClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette::kGrey600, 20));
    close->setToolTip(koOrE("닫기", "Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, true); });
    header->addWidget(close);
    column->addLayout(header);

    auto* master = new QHBoxLayout;
    auto* masterText = new QVBoxLayout;
    masterText->addWidget(textLabel(koOrE("리서치 사용", "Use Research"), 15, palette::kSheetInk, _body, true));
    masterText->addWidget(textLabel(koOrE("켜면 아래 리서치 DB 를 화면에 붙입니다. 끄면 숨기기만 하고 파일은 그대로 둡니다.",
                                          "On: the research DBs below are shown. Off: hidden only; files are kept."),
                                    12, palette::kGrey600, _body));
    master->addLayout(masterText, 1);
    auto* masterSwitch = new SettingsSwitch(_body);
    masterSwitch->setObjectName(QStringLiteral("rdbMasterSwitch"));
    masterSwitch->setChecked(hub.enabled());
    // The new value comes from the hub and not from the switch, so the two cannot drift apart; the
    // redraw then sets the switch from the hub again.
    connect(masterSwitch, &QAbstractButton::clicked, this, [this] {
        ResearchDbHub::instance().setEnabled(!ResearchDbHub::instance().enabled());
        _notify();
    });
    master->addWidget(masterSwitch, 0, Qt::AlignVCenter);
    column->addLayout(master);

    // Missing files count as content: with none open but one missing, the list is shown so that
    // its card can be dismissed.
    if (hub.openFiles().isEmpty() && hub.missing().isEmpty()) {
        QLabel* empty = textLabel(koOrE("열린 리서치 DB 가 없습니다.\n아래 단추로 DB 파일(.qrvr · .qrvi)을 고르면 그때 열리고, 다음에도 기억합니다.",
                                        "No research DB is open.\nPick a DB file (.qrvr · .qrvi) below; it opens and is remembered next time."),
                                  13, palette::kGrey600, _body);
        empty->setObjectName(QStringLiteral("rdbEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(_body);
        scroll->setObjectName(QStringLiteral("rdbList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const QString& path : hub.missing()) rows->addWidget(_missingCard(path, list));
        for (const RdbFile& file : hub.openFiles()) rows->addWidget(_dbTile(file, list));
        // The stretch takes the spare height, so a few rows stay together at the top.
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }

    if (QWidget* found = _foundSection(_body)) column->addWidget(found);

    if (_message) {
        QLabel* line = textLabel(*_message, 13, palette::kGreen800, _body);
        line->setObjectName(QStringLiteral("rdbMessage"));
        column->addWidget(line);
    }

    auto* buttons = new QHBoxLayout;
    // The busy look is repeated here because the body can be rebuilt in the middle of an import,
    // for instance after a row's switch is clicked, and the new buttons must be disabled too.
    auto* open = new QPushButton(_busy ? koOrE("여는 중…", "Opening…") : koOrE("DB 열기", "Open DB"), _body);
    open->setObjectName(QStringLiteral("rdbOpen"));
    open->setIcon(_openIcon());
    open->setEnabled(!_busy);
    auto* create = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), palette::kBrand, 18),
                                   koOrE("새 DB", "New DB"), _body);
    create->setObjectName(QStringLiteral("rdbNew"));
    create->setEnabled(!_busy);
    buttons->addWidget(open, 1);
    buttons->addWidget(create, 1);
    column->addLayout(buttons);
    // Dropping the task does not stop it: a QCoro coroutine starts at once and runs on by itself.
    // Nobody waits for its result, so it has to handle its own failures and the panel's
    // disappearance.
    connect(open, &QPushButton::clicked, this, [this] { (void)_import(); });
    connect(create, &QPushButton::clicked, this, [this] { (void)_createNew(); });

    auto* done = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("check"), palette::kBrand, 18),
                                 koOrE("확인", "Done"), _body);
    done->setObjectName(QStringLiteral("rdbDone"));
    done->setEnabled(!_busy);
    connect(done, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, true); });
    column->addWidget(done);
    // A child created under a parent that is already visible stays hidden until it is shown.
    _body->show();
}

QWidget* ResearchDbPanel::_missingCard(const QString& path, QWidget* parent) {
    auto* card = new RdbCard(QColor(0xFF, 0xF3, 0xE0), palette::kOrange600, parent);
    card->setObjectName(QStringLiteral("rdbMissing"));
    // Lets the card be told apart by its file, as the object name is the same for all missing
    // cards.
    card->setProperty("path", path);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->addWidget(iconLabel(QStringLiteral("info"), palette::kOrange800, 20, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->addWidget(textLabel(koOrE("찾을 수 없음 — 옮겼거나 지운 파일", "Not found — moved or deleted"), 14, palette::kOrange800, card, true));
    text->addWidget(textLabel(path, 11, palette::kGrey600, card));
    row->addLayout(text, 1);
    auto* forget = new QToolButton(card);
    forget->setObjectName(QStringLiteral("rdbForget"));
    forget->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette::kGrey600, 18));
    forget->setToolTip(koOrE("목록에서 빼기", "Forget"));
    forget->setAutoRaise(true);
    // The path is captured by value, since the card that holds this button is replaced by the
    // redraw. The scan runs again because dropping an entry can change which files count as
    // attached.
    connect(forget, &QToolButton::clicked, this, [this, path] {
        ResearchDbHub::instance().forgetMissing(path);
        _scanFound();
        _notify();
    });
    row->addWidget(forget, 0, Qt::AlignTop);
    return card;
}

// Builds one row for an open database: icon, label, details, switch and menu. The handlers keep
// the uuid or a copy of the file and no reference into the hub's list, which can change while the
// row exists.
QWidget* ResearchDbPanel::_dbTile(const RdbFile& file, QWidget* parent) {
    const QString kind = file.kind();
    const bool scripture = kind == QLatin1String("scripture");
    auto* card = scripture ? new RdbCard(QColor(0xE0, 0xF2, 0xF1), palette::kTeal600, parent)
                           : new RdbCard(QColor(0xF5, 0xF6, 0xF7), Qt::transparent, parent);
    card->setObjectName(QStringLiteral("rdbRow"));
    card->setProperty("uuid", file.uuid());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 6, 10);
    row->setSpacing(10);
    const QString icon = kind == QLatin1String("docs")         ? QStringLiteral("description")
                         : kind == QLatin1String("chronology") ? QStringLiteral("history")
                         : scripture                           ? QStringLiteral("book")
                                                               : QStringLiteral("travel_explore");
    row->addWidget(iconLabel(icon, scripture ? palette::kTeal600 : palette::kBlue700, 22, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel* label = textLabel(rdbLabel(file), 14, palette::kSheetInk, card, true);
    label->setObjectName(QStringLiteral("rdbRowLabel"));
    capLines(label, 2);
    text->addWidget(label);
    // Kind, version and size go on the first line and the path on the second. A long path wraps
    // further, but capLines() cuts it there.
    QLabel* details = textLabel(_kindLabel(kind) + QStringLiteral(" · ") + koOrE("판", "v") + QLatin1Char(' ') +
                                    QString::number(file.version()) + QStringLiteral(" · ") + _size(file.bytes()) +
                                    QLatin1Char('\n') + file.path,
                                11, palette::kGrey600, card);
    details->setObjectName(QStringLiteral("rdbRowDetails"));
    capLines(details, 2);
    text->addWidget(details);
    row->addLayout(text, 1);

    const QString uuid = file.uuid();
    auto* on = new SettingsSwitch(card);
    on->setObjectName(QStringLiteral("rdbRowSwitch"));
    on->setChecked(!ResearchDbHub::instance().off().contains(uuid));
    connect(on, &QAbstractButton::clicked, this, [this, uuid] {
        auto& hub = ResearchDbHub::instance();
        // Asks the hub at click time: a uuid found in the off list is switched on, any other is
        // switched off.
        hub.setOn(uuid, hub.off().contains(uuid));
        _notify();
    });
    row->addWidget(on, 0, Qt::AlignVCenter);

    auto* more = new QToolButton(card);
    more->setObjectName(QStringLiteral("rdbRowMenu"));
    more->setToolTip(koOrE("더보기", "More"));
    more->setText(QStringLiteral("⋮"));
    more->setAutoRaise(true);
    // Made when asked for, and opened by hand: a button's own menu draws an arrow beside the dots.
    connect(more, &QToolButton::clicked, this, [this, more, file] {
        // The menu deletes itself on closing, so repeated clicks do not pile up menus under the
        // button.
        auto* menu = new QMenu(more);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* rename = menu->addAction(koOrE("이름 바꾸기", "Rename"));
        rename->setData(QStringLiteral("rename"));
        QAction* disconnect = menu->addAction(koOrE("연결 끊기", "Disconnect"));
        disconnect->setData(QStringLiteral("delete"));
        connect(menu, &QMenu::triggered, this, [this, file](QAction* a) {
            // Every action other than "rename" lands in _delete(), so a further menu entry needs a
            // branch of its own here.
            if (a->data().toString() == QLatin1String("rename")) (void)_rename(file);
            else (void)_delete(file);
        });
        // popup() returns at once; the choice arrives later through triggered.
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more, 0, Qt::AlignVCenter);
    return card;
}

// Gives null when there is nothing to offer, and build() then leaves the section out. The filter
// runs again on each build, so a file attached since the last scan drops out without a new scan.
QWidget* ResearchDbPanel::_foundSection(QWidget* parent) {
    QStringList shown;
    for (const QString& path : std::as_const(_found))
        if (!_attachedName(path) && !endsWithCi(path, ".qrvi")) shown << path;
    if (shown.isEmpty()) return nullptr;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("rdbFound"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLabel(koOrE("이 기기에서 찾은 DB — 눌러서 가져오기", "Found on this device — tap to import"), 12,
                                palette::kGrey600, section, true));
    auto* chips = new QWidget(section);
    auto* flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& path : shown) {
        auto* chip = new QToolButton(chips);
        chip->setObjectName(QStringLiteral("rdbFoundChip"));
        chip->setProperty("path", path);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("explore"), palette::kBrand, 16));
        chip->setText(chipName(path));
        chip->setToolTip(path);
        chip->setEnabled(!_busy);
        // A chip uses the same route as the file dialog, with a list of one, so the busy state,
        // the counting and the message are shared.
        connect(chip, &QToolButton::clicked, this, [this, path] { (void)_importPaths({path}); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return section;
}

// Compares file names alone, with case, across the open files, the attached paths and the index
// database. A copy of an open database in another folder therefore counts as attached, although
// _scanFound() compares full paths and keeps it in _found.
bool ResearchDbPanel::_attachedName(const QString& path) const {
    const QString name = fileNameOf(path);
    for (const RdbFile& f : ResearchDbHub::instance().openFiles())
        if (fileNameOf(f.path) == name) return true;
    for (const QString& attached : ResearchDbHub::instance().attached())
        if (fileNameOf(attached) == name) return true;
    if (const std::optional<QString> index = IndexDb::instance().path(); index && fileNameOf(*index) == name) return true;
    return false;
}

// Looks for .qrvr files directly inside the hub folder and the documents folder, without entering
// subfolders. Hub files come first, and each folder is sorted by name.
void ResearchDbPanel::_scanFound() {
    auto& hub = ResearchDbHub::instance();
    // Paths are made absolute before they are compared, so one file given in relative and in
    // absolute form is still recognised as the same.
    QSet<QString> attached;
    for (const QString& p : hub.attached()) attached.insert(QFileInfo(p).absoluteFilePath());
    for (const RdbFile& f : hub.openFiles()) attached.insert(QFileInfo(f.path).absoluteFilePath());
    QStringList folders;
    if (hub.hubFolder()) folders << *hub.hubFolder();
    folders << ShellOpener::documentsFolderOrPlatform();
    QStringList found;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // An empty folder name has to be skipped explicitly, because a QDir made from it stands
        // for the current directory.
        if (folder.isEmpty() || !dir.exists()) continue;
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (!endsWithCi(fi.fileName(), ".qrvr")) continue;
            const QString path = fi.absoluteFilePath();
            // The second test matters when both folders are the same: each file would otherwise be
            // listed twice.
            if (!attached.contains(path) && !found.contains(path)) found << path;
        }
    }
    _found = found;
}

// The file is taken by value because the coroutine goes on after the click handler, and perhaps
// the whole row, is gone.
QCoro::Task<> ResearchDbPanel::_rename(RdbFile file) {
    QPointer<ResearchDbPanel> self(this);
    auto& hub = ResearchDbHub::instance();
    const RdbNames custom = hub.names().value(file.uuid());
    // Each language is prefilled on its own: a custom Korean name can stand next to the file's own
    // English name.
    const QString ko = custom.ko.isEmpty() ? file.nameKo() : custom.ko;
    const QString en = custom.en.isEmpty() ? file.nameEn() : custom.en;
    const std::optional<RdbRenameAnswer> answer = co_await askRdbRename(this, ko, en, file.nameKo(), file.nameEn());
    if (!answer) co_return;
    // Two empty names undo the renaming, since rdbLabel() ignores an empty custom name and falls
    // back to the file's own.
    if (answer->action == QLatin1String("reset")) hub.setCustomName(file, QString(), QString());
    else if (answer->action == QLatin1String("ok")) hub.setCustomName(file, oneLine(answer->ko), oneLine(answer->en));
    else co_return;
    // The hub has the new name even if the panel closed in the meantime; only the redraw depends
    // on the panel.
    if (self) _notify();
}

// Disconnects a database and, where allowed, moves its file to the trash. Everything shown in the
// question is worked out first, because the hub no longer has the entry afterwards.
QCoro::Task<> ResearchDbPanel::_delete(RdbFile file) {
    QPointer<ResearchDbPanel> self(this);
    auto& hub = ResearchDbHub::instance();
    const bool appCopy = hub.isAppCopy(file);
    // Deleting the file is offered only for a database outside the app's own copies whose uuid
    // starts with "user-". For all others the file stays, and the text says so.
    const bool mayDelete = !appCopy && file.uuid().startsWith(QLatin1String("user-"));
    const QString label = rdbLabel(file);
    const QString size = _size(file.bytes());
    QString text;
    if (appCopy) {
        text = koreanUi() ? label + QStringLiteral(" (") + size +
                                QStringLiteral(")\n앱에서만 떼어 냅니다. 파일과 고친 항목은 이 기기에 그대로 남고, 아래 「이 기기에서 찾음」에서 다시 붙일 수 있습니다.")
                          : tF("{0} ({1})\nOnly disconnected; the file and your edits stay on this device. Reconnect it from “Found on this device”.",
                               {label, size});
    } else if (koreanUi()) {
        text = label + QLatin1Char('\n') + file.path +
               QStringLiteral("\n\n앱에서만 떼어 냅니다. 파일은 그 자리에 그대로 있습니다(다시 열면 고친 것도 그대로).") +
               (mayDelete ? QStringLiteral("\n\n직접 만든 DB 라 「파일까지 지우기」도 할 수 있습니다(휴지통으로 옮김).") : QString());
    } else {
        const QString tail = mayDelete ? QStringLiteral("\n\n") + L10nService::instance().tE(QStringLiteral(
                                                                       "You made this DB, so you can also delete the file (moved to the Trash)."))
                                       : QString();
        text = tF("{0}\n{1}\n\nOnly detached from the app; the file stays where it is (edits kept).{2}", {label, file.path, tail});
    }
    const int choice = co_await askRdbDisconnect(this, text, mayDelete);
    // 1 disconnects and 2 also moves the file to the trash; any other answer leaves everything as
    // it was.
    if (choice != 1 && choice != 2) co_return;
    const QString path = file.path;
    // Closed before it moves: the hub must not hold a file that is in the Trash.
    hub.detach(file.uuid());
    std::optional<QString> trashFailed;
    // The permission is tested again, so an answer of 2 without it does no more than disconnect.
    if (choice == 2 && mayDelete) {
        if (QString why; !moveFileToTrash(path, &why)) {
            debugLog("RDB", QStringLiteral("trash %1: %2").arg(path, why));
            // A failed move does not undo the disconnection. The reason goes to the log, the user
            // sees a general message, and the file can come up again under the found ones if it
            // lies in a scanned folder.
            trashFailed = L10nService::instance().tr(QStringLiteral("rdbTrashFailed"));
        }
    }
    if (!self) co_return;
    if (trashFailed) _setMessage(trashFailed);
    _scanFound();
    _notify();
}

// Remembering the folder is a convenience: trouble with the preferences is logged and the import
// goes on. Only a failing file dialog ends it.
QCoro::Task<> ResearchDbPanel::_import() {
    QPointer<ResearchDbPanel> self(this);
    QString start;
    try {
        const std::optional<QString> last = Preferences::instance().getString(kLastDirPref);
        // A remembered folder that was removed since then is ignored, and the start stays empty.
        if (last && !last->isEmpty() && QFileInfo(*last).isDir()) start = *last;
    } catch (const std::exception& e) {
        debugLog("RDB", QStringLiteral("last folder: ") + QString::fromUtf8(e.what()));
    }
    QStringList picked;
    try {
        picked = panelFileDialogs().pickOpenFiles({}, true, start);
    } catch (const std::exception& e) {
        debugLog("RDB", QStringLiteral("open dialog: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The panel may have been closed while the dialog was up, so it is tested before
    // _importPaths() is called on it.
    if (picked.isEmpty() || !self) co_return;
    if (!picked.first().isEmpty()) {
        try {
            // Stores the folder of the first file: "/data/db/a.qrvr" is remembered as "/data/db".
            Preferences::instance().setString(kLastDirPref, QFileInfo(picked.first()).absolutePath());
        } catch (const std::exception& e) {
            debugLog("RDB", QStringLiteral("last folder: ") + QString::fromUtf8(e.what()));
        }
    }
    co_await _importPaths(picked);
}

// Sends each file to the service that fits its extension and counts the results. The loop does not
// need the panel, so closing it midway does not stop the remaining files; only the message and the
// redraw are dropped.
QCoro::Task<> ResearchDbPanel::_importPaths(QStringList paths) {
    QPointer<ResearchDbPanel> self(this);
    _busy = true;
    _message.reset();
    _showBusy();
    // Each path raises exactly one of the three counters. An imported "a.qrvr", an attached
    // "b.qrvl" and a "c.txt" that _looksLikeRdb() turns down end as 1, 1 and 1.
    int imported = 0;
    int lexicon = 0;
    int failed = 0;
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        try {
            if (lower.endsWith(QLatin1String(".qrvl"))) {
                const QString result = co_await LexiconDb::instance().attach(path);
                // attach() reports through its text: an empty one or one starting with "INFO:"
                // counts as success, anything else as a failure.
                if (result.isEmpty() || result.startsWith(QLatin1String("INFO:"))) ++lexicon;
                else ++failed;
            } else if (lower.endsWith(QLatin1String(".qrvr")) || lower.endsWith(QLatin1String(".qrvi")) || _looksLikeRdb(path)) {
                // A breath between files, so the panel shows what it is doing.
                co_await sleepFor(std::chrono::milliseconds(50));
                if (lower.endsWith(QLatin1String(".qrvi"))) {
                    if (IndexDb::instance().importFile(path)) {
                        ++imported;
                        // The study services are reset only after the index import has succeeded,
                        // so they read the index anew; a failed import leaves them as they were.
                        StudyInventoryService::instance().reset();
                        StudyRefLinks::instance().drop();
                        StudyInventoryEdits::instance().reset();
                    } else {
                        ++failed;
                    }
                } else {
                    const std::optional<RdbFile> file = co_await ResearchDbHub::instance().importFile(path);
                    if (file) ++imported;
                    else ++failed;
                }
            } else {
                ++failed;
            }
        } catch (const std::exception& e) {
            // Caught inside the loop, so a file that throws is counted as failed and the next one
            // still gets its turn.
            debugLog("RDB", QStringLiteral("import %1: %2").arg(path, QString::fromUtf8(e.what())));
            ++failed;
        }
    }
    if (!self) co_return;
    // Cleared before the redraw, because build() reads the flag to enable the buttons again.
    _busy = false;
    _setMessage(importSummary(imported, lexicon, failed));
    _scanFound();
    _notify();
}

// Creates a database in four steps: choose a template and fields, choose a place, write the file,
// attach it. Stopping at any of the first two leaves nothing on disk.
QCoro::Task<> ResearchDbPanel::_createNew() {
    QPointer<ResearchDbPanel> self(this);
    QList<RdbFile> candidates;
    QStringList labels;
    for (const RdbFile& f : ResearchDbHub::instance().openFiles())
        if (f.isResearch()) {
            // Both lists grow together, because the dialog uses a label's position as the index of
            // its candidate.
            candidates << f;
            labels << rdbLabel(f);
        }
    if (candidates.isEmpty()) {
        _setMessage(koOrE("본보기로 쓸 리서치 DB(세계사)를 먼저 여세요", "Open a research DB (World History) first to use as the template"));
        // Nothing in the hub has changed, so the panel only redraws itself to show the message and
        // does not report a change.
        build();
        co_return;
    }
    const std::optional<RdbNewChoice> choice = co_await ResearchDbNewDialog::ask(this, candidates, labels);
    // A Korean name is required: with a blank one the request ends here, before a place is asked
    // for.
    if (!self || !choice || choice->fields.nameKo.trimmed().isEmpty()) co_return;
    const RdbNewFields& fields = choice->fields;
    const QString ext = rdbExtOf(fields.ext);
    QString path;
    try {
        path = panelFileDialogs().pickSaveFile(rdbSuggestedFileName(fields), koOrE("새 DB 저장 위치", "Save new DB"),
                                               QFileInfo(choice->templateFile.path).absolutePath());
    } catch (const std::exception& e) {
        debugLog("RDB", QStringLiteral("save dialog: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (path.isEmpty() || !self) co_return;
    // The extension from the form is applied after the dialog has answered, so the final path can
    // differ from the one picked there. That name may already be taken, which the exists outcome
    // below reports.
    path = rdbPathWithExt(path, ext);
    const QString exists = koOrE("같은 이름의 파일이 이미 있습니다", "A file with that name already exists");
    const RdbCreateResult made =
        createResearchDb(choice->templateFile.path, choice->templateFile.uuid(), path, fields, RdbMoment::now());
    if (made.outcome != RdbCreateResult::Outcome::created) {
        _setMessage(made.outcome == RdbCreateResult::Outcome::exists
                        ? exists
                        : (koreanUi() ? QStringLiteral("만들지 못했습니다: ") + made.error : tF("Could not create: {0}", {made.error})));
        build();
        co_return;
    }
    // Writing the file does not attach it; it goes through the same hub import as a file picked by
    // hand.
    const std::optional<RdbFile> attached = co_await ResearchDbHub::instance().importFile(path);
    if (!self) co_return;
    const QString ko = fields.nameKo.trimmed();
    // A blank English name falls back to the Korean one, as the form's label promises, so the
    // message always has a name to show.
    const QString en = fields.nameEn.trimmed().isEmpty() ? ko : fields.nameEn.trimmed();
    // The new file stays on disk even if it could not be attached. The scan that follows can then
    // offer it as a chip.
    if (!attached) _setMessage(koOrE("만들었지만 붙이지 못했습니다", "Created but could not attach"));
    else _setMessage(koreanUi() ? QStringLiteral("새 DB 「") + ko + QStringLiteral("」를 만들어 붙였습니다")
                                : tF("Created and attached \"{0}\"", {en}));
    _scanFound();
    _notify();
}

// Opens the manager over screen and answers true when the hub's generation or the index's revision
// moved while it was open. It answers false without opening if the screen vanished or was hidden
// during the preparation.
QCoro::Task<bool> showResearchDbManager(QWidget* screen) {
    QPointer<QWidget> shown(screen);
    auto& hub = ResearchDbHub::instance();
    try {
        const QString docs = ShellOpener::documentsFolderOrPlatform();
        // A failure here is only logged: the panel still opens and can show what the hub already
        // knows.
        if (!docs.isEmpty()) hub.init(docs);
    } catch (const std::exception& e) {
        debugLog("RDB", QStringLiteral("manager: ") + QString::fromUtf8(e.what()));
    }
    co_await ensureIndexDb();
    if (!shown || !shown->isVisible()) co_return false;
    // Taken after ensureIndexDb(), so a revision changed by the preparation is not mistaken for
    // something the user did.
    const qint64 stamp = stampNow();
    QWidget* surface = SnackBarHost::surfaceFor(shown);
    const int width = surface ? surface->width() : shown->window()->width();
    const int height = surface ? surface->height() : shown->window()->height();
    // No callback is given, so the panel redraws itself after every change.
    auto* panel = new ResearchDbPanel({});
    if (width >= ResearchDbPanel::kDialogFromWidth) {
        // The width is 80% of the surface, held between 560 and 860: 1000 gives 800, while 1200
        // would give 960 and is cut to 860.
        panel->setFixedSize(std::clamp(int(0.8 * width), 560, 860), int(0.88 * height));
        const QVariant closed = co_await ModalOverlay::open(shown, panel);
        Q_UNUSED(closed);
    } else {
        panel->setHandleShown(true);
        panel->setFixedHeight(int(0.85 * height));
        const QVariant closed = co_await BottomSheet::open(shown, panel);
        Q_UNUSED(closed);
    }
    // Compares counters only and does not touch the panel, which may be gone once its overlay or
    // sheet has closed.
    co_return stampNow() != stamp;
}

} // namespace zelvora
