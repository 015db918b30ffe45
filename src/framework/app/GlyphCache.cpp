#include "framework/app/GlyphCache.h"

#include <cstdio>
#include <cstring>

#include "framework/app/GlStateStack.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/Blit.h"
#include "platform/Gl.h"

namespace Zorbel {

using Qel::Imaging::Position;
using Qel::Imaging::Size;

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFF;
constexpr GLenum kPageInternalFormat = GL_COMPRESSED_RGBA; // 0x84EE, the driver's choice of compression

// The render state of glyph drawing, changed on the render-state stack's top record (GL is
// touched only where the record differs): texturing on, source-alpha blending, and an alpha
// test that drops the empty background.
void SetGlyphGlState()
{
    GlStateStack& state = GetGlStateStack();
    state.SetTexture2D(true);
    state.SetBlend(true);
    state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state.SetAlphaTest(true);
    state.SetAlphaFunc(GL_NOTEQUAL, 0.0f);
}

} // namespace

// ---- GlyphPage -----------------------------------------------------------------------------

GlyphPage::~GlyphPage()
{
    if (texture != 0) {
        const GLuint name = texture;
        DeleteTextureNames(1, &name);
    }
}

void GlyphPage::ApplyDrawState(GlyphPage*) { SetGlyphGlState(); }

// ---- GlyphCache: pages and slots (main thread) ---------------------------------------------

GlyphCache::~GlyphCache() { Stop(); }

GlyphCache& GlyphCache::Global()
{
    static GlyphCache cache;
    return cache;
}

void GlyphCache::Configure(const GlyphCacheSettings& settings) { settings_ = settings; }

uint32_t GlyphCache::FindGroup(const GlyphStyleKey& key, bool halfWidth, bool create)
{
    for (uint32_t g = 0; g < groups_.Count(); ++g)
        if (groups_[g].halfWidth == halfWidth && groups_[g].key == key)
            return g;
    if (!create)
        return kNoSlot;
    Group* group = groups_.PushBack(Group{});
    if (!group)
        return kNoSlot;
    group->key = key;
    group->halfWidth = halfWidth;
    return groups_.Count() - 1;
}

GlyphPageRef GlyphCache::CreatePage(const GlyphStyleKey& key, bool halfWidth, uint32_t group)
{
    GlyphPageRef page = Qel::MakeCounted<GlyphPage>();
    if (!page)
        return nullptr;
    const uint32_t w = halfWidth ? kCellSize / 2 : kCellSize;
    const uint32_t columns = kGlyphPageSize / (w + 1);
    const uint32_t rows = kGlyphPageSize / kGlyphRowPitch;
    if (!page->slots.Resize(columns * rows) ||
        !page->bitmap.Create(Qel::Imaging::kFormatA8R8G8B8, Size{kGlyphPageSize, kGlyphPageSize})) {
        page->slots.Clear();
        return nullptr;
    }
    if (settings_.useGl) {
        GLuint name = 0;
        glGenTextures(1, &name);
        if (name == 0) {
            page->bitmap.Destroy();
            page->slots.Clear();
            return nullptr;
        }
        page->texture = name;
    }
    page->flags = halfWidth ? GlyphPage::kHalfWidthFlag : 0;
    page->key = key;
    page->columns = columns;
    page->rows = rows;
    page->group_ = group;
    page->freeSlots_ = columns * rows;
    Qel::Imaging::Fill(page->bitmap.info, page->fillColour);
    if (page->texture != 0) {
        glBindTexture(GL_TEXTURE_2D, page->texture);
        glTexImage2D(GL_TEXTURE_2D, 0, kPageInternalFormat, kGlyphPageSize, kGlyphPageSize, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, page->bitmap.info.pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return page;
}

uint32_t GlyphCache::TakeFreeSlot(GlyphPage& page, char16_t c)
{
    for (uint32_t s = page.firstFree_; s < page.slots.Count(); ++s) {
        GlyphSlot& slot = page.slots[s];
        if (slot.character != 0)
            continue;
        slot = GlyphSlot{c, 0, 0, 1};
        --page.freeSlots_;
        page.firstFree_ = s + 1;
        page.hasNewSlots_ = true;
        return s;
    }
    return kNoSlot;
}

GlyphPageRef GlyphCache::FindOrAllocSlot(const GlyphStyleKey& key, char16_t c, bool halfWidth, uint32_t& slot)
{
    slot = kNoSlot;
    const uint32_t g = FindGroup(key, halfWidth, true);
    if (g == kNoSlot)
        return nullptr;
    uint32_t pageIndex = 0;
    uint32_t found = 0;
    if (index_.Find(g, c, pageIndex, found)) {
        GlyphPage* page = pages_[pageIndex].Get();
        GlyphSlot& s = page->slots[found];
        ++s.references;
        if (s.state == 0)
            page->hasNewSlots_ = true;
        slot = found;
        return GlyphPageRef(page);
    }
    // The first free slot of the first page of the group that has one.
    Group& group = groups_[g];
    for (uint32_t i = 0; i < group.pages.Count(); ++i) {
        GlyphPage* page = pages_[group.pages[i]].Get();
        if (page->freeSlots_ == 0)
            continue;
        const uint32_t s = TakeFreeSlot(*page, c);
        if (s == kNoSlot)
            continue;
        if (!index_.Insert(g, c, page->listIndex_, s)) {
            page->slots[s] = GlyphSlot{};
            ++page->freeSlots_;
            page->firstFree_ = s;
            return nullptr;
        }
        slot = s;
        return GlyphPageRef(page);
    }
    GlyphPageRef page = CreatePage(key, halfWidth, g);
    if (!page)
        return nullptr;
    if (!pages_.Reserve(pages_.Count() + 1) || !group.pages.Reserve(group.pages.Count() + 1))
        return nullptr;
    page->listIndex_ = pages_.Count();
    if (!index_.Insert(g, c, page->listIndex_, 0))
        return nullptr;
    pages_.PushBack(page);
    group.pages.PushBack(page->listIndex_);
    slot = TakeFreeSlot(*page, c);
    return page;
}

void GlyphCache::FreeUnusedSlots(GlyphPage& page)
{
    // Half-width pages keep every glyph they ever received.
    if (page.IsHalfWidth())
        return;
    for (uint32_t s = 0; s < page.slots.Count(); ++s) {
        GlyphSlot& slot = page.slots[s];
        if (slot.character == 0 || slot.references != 0 || (slot.state & kSlotRequested))
            continue;
        index_.Remove(page.group_, slot.character);
        slot = GlyphSlot{};
        ++page.freeSlots_;
        if (s < page.firstFree_)
            page.firstFree_ = s;
        const uint32_t w = page.GlyphWidth();
        for (uint32_t y = 0; y < kCellSize; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(page.bitmap.info.pixels) +
                                                    size_t(page.CellY(s) + y) * page.bitmap.info.pitch);
            for (uint32_t x = 0; x < w; ++x)
                row[page.CellX(s) + x] = page.fillColour;
        }
    }
}

void GlyphCache::ForgetPages()
{
    index_.Clear();
    groups_.Clear();
    for (GlyphPageRef& page : pages_) {
        if (page->texture != 0) {
            const GLuint name = page->texture;
            DeleteTextureNames(1, &name);
            page->texture = 0;
        }
    }
    pages_.Clear();
}

// ---- Requests (main thread) ----------------------------------------------------------------

void GlyphCache::Submit(GlyphPage& page)
{
    uint32_t n = 0;
    for (const GlyphSlot& slot : page.slots)
        n += slot.character != 0 && slot.state == 0;
    if (n == 0) {
        page.hasNewSlots_ = false;
        return;
    }
    // A request larger than the staging ring could never finish (its cells are held only once
    // all of it is done), so the rest waits for the next frame.
    const bool rest = n > stagingCells_;
    if (rest)
        n = stagingCells_;
    std::lock_guard<std::mutex> lock(mutex_);
    GlyphRequestView view = ring_.Append(&page, n);
    if (!view.record)
        return; // the slots stay new and go again next frame
    page.AddRef();
    uint32_t k = 0;
    for (uint32_t s = 0; s < page.slots.Count(); ++s) {
        GlyphSlot& slot = page.slots[s];
        if (slot.character == 0 || slot.state != 0)
            continue;
        if (k == n)
            break;
        slot.state = kSlotRequested;
        view.characters[k] = char16_t(slot.character);
        view.slotWords[k] = uint16_t(s | (page.IsHalfWidth() ? kSlotWordHalfWidth : 0));
        ++k;
    }
    page.hasNewSlots_ = rest;
    ++undone_;
    wake_.notify_one();
}

void GlyphCache::Update()
{
    for (GlyphPageRef& page : pages_) {
        if (!page->hasNewSlots_)
            continue;
        bool wanted = false;
        for (const GlyphSlot& slot : page->slots)
            if (slot.character != 0 && slot.references > 0 && slot.state == 0) {
                wanted = true;
                break;
            }
        if (wanted)
            Submit(*page);
        else
            page->hasNewSlots_ = false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ring_.IsEmpty() && finished_ > 0) {
        Upload(lock);
        Retire();
    }
}

bool GlyphCache::HasWaitingSlots()
{
    if (!thread_.IsRunning())
        return false;
    for (const GlyphPageRef& page : pages_)
        if (page->hasNewSlots_)
            return true;
    return false;
}

void GlyphCache::UploadPageTexture(GlyphPage& page)
{
    if (page.texture == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, page.texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kGlyphPageSize, kGlyphPageSize, GL_BGRA, GL_UNSIGNED_BYTE,
                    page.bitmap.info.pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlyphCache::Upload(std::unique_lock<std::mutex>& lock)
{
    const GlyphRequestView head = ring_.Head();
    uint32_t k = firstCell_;
    lock.unlock();
    GlyphPage* page = head.page;
    if (page && page->columns != 0 && page->rows != 0) {
        const uint32_t w = page->GlyphWidth();
        for (uint32_t i = 0; i < head.count; ++i) {
            const uint32_t s = head.slotWords[i] & 0x7FFF;
            if (s < page->slots.Count()) {
                GlyphSlot& slot = page->slots[s];
                slot.state = uint8_t((slot.state & ~kSlotRequested) | kSlotPresent);
                Qel::Imaging::Blit32Copy(page->bitmap.info, Position{page->CellX(s), page->CellY(s)},
                                         Size{w, kCellSize}, staging_.info, Position{0, kCellSize * k});
            }
            k = (k + 1) % stagingCells_;
        }
        FreeUnusedSlots(*page);
        UploadPageTexture(*page);
    }
    lock.lock();
}

bool GlyphCache::Retire()
{
    if (ring_.IsEmpty())
        return false;
    const GlyphRequestView head = ring_.Head();
    if (head.flags & kRequestInProgress)
        return false;
    if (GlyphPage* page = head.page) {
        for (uint32_t i = 0; i < head.count; ++i) {
            const uint32_t s = head.slotWords[i] & 0x7FFF;
            if (s < page->slots.Count())
                page->slots[s].state &= uint8_t(~kSlotRequested);
        }
        page->hasNewSlots_ = true;
        page->Release();
    }
    if (head.flags & kRequestPartial)
        progress_ = 0;
    if (head.flags & kRequestDone) {
        --finished_;
        heldCells_ -= head.count;
        firstCell_ = (firstCell_ + head.count) % stagingCells_;
        wake_.notify_one(); // cells are free again
    } else {
        --undone_;
    }
    ring_.RemoveHead();
    return true;
}

// ---- Start and stop --------------------------------------------------------------------------

bool GlyphCache::Start()
{
    StopRaster();
    stagingCells_ = settings_.stagingCells == 0 ? 1 : settings_.stagingCells;
    firstCell_ = heldCells_ = progress_ = finished_ = undone_ = wakeUps_ = 0;
    quit_ = false;
    colours_ = GlyphColours{};
    const char* failure = nullptr;
    if (!ring_.Allocate(settings_.queueBytes))
        failure = "glyph cache: cannot allocate the request queue";
    else if (!rasteriser_.Create(settings_.fonts))
        failure = rasteriser_.Error();
    else if (!staging_.Create(Qel::Imaging::kFormatA8R8G8B8, Size{kCellSize, kCellSize * stagingCells_}))
        failure = "glyph cache: cannot allocate the staging cells";
    if (failure) {
        std::fprintf(stderr, "%s; text will show empty cells\n", failure);
        rasteriser_.Release();
        staging_.Destroy();
        return false;
    }
    if (!thread_.Start(Qel::Threading::FunctionCallback(&GlyphCache::ThreadMain, this))) {
        std::fprintf(stderr, "glyph cache: cannot start the raster thread; text will show empty cells\n");
        rasteriser_.Release();
        staging_.Destroy();
        return false;
    }
    return true;
}

void GlyphCache::Stop()
{
    StopRaster();
    ForgetPages();
}

void GlyphCache::StopRaster()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.Join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (Retire()) {
        }
        firstCell_ = heldCells_ = progress_ = finished_ = undone_ = 0;
    }
    staging_.Destroy();
    rasteriser_.Release();
    ring_.Free();
}

// ---- The raster thread -----------------------------------------------------------------------

uint32_t GlyphCache::WakeUps() const { std::lock_guard<std::mutex> l(mutex_); return wakeUps_; }
uint32_t GlyphCache::QueuedRequests() const
{
    std::lock_guard<std::mutex> l(mutex_);
    uint32_t n = 0;
    for (GlyphRequestView v = ring_.Head(); v.record; v = ring_.Next(v))
        ++n;
    return n;
}
uint32_t GlyphCache::FinishedRequests() const { std::lock_guard<std::mutex> l(mutex_); return finished_; }
uint32_t GlyphCache::HeldCells() const { std::lock_guard<std::mutex> l(mutex_); return heldCells_; }
uint32_t GlyphCache::FirstCell() const { std::lock_guard<std::mutex> l(mutex_); return firstCell_; }
uint32_t GlyphCache::RingReadOffset() const { std::lock_guard<std::mutex> l(mutex_); return ring_.ReadOffset(); }
uint32_t GlyphCache::RingRegionA() const { std::lock_guard<std::mutex> l(mutex_); return ring_.RegionA(); }
uint32_t GlyphCache::RingUsed() const { std::lock_guard<std::mutex> l(mutex_); return ring_.Used(); }

void GlyphCache::ThreadMain(void* self) { static_cast<GlyphCache*>(self)->RasterLoop(); }

bool GlyphCache::ShouldWake() const
{
    // Work exists only while a request is not done and a staging cell is free; finished
    // requests waiting for the main thread are no reason to run.
    return undone_ > 0 && stagingCells_ - heldCells_ > progress_;
}

void GlyphCache::RasterLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || ShouldWake(); });
        if (quit_)
            return;
        ++wakeUps_;
        Step(lock);
    }
}

bool GlyphCache::Step(std::unique_lock<std::mutex>& lock)
{
    GlyphRequestView view;
    for (GlyphRequestView v = ring_.Head(); v.record; v = ring_.Next(v))
        if (!(v.flags & kRequestDone)) {
            view = v;
            break;
        }
    if (!view.record)
        return false;
    ring_.SetFlags(view, view.flags | kRequestInProgress);
    GlyphColours colours;
    if (view.page) {
        colours.text = view.page->key.text;
        colours.outline = view.page->key.outline;
        colours.clear = view.page->key.outline & 0x00FFFFFF;
    }
    const uint32_t held = heldCells_;
    const uint32_t progress = progress_;
    const uint32_t first = firstCell_;
    uint32_t n = 0;
    if (stagingCells_ - held > progress) {
        n = view.count - progress;
        if (n > stagingCells_ - held - progress)
            n = stagingCells_ - held - progress;
        if (n > GlyphRasteriser::kMaxBatch)
            n = GlyphRasteriser::kMaxBatch;
        lock.unlock();
        rasteriser_.Rasterise(view.characters + progress, view.slotWords + progress, n, staging_.info,
                              (first + held + progress) % stagingCells_, stagingCells_, colours);
        lock.lock();
    }
    // Finish: the record may have moved to another position in queue order but not in memory.
    uint32_t flags = 0;
    std::memcpy(&flags, view.record + 8, sizeof flags);
    flags &= ~kRequestInProgress;
    if (progress_ + n < view.count) {
        if (n > 0) {
            progress_ += n;
            flags |= kRequestPartial;
        }
    } else {
        heldCells_ += view.count;
        progress_ = 0;
        ++finished_;
        --undone_;
        flags = (flags | kRequestDone) & ~kRequestPartial;
    }
    ring_.SetFlags(view, flags);
    return true;
}

bool GlyphCache::IsPageTextureCompressed()
{
    static int answer = -1;
    if (answer < 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, kPageInternalFormat, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        GLint compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        glBindTexture(GL_TEXTURE_2D, 0);
        DeleteTextureNames(1, &name);
        answer = compressed ? 1 : 0;
    }
    return answer == 1;
}

} // namespace Zorbel
