/*
 * Draws button pictures into ARGB images, layer by layer, from encoded picture bytes, serialised
 * outlines or text. Outline bytes are checked completely by LoadButtonOutline before JUCE parses
 * them, and captions are shortened by FitButtonCaption before they are centred. CreateIconImage is
 * a preset of CreateButtonImage, while CreateFittedIconImage shares only the outline reader and
 * derives its scale from the outline's bounds.
 */
#include "ui/toolkit/ButtonImages.h"

#include "ui/toolkit/PictureDecode.h"

#include <cmath>
#include <cstring>

namespace
{
// The caption font, bold; kept for the life of the program.
juce::Font& CaptionFont()
{
    // The font is allocated and never deleted, so no font destructor runs at program exit. Callers
    // receive a changeable reference to the one shared object.
    static juce::Font* font = new juce::Font(juce::Font(22.0f, juce::Font::bold));
    return *font;
}

// Bytes of the coordinates that follow each element mark.
int CoordinateBytes(unsigned char mark)
{
    // The result -1 marks an unknown element and differs from 0, which is a legal element without
    // coordinates. The end mark 'e' would also give -1, so the caller has to test for it first.
    switch (mark)
    {
    case 'm':
    case 'l':
        return 2 * 4;
    case 'q':
        return 4 * 4;
    case 'b':
        return 6 * 4;
    case 'c':
    case 'n':
    case 'z':
        return 0;
    default:
        return -1;
    }
}
} // namespace

bool LoadButtonOutline(const void* data, int length, juce::Path& path)
{
    // Cleared before the first check, so that each failing return leaves an empty path and not the
    // caller's old one.
    path.clear();
    if (data == nullptr || length <= 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int pos = 0;
    for (;;)
    {
        if (pos >= length)
            return false; // no end mark: truncated
        const unsigned char mark = bytes[pos++];
        if (mark == 'e')
            break;
        const int n = CoordinateBytes(mark);
        // Comparing the bytes left with n avoids adding n to pos, which could overflow. With
        // length 6 and an 'm' at 0, 5 bytes are left where 8 are needed, so the data is refused.
        if (n < 0 || length - pos < n)
            return false;
        for (int i = 0; i < n; i += 4)
        {
            // The coordinates follow one-byte marks and are therefore often unaligned; they are
            // assembled bytewise as little-endian and copied into the float, not read through a
            // float pointer.
            const juce::uint32 bits = juce::ByteOrder::littleEndianInt(bytes + pos + i);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v))
                return false;
        }
        pos += n;
    }
    // Here pos counts the end mark too: one 'm' element and 'e' give 1 + 8 + 1 = 10. Bytes after
    // the end mark are not passed on.
    path.loadPathFromData(bytes, static_cast<size_t>(pos));
    return true;
}

juce::String FitButtonCaption(const juce::String& caption, const juce::Font& font, int width)
{
    if (caption.isEmpty())
        return {};

    // The text loses its last character while it is not narrower than the
    // image. Widths of all starts come from one pass over the glyphs; the
    // exact measure then decides around the place they point to, so a long
    // caption costs one pass instead of one measure per dropped character.
    const int n = caption.length();
    int k = n;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions(caption, glyphs, offsets);
    // There is one offset per character plus the final end only if each character gave one glyph.
    // Otherwise the offsets cannot be indexed by character, k stays n, and the measuring loop
    // below does all the cutting.
    if (offsets.size() == n + 1)
    {
        // offsets[k] is the right end of the first k characters. For offsets 0, 10, 20, 30 and
        // width 25, k falls from 3 to 2, then goes back to 3 below for the exact measure to
        // decide.
        while (k > 0 && std::ceil(offsets.getUnchecked(k)) >= static_cast<float>(width))
            --k;
        // The last character of a start is measured without the kerning
        // towards its successor: start one character further.
        k = std::min(n, k + 1);
    }
    juce::String text = k == n ? caption : caption.substring(0, k);
    while (text.isNotEmpty() && font.getStringWidth(text) >= width)
        text = text.dropLastCharacters(1);
    return text.isEmpty() ? juce::String("...") : text;
}

std::unique_ptr<juce::DrawableImage> CreateButtonImage(int width, int height, int offsetX, int offsetY, float scale,
                                                       float angle, const void* backgroundData, int backgroundLength,
                                                       const void* iconData, int iconLength, juce::Colour colour,
                                                       bool frame, bool highlight, juce::Colour highlightColour,
                                                       const juce::String& caption)
{
    auto result = std::make_unique<juce::DrawableImage>();
    if (width < 1 || height < 1)
        return result;

    juce::Image image(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(image);

        if (backgroundData != nullptr && backgroundLength > 0)
        {
            const juce::Image picture = DecodePicture(backgroundData, static_cast<size_t>(backgroundLength));
            if (picture.isValid())
                g.drawImage(picture, 0, 0, width, height, 0, 0, picture.getWidth(), picture.getHeight());
        }

        if (highlight)
        {
            g.setColour(highlightColour.withAlpha(0.25f));
            g.fillRoundedRectangle(2.0f, 2.0f, static_cast<float>(width - 4), static_cast<float>(height - 4), 3.0f);
        }
        if (frame)
        {
            g.setColour(highlightColour);
            // The 2 pixel line is centred 1 pixel inside the edge, so it covers pixels 0 to 2 and
            // is not clipped; the highlight above starts at its inner edge.
            g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), 3.0f,
                                   2.0f);
        }

        // Only a null pointer selects the caption. Icon data that is present but malformed draws
        // neither icon nor caption.
        if (iconData != nullptr)
        {
            juce::Path outline;
            if (LoadButtonOutline(iconData, iconLength, outline) && std::isfinite(scale) && std::isfinite(angle))
            {
                const juce::Rectangle<float> b = outline.getBounds();
                // The steps apply in the order written: corner to the origin, turn about the
                // centre, scale, then centre. A 30 x 10 outline at scale 2 in a 100 x 50 image
                // becomes 60 x 20 and moves by (100 - 60) / 2 = 20 and (50 - 20) / 2 = 15, plus
                // the offsets.
                auto t = juce::AffineTransform::translation(-b.getX(), -b.getY());
                if (angle != 0.0f)
                    t = t.translated(-b.getWidth() / 2.0f, -b.getHeight() / 2.0f)
                            .rotated(angle)
                            .translated(b.getWidth() / 2.0f, b.getHeight() / 2.0f);
                t = t.scaled(scale).translated(
                    (static_cast<float>(width) - scale * b.getWidth()) / 2.0f + static_cast<float>(offsetX),
                    (static_cast<float>(height) - scale * b.getHeight()) / 2.0f + static_cast<float>(offsetY));
                g.setColour(colour);
                g.fillPath(outline, t);
            }
        }
        else
        {
            g.setColour(colour);
            juce::Font& font = CaptionFont();
            font.setHeight(22.0f);
            if (caption.isNotEmpty())
            {
                const juce::String text = FitButtonCaption(caption, font, width);
                g.setFont(font);
                // The y value is the text's baseline, not its top, hence the 6 pixels below the
                // middle: height 40 puts it at 26.
                g.drawSingleLineText(text, (width - font.getStringWidth(text)) / 2, height / 2 + 6,
                                     juce::Justification::left);
            }
        }
    }
    result->setImage(image);
    return result;
}

std::unique_ptr<juce::DrawableImage> CreateIconImage(int size, const void* iconData, int iconLength,
                                                     juce::Colour colour, bool frame, float scale)
{
    return CreateButtonImage(size, size, 0, 0, scale, 0.0f, nullptr, 0, iconData, iconLength, colour, frame, false,
                             colour, juce::String());
}

juce::Image CreateFittedIconImage(int size, const void* iconData, int iconLength, juce::Colour colour)
{
    if (size < 1)
        return {};
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Path outline;
    if (iconData == nullptr || !LoadButtonOutline(iconData, iconLength, outline))
        return image;
    const juce::Rectangle<float> b = outline.getBounds();
    // A straight horizontal or vertical line has bounds without area, so it also ends here and
    // gives a transparent image.
    if (b.isEmpty())
        return image;
    // The outlines are drawn in screen orientation (y down), as the button
    // pictures draw them.
    const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                         .getTransformToFit(b, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(size),
                                                                      static_cast<float>(size)));
    juce::Graphics g(image);
    g.setColour(colour);
    // A 40 x 20 outline in a 20 pixel square is scaled by 0.5 to 20 x 10 and starts 5 pixels from
    // the top.
    g.fillPath(outline, fit);
    return image;
}
