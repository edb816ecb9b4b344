/*
 * Builds the web map search of a stop and the lines of its references, and opens what those lines
 * point to. jrnRefLines() and jrnLibLines() turn the stop's JSON references into plain data, which
 * the list model passes on as rows and jrnRefsBox() turns into clickable labels. jrnLinkable()
 * decides in both the line building and the library fallback whether an address opens. A library
 * line goes through jrnOpenLibrary(), which tries the paragraph first and then the web address.
 */
#include "ui/records/journeys/journey_stop_refs.h"

#include "services/journeys/journey_library.h"
#include "services/settings/app_settings.h"
#include "services/shell/shell_opener.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "util/json_text.h"
#include "util/safe_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace zelvora {

namespace {

bool jrfKorean() { return _journalKo(); }

// The shortest decimal text that reads back as the same number, without an exponent and with at
// least one decimal: 31.7767 stays "31.7767", 35 becomes "35.0".
QString jrfNumber(double v) {
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

// The search opens only as an https page of a web host, whatever the setting holds.
QString jrfSiteBase() { return httpsWebBase(appSettings().mapSiteBase(), QStringLiteral("https://www.google.com")); }

QString jrfText(const nlohmann::ordered_json& object, const char* key) { return JsonText::field(object, key); }

// A label that runs an action when clicked; its text is plain, never markup.
class JrfClickLabel : public QLabel {
  public:
    JrfClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), _onClick(std::move(onClick)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // An empty action leaves an ordinary label: no hand cursor, and releases go to QLabel.
        if (_onClick) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The label that got the press also gets the release, even outside its area, so the rect
        // check lets a user cancel by dragging off.
        if (_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The action may rebuild what holds this label.
            std::function<void()> run = _onClick;
            run();
            // No member may be touched after the run, as the label may be gone by now.
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _onClick;
};

} // namespace

bool jrnLinkable(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QString jrnGoogleTitle(const JourneyStop& stop) {
    // JavaScript's \s: any Unicode white space, the byte-order mark included.
    static const QRegularExpression paren(QStringLiteral("[\\s\\x{FEFF}]*\\([^)]*\\)"), QRegularExpression::UseUnicodePropertiesOption);
    QString title = jrfText(stop.map(), "name_en");
    // Each group goes together with the white space before it, so "Corinth (old city) Museum"
    // becomes "Corinth Museum". A parenthesis that is never closed stays.
    title.remove(paren);
    title = title.trimmed();
    // A missing English name, or one that stood wholly in parentheses, falls back to the display
    // name.
    return title.isEmpty() ? stop.name() : title;
}

QString jrnGoogleUrl(const JourneyStop& stop) {
    const QString title = jrnGoogleTitle(stop);
    QString place = jrfText(stop.map(), "place").trimmed();
    if (place.isEmpty()) place = jrfText(stop.map(), "city").trimmed();
    QString query = title;
    // The place is added only when the title does not already contain it, compared with case:
    // "Theatre" with "Ephesus" gives "Theatre, Ephesus", while "Ephesus Theatre" stays as it is.
    if (!place.isEmpty() && !title.contains(place)) query += QStringLiteral(", ") + place;
    const QString encoded = uriComponent(query.trimmed());
    const QString search = jrfSiteBase() + QStringLiteral("/maps/search/");
    // Coordinates that are missing or not finite read as none.
    if (!stop.lat() || !stop.lng()) return search + QStringLiteral("?api=1&query=") + encoded;
    // For latitude 37.9 and longitude 23 the address ends in "/@37.9,23.0,16z".
    return search + encoded + QStringLiteral("/@") + jrfNumber(*stop.lat()) + QLatin1Char(',') + jrfNumber(*stop.lng()) +
           QStringLiteral(",16z");
}

QString jrnRefsHeading(const JourneyStop& stop) {
    return _t("근거 자료", "References") + QLatin1Char(' ') + QString::number(stop.refs().size());
}

QList<JrnRefLine> jrnRefLines(const JourneyStop& stop) {
    QList<JrnRefLine> out;
    const bool ko = jrfKorean();
    // Every reference yields one line, even with an empty title; jrnRefLineCount() relies on that.
    // Title "Atlas", year "1998" and locator "p. 12" without an author give "· Atlas — 1998, p.
    // 12".
    for (const nlohmann::ordered_json& r : stop.refs()) {
        JrnRefLine line;
        line.text = QStringLiteral("· ") + jrfText(r, "title");
        QStringList by;
        for (const char* key : {"author", "year"})
            if (const QString v = jrfText(r, key); !v.isEmpty()) by << v;
        if (!by.isEmpty()) line.text += QStringLiteral(" — ") + by.join(QStringLiteral(", "));
        if (const QString locator = jrfText(r, "locator"); !locator.isEmpty()) line.text += QStringLiteral(", ") + locator;
        if (ko)
            if (const QString supports = jrfText(r, "supports"); !supports.isEmpty())
                line.supports = QStringLiteral("  [") + supports + QLatin1Char(']');
        const QString url = jrfText(r, "url").trimmed();
        // A refused address leaves url empty, and both the model and the box then show the line as
        // plain text.
        if (jrnLinkable(url)) line.url = url;
        out << line;
    }
    return out;
}

namespace {
// The reference's "lib" when it names a paragraph.
const nlohmann::ordered_json* jrfLibOf(const nlohmann::ordered_json& ref) {
    // The result is not a copy, so it is used only while the reference it came from is alive.
    const nlohmann::ordered_json* lib = JsonText::member(ref, "lib");
    return lib && lib->is_object() && !jrfText(*lib, "para_uid").isEmpty() ? lib : nullptr;
}
} // namespace

// These lines come on top of those of jrnRefLines(): a reference with a library paragraph appears
// in both lists. A "lib" without a book name borrows the reference's title.
QList<JrnLibLine> jrnLibLines(const JourneyStop& stop) {
    QList<JrnLibLine> out;
    for (const nlohmann::ordered_json& r : stop.refs()) {
        const nlohmann::ordered_json* lib = jrfLibOf(r);
        if (!lib) continue;
        QString book = jrfText(*lib, "book");
        if (book.isEmpty()) book = jrfText(r, "title");
        QString text = QStringLiteral("📖 ") + _t("서재", "Library") + QStringLiteral(": ") + book;
        if (const QString page = jrfText(*lib, "page"); !page.isEmpty()) text += QStringLiteral(" · p.") + page;
        // The address is passed on as it stands; jrnOpenLibrary() trims and checks it before use.
        out << JrnLibLine{text, *lib, jrfText(r, "url")};
    }
    return out;
}

int jrnRefLineCount(const JourneyStop& stop) {
    const QList<nlohmann::ordered_json> refs = stop.refs();
    // Uses the same jrfLibOf() test as jrnLibLines(), so the count matches the lines made. Three
    // references, one of them with a paragraph, give 4.
    return int(refs.size() + std::count_if(refs.cbegin(), refs.cend(), [](const nlohmann::ordered_json& r) { return jrfLibOf(r); }));
}

QWidget* jrnRefsBox(QWidget* context, const JourneyStop& stop, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("jrnRefsBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* heading = pilLabel(jrnRefsHeading(stop), box, 0.9, true, QColor::fromRgb(0x1F3A44));
    heading->setObjectName(QStringLiteral("jrnRefsHeading"));
    col->addWidget(heading);
    // The box may outlive the context, so the click actions hold a guarded pointer and do nothing
    // once the context is gone.
    QPointer<QWidget> ctx(context);
    for (const JrnRefLine& line : jrnRefLines(stop)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // Stays empty for a line without an address, which makes the label below unclickable.
        std::function<void()> open;
        if (!line.url.isEmpty())
            open = [ctx, url = line.url] {
                if (ctx) openInAppBrowser(ctx, url);
            };
        auto* label = new JrfClickLabel(line.text, box, open);
        label->setObjectName(QStringLiteral("jrnRefLine"));
        label->setProperty("url", line.url);
        label->setStyleSheet(line.url.isEmpty() ? QStringLiteral("color:#333333;font-weight:600;")
                                                : QStringLiteral("color:#1565C0;font-weight:600;text-decoration:underline;"));
        row->addWidget(label, 1);
        if (!line.supports.isEmpty()) {
            auto* supports = pilLabel(line.supports, box, 0.9, false, QColor::fromRgb(0x7A6A4F));
            supports->setObjectName(QStringLiteral("jrnRefSupports"));
            row->addWidget(supports);
        }
        col->addLayout(row);
    }
    for (const JrnLibLine& line : jrnLibLines(stop)) {
        auto* label = new JrfClickLabel(line.text, box, [ctx, lib = line.lib, url = line.url] {
            if (!ctx) return;
            QPointer<QWidget> caller = ctx;
            // The captured values are const and are needed again at the next click, so copies are
            // moved into the call.
            nlohmann::ordered_json libCopy = lib;
            QString urlCopy = url;
            (void)jrnOpenLibrary(caller.data(), std::move(libCopy), std::move(urlCopy));
        });
        label->setObjectName(QStringLiteral("jrnLibLine"));
        label->setStyleSheet(QStringLiteral("color:#6A4BA1;text-decoration:underline;"));
        col->addWidget(label);
    }
    return box;
}

// Takes lib and url by value because the caller drops the task and its locals end while this may
// still be suspended. The context can be deleted in that time too, hence the guarded pointer.
QCoro::Task<bool> jrnOpenLibrary(QWidget* context, nlohmann::ordered_json lib, QString url) {
    QPointer<QWidget> caller(context);
    const std::optional<JourneyLibraryPara> para = journeyLibraryPara(JsonText::field(lib, "para_uid"));
    if (para && ShellOpener::offers(ShellReach::para)) {
        try {
            QCoro::Task<> opening = ShellOpener::openPara(para->bookCode, para->paraId, para->number);
            co_await std::move(opening);
        } catch (const std::exception& e) {
            // A failed opening is only reported. The result is still true and the web address is
            // not tried, as the paragraph was found.
            if (caller && !StillShownGuard::isClosed(caller)) TimedSnackBar::showIn(caller->window(), QString::fromUtf8(e.what()));
        }
        co_return true;
    }
    // With the caller closed there is nowhere to show the message or the browser, so the fallback
    // is skipped.
    if (!caller || StillShownGuard::isClosed(caller)) co_return false;
    TimedSnackBar::showIn(caller->window(), _t("이 기기 서재에 그 책이 없어 웹으로 엽니다", "Not in this library — opening the web source"));
    const QString address = url.trimmed();
    // An empty or unlinkable address opens nothing.
    if (!address.isEmpty() && jrnLinkable(address)) openInAppBrowser(caller, address);
    co_return false;
}

} // namespace zelvora
