#include "ui/desk/vq_desk_pages.h"

namespace zelvora {

VqDeskPages& vqDeskPages() {
    static VqDeskPages pages;
    return pages;
}

} // namespace zelvora
