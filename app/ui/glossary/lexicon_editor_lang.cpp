/*
 * Lets the user choose which language's lexicon databases the app works on. The choice itself
 * lives in LexiconDb: the chip only displays it, the panel gets a copy to mark the current row,
 * and pickLexLang writes a new one back once its menu has closed. The panel filters a list that
 * lexLangChoice sorted beforehand, and reports a pick by signal. A coroutine creates databases for
 * the chosen language, role by role, and reports the result over the calling screen if that still
 * exists.
 */
#include "ui/glossary/lexicon_editor_lang.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "ui/theme/chip_style.h"
#include "util/locale_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <QEvent>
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

// Derives text, property and colours from the hub each time and keeps nothing, so it may be called
// at any moment and as often as needed.
void LexLangChip::refresh() {
    LexiconDb& hub = LexiconDb::instance();
    const QString lang = hub.selLang();
    setText(localeFlag(lang) + QLatin1Char(' ') + localeNativeName(lang) + QStringLiteral(" ▾"));
    setProperty("lexOwnLang", !hub.selIsUi());
    // The theme's colours, read from the parent: a style sheet changes the chip's own palette.
    const QPalette& themed = parentWidget() ? parentWidget()->palette() : palette();
    // A selection equal to the UI language takes the theme's highlight colour, another one a fixed
    // accent.
    const QString sheet = chipStyleSheet(themed, hub.selIsUi() ? themed.color(QPalette::Highlight) : QColor(0xB5, 0x46, 0x2E), true);
    // Setting a style sheet can itself raise a palette change, which changeEvent turns into
    // another refresh. The comparison ends that loop.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void LexLangChip::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A new parent counts too, because refresh reads the parent's palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) refresh();
}

// Counts the databases per language and sorts the rows in three groups, by English name within
// each. With uiLang "ko" and one database for "en", ko is group 0, en group 1 and a language with
// neither is group 2.
LexLangChoice lexLangChoice(const QString& uiLang) {
    LexLangChoice out;
    const LocaleTable& table = kLocaleByCode();
    for (const LexFile& f : LexiconDb::instance().files()) {
        // A file is counted under the first table row that matches its language, so differing
        // spellings of one language add up. Without a match its own code is the key.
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

LexLangPanel::LexLangPanel(LexLangChoice choice, QString uiLang, QString current, QWidget* parent)
    : QWidget(parent), _choice(std::move(choice)), _uiLang(std::move(uiLang)), _current(std::move(current)) {
    setObjectName(QStringLiteral("lexLangPanel"));
    setFixedSize(340, 460);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("lexLangSearch"));
    _field->setPlaceholderText(lexPair(QStringLiteral("언어 찾기 (이름·영어·코드)"), QStringLiteral("Find a language (name · English · code)")));
    _field->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    connect(_field, &QLineEdit::textChanged, this, &LexLangPanel::setSearch);
    connect(_field, &QLineEdit::returnPressed, this, &LexLangPanel::submit);
    v->addWidget(_field);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("lexLangList"));
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Q_EMIT picked(item->data(Qt::UserRole).toString()); });
    v->addWidget(_list, 1);
    _none = new QLabel(lexPair(QStringLiteral("맞는 언어가 없습니다"), QStringLiteral("No matching language")), this);
    _none->setObjectName(QStringLiteral("lexLangNone"));
    _none->setAlignment(Qt::AlignCenter);
    _none->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    v->addWidget(_none, 1);
    // Needs _list and _none, so it runs after both are made.
    _refill();
    _field->setFocus();
}

// Query and names pass through the same folding, so "Chinese (Simplified)" becomes
// "chinesesimplified" and "zh-Hant" becomes "zhhant", and spelling variants still meet.
QString LexLangPanel::_norm(const QString& text) {
    QString out;
    for (const QChar c : text.toLower()) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
            c == QChar(0x00B7))
            continue;
        out += c;
    }
    return out;
}

void LexLangPanel::setSearch(const QString& text) {
    _search = text.trimmed();
    _refill();
}

// Names match anywhere, codes only from their start. An empty query lists every row.
QStringList LexLangPanel::listedCodes() const {
    const QString q = _norm(_search);
    QStringList out;
    for (const LocaleInfo& r : _choice.rows)
        if (q.isEmpty() || _norm(r.nativeName).contains(q) || _norm(r.englishName).contains(q) || _norm(r.code).startsWith(q))
            out << r.code;
    return out;
}

void LexLangPanel::submit() {
    const QStringList codes = listedCodes();
    if (codes.size() == 1) Q_EMIT picked(codes.first());
}

void LexLangPanel::_refill() {
    _list->clear();
    // The codes only decide membership; walking _choice.rows keeps the sorted order.
    const QStringList codes = listedCodes();
    const QSet<QString> shown(codes.begin(), codes.end());
    for (const LocaleInfo& r : _choice.rows) {
        if (!shown.contains(r.code)) continue;
        QString flag = localeFlag(r.code);
        if (flag.isEmpty()) flag = QStringLiteral("🌐");
        QString sub = r.englishName;
        if (r.code == _uiLang) sub += QStringLiteral(" · ") + lexPair(QStringLiteral("화면 언어"), QStringLiteral("UI language"));
        QString line = flag + QStringLiteral("  ") + r.nativeName + QStringLiteral("\n      ") + sub;
        if (_choice.counts.contains(r.code))
            line += QStringLiteral("   ") + lexPairF(QStringLiteral("DB {0}"), QStringLiteral("DB {0}"), {_choice.counts.value(r.code)});
        auto* item = new QListWidgetItem(line, _list);
        item->setData(Qt::UserRole, r.code);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        if (LexiconDb::_sameLang(r.code, _current)) {
            item->setBackground(QColor(0xE3F1EE));
            item->setSelected(true);
        }
    }
    _list->setVisible(!codes.isEmpty());
    _none->setVisible(codes.isEmpty());
}

// Blocks in the menu's own event loop until a pick or a dismissal, which is why the handler may
// capture locals by reference.
void pickLexLang(QWidget* anchor) {
    const QString ui = L10nService::instance().uiLanguage();
    QMenu menu(anchor);
    menu.setObjectName(QStringLiteral("lexLangMenu"));
    auto* panel = new LexLangPanel(lexLangChoice(ui), ui, LexiconDb::instance().selLang(), &menu);
    // Stays empty when the menu is dismissed, and the hub is then left alone.
    std::optional<QString> picked;
    QObject::connect(panel, &LexLangPanel::picked, &menu, [&picked, &menu](const QString& code) {
        picked = code;
        menu.close();
    });
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    menu.setFixedWidth(340);
    menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    if (picked) LexiconDb::instance().setSelLang(*picked);
}

// Takes the roles by value because a caller's list could be gone after the first suspension.
QCoro::Task<> lexCreateExternal(QWidget* from, QStringList roles) {
    QPointer<QWidget> screen(from);
    const QString lang = LexiconDb::instance().selLang();
    std::optional<QString> error;
    for (const QString& role : roles) {
        auto make = LexiconDb::instance().createExternal(lang, role, std::nullopt);
        const QString r = co_await std::move(make);
        // A failed role does not stop the others, and the last error is the one reported: "ERR:
        // disk full" leaves "disk full".
        if (r.startsWith(QLatin1String("ERR:"))) error = r.mid(4).trimmed();
    }
    // The databases are made by now; without a screen only the message is dropped.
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
