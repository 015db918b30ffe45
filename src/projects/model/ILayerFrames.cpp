// A layer's key-frame list: look-ups, the undoable edits with their commands, and the "Frames"
// element of the project file.
//
// The list is sorted by frame number, at most one key per frame number, and guarded by the
// layer's data mutex. Edits put new frame objects into the list; only the shifts of
// InsertEmptyFrames move keys in place. Every command changes the list under the mutex and then,
// with the mutex released, invalidates the caches and fires framesChanged with a null sender.
#include "projects/model/ILayer.h"

#include "projects/model/ChangeNotice.h"
#include "projects/model/IComposite.h"
#include "projects/model/Project.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/_2DLayer.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// The key frame class whose element is named name, new and at frame 0; null for any other name.
FramePtr CreateFrameOfType(Qel::ConstString<char> name)
{
    if (name.Equals(_2DFrame::kElementName))
        return Qel::MakeCounted<_2DFrame>(0);
    if (name.Equals(_3DFrame::kElementName))
        return Qel::MakeCounted<_3DFrame>(0);
    if (name.Equals(MovieFrame::kElementName))
        return Qel::MakeCounted<MovieFrame>(0);
    if (name.Equals(SoundFrame::kElementName))
        return Qel::MakeCounted<SoundFrame>(0);
    if (name.Equals(CompositeFrame::kElementName))
        return Qel::MakeCounted<CompositeFrame>(0);
    return FramePtr();
}

} // namespace

// --- Commands ---

class ILayer::AddFrameCommand final : public Detail::ICommand {
public:
    AddFrameCommand(ILayer* layer, uint32_t index, const FramePtr& frame) : layer_(layer), index_(index), frame_(frame) {}
    void Undo() override
    {
        {
            ScopedLock lock(layer_->GetMutex());
            FrameArray& frames = layer_->FramesLocked();
            uint32_t i = index_;
            if (i >= frames.Count() || frames[i] != frame_)
                i = frames.IndexOf(frame_);
            if (i < frames.Count())
                frames.Erase(i);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }
    void Redo() override
    {
        {
            ScopedLock lock(layer_->GetMutex());
            FrameArray& frames = layer_->FramesLocked();
            frames.Insert(index_ < frames.Count() ? index_ : frames.Count(), frame_);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }

private:
    LayerPtr layer_;
    uint32_t index_;
    FramePtr frame_;
};

class ILayer::SetFrameCommand final : public Detail::ICommand {
public:
    SetFrameCommand(ILayer* layer, uint32_t index, const FramePtr& oldFrame, const FramePtr& newFrame)
        : layer_(layer), index_(index), old_(oldFrame), new_(newFrame)
    {
    }
    void Undo() override { Put(old_); }
    void Redo() override { Put(new_); }

private:
    void Put(const FramePtr& frame)
    {
        {
            FramePtr replaced; // released after the lock
            ScopedLock lock(layer_->GetMutex());
            FrameArray& frames = layer_->FramesLocked();
            if (index_ < frames.Count()) {
                replaced = frames[index_];
                frames[index_] = frame;
            }
        }
        layer_->AnnounceFramesChanged(nullptr);
    }

    LayerPtr layer_;
    uint32_t index_;
    FramePtr old_;
    FramePtr new_;
};

// The erased keys with the indices they had, in ascending index order.
struct IndexedFrameList {
    Qel::Array<uint32_t> indices;
    FrameArray frames;

    uint32_t Count() const { return indices.Count(); }
    // The first position whose index is not below index.
    uint32_t LowerBound(uint32_t index) const
    {
        uint32_t low = 0, high = indices.Count();
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            if (indices[mid] < index)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    bool InsertAt(uint32_t i, uint32_t index, const FramePtr& frame)
    {
        if (!indices.Insert(i, index))
            return false;
        if (!frames.Insert(i, frame)) {
            indices.Erase(i);
            return false;
        }
        return true;
    }
};

class ILayer::EraseFramesCommand final : public Detail::ICommand {
public:
    EraseFramesCommand(ILayer* layer, IndexedFrameList&& list) : layer_(layer), list_(std::move(list)) {}
    void Undo() override
    {
        {
            ScopedLock lock(layer_->GetMutex());
            FrameArray& frames = layer_->FramesLocked();
            for (uint32_t i = 0; i < list_.Count(); ++i)
                frames.Insert(list_.indices[i] < frames.Count() ? list_.indices[i] : frames.Count(), list_.frames[i]);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }
    void Redo() override
    {
        RedoLocked();
        layer_->AnnounceFramesChanged(nullptr);
    }
    void RedoLocked()
    {
        FrameArray erased; // released after the lock
        ScopedLock lock(layer_->GetMutex());
        FrameArray& frames = layer_->FramesLocked();
        erased.Assign(frames);
        for (uint32_t i = list_.Count(); i-- > 0;)
            if (list_.indices[i] < frames.Count())
                frames.Erase(list_.indices[i]);
    }

private:
    LayerPtr layer_;
    IndexedFrameList list_;
};

class ILayer::InsertEmptyFramesCommand final : public Detail::ICommand {
public:
    InsertEmptyFramesCommand(ILayer* layer, const FrameNumbers& numbers) : layer_(layer) { numbers_.Assign(numbers); }
    bool IsComplete(const FrameNumbers& numbers) const { return numbers_.Count() == numbers.Count(); }
    void Undo() override
    {
        {
            ScopedLock lock(layer_->GetMutex());
            for (uint32_t i = numbers_.Count(); i-- > 0;)
                Shift(numbers_[i], -1);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }
    void Redo() override
    {
        RedoLocked();
        layer_->AnnounceFramesChanged(nullptr);
    }
    void RedoLocked()
    {
        ScopedLock lock(layer_->GetMutex());
        for (int32_t n : numbers_)
            Shift(n, +1);
    }

private:
    // Moves every key on frame n or later by step frames, in place.
    void Shift(int32_t n, int32_t step)
    {
        for (const FramePtr& frame : layer_->FramesLocked()) {
            const int32_t frameNo = frame->GetFrameNo();
            if (frameNo >= n)
                frame->SetPosition(FramePositionOf(SaturateFrameNumber(int64_t(frameNo) + step)));
        }
    }

    LayerPtr layer_;
    FrameNumbers numbers_;
};

class ILayer::CutFramesCommand final : public Detail::ICommand {
public:
    CutFramesCommand(ILayer* layer, const FrameNumbers& numbers) : layer_(layer)
    {
        numbers_.Assign(numbers);
        layer->CollectFrames(keys_, numbers);
    }
    void Undo() override
    {
        {
            ScopedLock lock(layer_->GetMutex());
            for (const FramePtr& key : keys_)
                layer_->PlaceLocked(key);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }
    void Redo() override
    {
        RedoLocked();
        layer_->AnnounceFramesChanged(nullptr);
    }
    void RedoLocked()
    {
        ScopedLock lock(layer_->GetMutex());
        for (int32_t n : numbers_)
            layer_->EraseFrameNoLocked(n);
    }

private:
    LayerPtr layer_;
    FrameNumbers numbers_;
    FrameArray keys_;
};

class ILayer::PasteFramesCommand final : public Detail::ICommand {
public:
    PasteFramesCommand(ILayer* layer, int32_t pasteFrameNo, const FrameArray& frames, const RelativeNumbers& relative)
        : layer_(layer), pasteFrameNo_(pasteFrameNo)
    {
        frames_.Assign(frames);
        relative_.Assign(relative);
        for (uint32_t r : relative_)
            targets_.PushBack(Target(r));
        layer->CollectFrames(collected_, targets_);
    }
    void Undo() override
    {
        {
            FrameArray removed; // released after the lock
            ScopedLock lock(layer_->GetMutex());
            removed.Assign(layer_->FramesLocked());
            for (int32_t n : targets_) {
                bool kept = false;
                for (const FramePtr& key : collected_)
                    kept = kept || key->GetFrameNo() == n;
                if (!kept)
                    layer_->EraseFrameNoLocked(n);
            }
            for (const FramePtr& key : collected_)
                layer_->PlaceLocked(key);
        }
        layer_->AnnounceFramesChanged(nullptr);
    }
    void Redo() override
    {
        RedoLocked();
        layer_->AnnounceFramesChanged(nullptr);
    }
    void RedoLocked()
    {
        const void* frameType = layer_->GetFrameTypeId();
        FrameArray removed; // released after the lock
        ScopedLock lock(layer_->GetMutex());
        removed.Assign(layer_->FramesLocked());
        // Selected cells without a pasted frame are cleared.
        for (uint32_t r : relative_) {
            bool pasted = false;
            for (const FramePtr& frame : frames_)
                pasted = pasted || int64_t(frame->GetFrameNo()) == int64_t(r);
            if (!pasted)
                layer_->EraseFrameNoLocked(Target(r));
        }
        for (const FramePtr& frame : frames_) {
            FramePtr copy = frame->Clone();
            if (!copy || copy->GetTypeId() != frameType)
                continue; // another kind's key has no place in this layer
            copy->SetPosition(FramePositionOf(SaturateFrameNumber(int64_t(pasteFrameNo_) + frame->GetFrameNo())));
            layer_->PlaceLocked(copy);
        }
    }

private:
    int32_t Target(uint32_t r) const { return SaturateFrameNumber(int64_t(pasteFrameNo_) + int64_t(r)); }

    LayerPtr layer_;
    int32_t pasteFrameNo_;
    FrameArray frames_;
    RelativeNumbers relative_;
    FrameNumbers targets_;
    FrameArray collected_;
};

// --- Look-ups ---

uint32_t ILayer::LowerBoundLocked(int32_t frameNo) const
{
    uint32_t i = 0;
    while (i < frames_.Count() && frames_[i]->GetFrameNo() < frameNo)
        ++i;
    return i;
}

void ILayer::PlaceLocked(const FramePtr& frame)
{
    const uint32_t i = LowerBoundLocked(frame->GetFrameNo());
    if (i < frames_.Count() && frames_[i]->GetFrameNo() == frame->GetFrameNo())
        frames_[i] = frame;
    else
        frames_.Insert(i, frame);
}

void ILayer::EraseFrameNoLocked(int32_t frameNo)
{
    const uint32_t i = LowerBoundLocked(frameNo);
    if (i < frames_.Count() && frames_[i]->GetFrameNo() == frameNo)
        frames_.Erase(i);
}

FramePtr ILayer::FindFrame(int32_t frameNo) const
{
    ScopedLock lock(GetMutex());
    return FindFrameLocked(frameNo);
}

FramePtr ILayer::FindFrameLocked(int32_t frameNo) const
{
    for (const FramePtr& frame : frames_)
        if (frame->GetFrameNo() == frameNo)
            return frame;
    return FramePtr();
}

FramePtr ILayer::FindFrameAtTime(int64_t t) const
{
    ScopedLock lock(GetMutex());
    return FindFrameAtTimeLocked(t);
}

FramePtr ILayer::FindFrameAtTimeLocked(int64_t t) const
{
    for (const FramePtr& frame : frames_)
        if (frame->GetPosition() == t)
            return frame;
    return FramePtr();
}

bool ILayer::IsActiveAt(int64_t t) const
{
    ScopedLock lock(GetMutex());
    bool open = false;
    int64_t start = 0;
    for (const FramePtr& frame : frames_) {
        const int64_t k = FramePositionOf(frame->GetFrameNo());
        if (!open) {
            if (k > t)
                return false;
            open = true;
            start = k;
        }
        if (start <= t && t < k + kFrameUnit)
            return true;
        if (frame->GetFlags() & IFrame::kRunEnd)
            open = false;
    }
    return false;
}

FrameArray ILayer::GetFrames() const
{
    ScopedLock lock(GetMutex());
    FrameArray copy;
    copy.Assign(frames_);
    return copy;
}

void ILayer::CollectFrames(FrameArray& out, const FrameNumbers& frameNumbers) const
{
    out.Clear();
    ScopedLock lock(GetMutex());
    for (int32_t n : frameNumbers)
        if (FramePtr frame = FindFrameLocked(n))
            out.PushBack(frame);
}

void ILayer::CopyFrames(FrameArray& out, const FrameNumbers& frameNumbers) const
{
    out.Clear();
    ScopedLock lock(GetMutex());
    for (int32_t n : frameNumbers)
        if (FramePtr frame = FindFrameLocked(n))
            if (FramePtr copy = frame->Clone())
                out.PushBack(copy);
}

// --- Edits ---

void ILayer::PutFrame(const FramePtr& frame, const void* sender)
{
    // A key of another kind's class could never be evaluated, saved or loaded by this layer.
    if (!frame || frame->GetTypeId() != GetFrameTypeId())
        return;
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        FramePtr replaced;                    // likewise
        ScopedLock lock(GetMutex());
        const int32_t n = frame->GetFrameNo();
        const uint32_t i = LowerBoundLocked(n);
        if (i < frames_.Count() && frames_[i]->GetFrameNo() == n) {
            Detail::RecordInHistory(project, Qel::MakeCounted<SetFrameCommand>(this, i, frames_[i], frame), dropped);
            replaced = frames_[i];
            frames_[i] = frame;
        } else {
            Detail::RecordInHistory(project, Qel::MakeCounted<AddFrameCommand>(this, i, frame), dropped);
            frames_.Insert(i, frame);
        }
    }
    AnnounceFramesChanged(sender);
}

void ILayer::PutNewFrameAt(int32_t frameNo, const void* sender)
{
    PutFrame(NewFrameAt(frameNo), sender);
}

void ILayer::EraseFrames(const FrameNumbers& frameNumbers, const void* sender)
{
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        Qel::IntrusivePtr<EraseFramesCommand> command;
        {
            ScopedLock lock(GetMutex());
            IndexedFrameList list;
            for (int32_t n : frameNumbers) {
                const uint32_t index = LowerBoundLocked(n);
                if (index >= frames_.Count() || frames_[index]->GetFrameNo() != n)
                    continue;
                const uint32_t at = list.LowerBound(index);
                if (at < list.Count() && list.indices[at] == index)
                    continue; // the number was given before
                list.InsertAt(at, index, frames_[index]);
            }
            // No key stands at any listed number: nothing changes, so nothing is recorded and
            // the project stays as modified as it was.
            if (list.Count() > 0)
                command = Qel::MakeCounted<EraseFramesCommand>(this, std::move(list));
            if (command) {
                Detail::RecordInHistory(project, command, dropped);
                command->RedoLocked();
            }
        }
    }
    AnnounceFramesChanged(sender);
}

void ILayer::InsertEmptyFrames(const FrameNumbers& frameNumbers, const void* sender)
{
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        Qel::IntrusivePtr<InsertEmptyFramesCommand> command;
        ScopedLock lock(GetMutex());
        // The last key moves once for every number at or below where it stands by then; a shift
        // that would carry it past the last frame number is refused, so that undo stays exact.
        // The last key moves whenever any key does, so it alone tells whether the edit changes
        // anything; an edit that moves no key records nothing.
        bool fits = true, moves = false;
        if (!frames_.IsEmpty()) {
            int64_t last = frames_.Back()->GetFrameNo();
            for (int32_t n : frameNumbers)
                if (last >= n) {
                    ++last;
                    moves = true;
                }
            fits = last <= INT32_MAX;
        }
        if (fits && moves) {
            command = Qel::MakeCounted<InsertEmptyFramesCommand>(this, frameNumbers);
            if (command && command->IsComplete(frameNumbers)) {
                Detail::RecordInHistory(project, command, dropped);
                command->RedoLocked();
            }
        }
    }
    AnnounceFramesChanged(sender);
}

void ILayer::CutFrames(FrameArray& out, const FrameNumbers& frameNumbers, const void* sender)
{
    CopyFrames(out, frameNumbers);
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        ScopedLock lock(GetMutex());
        if (const Qel::IntrusivePtr<CutFramesCommand> command = Qel::MakeCounted<CutFramesCommand>(this, frameNumbers)) {
            Detail::RecordInHistory(project, command, dropped);
            command->RedoLocked();
        }
    }
    AnnounceFramesChanged(sender);
}

void ILayer::PasteFrames(int32_t pasteFrameNo, const FrameArray& frames, const RelativeNumbers& relativeNumbers,
                         const void* sender)
{
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        ScopedLock lock(GetMutex());
        if (const Qel::IntrusivePtr<PasteFramesCommand> command =
                Qel::MakeCounted<PasteFramesCommand>(this, pasteFrameNo, frames, relativeNumbers)) {
            Detail::RecordInHistory(project, command, dropped);
            command->RedoLocked();
        }
    }
    AnnounceFramesChanged(sender);
}

// --- File ---

bool ILayer::WriteFramesXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("Frames");
    {
        ScopedLock lock(GetMutex());
        for (const FramePtr& frame : frames_)
            ok = frame->SaveXml(context, writer) && ok;
    }
    return writer.EndElement() && ok;
}

bool ILayer::ReadFramesXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    while (reader.NextAttribute()) {
    }
    ScopedLock lock(GetMutex());
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (!reader.IsStart())
            continue;
        const FramePtr frame = CreateFrameOfType(reader.Name());
        if (!frame || frame->GetKind() != kind_) {
            if (!reader.SkipElement())
                return false;
            continue;
        }
        if (!frame->LoadXml(context, reader))
            return false;
        // Keys out of order, or on a frame number already taken, are dropped.
        if (frames_.IsEmpty() || frame->GetFrameNo() > frames_.Back()->GetFrameNo())
            frames_.PushBack(frame);
    }
    return false;
}

} // namespace Ostrel::Projects
