/*
 * Builds the read-only card of a contact and runs the actions its buttons start. A build throws
 * the previous widget tree away and lays out a new one: header, then a scroll area with the avatar
 * block and one section per kind of value. When the card is hidden, the values wait in `_unbuilt`
 * until the show event builds them. Clicks go back to the owner through `_actions`, or on to the
 * mail composer, the clipboard, the link opener and the dialler. Those handlers capture copies of
 * the strings, because the contact passed in need not outlive the build.
 */
#include "ui/contacts/contact_read_view.h"

#include "models/industries.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/contacts/contact_photo_card.h"
#include "ui/contacts/contact_value_rows.h"
#include "ui/common/kept_size_hint.h"
#include "ui/mail/compose/compose_mail_to.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

QString crvTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

// One launcher for the whole process, handed out by reference so that a setter and `_dial` reach
// the same object. It starts empty, and an empty launcher means the desktop opens the URL.
ContactReadView::Launcher& crvLauncher() {
    static ContactReadView::Launcher launcher;
    return launcher;
}

// A row that answers a click anywhere on it.
class CrvTapRow : public QFrame {
  public:
    // An empty `onTap` makes this a plain frame: the cursor stays as it was and releases go to the
    // base class.
    explicit CrvTapRow(std::function<void()> onTap, QWidget* parent = nullptr) : QFrame(parent), _onTap(std::move(onTap)) {
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release counts only with the left button and inside the row, so dragging off the row
        // before letting go cancels the tap.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
        else QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _onTap;
};

// The letter at once; the photo, decoded on a worker, replaces it when it arrives.
QLabel* crvAvatar(const QString& photoPath, const QString& name, QWidget* parent) {
    auto* avatar = new QLabel(parent);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(76, 76);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setText(ContactReadView::avatarText(name));
    avatar->setStyleSheet(QStringLiteral("QLabel{background:#c5cae9;color:#1a237e;border-radius:38px;font-size:30px;font-weight:bold;}"));
    // With no path, or a path whose file is gone, the letter stays for good and no decode is
    // started.
    if (photoPath.isEmpty() || !QFileInfo::exists(photoPath)) return avatar;
    // The label is also the context of the decode: if a rebuild deletes it first, the callback is
    // not run and the captured pointer is not touched.
    ContactPhotoCard::decodeLater(avatar, photoPath, QSize(76, 76), [avatar](const QImage& photo) {
        // An unreadable image leaves the letter in place.
        if (photo.isNull()) return;
        avatar->setText({});
        // The letter's style paints a coloured disc, which would otherwise remain behind the round
        // photo.
        avatar->setStyleSheet({});
        avatar->setPixmap(ContactPhotoCard::cover(photo, QSize(76, 76), true));
        avatar->setProperty("photo", true);
    });
    return avatar;
}

} // namespace

void ContactReadView::setLauncherForTests(Launcher launcher) { crvLauncher() = std::move(launcher); }

// Works on graphemes rather than single QChars, so an "e" followed by a combining accent, or an
// emoji made of a surrogate pair, is kept whole. For example " mia" is trimmed to "mia", the first
// boundary is at 1, and the result is "M".
QString ContactReadView::avatarText(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // `toNextBoundary` gives -1 when it finds no boundary; one QChar is taken then.
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

// Blank parts are dropped before joining, so they leave neither double spaces nor empty lines.
// With no street, city "Busan", no region, postal code "48058" and country "Korea", the result is
// "Busan 48058", a line break, then "Korea".
QString ContactReadView::addressText(const ContactAddress& a) {
    QStringList middle;
    for (const QString& part : {a.city, a.region, a.postalCode})
        if (!part.trimmed().isEmpty()) middle << part.trimmed();
    QStringList lines;
    for (const QString& line : {a.street.trimmed(), middle.join(QLatin1Char(' ')), a.country.trimmed()})
        if (!line.isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

// Compares with '0' to '9' directly, so digits of other scripts are dropped as well as spaces,
// brackets and letters. "+82 (0)51-123" becomes "+82051123": the bracketed zero is kept. The
// result can be empty, which `_dial` checks for.
QString ContactReadView::dialable(const QString& number) {
    QString out;
    for (QChar ch : number.trimmed())
        if ((ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'*' || ch == u'#' || ch == u',' || ch == u';') out += ch;
    return out;
}

ContactReadView::ContactReadView(Actions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // An empty body from the start gives `showValues` something to replace on its first run, so it
    // needs no null check.
    _body = new QWidget(this);
    outer->addWidget(_body);
}

// Only the latest values are kept: a second call while hidden overwrites the first, and one build
// follows at the next show. `isVisible()` is also false while an ancestor is hidden.
void ContactReadView::showValuesWhenSeen(const Contact& shown, const QString& fallbackName) {
    if (isVisible()) showValues(shown, fallbackName);
    else _unbuilt.emplace(shown, fallbackName);
}

void ContactReadView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_unbuilt) return;
    // The pair is moved out into locals before the build. `showValues` resets `_unbuilt` at once,
    // so references into it would dangle there.
    const auto [shown, fallbackName] = *std::exchange(_unbuilt, std::nullopt);
    showValues(shown, fallbackName);
}

void ContactReadView::showValues(const Contact& c, const QString& fallbackName) {
    // Values shown directly replace any that were waiting; otherwise the next show event would put
    // the older ones back.
    _unbuilt.reset();
    // Built afresh: the card is small and every value may have changed.
    auto* fresh = new QWidget(this);
    // `replaceWidget` hands back the layout item of the old body, which the caller must free.
    // Deleting the item does not delete the widget.
    delete layout()->replaceWidget(_body, fresh);
    // Deferred because this can be reached from a click on a button inside the old body, which
    // must survive until its handler returns.
    _body->deleteLater();
    _body = fresh;

    const QString name = c.displayName.trimmed().isEmpty() ? fallbackName : c.displayName.trimmed();
    auto* outer = new QVBoxLayout(_body);
    outer->setContentsMargins(8, 8, 8, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new KeptSizeHint<QLabel>(QStringLiteral("👤"), _body));
    auto* title = new QLabel(name, _body);
    title->setObjectName(QStringLiteral("headerName"));
    title->setTextFormat(Qt::PlainText);
    // The name's own width is ignored, so a long name is cut off instead of widening the card or
    // pushing the buttons out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* remove = new KeptSizeHint<QPushButton>(QStringLiteral("🗑"), _body);
    remove->setObjectName(QStringLiteral("readDelete"));
    remove->setToolTip(crvTr("commonDelete"));
    remove->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
    connect(remove, &QPushButton::clicked, this, [this] {
        if (_actions.onDelete) _actions.onDelete();
    });
    header->addWidget(remove);
    auto* edit = new KeptSizeHint<QPushButton>(QStringLiteral("✎ ") + crvTr("commonEdit"), _body);
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QPushButton::clicked, this, [this] {
        if (_actions.onEdit) _actions.onEdit();
    });
    header->addWidget(edit);
    outer->addLayout(header);
    auto* divider = new QFrame(_body);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    // Nothing scrolls sideways, so long values have to wrap to stay readable.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);

    // Drops fields whose value is blank. The ones kept are not trimmed, and their order stays,
    // which decides what the pills below use.
    auto filled = [](const QList<ContactField>& list) {
        QList<ContactField> out;
        for (const ContactField& f : list)
            if (!f.value.trimmed().isEmpty()) out << f;
        return out;
    };
    const QList<ContactField> emails = filled(c.emails), phones = filled(c.phones), urls = filled(c.urls);
    QList<ContactAddress> addresses;
    for (const ContactAddress& a : c.addresses)
        if (!(a.street + a.city + a.region + a.postalCode + a.country).trimmed().isEmpty()) addresses << a;
    const QString note = c.note.trimmed();

    // The card.
    auto* card = new QHBoxLayout;
    card->addWidget(crvAvatar(c.photoPath, name, content), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    auto* big = new QLabel(name, content);
    big->setObjectName(QStringLiteral("name"));
    big->setTextFormat(Qt::PlainText);
    big->setTextInteractionFlags(Qt::TextSelectableByMouse);
    big->setWordWrap(true);
    QFont bigFont = big->font();
    bigFont.setBold(true);
    scaleFontSize(bigFont, bigFont, 1.5);
    big->setFont(bigFont);
    who->addWidget(big);
    const QString english = c.englishName.trimmed();
    // Left out when it would just repeat the name above it.
    if (!english.isEmpty() && english != name) {
        auto* en = new QLabel(english, content);
        en->setObjectName(QStringLiteral("englishName"));
        en->setTextFormat(Qt::PlainText);
        en->setTextInteractionFlags(Qt::TextSelectableByMouse);
        en->setStyleSheet(QStringLiteral("color:grey;"));
        who->addWidget(en);
    }
    auto* chips = new QHBoxLayout;
    int chipCount = 0;
    const QPair<QString, QString> tags[] = {{QStringLiteral("💼"), industryLabel(c.organization.trimmed())},
                                            {QStringLiteral("🌐"), c.country.trimmed()},
                                            {QStringLiteral("💬"), c.kakaoId.trimmed()}};
    for (const auto& [icon, text] : tags) {
        if (text.isEmpty()) continue;
        chips->addWidget(_chip(icon, text));
        ++chipCount;
    }
    chips->addStretch(1);
    if (chipCount > 0)
        who->addLayout(chips);
    else
        delete chips; // a layout no one holds is never freed
    // The pills act on the first filled phone and the first filled address; the others are reached
    // through their rows further down.
    if (!phones.isEmpty() || !emails.isEmpty()) {
        auto* pills = new QHBoxLayout;
        if (!phones.isEmpty()) {
            const QString number = phones.first().value;
            pills->addWidget(_pillBtn(QStringLiteral("cact-call"), QStringLiteral("📞"), crvTr("cact_call"), [this, number] { _dial(number); }));
            pills->addWidget(_pillBtn(QStringLiteral("cact-sms"), QStringLiteral("💬"), crvTr("cact_sms"), [this, number] { _dial(number, true); }));
        }
        if (!emails.isEmpty()) {
            const QString address = emails.first().value;
            pills->addWidget(_pillBtn(QStringLiteral("cact-mail"), QStringLiteral("✉"), crvTr("cact_mail"), [this, address] { _mail(address); }));
        }
        pills->addStretch(1);
        who->addLayout(pills);
    }
    auto* whoBox = new QWidget(content);
    whoBox->setLayout(who);
    whoBox->setMinimumWidth(120);
    whoBox->setMaximumWidth(420);
    card->addWidget(whoBox, 1);
    if (!c.cardPath.isEmpty() && QFileInfo::exists(c.cardPath)) {
        auto* thumb = new QToolButton(content);
        thumb->setObjectName(QStringLiteral("cardThumb"));
        thumb->setFixedSize(190, 114);
        thumb->setIconSize(QSize(186, 110));
        thumb->setToolTip(crvTr("contactsCardView"));
        const QString cardPath = c.cardPath;
        // As with the avatar, the button is the context, so a late decode cannot reach a deleted
        // button. When the image cannot be read, the button shows the file name and can still be
        // clicked.
        ContactPhotoCard::decodeLater(thumb, cardPath, QSize(190, 114), [thumb, cardPath](const QImage& image) {
            if (image.isNull()) thumb->setText(QStringLiteral("🪪\n") + QFileInfo(cardPath).fileName());
            else thumb->setIcon(ContactPhotoCard::cover(image, QSize(186, 110), false));
        });
        connect(thumb, &QToolButton::clicked, this, [this] {
            if (_actions.onViewCard) _actions.onViewCard();
        });
        card->addWidget(thumb, 0, Qt::AlignTop);
    }
    column->addLayout(card);

    // Rows are made without a parent. `_roSection` takes them over, so each list has to be passed
    // to it before it is cleared.
    QList<QWidget*> rows;
    for (const ContactField& e : emails) {
        const QString address = e.value;
        auto* send = new KeptSizeHint<QToolButton>;
        send->setObjectName(QStringLiteral("cact-mail-row"));
        send->setText(QStringLiteral("➤"));
        send->setToolTip(crvTr("cact_mail"));
        connect(send, &QToolButton::clicked, this, [this, address] { _mail(address); });
        rows << _roRow(QStringLiteral("✉"), address, e.type, true, [this, address] { _mail(address); }, crvTr("cm_sendMail"), {send});
    }
    if (QWidget* s = _roSection(QStringLiteral("contactsSectionEmails"), rows)) column->addWidget(s);
    rows.clear();
    for (const ContactField& p : phones) {
        const QString number = p.value;
        // Makes a small button for the end of a phone row. It has no parent until `_roRow` adopts
        // it, and `run` is tied to the view's lifetime.
        auto button = [this](const char* name, const QString& icon, const QString& tip, std::function<void()> run) {
            auto* b = new KeptSizeHint<QToolButton>;
            b->setObjectName(QString::fromLatin1(name));
            b->setText(icon);
            b->setToolTip(tip);
            connect(b, &QToolButton::clicked, this, std::move(run));
            return b;
        };
        // The row itself has no tap action: the number can be selected with the mouse, and
        // calling, texting and copying are on the buttons.
        rows << _roRow(QStringLiteral("📞"), number, p.type, false, {}, {},
                       {button("cact-call-row", QStringLiteral("📞"), crvTr("cact_call"), [this, number] { _dial(number); }),
                        button("cact-sms-row", QStringLiteral("💬"), crvTr("cact_sms"), [this, number] { _dial(number, true); }),
                        button("copy-row", QStringLiteral("⧉"), crvTr("commonCopy"), [this, number] { _copy(number); })});
    }
    if (QWidget* s = _roSection(QStringLiteral("contactsSectionPhones"), rows)) column->addWidget(s);
    rows.clear();
    for (const ContactField& u : urls) {
        const QString link = u.value;
        rows << _roRow(QStringLiteral("🔗"), link, u.type, true,
                       [this, link] {
                           const QString target = FieldRowStateful::openTarget(link);
                           // An empty target means there is nothing to open, and the click does
                           // nothing.
                           if (!target.isEmpty()) ExternalLinkOpener::instance().open(this, target);
                       },
                       crvTr("contactsUrlOpen"), {});
    }
    if (QWidget* s = _roSection(QStringLiteral("contactsSectionUrls"), rows)) column->addWidget(s);
    rows.clear();
    for (const ContactAddress& a : addresses) rows << _roRow(QStringLiteral("📍"), addressText(a), FieldRowStateful::typeLabel(a.type), false, {}, {}, {});
    if (QWidget* s = _roSection(QStringLiteral("contactsSectionAddresses"), rows)) column->addWidget(s);
    if (!note.isEmpty()) {
        auto* heading = new KeptSizeHint<QLabel>(crvTr("contactsSectionNote"), content);
        heading->setStyleSheet(QStringLiteral("color:grey;font-weight:bold;font-size:11px;"));
        column->addWidget(heading);
        auto* text = new QLabel(note, content);
        text->setObjectName(QStringLiteral("note"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(QStringLiteral("QLabel{background:#f5f5f5;border-radius:6px;padding:8px;}"));
        column->addWidget(text);
    }
    // Looks at the sections only: a contact with just a name, photo or chips still gets this text.
    if (emails.isEmpty() && phones.isEmpty() && urls.isEmpty() && addresses.isEmpty() && note.isEmpty()) {
        auto* empty = new QLabel(crvTr("contactsReadEmpty"), content);
        empty->setObjectName(QStringLiteral("readEmpty"));
        empty->setStyleSheet(QStringLiteral("color:grey;"));
        column->addWidget(empty);
    }
    column->addStretch(1);
    // Set after the content has its layout, as QScrollArea needs; the scroll area owns the widget
    // from here.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // On a card already on screen the new body shows now, not on a later turn of the event loop.
    if (isVisible()) _body->show();
}

// Returns null for an empty list, so callers add no heading without rows. `headingKey` serves both
// as the translation key and as the object name. The section comes back without a parent, and the
// caller's layout adopts it.
QWidget* ContactReadView::_roSection(const QString& headingKey, const QList<QWidget*>& rows) {
    if (rows.isEmpty()) return nullptr;
    auto* section = new QWidget;
    section->setObjectName(headingKey);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 0);
    auto* heading = new KeptSizeHint<QLabel>(l10n().tr(headingKey), section);
    heading->setStyleSheet(QStringLiteral("color:grey;font-weight:bold;font-size:11px;"));
    column->addWidget(heading);
    for (QWidget* r : rows) {
        r->setParent(section);
        column->addWidget(r);
    }
    return section;
}

// `link` decides how the text takes the mouse: link text lets clicks through to the row, other
// text can be selected. `onTap` and `tip` may be empty, and the row takes ownership of the widgets
// in `trailing`.
QWidget* ContactReadView::_roRow(const QString& icon, const QString& value, const QString& type, bool link,
                                 std::function<void()> onTap, const QString& tip, const QList<QWidget*>& trailing) {
    auto* row = new CrvTapRow(std::move(onTap));
    row->setObjectName(QStringLiteral("row"));
    if (!tip.isEmpty()) row->setToolTip(tip);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* glyph = new KeptSizeHint<QLabel>(icon, row);
    glyph->setStyleSheet(link ? QStringLiteral("color:palette(highlight);") : QStringLiteral("color:grey;"));
    line->addWidget(glyph);
    if (!type.isEmpty()) {
        auto* typeLabel = new KeptSizeHint<QLabel>(FieldRowStateful::typeLabel(type), row);
        typeLabel->setObjectName(QStringLiteral("type"));
        // A fixed width lines the values up under each other in rows that have a type; a row
        // without one starts its value further left.
        typeLabel->setFixedWidth(58);
        typeLabel->setStyleSheet(QStringLiteral("color:grey;font-size:11px;"));
        line->addWidget(typeLabel);
    }
    auto* text = new QLabel(value, row);
    text->setObjectName(QStringLiteral("value"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    if (link) {
        text->setStyleSheet(QStringLiteral("color:palette(highlight);text-decoration:underline;"));
        // Without this the label would be the widget under the pointer; now the press and release
        // go to the row, which runs `onTap`.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    line->addWidget(text, 1);
    for (QWidget* t : trailing) {
        t->setParent(row);
        line->addWidget(t);
    }
    return row;
}

QWidget* ContactReadView::_chip(const QString& icon, const QString& text) {
    auto* chip = new KeptSizeHint<QLabel>(icon + QLatin1Char(' ') + text);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("QLabel{background:#e8eaf6;border-radius:10px;padding:2px 8px;font-size:11px;}"));
    return chip;
}

QWidget* ContactReadView::_pillBtn(const QString& key, const QString& icon, const QString& label, std::function<void()> onTap) {
    auto* b = new KeptSizeHint<QPushButton>(icon + QLatin1Char(' ') + label);
    b->setObjectName(key);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #9fa8da;border-radius:12px;padding:3px 10px;}"));
    connect(b, &QPushButton::clicked, this, std::move(onTap));
    return b;
}

void ContactReadView::_mail(const QString& address) {
    // Nothing here waits for the composer; the returned object is dropped when this function ends.
    auto task = composeMailTo(this, address);
    Q_UNUSED(task);
}

// Copies the number as written apart from outer spaces, not the dialable form: " 051-123 " is
// copied as "051-123".
void ContactReadView::_copy(const QString& number) {
    const QString trimmed = number.trimmed();
    QApplication::clipboard()->setText(trimmed);
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(2);
    TimedSnackBar::showIn(this, crvTr("cm_copied") + QStringLiteral("  ") + trimmed, options);
}

// Opens the cleaned number and reports a failure on screen. A number with nothing dialable in it,
// such as "n/a", ends silently before any URL is made.
void ContactReadView::_dial(const QString& number, bool sms) {
    const QString cleaned = dialable(number);
    if (cleaned.isEmpty()) return;
    QUrl url;
    url.setScheme(sms ? QStringLiteral("sms") : QStringLiteral("tel"));
    // Set as a path instead of parsing a whole string, so a "#" stays part of the number and does
    // not start a URL fragment. "051-123" gives tel:051123.
    url.setPath(cleaned);
    bool ok = false;
    // A launcher that throws a standard exception is treated like one that returns false, so the
    // user gets the same message and nothing escapes into the click handler.
    try {
        ok = crvLauncher() ? crvLauncher()(url) : QDesktopServices::openUrl(url);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) TimedSnackBar::showIn(this, l10n().t(QStringLiteral("cact_cannot"), {{QStringLiteral("n"), cleaned}}));
}

} // namespace zelvora
