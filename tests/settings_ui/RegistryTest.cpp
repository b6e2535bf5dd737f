// The page registry: sorted insertion whatever the order of registration,
// equal names, the list text of a name.

#include "ui/settings/SettingsPageList.h"
#include "ui/settings/Form_SettingsBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{
// A page that is only a name in a registry. Create gives null, so no form is built and the tests
// compare names and addresses alone.
struct Entry : SettingsPageList
{
    using SettingsPageList::SettingsPageList;
    std::unique_ptr<Form_SettingsBase> Create(Form_Settings&) const override { return nullptr; }
};

// The program's pages in the order of the page list.
const char* const kPages[] = {
    "00 General", "01 Connection", "02 User Interface", "021 User interface: Position",
    "022 User interface: Geometry", "023 User interface: Colors", "024 User interface: Shortcuts", "10 Motors",
    "101 Motors:StepsPerUnit", "102 Motors:Speed", "103 Motors:Acceleration", "104 Motors:Backlash",
    "105 Motors:Limits", "106 Motors:Limit Switches", "20 Motion", "201 Motion:Range", "202 Motion:Blend",
    "203 Motion:Kinematic", "204 Motion:Advanced", "30 Control", "301 Control:Jogging", "302 Control:THC",
    "40 Input/Output", "401 Input/Output:Spindle", "402 Input/Output:Coolant", "403 Input/Output:I2C, TX, Enc, RC",
    "50 Program Options", "501 Program Options:Home", "502 Program Options:Measure",
    "503 Program Options:Scripts", "60 Motor Drivers",
};
constexpr int kCount = static_cast<int>(std::size(kPages));

// Starts from 0 to kCount - 1 and only permutes, so each page is registered exactly once whatever
// the kind.
std::vector<int> Order(const char* kind)
{
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i)
        order[static_cast<size_t>(i)] = i;
    if (std::string(kind) == "reverse")
        std::reverse(order.begin(), order.end());
    else if (std::string(kind) == "interleaved")
    {
        // Sub-pages first, then the top pages.
        std::stable_partition(order.begin(), order.end(), [](int i) { return std::string(kPages[i]).find(':') != std::string::npos; });
    }
    else if (std::string(kind) != "forward")
    {
        // The seed depends only on the length of the kind, so a run can be repeated: "shuffled"
        // gives 8 * 7919 = 63352, "shuffled again" 14 * 7919 = 110866. A new kind of equal length
        // would get the same order.
        std::mt19937 random(static_cast<unsigned>(std::string(kind).size() * 7919u));
        std::shuffle(order.begin(), order.end(), random);
    }
    return order;
}
} // namespace

TEST(SettingsPageRegistry, AnyOrderOfRegistrationGivesThePageListOrder)
{
    for (const char* kind : {"forward", "reverse", "interleaved", "shuffled", "shuffled again"})
    {
        // Declared before the entries so that it outlives them: an entry takes itself out of the
        // registry when destroyed, also when a failed ASSERT leaves the test early.
        SettingsPageList::Registry registry;
        // The registry holds addresses, and unique_ptr keeps each entry in place while the vector
        // grows.
        std::vector<std::unique_ptr<Entry>> entries;
        for (int i : Order(kind))
            entries.push_back(std::make_unique<Entry>(kPages[i], registry));
        ASSERT_EQ(registry.size(), kCount) << kind;
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(registry[i]->GetName(), kPages[i]) << kind << " row " << i;
        // Removal takes each entry out again, whatever the order.
        entries.erase(entries.begin() + 3);
        // Position 3 counts registrations, not rows: "forward" drops "021 User interface:
        // Position", "reverse" drops "501 Program Options:Home".
        EXPECT_EQ(registry.size(), kCount - 1);
        entries.clear();
        EXPECT_TRUE(registry.isEmpty()) << kind;
    }
}

TEST(SettingsPageRegistry, EqualNamesKeepTheirOrderOfRegistration)
{
    SettingsPageList::Registry registry;
    // Registered first but sorted last, while a arrives between the equal names. The checks
    // compare addresses because names cannot tell the three "05 Same" entries apart.
    Entry b("10 B", registry);
    Entry first("05 Same", registry);
    Entry a("00 A", registry);
    Entry second("05 Same", registry);
    Entry third("05 Same", registry);
    ASSERT_EQ(registry.size(), 5);
    EXPECT_EQ(registry[0], &a);
    EXPECT_EQ(registry[1], &first);
    EXPECT_EQ(registry[2], &second);
    EXPECT_EQ(registry[3], &third);
    EXPECT_EQ(registry[4], &b);
}

TEST(SettingsPageRegistry, AnEmptyRegistryTakesItsFirstEntry)
{
    SettingsPageList::Registry registry;
    EXPECT_EQ(SettingsPageList::InsertIndex(registry, "00 General"), 0);
    {
        // The block ends this entry's life before the registry is checked again. A size of 1 also
        // shows that InsertIndex above only computed a position.
        Entry only("99 Last", registry);
        EXPECT_EQ(registry.size(), 1);
    }
    EXPECT_TRUE(registry.isEmpty());
}

TEST(SettingsPageRegistry, TheProgramRegistersItsPagesSorted)
{
    const SettingsPageList::Registry& list = SettingsPageList::GetList();
    // The checks below index rows 0 and 1, so a short list has to end the test here.
    ASSERT_GE(list.size(), 3);
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1]->GetName().compare(list[i]->GetName()), 0) << i;
    EXPECT_EQ(list[0]->GetName(), "00 General");
    EXPECT_EQ(list[1]->GetName(), "01 Connection");
    EXPECT_EQ(list[list.size() - 1]->GetName(), "60 Motor Drivers");
}

TEST(SettingsPageRegistry, TheColonAloneDecidesTheIndent)
{
    // With a colon, the text is what follows the first one, less leading blanks: "30 A: b: c"
    // gives "b: c". Without one, only the leading digits and blanks go: "7   Blanks" gives
    // "Blanks".
    const struct
    {
        const char* name;
        const char* shown;
        bool indented;
    } cases[] = {
        {"00 General", "General", false},
        {"022 User interface: Geometry", "Geometry", true},
        {"101 Motors:StepsPerUnit", "StepsPerUnit", true},
        {"403 Input/Output:I2C, TX, Enc, RC", "I2C, TX, Enc, RC", true},
        {"123 Three digits", "Three digits", false},   // no colon: a top page
        {"12 Two:digits", "digits", true},            // a colon: indented
        {"7   Blanks", "Blanks", false},
        {"30 A: b: c", "b: c", true},                 // only the first colon splits
        {"Plain", "Plain", false},
        {"", "", false},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a ListText that left the flag untouched
        // would fail.
        bool indented = !c.indented;
        EXPECT_EQ(SettingsPageList::ListText(c.name, indented), c.shown) << c.name;
        EXPECT_EQ(indented, c.indented) << c.name;
    }
}
