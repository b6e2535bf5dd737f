// The icon-table tool on small pages, and fitted icon images.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "ui/mainwindow/IconData.h"
#include "ui/toolkit/ButtonImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
// Exercises the icon-table program and the fitted icon images. The first tests write a page into a
// temporary folder, run the program there as a child process, and compare its exit code, printed
// text and the IconData files it leaves with exact expected text. One test runs it on the page in
// the source tree and compares the result with the committed files. The last test turns outlines
// into images and reads their pixels back.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun
{
    int code;
    std::string out;
};

ToolRun IconTable(const std::filesystem::path& dir, const std::string& page)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // program therefore finds the complete page when it starts.
    std::ofstream(dir / "page.xml", std::ios::binary) << page;
    // Both output streams go into out.txt, so an error message ends up in the returned text as
    // well as normal output.
    const std::string command = std::string(BREV_ICON_TABLE) + " " + (dir / "page.xml").string() + " " + dir.string() +
                                " >" + (dir / "out.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. The code can be read from it only after
    // a normal exit, so a program ended by a signal gives -1, which no test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "out.txt")};
}

// Each record covers one rule: one stands before the heading, one is plain, one has a path without
// coordinates, one repeats an earlier name once its punctuation is dropped, and one has a name
// with a blank and a sign that cannot be part of an identifier.
const char* const kPage = R"(<html><body>
<div><meta itemprop="url" content="https://brevantic.example/icons/z"/><meta itemprop="name" content="Before"/>
<svg viewBox="0 0 2 2"><path d="M0,0 L2,0 L2,2 Z"/></svg></div>
<h6 ng-bind="subCategory.subcategoryName">arrows</h6>
<div><meta itemprop="url" content="https://brevantic.example/icons/a"/><meta itemprop="name" content="Left-right"/>
<svg viewBox="0 0 2 2"><path d="M0,0 L2,0 L2,2 Z"/></svg></div>
<div><meta itemprop="url" content="https://brevantic.example/icons/b"/><meta itemprop="name" content="Broken"/>
<svg viewBox="0 0 2 2"><path d="Q"/></svg></div>
<div><meta itemprop="url" content="https://brevantic.example/icons/c"/><meta itemprop="name" content="left.right"/>
<svg viewBox="0 0 2 2"><path d="M0,0 L1,0 L1,1 Z"/></svg></div>
<div><meta itemprop="url" content="https://brevantic.example/icons/d"/><meta itemprop="name" content="3d view!"/>
<svg viewBox="0 0 2 2"><path d="M0,0 L1,0 L1,1 Z"/></svg></div>
</body></html>
)";

TEST(IconTable, SmallPageGivesExactText)
{
    TestSupport::TempDir dir("brev-icons");
    // The record before the sub-category heading adds nothing.
    const ToolRun first = IconTable(dir.path, kPage);
    ASSERT_EQ(first.code, 0) << first.out;
    // Only kept records are printed, with their readable names. The generated identifiers drop the
    // signs, so "3d view!" becomes 3dview.
    EXPECT_EQ(first.out, "Basic / Arrows / Left-right\nBasic / Arrows / 3d view!\n");
    const std::string h = ReadAll(dir.path / "IconData.h");
    EXPECT_NE(h.find("extern const char* Basic_Arrows_Leftright;\r\nextern int Basic_Arrows_LeftrightSize;\r\n"),
              std::string::npos)
        << h;
    EXPECT_NE(h.find("extern const char* Basic_Arrows_3dview;"), std::string::npos) << h;
    const std::string cpp = ReadAll(dir.path / "IconData.cpp");
    // A closed triangle: "n", m 0 0, l 2 0, l 2 2, c, e, then two zero bytes.
    EXPECT_NE(cpp.find("static const unsigned char Basic_Arrows_Leftright_[] = { 110,109,0,0,0,0,0,0,0,0,108,0,0,0,"
                       "64,0,0,0,0,108,0,0,0,64,0,0,0,64,99,101,0,0 };\r\nconst char* IconData::Basic_Arrows_Leftright"
                       " = (const char*)Basic_Arrows_Leftright_;\r\nint IconData::Basic_Arrows_LeftrightSize = "
                       "sizeof(Basic_Arrows_Leftright_);\r\n"),
              std::string::npos)
        << cpp;
    EXPECT_EQ(cpp.find("Broken"), std::string::npos) << "an outline that does not parse is left out";
    // A dropped record must not leave a declaration with nothing after its equals sign, which
    // would not compile.
    EXPECT_EQ(cpp.find("_[] = \r\n"), std::string::npos);
    // The blank at the end of the searched text keeps the matching Size variable from counting as
    // a second hit. The outer search starts one character after the first hit.
    EXPECT_EQ(cpp.find("IconData::Basic_Arrows_Leftright ", cpp.find("IconData::Basic_Arrows_Leftright ") + 1),
              std::string::npos)
        << "the repeated name keeps its first record only";

    // A second run writes the files anew.
    ASSERT_EQ(IconTable(dir.path, kPage).code, 0);
    // The second run uses the same folder, so equal contents show that the files are replaced and
    // not appended to.
    EXPECT_EQ(ReadAll(dir.path / "IconData.cpp"), cpp);
    EXPECT_EQ(ReadAll(dir.path / "IconData.h"), h);
}

TEST(IconTable, PageThatIsNotXmlStopsWithTheParserText)
{
    TestSupport::TempDir dir("brev-icons");
    const ToolRun r = IconTable(dir.path, "<html><body></html>");
    EXPECT_EQ(r.code, 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(r.out.rfind("Error parsing XML: ", 0), 0u) << r.out;
    // Longer than the prefix and a newline together means that the parser's own message is not
    // empty.
    EXPECT_GT(r.out.size(), std::string("Error parsing XML: \n").size());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "IconData.cpp"));
}

TEST(IconTable, CommittedTableMatchesThePage)
{
    TestSupport::TempDir dir("brev-icons");
    const std::filesystem::path source = std::filesystem::path(BREV_SOURCE_DIR);
    // The committed files must equal a fresh run byte for byte, so a change to the page or to the
    // program's output needs the two files generated again.
    const std::string command = std::string(BREV_ICON_TABLE) + " " + (source / "res/icons/Icons.xml").string() + " " +
                                dir.path.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(dir.path / "IconData.cpp"), ReadAll(source / "src/ui/toolkit/IconData.cpp"));
    EXPECT_EQ(ReadAll(dir.path / "IconData.h"), ReadAll(source / "src/ui/toolkit/IconData.h"));
}

// A rectangle in the outline format.
std::vector<unsigned char> Square(float x0, float y0, float w, float h)
{
    juce::Path p;
    p.addRectangle(x0, y0, w, h);
    juce::MemoryOutputStream out;
    p.writePathToStream(out);
    const auto* b = static_cast<const unsigned char*>(out.getData());
    // The bytes are copied because the stream owns its buffer and frees it on return.
    return std::vector<unsigned char>(b, b + out.getDataSize());
}

TEST(FittedIcon, PixelTable)
{
    const juce::Colour red(0xFFFF0000);
    // A square fills the whole image, wherever it lies in its own units.
    for (const auto& data : {Square(0, 0, 2, 2), Square(-5, 40, 10, 10)})
    {
        const juce::Image img = CreateFittedIconImage(8, data.data(), static_cast<int>(data.size()), red);
        ASSERT_EQ(img.getWidth(), 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // Full coverage, give or take the edge's rounding.
                const juce::Colour c = img.getPixelAt(x, y);
                ASSERT_GE(c.getAlpha(), 250) << x << "," << y;
                // Alpha is set to full before the comparison, so the tolerance applies to coverage
                // only and the colour must match exactly.
                ASSERT_EQ(c.withAlpha(1.0f).getARGB(), 0xFFFF0000u) << x << "," << y;
            }
    }
    // A wide rectangle is centred: rows 0, 1 and 6, 7 stay clear.
    const auto wide = Square(0, 0, 4, 2);
    const juce::Image img = CreateFittedIconImage(8, wide.data(), static_cast<int>(wide.size()), red);
    const int rows[][2] = {{0, 0}, {1, 0}, {2, 255}, {5, 255}, {6, 0}, {7, 0}};
    for (const auto& r : rows)
        EXPECT_NEAR(img.getPixelAt(4, r[0]).getAlpha(), r[1], 5) << "row " << r[0];
    // No data or broken data: a clear image of the size.
    const unsigned char broken[] = {'n', 'm', 0, 0};
    for (const juce::Image& clear : {CreateFittedIconImage(8, nullptr, 0, red), CreateFittedIconImage(8, broken, 4, red)})
    {
        EXPECT_EQ(clear.getWidth(), 8);
        EXPECT_TRUE(GuiTest::AllClear(clear));
    }
    // A size of zero gives an invalid image, unlike missing data, which still gives a clear image
    // of the requested size.
    EXPECT_FALSE(CreateFittedIconImage(0, wide.data(), static_cast<int>(wide.size()), red).isValid());
    // The application icon renders.
    EXPECT_FALSE(GuiTest::AllClear(CreateFittedIconImage(32, IconData::Brevantic_Application_Brevantic,
                                                         IconData::Brevantic_Application_BrevanticSize, red)));
}
} // namespace
