#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zelvora {

struct EventWorkingCopy;

// The sections of the event editor that live in files of their own: the photo area, the source
// blocks and the places' map block. Each builder makes its section for the working copy as a child
// of `parent`; `redraw` redraws the editor after the section changed the working copy. Tests put
// their own builders here; unset, the editor leaves the section out.
struct RsEventEditorSections {
    // The main photo area at the top of the body; `owner` lives as long as the working copy.
    std::function<QWidget*(EventWorkingCopy& w, std::function<void()> redraw, QObject* owner, QWidget* parent)> photos;
    // One sources block: the Korean sources when `korean`, else the English ones, under `label`.
    std::function<QWidget*(EventWorkingCopy& w, bool korean, const QString& label, std::function<void()> redraw,
                           QWidget* parent)>
        sources;
    // The map block of the places, following the working copy's place focus.
    std::function<QWidget*(const QStringList& places, const QStringList& links, EventWorkingCopy& w, QWidget* parent)>
        placeMaps;
};

RsEventEditorSections& rsEventEditorSections();

} // namespace zelvora
