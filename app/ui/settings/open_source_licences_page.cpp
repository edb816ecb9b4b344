/*
 * Shows licence texts in a two-pane page: labels on the left, the selected entry's text on the
 * right. Entries come from a bundled JSON list followed by the licence registry, and are gathered
 * once, when the page is constructed. The list rows and the entries share one order, so a row
 * number is the index of its text.
 */
#include "ui/settings/open_source_licences_page.h"

#include "platform/asset_bundle.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

// A missing list gives no entries, and so does malformed JSON, because the parsed document then
// holds an empty array. Entries without a name are dropped, while a named one is kept even if its
// text stays empty.
QList<LicenceEntry> OpenSourceLicencesPage::libraryEntries() {
    QList<LicenceEntry> out;
    const auto bytes = AssetBundle::tryLoadBytes(QString::fromLatin1(kLibraryList));
    if (!bytes) return out;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) continue;
        QString text = o.value(QStringLiteral("notice")).toString();
        for (const QJsonValue& f : o.value(QStringLiteral("files")).toArray()) {
            const QString file = f.toString();
            // Only plain names inside the licences folder.
            if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
                file.startsWith(QLatin1Char('.')))
                continue;
            // A file that cannot be loaded is passed over. The blank line goes only between parts:
            // notice "A" with file "B" gives "A", a blank line, then "B", while an empty notice
            // gives just "B".
            if (auto licence = AssetBundle::tryLoadBytes(QStringLiteral("assets/licenses/") + file)) {
                if (!text.isEmpty()) text += QStringLiteral("\n\n");
                text += QString::fromUtf8(*licence);
            }
        }
        out.append({name, text});
    }
    return out;
}

QList<LicenceEntry> OpenSourceLicencesPage::allEntries() {
    QList<LicenceEntry> out = libraryEntries();
    out.append(LicenceRegistry::instance().entries());
    return out;
}

OpenSourceLicencesPage::OpenSourceLicencesPage(const QString& applicationName, QWidget* parent)
    : QWidget(parent), _entries(allEntries()) {
    setObjectName(QStringLiteral("openSourceLicencesPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 12, 4);
    _back = new QToolButton(bar);
    _back->setObjectName(QStringLiteral("licencesBack"));
    _back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    _back->setAutoRaise(true);
    connect(_back, &QToolButton::clicked, this, [this] {
        // An enclosing overlay gets the first chance to close; the navigator is popped only when
        // that call returns false, so one click never does both.
        if (ModalOverlay::finishFrom(this, {})) return;
        if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
    });
    row->addWidget(_back);
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("aboutLicencesTitle")), bar);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    row->addWidget(title, 1);
    root->addWidget(bar);

    auto* name = new QLabel(applicationName, this);
    name->setObjectName(QStringLiteral("licencesAppName"));
    name->setAlignment(Qt::AlignCenter);
    QFont nf = name->font();
    nf.setPixelSize(22);
    nf.setBold(true);
    name->setFont(nf);
    name->setContentsMargins(0, 6, 0, 8);
    root->addWidget(name);

    auto* split = new QSplitter(Qt::Horizontal, this);
    _list = new QListWidget(split);
    _list->setObjectName(QStringLiteral("licencesList"));
    for (const LicenceEntry& e : std::as_const(_entries))
        _list->addItem(e.packageLabel);
    _text = new QPlainTextEdit(split);
    _text->setObjectName(QStringLiteral("licencesText"));
    _text->setReadOnly(true);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    root->addWidget(split, 1);
    // Connected after the text view exists and before the first row is selected, so that selection
    // already fills the right pane.
    connect(_list, &QListWidget::currentRowChanged, this, &OpenSourceLicencesPage::showEntry);
    if (!_entries.isEmpty()) _list->setCurrentRow(0);
}

// The list reports row -1 when nothing is current, which clears the text instead of indexing out
// of range.
void OpenSourceLicencesPage::showEntry(int row) {
    if (row < 0 || row >= _entries.size()) {
        _text->clear();
        return;
    }
    _text->setPlainText(_entries[row].text);
}

// A plain child widget does not fill its own background by default, so without this whatever lies
// beneath could show through.
void OpenSourceLicencesPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace zelvora
