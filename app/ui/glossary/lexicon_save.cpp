/*
 * Saves an external copy of a lexicon file at a path the user picks. The coroutine derives a
 * suggested name, asks for a path, normalises its suffix, then awaits the database's export.
 * Failures of the dialog or the export end as a message over the screen, as long as that screen is
 * still shown.
 */
#include "ui/glossary/lexicon_save.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/glossary/lexicon/lex_text.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {

namespace {

bool endsQrvlText(const QString& s) {
    return s.endsWith(QLatin1String(".qrvl"), Qt::CaseInsensitive);
}

} // namespace

FileDialogPlugin& lexFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QString lexSuggestedName(const LexFile& file, const QString& externalPath) {
    QString name = externalPath.isEmpty() ? LexiconDb::extNameFor(file) : QFileInfo(externalPath).fileName();
    // The 5 is the length of ".qrvl". Only one suffix goes, so "a.qrvl.qrvl" is offered as
    // "a.qrvl".
    if (endsQrvlText(name)) name.chop(5);
    return name;
}

QString lexSavePath(const QString& chosen) {
    QString path = chosen;
    while (path.endsWith(QLatin1String(".qrvl.qrvl"), Qt::CaseInsensitive)) path.chop(5);
    // The loop stops at one suffix in whatever case it was typed: "a.QRVL.qrvl" becomes "a.QRVL"
    // and gets nothing appended, while "a" becomes "a.qrvl".
    if (!endsQrvlText(path)) path += QStringLiteral(".qrvl");
    return path;
}

QCoro::Task<> lexSaveExternal(QWidget* screen, LexFile file) {
    StillShownGuard shown(screen);
    const QString ext = LexiconDb::instance().ext().value(file.uuid);
    const QString name = lexSuggestedName(file, ext);
    // The dialog starts in the folder of the current copy when there is one.
    const QString suggested = ext.isEmpty() ? name : QDir(QFileInfo(ext).absolutePath()).filePath(name);
    QString chosen;
    try {
        chosen = lexFileDialogs().pickSaveFile(suggested, lexMsg(QStringLiteral("lexExSaveTitle")));
    } catch (const std::exception& e) {
        if (shown) SnackBarHost::showError(screen, e);
        co_return;
    }
    if (chosen.isEmpty()) co_return;
    QString result;
    try {
        auto save = LexiconDb::instance().exportTo(file.uuid, lexSavePath(chosen));
        result = co_await std::move(save);
    } catch (const std::exception& e) {
        // A thrown failure takes the same "ERR:" form as a returned one, so the single check below
        // handles both.
        result = QStringLiteral("ERR:") + QString::fromUtf8(e.what());
    }
    // The screen may have gone during the await; the outcome is then dropped without a message.
    if (!shown) co_return;
    if (result.startsWith(QLatin1String("ERR:")))
        SnackBarHost::showMessage(screen, lexMsg(QStringLiteral("lexExSaveFailed"), {result.mid(4)}));
    else
        SnackBarHost::showMessage(screen, result);
}

} // namespace zelvora
