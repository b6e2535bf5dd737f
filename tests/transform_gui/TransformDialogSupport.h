#pragma once
// The transformation dialogs' set-up: the machine dialogs' environment (engine
// on the simulated controller, the main form in a window) with a preview of a
// fixture program whose passes are counted, and the program panel.

#include "DialogTestSupport.h"

#include <memory>
#include <mutex>

#include "interp/Interp.h"
#include "preview/GCodeLoader.h"
#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/panels/Comp_GCode.h"

namespace TransformDialogTest
{

// Feed moves span X 10 to 50, Y -5 to 20 and Z -2 to -1.
constexpr const char* kFixture = "G0 X10 Y-5 Z-1\nG1 X50 Y20 F300\nG1 X10 Y20 Z-2\nG1 X10 Y-5\nM2\n";

// A preview that counts its passes.
class CountingLoader : public GCode_Loader
{
public:
    void Start() override
    {
        ++starts;
        GCode_Loader::Start();
    }
    int starts = 0;
};

class TransformEnv : public MachineIODialogTest::DialogEnv
{
protected:
    void SetUp() override
    {
        DialogEnv::SetUp();
        gSettings.displayAutoReload1 = 1;
        gSettings.displayDialogOptionApply = 0;
        gSettings.displayDialogOptionModal = 0;
        gSettings.displayDialogNative = 0;
        gSettings.units = 0;
        ClearTransform();
        gCompGCode = &panel;
        loader = std::make_unique<CountingLoader>();
        gGCodeLoader = loader.get();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        GuiTest::Settle();
        for (MyDocumentWindow* w : GuiTest::OpenDialogWindows())
            if (w != window)
                delete w;
        GuiTest::Settle();
        if (loader != nullptr)
            loader->Stop();
        GuiTest::WaitFor([this] { return !loader->IsRunning(); });
        gGCodeLoader = nullptr;
        loader.reset();
        gCompGCode = nullptr;
        gProgram.Clear();
        ClearTransform();
        DialogEnv::TearDown();
    }

    static void ClearTransform()
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.transform.Clear();
        gInterpreter.state.modal.transEnabled = 1;
        gInterpreter.state.modal.warpEnabled = 0;
    }

    // Loads the fixture and waits for its preview; the pass counter starts at 0.
    void Preview(const char* text = kFixture)
    {
        gProgram.Clear();
        gProgram.LoadFromMemory(text, static_cast<int>(std::strlen(text)));
        loader->Start();
        ASSERT_TRUE(PreviewIdle());
        ASSERT_TRUE(loader->IsLoaded());
        loader->starts = 0;
    }
    bool PreviewIdle()
    {
        return GuiTest::WaitFor([this] { return !loader->IsRunning(); });
    }

    // The six coefficients A0 B0 C0 A1 B1 C1 and the number of steps.
    static double Coefficient(int i)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.transform.GetValue(i);
    }
    static int Steps()
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.transform.GetCount();
    }

    // Opens a dialog of the main form and returns its content.
    template <class T>
    T* Open(int kind)
    {
        form->ShowDialog(kind);
        MyDocumentWindow* w = FindDialog<T>();
        EXPECT_NE(w, nullptr) << kind;
        return w != nullptr ? dynamic_cast<T*>(w->GetContent()) : nullptr;
    }
    template <class T>
    MyDocumentWindow* WindowOf(T* dialog)
    {
        return dialog != nullptr ? dialog->template findParentComponentOfClass<MyDocumentWindow>() : nullptr;
    }

    Comp_GCode panel;
    std::unique_ptr<CountingLoader> loader;
};

} // namespace TransformDialogTest
