#pragma once
// Footage and mask images, loaded once and shared by exact file name. Each of the two caches
// (draw images and mask images) keeps at most kMaxImages records in load order and evicts the
// oldest; a record lives on for as long as anybody holds it. A load crops the picture to the
// box of pixels that carry content and derives four bit masks of that content.
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/Counted.h"
#include "base/Lock.h"
#include "base/Memory.h"
#include "base/String.h"
#include "imaging/Bitmap.h"
#include "imaging/RegionMask.h"

namespace Ostrel::Projects {

class ImageCache {
public:
    static constexpr uint32_t kMaxImages = 64;

    class Entry : public Qel::CountedBase<Entry, Qel::Allocator, Qel::Threading::SafePolicy> {
    public:
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // Fills a new record from an image file: read it (recognising its type), expand a
        // palette image to 24- or 32-bit colour, crop to the content box (with trim, also to the
        // box of pixels unlike transparent black) and build the masks. False on any failure;
        // the half-filled record is then discarded by the caller.
        bool Load(Qel::ConstString<char16_t> fileName, bool trim);

        // Not taken by the cache; for the record's users.
        Qel::Threading::Mutex dataMutex;
        // The content box of the image, in the file's pixel format (palette images expanded).
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        // The name the image was loaded by, exactly as passed in.
        Qel::String<char16_t> fileName;
        // Position of the bitmap's top-left pixel in the whole image.
        uint32_t contentX = 0;
        uint32_t contentY = 0;
        // Size of the whole image in the file.
        uint32_t sourceWidth = 0;
        uint32_t sourceHeight = 0;
        Detail::RegionMask pixelMask;      // pixels that carry content, over the content box
        Detail::RegionMask vertexMask;     // their corner vertices, over {x, y, w + 1, h + 1}
        Detail::RegionMask edgePixelMask;  // content pixels with at least one open side
        Detail::RegionMask edgeVertexMask; // the vertices on the outline of the content
    };

    using EntryPtr = Qel::IntrusivePtr<Entry, Qel::Threading::SafePolicy>;
    using Images = Qel::Array<EntryPtr>;

    // The record for a file name (case and every unit count), loading it on first use; null
    // for an empty name or a file that cannot be read as an image (why is noted on the calling
    // thread, Platform::GetFailureCause). One mutex guards both caches; a load runs without
    // it, so that long work reading a picture can let waiting work run at its checkpoints. A
    // file asked for by a second thread while a first reads it is read once, the second waiting,
    // unless the first runs work beside its read (then both read, and the first record stays).
    // A load given up (Qel::ShouldAbandonWork) keeps nothing: the next request reads again.
    static EntryPtr GetDrawImage(Qel::ConstString<char16_t> fileName);
    static EntryPtr GetMaskImage(Qel::ConstString<char16_t> fileName);

    // Releases every record of both caches (run at exit; tests use it to start afresh).
    // Holders keep their records.
    static void Clear();

private:
    static EntryPtr Get(Images& images, Qel::ConstString<char16_t> fileName);
};

} // namespace Ostrel::Projects
