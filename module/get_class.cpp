/*
 * Creates a view and turns each failure, whether a null allocation, missing buffers or a thrown
 * exception, into a null result.
 */
#include "terrainview/get_class.h"

#include <new>

#include "module/terrain_view.h"

extern "C" TV_EXPORT tv::ViewObject* GetClass() {
    try {
        auto* view = new (std::nothrow) tv::TerrainView;
        if (view == nullptr) {
            return nullptr;
        }
        if (!view->HasBuffers()) {
            delete view;
            return nullptr;
        }
        return view;
    } catch (...) {
        return nullptr;
    }
}
