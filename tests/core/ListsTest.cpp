#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/ClipperCoords.h"
#include "core/Lists.h"

namespace
{
char* Dup(const char* s)
{
    char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    std::strcpy(p, s);
    return p;
}

const char* Text(const ListNode* n)
{
    return static_cast<const char*>(n->data);
}
} // namespace

TEST(Lists, AppendAndWalk)
{
    ListObject list{nullptr};
    EXPECT_EQ(ListCount(list.head), 0);
    EXPECT_EQ(ListLast(list.head), nullptr);

    ListNode* a = ListAppend(&list.head, Dup("a"));
    EXPECT_EQ(list.head, a); // the first append sets the head
    ListAppend(&list.head, Dup("b"));
    ListNode* c = ListNewNode(list.head, Dup("c")); // linked at the tail
    ListAppend(&list.head, nullptr);                // a null payload is allowed

    EXPECT_EQ(ListCount(list.head), 4);
    EXPECT_EQ(ListFirst(list.head), a);
    EXPECT_STREQ(Text(a), "a");
    EXPECT_STREQ(Text(a->next), "b");
    EXPECT_EQ(a->next->next, c);
    EXPECT_EQ(ListLast(list.head)->data, nullptr);
    EXPECT_EQ(ListLast(list.head)->next, nullptr);

    ListFreeAll(&list); // frees payloads and nodes; the leak checker watches
    EXPECT_EQ(list.head, nullptr);
    ListFreeAll(&list); // an empty list stays empty
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(ListCount(nullptr), 0);
}

TEST(Lists, FrontInsertions)
{
    ListObject list{nullptr};
    ListPushFront(&list, Dup("1"));
    ListPushFront(&list, Dup("2"));
    list.head = ListPrepend(list.head, Dup("3"));
    ASSERT_EQ(ListCount(list.head), 3);
    EXPECT_STREQ(Text(list.head), "3");
    EXPECT_STREQ(Text(list.head->next), "2");
    EXPECT_STREQ(Text(ListLast(list.head)), "1");

    ListNode* lone = ListNewNode(nullptr, Dup("x")); // without a list: a lone node
    EXPECT_EQ(lone->next, nullptr);
    ListObject other{lone};
    ListFreeAll(&other);
    ListFreeAll(&list);
}

TEST(ClipperCoords, FixedPointConversion)
{
    EXPECT_EQ(ClipperFromDouble(-1.0000009), -1000000); // truncated, not rounded
    EXPECT_EQ(ClipperFromDouble(1.9999999), 1999999);
    EXPECT_EQ(ClipperFromDouble(0.0000004), 0);
    EXPECT_EQ(ClipperFromDouble(250.5), 250500000);
    EXPECT_EQ(ClipperToDouble(1500000), 1.5);
    EXPECT_EQ(ClipperToDouble(-250500000), -250.5);
    // Out of range values stay defined.
    EXPECT_EQ(ClipperFromDouble(std::nan("")), 0);
    EXPECT_EQ(ClipperFromDouble(1e300), INT64_MAX);
    EXPECT_EQ(ClipperFromDouble(-1e300), INT64_MIN);
}

namespace
{
using Points = std::vector<std::pair<long long, long long>>;

ClipperLib::Path Line(std::initializer_list<long long> xs)
{
    ClipperLib::Path p;
    for (long long x : xs)
        p.emplace_back(x, 0);
    return p;
}

// Plain pairs, so that a failure prints without the clipping library's printer.
Points P(const ClipperLib::Path& path)
{
    Points out;
    for (const auto& pt : path)
        out.emplace_back(pt.X, pt.Y);
    return out;
}
} // namespace

TEST(SimplifyPath, KeepsPointsOnceTheWalkedDistanceExceedsTheLimit)
{
    // Sum from the last kept point: 4 (drop), 4 + 8 = 12 (keep 8),
    // 4 (drop), 4 + 8 = 12 (keep 16); the last point always stays.
    ClipperLib::Path p = Line({0, 4, 8, 12, 16, 30});
    SimplifyPath(p, 10);
    EXPECT_EQ(P(p), P(Line({0, 8, 16, 30})));

    // Distance 0 removes exact duplicates only.
    ClipperLib::Path d = Line({0, 0, 1, 1, 2, 2});
    SimplifyPath(d, 0);
    EXPECT_EQ(P(d), P(Line({0, 1, 2, 2})));

    // Fewer than three points are left alone.
    ClipperLib::Path two = Line({0, 0});
    SimplifyPath(two, 100);
    EXPECT_EQ(P(two), P(Line({0, 0})));

    // Everything in between is within the distance: only the ends remain.
    ClipperLib::Path tight = Line({0, 1, 2, 3, 100});
    SimplifyPath(tight, 1000);
    EXPECT_EQ(P(tight), P(Line({0, 100})));
}

TEST(SimplifyPath, DiagonalDistanceAndHugeCoordinates)
{
    ClipperLib::Path p{{0, 0}, {3, 4}, {6, 8}, {6, 9}};
    SimplifyPath(p, 5); // |(3,4)| = 5 is not above 5; then 5 + 10 = 15 is
    EXPECT_EQ(P(p), (Points{{0, 0}, {6, 8}, {6, 9}}));

    // Differences beyond the 64-bit range must not overflow.
    ClipperLib::Path far{{-9000000000000000000LL, 0}, {9000000000000000000LL, 0}, {0, 0}};
    SimplifyPath(far, 1000);
    EXPECT_EQ(far.size(), 3u);

    ClipperLib::Paths all{Line({0, 0, 5}), Line({0, 1, 1, 7})};
    SimplifyPaths(all, 0);
    EXPECT_EQ(P(all[0]), P(Line({0, 5})));
    EXPECT_EQ(P(all[1]), P(Line({0, 1, 7})));
}
