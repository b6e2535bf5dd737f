/*
 * Checks the fixed tables of G and M codes and the index arrays that InitCodeTables builds over
 * them. A lookup goes from a code through the index to a row number, or to -1 where there is no
 * such code, and from the row to its group, word lists and title. G codes are held as ten times
 * their number, so G38.2 is 382, while M codes are plain numbers. The index arrays are filled at
 * run time, so InitCodeTables has to come before they are read, and it may be called again from
 * several threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "interp/CodeTables.h"

using namespace Interpreter;

TEST(CodeTables, IndexLookups)
{
    InitCodeTables();
    EXPECT_EQ(gGCodeIndex[382], 35);
    EXPECT_EQ(gGCodeIndex[381], 34);
    // Code 15 would be G1.5. A gap between codes reads -1, not 0, because 0 is a valid row.
    EXPECT_EQ(gGCodeIndex[15], -1);
    EXPECT_EQ(gMCodeIndex[10], -1);
    // The row functions also take codes outside the index arrays and answer -1, so a caller need
    // not check the range before asking.
    EXPECT_EQ(GCodeRow(-1), -1);
    EXPECT_EQ(GCodeRow(1000), -1);
    EXPECT_EQ(MCodeRow(100), -1);
    EXPECT_EQ(MCodeRow(98), 36);

    // Every row is found again through its index, codes are unique.
    std::set<int> gCodes, mCodes;
    // insert().second is false for a code seen before. With a duplicate code the index could point
    // to just one of the two rows, and the other would be lost.
    for (int row = 0; row < kGCodeCount; ++row)
    {
        EXPECT_TRUE(gCodes.insert(gGCodeTable[row].code).second);
        EXPECT_EQ(gGCodeIndex[gGCodeTable[row].code], row);
        EXPECT_LE(gGCodeTable[row].group, 20);
        EXPECT_NE(gGCodeTable[row].description, nullptr);
    }
    for (int row = 0; row < kMCodeCount; ++row)
    {
        EXPECT_TRUE(mCodes.insert(gMCodeTable[row].code).second);
        EXPECT_EQ(gMCodeIndex[gMCodeTable[row].code], row);
        EXPECT_LE(gMCodeTable[row].group, 8);
    }
}

TEST(CodeTables, RowsWordsAndTitles)
{
    struct GCase
    {
        int code;
        int group;
        const char* allowed;
        const char* required;
        const char* title;
    };
    // Related codes can differ in what they demand: G41 (410) allows D, while G41.1 (411) requires
    // it.
    const GCase gCases[] = {
        {0, 1, "XYZABCUVW@^", "", "Motion - Rapid Move"},
        {53, 1, "", "", "Motion - NURBS Block End"},
        {40, 0, "P", "P", "Dwell"},
        {100, 0, "LPXYZABCUVWRDEFIJK", "L", "Settings"},
        {320, 1, "XYZK", "*F", "Threading"},
        {331, 1, "XYZK", "*K", "Rigid Tapping"},
        {385, 1, "XYZABCUVW", "*", "Probe"},
        {411, 18, "D", "D", "Tool Compensation - Dynamic Left"},
        {410, 18, "D", "", "Tool Compensation - Left"},
        {541, 11, "P", "P", "Coordinate System P"},
        {650, 20, "PABCIJKDEFHMQRSTUVWXYZ", "P", "Macro Call"},
        {680, 17, "XYZR", "R", "Axes Rotate - Enable"},
        {960, 10, "DS", "S", "Spindle Mode - CSS"},
        {990, 8, "", "", "Cycle Return - R Point"},
    };
    for (const GCase& c : gCases)
    {
        const GCodeDef* d = FindGCode(c.code);
        // The test has to stop on a null row, as the checks below read through the pointer.
        ASSERT_NE(d, nullptr) << c.code;
        EXPECT_EQ(d->group, c.group) << c.code;
        // The word lists are compared as whole strings, so the order of the letters counts as well
        // as the set.
        EXPECT_STREQ(GCodeAllowedWords(*d), c.allowed) << c.code;
        EXPECT_STREQ(GCodeRequiredWords(*d), c.required) << c.code;
        EXPECT_STREQ(d->title, c.title) << c.code;
    }
    struct MCase
    {
        int code;
        int group;
        const char* allowed;
        const char* required;
    };
    const MCase mCases[] = {
        {17, 6, "P", ""}, {18, 7, "P", ""}, {9, 5, "", ""}, {61, 3, "Q", "Q"},
        {64, 8, "HPQEL", "H"}, {66, 8, "HQERD", "HQ"}, {69, 8, "PQ", "PQ"}, {98, 2, "PQL", "P"},
        {99, 2, "P", ""}, {73, 1, "", ""},
    };
    for (const MCase& c : mCases)
    {
        const MCodeDef* d = FindMCode(c.code);
        ASSERT_NE(d, nullptr) << c.code;
        EXPECT_EQ(d->group, c.group) << c.code;
        EXPECT_STREQ(MCodeAllowedWords(*d), c.allowed) << c.code;
        EXPECT_STREQ(MCodeRequiredWords(*d), c.required) << c.code;
    }
}

TEST(CodeTables, FormatAndConcurrentInitialisation)
{
    char text[16];
    // The last digit of the code is the part after the point: 382 gives G38.2. If it is 0 the
    // point is dropped, so 10 gives G1.
    EXPECT_STREQ(FormatGCode(382, text, sizeof(text)), "G38.2");
    EXPECT_STREQ(FormatGCode(10, text, sizeof(text)), "G1");
    EXPECT_STREQ(FormatGCode(593, text, sizeof(text)), "G59.3");

    // Set-ups of several interpreters at once never see a half-built index.
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed. Elements of vector<int> are
    // separate objects, which those of vector<bool> are not.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i)
            {
                // Calling this again while other threads read must not clear the index, even for a
                // moment, or a lookup would return a wrong row.
                InitCodeTables();
                if (GCodeRow(382) != 35 || MCodeRow(30) != 3)
                    bad[(size_t)t]++;
            }
        });
    // The counters may be read once all threads have ended. A thread still joinable when destroyed
    // would end the whole test program.
    for (auto& th : threads)
        th.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
}
