#include "ui/pdf/pdf_link_source.h"

#include <QAbstractListModel>
#include <QPdfDocument>
#include <QtGlobal>
#include <memory>

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
#include <QPdfLinkModel>
#else
#include <dlfcn.h>
#endif

namespace zelvora {

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
std::unique_ptr<QAbstractListModel> makeLinkModel() {
    return std::make_unique<QPdfLinkModel>();
}
#else
// Qt 6.4 builds the link model into QtPdf and exports it, but ships no header for it. It is
// reached through its exported constructor and used only through QAbstractListModel and its
// properties, so nothing here depends on its private layout beyond its size, which is that of
// QObject (its state lives behind the d-pointer). Room to spare is allocated all the same.
using LinkModelCtor = void (*)(void* self, QObject* parent);
constexpr std::size_t kLinkModelRoom = 8 * sizeof(QAbstractListModel);

// The model's own deleting destructor would free its room as if it had its real size; it is
// destroyed in place instead and the room freed as it was allocated.
struct PlacedModelDelete {
    void operator()(QAbstractListModel* model) const {
        model->~QAbstractListModel();
        ::operator delete(static_cast<void*>(model));
    }
};

std::unique_ptr<QAbstractListModel, PlacedModelDelete> makeLinkModel() {
    static const auto ctor =
        reinterpret_cast<LinkModelCtor>(dlsym(RTLD_DEFAULT, "_ZN13QPdfLinkModelC1EP7QObject"));
    if (!ctor) return nullptr;
    void* room = ::operator new(kLinkModelRoom);
    ctor(room, nullptr);
    return std::unique_ptr<QAbstractListModel, PlacedModelDelete>(static_cast<QAbstractListModel*>(room));
}
#endif

int roleNamed(const QAbstractItemModel& model, const QByteArray& name) {
    const auto roles = model.roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.value() == name) return it.key();
    return -1;
}

} // namespace

PdfLinkSource pdfiumLinkSource() {
    return [](QPdfDocument* document, int page) {
        QList<PdfLinkArea> areas;
        if (!document || document->status() != QPdfDocument::Status::Ready) return areas;
        auto model = makeLinkModel();
        if (!model) return areas;
        model->setProperty("document", QVariant::fromValue(document));
        model->setProperty("page", page);
        const int rectRole = roleNamed(*model, "rectangle");
        const int urlRole = roleNamed(*model, "url");
        const int pageRole = roleNamed(*model, "page");
        const int locationRole = roleNamed(*model, "location");
        if (rectRole < 0) return areas;
        for (int row = 0; row < model->rowCount({}); ++row) {
            const QModelIndex index = model->index(row);
            PdfLinkArea area;
            area.rect = model->data(index, rectRole).toRectF();
            area.target.url = model->data(index, urlRole).toUrl();
            const QVariant target = model->data(index, pageRole);
            area.target.page = target.isValid() ? target.toInt() : -1;
            area.target.location = model->data(index, locationRole).toPointF();
            if (area.rect.isValid()) areas.append(area);
        }
        return areas;
    };
}

} // namespace zelvora
