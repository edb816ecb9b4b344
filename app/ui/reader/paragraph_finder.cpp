/*
 * Filters a book's paragraphs while the user types and reports the one picked. ParagraphFinder
 * keeps each text twice, trimmed for display and lower-cased for the byte search. The panel
 * answers each change of query or language with a new search and refills its list. Results are
 * indexes into the paragraph list, and _shown keeps them in row order, which is how a clicked row
 * leads back to its paragraph.
 */
#include "ui/reader/paragraph_finder.h"

#include "services/settings/l10n_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <string_view>

namespace zelvora {

namespace {

// Where to anchor the byte search: on the rarest byte of the needle. A UTF-8 continuation byte
// is spread over 64 values, while every Hangul syllable starts with one of four lead bytes;
// English letters go by how often they occur, and blanks are everywhere.
int byteRarity(unsigned char b) {
    // Commonest letter first, so the position makes the score: 'e' gives 10 and 'z' gives 35.
    // ASCII outside the table, such as digits, gets 40, and a continuation byte beats them with
    // 100.
    static constexpr std::string_view kByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
    if (b == ' ') return 0;
    if (b >= 0xC0) return 1;
    if (b >= 0x80) return 100;
    if (const auto at = kByFrequency.find(char(b)); at != std::string_view::npos) return 10 + int(at);
    return 40;
}

// Index of the rarest byte; the strict comparison keeps the first one on a tie. For "the" the
// scores are 11, 17 and 10, so the result is 1, the 'h'. An empty needle gives 0, which
// containsBytes() does not use because it returns before that.
qsizetype pivotOf(std::string_view needle) {
    qsizetype best = 0;
    for (qsizetype i = 1; i < qsizetype(needle.size()); ++i)
        if (byteRarity(static_cast<unsigned char>(needle[i])) >
            byteRarity(static_cast<unsigned char>(needle[best])))
            best = i;
    return best;
}

// memchr leaps to the next copy of the pivot byte, and the whole needle is compared only there.
// The pivot must be an index into this same needle, as pivotOf() returns it.
bool containsBytes(std::string_view hay, std::string_view needle, qsizetype pivot) {
    if (needle.empty()) return true;
    if (needle.size() > hay.size()) return false;
    const char* base = hay.data();
    const std::size_t p = std::size_t(pivot);
    // With 10 bytes of hay, a needle of 3 and p = 1, stop is 9: the last spot tried is 8, where
    // the needle covers bytes 7 to 9. This bound keeps memcmp inside the hay, and the size test
    // above keeps the unsigned subtraction from wrapping.
    const std::size_t stop = hay.size() - needle.size() + p + 1; // one past the last pivot spot
    for (std::size_t from = p; from < stop;) {
        const void* hit = std::memchr(base + from, needle[p], stop - from);
        if (!hit) return false;
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + at - p, needle.data(), needle.size()) == 0) return true;
        // One byte on and no more, since a match may overlap the spot that just failed.
        from = at + 1;
    }
    return false;
}

} // namespace

// Entry i belongs to paragraph i, and search() and bodyOf() rely on that shared index. The
// userNote callback is used only during construction and may be empty; the stored Korean text is
// then taken.
ParagraphFinder::ParagraphFinder(QList<Paragraph> paragraphs, const std::function<QString(qint64)>& userNote)
    : _paragraphs(std::move(paragraphs)) {
    _entries.reserve(_paragraphs.size());
    for (const Paragraph& p : _paragraphs) {
        Entry e;
        e.number = p.number.value_or(QString()).trimmed();
        e.bodyEn = p.bodyEn.trimmed();
        const QString note = userNote ? userNote(p.id).trimmed() : QString();
        e.bodyKo = note.isEmpty() ? p.bodyKo.trimmed() : note;
        e.lowerEn = e.bodyEn.toLower().toStdString();
        e.lowerKo = e.bodyKo.toLower().toStdString();
        _entries.append(std::move(e));
    }
}

// Scans in order and stops once `limit` hits are found. An empty query matches every entry and so
// lists the first `limit` paragraphs. Any language but "en" searches the Korean side.
QList<int> ParagraphFinder::search(const QString& query, const QString& lang, int limit) const {
    QList<int> out;
    const QString q = query.trimmed();
    const QString lower = q.toLower();
    const bool en = lang == u"en";
    const std::string needleBytes = lower.toStdString();
    const std::string_view needle(needleBytes);
    const qsizetype pivot = pivotOf(needle);
    for (int i = 0; i < _entries.size() && out.size() < limit; ++i) {
        const Entry& e = _entries[i];
        // The number is compared as typed; only the text ignores case.
        if (q.isEmpty() || e.number.startsWith(q) || containsBytes(en ? e.lowerEn : e.lowerKo, needle, pivot))
            out.append(i);
    }
    return out;
}

QString ParagraphFinder::bodyOf(int index, const QString& lang) const {
    if (index < 0 || index >= _entries.size()) return {};
    return lang == u"en" ? _entries[index].bodyEn : _entries[index].bodyKo;
}

QString ParagraphFinder::rowLabel(const Paragraph& paragraph) {
    const QString number = paragraph.number.value_or(QString()).trimmed();
    return number.isEmpty() ? QStringLiteral("§·") : QStringLiteral("§") + number;
}

// A body of exactly 90 units stays whole; one of 91 is cut to 90 and gets the ellipsis.
QString ParagraphFinder::rowTitle(const QString& body) {
    if (body.size() <= kTitleChars) return body;
    return body.left(kTitleChars) + QStringLiteral("…");
}

ParagraphFinderPanel::ParagraphFinderPanel(ParagraphFinder finder, const QString& uiLang, QWidget* parent)
    : QWidget(parent), _finder(std::move(finder)),
      _lang(uiLang == u"ko" ? QStringLiteral("ko") : QStringLiteral("en")) {
    auto* l10n = &L10nService::instance();
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(l10n->tr(QStringLiteral("wqmFindPara")), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(15.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto makeChip = [this](const QString& text, const QString& lang) {
        auto* chip = new QPushButton(text, this);
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, lang] { setSearchLanguage(lang); });
        return chip;
    };
    // For any other UI language _koChip stays null, which setSearchLanguage() reads as "English
    // only".
    if (uiLang == u"ko") {
        _koChip = makeChip(l10n->tr(QStringLiteral("wqmKoLabel")), QStringLiteral("ko"));
        header->addWidget(_koChip);
        header->addSpacing(6);
    }
    _enChip = makeChip(l10n->tr(QStringLiteral("wqmEnLabel")), QStringLiteral("en"));
    header->addWidget(_enChip);
    layout->addLayout(header);

    _query = new QLineEdit(this);
    _query->setPlaceholderText(l10n->tr(QStringLiteral("wqmFindParaHint")));
    _query->setClearButtonEnabled(true);
    layout->addWidget(_query);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    _list = new QListWidget(this);
    _list->setWordWrap(true);
    _list->setUniformItemSizes(false);
    layout->addWidget(_list, 1);

    connect(_query, &QLineEdit::textChanged, this, [this] { _refilter(); });
    // A click and the activation it may also raise pick once: the sheet closes on the first.
    auto pick = [this](QListWidgetItem* item) {
        // Row i of the list shows _shown[i], because _refilter() rebuilds both together.
        const int row = _list->row(item);
        if (_picked || row < 0 || row >= _shown.size()) return;
        _picked = true;
        Q_EMIT chosen(_finder.paragraphs().at(_shown[row]));
    };
    connect(_list, &QListWidget::itemClicked, this, pick);
    connect(_list, &QListWidget::itemActivated, this, pick);

    setFocusProxy(_query);
    // Comes last because it sets the chips and fills the list, which must exist by now.
    setSearchLanguage(_lang);
}

// Sets the checked state of both chips itself. A click has already toggled its chip, so clicking
// the active one would otherwise leave neither checked.
void ParagraphFinderPanel::setSearchLanguage(const QString& lang) {
    _lang = lang == u"ko" && _koChip ? QStringLiteral("ko") : QStringLiteral("en");
    if (_koChip) _koChip->setChecked(_lang == u"ko");
    _enChip->setChecked(_lang == u"en");
    _refilter();
}

void ParagraphFinderPanel::_refilter() {
    _shown = _finder.search(_query->text(), _lang);
    _list->clear();
    for (int index : _shown) {
        const Paragraph& p = _finder.paragraphs().at(index);
        const QString title = ParagraphFinder::rowTitle(_finder.bodyOf(index, _lang));
        auto* item = new QListWidgetItem(ParagraphFinder::rowLabel(p) + QStringLiteral("  ") + title);
        item->setToolTip(title);
        _list->addItem(item);
    }
}

} // namespace zelvora
