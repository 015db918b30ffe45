#pragma once
// A composite's settings record, replaced whole through the composite's change path. So far it
// carries the frame rate and the background colour; the composite camera and the record's XML
// form join it with the project file.
namespace Ostrel::Projects {

struct CompositeProperty {
    double fps = 30.0;
    double backgroundColor[3] = {0.0, 0.0, 0.0}; // red, green, blue in [0, 1]

    bool operator==(const CompositeProperty&) const = default;
};

} // namespace Ostrel::Projects
