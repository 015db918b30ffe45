#pragma once
// A depth layer of a 2D footage: settings and name, and the parts that turn the picture into
// positions for its part of the image (mask image, depth map, depth primitives, plane, position
// map, collision map, two overlays, outline wire). The user's data (name, settings, mask file,
// lattice, primitives, plane) is what a copy keeps; everything else is derived and rebuilt.
#include <atomic>
#include <cstdint>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::Layer final
    : public Detail::PropertyMixin<_2DFootageProperty::LayerProperty,
                                   Detail::NameMixin<Detail::InstanceBindBase<Layer, _2DFootage>>>,
      public Detail::ILayerPartsOwner,
      public Detail::IUnProjectionPlaneOwner {
public:
    using TreeLink = IFootage::ViewLink;

    // dirtyFlags: rebuild the layer at the next pass.
    static constexpr uint32_t kDirtyWhole = 1;

    // Default settings, empty name and every part new; owner may be null (bound later).
    explicit Layer(_2DFootage* owner = nullptr);
    ~Layer() override;

    // A copy of source for owner, shown by treeItem: name, settings, mask file, lattice,
    // primitives and plane; the derived parts are new. Null when memory ran out.
    static LayerPtr Create(const Layer& source, _2DFootage* owner, TreeLink* treeItem);
    // The copy behind Create.
    Layer(const Layer& source, _2DFootage* owner, TreeLink* treeItem);

    // Counted once, through the model object's count; the plane sees the same count.
    void AddRef() const noexcept override { InstanceBindBase::AddRef(); }
    [[nodiscard]] bool TryAddRef() const noexcept override { return InstanceBindBase::TryAddRef(); }
    void Release() const noexcept override { InstanceBindBase::Release(); }
    Qel::IntrusivePtr<Project> GetProject() const override { return InstanceBindBase::GetProject(); }

    // Sets the dirty bit, then asks the owning footage to process; only the bit while unbound.
    void Invalidate() override;
    // Asks the footage for a pass without marking the whole layer changed: for edits that leave
    // their own dirty rectangle (lattice values under a brush), so the pass redoes only that.
    void RequestPass();
    bool IsDirty() const;
    // Clears the dirty bit and says whether it was set (the start of the layer's pass).
    bool TakeDirty();

    // The name, else "(" + mask file name without folder and extension + ")", else "(Layer)".
    Qel::String<char16_t> GetDisplayName() const;
    // Relabels the explorer row (main thread).
    void NotifyChanged(const void* sender);
    TreeLink* GetTreeItem() const;
    void SetTreeItem(TreeLink* treeItem);

    // The overlays, the plane and the wire, only when isCurrent (main thread).
    void Draw(bool isCurrent);

    // The layer's steps of the footage's passes (processing thread). Update redoes every part;
    // UpdateIncremental lets each part redo what its own dirty state names. Both bring both depth
    // sources up to date whatever the depth type.
    void Update();
    void UpdateIncremental();
    // Copies the positions into grid inside rect, through the mask image's vertex mask when it
    // has one, else the position map's valid mask; nothing while the layer is switched off.
    void MergeInto(Detail::PositionValueMap& grid, const Detail::VertexRegion& rect);
    // Drops everything derived; the lattice, the primitives and the plane stay.
    void ReleaseDerived();

    // The "Layer" element; loading neither invalidates nor announces.
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    void LoadXml(Qel::XmlReader& reader);

    Qel::IntrusivePtr<MaskImage> GetMaskImage() const;
    Qel::IntrusivePtr<DepthMap> GetDepthMap() const;
    Qel::IntrusivePtr<DepthPrim> GetDepthPrim() const;
    Qel::IntrusivePtr<PositionMap> GetPositionMap() const;
    Qel::IntrusivePtr<CollisionMap> GetCollisionMap() const;
    // The wire of the mask image's outline over the layer's positions.
    Qel::IntrusivePtr<GridView> GetGridView() const;
    Qel::IntrusivePtr<DepthMapOverlay> GetDepthMapOverlay() const;
    Qel::IntrusivePtr<DepthPrimOverlay> GetDepthPrimOverlay() const;
    // The layer's own plane, or the one a test gave it; null when a test took it away.
    Qel::IntrusivePtr<UnProjectionPlane> GetUnProjectionPlane() const;
    // Test hooks: a layer without one of its depth sources, or with another plane (whose owner
    // stays the test's).
    void SetDepthMap(const Qel::IntrusivePtr<DepthMap>& depthMap);
    void SetDepthPrim(const Qel::IntrusivePtr<DepthPrim>& depthPrim);
    void SetUnProjectionPlane(const Qel::IntrusivePtr<UnProjectionPlane>& plane);

    // What its plane needs of it: the plane operations with the footage's camera (zeros while
    // the layer has no footage).
    Qel::Vector2<double> ProjectPlanePositionToImage(UnProjectionPlane& plane) override;
    Qel::Vector3<double> ComputePlanePositionFromAnchor(UnProjectionPlane& plane) override;
    Qel::Vector3<double> ComputePlaneRealPosition(UnProjectionPlane& plane) override;

    // What its mask image, depth sources, position map and collision map need of it.
    void RefreshDisplayName(const void* sender) override { NotifyChanged(sender); }
    ImageCache::EntryPtr FetchMaskImage() override;
    Detail::VertexRegion GetImageVertexRegion() override;
    bool CopyDrawImageVertexMask(Detail::RegionMask& out) override;
    void AddPositionMapDirtyRegion(const Detail::VertexRegion& vertices) override;
    bool GetDrawImageContentRect(Qel::Rect& out) override;
    void MarkPositionMapDirty() override;
    uint32_t GetDepthType() override;
    uint32_t GetChangeFlags() override { return changeFlags.load(); }
    void MarkCollisionMapDirty() override;
    void AddCollisionMapDirtyRegion(const Detail::VertexRegion& vertices) override;
    void MarkDepthOverlayDirty(uint32_t depthType, const Detail::VertexRegion& changed, bool whole) override;

    // Bit 0: the layer changed in the current pass. Written by the pass, read by its parts.
    std::atomic<uint32_t> changeFlags{0};

protected:
    void OnNameChanged(const void* sender) override { NotifyChanged(sender); }
    void FollowUpPropertyChange() override { Invalidate(); }

private:
    // The stages both run, in order, with the pass's checkpoints between them.
    void UpdateStages(bool incremental);
    // The steps after the position map, common to both passes.
    void UpdateDerivedViews();

    TreeLink* treeItem_ = nullptr;
    uint32_t dirtyFlags_ = 0;
    Qel::IntrusivePtr<MaskImage> maskImage_;
    Qel::IntrusivePtr<GridView> gridView_;
    Qel::IntrusivePtr<DepthMap> depthMap_;
    Qel::IntrusivePtr<DepthMapOverlay> depthMapOverlay_;
    Qel::IntrusivePtr<DepthPrim> depthPrim_;
    Qel::IntrusivePtr<DepthPrimOverlay> depthPrimOverlay_;
    Qel::IntrusivePtr<UnProjectionPlane> plane_;
    Qel::IntrusivePtr<PositionMap> positionMap_;
    Qel::IntrusivePtr<CollisionMap> collisionMap_;
    bool ownsPlane_ = true; // false once a test gave the plane
};

} // namespace Ostrel::Projects
