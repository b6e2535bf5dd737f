// The kinematics page with a registered test model of two lengths: the
// model list, the model's panel, edits that survive page and model
// switches, OK and Cancel, and when the running model takes the edits.

#include "SettingsUiSupport.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/Kinematics_Trivial.h"
#include "settings/Settings.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/settings/Form_Settings_Kinematic.h"
#include "ui/toolkit/KinematicsComps.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"

#include <algorithm>
#include <vector>

namespace
{
// Two lengths the model only keeps (what it was given last).
class TwoLengths : public KinematicsBase
{
public:
    // The same id as the registry entry made in SetUp and as gSettings.motionKinematics there, so
    // the entry, the setting and the running model all mean this class.
    int GetId() const override { return 2; }
    void SetParams(const std::vector<double>& p) override
    {
        // A list shorter than two values is ignored whole and the old lengths stay; of a longer
        // one only the first two are taken.
        if (p.size() >= 2)
            params.assign(p.begin(), p.begin() + 2);
    }
    void GetParams(std::vector<double>& p) const override
    {
        // Overwrites the values the caller's list already has and appends the missing ones. An
        // empty list comes back with two values; {7, 8, 9} keeps its 9, because the loop ends
        // after the model's own two.
        for (size_t k = 0; k < params.size(); ++k)
            if (k < p.size())
                p[k] = params[k];
            else
                p.push_back(params[k]);
    }
    bool Forward(const double motor[9], double axis[9]) const override
    {
        std::copy_n(motor, 9, axis);
        return true;
    }
    bool Inverse(const double axis[9], double motor[9]) const override
    {
        std::copy_n(axis, 9, motor);
        return true;
    }

    std::vector<double> params{0.0, 0.0};
};

const KinematicsRowSpec kRows[] = {{"Arm", "Arm:", 0, 1000, 0.001}, {"Offset", "Offset:", 0, 1000, 0.001}};

class TwoLengthsComp : public KinematicsParamComp
{
public:
    TwoLengthsComp() : KinematicsParamComp("Two lengths", 60, kRows, 2, 80, 102, 50, 200) {}
};

// The panels of the library's models, and the test model's.
KinematicsBaseComp* MakeComp(KinematicsBase& model)
{
    // JUCE components belong to the message thread, so a call from another thread gets no panel
    // instead of one made there.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;
    // The test model is picked out by its type first; every other model goes to the library's own
    // factory. Either way the caller gets a raw pointer it owns, and DeleteComp is the matching
    // delete.
    if (dynamic_cast<TwoLengths*>(&model) != nullptr)
        return new TwoLengthsComp;
    return CreateKinematicsComp(model).release();
}
void DeleteComp(KinematicsBaseComp* comp)
{
    delete comp;
}

// A copy of the running model's parameters, taken inside the WithKinematics callback so that the
// model's pointer is not used after it. With no running model the list is empty, which equals none
// of the two-value lists the tests expect.
std::vector<double> LiveParams()
{
    return WithKinematics([](KinematicsBase* k) {
        std::vector<double> p;
        if (k != nullptr)
            k->GetParams(p);
        return p;
    });
}

class KinematicPage : public SettingsUi::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The factory is set before a test opens the window, so the page can already build a
        // TwoLengthsComp for the test model.
        SetKinematicsCompFactory(&MakeComp, &DeleteComp);
        entry = std::make_unique<KinematicsItemStore<TwoLengths>>(2, "TwoLengths", "Two lengths", 2, "arm", "offset");
        entry->SetParamValue(0, 10.0);
        entry->SetParamValue(1, 20.0);
        // Chosen in the live settings before Open, since the window works on a copy of them. A
        // test that wants another model sets it before its own Open.
        gSettings.motionKinematics = 2;
    }
    void TearDown() override
    {
        // The order matters: the window and its panel go first, then the running model, then the
        // registry entry both were filled from, and the base fixture last.
        Close();
        ReplaceKinematics(nullptr);
        entry.reset();
        Fixture::TearDown();
    }

    Form_Settings_MotionKinematic& ShowPage()
    {
        auto* page = dynamic_cast<Form_Settings_MotionKinematic*>(&Show("203 Motion:Kinematic"));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    MySlider* Arm(Form_Settings_MotionKinematic& page)
    {
        return page.GetShownComp() != nullptr
                   ? GuiTest::FindChild<MySlider>(*page.GetShownComp(), [](MySlider& s) { return s.GetLabelText() == "Arm:"; })
                   : nullptr;
    }
    // A failed ASSERT leaves only this function, and the calling test goes on. The two waits keep
    // the keys from arriving before the editor is open and the caller from reading before Return
    // has closed it.
    void TypeArm(Form_Settings_MotionKinematic& page, const char* text)
    {
        MySlider* arm = Arm(page);
        ASSERT_NE(arm, nullptr);
        auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(*arm);
        GuiTest::ClickCentre(*box);
        ASSERT_TRUE(GuiTest::WaitFor([box] { return box->isBeingEdited(); }));
        window->Type(text);
        window->Return();
        ASSERT_TRUE(GuiTest::WaitFor([box] { return !box->isBeingEdited(); }));
    }
    // Reads the open window's own list for the model, not the registry, so it needs a form. The
    // result is a std::vector to allow a plain comparison with the expected list.
    std::vector<double> ListOf(int id)
    {
        juce::Array<double> v;
        form->GetKinematicsParams(id, v);
        return std::vector<double>(v.begin(), v.end());
    }

    std::unique_ptr<KinematicsItem> entry;
};
} // namespace

TEST_F(KinematicPage, ListsTheRegisteredModelsAndShowsTheChosenOnesPanel)
{
    Open();
    Form_Settings_MotionKinematic& page = ShowPage();
    MyComboBox& choice = page.GetModelChoice();
    ASSERT_EQ(choice.getNumItems(), 2);
    EXPECT_EQ(choice.getItemText(0), "Direct axis to motor mapping");
    EXPECT_EQ(choice.getItemId(0), 1);
    EXPECT_EQ(choice.getItemText(1), "Two lengths");
    EXPECT_EQ(choice.GetSelectedId(), 2);
    ASSERT_NE(dynamic_cast<TwoLengthsComp*>(page.GetShownComp()), nullptr);
    EXPECT_DOUBLE_EQ(Arm(page)->GetValue(), 10.0);

    // In inches the panel shows inches.
    copy->units = 1;
    // The unit was changed in the copy behind the page's back, so the page is left and shown again
    // to pick it up.
    Show("20 Motion");
    Form_Settings_MotionKinematic& inches = ShowPage();
    // 10 mm are 0.3937 in; the tolerance leaves room for the rounding of the shown value.
    EXPECT_NEAR(Arm(inches)->GetValue(), 10.0 / 25.4, 0.001);
    EXPECT_EQ(Arm(inches)->GetUnitText(), "in");
}

TEST_F(KinematicPage, EditsSurviveModelAndPageSwitches)
{
    ReplaceKinematics(new Kinematics_Trivial);   // the running model is another one
    Open();
    Form_Settings_MotionKinematic* page = &ShowPage();
    TypeArm(*page, "15");

    // A to B: the copy chooses B; B to A: A shows the edit.
    page->GetModelChoice().setSelectedId(1, juce::sendNotificationSync);
    // The synchronous notification runs the page's handler inside setSelectedId, so the copy can
    // be checked at once.
    EXPECT_EQ(copy->motionKinematics, 1);
    EXPECT_NE(dynamic_cast<Kinematics_TrivialComp*>(page->GetShownComp()), nullptr);
    // Switching away stored the panel into the list of model 2: the typed 15 and the untouched
    // offset 20.
    EXPECT_EQ(ListOf(2), (std::vector<double>{15.0, 20.0}));
    page->GetModelChoice().setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(copy->motionKinematics, 2);
    EXPECT_DOUBLE_EQ(Arm(*page)->GetValue(), 15.0);

    // Another page and back.
    Show("20 Motion");
    page = &ShowPage();
    EXPECT_DOUBLE_EQ(Arm(*page)->GetValue(), 15.0);
    // Only the window's list holds it: the registry and the live setting wait for OK.
    EXPECT_DOUBLE_EQ(entry->GetParamValue(0), 10.0);
    EXPECT_EQ(gSettings.motionKinematics, 2);
}

TEST_F(KinematicPage, OkPutsTheEditsIntoTheRegistryAndTheRunningModel)
{
    ApplyCurrentKinematics(true);
    ASSERT_EQ(KinematicsGetId(), 2);
    SetMachine(true, true, false);   // a job: leaving the page hands nothing over
    Open();
    TypeArm(ShowPage(), "33");
    Show("20 Motion");
    EXPECT_EQ(ListOf(2), (std::vector<double>{33.0, 20.0}));
    EXPECT_EQ(LiveParams(), (std::vector<double>{10.0, 20.0}));

    // OK once the machine is idle again: the apply takes the lists.
    SetMachine(false, false, true);
    // The edits are shared and the settings copied before Close, because OnSettingsResult needs
    // both after the window is gone.
    std::shared_ptr<SettingsEdits> edits = form->GetEdits();
    SettingsStruct* taken = new SettingsStruct(*copy);
    Close();
    MainForm::OnSettingsResult(MyDocumentWindow::kOk, taken, edits);
    EXPECT_DOUBLE_EQ(entry->GetParamValue(0), 33.0);
    EXPECT_EQ(LiveParams(), (std::vector<double>{33.0, 20.0}));
}

TEST_F(KinematicPage, IdleLeavingThePageHandsTheEditsToTheRunningModel)
{
    ApplyCurrentKinematics(true);
    // The busy row has to come first: the idle row leaves 44 in the running model, and a busy row
    // after it would no longer find 10.
    const struct
    {
        bool busy;
        std::vector<double> live;
    } cases[] = {{true, {10.0, 20.0}}, {false, {44.0, 20.0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.busy ? "busy" : "idle");
        SetMachine(c.busy, c.busy, !c.busy);
        Open();
        TypeArm(ShowPage(), "44");
        Show("20 Motion");
        EXPECT_EQ(LiveParams(), c.live);
        // Cancel: the lists go, the registry keeps its values.
        Close();
        // Closing without OnSettingsResult is the Cancel here. The registry still has 10 even in
        // the idle row, where the running model has already taken 44.
        EXPECT_DOUBLE_EQ(entry->GetParamValue(0), 10.0);
    }
    SetMachine(false, false, true);
    // A window opened after Cancel shows the registry's values.
    Open();
    EXPECT_DOUBLE_EQ(Arm(ShowPage())->GetValue(), 10.0);
}

TEST_F(KinematicPage, AnUnknownModelShowsModelOneWithoutSelection)
{
    gSettings.motionKinematics = 77;
    Open();
    Form_Settings_MotionKinematic& page = ShowPage();
    // 0 is the combo box's "nothing selected": 77 is the id of no listed model. The panel of model
    // 1 is only a stand-by, and neither showing nor leaving the page writes 1 over the 77.
    EXPECT_EQ(page.GetModelChoice().GetSelectedId(), 0);
    EXPECT_NE(dynamic_cast<Kinematics_TrivialComp*>(page.GetShownComp()), nullptr);
    EXPECT_EQ(copy->motionKinematics, 77);
    Show("20 Motion");
    EXPECT_EQ(copy->motionKinematics, 77);
}

TEST_F(KinematicPage, StoredListsShorterOrLongerThanThePanelLoseNothing)
{
    Open();
    const struct
    {
        std::vector<double> stored;
        std::vector<double> after;
    } cases[] = {
        {{}, {0.0, 0.0}},
        {{7.0}, {7.0, 0.0}},
        {{7.0, 8.0, 9.0}, {7.0, 8.0, 9.0}},   // a value beyond the rows stays in the list
    };
    for (const auto& c : cases)
    {
        // The list is put into the open window before the page is shown; the page fills its panel
        // from it and writes it back when left. So {7} shows 7 and 0 and returns as {7, 0}.
        form->SetKinematicsParams(2, juce::Array<double>(c.stored.data(), static_cast<int>(c.stored.size())));
        ShowPage();
        Show("20 Motion");
        EXPECT_EQ(ListOf(2), c.after);
    }
}
