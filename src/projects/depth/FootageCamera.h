#pragma once
// The camera record a 2D footage is seen through: its own stored camera with the project's
// camera laid under every field it does not lock, and its draw image's size.
#include <cstdint>

#include "base/Lock.h"
#include "projects/file/ProjectProperty.h"
#include "projects/file/_2DFootageProperty.h"

namespace Ostrel::Projects::Detail {

// What building the camera reads of a footage.
class IUnProjectionFootage {
public:
    virtual Qel::Threading::Mutex& GetDataMutex() = 0;
    // The footage's stored camera record; read with the data mutex held.
    virtual const _2DFootageProperty::UnProjectionParam& GetStoredUnProjectionParam() const = 0;
    // Copies the owning project's settings record under the project's data mutex; false when the
    // footage has no project. Called without the footage's data mutex.
    virtual bool CopyProjectProperty(ProjectProperty& out) = 0;
    // The draw image's size in pixels; false when the footage has no draw image.
    virtual bool GetDrawImageSize(uint32_t& width, uint32_t& height) = 0;

protected:
    ~IUnProjectionFootage() = default;
};

// The camera record for use. Without a project: the stored record unchanged, flags included.
// Otherwise the project's camera merged into a default record, the footage's locked fields laid
// over it, the draw image's size (0 x 0 without one) filled in, and all locks clear. The
// footage's and the project's data mutexes are taken one after the other, never together.
_2DFootageProperty::UnProjectionParam GetUnProjectionParam(IUnProjectionFootage& footage);

} // namespace Ostrel::Projects::Detail
