// Button pictures: where the icon lands (scale, turn, offsets), frame and
// highlight, captions cut by whole characters, and damaged input left out.

#include "GuiTestSupport.h"

#include "ui/toolkit/ButtonImages.h"

#include <type_traits>
#include <utility>

using namespace GuiTest;

namespace
{

// The frame flag comes before the scale; the other order must not compile.
template <typename A, typename B, typename = void>
struct CanMakeIcon : std::false_type
{
};
// Chosen only when a call with an A in the frame place and a B in the scale place is well formed;
// otherwise void_t drops this specialization and the false primary template is used. The call sits
// inside decltype, so it is never run.
template <typename A, typename B>
struct CanMakeIcon<A, B,
                   std::void_t<decltype(CreateIconImage(0, nullptr, 0, juce::Colour(), std::declval<A>(),
                                                        std::declval<B>()))>> : std::true_type
{
};
// Arithmetic types and bool convert to each other implicitly, so with a plain signature swapped
// arguments would compile without an error and give a wrong picture. The accepted order is
// asserted as well, because a trait that is false for everything would satisfy the other three
// lines.
static_assert(CanMakeIcon<bool, float>::value, "frame, then scale");
static_assert(!CanMakeIcon<float, bool>::value, "scale, then frame must not compile");
static_assert(!CanMakeIcon<double, bool>::value, "scale, then frame must not compile");
static_assert(!CanMakeIcon<int, bool>::value, "scale, then frame must not compile");

// Serialises a path into JUCE's binary path format, which is the form in which the button
// functions take their icon data.
juce::MemoryBlock Outline(const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock RectangleOutline(float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle(x, y, w, h);
    return Outline(p);
}

// Needs a non-null drawable, since it is dereferenced unchecked. That holds for the refused sizes
// too: those are expected to give a drawable whose image is not valid, not a null pointer.
juce::Image Picture(const std::unique_ptr<juce::DrawableImage>& d)
{
    return d->getImage();
}

// Draws an icon alone on 63 x 63 pixels, with no background, frame or highlight. A caption is
// still passed, so a test that expects a clear image for bad icon data also shows that the caption
// does not step in for the icon.
juce::Image Icon(const juce::MemoryBlock& data, float scale, float angle = 0.0f, int dx = 0, int dy = 0)
{
    return Picture(CreateButtonImage(63, 63, dx, dy, scale, angle, nullptr, 0, data.getData(),
                                     static_cast<int>(data.getSize()), juce::Colours::white, false, false,
                                     juce::Colours::black, "ignored"));
}

int Alpha(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

class ButtonImagesTest : public GuiFixture
{
};

// Each case draws one rectangle and probes its alpha along the two centre lines, from the middle
// out past each edge, so a shift or a wrong size of a single pixel shows up on at least one side.
TEST_F(ButtonImagesTest, IconPlacedByItsBounds)
{
    // A 30-unit square at scale 1.8 in 63 pixels: 54 pixels from 4.5 to 58.5,
    // wherever the outline's own coordinates start.
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        float scale, angle;
        int dx, dy;
        // Worked out as (63 - side * scale) / 2 plus the offset, which counts in pixels and is not
        // scaled. A side of 30 at 1.8 gives 54 and a start of 4.5; offsets 3 and -2 move that to
        // 7.5 and 2.5. The short side of the bar gives 18 and a start of 22.5 once it is turned.
        juce::Rectangle<float> covered; // pixel area the shape covers
    };
    const Case cases[] = {
        {"square", RectangleOutline(0, 0, 30, 30), 1.8f, 0.0f, 0, 0, {4.5f, 4.5f, 54, 54}},
        {"square far away", RectangleOutline(-500, 700, 30, 30), 1.8f, 0.0f, 0, 0, {4.5f, 4.5f, 54, 54}},
        {"offsets", RectangleOutline(0, 0, 30, 30), 1.8f, 0.0f, 3, -2, {7.5f, 2.5f, 54, 54}},
        {"scale 1", RectangleOutline(0, 0, 30, 10), 1.0f, 0.0f, 0, 0, {16.5f, 26.5f, 30, 10}},
        // Turned about its own centre by a quarter: upright, 18 x 54 around the middle.
        {"turned bar", RectangleOutline(0, 0, 30, 10), 1.8f, juce::MathConstants<float>::halfPi, 0, 0,
         {22.5f, 4.5f, 18, 54}},
        // The centring uses the unturned bounds: a bar turned about (15, 5)
        // then scaled lands where the unturned centre would.
        {"turned bar, offsets", RectangleOutline(0, 0, 30, 10), 1.8f, juce::MathConstants<float>::halfPi, -4, 2,
         {18.5f, 6.5f, 18, 54}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::Image image = Icon(c.data, c.scale, c.angle, c.dx, c.dy);
        ASSERT_EQ(image.getWidth(), 63);
        ASSERT_EQ(image.getHeight(), 63);
        // The edges in the table all lie on half pixels, so taking half a pixel off each side
        // leaves exactly the fully covered pixels: 4.5 to 58.5 becomes 5 to 58, where 58 is
        // exclusive.
        const juce::Rectangle<int> inner = c.covered.reduced(0.5f).getSmallestIntegerContainer();
        // The cast cuts 31.5 down to 31, a pixel well inside the shape.
        const int midX = static_cast<int>(c.covered.getCentreX());
        const int midY = static_cast<int>(c.covered.getCentreY());
        // Fully inside, half on the edges, nothing outside.
        EXPECT_EQ(Alpha(image, midX, midY), 255);
        EXPECT_EQ(Alpha(image, inner.getX(), midY), 255);
        // getRight and getBottom are exclusive, so the last full pixel is one less: 57 for the
        // plain square.
        EXPECT_EQ(Alpha(image, inner.getRight() - 1, midY), 255);
        EXPECT_EQ(Alpha(image, midX, inner.getY()), 255);
        EXPECT_EQ(Alpha(image, midX, inner.getBottom() - 1), 255);
        // Pixel 4 is covered from 4.5 to 5 and pixel 58 from 58 to 58.5. Half of 255 is about 128,
        // and the tolerance of 2 leaves room for rounding in the rasteriser.
        EXPECT_NEAR(Alpha(image, inner.getX() - 1, midY), 128, 2);
        EXPECT_NEAR(Alpha(image, inner.getRight(), midY), 128, 2);
        EXPECT_NEAR(Alpha(image, midX, inner.getY() - 1), 128, 2);
        EXPECT_NEAR(Alpha(image, midX, inner.getBottom()), 128, 2);
        // One pixel further out, 3 and 59 for the plain square, must be untouched; a blurred or
        // enlarged edge would reach them.
        EXPECT_EQ(Alpha(image, inner.getX() - 2, midY), 0);
        EXPECT_EQ(Alpha(image, inner.getRight() + 1, midY), 0);
        EXPECT_EQ(image.getPixelAt(midX, midY), juce::Colours::white);
    }
}

TEST_F(ButtonImagesTest, FrameHighlightAndBackground)
{
    const juce::Colour orange(0xFFFFA500u);
    const juce::MemoryBlock square = RectangleOutline(0, 0, 30, 30);
    // Only frame, highlight and background vary between the pictures. The icon is blue and covers
    // 4.5 to 58.5, so pixels 0 to 3 show the other layers without it.
    auto make = [&](bool frame, bool highlight, const void* bg, int bgLength) {
        return Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, bg, bgLength, square.getData(),
                                         static_cast<int>(square.getSize()), juce::Colours::blue, frame, highlight,
                                         orange, {}));
    };
    const juce::Image both = make(true, true, nullptr, 0);
    EXPECT_EQ(both.getPixelAt(0, 31), orange);   // frame: 2 pixels wide about x 1
    EXPECT_EQ(both.getPixelAt(1, 31), orange);
    EXPECT_TRUE(ColourNear(both.getPixelAt(3, 31), orange.withAlpha(0.25f), 4)); // highlight alone
    // The icon lies over the highlight: the middle is pure blue, with no orange mixed in.
    EXPECT_EQ(both.getPixelAt(31, 31), juce::Colours::blue);
    EXPECT_TRUE(ColourNear(both.getPixelAt(62, 31), orange, 1, 2)); // the right edge, nearly covered

    const juce::Image frameOnly = make(true, false, nullptr, 0);
    EXPECT_EQ(frameOnly.getPixelAt(1, 31), orange);
    // Column 3 lies between the frame and the icon, so without the highlight nothing may be drawn
    // there.
    EXPECT_EQ(frameOnly.getPixelAt(3, 31).getAlpha(), 0);

    const juce::Image highlightOnly = make(false, true, nullptr, 0);
    // The highlight does not reach column 0, while column 2 already has its quarter-strength tint.
    EXPECT_EQ(highlightOnly.getPixelAt(0, 31).getAlpha(), 0);
    EXPECT_TRUE(ColourNear(highlightOnly.getPixelAt(2, 31), orange.withAlpha(0.25f), 4));

    // A background picture is stretched over the whole image first.
    juce::Image red(juce::Image::ARGB, 4, 4, true);
    red.clear(red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(red, png));
    // The pointer belongs to the stream, which has to stay alive and unwritten until the call
    // returns.
    const juce::Image withBackground = make(false, false, png.getData(), static_cast<int>(png.getDataSize()));
    EXPECT_EQ(withBackground.getPixelAt(0, 0), juce::Colours::red);
    EXPECT_TRUE(ColourNear(withBackground.getPixelAt(62, 62), juce::Colours::red, 1, 2));
    EXPECT_EQ(withBackground.getPixelAt(31, 31), juce::Colours::blue);

    // The square form: colour for icon and frame, no highlight.
    const juce::Image icon = Picture(CreateIconImage(63, square.getData(), static_cast<int>(square.getSize()),
                                                     juce::Colours::blue, true, 1.8f));
    // Same probes as for the frame-only picture above, but the frame now takes the icon's blue
    // because this form has a single colour.
    EXPECT_EQ(icon.getPixelAt(1, 31), juce::Colours::blue);
    EXPECT_EQ(icon.getPixelAt(3, 31).getAlpha(), 0);
    EXPECT_EQ(icon.getPixelAt(31, 31), juce::Colours::blue);
}

// Goes through bad outlines, then bad backgrounds, then bad sizes. Good input is mixed in with the
// first two groups, so a loader that simply refused everything would fail as well.
TEST_F(ButtonImagesTest, DamagedInputLeavesThePartOut)
{
    const juce::MemoryBlock square = RectangleOutline(0, 0, 30, 30);
    const int full = static_cast<int>(square.getSize());
    // The loop below rests on this: the end mark is the very last byte, so every shorter length,
    // including 0, is an outline without its end.
    ASSERT_EQ(static_cast<const char*>(square.getData())[full - 1], 'e');

    // Every cut of the outline lacks its end: no icon, no crash.
    for (int length = 0; length < full; ++length)
    {
        juce::Path p;
        EXPECT_FALSE(LoadButtonOutline(square.getData(), length, p)) << length;
        // A failed load must not leave the segments read so far in the path, or a caller could
        // draw half an icon.
        EXPECT_TRUE(p.isEmpty());
        EXPECT_TRUE(AllClear(Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, square.getData(), length,
                                                       juce::Colours::white, false, false, juce::Colours::black,
                                                       "Go"))))
            << length;
    }

    struct Bad
    {
        const char* name;
        juce::MemoryBlock data;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    juce::MemoryOutputStream withNaN;
    // A start marker, a move to (NaN, 0) and the end mark: the layout is complete, so only the
    // value of the coordinate can be the ground for refusal.
    withNaN.writeByte('n');
    withNaN.writeByte('m');
    withNaN.writeFloat(nan);
    withNaN.writeFloat(0.0f);
    withNaN.writeByte('e');
    // In the last entry a line needs two floats, eight bytes, but only three bytes follow the 'l'.
    // The final 'e' falls within the missing coordinates and must not be taken for an end mark.
    // The lengths are explicit because the data contains zero bytes.
    const Bad bad[] = {
        {"unknown element", juce::MemoryBlock("nXe", 3)},
        {"coordinate not finite", withNaN.getMemoryBlock()},
        {"line cut short", juce::MemoryBlock("nl\0\0e", 5)},
    };
    for (const Bad& b : bad)
    {
        juce::Path p;
        EXPECT_FALSE(LoadButtonOutline(b.data.getData(), static_cast<int>(b.data.getSize()), p)) << b.name;
        EXPECT_TRUE(AllClear(Icon(b.data, 1.8f))) << b.name;
    }
    juce::Path p;
    // The length claims 40 bytes, so the null pointer has to be noticed by itself and not through
    // the length.
    EXPECT_FALSE(LoadButtonOutline(nullptr, 40, p));
    // The same path object is used again after the refusal, and its bounds then show the square
    // and nothing else.
    EXPECT_TRUE(LoadButtonOutline(square.getData(), full, p));
    EXPECT_EQ(p.getBounds(), juce::Rectangle<float>(0, 0, 30, 30));
    // Bytes after the end mark (a terminating zero of the table) are fine.
    juce::MemoryBlock padded(square);
    padded.append("\0", 1);
    EXPECT_TRUE(LoadButtonOutline(padded.getData(), static_cast<int>(padded.getSize()), p));

    // Background bytes: pictures of each kind are stretched over the image;
    // bytes that are no picture (damaged, cut short, foreign) leave the
    // background out and the rest is drawn.
    juce::Image red(juce::Image::ARGB, 4, 4, true);
    red.clear(red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png, jpeg;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(red, png));
    juce::JPEGImageFormat jpegFormat;
    // JPEG is lossy even at full quality, which is why the red probes further down allow a
    // deviation of 8.
    jpegFormat.setQuality(1.0f);
    ASSERT_TRUE(jpegFormat.writeImageToStream(red, jpeg));
    const juce::MemoryBlock gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,"
                                "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                35);
    // Copies the first n bytes, so n must not exceed what the stream holds.
    auto head = [](const juce::MemoryOutputStream& s, size_t n) { return juce::MemoryBlock(s.getData(), n); };
    // Puts a plain text of 51 bytes after a genuine start, so that a check of the first bytes
    // alone would accept the data and only real decoding can refuse it.
    auto withTail = [](const char* magic, size_t n) {
        juce::MemoryBlock b(magic, n);
        b.append("this is not the rest of a picture at all, only text", 51);
        return b;
    };
    // Takes the block by value, so the caller's bytes stay intact. XOR with a non-zero constant
    // changes every byte it touches, here each third one, while the length stays the same.
    auto damaged = [](juce::MemoryBlock b, size_t from) {
        for (size_t i = from; i < b.getSize(); i += 3)
            b[i] = static_cast<char>(b[i] ^ 0x5A);
        return b;
    };
    struct Background
    {
        const char* name;
        juce::MemoryBlock data;
        bool picture;
    };
    // The damage starts at byte 16 for the PNG, past the 8-byte signature and the length and type
    // of the first chunk, and at byte 2 for the JPEG, past its start marker. Both therefore still
    // look like their format at the beginning.
    const Background backgrounds[] = {
        {"png", png.getMemoryBlock(), true},
        {"jpeg", jpeg.getMemoryBlock(), true},
        {"gif", gif, true},
        {"png signature and text", withTail("\x89PNG\r\n\x1a\n", 8), false},
        {"png cut short", head(png, png.getDataSize() / 2), false},
        {"png damaged", damaged(png.getMemoryBlock(), 16), false},
        {"jpeg start and text", withTail("\xff\xd8\xff\xe0", 4), false},
        {"jpeg cut short", head(jpeg, 40), false},
        {"jpeg damaged", damaged(jpeg.getMemoryBlock(), 2), false},
        {"gif header and text", withTail("GIF89a\x01\x00\x01\x00", 10), false},
        {"gif cut short", juce::MemoryBlock(gif.getData(), 20), false},
        {"text", withTail("", 0), false},
        {"one byte", juce::MemoryBlock("\x89", 1), false},
    };
    for (const Background& b : backgrounds)
    {
        SCOPED_TRACE(b.name);
        const juce::Image image = Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, b.data.getData(),
                                                            static_cast<int>(b.data.getSize()), square.getData(), full,
                                                            juce::Colours::white, false, false, juce::Colours::black,
                                                            {}));
        // The corners (0, 0) and (62, 62) lie outside the icon's 4.5 to 58.5, so they show the
        // background alone: red if it was decoded, transparent if it was left out.
        if (b.picture)
        {
            EXPECT_TRUE(ColourNear(image.getPixelAt(0, 0), juce::Colours::red, 8));
            EXPECT_TRUE(ColourNear(image.getPixelAt(62, 62), juce::Colours::red, 8, 2));
        }
        else
        {
            EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        }
        // Checked for good and bad backgrounds alike, since a refused background must not stop the
        // icon from being drawn.
        EXPECT_EQ(image.getPixelAt(31, 31), juce::Colours::white);
    }
    // The PNG bytes are good but the length is -5, which has to count as no background and not
    // turn into a huge unsigned size.
    EXPECT_TRUE(AllClear(Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, png.getData(), -5, nullptr, 0,
                                                   juce::Colours::white, false, false, juce::Colours::black, {}))));

    // Sizes below one pixel give an empty picture.
    for (auto size : {juce::Point<int>(0, 63), juce::Point<int>(63, 0), juce::Point<int>(-1, -1)})
        EXPECT_FALSE(Picture(CreateButtonImage(size.x, size.y, 0, 0, 1.8f, 0.0f, nullptr, 0, square.getData(), full,
                                               juce::Colours::white, true, true, juce::Colours::black, "Go"))
                         .isValid());
}

// The table holds captions with a known result and captions whose width depends on the fonts
// installed. The latter are checked by rule: the result is a start of the caption, it is narrower
// than the image, and one more character would reach the width.
TEST_F(ButtonImagesTest, CaptionsCutByWholeCharacters)
{
    const juce::Font font(22.0f, juce::Font::bold);
    // "WWW" does not fit into 63 pixels, "WW" does: exactly one character too wide.
    ASSERT_LT(font.getStringWidth("WW"), 63);
    // A width equal to the image's already counts as too wide, hence "not less than" here and
    // "less than" for what fits.
    ASSERT_GE(font.getStringWidth("WWW"), 63);

    struct Case
    {
        const char* name;
        juce::String caption;
        int width;
        juce::String expected; // empty: only the general rules are checked
    };
    const Case cases[] = {
        {"empty", "", 63, ""},
        {"fits", "Go", 63, "Go"},
        {"one character too wide", "WWW", 63, "WW"},
        {"nothing fits", "W", 10, "..."},
        {"nothing fits, long", "WWWW", 10, "..."},
        {"long", juce::String::repeatedString("Spindle ", 12500), 63, ""},
        {"cjk", juce::String::fromUTF8("\xe4\xb8\xbb\xe8\xbd\xb4\xe8\xbd\xac\xe9\x80\x9f\xe8\xae\xbe\xe5\xae\x9a"), 63, ""},
        {"arabic", juce::String::fromUTF8("\xd8\xa7\xd9\x84\xd9\x85\xd8\xba\xd8\xb2\xd9\x84 \xd8\xa7\xd9\x84\xd8\xb1\xd8\xa6\xd9\x8a\xd8\xb3\xd9\x8a"), 63, ""},
        {"emoji", juce::String::fromUTF8("\xf0\x9f\x94\xa7\xf0\x9f\x94\xa9\xf0\x9f\x9b\xa0\xf0\x9f\x94\xa7\xf0\x9f\x94\xa9"), 63, ""},
        {"combining marks", juce::String::fromUTF8("a\xcc\x81" "e\xcc\x81" "o\xcc\x88" "u\xcc\x88" "n\xcc\x83" "c\xcc\xa7" "a\xcc\x81"), 63, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String fitted = FitButtonCaption(c.caption, font, c.width);
        // An empty caption stays empty and does not become "...", so the checks for a non-empty
        // start cannot apply to it.
        if (c.caption.isEmpty())
        {
            EXPECT_TRUE(fitted.isEmpty());
            continue;
        }
        if (c.expected.isNotEmpty())
        {
            EXPECT_EQ(fitted, c.expected);
        }
        // The dots stand alone for a caption of which nothing fits; they are not a start of it, so
        // the checks below would fail on them.
        if (fitted == "...")
        {
            // Not even the first character fits.
            EXPECT_GE(font.getStringWidth(c.caption.substring(0, 1)), c.width);
            continue;
        }
        // The longest start, in whole characters, that is narrower than the image.
        EXPECT_TRUE(c.caption.startsWith(fitted));
        EXPECT_GT(fitted.length(), 0);
        EXPECT_LT(font.getStringWidth(fitted), c.width);
        if (fitted.length() < c.caption.length())
        {
            // Shows that the cut is not too early. length and substring count characters and not
            // UTF-8 bytes, so a four-byte emoji is one step, while a letter and its combining
            // accent are two.
            EXPECT_GE(font.getStringWidth(c.caption.substring(0, fitted.length() + 1)), c.width);
        }
        // The limit of 1 << 20 bytes is far above the longest caption here, 8 * 12500 = 100000
        // bytes, so the check covers the whole text.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(fitted.toRawUTF8(), 1 << 20));
        EXPECT_EQ(juce::String::fromUTF8(fitted.toRawUTF8()), fitted);
    }

    // A caption wider than the picture loses its end without a mark, and is drawn.
    const juce::Image go = Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0,
                                                     juce::Colours::white, false, false, juce::Colours::black,
                                                     juce::String::repeatedString("Spindle ", 12500)));
    EXPECT_FALSE(AllClear(go));
    // No icon and no caption: nothing but what frame and highlight add.
    EXPECT_TRUE(AllClear(Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0,
                                                   juce::Colours::white, false, false, juce::Colours::black, {}))));
}

TEST_F(ButtonImagesTest, CaptionSitsOnItsBaselineInTheMiddle)
{
    // "Go" in 22-pixel bold: left end at (63 - width) / 2, baseline at y 37.
    const juce::Font font(22.0f, juce::Font::bold);
    const juce::Image image = Picture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0,
                                                        juce::Colours::white, false, false, juce::Colours::black, "Go"));
    // The box starts inside out so that the first strong pixel sets all four sides. If none is
    // found, left stays 63 and bottom stays -1, and the checks below fail. Pixels with an alpha of
    // 200 or less are faint glyph edges and do not count.
    int left = 63, right = -1, bottom = -1, top = 63;
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 63; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 200)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Integer division rounds down: a width of 30 would give 33 / 2 = 16.
    const int x0 = (63 - font.getStringWidth("Go")) / 2;
    EXPECT_GE(left, x0);
    // A glyph may begin a little to the right of its origin, so up to three pixels are allowed.
    EXPECT_LE(left, x0 + 3);
    EXPECT_LE(right, x0 + font.getStringWidth("Go"));
    // y grows downwards, so with the baseline at 37 the last row above it is 36.
    EXPECT_EQ(bottom, 36); // the glyphs stand on the baseline
    EXPECT_GE(top, 37 - 22);
}

} // namespace
