/*
 * Turns the bytes of a PNG, JPEG or GIF held in memory into a juce::Image. DecodePicture looks at
 * the leading bytes and hands the data to one decoder, which reads the declared size, checks it
 * with TooLarge, decodes into a plain pixel buffer and then copies that buffer pixel by pixel into
 * the image. A refused or unreadable picture comes back as a null image, with no reason given. The
 * decoders share no mutable state, and the library handles are released before they return.
 */
#include "ui/toolkit/PictureDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace
{
// 16,777,216 pixels: 4096 by 4096 just passes, and as RGBA it takes 64 MB.
constexpr uint64_t kMaxPixels = 16u * 1024u * 1024u;
// What libjpeg may allocate for one picture. A progressive picture of the
// largest size keeps all its coefficients (two bytes a sample, up to three
// full-size components: 96 MB); libjpeg refuses to go beyond this.
constexpr long kJpegMemory = 256L * 1024L * 1024L;

bool TooLarge(uint64_t width, uint64_t height)
{
    // The product is formed in 64 bits, so two 32-bit sides cannot wrap round to a small number.
    // An empty side is refused too, so the decoders never work with an empty buffer.
    return width == 0 || height == 0 || width * height > kMaxPixels;
}

bool StartsWith(const void* data, size_t size, const char* magic, size_t length)
{
    // The length test comes first, so that memcmp does not read past the end of a short input.
    return size >= length && std::memcmp(data, magic, length) == 0;
}

juce::Image DecodePng(const void* data, size_t size)
{
    // The simplified interface keeps libpng's error jumps inside the library.
    png_image png;
    // libpng wants the structure cleared and its version set before the read begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0)
        return {};
    // The header alone is read so far: a declared size over the limit is
    // refused before any pixel memory is taken.
    if (TooLarge(png.width, png.height))
    {
        png_image_free(&png);
        return {};
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the bytes from it: 100 by 50
    // pixels at four bytes give 20000. libpng converts palette, grey and 16-bit pictures to this
    // layout.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&png);
        return {};
    }
    const int w = static_cast<int>(png.width);
    const int h = static_cast<int>(png.height);
    juce::Image image(juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    const uint8_t* p = pixels.data();
    // The buffer holds plain RGBA while JUCE keeps ARGB pixels premultiplied by alpha;
    // setPixelColour does that conversion, so the rows cannot simply be copied over.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4)
            out.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2], p[3]));
    return image;
}

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder's entry. Nothing with a destructor lives in
// the frames it leaves; the pixel buffer belongs to the caller.
struct JpegErrors
{
    // Must stay the first member: JpegFail casts libjpeg's pointer to mgr back to the whole
    // JpegErrors to reach jump.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Replaces libjpeg's default output, which writes messages to stderr.
void JpegQuiet(j_common_ptr)
{
}

struct JpegTarget
{
    std::vector<uint8_t>* pixels;
    int width;
    int height;
};

bool ReadJpeg(const unsigned char* data, size_t size, JpegTarget* target)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    // Cleared before setjmp, so that jpeg_destroy_decompress finds a null memory manager if
    // creation itself fails. The error manager is also in place by then, because
    // jpeg_create_decompress already reports through it.
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegFail;
    errors.mgr.output_message = JpegQuiet;
    if (setjmp(errors.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // info.mem exists only after jpeg_create_decompress, so the limit cannot be set earlier.
    info.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The declared size is checked right after the header: starting the
    // decompression allocates for it (a progressive picture all its
    // coefficients at once), whatever the file really holds.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || TooLarge(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to stand between reading the header, which sets a default, and starting the
    // decompression. A colour space libjpeg cannot turn into RGB, such as CMYK, ends in JpegFail.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || TooLarge(info.output_width, info.output_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    target->width = static_cast<int>(info.output_width);
    target->height = static_cast<int>(info.output_height);
    target->pixels->assign(static_cast<size_t>(target->width) * static_cast<size_t>(target->height) * 3u, 0);
    // jpeg_read_scanlines advances output_scanline itself, so the row address is derived from it
    // anew every time: in a picture 10 pixels wide, row 2 starts at byte 60.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = target->pixels->data() + static_cast<size_t>(info.output_scanline) * target->width * 3u;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

juce::Image DecodeJpeg(const void* data, size_t size)
{
    // Lives here rather than in ReadJpeg, so that a longjmp does not skip its destructor.
    std::vector<uint8_t> pixels;
    JpegTarget target{&pixels, 0, 0};
    if (!ReadJpeg(static_cast<const unsigned char*>(data), size, &target))
        return {};
    juce::Image image(juce::Image::RGB, target.width, target.height, false);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    const uint8_t* p = pixels.data();
    for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x, p += 3)
            out.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2]));
    return image;
}
struct GifSource
{
    // Borrowed from the caller; pos never passes size.
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// giflib's read callback. Near the end it delivers what is left: with 10 bytes, pos 8 and 5
// wanted, it copies 2 and returns 2, and giflib takes the short count as a read error.
int GifRead(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), source->size - source->pos);
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

// The first image of the file, with the transparent colour of the graphic
// control block before it.
juce::Image DecodeGif(const void* data, size_t size)
{
    GifSource source{static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr)
        return {};

    juce::Image image;
    // Pixel indices run from 0 to 255, so -1 matches none of them.
    int transparent = -1;
    for (bool done = false; !done;)
    {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            break;
        if (type == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                break;
            GraphicsControlBlock gcb;
            // block[0] is the length of the sub-block and its data starts at block + 1; a graphic
            // control block needs four bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 &&
                DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                transparent = gcb.TransparentColor;
            // The remaining sub-blocks must be consumed before the next record can be read. A null
            // block marks their end; an error sets done and leaves the image null.
            while (block != nullptr && !done)
                done = DGifGetExtensionNext(gif, &block) == GIF_ERROR;
        }
        else if (type == IMAGE_DESC_RECORD_TYPE)
        {
            done = true;
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                break;
            // The size of this image, not of the GIF's logical screen; its offset on that screen
            // is not applied.
            const int w = gif->Image.Width;
            const int h = gif->Image.Height;
            // The image's own colour table goes before the one shared by the file.
            const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
            if (w <= 0 || h <= 0 || TooLarge(static_cast<uint64_t>(w), static_cast<uint64_t>(h)) || map == nullptr ||
                map->Colors == nullptr)
                break;
            std::vector<GifPixelType> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
            bool ok = true;
            if (gif->Image.Interlace)
            {
                // Interlaced rows arrive in four passes; for 8 rows the order is 0, then 4, then 2
                // and 6, then 1, 3, 5 and 7. Each is written straight to its final place.
                static const int start[] = {0, 4, 2, 1};
                static const int step[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && ok; ++pass)
                    for (int y = start[pass]; y < h && ok; y += step[pass])
                        ok = DGifGetLine(gif, pixels.data() + static_cast<size_t>(y) * w, w) == GIF_OK;
            }
            else
            {
                for (int y = 0; y < h && ok; ++y)
                    ok = DGifGetLine(gif, pixels.data() + static_cast<size_t>(y) * w, w) == GIF_OK;
            }
            if (!ok)
                break;
            // Created cleared, since skipped pixels are not written, and only once all rows have
            // been read, so a broken file gives no partial picture.
            image = juce::Image(juce::Image::ARGB, w, h, true);
            juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
            const GifPixelType* p = pixels.data();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, ++p)
                {
                    const int i = *p;
                    if (i == transparent || i >= map->ColorCount)
                        continue; // left transparent
                    const GifColorType& c = map->Colors[i];
                    out.setPixelColour(x, y, juce::Colour(c.Red, c.Green, c.Blue));
                }
        }
        else if (type == TERMINATE_RECORD_TYPE)
        {
            done = true;
        }
    }
    // Every break above leads here. The colour table belongs to gif, so the pixels must be
    // converted before this call.
    DGifCloseFile(gif, &error);
    return image;
}
} // namespace

// The data is needed only during the call, as the image holds its own pixels. The type is judged
// by content alone, and any other format gives a null image.
juce::Image DecodePicture(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(data, size);
    if (StartsWith(data, size, "\xff\xd8", 2))
        return DecodeJpeg(data, size);
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        return DecodeGif(data, size);
    return {};
}
