#pragma once
// The main form, as gMainForm, shown in a dialog window of its own on the
// test's X server, and taken down again.

#include "GuiTestSupport.h"

#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/XEventsReadAhead.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <memory>

namespace FormWindowTest
{

// The window's events that a reply wait pulled into Xlib's queue are handled
// as the main window has them handled (a double click whose second click
// came in during a repaint would otherwise wait for the next X event).
inline std::unique_ptr<XEventsReadAhead>& ReadAhead()
{
    static std::unique_ptr<XEventsReadAhead> readAhead;
    return readAhead;
}

// Makes the form and shows it in a window of the size (the window owns the
// holder). asMainWindow lays the form out as the main window does: no
// outline, tab-bar indent -1.
inline void OpenFormWindow(MainForm*& form, juce::Component*& holder, MyDocumentWindow*& window, int width,
                           int height, bool asMainWindow)
{
    form = new MainForm(static_cast<MainWindow*>(nullptr));
    gMainForm = form;
    MainFormComponent& c = *form->GetFormComponent();
    if (asMainWindow)
    {
        c.setOutline(0);
        c.setIndent(-1);
    }
    c.setSize(width, height);
    holder = new juce::Component();
    holder->setSize(width, height);
    holder->addAndMakeVisible(c);
    window = new MyDocumentWindow(nullptr, holder, false, true, true, true, width, height, false);
    window->setVisible(true);
    ReadAhead() = std::make_unique<XEventsReadAhead>(*window);
    GuiTest::Settle();
}

// Deletes the window (with the holder) and the form; any may be null.
inline void CloseFormWindow(MainForm*& form, juce::Component*& holder, MyDocumentWindow*& window)
{
    ReadAhead().reset();
    if (window != nullptr)
    {
        holder->removeAllChildren();
        delete window;   // deletes the holder
        window = nullptr;
        holder = nullptr;
    }
    if (form != nullptr)
    {
        gMainForm = nullptr;
        delete form;
        form = nullptr;
    }
    GuiTest::Settle();
}

} // namespace FormWindowTest
