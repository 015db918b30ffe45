#include "projects/footage2d/DrawImage.h"

#include "base/Callback.h"
#include "base/Log.h"
#include "base/Utf8.h"
#include "base/WorkAbandon.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

_2DFootage::DrawImage::DrawImage(_2DFootage* owner)
{
    SetOwner(owner);
}

_2DFootage::DrawImage::DrawImage(const DrawImage& source, _2DFootage* owner) : DrawImage(owner)
{
    Qel::String<char16_t> name;
    {
        ScopedLock lock(source.GetMutex());
        name = source.GetFileName();
        imageSize_ = source.imageSize_;
    }
    StoreCopiedFileName(name);
}

ImageCache::EntryPtr _2DFootage::DrawImage::GetImage() const
{
    return ImageCache::GetDrawImage(GetFileName());
}

_2DFootage::DrawImage::Size _2DFootage::DrawImage::GetImageSize() const
{
    ScopedLock lock(GetMutex());
    if (ReloadPendingLocked()) {
        const ImageCache::EntryPtr image = GetImage();
        return image ? Size{image->sourceWidth, image->sourceHeight} : Size{};
    }
    return imageSize_;
}

Qel::Rect _2DFootage::DrawImage::GetImageRect() const
{
    ScopedLock lock(GetMutex());
    if (ReloadPendingLocked()) {
        const ImageCache::EntryPtr image = GetImage();
        return image ? ContentRectOf(*image) : Qel::Rect{};
    }
    return imageRect_;
}

ImageCache::EntryPtr _2DFootage::DrawImage::Fetch()
{
    Qel::String<char16_t> name;
    {
        ScopedLock lock(GetMutex());
        name = GetFileName();
    }
    // Read without the data mutex: a photograph takes seconds, during which the main thread asks
    // for the sizes and the pass lets waiting work run between the picture's rows.
    ImageCache::EntryPtr image = ImageCache::GetDrawImage(name);
    const Platform::FailureCause cause = image ? Platform::FailureCause::kNone : Platform::GetFailureCause();
    ScopedLock lock(GetMutex());
    if (!image && Qel::ShouldAbandonWork()) {
        // Given up part way: the picture is not known to be unreadable, and the pass that
        // follows reads it again.
        KeepReloadPendingLocked();
        return nullptr;
    }
    imageSize_ = image ? Size{image->sourceWidth, image->sourceHeight} : Size{};
    imageRect_ = image ? ContentRectOf(*image) : Qel::Rect{};
    if (image || name.IsEmpty()) {
        // The picture said unreadable is read now, or no longer asked for: its line can go.
        if (!unreadableName_.IsEmpty())
            recoveredName_ = unreadableName_;
        unreadableName_ = Qel::String<char16_t>();
        unreadableToSay_ = false;
    } else if (!unreadableName_.AsConstString().Equals(name.AsConstString())) {
        // Every rebuild pass fetches again: the same missing file is said once.
        unreadableName_ = name;
        unreadableCause_ = cause;
        unreadableToSay_ = true;
        recoveredName_ = Qel::String<char16_t>();
    }
    return image;
}

void _2DFootage::DrawImage::Update()
{
    {
        ScopedLock lock(GetMutex());
        BeginFullStepLocked();
    }
    ImageCache::EntryPtr image = Fetch();
    if (!image && Qel::ShouldAbandonWork())
        return; // nothing was fetched to announce; the copies stay for the pass that redoes it
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        AnnounceImage(footage);
    // Without a picture the copies stay as they are: a full pass follows the footage's creation
    // or a release of its derived data, both of which leave them empty.
    if (image)
        CopyFrom(*image);
}

void _2DFootage::DrawImage::UpdateIncremental()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    if (!footage)
        return;
    const bool fullPass = (static_cast<Detail::IDrawImageOwner&>(*footage).GetRebuildFlags() &
                           Detail::IDrawImageOwner::kRebuildFull) != 0;
    bool fetch = false;
    {
        ScopedLock lock(GetMutex());
        fetch = BeginIncrementalStepLocked() || fullPass;
    }
    if (!fetch)
        return;
    const ImageCache::EntryPtr image = Fetch();
    if (!image && Qel::ShouldAbandonWork())
        return;
    AnnounceImage(footage);
    if (image)
        CopyFrom(*image);
    else
        Clear();
}

void _2DFootage::DrawImage::NotifyOwner()
{
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        static_cast<Detail::IDrawImageOwner&>(*footage).Invalidate();
}

void _2DFootage::DrawImage::RefreshOwnerLabel(const void* sender)
{
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        static_cast<Detail::IDrawImageOwner&>(*footage).NotifyChanged(sender);
}

void _2DFootage::DrawImage::AnnounceImage(const Qel::IntrusivePtr<_2DFootage>& footage)
{
    // The counted footage held by the caller keeps the plain pointer valid for the wait.
    Detail::DeliverOnMainThread(
        Qel::MemFnCallback1R<DrawImage, void, _2DFootage*>(this, &DrawImage::FireImageEvent, footage.Get()));
}

void _2DFootage::DrawImage::FireImageEvent(_2DFootage* footage)
{
    Qel::String<char16_t> unreadable;
    Qel::String<char16_t> recovered;
    Platform::FailureCause cause = Platform::FailureCause::kNone;
    {
        ScopedLock lock(GetMutex());
        if (unreadableToSay_) {
            unreadable = unreadableName_;
            cause = unreadableCause_;
        }
        unreadableToSay_ = false;
        recovered = std::move(recoveredName_);
        recoveredName_ = Qel::String<char16_t>();
    }
    if (!recovered.IsEmpty())
        if (const auto project = GetProject())
            if (IMainWindow* window = project->GetMainWindow())
                window->OnPictureReadAgain(recovered);
    if (!unreadable.IsEmpty()) {
        Qel::String<char> line("The picture could not be read: ");
        Qel::String<char> name;
        if (Qel::Utf16ToUtf8(name, unreadable.AsConstString()))
            line.Append(name);
        Qel::WriteLogLine(line.CStr());
        if (const auto project = GetProject())
            if (IMainWindow* window = project->GetMainWindow())
                window->OnPictureUnreadable(unreadable, cause);
    }
    static_cast<Detail::IDrawImageOwner&>(*footage).FireImageEvent(this);
}

bool _2DFootage::DrawImage::WriteXml(Qel::XmlWriter& writer) const
{
    return WriteFileName(writer, "DrawImage");
}

void _2DFootage::DrawImage::ReadXml(Qel::XmlReader& reader)
{
    ReadFileName(reader);
}

} // namespace Ostrel::Projects
