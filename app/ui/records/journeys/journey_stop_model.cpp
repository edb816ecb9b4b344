/*
 * Answers the stop list's questions about each row on demand. Nothing about a stop is copied here:
 * data() reads the shown stops, the selection and the visited marks from the JourneyStopRows
 * screen at each call. Two caches keyed by row number are the exception, one for whether a photo
 * can be read and one for the finished pixmaps. The pixmaps depend on the size given to
 * setPhotoSize(), so that has to be called before the photo role yields a picture. After a change
 * in the screen's state, refresh() makes the view ask again.
 */
#include "ui/records/journeys/journey_stop_model.h"

#include "platform/asset_bundle.h"
#include "services/settings/l10n_service.h"
#include "ui/records/journeys/journey_photo.h"
#include "ui/records/journeys/journey_stop_refs.h"

#include <QImageReader>
#include <QVariantMap>

namespace zelvora {

JourneyStopModel::JourneyStopModel(JourneyStopRows* rows, QObject* parent) : QAbstractListModel(parent), _rows(rows) {}

int JourneyStopModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : int(_rows->_shown().size());
}

QVariant JourneyStopModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int i = index.row();
    const JourneyStop& s = _rows->_shown()[i];
    switch (role) {
    case Qt::DisplayRole:
        return s.name();
    case HeadingRole:
        return _rows->periodHeading(i, false);
    case LineRole:
        return jsJoined({s.dates(), s.place()}, QStringLiteral("  ·  "));
    case EventRole:
        return s.event();
    case NumberRole:
        return i + 1;
    case VisitedRole:
        return _rows->isVisitedStop(i);
    case SourceLabelRole:
        return _rows->pairText("출처", "Source");
    case SourceRole:
        return s.sources().isEmpty() ? QString() : s.sources().first();
    case EditedRole:
        return s.edited();
    case RefLinesRole: {
        QVariantList out;
        // The heading is the same for the whole stop, yet every entry carries it, so a reader can
        // take it from whichever line it has.
        const QString heading = jrnRefsHeading(s);
        for (const JrnRefLine& line : jrnRefLines(s))
            out << QVariantMap{{QStringLiteral("kind"), line.url.isEmpty() ? QStringLiteral("text") : QStringLiteral("link")},
                               {QStringLiteral("text"), line.text},
                               {QStringLiteral("url"), line.url},
                               {QStringLiteral("supports"), line.supports},
                               {QStringLiteral("heading"), heading}};
        const QList<JrnLibLine> libs = jrnLibLines(s);
        // Library lines follow all reference lines. Their "lib" number is the position in
        // jrnLibLines(), so whoever acts on it has to look it up in that same list.
        for (int k = 0; k < libs.size(); ++k)
            out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("lib")},
                               {QStringLiteral("text"), libs[k].text},
                               {QStringLiteral("lib"), k},
                               {QStringLiteral("heading"), heading}};
        return out;
    }
    case RefLineCountRole:
        return jrnRefLineCount(s);
    case HasPhotoRole: {
        // Checked once per row, as the view asks often and the check opens a file. It asks the
        // reader for format and size rather than decoding the picture.
        if (!_loads.contains(i)) {
            const std::optional<QString> photo = _rows->journey().photoOf(s.id());
            bool loads = false;
            if (photo) {
                QImageReader reader(AssetBundle::rootFolder() + u'/' + *photo);
                loads = reader.canRead() && reader.size().isValid();
            }
            _loads.insert(i, loads);
        }
        return _loads.value(i);
    }
    case PhotoRole: {
        // HasPhotoRole is true only after photoOf() gave a value, which is what allows the
        // dereference below.
        if (_photoWidth <= 0 || !data(index, HasPhotoRole).toBool()) return {};
        if (!_photos.contains(i))
            _photos.insert(i, jrnSafeImage(*_rows->journey().photoOf(s.id()), _photoHeight, _photoWidth, _photoWidth));
        return _photos.value(i);
    }
    case CreditRole: {
        const std::optional<nlohmann::ordered_json> credit = _rows->journey().creditOf(s.id());
        if (!credit || !credit->is_object()) return QString();
        // A missing or non-string field reads as empty and the separator stays: an author "A"
        // without a license gives "📷 A · ".
        auto field = [&credit](const char* key) {
            const auto it = credit->find(key);
            return it != credit->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        const auto ref = credit->find("ref");
        const bool isRef = ref != credit->end() && ref->is_boolean() && ref->get<bool>();
        QString prefix;
        if (isRef) prefix = l10n().uiLanguage() == QStringLiteral("ko") ? QStringLiteral("참고 사진 · ") : l10n().tE(QStringLiteral("Reference · "));
        return prefix + QStringLiteral("📷 ") + field("author") + QStringLiteral(" · ") + field("license");
    }
    case VisitTextRole:
        return _rows->isVisitedStop(i) ? QStringLiteral("✔ ") + _rows->pairText("다녀옴", "Visited")
                                         : QStringLiteral("○ ") + _rows->pairText("방문 기록", "Mark visited");
    case SelectedRole:
        return i == _rows->sel();
    case ColourRole:
        // Visited wins over selected: a selected stop that is visited stays green, and gold shows
        // only on an unvisited one.
        if (_rows->isVisitedStop(i)) return QColor::fromRgb(JourneyStopRows::kGreen);
        return QColor::fromRgb(i == _rows->sel() ? JourneyStopRows::kGold : JourneyStopRows::kTeal);
    default:
        return {};
    }
}

void JourneyStopModel::setPhotoSize(int width, int height) {
    if (width == _photoWidth && height == _photoHeight) return;
    // True for any change of height, a smaller one too: 120 to 90 also needs a new layout.
    const bool taller = height != _photoHeight;
    _photoWidth = width;
    _photoHeight = height;
    // _loads stays, since whether a file can be read does not depend on the size.
    _photos.clear();
    // Rows with photos change their height: the view measures them again.
    if (taller) Q_EMIT layoutChanged();
}

void JourneyStopModel::refresh() {
    // An empty list has no first and last index to report. Without a role list the signal stands
    // for all roles.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

} // namespace zelvora
