#pragma once

#include "ui/research/mind_map/mind_map_model.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace zelvora {

// One node of a branch picture, with its texts resolved on the UI thread.
struct _MmSheetNode {
    QString key;
    QPointF c;
    QSizeF size;
    // An event card; an event key without its event draws nothing.
    bool isEvent = false;
    bool hasEvent = false;
    QColor colour;
    QString date;
    QString title;
    QString label;
};

struct _MmSheetEdge {
    QPointF a;
    QPointF b;
    QColor colour;
};

// A branch picture read off the map once; drawing it needs nothing of the map.
struct _MmSheet {
    QList<_MmSheetNode> nodes;
    QList<_MmSheetEdge> edges;
    QString note;
    QRectF frame;
    double k = 1;
    QSize px;
    QString rootLabel;
    QString title;
};

// The picture of the node and everything below it, or a sheet made up from its data when nothing
// of it is open on the map.
_MmSheet _mmSheetOf(const _RsMindMapState& s, const QString& key);
// Safe on a worker: draws onto an image of the sheet's pixel size.
QImage _mmRender(const _MmSheet& sheet);
// Empty when encoding failed.
QByteArray _mmRenderPng(const _MmSheet& sheet);

// Draws the branch on a worker, files it in the mind-map box and says so on `host` while it
// stands: with `go` My Research opens on the box instead. A picture that cannot be made or
// filed says that it was not saved. `done` (tests) gets whether it was filed.
void _captureBranch(const _RsMindMapState& s, const QString& key, bool go, QWidget* host,
                    std::function<void(bool filed)> done = {});

} // namespace zelvora
