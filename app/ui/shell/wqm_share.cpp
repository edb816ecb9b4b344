/*
 * Sends files, text and books to the share sheet, saves copies through a file dialog and imports
 * box files. Sharing a book or a list of files ends in wqmShareFiles, which splits the list in two
 * groups and hands them one at a time to shareFilesSafe. Copying and checking files run on worker
 * threads, and the coroutine goes on when they are done. The screen may be deleted during such a
 * wait, so it is held in a QPointer and looked at again before a message is shown. Failures are
 * carried as plain strings in which empty means success, and are reported after the try block.
 */
#include "ui/shell/wqm_share.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/packages/book_package_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/viewable_attachment.h"
#include "ui/shell/share_files.h"
#include "util/debug_log.h"
#include "util/safe_copy.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace zelvora {

namespace {

L10nService& wqmL10n() { return L10nService::instance(); }

// The null test has to come first: a QPointer whose widget was deleted is null, and the guard is
// then not built at all.
bool wqmMounted(const QPointer<QWidget>& context) { return context && StillShownGuard(context).alive(); }

// Looks at the context at the moment of the call, so a message that comes after a long wait is
// dropped, not kept, when the screen has gone.
void wqmSay(const QPointer<QWidget>& context, const QString& message, const TimedSnackBarOptions& options = {}) {
    if (wqmMounted(context)) SnackBarHost::showMessage(context, message, options);
}

// Plain functions: g++ 12 mis-compiles initialiser lists inside a coroutine.
QString wqmShareFailText(const QString& error) { return wqmL10n().tF(QStringLiteral("Share: {0}"), {error}); }
QString wqmUnavailableText(const QString& raw) { return wqmL10n().tF(QStringLiteral("Share unavailable: {0}"), {raw}); }
QList<ShareableFile> wqmOneFile(const ShareableFile& file) { return QList<ShareableFile>{file}; }
QStringList wqmBoxExtensions() { return WqmBoxService::fileEndings(); }
// For the target "/out/report.pdf" and the error "disk full" this gives the translated sentence
// with "report.pdf" in it, followed by " (disk full)".
QString wqmCopyFailText(const QString& target, const QString& error) {
    return wqmL10n().t(QStringLiteral("origCopyFailed"), {{QStringLiteral("name"), QFileInfo(target).fileName()}}) +
           QStringLiteral(" (") + error + QLatin1Char(')');
}

// The debug line and, while the context is shown, the message; nothing without a failure.
void wqmReportShareFailure(const QPointer<QWidget>& context, const QString& debugPrefix, const QString& failure) {
    // Callers run this after their try block whether or not something was thrown, so an empty
    // string has to pass silently.
    if (failure.isEmpty()) return;
    debugLog(debugPrefix + failure);
    wqmSay(context, wqmShareFailText(failure));
}

QString wqmStatusName(ShareStatus status) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when ShareStatus grows.
    switch (status) {
    case ShareStatus::Success: return QStringLiteral("success");
    case ShareStatus::Dismissed: return QStringLiteral("dismissed");
    case ShareStatus::Unavailable: return QStringLiteral("unavailable");
    }
    return QStringLiteral("unknown");
}

// The error as it stands: a StateError's text is already the user's.
QString wqmErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Cuts after the last separator. With slashToo, "C:\docs/a.txt" gives "a.txt"; without it just the
// backslash counts and the result is "docs/a.txt". A path without a separator comes back whole,
// and one that ends in a separator gives an empty string.
QString wqmLastPart(const QString& path, bool slashToo) {
    qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    if (slashToo) cut = std::max(cut, path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

FileDialogPlugin& wqmDialogs() {
    // Looked up on each call, so a plugin registered later replaces the fallback from then on. The
    // fallback is built the first time it is needed and lives until the program ends, which keeps
    // the returned reference valid.
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin fallback;
    return fallback;
}

// Workers start from plain functions: lambdas made inside a coroutine miscompile.
QFuture<QString> wqmCopyOnWorker(const QString& source, const QString& target) {
    // QtConcurrent stores its own copies of both strings, so the caller's may go before the worker
    // runs. The future holds the error text, empty when the copy succeeded.
    return QtConcurrent::run(&copyFileSafely, source, target);
}

// The ending is compared in lower case and without its dot, so "Trip.ZIP" is looked up as "zip".
// The test by name comes first and spares looksLikeBox the files whose ending is already wrong.
bool wqmBoxCandidate(const QString& path) {
    const QString ending = QFileInfo(path).suffix().toLower();
    return WqmBoxService::fileEndings().contains(ending) && WqmBoxService::looksLikeBox(path);
}

QFuture<bool> wqmBoxCheckOnWorker(const QString& path) { return QtConcurrent::run(&wqmBoxCandidate, path); }

// Adds to the entry of the same key or appends a new one, so the list keeps the order of first
// counting. Bookmarks 3 from one box and 2 from the next become one entry of 5. A count of zero
// leaves no entry, which lets an empty summary stand for "nothing came in".
void wqmAddCount(QList<std::pair<QString, int>>& summary, const QString& key, int count) {
    if (count <= 0) return;
    for (auto& entry : summary)
        if (entry.first == key) {
            entry.second += count;
            return;
        }
    summary.append({key, count});
}

// The parameters are taken by value because a coroutine keeps its parameters in its own frame,
// where they last across the await. What shareFilesSafe throws passes through to wqmShareFiles.
QCoro::Task<ShareResult> wqmShareGroup(QPointer<QWidget> context, QList<ShareableFile> group, QString subject) {
    QStringList paths, types;
    // Both lists grow in step because types are matched to paths by position. A file of unknown
    // type adds an empty string; leaving it out would shift the types of the files after it.
    for (const ShareableFile& f : group) {
        paths << f.path;
        types << f.mimeType;
    }
    ShareOptions options;
    options.context = context;
    // Measured for this group just before its sheet opens, so a second sheet follows a context
    // that moved or went away while the first was open.
    options.origin = wqmShareAnchor(context);
    options.subject = subject;
    options.mimeTypes = types;
    QCoro::Task<ShareResult> sharing = shareFilesSafe(paths, options);
    ShareResult result = co_await sharing;
    co_return result;
}

// Returns a row without a parent; the layout it is added to gives it one. `answer` is the value
// the sheet closes with and must be one of the strings that wqmShareChoice compares with.
QWidget* wqmChoiceRow(IconFamily family, const QString& icon, const QString& titleKey, const QString& descKey, const QString& answer) {
    auto* row = new QPushButton();
    row->setObjectName(QStringLiteral("wqmShareChoice_") + answer);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px 16px; }"
                                      "QPushButton:hover { background: #F1F5F6; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(14);
    auto* glyph = new QLabel();
    glyph->setPixmap(IconPainter::pixmap(family, icon, QColor(0x1D6073), 24));
    // Mouse events go through the glyph to the button below, which is what handles the click.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(wqmL10n().tr(titleKey));
    title->setObjectName(QStringLiteral("wqmShareChoiceTitle"));
    title->setStyleSheet(QStringLiteral("color: #1C1C1C; font-size: 15px;"));
    auto* desc = new QLabel(wqmL10n().tr(descKey));
    desc->setStyleSheet(QStringLiteral("color: #5F6B70; font-size: 12px;"));
    // The two texts cover most of the row, so they let the mouse through as the glyph does.
    for (QLabel* l : {title, desc}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(desc);
    layout->addLayout(texts, 1);
    // A push button's own hint knows nothing of the layout inside it.
    row->setMinimumHeight(layout->sizeHint().height());
    // The row is also the context object of the connection, so the captured pointer is not used
    // after the button is gone.
    QObject::connect(row, &QPushButton::clicked, row, [row, answer] { ModalOverlay::finishFrom(row, answer); });
    return row;
}

} // namespace

ShareableFile wqmBoxFile(const QString& path) { return {path, QStringLiteral("application/zip")}; }

// Looks up the lower-cased extension: "C:\x\Plan.PDF" gives the name "Plan.PDF", the key "pdf" and
// "application/pdf". Without a match the file goes out with the type of a box.
ShareableFile wqmBoxFileForShare(const QString& path) {
    static const QMap<QString, QString> types = {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("epub"), QStringLiteral("application/epub+zip")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
    };
    // Just backslashes are cut here. In "/a.b/c" the text after the last dot is then "b/c", which
    // matches no key, so a dot in a folder name does not pass for an extension.
    const QString name = wqmLastPart(path, false);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name whose sole dot comes first, such as ".pdf", counts as having no extension and falls
    // through to the box type.
    if (dot > 0) {
        const auto it = types.constFind(name.mid(dot + 1).toLower());
        if (it != types.constEnd()) return {path, *it};
    }
    return wqmBoxFile(path);
}

// Goes by the path's ending and ignores mimeType, so a picture without an ending is grouped with
// the other files.
bool wqmIsMedia(const ShareableFile& file) {
    static const QStringList media = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".heic",
                                      ".heif", ".bmp", ".mp4", ".mov", ".m4v", ".3gp"};
    // The dot stays in the compared text because the list entries carry it: "/p/Photo.JPG" is
    // looked up as ".jpg".
    const QString lower = file.path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && media.contains(lower.mid(dot));
}

// A QPointer whose widget is gone converts to null, so a share that outlives its screen points at
// the window's centre.
QRectF wqmShareAnchor(QWidget* context) { return context ? wqmOriginOf(context) : wqmDefaultShareOrigin(); }

QRectF wqmOriginOf(QWidget* context) {
    QSizeF screen(390, 844);
    if (context) {
        // A screen that reports an empty size leaves the fallback in place, since there would be
        // no area in which to point.
        if (QScreen* s = context->screen(); s && s->size().width() > 0 && s->size().height() > 0) screen = s->size();
    }
    // No rectangle is given, so shareOrigin starts with the context's own box and falls back to
    // the centre of the screen chosen above.
    return shareOrigin(context, std::nullopt, screen);
}

QCoro::Task<> wqmShareFiles(QWidget* rawContext, QList<ShareableFile> files, QString subject) {
    if (files.isEmpty()) co_return;
    QPointer<QWidget> context(rawContext);
    QList<ShareableFile> media, others;
    for (const ShareableFile& f : files) (wqmIsMedia(f) ? media : others).append(f);
    QList<QList<ShareableFile>> groups;
    // Empty groups are left out; an empty path list would still open a sheet, as wqmShareText
    // relies on.
    if (!media.isEmpty()) groups.append(media);
    if (!others.isEmpty()) groups.append(others);
    for (const QList<ShareableFile>& group : groups) {
        // Starts empty for each group and is filled by the handler alone, so the test after the
        // try block tells whether this group failed.
        QString failure;
        try {
            QCoro::Task<ShareResult> sharing = wqmShareGroup(context, group, subject);
            const ShareResult result = co_await sharing;
            debugLog(QStringLiteral("WQM-SHARE result=%1 raw=%2 files=%3")
                         .arg(wqmStatusName(result.status), result.raw)
                         .arg(group.size()));
            // A finished or dismissed sheet gives the user no message; the debug line above is its
            // trace.
            if (result.status == ShareStatus::Unavailable)
                wqmSay(context, wqmUnavailableText(result.raw));
        } catch (const std::exception& e) {
            failure = wqmErrorText(e);
        }
        if (!failure.isEmpty()) {
            wqmReportShareFailure(context, QStringLiteral("WQM-SHARE files fail: "), failure);
            // Leaving here keeps a failed media group from being followed by a sheet for the other
            // files.
            co_return;
        }
    }
}

QCoro::Task<> wqmShareText(QWidget* rawContext, QString text, QString subject) {
    // The trimmed text is both what is tested and what is sent, so surrounding blank lines do not
    // reach the receiver.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return;
    QPointer<QWidget> context(rawContext);
    ShareOptions options;
    options.context = context;
    options.origin = wqmShareAnchor(context);
    options.subject = subject;
    options.text = trimmed;
    QString failure;
    try {
        // With no paths the text alone is shared and there is no file that could be missing.
        QCoro::Task<ShareResult> sharing = shareFilesSafe(QStringList(), options);
        co_await sharing;
    } catch (const std::exception& e) {
        failure = wqmErrorText(e);
    }
    wqmReportShareFailure(context, QStringLiteral("WQM-SHARE fail: "), failure);
}

// Asks first and copies second, then closes with one message: the failure, `doneMsg` or the chosen
// path. A cancelled dialog ends it without a message.
QCoro::Task<> wqmSaveOrShareFile(QWidget* rawContext, QString path, QString doneMsg) {
    QPointer<QWidget> context(rawContext);
    const QString name = wqmLastPart(path, true);
    QString chosen;
    QString failure;
    try {
        chosen = wqmDialogs().pickSaveFile(name, name);
    } catch (const std::exception& e) {
        failure = wqmErrorText(e);
    }
    // A dialog that threw leaves `chosen` empty too, so the failure has to be tested as well, or
    // the error would pass for a cancel.
    if (failure.isEmpty() && chosen.isEmpty()) co_return;
    if (failure.isEmpty()) {
        // The future is kept in a local because the result is read from it after the await.
        QFuture<QString> copy = wqmCopyOnWorker(path, chosen);
        co_await copy;
        const QString error = copy.result();
        if (!error.isEmpty())
            failure = wqmCopyFailText(chosen, error);
    }
    // Read from left to right: a failure wins, then an empty `doneMsg` gives the chosen path, else
    // `doneMsg` is shown.
    wqmSay(context, !failure.isEmpty() ? failure : doneMsg.isEmpty() ? chosen : doneMsg);
}

// Tries the attached document first. A name that is not viewable, does not resolve or is not a
// regular file leads on to the package export.
QCoro::Task<> wqmShareBook(QWidget* rawContext, qint64 bookId, std::optional<QString> attachedName) {
    QPointer<QWidget> context(rawContext);
    const QString name = viewableAttachmentName(attachedName);
    if (!name.isEmpty()) {
        const QString file = DatabaseWorkspaceService::instance().resolveWorkspaceFile(name);
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            // No try is needed around this route, as wqmShareFiles turns a failed sheet into a
            // message itself. The type stays empty, and the grouping goes by the path.
            QCoro::Task<> sharing = wqmShareFiles(context, wqmOneFile(ShareableFile{file, QString()}));
            co_await sharing;
            co_return;
        }
    }
    QString failure;
    try {
        QCoro::Task<QString> exporting = BookPackageService::instance().exportBook(bookId);
        const QString package = co_await exporting;
        // The export was awaited, so the screen may have closed by now; the package then stays
        // unshared and no sheet opens over another screen.
        if (!wqmMounted(context)) co_return;
        const ShareableFile boxed = wqmBoxFileForShare(package);
        QCoro::Task<> sharing = wqmShareFiles(context, wqmOneFile(boxed), wqmLastPart(package, false));
        co_await sharing;
    } catch (const std::exception& e) {
        // What arrives here comes from the export: a failed sheet was already reported inside
        // wqmShareFiles, so the user does not get two messages.
        failure = wqmErrorText(e);
    }
    wqmReportShareFailure(context, QStringLiteral("WQM-SHARE book fail: "), failure);
}

// Bookmarks 3 and events 1 with 2 rejected files give the two labels with their numbers, joined by
// a middle dot, then the "not a box" label and 2 in brackets.
QString wqmImportSummaryText(const QList<std::pair<QString, int>>& summary, int rejected) {
    const QString notABox = wqmL10n().tr(QStringLiteral("wqmNotAPackage"));
    // With nothing counted the bare label is the whole answer, whatever `rejected` is.
    if (summary.isEmpty()) return notABox;
    QStringList parts;
    for (const auto& [key, count] : summary) parts << wqmL10n().tr(key) + QLatin1Char(' ') + QString::number(count);
    QString text = parts.join(QStringLiteral(" \u00B7 "));
    if (rejected > 0) text += QStringLiteral("  (") + notABox + QLatin1Char(' ') + QString::number(rejected) + QLatin1Char(')');
    return text;
}

QCoro::Task<> wqmImportBox(QWidget* rawContext, std::function<void()> reload) {
    QPointer<QWidget> context(rawContext);
    // Not caught: a dialog that cannot open is the caller's to report.
    const QStringList picked = wqmDialogs().pickOpenFiles(wqmBoxExtensions(), true);
    QStringList paths;
    for (const QString& p : picked)
        if (!p.isEmpty()) paths << p;
    // A cancelled dialog gives no paths. The context is looked at again because it may have gone
    // while the dialog was open.
    if (paths.isEmpty() || !wqmMounted(context)) co_return;

    QList<std::pair<QString, int>> summary;
    int total = 0;
    int rejected = 0;
    // One file is finished before the next begins. The loop does not ask for the context, so
    // leaving the screen does not stop the remaining imports.
    for (const QString& path : paths) {
        QFuture<bool> check = wqmBoxCheckOnWorker(path);
        co_await check;
        if (!check.result()) {
            ++rejected;
            continue;
        }
        QString failure;
        try {
            QCoro::Task<WqmBoxCounts> importing = WqmBoxService::instance().import(path);
            const WqmBoxCounts counts = co_await importing;
            // `present` is not part of the total: a box whose content is here already gets a
            // message but causes no reload.
            total += counts.bm + counts.hl + counts.ct + counts.ev + counts.tk + counts.doc;
            // The order of these calls sets the order of the summary line. They run after the
            // import has returned, so a box that throws adds nothing to it.
            wqmAddCount(summary, QStringLiteral("wqmBookmarks"), counts.bm);
            wqmAddCount(summary, QStringLiteral("wqmHighlights"), counts.hl);
            wqmAddCount(summary, QStringLiteral("wqmFriends"), counts.ct);
            wqmAddCount(summary, QStringLiteral("wqmEvent"), counts.ev);
            wqmAddCount(summary, QStringLiteral("wqmAgenda"), counts.tk);
            wqmAddCount(summary, QStringLiteral("wqmDocsFolder"), counts.doc);
            // A box of what is here already is still a box: say so rather than "not a box".
            wqmAddCount(summary, QStringLiteral("wqmAlreadyThere"), counts.present);
        } catch (const std::exception& e) {
            failure = wqmErrorText(e);
        }
        if (!failure.isEmpty()) {
            debugLog(QStringLiteral("WQM-IMPORT box fail: ") + failure);
            // A box that fails during its import is counted with the files that were no box; the
            // debug line tells them apart.
            ++rejected;
        }
    }
    // Without the screen there is neither a message nor a reload, but what was imported stays.
    if (!wqmMounted(context)) co_return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(5);
    wqmSay(context, wqmImportSummaryText(summary, rejected), options);
    if (total > 0 && reload) reload();
}

QToolButton* wqmImportBoxButton(QWidget* context, std::function<void()> reload) {
    auto* button = new QToolButton(context);
    button->setObjectName(QStringLiteral("wqmImportBoxButton"));
    button->setAutoRaise(true);
    button->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), QColor(0xE07A1F), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(wqmL10n().tr(QStringLiteral("wqmImportBox")));
    QPointer<QWidget> guarded(context);
    QObject::connect(button, &QToolButton::clicked, button, [guarded, reload] {
        // The returned task is dropped on purpose of the slot's form: a QCoro task starts at once
        // and runs on without its handle.
        if (guarded) wqmImportBox(guarded, reload);
    });
    return button;
}

// The callbacks are taken by value so that they live in this coroutine's frame. A lambda that is
// itself a coroutine reads its captures from the closure, which has to last until the awaited task
// ends.
QCoro::Task<> wqmShareChoice(QWidget* context, std::function<QCoro::Task<>()> box, std::function<QCoro::Task<>()> raw) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("wqmShareChoiceSheet"));
    // A plain QWidget paints a style sheet background just with this attribute; the id selector
    // below keeps the rounded white box off the child widgets.
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#wqmShareChoiceSheet { background: white; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(wqmChoiceRow(IconFamily::glyph, QStringLiteral("upload_file"), QStringLiteral("wqmShareRaw"), QStringLiteral("wqmShareRawDesc"),
                                   QStringLiteral("raw")));
    layout->addWidget(wqmChoiceRow(IconFamily::line, QStringLiteral("inbox"), QStringLiteral("wqmShareBox"),
                                   QStringLiteral("wqmShareBoxDesc"), QStringLiteral("box")));
    QCoro::Task<QVariant> sheet = BottomSheet::open(context, content);
    const QVariant answer = co_await sheet;
    // A sheet closed without a choice gives neither text, an invalid QVariant for example turning
    // into an empty string, and then no callback runs.
    const QString chosen = answer.toString();
    if (chosen == QLatin1String("raw") && raw) {
        QCoro::Task<> running = raw();
        co_await running;
    } else if (chosen == QLatin1String("box") && box) {
        QCoro::Task<> running = box();
        co_await running;
    }
}

} // namespace zelvora
