/*
 * Shows, for one role, either the editor page on the database file the hub returns or a
 * placeholder page with a Create button. The constructor and the hub's changed signal both run
 * _rebuild, which asks the hub again and swaps the child widget when the answer differs. _current
 * and _shownPath record what is on display, while the selected language lives in the hub singleton
 * and is reset when the host goes away.
 */
#include "ui/glossary/lexicon_editor_host.h"

#include "ui/glossary/lexicon_editor_lang.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/feedback/timed_snack_bar.h"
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

LexiconEditorHost::LexiconEditorHost(QString role, std::optional<QString> initialGlossary, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), _role(std::move(role)), _initialGlossary(std::move(initialGlossary)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("lexiconEditorHost"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&LexiconDb::instance(), &LexiconDb::changed, this, &LexiconEditorHost::_rebuild);
    // The signal only reports later changes, so the first page has to be built by a direct call.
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
    // deleteLater keeps the old page alive until control returns to the event loop, because
    // changed may arrive while one of its own buttons is still inside a click handler.
    if (_current) {
        _current->deleteLater();
        _current = nullptr;
    }
    // The path must not outlive its page. If file A vanished and came back with its path still
    // stored here, the early return above would match and leave the placeholder up.
    _shownPath.clear();
    if (file) {
        std::optional<QString> initial;
        // A name the file lacks is dropped, so the page gets nullopt. _initialGlossary itself is
        // kept and tried again for each fresh page.
        if (_initialGlossary && file->glossaries.contains(*_initialGlossary)) initial = _initialGlossary;
        _current = new LexiconEditorPage(file->path, initial, _onClose, this);
        _shownPath = file->path;
        _layout->addWidget(_current);
        return;
    }
    // With no file the early return never applies, so each changed signal rebuilds this page and
    // its texts pick up the language selected at that time.
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("lexHostEmpty"));
    auto* v = new QVBoxLayout(empty);
    auto* bar = new QHBoxLayout;
    if (!_onClose) {
        auto* back = new QToolButton(empty);
        back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        back->setAutoRaise(true);
        // The navigator is looked up on click because open() constructs the host, and thus this
        // button, before pushing it.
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
        // Calling an empty std::function would throw; this button exists only when a callback was
        // given.
        connect(close, &QToolButton::clicked, this, [this] { _onClose(); });
        bar->addWidget(close);
    }
    v->addLayout(bar);
    // Stretches of 1 above and 2 below split the spare height: of 300 free pixels, 100 go above
    // the block and 200 below.
    v->addStretch(1);
    const bool translit = _role == QLatin1String("translit");
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    const QString name = localeNativeName(hub.selLang());
    auto* icon = new QLabel(QStringLiteral("한A"), empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { color: #9AA8AE; font-size: 32px; font-weight: bold; }"));
    v->addWidget(icon);
    auto* missing = new QLabel(translit ? lexPairF(QStringLiteral("{0} 음차집이 아직 없습니다"), QStringLiteral("No {0} transliteration DB yet"), {name})
                                        : lexPairF(QStringLiteral("{0} 용어집이 아직 없습니다"), QStringLiteral("No {0} glossary DB yet"), {name}),
                              empty);
    missing->setObjectName(QStringLiteral("lexHostMissing"));
    missing->setAlignment(Qt::AlignCenter);
    missing->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: bold; }"));
    v->addWidget(missing);
    auto* how = new QLabel(lexPairF(QStringLiteral("[만들기] 를 누르면 앱 안에 같은 형태의 {0} DB 가 만들어집니다. 외장에는 만든 뒤 백업(💾)으로 저장합니다."),
                                    QStringLiteral("Press “Create” to make a {0} DB of the same form inside the app. Back it up to an external file later (💾)."),
                                    {name}),
                           empty);
    how->setAlignment(Qt::AlignCenter);
    how->setWordWrap(true);
    how->setStyleSheet(QStringLiteral("QLabel { color: #757575; font-size: 12.5px; }"));
    v->addWidget(how);
    const QString label = ko ? name + QLatin1Char(' ') + (translit ? QStringLiteral("음차집") : QStringLiteral("용어집")) + QStringLiteral(" 만들기")
                             : L10nService::instance().tF(translit ? QStringLiteral("Create {0} transliteration") : QStringLiteral("Create {0} glossary"), {name});
    auto* create = new QPushButton(QStringLiteral("＋ ") + label, empty);
    create->setObjectName(QStringLiteral("lexHostCreate"));
    create->setStyleSheet(QStringLiteral("QPushButton { background: #1F5E52; color: white; padding: 6px 16px; border-radius: 4px; }"));
    // The task is not awaited, so the click returns without a result here. The placeholder gives
    // way to an editor only once the hub emits changed and fileFor finds a file.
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
    // The role is derived from the name: "음차집" gives translit, while "용어집", or an empty name,
    // gives glossary. The same name is also passed on as the initial glossary.
    const QString role = lexiconName.contains(QStringLiteral("음차")) ? QStringLiteral("translit") : QStringLiteral("glossary");
    // The empty callback selects the back arrow, which pops the navigator, instead of the close
    // button.
    auto* host = new LexiconEditorHost(role, lexiconName, {});
    PlainScreenPage::applyPageTheme(host);
    (void)nav->push(host);
}

} // namespace zelvora
