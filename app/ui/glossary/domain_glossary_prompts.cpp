#include "ui/glossary/domain_glossary_prompts.h"

#include "services/settings/l10n_service.h"
#include "ui/common/text/composing_highlight_controller.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"
#include "util/locale_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

L10nService& dpL10n() { return L10nService::instance(); }

QWidget* dpFrame(const QString& objectName, const QString& title, QVBoxLayout*& column) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setMinimumWidth(340);
    column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("domainPromptTitle"));
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return content;
}

QPushButton* dpCloseButton(QWidget* content, const QString& objectName, const QString& key) {
    auto* b = new QPushButton(dpL10n().tr(key), content);
    b->setObjectName(objectName);
    QObject::connect(b, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, QVariant()); });
    return b;
}

} // namespace

QCoro::Task<std::optional<QString>> DomainGlossaryPrompts::askName(QWidget* from, QString title, QString initial) {
    QVBoxLayout* column = nullptr;
    QWidget* content = dpFrame(QStringLiteral("domainNamePrompt"), title, column);
    auto* field = new QLineEdit(content);
    (new ComposingHighlightController(field))->attach(field);
    field->setObjectName(QStringLiteral("domainNameField"));
    field->setPlaceholderText(dpL10n().tr(QStringLiteral("domainNameHint")));
    field->setText(initial);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(dpCloseButton(content, QStringLiteral("domainNameCancel"), QStringLiteral("commonCancel")));
    auto* ok = new QPushButton(dpL10n().tr(QStringLiteral("commonOk")), content);
    ok->setObjectName(QStringLiteral("domainNameOk"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; }")
                          .arg(palette::kBrand.name()));
    row->addWidget(ok);
    column->addLayout(row);
    const auto accept = [content, field] { ModalOverlay::finishFrom(content, field->text()); };
    QObject::connect(ok, &QPushButton::clicked, content, accept);
    QObject::connect(field, &QLineEdit::returnPressed, content, accept);
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    const QVariant answer = co_await ModalOverlay::open(from, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> DomainGlossaryPrompts::choose(QWidget* from, QString title,
                                                                  QList<DomainChoice> choices) {
    QVBoxLayout* column = nullptr;
    QWidget* content = dpFrame(QStringLiteral("domainChoice"), title, column);
    for (const DomainChoice& c : choices) {
        auto* b = new QPushButton(content);
        b->setObjectName(QStringLiteral("domainChoiceRow"));
        b->setProperty("value", c.value);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        auto* inner = new QVBoxLayout(b);
        inner->setContentsMargins(8, 6, 8, 6);
        auto* t = new QLabel(c.title, b);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        inner->addWidget(t);
        if (!c.subtitle.isEmpty()) {
            auto* s = new QLabel(c.subtitle, b);
            s->setStyleSheet(QStringLiteral("color: #777;"));
            s->setWordWrap(true);
            inner->addWidget(s);
        }
        b->setMinimumHeight(c.subtitle.isEmpty() ? 36 : 54);
        const QString value = c.value;
        QObject::connect(b, &QPushButton::clicked, content, [content, value] { ModalOverlay::finishFrom(content, value); });
        column->addWidget(b);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(dpCloseButton(content, QStringLiteral("domainChoiceCancel"), QStringLiteral("commonCancel")));
    column->addLayout(row);
    const QVariant answer = co_await ModalOverlay::open(from, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

QStringList DomainGlossaryPrompts::matchingLanguages(const QString& search) {
    const QString q = search.trimmed().toLower();
    QStringList out;
    for (const LocaleInfo& info : kLocaleByCode()) {
        if (q.isEmpty() || info.nativeName.toLower().contains(q) || info.englishName.toLower().contains(q) ||
            info.code.toLower().contains(q))
            out << info.code;
    }
    return out;
}

QCoro::Task<std::optional<QString>> DomainGlossaryPrompts::pickTargetLanguage(QWidget* from, QString title,
                                                                              QString current) {
    QVBoxLayout* column = nullptr;
    QWidget* content = dpFrame(QStringLiteral("domainLangMove"), QStringLiteral("⇄  ") + title, column);
    auto* search = new QLineEdit(content);
    search->setObjectName(QStringLiteral("domainLangSearch"));
    search->setPlaceholderText(dpL10n().tr(QStringLiteral("dgLangSearch")));
    column->addWidget(search);
    auto* scroll = new QScrollArea(content);
    scroll->setFixedSize(380, 440);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    const auto fill = [content, scroll, current](const QString& text) {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QStringList codes = matchingLanguages(text);
        if (codes.isEmpty()) {
            auto* none = new QLabel(dpL10n().tr(QStringLiteral("dgNoLangMatch")), list);
            none->setObjectName(QStringLiteral("domainLangNone"));
            none->setAlignment(Qt::AlignCenter);
            rows->addWidget(none);
        }
        for (const QString& code : codes) {
            const QString native = localeNativeName(code);
            const QString english = localeEnglishName(code);
            const QString sub = english == native ? code : english + QStringLiteral(" · ") + code;
            const bool here = code == current;
            auto* b = new QPushButton((here ? QStringLiteral("✓ ") : QString()) + native + QLatin1Char('\n') + sub, list);
            b->setObjectName(QStringLiteral("domainLangRow"));
            b->setProperty("code", code);
            b->setFlat(true);
            b->setStyleSheet(here ? QStringLiteral("text-align: left; padding: 6px; background: #E8F5E9; color: #2E7D32;")
                                  : QStringLiteral("text-align: left; padding: 6px;"));
            QObject::connect(b, &QPushButton::clicked, content, [content, code] { ModalOverlay::finishFrom(content, code); });
            rows->addWidget(b);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
    };
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, content, fill);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(dpCloseButton(content, QStringLiteral("domainLangClose"), QStringLiteral("commonClose")));
    column->addLayout(row);
    QTimer::singleShot(0, search, [search] { search->setFocus(); });
    const QVariant answer = co_await ModalOverlay::open(from, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zelvora
