/*
 * Builds the form for one engine profile and turns what is typed back into JSON. The constructor
 * fills the widgets from _source, which holds the engine's own profile or a generated starting
 * one; profile() then lays the widget values over a copy of _source, so members without a widget
 * survive. open() shows the form in a modal overlay: Save closes it with the dumped JSON, Cancel
 * with an invalid QVariant, and a refused URL or key keeps it open with a message. Widgets are
 * found by name, so the names in the constructor and in profile() have to match.
 */
#include "ui/settings/rev_engine_profile_editor.h"

#include "platform/credential_store.h"
#include "services/ai/provider_endpoint.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"
#include "util/json_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

bool pedKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// The Korean text is used as it stands; for other UI languages the English text goes through tE(),
// so it doubles as the lookup text there.
QString pedKoOrEn(const QString& ko, const QString& en) {
    return pedKorean() ? ko : L10nService::instance().tE(en);
}

// An absent member gives an empty string, so the form shows an empty field for it.
QString pedText(const Json& profile, const char* key) {
    const Json* v = JsonText::member(profile, key);
    return v ? JsonText::of(*v) : QString();
}

std::optional<double> pedNumber(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Cut toward zero; null when empty or not a number.
Json pedInt(const QString& text) {
    // The bound lies just below 2^53, so the double still holds whole numbers exactly and the cast
    // to qint64 cannot overflow. "12.7" gives 12, "-3.9" gives -3, and "abc" or "1e16" gives null.
    const std::optional<double> d = pedNumber(text);
    if (!d || std::fabs(*d) > 9.0e15) return Json();
    return static_cast<qint64>(std::trunc(*d));
}

Json pedDouble(const QString& text) {
    const std::optional<double> d = pedNumber(text);
    return d ? Json(*d) : Json();
}

} // namespace

// The engine's key is not copied: "key_from" is "custom" and the constructor fills the key field
// from users' own profiles only, so the user has to enter one. "max_tokens_cap" and "effort" are
// left out and show as empty fields.
Json RevEngineProfileEditor::startingProfile(const RevEngine& e) {
    Json p = Json::object();
    p["name"] = Json{{"ko", JsonText::str(e.name)}, {"en", JsonText::str(e.name)}};
    p["provider"] = JsonText::str(revProviderOf(e.target.url));
    p["url"] = JsonText::str(e.target.url);
    p["format"] = e.target.anthropic ? "anthropic" : "openai";
    p["model"] = JsonText::str(e.target.model);
    p["key_from"] = "custom";
    p["max_tokens_field"] = "max_tokens";
    p["max_tokens"] = 16000;
    p["omit"] = Json::array();
    p["cache"] = e.target.anthropic ? "cache_control" : "none";
    p["json_mode"] = false;
    p["concurrency"] = 3;
    p["timeout_sec"] = 300;
    // Null marks an unknown price, as pedDouble() does for an empty price field; 0 would mean
    // free.
    p["price"] = Json{{"input", nullptr}, {"output", nullptr}, {"cache_read", nullptr}, {"cache_write", nullptr}};
    return p;
}

RevEngineProfileEditor::RevEngineProfileEditor(const RevEngine& engine, bool edit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("revProfileEditor"));
    // Kept for the life of the editor, because profile() starts from it again at each call.
    _source = engine.profile ? engine.profile->data : startingProfile(engine);
    const bool keepId = edit && engine.profile;
    // The old id is kept only when an existing profile is edited. A duplicate gets a new one from
    // the millisecond clock, such as "user-1700000000000", so that it is stored beside its source
    // and has its own credential entry.
    _id = keepId ? engine.profile->id() : QStringLiteral("user-") + QString::number(QDateTime::currentMSecsSinceEpoch());

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(edit ? pedKoOrEn(QStringLiteral("엔진 프로필 편집"), QStringLiteral("Edit engine profile"))
                                  : pedKoOrEn(QStringLiteral("복제해서 커스텀"), QStringLiteral("Duplicate as custom")),
                             this);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    _form = new QFormLayout(inner);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);

    const QString shownName = engine.profile ? engine.profile->name(pedKorean()) : engine.name;
    _addField(QStringLiteral("name"), pedKoOrEn(QStringLiteral("이름"), QStringLiteral("Name")),
              edit ? shownName : shownName + u' ' + pedKoOrEn(QStringLiteral("복제"), QStringLiteral("copy")));
    _addField(QStringLiteral("model"), pedKoOrEn(QStringLiteral("모델"), QStringLiteral("Model")), pedText(_source, "model"),
              QStringLiteral("qwen-max …"));
    _addField(QStringLiteral("url"), pedKoOrEn(QStringLiteral("주소"), QStringLiteral("URL")), pedText(_source, "url"));
    _addChoice(QStringLiteral("format"), pedKoOrEn(QStringLiteral("형식"), QStringLiteral("Format")),
               {QStringLiteral("anthropic"), QStringLiteral("openai")}, JsonText::field(_source, "format", QStringLiteral("openai")));
    QComboBox* keyFrom = _addChoice(
        QStringLiteral("key_from"), pedKoOrEn(QStringLiteral("키 가져오기"), QStringLiteral("Key from")),
        {QStringLiteral("anthropic_key"), QStringLiteral("deepseek_key"), QStringLiteral("openai_key"), QStringLiteral("qwen_key"),
         QStringLiteral("custom")},
        JsonText::field(_source, "key_from", QStringLiteral("custom")));
    // The source's own key: its credential entry, else what an older version kept in the profile.
    QString key;
    // This holds for a duplicate too: copying one of the user's own profiles carries its key into
    // the form, and saving stores it under the new id. Other engines start with an empty key
    // field.
    if (engine.profile && engine.profile->user) {
        const CredentialResult r = CredentialStore::instance().read(RevisionRulesStore::profileKeyName(engine.profile->id()));
        key = r.hasValue() ? r.value : pedText(_source, "key");
    }
    QLineEdit* keyField = _addField(QStringLiteral("key"), pedKoOrEn(QStringLiteral("키(이 프로필 전용)"), QStringLiteral("Key (this profile)")),
                                    key.trimmed());
    keyField->setEchoMode(QLineEdit::Password);
    keyField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _keyRow = keyField;
    _addField(QStringLiteral("max_tokens_field"), pedKoOrEn(QStringLiteral("출력 한도 이름"), QStringLiteral("Max-tokens field")),
              pedText(_source, "max_tokens_field"), QStringLiteral("max_tokens / max_completion_tokens"));
    _addField(QStringLiteral("max_tokens"), pedKoOrEn(QStringLiteral("출력 한도"), QStringLiteral("Max tokens")),
              pedText(_source, "max_tokens"));
    _addField(QStringLiteral("max_tokens_cap"), pedKoOrEn(QStringLiteral("한도 상한"), QStringLiteral("Max cap")),
              pedText(_source, "max_tokens_cap"));
    _addField(QStringLiteral("effort"), QStringLiteral("effort"), pedText(_source, "effort"), QStringLiteral("high"));
    // Shown as one comma-separated text, ["temperature", "top_p"] becoming "temperature, top_p";
    // profile() splits it again at the commas.
    QStringList omit;
    if (const Json* o = JsonText::member(_source, "omit"); o && o->is_array())
        for (const Json& e : *o) omit << JsonText::of(e);
    _addField(QStringLiteral("omit"), pedKoOrEn(QStringLiteral("뺄 매개변수(쉼표)"), QStringLiteral("Omit params (comma)")),
              omit.join(QStringLiteral(", ")), QStringLiteral("temperature, top_p"));
    _addChoice(QStringLiteral("cache"), pedKoOrEn(QStringLiteral("캐시"), QStringLiteral("Cache")),
               {QStringLiteral("cache_control"), QStringLiteral("auto"), QStringLiteral("none")},
               JsonText::field(_source, "cache", QStringLiteral("none")));
    _json = new QCheckBox(inner);
    _json->setObjectName(QStringLiteral("json_mode"));
    const Json* jm = JsonText::member(_source, "json_mode");
    // The type is checked before get<bool>(), which throws on a value that is not a boolean; such
    // a value counts as off.
    _json->setChecked(jm && jm->is_boolean() && jm->get<bool>());
    _form->addRow(pedKoOrEn(QStringLiteral("JSON 모드"), QStringLiteral("JSON mode")), _json);
    _addField(QStringLiteral("concurrency"), pedKoOrEn(QStringLiteral("동시 수"), QStringLiteral("Concurrency")),
              pedText(_source, "concurrency"));
    _addField(QStringLiteral("timeout_sec"), pedKoOrEn(QStringLiteral("시간 제한(초)"), QStringLiteral("Timeout (s)")),
              pedText(_source, "timeout_sec"));
    const Json price = JsonText::member(_source, "price") ? _source["price"] : Json::object();
    _addField(QStringLiteral("price.input"), pedKoOrEn(QStringLiteral("가격 입력(100만)"), QStringLiteral("Price in (1M)")),
              pedText(price, "input"));
    _addField(QStringLiteral("price.output"), pedKoOrEn(QStringLiteral("가격 출력"), QStringLiteral("Price out")),
              pedText(price, "output"));
    _addField(QStringLiteral("price.cache_read"), pedKoOrEn(QStringLiteral("캐시 읽기"), QStringLiteral("Cache read")),
              pedText(price, "cache_read"));
    _addField(QStringLiteral("price.cache_write"), pedKoOrEn(QStringLiteral("캐시 쓰기"), QStringLiteral("Cache write")),
              pedText(price, "cache_write"));
    _addField(QStringLiteral("note"), pedKoOrEn(QStringLiteral("메모"), QStringLiteral("Note")), pedText(_source, "note"));

    // Asks _choiceValue() and not the combo's text, so a stored "key_from" outside the options
    // hides the key row although the combo shows its first option. The form's label is a widget of
    // its own and has to be hidden along with the field.
    const auto showKey = [this, keyFrom] {
        const bool custom = _choiceValue(QStringLiteral("key_from")) == QLatin1String("custom");
        _keyRow->setVisible(custom);
        if (QWidget* label = _form->labelForField(_keyRow)) label->setVisible(custom);
        (void)keyFrom;
    };
    // _addChoice() connected its own handler to this signal earlier, and slots run in connection
    // order. The kept unlisted value is therefore gone before showKey() reads the choice. The
    // signal reports user picks alone, so the first state needs the direct call below.
    connect(keyFrom, qOverload<int>(&QComboBox::activated), this, showKey);
    showKey();

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("revProfileError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    _error->hide();
    col->addWidget(_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(pedKoOrEn(QStringLiteral("취소"), QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("revProfileCancel"));
    cancel->setFlat(true);
    auto* save = new QPushButton(pedKoOrEn(QStringLiteral("저장"), QStringLiteral("Save")), this);
    save->setObjectName(QStringLiteral("revProfileSave"));
    save->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                            .arg(palette::hex(palette::kBrand)));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    // The invalid QVariant is what open() takes as cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    // profile() is the check as well as the result: when it gives none, it has already shown the
    // error and the overlay stays open for correction. The JSON travels as text because the
    // overlay's answer is a QVariant; open() parses it again.
    connect(save, &QPushButton::clicked, this, [this] {
        if (const std::optional<Json> p = profile())
            ModalOverlay::finishFrom(this, JsonText::dump(*p));
    });
    setMinimumWidth(420);
}

// The name serves as object name and as key in _fields, where a dotted name such as "price.input"
// is just a flat key. addRow() puts the field under the form's widget, which then owns it.
QLineEdit* RevEngineProfileEditor::_addField(const QString& name, const QString& label, const QString& text,
                                             const QString& hint) {
    auto* f = new QLineEdit(text);
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    _fields.insert(name, f);
    _form->addRow(label, f);
    return f;
}

QComboBox* RevEngineProfileEditor::_addChoice(const QString& name, const QString& label, const QStringList& options,
                                              const QString& stored) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(options);
    const int at = int(options.indexOf(stored));
    // A combo has to show something, so an unknown value falls back to the first option on screen
    // while _unlisted keeps the real one. With a stored cache value "x", the combo shows
    // "cache_control", yet _choiceValue() still answers "x".
    c->setCurrentIndex(std::max(0, at));
    if (at < 0) _unlisted.insert(name, stored);
    // activated also fires when the user picks the row already shown, so confirming the first
    // option replaces the unlisted value as well.
    connect(c, qOverload<int>(&QComboBox::activated), this, [this, name] { _unlisted.remove(name); });
    _choices.insert(name, c);
    _form->addRow(label, c);
    return c;
}

QComboBox* RevEngineProfileEditor::choice(const QString& name) const {
    return _choices.value(name);
}

// The unlisted value goes before the combo's text, otherwise opening and saving a profile would
// silently change it to the first option.
QString RevEngineProfileEditor::_choiceValue(const QString& name) const {
    if (_unlisted.contains(name)) return _unlisted.value(name);
    const QComboBox* c = _choices.value(name);
    return c ? c->currentText() : QString();
}

std::optional<Json> RevEngineProfileEditor::profile() {
    // The lookup result is used without a null check, so a name read here must have been added
    // with _addField() in the constructor.
    const auto text = [this](const char* name) { return _fields.value(QString::fromLatin1(name))->text().trimmed(); };
    const QString url = text("url");
    const QString keyFrom = _choiceValue(QStringLiteral("key_from"));
    // With a "key_from" other than "custom", the hidden key field is ignored and an empty key is
    // saved, even if text is still in it.
    const QString key = keyFrom == QLatin1String("custom") ? text("key") : QString();
    // A profile's own key goes nowhere but an https endpoint (plain http to this computer only).
    if (!url.isEmpty() && !isAllowedProviderEndpoint(url)) {
        _error->setText(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
        _error->show();
        return std::nullopt;
    }
    if (!isAcceptableProviderKey(key)) {
        _error->setText(L10nService::instance().tr(QStringLiteral("aiKeyControlChar")));
        _error->show();
        return std::nullopt;
    }
    // Both checks have passed, so a message from an earlier attempt must not stay on screen.
    _error->hide();
    // Overlaying a copy keeps members the form does not show, and leaves _source untouched for
    // another call.
    Json p = _source;
    p["id"] = JsonText::str(_id);
    // The form has one name field, so both languages get the same text and a separate translation
    // in the source is replaced.
    p["name"] = Json{{"ko", JsonText::str(text("name"))}, {"en", JsonText::str(text("name"))}};
    const QString provider = revProviderOf(url);
    // Derived from the URL again, so that a changed address does not keep the old provider.
    p["provider"] = JsonText::str(provider);
    p["url"] = JsonText::str(url);
    p["format"] = JsonText::str(_choiceValue(QStringLiteral("format")));
    p["model"] = JsonText::str(text("model"));
    p["key_from"] = JsonText::str(keyFrom);
    const QString field = text("max_tokens_field");
    p["max_tokens_field"] = JsonText::str(field.isEmpty() ? QStringLiteral("max_tokens") : field);
    p["max_tokens"] = pedInt(text("max_tokens"));
    p["max_tokens_cap"] = pedInt(text("max_tokens_cap"));
    p["effort"] = JsonText::str(text("effort"));
    Json omit = Json::array();
    // Empty parts are dropped: "temperature, , top_p" gives two entries, and an empty field gives
    // an empty array.
    for (const QString& part : text("omit").split(u','))
        if (!part.trimmed().isEmpty()) omit.push_back(JsonText::str(part.trimmed()));
    p["omit"] = std::move(omit);
    p["cache"] = JsonText::str(_choiceValue(QStringLiteral("cache")));
    p["json_mode"] = _json->isChecked();
    p["concurrency"] = pedInt(text("concurrency"));
    const Json timeout = pedInt(text("timeout_sec"));
    // Unlike the other whole numbers, which become null, an empty or unreadable timeout falls back
    // to the 300 of startingProfile().
    p["timeout_sec"] = timeout.is_null() ? Json(300) : timeout;
    p["price"] = Json{{"input", pedDouble(text("price.input"))},
                      {"output", pedDouble(text("price.output"))},
                      {"cache_read", pedDouble(text("price.cache_read"))},
                      {"cache_write", pedDouble(text("price.cache_write"))}};
    p["note"] = JsonText::str(text("note"));
    // "peak" has no field here and comes along with _source; it is kept only while the URL still
    // belongs to that provider.
    if (provider != QLatin1String("deepseek")) p.erase("peak");
    // The store moves it into the credential store (an empty one removes the entry).
    p["key"] = JsonText::str(key);
    return p;
}

// `engine` and `from` are used before the first wait only, so the references need not outlive it.
// None is returned for a cancelled dialog, an empty answer or an answer that is not a JSON object,
// so callers can use the result as an object.
QCoro::Task<std::optional<Json>> RevEngineProfileEditor::open(QWidget* from, const RevEngine& engine, bool edit) {
    auto* editor = new RevEngineProfileEditor(engine, edit);
    QCoro::Task<QVariant> shown = ModalOverlay::open(from, editor);
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid() || answer.toString().isEmpty()) co_return std::nullopt;
    Json p = JsonText::parse(answer.toString());
    if (!p.is_object()) co_return std::nullopt;
    co_return p;
}

} // namespace zelvora
