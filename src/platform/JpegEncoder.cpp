#include "platform/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace Platform {

namespace {

// libjpeg reports errors by calling error_exit, which must not return; it jumps back into
// Compress instead, past frames that hold no C++ objects with destructors.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// JPEG's frame header stores each dimension in 16 bits; libjpeg refuses more than this.
constexpr uint32_t kMaxDimension = JPEG_MAX_DIMENSION;

constexpr size_t kFirstBufferBytes = 256 * 1024;

} // namespace

// The output buffer grows with malloc/realloc (libjpeg's memory destination does the same) and
// lives as long as the encoder, so later frames of a movie reuse it.
struct JpegEncoder::State {
    jpeg_compress_struct info;
    ErrorManager error;
    jpeg_destination_mgr destination;
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    bool created = false;

    static State* From(j_compress_ptr info) { return static_cast<State*>(info->client_data); }

    static void InitDestination(j_compress_ptr info)
    {
        State* self = From(info);
        // libjpeg stores a byte before it looks at the room left, so the buffer is never empty.
        if (self->capacity == 0) {
            self->buffer = static_cast<unsigned char*>(std::malloc(kFirstBufferBytes));
            if (!self->buffer)
                ERREXIT(info, JERR_OUT_OF_MEMORY);
            self->capacity = kFirstBufferBytes;
        }
        self->destination.next_output_byte = self->buffer;
        self->destination.free_in_buffer = self->capacity;
    }

    static boolean EmptyOutputBuffer(j_compress_ptr info)
    {
        State* self = From(info);
        size_t used = self->capacity;
        size_t grown = self->capacity * 2;
        auto* bigger = static_cast<unsigned char*>(std::realloc(self->buffer, grown));
        if (!bigger)
            ERREXIT(info, JERR_OUT_OF_MEMORY);
        self->buffer = bigger;
        self->capacity = grown;
        self->destination.next_output_byte = bigger + used;
        self->destination.free_in_buffer = grown - used;
        return TRUE;
    }

    static void TermDestination(j_compress_ptr) {}
};

JpegEncoder::JpegEncoder() : m_state(std::make_unique<State>()) {}

JpegEncoder::~JpegEncoder()
{
    if (m_state->created)
        jpeg_destroy_compress(&m_state->info);
    std::free(m_state->buffer);
}

bool JpegEncoder::Compress(const uint8_t* firstRow, ptrdiff_t rowStep, uint32_t width,
                           uint32_t height, int quality, const uint8_t** data, size_t* size)
{
    if (!firstRow || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension
        || quality < kMinQuality || quality > kMaxQuality)
        return false;
    State* state = m_state.get();
    jpeg_compress_struct* info = &state->info;

    if (setjmp(state->error.jump)) {
        // The object stays usable after an abort; a later frame starts afresh.
        jpeg_abort_compress(info);
        return false;
    }
    if (!state->created) {
        info->err = jpeg_std_error(&state->error.base);
        state->error.base.error_exit = OnError;
        state->error.base.emit_message = OnMessage;
        jpeg_create_compress(info);
        state->created = true;
        info->client_data = state;
        state->destination.init_destination = State::InitDestination;
        state->destination.empty_output_buffer = State::EmptyOutputBuffer;
        state->destination.term_destination = State::TermDestination;
        info->dest = &state->destination;
    }

    info->image_width = width;
    info->image_height = height;
    info->input_components = 3;
    info->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(firstRow + ptrdiff_t(info->next_scanline) * rowStep);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);

    *data = state->buffer;
    *size = state->capacity - state->destination.free_in_buffer;
    return true;
}

} // namespace Platform
