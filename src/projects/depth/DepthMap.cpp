#include "projects/depth/DepthMap.h"

#include "base/Callback.h"
#include "base/Limits.h"
#include "base/ValueParsing.h"
#include "base/WorkAbandon.h"
#include "projects/file/RecordReading.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/PartOwners.h"
#include "projects/footage2d/PassFailure.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using Interpolation = Detail::DepthMap;

namespace {

// Vertices the coverage's blocks set between two looks for waiting work: a few milliseconds.
constexpr int64_t kCheckpointVertices = int64_t(1) << 20;
// The largest rewrite of the vertex depths made under the depth lock (a stroke's rectangle):
// a few milliseconds of interpolation on a busy machine.
constexpr uint64_t kLockedRewriteVertices = uint64_t(1) << 20;

int32_t ClampResolution(int32_t value)
{
    return value < _2DFootage::DepthMap::kMinResolution   ? _2DFootage::DepthMap::kMinResolution
           : value > _2DFootage::DepthMap::kMaxResolution ? _2DFootage::DepthMap::kMaxResolution
                                                          : value;
}

// The smallest power of two not below value (value in 1..512, so at most 512).
int32_t RaiseToPowerOfTwo(int32_t value)
{
    int32_t power = 1;
    while (power < value)
        power <<= 1;
    return ClampResolution(power);
}

bool SameLattice(const _2DFootage::DepthMap::Property& a, const _2DFootage::DepthMap::Property& b)
{
    return a.resolution == b.resolution && a.offset.x == b.offset.x && a.offset.y == b.offset.y;
}

// The region form of the project file: {x,y,w,h}, four signed integers; missing items read 0.
Detail::VertexRegion ParseRegion(Qel::ConstString<char> text)
{
    int32_t v[4] = {0, 0, 0, 0};
    Qel::ConstString<char> item = Qel::FirstListItem(text);
    for (int i = 0; i < 4; ++i) {
        v[i] = Qel::ParseInt(item);
        item = Qel::NextListItem(text, item);
    }
    return {v[0], v[1], v[2], v[3]};
}

// Every lattice is laid as the cover of the image region it was laid over (and re-sampled as
// one), so a loaded pair that is not would be interpolated over vertices that have nothing to do
// with its nodes: a few nodes can claim a picture of any size, and without an image region the
// lattice could never be interpolated or re-sampled at all.
bool CoversImage(const Detail::VertexRegion& nodes, const Detail::VertexRegion& image,
                 const _2DFootage::DepthMap::Property& settings)
{
    return nodes == Detail::VertexRegion::ToLatticeNodes(settings, image);
}

bool WriteRegion(Qel::XmlWriter& writer, Qel::ConstString<char> name, const Detail::VertexRegion& r)
{
    Qel::String<char> text;
    bool ok = text.AppendUnit('{') && text.AppendInt(r.x) && text.AppendUnit(',') && text.AppendInt(r.y) &&
              text.AppendUnit(',') && text.AppendInt(r.w) && text.AppendUnit(',') && text.AppendInt(r.h) &&
              text.AppendUnit('}');
    return writer.WriteAttribute(name, text) && ok;
}

} // namespace

_2DFootage::DepthMap::DepthMap(Layer* owner)
{
    SetOwner(owner);
}

_2DFootage::DepthMap::DepthMap(const DepthMap& source, Layer* owner) : DepthMap(owner)
{
    ScopedLock lock(source.GetMutex());
    StoreProperty(source.GetProperty());
    physicalImageRegion_ = source.physicalImageRegion_;
    fileImageRegion_ = source.fileImageRegion_;
    latticeProperty_ = source.latticeProperty_;
    if (source.physicalDepthMap_) {
        LatticePtr copy = Qel::MakeCounted<Detail::PhysicalDepthMap>();
        if (copy && copy->Assign(*source.physicalDepthMap_))
            physicalDepthMap_ = copy;
    }
}

Detail::ILayerPartsOwner* _2DFootage::DepthMap::Owner(Qel::IntrusivePtr<Layer>& holder) const
{
    holder = GetOwner();
    return holder ? static_cast<Detail::ILayerPartsOwner*>(holder.Get()) : nullptr;
}

_2DFootage::DepthMap::Property _2DFootage::DepthMap::GetLatticeProperty() const
{
    ScopedLock lock(GetMutex());
    return latticeProperty_;
}

bool _2DFootage::DepthMap::IsLatticeCurrent() const
{
    ScopedLock lock(GetMutex());
    return physicalDepthMap_ && !physicalDepthMap_->values.IsEmpty() && SameLattice(GetProperty(), latticeProperty_);
}

_2DFootage::DepthMap::LatticePtr _2DFootage::DepthMap::GetLattice() const
{
    ScopedLock lock(GetMutex());
    return physicalDepthMap_;
}

Detail::VertexRegion _2DFootage::DepthMap::GetDirtyRegion() const
{
    ScopedLock lock(GetMutex());
    return dirtyRegion_;
}

Detail::VertexRegion _2DFootage::DepthMap::GetPhysicalImageRegion() const
{
    ScopedLock lock(GetMutex());
    return physicalImageRegion_;
}

Qel::String<char> _2DFootage::DepthMap::GetIdentifier() const
{
    ScopedLock lock(GetMutex());
    return identifier_;
}

bool _2DFootage::DepthMap::CopyPublished(Map* depthValues, RegionMask* coverageMask) const
{
    std::shared_lock depth(depthLock_);
    bool ok = true;
    if (depthValues)
        ok = isDepthPublished_ && depthValues->Assign(depthValues_) && depthValues->IsValid() && ok;
    if (coverageMask)
        ok = coverageMask->Assign(publishedCoverageMask_) && !coverageMask->words.IsEmpty() && ok;
    return ok;
}

// --- Setting changes -------------------------------------------------------------------------

int32_t _2DFootage::DepthMap::ChangeResolution(int32_t resolution, const void* sender)
{
    const Property old = GetProperty();
    if (!IsLatticeCurrent())
        return old.resolution;
    Property changed = old;
    changed.resolution = ClampResolution(resolution);
    if (changed.isResolutionPow)
        changed.resolution = RaiseToPowerOfTwo(changed.resolution);
    StorePhysicalChange(old, changed, sender);
    if (changed.resolution != old.resolution)
        InvalidateOwner();
    return changed.resolution;
}

int32_t _2DFootage::DepthMap::ChangeResolutionPow(bool isResolutionPow, const void* sender)
{
    const Property old = GetProperty();
    if (!IsLatticeCurrent())
        return old.resolution;
    Property changed = old;
    changed.isResolutionPow = isResolutionPow;
    if (isResolutionPow)
        changed.resolution = RaiseToPowerOfTwo(ClampResolution(changed.resolution));
    StorePhysicalChange(old, changed, sender);
    if (changed.resolution != old.resolution)
        InvalidateOwner();
    return changed.resolution;
}

Qel::Vector2<int32_t> _2DFootage::DepthMap::ChangeOffset(Qel::Vector2<int32_t> offset, const void* sender)
{
    const Property old = GetProperty();
    if (!IsLatticeCurrent())
        return old.offset;
    Property changed = old;
    changed.offset = offset;
    StorePhysicalChange(old, changed, sender);
    InvalidateOwner();
    return changed.offset;
}

void _2DFootage::DepthMap::StorePhysicalChange(const Property& oldProperty, const Property& newProperty,
                                               const void* sender)
{
    const auto project = GetProject();
    {
        CommandHistory::DroppedSteps dropped;
        ScopedLock lock(GetMutex());
        if (project) {
            Detail::RecordInHistory(project,
                                    Qel::MakeCounted<ChangePhysicalCommand>(this, physicalImageRegion_, latticeProperty_,
                                                                            physicalDepthMap_, oldProperty, newProperty),
                                    dropped);
        }
        StoreProperty(newProperty);
    }
    Announce(sender);
}

void _2DFootage::DepthMap::ApplyPhysical(const VertexRegion& imageRegion, const Property& latticeProperty,
                                         const LatticePtr& lattice, const Property& property)
{
    {
        ScopedLock lock(GetMutex());
        physicalImageRegion_ = imageRegion;
        latticeProperty_ = latticeProperty;
        physicalDepthMap_ = lattice;
        StoreProperty(property);
        dirtyRegion_ = lattice ? lattice->region : VertexRegion{};
    }
    Announce(nullptr);
    InvalidateOwner();
}

void _2DFootage::DepthMap::Announce(const void* sender)
{
    Detail::DeliverOnMainThread(
        Qel::MemFnCallback1R<DepthMap, void, const void*>(this, &DepthMap::DeliverPropertyChanged, sender));
}

void _2DFootage::DepthMap::DeliverPropertyChanged(const void* sender)
{
    PropertyChanged.Fire(*this, sender);
    OnPropertyChanged(sender);
}

// --- Rebuild steps -----------------------------------------------------------------------------

bool _2DFootage::DepthMap::EnsureLattice()
{
    Property property;
    {
        ScopedLock lock(GetMutex());
        if (physicalDepthMap_)
            return true;
        property = GetProperty();
    }
    Qel::IntrusivePtr<Layer> holder;
    Detail::ILayerPartsOwner* layer = Owner(holder);
    const VertexRegion image = layer ? layer->GetImageVertexRegion() : VertexRegion{};
    if (image.IsEmpty())
        return false;
    const VertexRegion nodes = VertexRegion::ToLatticeNodes(property, image);
    LatticePtr lattice = Qel::MakeCounted<Detail::PhysicalDepthMap>();
    if (!lattice || !lattice->Reset(nodes, 0.0))
        return false;
    ScopedLock lock(GetMutex());
    if (physicalDepthMap_)
        return true; // loaded or restored meanwhile: that one stands
    physicalDepthMap_ = lattice;
    latticeProperty_ = property;
    physicalImageRegion_ = image;
    dirtyRegion_ = nodes;
    return true;
}

void _2DFootage::DepthMap::Interpolate()
{
    VertexRegion dirty, image;
    Property settings, property;
    {
        ScopedLock lock(GetMutex());
        if (!physicalDepthMap_)
            return;
        // Every change of the lattice since the last pass lies inside dirtyRegion_ (a new or
        // re-sampled lattice marks all of it), so a working copy of the same region needs only
        // those nodes: a stroke then copies what it touched, not the whole lattice.
        if (latticeValues_.IsValid() && latticeValues_.region == physicalDepthMap_->region) {
            latticeValues_.CopyFromInRect(*physicalDepthMap_, dirtyRegion_);
        } else if (!latticeValues_.Assign(*physicalDepthMap_) || !latticeValues_.IsValid()) {
            latticeValues_.Clear();
            return;
        }
        dirty = dirtyRegion_;
        dirtyRegion_ = VertexRegion{};
        settings = latticeProperty_;
        image = physicalImageRegion_;
        property = GetProperty();
    }
    const VertexRegion taken = dirty;
    bool whole = false;
    if (settings.depthMapInterp != property.depthMapInterp) {
        settings.depthMapInterp = property.depthMapInterp;
        whole = true;
    }
    const VertexRegion vertices = VertexRegion::ToLattice(settings, image);
    const bool resize = !(depthValues_.IsValid() && depthValues_.region == vertices);
    if (!resize) {
        if (whole)
            dirty = latticeValues_.region;
    } else {
        const bool fits = FitsVertexGrid(vertices, image);
        if (!fits || !coverageMask_.Resize(vertices)) {
            if (fits && !vertices.IsEmpty())
                Detail::NotePassFailure("a layer's depth grid", vertices, sizeof(double));
            ClearDepthValues(false);
            coverageMask_.Resize({});
            return;
        }
        whole = true;
        dirty = latticeValues_.region;
    }
    // The working coverage first: it reads the layer's picture, which the depth lock must not
    // wait for. Given up part way, it is built again whole by the next pass, which finds no grid.
    if (whole && !BuildCoverageMask(settings.resolution)) {
        ClearDepthValues(false);
        coverageMask_.Resize({});
        return;
    }
    {
        // Readers wait for the rewrite of a stroke's rectangle, and then copy the depths and the
        // coverage of one rebuild step: never the zeros of a fresh grid nor a half-interpolated
        // one. A rewrite of much of the grid (a re-size, a new lattice) takes seconds, during
        // which the pass lets waiting work run; that work (a save) may wait for a thread that
        // waits here, so such a rewrite runs unpublished and without the lock, and readers find
        // no depths meanwhile, as before a first pass.
        std::unique_lock depth(depthLock_);
        if (resize && !depthValues_.Reset(vertices, 0.0)) {
            depthValues_.Clear();
            isDepthPublished_ = false;
            depth.unlock();
            if (!vertices.IsEmpty())
                Detail::NotePassFailure("a layer's depth grid", vertices, sizeof(double));
            coverageMask_.Resize({});
            return;
        }
        const bool large = resize || whole ||
                           Interpolation::DirtyNodesToVertexRegion(settings, latticeValues_.region, dirty).CellCount() >=
                               kLockedRewriteVertices;
        if (large) {
            isDepthPublished_ = false;
            depth.unlock();
        }
        // A stroke's rectangle is rewritten under the lock in a moment: nothing runs beside it
        // while the lock is held.
        if (!dirty.IsEmpty())
            Interpolation::InterpolateRegion(depthValues_, settings, latticeValues_, dirty);
        if (large)
            depth.lock();
        if (Qel::ShouldAbandonWork()) {
            // The program's end cut the rows short: nobody gets them, and a pass after this one
            // (there is none in the program) would interpolate the whole grid again.
            depthValues_.Clear();
            isDepthPublished_ = false;
            return;
        }
        // The coverage changes only with a whole rebuild.
        const bool mirrors = !whole && publishedCoverageMask_.region == coverageMask_.region &&
                             !publishedCoverageMask_.words.IsEmpty();
        if (!mirrors)
            publishedCoverageMask_.Assign(coverageMask_);
        isDepthPublished_ = depthValues_.IsValid();
    }
    const VertexRegion changed =
        whole ? vertices : Interpolation::DirtyNodesToVertexRegion(settings, latticeValues_.region, taken);
    {
        ScopedLock lock(GetMutex());
        latticeProperty_.depthMapInterp = property.depthMapInterp;
    }
    Qel::IntrusivePtr<Layer> holder;
    if (Detail::ILayerPartsOwner* layer = Owner(holder))
        layer->AddPositionMapDirtyRegion(changed);
}

void _2DFootage::DepthMap::Refresh()
{
    // The stage's first look: what it interpolates again looks on its own.
    if (Qel::Checkpoint())
        return;
    LatticePtr lattice;
    Property built, property;
    VertexRegion builtImage;
    {
        ScopedLock lock(GetMutex());
        lattice = physicalDepthMap_;
        built = latticeProperty_;
        builtImage = physicalImageRegion_;
        property = GetProperty();
    }
    Qel::IntrusivePtr<Layer> holder;
    Detail::ILayerPartsOwner* layer = Owner(holder);
    const VertexRegion image = layer ? layer->GetImageVertexRegion() : VertexRegion{};
    if (image == builtImage && SameLattice(property, built))
        return;
    if (!depthValues_.IsValid() || coverageMask_.words.IsEmpty() || !lattice || lattice->values.IsEmpty())
        return; // waits for a rebuild that has derived maps
    const VertexRegion nodes = VertexRegion::ToLatticeNodes(property, image);
    LatticePtr resampled = Qel::MakeCounted<Detail::PhysicalDepthMap>();
    if (!resampled || !resampled->Reset(nodes, 0.0))
        return;
    Interpolation::Resample(depthValues_, property, *resampled);
    {
        ScopedLock lock(GetMutex());
        // The vertex depths reflect the lattice as of the last Interpolate. When an undo replaced
        // the lattice or a tool edited it since, re-sampling them would lose that change: leave
        // it to the next rebuild, which interpolates the change first.
        if (physicalDepthMap_ != lattice || !dirtyRegion_.IsEmpty())
            return;
        physicalDepthMap_ = resampled;
        latticeProperty_ = property;
        physicalImageRegion_ = image;
        dirtyRegion_ = nodes;
    }
    ClearDepthValues(true);
    coverageMask_.Resize({});
    if (!RebuildDerived())
        return;
    Interpolate();
    if (layer)
        layer->AddPositionMapDirtyRegion(depthValues_.region);
}

bool _2DFootage::DepthMap::FitsVertexGrid(const VertexRegion& vertices, const VertexRegion& image) const
{
    // The grids of a lattice laid over a picture may be as large as the machine holds. The image
    // region of a loaded lattice is the file's word until it is re-sampled over the picture
    // (which needs this grid first): there a few nodes could claim a picture of any size, so the
    // grid, and the position grid of three times its size that follows it, is held to the cap.
    VertexRegion fromFile;
    {
        ScopedLock lock(GetMutex());
        fromFile = fileImageRegion_;
    }
    if (fromFile.IsEmpty() || !(image == fromFile))
        return true;
    Qel::IntrusivePtr<Layer> holder;
    Detail::ILayerPartsOwner* layer = Owner(holder);
    const VertexRegion picture = layer ? layer->GetImageVertexRegion() : VertexRegion{};
    return image == picture || Qel::FitsBlockCap(vertices.CellCount(), sizeof(Qel::Vector3<double>));
}

bool _2DFootage::DepthMap::RebuildDerived()
{
    if (depthValues_.IsValid() && !coverageMask_.words.IsEmpty())
        return true;
    Property settings;
    VertexRegion image;
    {
        ScopedLock lock(GetMutex());
        settings = latticeProperty_;
        image = physicalImageRegion_;
    }
    const VertexRegion vertices = VertexRegion::ToLattice(settings, image);
    if (!FitsVertexGrid(vertices, image)) {
        ClearDepthValues(false);
        coverageMask_.Resize({});
        return false;
    }
    bool sized = false;
    {
        std::unique_lock depth(depthLock_);
        sized = !vertices.IsEmpty() && depthValues_.Reset(vertices, 0.0);
    }
    if (!sized || !coverageMask_.Resize(vertices)) {
        if (!vertices.IsEmpty())
            Detail::NotePassFailure("a layer's depth grid", vertices, sizeof(double));
        ClearDepthValues(false);
        coverageMask_.Resize({});
        return false;
    }
    if (!BuildCoverageMask(settings.resolution)) {
        ClearDepthValues(false);
        coverageMask_.Resize({});
        return false;
    }
    std::unique_lock depth(depthLock_);
    isDepthPublished_ = true;
    publishedCoverageMask_.Assign(coverageMask_);
    return true;
}

void _2DFootage::DepthMap::ClearDepthValues(bool withCoverage)
{
    std::unique_lock depth(depthLock_);
    isDepthPublished_ = false;
    if (withCoverage)
        publishedCoverageMask_.Resize({});
    depthValues_.Clear();
}

bool _2DFootage::DepthMap::BuildCoverageMask(int32_t resolution)
{
    RegionMask& mask = coverageMask_;
    if (mask.words.IsEmpty())
        return true;
    for (uint32_t& word : mask.words)
        word = 0;
    RegionMask image;
    Qel::IntrusivePtr<Layer> holder;
    Detail::ILayerPartsOwner* layer = Owner(holder);
    if (!layer || !layer->CopyDrawImageVertexMask(image) || image.words.IsEmpty())
        return !Qel::Checkpoint();
    const VertexRegion& area = mask.region;
    if (resolution < 2) {
        mask.CopyFrom(image);
        return !Qel::Checkpoint();
    }
    const int64_t r = resolution;
    // One block per lattice cell with its border: r + 1 vertices each way from every multiple
    // of r, so neighbouring blocks share their edge vertices. A photograph's 48 million vertices
    // take a fifth of a second: the pass looks for waiting work between rows of blocks.
    int64_t sinceLook = 0;
    for (int64_t by = 0; by < area.h; by += r) {
        sinceLook += (r + 1) * int64_t(area.w);
        if (sinceLook >= kCheckpointVertices) {
            sinceLook = 0;
            if (Qel::Checkpoint())
                return false;
        }
        for (int64_t bx = 0; bx < area.w; bx += r) {
            const VertexRegion block = VertexRegion::Intersect(
                area, VertexRegion::FromWide(area.x + bx, area.y + by, r + 1, r + 1));
            const VertexRegion probe = VertexRegion::Intersect(block, image.region);
            bool any = false;
            for (int32_t y = probe.y; !any && y < probe.y + probe.h; ++y) {
                for (int32_t x = probe.x; x < probe.x + probe.w; ++x) {
                    if (image.IsSetAt(x, y)) {
                        any = true;
                        break;
                    }
                }
            }
            if (!any)
                continue;
            for (int32_t y = block.y; y < block.y + block.h; ++y) {
                for (int32_t x = block.x; x < block.x + block.w; ++x)
                    mask.Set(y - area.y, x - area.x);
            }
        }
    }
    return !Qel::Checkpoint();
}

void _2DFootage::DepthMap::ReleaseDerived()
{
    latticeValues_.Clear();
    ClearDepthValues(true);
    coverageMask_.Resize({});
}

// --- Tools -------------------------------------------------------------------------------------

void _2DFootage::DepthMap::MarkLatticeChanged()
{
    {
        ScopedLock lock(GetMutex());
        if (physicalDepthMap_)
            dirtyRegion_ = physicalDepthMap_->region;
    }
    InvalidateOwner();
}

void _2DFootage::DepthMap::RequestOwnerPass()
{
    if (const Qel::IntrusivePtr<Layer> layer = GetOwner())
        layer->RequestPass();
}

void _2DFootage::DepthMap::ClearPublishedDepth()
{
    std::unique_lock depth(depthLock_);
    isDepthPublished_ = false;
}

void _2DFootage::DepthMap::PasteRaster(const Map& raster)
{
    if (raster.values.IsEmpty())
        return;
    ScopedLock lock(GetMutex());
    if (!physicalDepthMap_)
        return;
    for (double& value : physicalDepthMap_->values)
        value = 0.0;
    Interpolation::Resample(raster, latticeProperty_, *physicalDepthMap_);
}

// --- Project file ------------------------------------------------------------------------------

bool _2DFootage::DepthMap::Save(Qel::XmlWriter& writer, ProjectXmlContext& context) const
{
    ScopedLock lock(GetMutex());
    const bool hasValues = physicalDepthMap_ && physicalDepthMap_->IsValid();
    bool ok = writer.BeginElement("DepthMap");
    ok = writer.WriteAttribute("identifier", context.IdentifierOf(this)) && ok;
    ok = WriteRegion(writer, "physicalDepthMapRegion", hasValues ? physicalDepthMap_->region : VertexRegion{}) && ok;
    ok = WriteRegion(writer, "physicalImageRegion", physicalImageRegion_) && ok;
    Property stored = GetProperty();
    if (hasValues) {
        // A resolution or offset change waits for the rebuild that re-samples the lattice; until
        // then the lattice's nodes sit where its own settings put them, and those are what the
        // file must pair with it (a load takes the property for the lattice's settings too).
        stored.resolution = latticeProperty_.resolution;
        stored.offset = latticeProperty_.offset;
    }
    ok = stored.WriteXml(writer) && ok;
    if (hasValues) {
        // A fine lattice over a photograph holds millions of values: the text's room doubles as
        // it grows, or each value would copy the whole text so far.
        Qel::String<char> values;
        bool built = values.AppendUnit('{');
        bool first = true;
        for (const double value : physicalDepthMap_->values) {
            char number[Qel::Detail::kFixedDoubleBufferChars + 1];
            uint32_t n = 0;
            if (!first)
                number[n++] = ',';
            first = false;
            n += Qel::Detail::PrintTrimmedDouble(value, number + n);
            built = Qel::MakeRoomByDoubling(values, uint64_t(values.Length()) + n) &&
                    values.Append(Qel::ConstString<char>(number, n)) && built;
        }
        built = values.AppendUnit('}') && built;
        ok = writer.BeginElement("PhysicalDepthMap") && ok;
        ok = writer.WriteAttribute("values", values) && built && ok;
        ok = writer.EndElement() && ok;
    }
    return writer.EndElement() && ok;
}

void _2DFootage::DepthMap::Load(Qel::XmlReader& reader)
{
    VertexRegion latticeRegion, imageRegion;
    Qel::String<char> identifier;
    Property property;
    bool hasProperty = false;
    LatticePtr lattice;
    const auto settingsSoFar = [&] { return hasProperty ? property : GetLatticeProperty(); };
    Detail::ReadRecordElement(
        reader,
        [&](Qel::ConstString<char> name, Qel::ConstString<char> value) {
            if (name.Equals("physicalDepthMapRegion")) {
                latticeRegion = ParseRegion(value);
            } else if (name.Equals("physicalImageRegion")) {
                imageRegion = ParseRegion(value);
            } else if (name.Equals("identifier")) {
                Qel::String<char> storage;
                Qel::ConstString<char> text;
                if (reader.TextValue(storage, text))
                    identifier = text;
            }
        },
        [&](Qel::XmlReader& child) {
            if (child.Name().Equals(Property::ElementName())) {
                property = Property{};
                property.ReadXml(child);
                // The settings accept no other resolutions; a file's is held to the same range.
                property.resolution = ClampResolution(property.resolution);
                hasProperty = true;
                return true;
            }
            if (!child.Name().Equals("PhysicalDepthMap"))
                return false;
            // Only a region of at least one node each way whose values fit the block cap, and
            // that covers the image region as the settings lay a lattice, makes a lattice;
            // anything else leaves none, and the next rebuild lays a fresh one.
            const VertexRegion region =
                VertexRegion::FromWide(latticeRegion.x, latticeRegion.y, latticeRegion.w, latticeRegion.h);
            const bool covers = !region.IsEmpty() && CoversImage(region, imageRegion, settingsSoFar());
            const bool capped = covers && Qel::FitsBlockCap(region.CellCount(), sizeof(double));
            LatticePtr loaded = capped ? Qel::MakeCounted<Detail::PhysicalDepthMap>() : LatticePtr();
            if (!loaded || !loaded->Reset(region, 0.0))
                return false;
            Detail::ReadRecordElement(child, [&](Qel::ConstString<char> name, Qel::ConstString<char> value) {
                if (!name.Equals("values"))
                    return;
                // Item by item, at most one per node: a longer list is cut without being stored,
                // a shorter one leaves the rest at 0.0.
                const uint32_t count = loaded->values.Count();
                const uint32_t length = value.Length();
                Qel::ConstString<char> item = Qel::FirstListItem(value);
                for (uint32_t i = 0; i < count; ++i) {
                    loaded->values[i] = Qel::ParseDouble(item);
                    const uint64_t after = item.text ? uint64_t(item.text - value.text) + item.Length() : length;
                    if (after >= length || value.text[after] == '}')
                        break;
                    item = Qel::NextListItem(value, item);
                }
            });
            lattice = loaded;
            return true;
        });
    ScopedLock lock(GetMutex());
    identifier_ = identifier;
    // Settings read after the values decide as well.
    if (lattice && !CoversImage(lattice->region, imageRegion, hasProperty ? property : latticeProperty_))
        lattice.Reset();
    if (hasProperty) {
        StoreProperty(property);
        latticeProperty_ = property;
    }
    if (lattice) {
        physicalDepthMap_ = lattice;
        physicalImageRegion_ = imageRegion;
        fileImageRegion_ = imageRegion;
        dirtyRegion_ = lattice->region;
    }
}

} // namespace Ostrel::Projects
