#pragma once
// The picture a 2D footage shows. It holds the picture's file name (an undoable edit, stored in
// the project file relative to the project's folder), fetches the picture from the draw-image
// cache when the footage's rebuild asks, and keeps what the rebuild's later steps read of it:
// the content rectangle and copies of its vertex and outline masks. The pixels stay in the
// cache, which decides how long they live.
//
// Locks: the file name, both flag words and the two size caches are guarded by the data mutex
// (the size queries run on the main thread while the background thread rebuilds); the copies
// belong to the rebuild.
#include <cstdint>

#include "base/Geometry.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "imaging/ImageCache.h"
#include "platform/FailureCause.h"
#include "projects/footage2d/ProjectImage.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::DrawImage final : public Detail::ProjectImage<DrawImage, _2DFootage> {
public:
    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    explicit DrawImage(_2DFootage* owner = nullptr);
    // A duplicated footage's image: the file name and the picture size; no masks until the
    // copy's first rebuild, which fetches the picture again.
    DrawImage(const DrawImage& source, _2DFootage* owner);

    // The picture for the current file name from the draw-image cache; null for an empty name
    // or an unreadable file.
    ImageCache::EntryPtr GetImage() const;
    // The full picture's size and its content rectangle: of the picture the cache gives now while
    // a reload is pending, else as the last fetch found them.
    Size GetImageSize() const;
    Qel::Rect GetImageRect() const;

    // Rebuild steps, background thread. Update (full pass) always fetches; UpdateIncremental
    // fetches only on a pending reload or a full pass of the footage. Both fire the footage's
    // image event on the main thread when they fetched, and return once it has run.
    void Update();
    void UpdateIncremental();

    // Marks the footage for a full rebuild; nothing without one.
    void NotifyOwner();

    // <DrawImage fileName="..." />, the name relative to the project file's folder.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // The reader on the element's start; leaves it on the element's end.
    void ReadXml(Qel::XmlReader& reader);

protected:
    // The file-name change handler's hooks (main thread); the reload request is the base's.
    void OnChanged(const void* sender) override { RefreshOwnerLabel(sender); }
    void FollowUpFileNameChange() override { NotifyOwner(); }

private:
    void RefreshOwnerLabel(const void* sender);
    // Fetches (without the data mutex) and refreshes the size caches; null for no picture, and
    // also when the pass was given up while the picture was read (the reload stays pending).
    ImageCache::EntryPtr Fetch();
    // Fires the footage's image event on the main thread and waits for it; a picture that could
    // not be read is said there first.
    void AnnounceImage(const Qel::IntrusivePtr<_2DFootage>& footage);
    void FireImageEvent(_2DFootage* footage);

    Size imageSize_;
    Qel::Rect imageRect_;
    // The name whose fetch failed last (said once, until a fetch succeeds or the name changes),
    // why, and whether the main thread has yet to say it.
    Qel::String<char16_t> unreadableName_;
    Platform::FailureCause unreadableCause_ = Platform::FailureCause::kNone;
    bool unreadableToSay_ = false;
    // A name said unreadable whose trouble is over (read well, or no longer named), for the main
    // thread to say; empty when there is none.
    Qel::String<char16_t> recoveredName_;
};

} // namespace Ostrel::Projects
