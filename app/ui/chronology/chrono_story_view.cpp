#include "ui/chronology/chrono_story_view.h"

#include "platform/asset_bundle.h"
#include "services/library/bilingual_text.h"
#include "services/research/research_db_hub.h"
#include "ui/chronology/chrono_photos.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QSet<QString>& chronoStoryAssets() {
    static const QSet<QString> paths = [] {
        const QStringList all = AssetBundle::manifest();
        return QSet<QString>(all.begin(), all.end());
    }();
    return paths;
}

QString chronoStoryRightTrimmed(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && line.at(n - 1).isSpace()) --n;
    return line.left(n);
}

QLabel* chronoStoryLabel(const QString& text, Qt::TextFormat format, int px, const QString& colour, int weight, double lineHeight,
                         QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(format);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (format == Qt::RichText)
        l->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(int(lineHeight * 100)).arg(text));
    else l->setText(text);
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

QString ChronoStoryView::_bold(const QString& text) {
    const QStringList pieces = text.split(QStringLiteral("**"));
    QString out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        piece.remove(QLatin1Char('`'));
        const QString escaped = piece.toHtmlEscaped();
        out += i % 2 ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
    }
    return out;
}

bool ChronoStoryView::_imgAvail(const QString& ref) {
    if (ref.startsWith(QLatin1String("http"))) return true;
    if (ref.startsWith(QLatin1String("assets/"))) return chronoStoryAssets().contains(ref);
    if (ref.startsWith(QLatin1String("rdb:"))) {
        const std::optional<QString> path = ResearchDbHub::instance().mediaPath(ref);
        return path && QFileInfo::exists(*path);
    }
    return QFileInfo::exists(ref);
}

QString ChronoStoryView::photoRef(const QString& fileName, const QHash<QString, QString>& imageByName) {
    if (const auto it = imageByName.constFind(QStringLiteral("k_") + fileName); it != imageByName.cend()) return *it;
    if (const auto it = imageByName.constFind(fileName); it != imageByName.cend()) return *it;
    return QStringLiteral("assets/research/img/k_") + fileName;
}

QList<ChronoStoryView::Block> ChronoStoryView::blocks(const QString& body, const QHash<QString, QString>& imageByName) {
    static const QRegularExpression kPhoto(QStringLiteral("\\(사진:\\s*`([0-9a-f]{16}\\.jpg)`\\s*(?:—\\s*([^)]*))?\\)"));
    QList<Block> out;
    QStringList buffer;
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
            buffer << QStringLiteral("• ") + line.mid(2);
            flush();
        } else {
            buffer << line;
        }
    }
    flush();
    return out;
}

ChronoStoryView::ChronoStoryView(std::optional<QString> body, QHash<QString, QString> imageByName, bool wide, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("chronoStory"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(18, 16, 18, 24);
    col->setSpacing(10);
    if (!body) {
        auto* none = chronoStoryLabel(koOrE("정리본이 없습니다", "No story"), Qt::PlainText, 14, QStringLiteral("#6B7780"), 400, 1, page);
        none->setObjectName(QStringLiteral("chronoStoryNone"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none, 1);
        setWidget(page);
        return;
    }
    for (const Block& b : blocks(*body, imageByName)) {
        switch (b.kind) {
        case Block::Kind::heading: {
            if (b.level >= 2) col->addSpacing(18);
            const int px = b.level == 1 ? 21 : b.level == 2 ? 18 : 16;
            auto* h = chronoStoryLabel(b.text, Qt::PlainText, px, b.level == 1 ? QStringLiteral("#1F2A30") : QStringLiteral("#00695C"),
                                       900, 1, page);
            h->setObjectName(QStringLiteral("chronoStoryHeading"));
            col->addWidget(h);
            break;
        }
        case Block::Kind::rule: {
            auto* line = new QFrame(page);
            line->setObjectName(QStringLiteral("chronoStoryRule"));
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #D5DCDF;"));
            col->addWidget(line);
            break;
        }
        case Block::Kind::quote: {
            auto* q = chronoStoryLabel(_bold(b.text), Qt::RichText, 13, QStringLiteral("#5F6B73"), 400, 1.6, page);
            q->setObjectName(QStringLiteral("chronoStoryQuote"));
            auto* box = new QFrame(page);
            box->setAutoFillBackground(true);
            QPalette pal = box->palette();
            pal.setColor(QPalette::Window, QColor(0xF1F6F5));
            box->setPalette(pal);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 12, 0);
            row->setSpacing(12);
            auto* bar = new QFrame(box);
            bar->setFixedWidth(3);
            bar->setAutoFillBackground(true);
            QPalette barPal = bar->palette();
            barPal.setColor(QPalette::Window, QColor(0x00897B));
            bar->setPalette(barPal);
            row->addWidget(bar);
            q->setParent(box);
            q->setContentsMargins(0, 8, 0, 8);
            row->addWidget(q, 1);
            col->addWidget(box);
            break;
        }
        case Block::Kind::paragraph: {
            auto* p = chronoStoryLabel(_bold(b.text), Qt::RichText, 15, QStringLiteral("#1F2A30"), 400, 1.7, page);
            p->setObjectName(QStringLiteral("chronoStoryParagraph"));
            col->addWidget(p);
            break;
        }
        case Block::Kind::photo: {
            col->addWidget(ChronoPhotos::picture(b.ref, wide ? 380 : 300, page));
            if (!b.caption.isEmpty()) {
                auto* c = chronoStoryLabel(b.caption, Qt::PlainText, 12, QStringLiteral("#78838C"), 400, 1, page);
                c->setObjectName(QStringLiteral("chronoStoryCaption"));
                c->setAlignment(Qt::AlignCenter);
                col->addWidget(c);
            }
            break;
        }
        }
    }
    col->addStretch(1);
    setWidget(page);
}

} // namespace zelvora
