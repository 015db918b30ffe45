#pragma once
// Holds the stream an image decoder reads from; the owner sets it before decoding and keeps
// ownership.
namespace Qel::Imaging {

template <class Stream>
class BitmapDecoderBase {
public:
    void SetStream(Stream* stream) { m_stream = stream; }
    Stream* GetStream() const { return m_stream; }

protected:
    Stream* m_stream = nullptr;
};

} // namespace Qel::Imaging
