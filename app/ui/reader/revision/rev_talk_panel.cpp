/*
 * Opens a talk with the engine about one item of an analysis suggestion, or about a whole
 * paragraph when no item is chosen. roomOf turns the paragraph id and the options into a room,
 * with cellContext writing the text that primes the engine; the panel's constructor hands that
 * room to a session, builds title and intro from it and starts the talk. showRevTalk wraps the
 * panel in a RevSidePanel and passes a builder for it to revOpenPanel. The cell button takes the
 * same path with default options, which choose the whole paragraph.
 */
#include "ui/reader/revision/rev_talk_panel.h"

#include "platform/preferences.h"
#include "services/analysis/analysis_review.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_talk_store.h"
#include "services/library/bilingual_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QToolButton>
#include <QPointer>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// Without a row or with a negative index there is no item. An index past the end gives an empty
// object instead, so callers go on with blank fields: of three items, index 2 is the last and
// index 3 gives {}.
std::optional<json> itemAt(const std::optional<ParagraphSuggestion>& row, int index) {
    if (!row || index < 0) return std::nullopt;
    const QList<json> items = AnalysisReview::itemsOf(row->note);
    if (index >= items.size()) return json::object();
    return items[index];
}

QString raw(const json& item, const char* key) {
    // The key must be known to exist here, as operator[] on a const json object may not be used
    // with a missing key.
    if (!item.is_object() || !item.contains(key)) return QString();
    const json& v = item[key];
    // Strings come without quotes and null as empty text; other values come as their JSON text, so
    // the number 12 reads "12".
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : (v.is_null() ? QString() : QString::fromStdString(v.dump()));
}

RevTalkRoom roomOf(qint64 pid, const RevTalkOptions& o) {
    RevTalkRoom room;
    room.kind = RevTalkRoom::Kind::desk;
    room.pid = pid;
    // A missing row also means the whole paragraph: index 2 without a row still gets the cell's
    // sid and idx -1.
    const bool whole = o.index < 0 || !o.row;
    room.sid = whole ? RevTalkStore::cellSid(pid) : o.row->id;
    room.idx = whole ? -1 : o.index;
    if (const std::optional<json> item = whole ? std::nullopt : itemAt(o.row, o.index)) {
        room.itemType = AnalysisReview::typeOf(*item);
        room.itemOld = raw(*item, "old");
        room.itemNew = raw(*item, "new");
        room.item = *item;
    }
    room.systemText = RevTalkSession::deskSystemText();
    // Takes room.idx, not o.index, so the material agrees with the choice made above. The call
    // also fills in the cell number, the book and, as glossarySource, the English text.
    room.material = RevTalkPanel::cellContext(pid, o.row, room.idx, &room.cell, &room.book, &room.glossarySource);
    room.materialTail = QStringLiteral("\n\n[사용자]\n");
    return room;
}

} // namespace

QString RevTalkPanel::typeName(int type) {
    // A non-empty name from the loaded rules wins; the fixed names below serve when there are no
    // rules, or none for this type. A number outside 1 to 7 ends as the general word for a ground.
    const std::optional<RevRules>& rules = revisionRules().rules();
    if (rules && rules->typeOf(QString::number(type))) {
        const QString name = rules->typeName(QString::number(type), QStringLiteral("ko"));
        if (!name.isEmpty()) return name;
    }
    switch (type) {
    case 1: return QStringLiteral("오역");
    case 2: return QStringLiteral("누락·덧붙임");
    case 3: return QStringLiteral("용어집");
    case 4: return QStringLiteral("고정어");
    case 5: return QStringLiteral("문체");
    case 6: return QStringLiteral("맞춤법");
    case 7: return QStringLiteral("다듬기");
    default: return QStringLiteral("근거");
    }
}

QString RevTalkPanel::cellContext(qint64 pid, const std::optional<ParagraphSuggestion>& givenRow, int index,
                                  QString* numberOut, QString* bookOut, QString* englishOut) {
    QString number;
    QString english;
    QString book;
    QString finalText;
    std::optional<ParagraphSuggestion> row = givenRow;
    // The second argument is true just when the caller brought no row; cell.shown then stands in
    // for it below. If no paragraph is found, number, source and final text stay empty and the
    // material is still built.
    const RevTalkStore::TalkCell cell = RevTalkStore::cellOf(pid, !row);
    if (cell.paragraph) {
        number = cell.paragraph->number.value_or(QString());
        english = cell.paragraph->bodyEn;
        finalText = paragraphFinalText(*cell.paragraph);
    }
    book = cell.book;
    if (!row) row = cell.shown;
    if (numberOut) *numberOut = number;
    if (englishOut) *englishOut = english;
    if (bookOut) *bookOut = book;

    const QList<json> items = row ? AnalysisReview::itemsOf(row->note) : QList<json>();
    QStringList others;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The item under discussion has its own section further down. With items 0 to 2 and index
        // 1, this list holds 0 and 2; with index -1 it holds all three.
        if (index >= 0 && i == index) continue;
        QString line = QStringLiteral("- [") + typeName(AnalysisReview::typeOf(items[i])) + QStringLiteral("] ") +
                       raw(items[i], "old") + QStringLiteral(" \u2192 ") + raw(items[i], "new");
        const QString reason = raw(items[i], "reason");
        if (!reason.trimmed().isEmpty())
            line += QStringLiteral(" \u2014 ") + QString(reason).replace(QStringLiteral("Vesk 판단"), QStringLiteral("번역가 판단"));
        others << line;
    }
    const QString otherLines = others.isEmpty() ? QStringLiteral("(없음)") : others.join(u'\n');
    QString status = QStringLiteral("없음");
    // An open or empty status reads as waiting; another status is passed on as stored, and without
    // a row the word for "none" stays.
    if (row) status = row->status == u"open" || row->status.isEmpty() ? QStringLiteral("대기") : row->status;

    // The headings are Korean whatever the interface language. The proposal's place is kept even
    // without a row, with a line saying that there is none yet.
    QString out = QStringLiteral("[셀 자료]\n[셀] ") + (book.isEmpty() ? QString() : book + QStringLiteral(" \u00B7 ")) +
                  QStringLiteral("셀 ") + number + QStringLiteral("\n[영어 원문]\n") + english +
                  QStringLiteral("\n\n[지금 최종본(한국어)]\n") + finalText +
                  QStringLiteral("\n\n[상세 분석 제안 문장 — 상태: ") + status + QStringLiteral("]\n") +
                  (row ? row->textAfter : QStringLiteral("(아직 상세 분석 제안 없음)")) + u'\n';
    // Both branches end on the glossary heading with nothing beneath it, so the glossary lines
    // have to follow directly after the returned text.
    if (index < 0) {
        out += QStringLiteral("[셀 전체 토론방]\n이 셀의 문단 전체를 두고 이야기한다. 아래는 이 제안의 근거 전부다.\n\n"
                              "[이 제안의 근거]\n") +
               otherLines + QStringLiteral("\n\n[이 셀 원문에 걸리는 용어집 줄]\n");
    } else {
        // An index past the end leaves the labels in place with empty values.
        const json item = index < items.size() ? items[index] : json::object();
        out += QStringLiteral("[이 근거 항목]\n종류: ") + typeName(AnalysisReview::typeOf(item)) +
               QStringLiteral("\n원래(old): ") + raw(item, "old") + QStringLiteral("\n제안(new): ") + raw(item, "new") +
               QStringLiteral("\n까닭: ") + raw(item, "reason") + QStringLiteral("\n원문 낱말: ") + raw(item, "en") +
               QStringLiteral("\n용어집: ") + raw(item, "glossary") + QStringLiteral("\n근거 규칙: ") +
               raw(item, "rule") + u' ' + raw(item, "article") + QStringLiteral("\n\n[같은 제안의 다른 근거]\n") +
               otherLines + QStringLiteral("\n\n[이 셀 원문에 걸리는 용어집 줄]\n");
    }
    return out;
}

RevTalkPanel::RevTalkPanel(qint64 paragraphId, const RevTalkOptions& options, QWidget* parent)
    : RevTalkView(new RevTalkSession(roomOf(paragraphId, options)), parent) {
    setObjectName(QStringLiteral("revTalkPanel"));
    const RevTalkRoom& room = session()->room();
    // Read from the room, where a missing row has already turned an item index into the whole
    // paragraph.
    _whole = room.idx < 0;
    const std::optional<json> item = _whole ? std::nullopt : itemAt(options.row, options.index);
    QString title = koOrE("분석 검증", "Analysis check") + QStringLiteral(" \u00B7 ") +
                    (_whole ? koOrE("셀 전체", "whole cell") : typeName(room.itemType));
    // The number is empty if the paragraph was not found or has none; the title then ends before
    // it.
    if (!room.cell.isEmpty()) title += QStringLiteral(" \u00B7 ") + koOrE("셀", "cell") + u' ' + room.cell;
    setTitle(title, QString());

    auto* intro = new QWidget();
    auto* column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Plain text is the default, so markup inside a reason or a source word shows as typed. Only
    // the old and new line asks for rich text.
    const auto line = [&](const QString& text, const QString& style, Qt::TextFormat format = Qt::PlainText) {
        auto* label = new QLabel(intro);
        label->setTextFormat(format);
        label->setWordWrap(true);
        label->setText(text);
        label->setStyleSheet(style);
        column->addWidget(label);
    };
    if (_whole) {
        line(koOrE("셀 전체 토론방 — 문단 전체를 두고 이야기하고, 요청하면 상세 분석 제안을 고칩니다.",
                   "Whole-cell talk — discuss the whole paragraph; ask and the proposal is revised."),
             QStringLiteral("color:#424242;"));
    } else {
        // Both item texts are escaped because this label reads HTML. Each arg() fills its own
        // literal before the pieces are joined, so a "%1" within an item's text stays untouched.
        line(QStringLiteral("<s style='color:%1'>").arg(palette::hex(palette::kRed800)) +
                 room.itemOld.toHtmlEscaped() +
                 QStringLiteral("</s> &nbsp;\u2192&nbsp; <b style='color:%1'>")
                     .arg(palette::hex(palette::kGreen800)) +
                 room.itemNew.toHtmlEscaped() + QStringLiteral("</b>"),
             QString(), Qt::RichText);
        if (item) {
            if (const QString reason = AnalysisReview::field(*item, "reason"); !reason.isEmpty())
                line(reason, QStringLiteral("color:#424242;"));
            if (const QString en = AnalysisReview::field(*item, "en"); !en.isEmpty())
                line(koOrE("원문", "Source") + QStringLiteral(": ") + en, QStringLiteral("font-style:italic;"));
        }
    }
    line(koOrE("엔진은 이 셀의 영어 원문·최종본·제안 전문·다른 근거·용어집 줄을 이미 보고 있습니다. 반론이나 "
               "질문을 적으세요.",
               "The engine already sees this cell’s source, final text, the full proposal, other items and "
               "glossary "
               "lines. Write your objection or question."),
         QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600)));
    setIntro(intro);
    input()->setPlaceholderText(koOrE("반론·질문 (Enter 보내기 · Shift+Enter 줄바꿈)",
                                      "Objection or question (Enter to send · Shift+Enter newline)"));
    // Comes last, so that title, intro and input are in place before the talk begins.
    start(options.initial);
}

QString RevTalkPanel::keyOf(qint64 pid, const RevTalkOptions& o) {
    // Paragraph 42 as a whole gives "talk:42:cell:-1".
    QString key = QStringLiteral("talk:") + QString::number(pid) + u':' +
                  (o.index < 0 || !o.row ? QStringLiteral("cell") : o.row->id) + u':' + QString::number(o.index);
    // Twelve hex digits of the hash keep the key short however long the question is, while talks
    // with different first questions get different keys.
    if (o.initial)
        key += u':' + QString::fromLatin1(
                          QCryptographicHash::hash(o.initial->toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return key;
}

int RevTalkPanel::sheetWidth(int windowWidth) {
    // This is the body's width, without the handle. With nothing stored, a window of 1000 gives
    // 520 and one of 500 gives 460.
    return RevSidePanel::widthFor(Preferences::instance().getDouble(kWidthPref), kDefaultWidth, windowWidth, false);
}

QCoro::Task<> showRevTalk(QWidget* context, qint64 paragraphId, RevTalkOptions options) {
    if (!context) co_return;
    // A whole-paragraph talk drops the given row, so cellContext takes the suggestion from the
    // store when the panel is built.
    if (options.index < 0) options.row.reset();
    const QString key = RevTalkPanel::keyOf(paragraphId, options);
    RevDockCtl* dock = options.dock;
    // The builder below copies the options. Clearing the pointer first keeps a bare reference to
    // the dock out of that copy, and the panel does not use it.
    options.dock = nullptr;
    // Captures by value, so it doesn't depend on this coroutine's frame. The panel, and the
    // reading of its material, come into being only when the builder is called.
    std::function<QWidget*()> build = [paragraphId, options] {
        return new RevSidePanel(RevTalkPanel::kWidthPref, RevTalkPanel::kDefaultWidth,
                                new RevTalkPanel(paragraphId, options));
    };
    QCoro::Task<> opening = revOpenPanel(context, std::move(build), dock, key, QStringLiteral("talk"));
    co_await opening;
}

QToolButton* revCellTalkButton(QWidget* context, qint64 paragraphId, double size, RevDockCtl* dock) {
    auto* button = new QToolButton(context);
    button->setObjectName(QStringLiteral("revCellTalk"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont font = button->font();
    font.setBold(true);
    // A pixel size must be above 0, hence the floor of 1; a size of 14 gives 10.
    font.setPixelSize(std::max(1, int(size * 0.78)));
    button->setFont(font);
    button->setText(QStringLiteral("\U0001F4AC ") + koOrE("분석 검증", "Analysis check"));
    button->setToolTip(koOrE("분석 검증 — 엔진이 이 셀의 원문·최종본·상세 분석 제안·근거 전부를 보고 대화 · 요청하면 "
                             "상세 분석 제안을 고침",
                             "Analysis check — the engine sees the source, final text, proposal and all items; ask it "
                             "to revise the proposal"));
    // The dock may be deleted before a click. The pointer is then null, and the click acts as if
    // no dock had been given.
    const QPointer<RevDockCtl> dockRef(dock);
    QObject::connect(button, &QToolButton::clicked, button, [button, paragraphId, dockRef] {
        RevTalkOptions options;
        options.dock = dockRef;
        // Nothing waits for the result here; a QCoro coroutine runs on after its Task object is
        // gone.
        auto task = showRevTalk(button, paragraphId, options);
        Q_UNUSED(task);
    });
    return button;
}

} // namespace zelvora
