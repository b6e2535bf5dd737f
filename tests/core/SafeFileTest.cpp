// Files read and written safely: text from file bytes in any state, and the
// one way every file is replaced (fixed temporary name, rename, folder sync).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/SafeFile.h"

namespace fs = std::filesystem;

namespace
{
std::u32string Decode(const std::string& bytes)
{
    const juce::String text = TextFromFileBytes(bytes.data(), bytes.size());
    std::u32string out;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += (char32_t) p.getAndAdvance();
    return out;
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> gSynced;
int RecordSync(const char* folder)
{
    gSynced.push_back(folder);
    return 0;
}

// Installs the recording folder sync for the life of the object.
struct SyncRecorder
{
    FolderSyncFunction old;
    SyncRecorder()
    {
        gSynced.clear();
        old = SetFolderSyncFunction(&RecordSync);
    }
    ~SyncRecorder() { SetFolderSyncFunction(old); }
};
} // namespace

TEST(TextFromFileBytes, ValidTextIsKeptAndAnythingElseIsCodePage1252)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u32string text;
    };
    const Case cases[] = {
        {"ASCII", "<a>1</a>", U"<a>1</a>"},
        {"UTF-8", "Fran\xc3\xa7" "ais \xe2\x82\xac \xf0\x9f\x98\x80", U"Fran\u00e7ais \u20ac \U0001F600"},
        {"UTF-8 byte-order mark dropped", "\xef\xbb\xbfok", U"ok"},
        {"cut after a lead byte", std::string("<Settings>\xe9", 11), U"<Settings>\u00e9"},
        {"cut inside the euro sign", "x\xe2\x82", U"x\u00e2\u201a"},
        {"Latin-1 bytes", "Fran\xe7" "ais \xb5m", U"Fran\u00e7ais \u00b5m"},
        {"the bytes 0x80 to 0x9f of code page 1252", "\x80\x81\x9f", U"\u20ac\u0081\u0178"},
        {"overlong form", "\xc0\xaf", U"\u00c0\u00af"},
        {"surrogate in UTF-8", "\xed\xa0\x80", U"\u00ed\u00a0\u20ac"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", U"\u00f4\u0090\u20ac\u20ac"},
        {"zero byte", std::string("a\0b", 3), U"a\uFFFDb"},
        {"UTF-16 little-endian", std::string("\xff\xfe" "A\0\xe9\0=\xd8\0\xde", 10), U"A\u00e9\U0001F600"},
        {"UTF-16 big-endian, odd byte", std::string("\xfe\xff\0A\0", 5), U"A\uFFFD"},
        {"UTF-16 unpaired surrogate", std::string("\xff\xfe\x00\xd8" "A\0", 6), U"\uFFFDA"},
        {"empty", "", U""},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Decode(c.bytes) == c.text) << c.what;
}

// What counts as UTF-8 wherever outside bytes become text: the shortest forms
// only (an overlong form made the pipe's words overrun their buffer).
TEST(IsWellFormedUtf8, ShortestFormsOnly)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"G0 X1", true},
        {"Fran\xc3\xa7" "ais \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"param \xc0\x81", false},         // overlong U+0001
        {"\xe0\x80\xaf", false},          // overlong '/'
        {"\xed\xa0\x80", false},          // a surrogate
        {"\xf4\x90\x80\x80", false},      // beyond U+10FFFF
        {"x\xe2\x82", false},              // cut inside a character
        {"caf\xe9", false},                // Latin-1
    };
    for (const auto& [bytes, wellFormed] : cases)
        EXPECT_EQ(IsWellFormedUtf8(bytes.data(), bytes.size()), wellFormed) << ::testing::PrintToString(bytes);
}

TEST(ReplaceFileSafely, WritesThroughOneTemporaryFileAndSyncsTheFolder)
{
    TestSupport::TempDir dir("brev-safe");
    const std::string target = (dir.path / "Settings.settings").string();
    SyncRecorder sync;

    ASSERT_TRUE(ReplaceFileSafely(target, "one", 3));
    EXPECT_EQ("one", TestSupport::ReadAll(target));
    EXPECT_EQ(std::vector<std::string>{"Settings.settings"}, Names(dir.path));
    ASSERT_EQ(1u, gSynced.size());
    EXPECT_EQ(dir.path.string(), gSynced[0]);

    // A write killed between its temporary file and the rename leaves that
    // one file behind (and the old target); the next write reuses it.
    std::ofstream(SafeFileTempPath(target), std::ios::binary) << "half a new fi";
    ASSERT_TRUE(ReplaceFileSafely(target, "two", 3));
    EXPECT_EQ("two", TestSupport::ReadAll(target));
    EXPECT_EQ(std::vector<std::string>{"Settings.settings"}, Names(dir.path));
    EXPECT_EQ(2u, gSynced.size());

    // The writer's own failure keeps the old file and leaves nothing behind.
    EXPECT_FALSE(ReplaceFileSafely(target, [](FILE* f) {
        std::fputs("three", f);
        return false;
    }));
    EXPECT_EQ("two", TestSupport::ReadAll(target));
    EXPECT_EQ(std::vector<std::string>{"Settings.settings"}, Names(dir.path));
    EXPECT_EQ(2u, gSynced.size());
}

TEST(ReplaceFileSafely, RefusalsAndPermissions)
{
    TestSupport::TempDir dir("brev-safe");
    SyncRecorder sync;
    EXPECT_FALSE(ReplaceFileSafely("", "x", 1));
    EXPECT_FALSE(ReplaceFileSafely((dir.path / "missing" / "a.txt").string(), "x", 1));
    fs::create_directory(dir.path / "folder");
    EXPECT_FALSE(ReplaceFileSafely((dir.path / "folder").string(), "x", 1));
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    EXPECT_EQ(std::vector<std::string>{"folder"}, Names(dir.path));
    EXPECT_TRUE(gSynced.empty());

    // The new file keeps the permissions of the old one.
    const fs::path secret = dir.path / "secret.txt";
    std::ofstream(secret) << "a";
    ::chmod(secret.c_str(), 0600);
    ASSERT_TRUE(ReplaceFileSafely(secret.string(), "b", 1));
    struct stat st;
    ASSERT_EQ(0, ::stat(secret.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ("b", TestSupport::ReadAll(secret));

    // A link at the temporary name is replaced, never written through.
    const fs::path elsewhere = dir.path / "elsewhere.txt";
    std::ofstream(elsewhere) << "untouched";
    fs::create_symlink(elsewhere, SafeFileTempPath(secret.string()));
    ASSERT_TRUE(ReplaceFileSafely(secret.string(), "c", 1));
    EXPECT_EQ("c", TestSupport::ReadAll(secret));
    EXPECT_EQ("untouched", TestSupport::ReadAll(elsewhere));
    EXPECT_FALSE(fs::exists(fs::symlink_status(SafeFileTempPath(secret.string()))));
}

// Tools and tests running side by side each make a scratch folder with the
// same prefix: every one must get a folder of its own, made empty by it.
TEST(CreateFreshFolder, CallersSideBySideNeverShareAFolder)
{
    TestSupport::TempDir dir("brev-fresh");
    const juce::File parent(dir.path.string());
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(CreateFreshFolder("profile", parent).getFullPathName().toStdString());
        });
    for (auto& t : threads)
        t.join();
    std::vector<std::string> all;
    for (const auto& m : made)
        all.insert(all.end(), m.begin(), m.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    EXPECT_EQ(size_t(kThreads * kEach), Names(dir.path).size());
    for (const auto& path : all) {
        EXPECT_TRUE(fs::is_directory(path)) << path;
        EXPECT_EQ(0, fs::path(path).filename().string().rfind("profile-", 0)) << path;
    }

    // A parent that cannot hold folders gives no folder.
    std::ofstream(dir.path / "plain") << "x";
    EXPECT_EQ(juce::File(), CreateFreshFolder("profile", parent.getChildFile("plain")));
}
