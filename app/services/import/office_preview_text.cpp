#include "services/import/office_preview_text.h"

#include "services/backup/device_backup_zip.h"
#include "services/import/office_xml_scanner.h"
#include "services/import/xml_doctype.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/state_error.h"

#include <QFile>
#include <QMap>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>
#include <vector>

namespace zelvora {

namespace {

[[noreturn]] void previewFail(const char* key, const QVariantMap& params = {}) {
    throw StateError(L10nService::instance().t(QString::fromLatin1(key), params));
}

// Text runs of one element name (a "w:t", an "a:t", a "t"): every run, nested ones too, keeps the
// whole text below it, so an enclosing element can join its runs in the order they started.
class PreviewRuns {
  public:
    explicit PreviewRuns(QString name) : _name(std::move(name)) {}
    const QString& name() const { return _name; }
    qsizetype mark() const { return qsizetype(_runs.size()); }
    void open() {
        _open.push_back(_runs.size());
        _runs.emplace_back();
    }
    void close() { _open.pop_back(); }
    void text(QStringView t) {
        for (size_t i : _open) _runs[i] += t;
    }
    // `outermost`: no open element can ask for these runs again, so a lone run is moved out.
    QString joinedFrom(qsizetype from, bool outermost) {
        if (outermost && size_t(from) + 1 == _runs.size()) return std::move(_runs[size_t(from)]);
        QString out;
        for (size_t i = size_t(from); i < _runs.size(); ++i) out += _runs[i];
        return out;
    }
    // Runs no open element can still ask for.
    void dropIfIdle(bool idle) {
        if (idle && _open.empty()) _runs.clear();
    }

  private:
    QString _name;
    std::vector<QString> _runs;
    std::vector<size_t> _open;
};

struct PreviewPackage {
    explicit PreviewPackage(const QByteArray& bytes) : zip(bytes) {}
    ZipReader zip;
    qint64 inflated = 0;
};

QString previewStrictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) previewFail("previewNotUtf8");
    return text;
}

constexpr qint64 kPreviewCapSlack = 1024 * 1024;

// One entry's bytes under the per-entry cap and what is left of the total.
QByteArray previewEntry(PreviewPackage& pkg, qint64 index) {
    const ZipLimits limits = ZipLimits::document();
    const qint64 cap = std::min(limits.maxEntryBytes, limits.maxTotalBytes - pkg.inflated);
    QByteArray out;
    // Room for the stated size at once, so a part of tens of megabytes is not grown piece by
    // piece; a false size costs at most a reservation up to the cap.
    out.reserve(qsizetype(std::clamp<qint64>(pkg.zip.info(index).size, 0, cap)));
    bool over = false;
    try {
        // The reader's own cap lies past ours, so the piece that crosses ours reaches the sink and
        // an entry too long is told apart from a damaged one.
        pkg.zip.readInto(index, cap + kPreviewCapSlack, [&](const char* data, qint64 size) {
            if (out.size() + size > cap) {
                over = true;
                return false;
            }
            out.append(data, size);
            return true;
        });
    } catch (const ZipError& e) {
        if (over) previewFail("previewPackageTooLarge");
        previewFail("previewNotPackage", {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
    pkg.inflated += out.size();
    return out;
}

// Runs `onToken` over every token of a part; a part that is not well-formed fails the whole text.
// A document type declaration is taken out unexpanded, as the import reads it; one that never
// closes is left in and fails.
template <typename OnToken>
void previewParse(const QByteArray& bytes, OnToken&& onToken) {
    const QString markup = withoutDocumentType(previewStrictUtf8(bytes));
    OfficeXmlScanner xml(markup);
    for (auto token = xml.next(); token != OfficeXmlScanner::Token::end; token = xml.next()) {
        if (token == OfficeXmlScanner::Token::error)
            previewFail("previewNotXml", {{QStringLiteral("error"), xml.errorString()}});
        onToken(xml, token);
    }
}

// The joined runs of every element `para` (nested ones too), in the order the elements start.
QStringList previewParagraphs(const QByteArray& bytes, const QString& para, const QString& run) {
    PreviewRuns runs(run);
    QStringList out;
    std::vector<std::pair<qsizetype, qsizetype>> open;   // slot in `out`, first run
    previewParse(bytes, [&](OfficeXmlScanner& xml, OfficeXmlScanner::Token token) {
        if (token == OfficeXmlScanner::Token::startElement) {
            const QStringView name = xml.name();
            if (name == para) {
                open.emplace_back(out.size(), runs.mark());
                out.append(QString());
            } else if (name == runs.name() && !open.empty()) {
                runs.open();
            }
        } else if (token == OfficeXmlScanner::Token::endElement) {
            const QStringView name = xml.name();
            if (name == para && !open.empty()) {
                out[open.back().first] = runs.joinedFrom(open.back().second, open.size() == 1);
                open.pop_back();
                runs.dropIfIdle(open.empty());
            } else if (name == runs.name() && !open.empty()) {
                runs.close();
            }
        } else if (token == OfficeXmlScanner::Token::characters && !open.empty()) {
            runs.text(xml.text());
        }
    });
    return out;
}

std::optional<int> numberedPart(const QString& name, QLatin1String prefix) {
    static const QLatin1String suffix(".xml");
    if (!name.startsWith(prefix) || !name.endsWith(suffix)) return std::nullopt;
    const QStringView digits = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Numbered parts by number; of two with the same number the one stored later wins.
QMap<int, qint64> numberedParts(const ZipReader& zip, QLatin1String prefix) {
    QMap<int, qint64> out;
    for (qint64 i = 0; i < zip.count(); ++i) {
        const ZipEntryInfo info = zip.info(i);
        if (info.directory) continue;
        if (const auto n = numberedPart(info.name, prefix)) out.insert(*n, i);
    }
    return out;
}

QString docxText(PreviewPackage& pkg) {
    const auto index = pkg.zip.indexOf(QStringLiteral("word/document.xml"));
    if (!index) return {};
    QString out;
    for (const QString& p : previewParagraphs(previewEntry(pkg, *index), QStringLiteral("w:p"), QStringLiteral("w:t"))) {
        out += p;
        out += QLatin1Char('\n');
    }
    return out;
}

QString pptxText(PreviewPackage& pkg) {
    QString out;
    const QMap<int, qint64> slides = numberedParts(pkg.zip, QLatin1String("ppt/slides/slide"));
    for (auto it = slides.cbegin(); it != slides.cend(); ++it) {
        QString slide;
        for (const QString& p : previewParagraphs(previewEntry(pkg, it.value()), QStringLiteral("a:p"),
                                                  QStringLiteral("a:t"))) {
            const QString t = p.trimmed();
            if (t.isEmpty()) continue;
            slide += t;
            slide += QLatin1String("  \n");
        }
        out += QLatin1String("### Slide ") + QString::number(it.key()) + QLatin1String("\n\n") + slide +
               QLatin1String("\n\n---\n\n");
    }
    return out;
}

// A cell while its element is open: whether it takes a shared string, its first "v" child.
struct PreviewCell {
    int depth = 0;
    bool shared = false;
    bool hasV = false;
    int vDepth = -1;     // depth of the "v" being read, -1 when none
    QString v;
    qsizetype firstRun = 0;
    qsizetype slot = 0;     // where its value goes among the values of the open rows
};

QStringList sharedStrings(PreviewPackage& pkg) {
    const auto index = pkg.zip.indexOf(QStringLiteral("xl/sharedStrings.xml"));
    if (!index) return {};
    return previewParagraphs(previewEntry(pkg, *index), QStringLiteral("si"), QStringLiteral("t"));
}

QString sheetTable(const QByteArray& bytes, const QStringList& strings) {
    PreviewRuns runs(QStringLiteral("t"));
    std::vector<PreviewCell> cells;          // open cells, outermost first
    std::vector<QString> values;             // values of cells in the order they started
    std::vector<qsizetype> rows;             // first value of each open row
    QString out;
    bool headerDone = false;
    int depth = 0;
    auto writeRow = [&](qsizetype from) {
        QStringList row;
        bool blank = true;
        for (size_t i = size_t(from); i < values.size(); ++i) {
            QString v = values[i];
            if (blank && !QStringView(v).trimmed().isEmpty()) blank = false;
            if (v.contains(QLatin1Char('|'))) v.replace(QLatin1Char('|'), QLatin1Char('/'));
            row << v;
        }
        if (row.isEmpty() || blank) return;
        out += QLatin1String("| ") + row.join(QLatin1String(" | ")) + QLatin1String(" |\n");
        if (headerDone) return;
        headerDone = true;
        QStringList rule;
        for (qsizetype i = 0; i < row.size(); ++i) rule << QStringLiteral(" --- ");
        out += QLatin1Char('|') + rule.join(QLatin1Char('|')) + QLatin1String("|\n");
    };
    previewParse(bytes, [&](OfficeXmlScanner& xml, OfficeXmlScanner::Token token) {
        if (token == OfficeXmlScanner::Token::startElement) {
            ++depth;
            const QStringView name = xml.name();
            if (name == u"row") {
                rows.push_back(qsizetype(values.size()));
            } else if (name == u"c") {
                PreviewCell c;
                c.depth = depth;
                c.shared = xml.attribute(u"t") == u"s";
                c.firstRun = runs.mark();
                c.slot = qsizetype(values.size());
                cells.push_back(std::move(c));
                values.emplace_back();
            } else if (name == u"v" && !cells.empty() && cells.back().depth == depth - 1 && !cells.back().hasV) {
                cells.back().hasV = true;
                cells.back().vDepth = depth;
            } else if (name == runs.name() && !cells.empty()) {
                runs.open();
            }
        } else if (token == OfficeXmlScanner::Token::endElement) {
            const QStringView name = xml.name();
            if (name == u"c" && !cells.empty() && cells.back().depth == depth) {
                PreviewCell c = std::move(cells.back());
                cells.pop_back();
                QString value = c.hasV ? c.v : runs.joinedFrom(c.firstRun, cells.empty());
                if (c.shared) {
                    bool ok = false;
                    const int at = QStringView(value).trimmed().toInt(&ok);
                    value = ok && at >= 0 && at < strings.size() ? strings[at] : QString();
                }
                values[size_t(c.slot)] = std::move(value);
                runs.dropIfIdle(cells.empty());
                if (cells.empty() && rows.empty()) values.clear();
            } else if (name == u"row" && !rows.empty()) {
                writeRow(rows.back());
                rows.pop_back();
                if (cells.empty() && rows.empty()) values.clear();
            } else if (name == runs.name() && !cells.empty()) {
                runs.close();
            }
            for (PreviewCell& c : cells)
                if (c.vDepth == depth) c.vDepth = -1;
            --depth;
        } else if (token == OfficeXmlScanner::Token::characters) {
            if (!cells.empty()) runs.text(xml.text());
            for (PreviewCell& c : cells)
                if (c.vDepth >= 0) c.v += xml.text();
        }
    });
    return out;
}

QString xlsxText(PreviewPackage& pkg) {
    const QStringList strings = sharedStrings(pkg);
    QString out;
    const QMap<int, qint64> sheets = numberedParts(pkg.zip, QLatin1String("xl/worksheets/sheet"));
    for (auto it = sheets.cbegin(); it != sheets.cend(); ++it)
        out += QLatin1String("### Sheet ") + QString::number(it.key()) + QLatin1String("\n\n") +
               sheetTable(previewEntry(pkg, it.value()), strings) + QLatin1String("\n\n");
    return out;
}

QByteArray previewFileBytes(const QString& path, qint64 cap, const char* tooLargeKey) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        previewFail("previewUnreadable", {{QStringLiteral("error"), file.errorString()}});
    // A file over the cap is never read: a log of gigabytes costs nothing.
    if (file.size() > cap) previewFail(tooLargeKey);
    QByteArray bytes = readCapped(file, cap);
    if (bytes.size() > cap) previewFail(tooLargeKey);
    return bytes;
}

template <typename Make>
QFuture<PreviewText> previewOnWorker(Make make) {
    return QtConcurrent::run([make = std::move(make)]() -> PreviewText {
        try {
            return PreviewText::ok(make());
        } catch (const StateError& e) {
            return PreviewText::failure(e.message());
        } catch (const std::exception& e) {
            return PreviewText::failure(QString::fromUtf8(e.what()));
        }
    });
}

} // namespace

QString officePreviewText(OfficePreviewKind kind, const QByteArray& package) {
    // libzip opens zero bytes as an empty archive; a document it is not.
    if (package.isEmpty()) previewFail("previewNotPackage", {{QStringLiteral("error"), QStringLiteral("empty file")}});
    std::optional<PreviewPackage> pkg;
    try {
        pkg.emplace(package);
    } catch (const ZipError& e) {
        previewFail("previewNotPackage", {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
    if (pkg->zip.count() > ZipLimits::document().maxEntries) previewFail("previewPackageTooLarge");
    try {
        switch (kind) {
        case OfficePreviewKind::docx:
            return docxText(*pkg);
        case OfficePreviewKind::pptx:
            return pptxText(*pkg);
        case OfficePreviewKind::xlsx:
            return xlsxText(*pkg);
        }
    } catch (const ZipError& e) {
        // A damaged directory entry, met while the entries are listed.
        previewFail("previewNotPackage", {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
    return {};
}

QString officePreviewFileText(OfficePreviewKind kind, const QString& path) {
    return officePreviewText(kind, previewFileBytes(path, ZipLimits::document().maxTotalBytes, "previewPackageTooLarge"));
}

QString previewPlainFileText(const QString& path) {
    return previewStrictUtf8(previewFileBytes(path, kPreviewTextFileCap, "previewTooLarge"));
}

QFuture<PreviewText> _docxText(const QString& path) {
    return previewOnWorker([path] { return officePreviewFileText(OfficePreviewKind::docx, path); });
}

QFuture<PreviewText> _pptxText(const QString& path) {
    return previewOnWorker([path] { return officePreviewFileText(OfficePreviewKind::pptx, path); });
}

QFuture<PreviewText> _xlsxText(const QString& path) {
    return previewOnWorker([path] { return officePreviewFileText(OfficePreviewKind::xlsx, path); });
}

QFuture<PreviewText> previewTextFile(const QString& path) {
    return previewOnWorker([path] { return previewPlainFileText(path); });
}

} // namespace zelvora
