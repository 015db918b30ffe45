#pragma once
// Stand-in for the depth clipboard until the depth tools exist: the payload that carries a
// layer's published depth raster, and the cut and paste commands of depth maps and depth
// primitives. The commands do not move depth; each answers Execute with the result a test set in
// DepthClipboardStandIn and counts what is asked of it. The real clipboard replaces this file.
#include <atomic>

#include "base/Clipboard.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Command.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

// The in-process payload of a depth copy.
class Clipboard2DFootageDepthMapData final : public Zorbel::IClipboardData {
public:
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    // Each makes a payload from the target's published raster (the caller holds the target's
    // data mutex) and puts it in the clipboard; a target without a raster changes nothing.
    static void StoreDepthMap(const _2DFootage::DepthMap& map);
    static void StoreDepthPrim(const _2DFootage::DepthPrim& prim);

    Map depth;
};

namespace Detail {

// What the stand-in commands answer and count (main thread).
struct DepthClipboardStandIn {
    static inline std::atomic<bool> executeResult{true};
    static inline std::atomic<int> executed{0};
    static inline std::atomic<int> undone{0};
    static inline std::atomic<int> redone{0};
};

template <typename Target>
class DepthClipboardCommand : public ICommand {
public:
    // Keeps the target and answers what the test chose.
    bool Execute(Target& target)
    {
        target_ = Qel::IntrusivePtr<Target>(&target);
        ++DepthClipboardStandIn::executed;
        return DepthClipboardStandIn::executeResult.load();
    }
    void Undo() override { ++DepthClipboardStandIn::undone; }
    void Redo() override { ++DepthClipboardStandIn::redone; }

private:
    Qel::IntrusivePtr<Target> target_;
};

} // namespace Detail

class _2DFootageDepthMapCutCommand final : public Detail::DepthClipboardCommand<_2DFootage::DepthMap> {};
class _2DFootageDepthPrimCutCommand final : public Detail::DepthClipboardCommand<_2DFootage::DepthPrim> {};
class _2DFootageDepthMapPasteCommand final : public Detail::DepthClipboardCommand<_2DFootage::DepthMap> {};
class _2DFootageDepthPrimPasteCommand final : public Detail::DepthClipboardCommand<_2DFootage::DepthPrim> {};

} // namespace Ostrel::Projects
