/*
 * Lets the user pick the engine for research card analysis and stores the choice. srPickEngine
 * loads the rules, derives the engine list from them and awaits a modal built by engineContent,
 * with one row per engine. A click on a row closes the modal with that engine's id, while Close
 * hands back an invalid value, and this difference decides whether anything is saved. Engines that
 * are not ready stay listed but disabled, with the reason on their second line.
 */
#include "ui/research/sr_card_engine_dialog.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Korean text is used as given; for other interface languages the English text is the key passed
// to tE().
QString engineText(const QString& ko, const QString& en) {
    return L10nService::instance().uiLanguage() == QLatin1String("ko") ? ko : L10nService::instance().tE(en);
}

// The missing key is tested first, so an engine lacking both key and address reports only the key.
// A ready engine shows its model alone; one named "m1" without a key shows "m1 · no key" and the
// hint on where to add it.
QString secondLine(const RevEngine& e) {
    if (e.ready()) return e.target.model;
    const QString note = e.target.key.isEmpty()
                             ? engineText(QStringLiteral("키 없음 — 설정 › EI 에 제공자·키를 넣어야 고를 수 있습니다"),
                                          QStringLiteral("no key — add the provider and key in Settings › EI"))
                             : engineText(QStringLiteral("주소·모델 없음"), QStringLiteral("no URL/model"));
    return e.target.model + QStringLiteral(" · ") + note;
}

// A flat button that sizes to its two lines: the theme's button rules would squeeze them to one.
class EngineRow : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // Takes the larger value in each dimension: a layout hint of 300 by 48 against a button hint
    // of 80 by 24 gives 300 by 48. Both overrides dereference layout(), so a row needs its layout
    // installed before its size is asked for; engineRow does this early.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return layout()->minimumSize().expandedTo(QPushButton::minimumSizeHint()); }
};

// Builds one row with a filled mark for the current engine and a hollow one for the rest. Colours
// are taken from `host` because the row's own palette does not yet reflect the page: highlight for
// a ready engine, disabled text for one that is not.
QWidget* engineRow(const RevEngine& e, const QString& name, bool current, const QPalette& host, QWidget* box) {
    auto* row = new EngineRow(box);
    row->setObjectName(QStringLiteral("srEngineRow"));
    row->setProperty("engineId", e.id);
    row->setFlat(true);
    row->setEnabled(e.ready());
    row->setCheckable(false);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(10);
    auto* mark = new QLabel(current ? QStringLiteral("◉") : QStringLiteral("○"), row);
    mark->setObjectName(QStringLiteral("srEngineMark"));
    // The row has no themed parent yet: the colours come from the page the dialog opens over.
    const QColor colour = e.ready() ? host.color(QPalette::Active, QPalette::Highlight)
                                    : host.color(QPalette::Disabled, QPalette::WindowText);
    QPalette p = mark->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Disabled, QPalette::WindowText, colour);
    mark->setPalette(p);
    // Inside a button a label draws with the button's text role unless told otherwise.
    mark->setForegroundRole(QPalette::WindowText);
    QFont mf = mark->font();
    mf.setPixelSize(18);
    mark->setFont(mf);
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(name, row);
    title->setObjectName(QStringLiteral("srEngineName"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    auto* model = new QLabel(secondLine(e), row);
    model->setObjectName(QStringLiteral("srEngineModel"));
    model->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(model);
    line->addLayout(texts, 1);
    // Lets mouse events pass through the labels, so pressing the mark or either text line presses
    // the row itself.
    for (QLabel* l : {mark, title, model}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The id is copied into the handler because `e` refers to an element of a list that is gone by
    // the time the user clicks.
    QObject::connect(row, &QPushButton::clicked, box, [box, id = e.id] { ModalOverlay::finishFrom(box, id); });
    return row;
}

QWidget* engineContent(const QList<RevEngine>& engines, const QString& currentId, const QPalette& host) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("srEngineDialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(engineText(QStringLiteral("연구 카드 분석 엔진"), QStringLiteral("Research card engine")), box);
    heading->setObjectName(QStringLiteral("srEngineTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* note = new QLabel(
        engineText(QStringLiteral("이 셀 다시 분석 · 연구 카드 분석 ▾ · 책 가져오기 + 분석에 씁니다. 상세 분석 점검 엔진과 따로 기억합니다."),
                   QStringLiteral("Used by Re-analyze, Card analysis and Add + analyze. Kept separately from the revision check engine.")),
        box);
    note->setObjectName(QStringLiteral("srEngineNote"));
    note->setWordWrap(true);
    // The same width as the list below, so both line up and the wrapped text has a fixed width to
    // compute its height from.
    note->setFixedWidth(520);
    column->addWidget(note);
    auto* list = new QWidget(box);
    list->setObjectName(QStringLiteral("srEngineList"));
    list->setFixedWidth(520);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    for (const RevEngine& e : engines) {
        QString name = e.profile ? e.profile->name(ko) : QString();
        // A missing profile and a blank profile name both fall back to the engine's own name, so a
        // name of only spaces is not shown.
        if (name.trimmed().isEmpty()) name = e.name;
        // If currentId matches no engine in the list, every row gets the hollow mark.
        rows->addWidget(engineRow(e, name, e.id == currentId, host, box));
    }
    column->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(engineText(QStringLiteral("닫기"), QStringLiteral("Close")), box);
    close->setObjectName(QStringLiteral("srEngineClose"));
    buttons->addWidget(close);
    column->addLayout(buttons);
    // An invalid QVariant means no choice, which keeps it distinct from the id string a row
    // returns.
    QObject::connect(close, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    return box;
}

} // namespace

// Yields true only after an id has been stored, including when the current engine is picked again;
// missing rules, a vanished context or a closed dialog yield false and leave the setting alone.
QCoro::Task<bool> srPickEngine(QWidget* context) {
    QPointer<QWidget> from(context);
    const std::optional<RevRules> rules = revisionRules().ensure();
    if (!rules || !from) co_return false;
    // The engine list is a temporary that ends with this statement, so the content must copy
    // whatever it needs later.
    QWidget* content = engineContent(revEngines(rules, true), srCardEngine().first, from->palette());
    const QVariant chosen = co_await ModalOverlay::open(from, content);
    if (!chosen.isValid() || chosen.toString().isEmpty()) co_return false;
    // The context is not needed after the dialog, so a choice is stored even if that widget has
    // since been destroyed.
    srSetCardEngine(chosen.toString());
    co_return true;
}

} // namespace zelvora
