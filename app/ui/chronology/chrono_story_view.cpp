/*
 * Turns a story in light line markup into a column of widgets inside a scroll area. blocks() walks
 * the body line by line and returns a flat list of headings, rules, quotations, paragraphs and
 * photos; the constructor then adds widgets for them in the same order. Photo names go through
 * photoRef() and then _imgAvail(), and a photo that fails that check never becomes a block, so the
 * widget code needs no case for it. The parsing functions are static and touch no widget, so they
 * can be used without a view.
 */
#include "ui/chronology/chrono_story_view.h"

#include "platform/asset_bundle.h"
#include "services/library/bilingual_text.h"
#include "services/research/hub/research_db_hub.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/chronology/chrono_story_text.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The bundle's manifest as a set, built at the first call and kept for the rest of the run, so a
// photo reference costs one hash lookup instead of a search through the list.
const QSet<QString>& chronoStoryAssets() {
    static const QSet<QString> paths = [] {
        const QStringList all = AssetBundle::manifest();
        return QSet<QString>(all.begin(), all.end());
    }();
    return paths;
}

// Cuts the right end only. A line of nothing but blanks becomes empty and so ends a paragraph in
// blocks(), while an indented line keeps its leading spaces and does not pass for a heading or
// bullet.
QString chronoStoryRightTrimmed(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && line.at(n - 1).isSpace()) --n;
    return line.left(n);
}

QLabel* chronoStoryLabel(const QString& text, int px, const QString& colour, int weight, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Without a fixed format QLabel guesses whether a text is rich text, and a story line holding
    // tags would be rendered instead of shown.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setText(text);
    // Fonts and palettes, not style sheets: a long story has thousands of blocks.
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    l->setPalette(pal);
    return l;
}

} // namespace

// The runs are positions in the unescaped text, so each piece is cut first and escaped afterwards.
// "a **b** c" becomes the plain text "a b c" with the run {2, 1}, and comes out as "a <b>b</b> c".
QString ChronoStoryView::_bold(const QString& text) {
    const auto [plain, runs] = ChronoStoryText::boldRuns(text);
    QString out;
    qsizetype at = 0;
    for (const ChronoStoryText::Run& r : runs) {
        out += plain.mid(at, r.start - at).toHtmlEscaped() + QStringLiteral("<b>") + plain.mid(r.start, r.length).toHtmlEscaped() +
               QStringLiteral("</b>");
        at = r.start + r.length;
    }
    return out + plain.mid(at).toHtmlEscaped();
}

// A web reference counts as available without being fetched. The others are looked up where they
// live: bundled ones in the manifest, "rdb:" ones through the hub and then on disk, and anything
// else as a file path.
bool ChronoStoryView::_imgAvail(const QString& ref) {
    if (ref.startsWith(QLatin1String("http"))) return true;
    if (ref.startsWith(QLatin1String("assets/"))) return chronoStoryAssets().contains(ref);
    if (ref.startsWith(QLatin1String("rdb:"))) {
        const std::optional<QString> path = ResearchDbHub::instance().mediaPath(ref);
        return path && QFileInfo::exists(*path);
    }
    return QFileInfo::exists(ref);
}

// The "k_" variant of a picture wins over the plain name. A name found under neither key gets a
// bundled path that may not exist, which is why blocks() still asks _imgAvail() about the result.
QString ChronoStoryView::photoRef(const QString& fileName, const QHash<QString, QString>& imageByName) {
    if (const auto it = imageByName.constFind(QStringLiteral("k_") + fileName); it != imageByName.cend()) return *it;
    if (const auto it = imageByName.constFind(fileName); it != imageByName.cend()) return *it;
    return QStringLiteral("assets/research/img/k_") + fileName;
}

QList<ChronoStoryView::Block> ChronoStoryView::blocks(const QString& body, const QHash<QString, QString>& imageByName) {
    // The name must be sixteen lowercase hex digits and ".jpg" between backticks. The caption
    // after the dash is optional and ends at the first closing parenthesis.
    static const QRegularExpression kPhoto(QStringLiteral("\\(사진:\\s*`([0-9a-f]{16}\\.jpg)`\\s*(?:—\\s*([^)]*))?\\)"));
    QList<Block> out;
    QStringList buffer;
    // Makes one paragraph of the gathered lines and takes the photos out of it; they follow the
    // text even when they stood in its middle. "A (사진: `0123456789abcdef.jpg` — c) B" gives the
    // paragraph "A  B" and then the photo with caption "c". A paragraph of photos alone leaves no
    // text block.
    const auto flush = [&] {
        if (buffer.isEmpty()) return;
        QString text = buffer.join(QLatin1Char(' ')).trimmed();
        buffer.clear();
        QList<std::pair<QString, QString>> photos;
        QString rest;
        qsizetype from = 0;
        for (auto it = kPhoto.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            rest += text.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            photos.append({m.captured(1), m.captured(2).trimmed()});
        }
        rest += text.mid(from);
        rest = rest.trimmed();
        if (!rest.isEmpty()) out.append({Block::Kind::paragraph, 0, rest, {}, {}});
        for (const auto& [name, caption] : photos) {
            const QString ref = photoRef(name, imageByName);
            if (_imgAvail(ref)) out.append({Block::Kind::photo, 0, {}, ref, caption});
        }
    };
    for (const QString& raw : body.split(QLatin1Char('\n'))) {
        const QString line = chronoStoryRightTrimmed(raw);
        if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1Char('#'))) {
            // Text gathered so far must go out before the heading, or it would land below it.
            flush();
            int level = 0;
            while (level < line.size() && line.at(level) == QLatin1Char('#')) ++level;
            out.append({Block::Kind::heading, level, line.mid(level).trimmed(), {}, {}});
        } else if (line.trimmed() == QLatin1String("---")) {
            flush();
            out.append({Block::Kind::rule, 0, {}, {}, {}});
        } else if (line.startsWith(QLatin1Char('>'))) {
            flush();
            const QString quote = line.mid(1).trimmed();
            if (!quote.isEmpty()) out.append({Block::Kind::quote, 0, quote, {}, {}});
        } else if (line.startsWith(QLatin1String("- "))) {
            // Flushed at once, so the next bullet or plain line starts a paragraph of its own.
            buffer << QStringLiteral("• ") + line.mid(2);
            flush();
        } else {
            buffer << line;
        }
    }
    // The last paragraph may have no blank line after it to end it.
    flush();
    return out;
}

ChronoStoryView::ChronoStoryView(std::optional<QString> body, QHash<QString, QString> imageByName, bool wide, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("chronoStory"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    // The page is set before its blocks: the scroll area lays a page out when it is set, and a
    // long story is laid out once, when it is first shown.
    setWidget(page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(18, 16, 18, 24);
    col->setSpacing(10);
    // A missing body shows a notice in the middle of the page; an empty string is a story without
    // blocks and leaves the page blank.
    if (!body) {
        auto* none = chronoStoryLabel(koOrE("정리본이 없습니다", "No story"), 14, QStringLiteral("#6B7780"), 400, page);
        none->setObjectName(QStringLiteral("chronoStoryNone"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none, 1);
        return;
    }
    for (const Block& b : blocks(*body, imageByName)) {
        switch (b.kind) {
        case Block::Kind::heading: {
            if (b.level >= 2) col->addSpacing(18);
            const int px = b.level == 1 ? 21 : b.level == 2 ? 18 : 16;
            auto* h = chronoStoryLabel(b.text, px, b.level == 1 ? QStringLiteral("#1F2A30") : QStringLiteral("#00695C"), 900, page);
            h->setObjectName(QStringLiteral("chronoStoryHeading"));
            col->addWidget(h);
            break;
        }
        case Block::Kind::rule: {
            auto* line = new QFrame(page);
            line->setObjectName(QStringLiteral("chronoStoryRule"));
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            QPalette rulePal = line->palette();
            rulePal.setColor(QPalette::WindowText, QColor(0xD5DCDF));
            line->setPalette(rulePal);
            col->addWidget(line);
            break;
        }
        case Block::Kind::quote: {
            // The valid bar colour is what makes ChronoStoryText::quote() true; paragraphs pass
            // invalid colours for ground and bar.
            auto* q = new ChronoStoryText(b.text, {13, QColor(0x5F6B73), 1.6, QColor(0xF1F6F5), QColor(0x00897B)}, page);
            q->setObjectName(QStringLiteral("chronoStoryQuote"));
            col->addWidget(q);
            break;
        }
        case Block::Kind::paragraph: {
            auto* p = new ChronoStoryText(b.text, {15, QColor(0x1F2A30), 1.7, {}, {}}, page);
            p->setObjectName(QStringLiteral("chronoStoryParagraph"));
            col->addWidget(p);
            break;
        }
        case Block::Kind::photo: {
            col->addWidget(ChronoPhotos::picture(b.ref, wide ? 380 : 300, page));
            if (!b.caption.isEmpty()) {
                auto* c = chronoStoryLabel(b.caption, 12, QStringLiteral("#78838C"), 400, page);
                c->setObjectName(QStringLiteral("chronoStoryCaption"));
                c->setAlignment(Qt::AlignCenter);
                col->addWidget(c);
            }
            break;
        }
        }
    }
    // Takes up the spare height, so the blocks of a short story stay together at the top.
    col->addStretch(1);
}

} // namespace zelvora
