#include "ui/glossary/lexicon_editor_lang.h"

#include "services/glossary/lexicon_db.h"
#include "services/settings/l10n_service.h"
#include "ui/common/timed_snack_bar.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "util/locale_table.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>
#include <algorithm>

namespace zelvora {

LexLangChip::LexLangChip(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("lexLangChip"));
    setToolTip(lexPair(QStringLiteral("용어집 언어 고르기 (기본 = 화면 언어)"), QStringLiteral("Pick the glossary language (default = UI language)")));
    connect(&LexiconDb::instance(), &LexiconDb::changed, this, &LexLangChip::refresh);
    connect(this, &QPushButton::clicked, this, [this] { pickLexLang(this); });
    refresh();
}

void LexLangChip::refresh() {
    LexiconDb& hub = LexiconDb::instance();
    const QString lang = hub.selLang();
    setText(localeFlag(lang) + QLatin1Char(' ') + localeNativeName(lang) + QStringLiteral(" ▾"));
    const QString ink = hub.selIsUi() ? QStringLiteral("#1F5C6B") : QStringLiteral("#B5462E");
    setProperty("lexOwnLang", !hub.selIsUi());
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; padding: 3px 10px;"
                                 " font-weight: bold; }")
                      .arg(ink));
}

LexLangChoice lexLangChoice(const QString& uiLang) {
    LexLangChoice out;
    const LocaleTable& table = kLocaleByCode();
    for (const LexFile& f : LexiconDb::instance().files()) {
        QString code = f.lang;
        for (const LocaleInfo& row : table)
            if (LexiconDb::_sameLang(row.code, f.lang)) {
                code = row.code;
                break;
            }
        out.counts[code] += 1;
    }
    out.rows = table.rows();
    auto group = [&](const LocaleInfo& r) { return r.code == uiLang ? 0 : out.counts.contains(r.code) ? 1 : 2; };
    std::stable_sort(out.rows.begin(), out.rows.end(), [&](const LocaleInfo& a, const LocaleInfo& b) {
        const int ga = group(a), gb = group(b);
        if (ga != gb) return ga < gb;
        return a.englishName < b.englishName;
    });
    return out;
}

void pickLexLang(QWidget* anchor) {
    const QString ui = L10nService::instance().uiLanguage();
    const LexLangChoice choice = lexLangChoice(ui);
    const QString current = LexiconDb::instance().selLang();
    QMenu menu(anchor);
    menu.setObjectName(QStringLiteral("lexLangMenu"));
    auto* panel = new QListWidget(&menu);
    panel->setObjectName(QStringLiteral("lexLangPanel"));
    panel->setFixedSize(340, 420);
    for (const LocaleInfo& r : choice.rows) {
        QString line = localeFlag(r.code) + QLatin1Char(' ') + r.nativeName + QStringLiteral("  ·  ") + r.englishName;
        if (choice.counts.contains(r.code)) line += QStringLiteral("   (") + QString::number(choice.counts.value(r.code)) + QLatin1Char(')');
        auto* item = new QListWidgetItem(line, panel);
        item->setData(Qt::UserRole, r.code);
        if (r.code == current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
    std::optional<QString> picked;
    QObject::connect(panel, &QListWidget::itemClicked, &menu, [&picked, &menu](QListWidgetItem* item) {
        picked = item->data(Qt::UserRole).toString();
        menu.close();
    });
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    menu.setFixedWidth(340);
    menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    if (picked) LexiconDb::instance().setSelLang(*picked);
}

QCoro::Task<> lexCreateExternal(QWidget* from, QStringList roles) {
    QPointer<QWidget> screen(from);
    const QString lang = LexiconDb::instance().selLang();
    std::optional<QString> error;
    for (const QString& role : roles) {
        auto make = LexiconDb::instance().createExternal(lang, role, std::nullopt);
        const QString r = co_await std::move(make);
        if (r.startsWith(QLatin1String("ERR:"))) error = r.mid(4).trimmed();
    }
    if (!screen) co_return;
    const QString name = localeNativeName(lang);
    const QString text = error ? lexPairF(QStringLiteral("만들기 실패: {0}"), QStringLiteral("Create failed: {0}"), {*error})
                               : (L10nService::instance().uiLanguage() == QLatin1String("ko")
                                      ? QStringLiteral("앱 안에 ") + name + QStringLiteral(" DB 를 만들었습니다 — 외장 백업은 💾 단추로")
                                      : L10nService::instance().tF(QStringLiteral("Created the {0} DB in the app — back up with 💾"), {name}));
    screen->setProperty("lexLastMessage", text);
    TimedSnackBar::showIn(screen, text);
}

} // namespace zelvora
