#include "ui/glossary/lexicon_editor_host.h"

#include "services/glossary/lexicon_db.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "ui/glossary/lexicon_editor_page.h"
#include "util/locale_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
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

LexiconEditorHost::LexiconEditorHost(QString role, std::optional<QString> initialGlossary, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), _role(std::move(role)), _initialGlossary(std::move(initialGlossary)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("lexiconEditorHost"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&LexiconDb::instance(), &LexiconDb::changed, this, &LexiconEditorHost::_rebuild);
    _rebuild();
}

LexiconEditorHost::~LexiconEditorHost() {
    LexiconDb::instance().resetSelLang();
}

void LexiconEditorHost::_rebuild() {
    LexiconDb& hub = LexiconDb::instance();
    const std::optional<LexFile> file = hub.fileFor(_role);
    // The same file keeps its page and all its filters; another file gets a fresh page.
    if (file && _current && _shownPath == file->path) return;
    if (_current) {
        _current->deleteLater();
        _current = nullptr;
    }
    _shownPath.clear();
    if (file) {
        std::optional<QString> initial;
        if (_initialGlossary && file->glossaries.contains(*_initialGlossary)) initial = _initialGlossary;
        _current = new LexiconEditorPage(file->path, initial, _onClose, this);
        _shownPath = file->path;
        _layout->addWidget(_current);
        return;
    }
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("lexHostEmpty"));
    auto* v = new QVBoxLayout(empty);
    auto* bar = new QHBoxLayout;
    if (!_onClose) {
        auto* back = new QToolButton(empty);
        back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] {
            if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
        });
        bar->addWidget(back);
    }
    auto* title = new QLabel(_role == QLatin1String("translit") ? lexPair(QStringLiteral("음차집"), QStringLiteral("Transliteration"))
                                                                 : lexPair(QStringLiteral("용어집"), QStringLiteral("Glossary")),
                             empty);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    bar->addWidget(title, 1);
    bar->addWidget(new LexLangChip(empty));
    if (_onClose) {
        auto* close = new QToolButton(empty);
        close->setObjectName(QStringLiteral("lexHostClose"));
        close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { _onClose(); });
        bar->addWidget(close);
    }
    v->addLayout(bar);
    v->addStretch(1);
    auto* create = new QPushButton(lexPairF(QStringLiteral("{0} DB 만들기"), QStringLiteral("Create the {0} DB"),
                                            {localeNativeName(hub.selLang())}),
                                   empty);
    create->setObjectName(QStringLiteral("lexHostCreate"));
    connect(create, &QPushButton::clicked, this, [this] {
        auto task = lexCreateExternal(this, {_role});
        (void)task;
    });
    v->addWidget(create, 0, Qt::AlignCenter);
    v->addStretch(2);
    _current = empty;
    _layout->addWidget(empty);
}

void LexiconEditorHost::open(QWidget* from, const QString& lexiconName) {
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    if (!nav) return;
    const QString role = lexiconName.contains(QStringLiteral("음차")) ? QStringLiteral("translit") : QStringLiteral("glossary");
    auto* host = new LexiconEditorHost(role, lexiconName, {});
    PlainScreenPage::applyPageTheme(host);
    (void)nav->push(host);
}

} // namespace zelvora
