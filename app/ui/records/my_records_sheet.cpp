/*
 * Builds the sheet that lists backup files of the user's records, makes new backups and merges a
 * chosen one back in. The list rows are painted by a delegate, which turns clicks on their painted
 * areas into signals that the sheet connects to sharing and restoring. Both ways to restore, from
 * a row and from the file dialog, meet in one coroutine that inspects the file, asks for
 * confirmation and then merges. The work runs in coroutines that can outlast the sheet, so they
 * test a guard after waiting and before touching widgets again. One function refills the model and
 * picks the visible page, at construction and again after each successful backup.
 */
#include "ui/records/my_records_sheet.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/library/bilingual_text.h"
#include "services/records/my_records.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/wqm_share.h"
#include "util/debug_log.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The style sheets in recButton spell kRecBrand out again as #0B57D0, so a change of this colour
// has to be made there too.
const QColor kRecInk(0x1F, 0x1F, 0x1F);
const QColor kRecMuted(0x5F, 0x63, 0x68);
const QColor kRecBrand(0x0B, 0x57, 0xD0);

// The Korean text in a Korean UI, else the English text with its numbers filled in.
QString recKoOrF(const QString& korean, const char* english, const QVariantList& values) {
    // The Korean text arrives with its numbers already put in by QString::arg at the call, so
    // `values` serves only the English template with its {0} and {1}.
    if (koreanUi()) return korean;
    return L10nService::instance().tF(QString::fromUtf8(english), values);
}

// Prefers the dialog plugin in the registry. The Qt one is built the first time it is needed and,
// being static, lives until the program ends, so the returned reference does not dangle.
FileDialogPlugin& recDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin fallback;
    return fallback;
}

// Line icons, else the library's glyphs, which hold the share and clock drawings.
IconFamily recFamily(const QString& icon) {
    return IconPainter::knows(IconFamily::line, icon) ? IconFamily::line : IconFamily::glyph;
}

// Makes the pill buttons of the sheet and of the confirmation. The radius of 18 is half the
// minimum height of 36, which gives round ends; change the two together. `filled` switches both
// the icon colour and the style, so the icon stays visible on its background.
QPushButton* recButton(QWidget* parent, const QString& text, const QString& icon, bool filled, const char* name) {
    // "&" would mark a shortcut letter and vanish from "Back up & export".
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* b = new QPushButton(IconPainter::icon(recFamily(icon), icon, filled ? Qt::white : kRecBrand, 18), shown, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: #0B57D0; color: white; border: none; border-radius: 18px; padding: 0 16px; }")
                            : QStringLiteral("QPushButton { background: transparent; color: #0B57D0; border: 1px solid #747775; border-radius: 18px; padding: 0 16px; }"));
    return b;
}

// Plain text format keeps Qt from reading markup into what is shown, which matters for the folder
// path: a "<" in it appears as typed.
QLabel* recLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// Shared by the painted row action and the confirmation button, so both carry the same word.
QString restoreLabel() { return koOrE("불러오기", "Restore"); }

// The confirmation of a merge: true for "Restore", false for "Cancel" and for closing it otherwise.
QCoro::Task<bool> confirmMerge(QWidget* from, const MyRecordsSummary& s) {
    // `s` is a reference, which is sound here because it is read only before the co_await, and
    // restore() also holds the summary in its own coroutine frame until this task is done.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("myRecordsConfirm"));
    box->setAutoFillBackground(true);
    box->setMinimumWidth(300);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(recLabel(box, koOrE("불러오기(합치기)", "Restore (merge)"), 18, true, kRecInk, "myRecordsConfirmTitle"));
    const QString first = recKoOrF(QStringLiteral("이 파일의 목록 %1개 · 글 %2편을 지금 기록에 합칩니다.").arg(s.lists).arg(s.docs),
                                   "Merge {0} lists · {1} documents into your records.", {s.lists, s.docs});
    column->addWidget(recLabel(box, first + QLatin1Char('\n') +
                                        koOrE("없는 것만 더하고, 이미 있는 것은 그대로 둡니다.",
                                              "Only missing items are added; nothing is overwritten."),
                               14, false, kRecInk, "myRecordsConfirmText"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
    cancel->setObjectName(QStringLiteral("myRecordsConfirmCancel"));
    cancel->setFlat(true);
    QPushButton* ok = recButton(box, restoreLabel(), QStringLiteral("restore"), true, "myRecordsConfirmRestore");
    // recButton sets an icon whatever it is given, so it is taken off again to leave text alone.
    ok->setIcon({});
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // Each button ends the overlay with a bool, and that value comes back as the result of the
    // co_await below.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(ok, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    QCoro::Task<QVariant> asked = ModalOverlay::open(from, box);
    const QVariant answer = co_await asked;
    // An overlay ended without a value yields an invalid QVariant, which counts as a refusal.
    co_return answer.isValid() && answer.toBool();
}

} // namespace

// Area of the restore action, used for painting and for hit testing alike, so what is drawn and
// what reacts cannot drift apart. In a row from x 0 that is 400 wide, right() is 399, so the area
// starts at 303 and covers x 303 to 390.
QRect MyRecordsRowDelegate::restoreRect(const QRect& row) {
    return QRect(row.right() - 96, row.top() + 10, 88, row.height() - 20);
}

// Measured from the restore area, so it moves along with it. With restore starting at 303 this
// covers x 259 to 294, leaving a gap of 8 pixels between the two.
QRect MyRecordsRowDelegate::shareRect(const QRect& row) {
    return QRect(restoreRect(row).left() - 44, row.top() + 10, 36, row.height() - 20);
}

// Every row gets the same height, which the list relies on through setUniformItemSizes(true).
QSize MyRecordsRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

// Draws icon, file name, date and size line, share icon and restore word by hand; no child widgets
// exist per row. The text column ends 8 pixels before the share area: in a row 400 wide it runs
// from 48 to 251, so 203 pixels. save() and restore() keep font and pen changes from leaking into
// the next row.
void MyRecordsRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0xF1, 0xF3, 0xF4));
    const bool automatic = index.data(MyRecordsSheet::kAutoRole).toBool();
    p->drawPixmap(QRect(r.left() + 12, r.center().y() - 11, 22, 22),
                  IconPainter::pixmap(IconFamily::glyph, automatic ? QStringLiteral("history") : QStringLiteral("description"),
                                      kRecMuted, 22, p->device()->devicePixelRatioF()));
    const int textLeft = r.left() + 48;
    const int textRight = shareRect(r).left() - 8;
    QFont title = option.font;
    title.setPixelSize(15);
    p->setFont(title);
    p->setPen(kRecInk);
    const QRect titleBox(textLeft, r.top() + 8, textRight - textLeft, 22);
    // Eliding in the middle keeps the start and the ending of a long file name readable.
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, titleBox.width()));
    QFont sub = option.font;
    sub.setPixelSize(12);
    p->setFont(sub);
    p->setPen(kRecMuted);
    // This role has to match the one setFiles() stores the date and size text under, or the second
    // line stays blank.
    p->drawText(QRect(textLeft, r.top() + 30, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(Qt::ToolTipRole + 100).toString());
    const QRect share = shareRect(r);
    p->drawPixmap(QRect(share.center().x() - 10, share.center().y() - 10, 20, 20),
                  IconPainter::pixmap(IconFamily::glyph, QStringLiteral("upload_file"), kRecBrand, 20, p->device()->devicePixelRatioF()));
    QFont action = option.font;
    action.setPixelSize(14);
    action.setBold(true);
    p->setFont(action);
    p->setPen(kRecBrand);
    p->drawText(restoreRect(r), Qt::AlignCenter, restoreLabel());
    p->restore();
}

// The row's actions are only painted, so clicks are matched against the same rectangles paint()
// uses. Returning true marks the release as handled; a release elsewhere in the row returns false.
bool MyRecordsRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // The type test must come before the cast, since other kinds of event arrive here too and are
    // not QMouseEvent.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QString path = index.data(MyRecordsSheet::kPathRole).toString();
    const QPoint at = mouse->position().toPoint();
    if (shareRect(option.rect).contains(at)) {
        Q_EMIT shareClicked(path);
        return true;
    }
    if (restoreRect(option.rect).contains(at)) {
        Q_EMIT restoreClicked(path);
        return true;
    }
    return false;
}

// Builds the sheet from top to bottom. setFiles() has to stay the last call, because it uses the
// model and the stacked pages created just before it.
MyRecordsSheet::MyRecordsSheet(QString folder, QList<QFileInfo> files, QWidget* parent)
    : QWidget(parent), _folder(std::move(folder)) {
    setObjectName(QStringLiteral("myRecordsSheet"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setMinimumHeight(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 12);
    column->setSpacing(10);

    auto* grip = new QFrame(this);
    grip->setFixedSize(42, 4);
    grip->setStyleSheet(QStringLiteral("background: #C4C7C5; border-radius: 2px;"));
    column->addWidget(grip, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("save"), kRecInk, 22, devicePixelRatioF()));
    head->addWidget(icon);
    head->addWidget(recLabel(this, koOrE("나의 기록 백업 · 불러오기", "My Records — backup · restore"), 18, true, kRecInk,
                             "myRecordsTitle"),
                    1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("myRecordsClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kRecInk, 22));
    close->setToolTip(koOrE("닫기", "Close"));
    // Closes with an empty result; showMyRecordsBackup() waits for the end of the sheet and does
    // not look at the value.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    head->addWidget(close);
    column->addLayout(head);

    column->addWidget(recLabel(
        this,
        koOrE("정신적 성찰(주제·마인드 맵·스터디·봉사) · 나의 기도와 명상(보석글·책갈피·기도 달력·기도문·명상) · 나의 글 · "
              "메모 · 회의록 · 검색 기록을 파일 하나로 남깁니다. 하루 한 번 자동으로도 남깁니다. 앱을 다시 설치하면 여기서 "
              "불러오면 됩니다(합치기 — 덮어쓰지 않음).",
              "Saves your reflection, prayers & meditation, writings, memos, minutes and search history in one file — "
              "also automatically once a day. After reinstalling, restore here (merge — nothing is overwritten)."),
        13, false, kRecMuted, "myRecordsDescription"));
    column->addWidget(recLabel(this, koOrE("저장 위치", "Folder") + QStringLiteral(": ") + _folder, 12, false, kRecMuted,
                               "myRecordsFolder"));

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("myRecordsButtons"));
    auto* flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QPushButton* now = recButton(buttons, koOrE("지금 백업", "Back up now"), QStringLiteral("settings_backup_restore"), true, "myRecordsBackUpNow");
    QPushButton* exportIt = recButton(buttons, koOrE("백업해서 내보내기(공유·다른 곳에 저장)", "Back up & export"),
                                      QStringLiteral("upload_file"), false, "myRecordsBackUpExport");
    QPushButton* pick = recButton(buttons, koOrE("파일에서 불러오기", "Restore from a file"), QStringLiteral("folder_open"), false,
                                  "myRecordsRestoreFile");
    flow->addWidget(now);
    flow->addWidget(exportIt);
    flow->addWidget(pick);
    column->addWidget(buttons);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Nobody awaits these, so each coroutine has to deal with its own failures.
    connect(now, &QPushButton::clicked, this, [this] { (void)backUpNow(); });
    connect(exportIt, &QPushButton::clicked, this, [this] { (void)backUpAndExport(); });
    connect(pick, &QPushButton::clicked, this, [this] { (void)restoreFromFile(); });

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E3E1;"));
    column->addWidget(line);
    column->addWidget(recLabel(this, koOrE("이 기기의 백업", "Backups on this device"), 14, true, kRecInk, "myRecordsListHeading"));

    // The order of adding fixes the page numbers that setFiles() uses: 0 is the empty notice, 1 is
    // the list.
    _body = new QStackedWidget(this);
    QLabel* empty = recLabel(_body, koOrE("아직 백업이 없습니다", "No backups yet"), 14, false, kRecMuted, "myRecordsEmpty");
    empty->setAlignment(Qt::AlignCenter);
    _body->addWidget(empty);
    _model = new QStandardItemModel(this);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("myRecordsList"));
    _list->setModel(_model);
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // setItemDelegate() does not take ownership, so the list is made the parent to have the
    // delegate deleted with it.
    auto* delegate = new MyRecordsRowDelegate(_list);
    _list->setItemDelegate(delegate);
    connect(delegate, &MyRecordsRowDelegate::shareClicked, this, [this](const QString& path) { (void)wqmSaveOrShareFile(this, path); });
    connect(delegate, &MyRecordsRowDelegate::restoreClicked, this, [this](const QString& path) { (void)restore(path); });
    _body->addWidget(_list);
    column->addWidget(_body, 1);
    setFiles(std::move(files));
}

// Sizes are rounded up to whole KB: 1 byte gives 1KB, 1024 bytes give 1KB, 1025 give 2KB, and an
// empty file gives 0KB.
QString MyRecordsSheet::fmt(const QFileInfo& file) {
    const qint64 kb = (file.size() + 1023) / 1024;
    return file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" \u00B7 ") + QString::number(kb) +
           QStringLiteral("KB");
}

// Replaces the whole list, keeping the order of the files given, and switches between notice and
// list.
void MyRecordsSheet::setFiles(QList<QFileInfo> files) {
    _files = std::move(files);
    _model->clear();
    for (const QFileInfo& f : std::as_const(_files)) {
        const QString path = f.filePath();
        // Takes the name after the last separator of either kind. Without a backslash
        // lastIndexOf() is -1, so mid(0) keeps the whole path and section() then takes the part
        // after the last "/".
        auto* item = new QStandardItem(path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1).section(QLatin1Char('/'), -1));
        item->setData(path, kPathRole);
        // "_auto." in the path marks an automatic backup, which gets the history icon instead of
        // the document one.
        item->setData(path.contains(QLatin1String("_auto.")), kAutoRole);
        item->setData(fmt(f), Qt::ToolTipRole + 100);
        _model->appendRow(item);
    }
    _body->setCurrentIndex(_files.isEmpty() ? 0 : 1);
}

// Failure is reported as an empty path rather than an exception, and both callers stop on it. An
// exception thrown inside the awaited task comes out at the co_await, which is why that stands
// inside the try.
QCoro::Task<QString> MyRecordsSheet::_save() {
    QString path;
    try {
        QCoro::Task<QString> saving = saveMyRecords(false);
        path = co_await saving;
    } catch (const std::exception& e) {
        // Not shown on the sheet: the list simply stays as it was.
        debugLog("REC", QStringLiteral("sheet save failed: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return path;
}

QCoro::Task<> MyRecordsSheet::backUpNow() {
    StillShownGuard shown(this);
    QCoro::Task<QString> saving = _save();
    const QString path = co_await saving;
    // The sheet may have been closed during the save, so the guard is asked before any member is
    // used. The backup itself is kept in that case.
    if (path.isEmpty() || !shown.alive()) co_return;
    setFiles(listMyRecords());
    if (shown.alive())
        SnackBarHost::showMessage(this, koOrE("백업했습니다", "Saved") + QStringLiteral(": ") + QFileInfo(path).fileName());
}

// Saves like backUpNow(), but hands the new file on instead of showing a message. The list is
// refreshed first, so the new backup is already there while the user decides where it goes.
QCoro::Task<> MyRecordsSheet::backUpAndExport() {
    StillShownGuard shown(this);
    QCoro::Task<QString> saving = _save();
    const QString path = co_await saving;
    if (path.isEmpty() || !shown.alive()) co_return;
    setFiles(listMyRecords());
    QCoro::Task<> handing = wqmSaveOrShareFile(this, path);
    co_await handing;
}

QCoro::Task<> MyRecordsSheet::restoreFromFile() {
    StillShownGuard shown(this);
    QStringList picked;
    try {
        picked = recDialogs().pickOpenFiles({}, false);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    // An empty selection ends quietly, without a message. Only the first path is used.
    if (picked.isEmpty() || picked.first().isEmpty() || !shown.alive()) co_return;
    QCoro::Task<> restoring = restore(picked.first());
    co_await restoring;
}

// The path is taken by value because a coroutine keeps its own copy of it across the wait, while
// the reference carried by the row's signal may be gone by then.
QCoro::Task<> MyRecordsSheet::restore(QString path) {
    StillShownGuard shown(this);
    // Inspection comes before the question, both to turn away other files early and to supply the
    // counts shown in the confirmation.
    const std::optional<MyRecordsSummary> summary = inspectMyRecords(path);
    if (!summary) {
        SnackBarHost::showMessage(this, koOrE("나의 기록 백업 파일이 아닙니다", "Not a My Records backup file"));
        co_return;
    }
    QCoro::Task<bool> asking = confirmMerge(this, *summary);
    const bool yes = co_await asking;
    if (!yes || !shown.alive()) co_return;
    try {
        const MyRecordsRestored added = restoreMyRecords(path);
        // By now the merge has been done, whether or not the sheet is still there; only the
        // message depends on it.
        if (shown.alive())
            SnackBarHost::showMessage(
                this, recKoOrF(QStringLiteral("불러왔습니다 — 항목 %1개 · 글 %2편을 더했습니다").arg(added.items).arg(added.docs),
                               "Restored — added {0} items · {1} documents", {added.items, added.docs}));
    } catch (const std::exception& e) {
        if (shown.alive()) SnackBarHost::showError(this, e);
    }
}

// Opens the sheet and finishes when it closes. If the folder cannot be determined, the reason is
// logged and no sheet appears.
QCoro::Task<> showMyRecordsBackup(QWidget* context) {
    // QPointer becomes null when the widget is destroyed, so the test before opening sees whether
    // there is still something to open from.
    QPointer<QWidget> from(context);
    QString folder;
    try {
        folder = recordsDir();
    } catch (const std::exception& e) {
        debugLog("REC", QStringLiteral("sheet not opened: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    QList<QFileInfo> files = listMyRecords();
    if (!from) co_return;
    auto* sheet = new MyRecordsSheet(folder, std::move(files));
    QCoro::Task<QVariant> open = BottomSheet::open(from, sheet);
    co_await open;
}

} // namespace zelvora
