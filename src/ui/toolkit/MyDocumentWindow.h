#pragma once
// The top-level window of every dialog and tool window. It owns its content,
// sizes itself from the content when no size is given, can remember where the
// operator left it (the settings displayDlgX/displayDlgY, the centre of the
// last closed window that remembers its place, shared by all of them) and
// ends with a result code that the opener's modal callback receives:
// 0 closed with the title-bar close button, 1 cancel, 2 OK.
//
// The window deletes itself when it closes, modal or not; an opener that
// keeps a pointer to it clears the pointer in its callback (or holds a
// juce::Component::SafePointer). A modal one leaves the main window's stop
// controls within reach (StopControls.h). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MyDocumentWindow : public juce::DocumentWindow
{
public:
    enum Result
    {
        kClosed = 0,
        kCancel = 1,
        kOk = 2,
    };

    // owner is not used. width/height 0 take the content's size, else 320 x
    // 240. With rememberPosition and a stored centre the window opens there
    // (on the main display when no display holds that centre); otherwise it is
    // centred on the main display.
    MyDocumentWindow(juce::Component* owner, juce::Component* content, bool alwaysOnTop, bool resizable,
                     bool productTitle, bool allButtons, int width, int height, bool rememberPosition);
    ~MyDocumentWindow() override;

    // Stores the window's centre when it remembers its place, ends the modal
    // state with the result (no effect when not modal) and deletes the window
    // with its content. Nothing may touch the window afterwards.
    void CloseWithResult(int result);

    void closeButtonPressed() override;
    // Modal, the window lets the mouse through to the stop controls
    // (StopControls.h).
    bool canModalEventBeSentToComponent(const juce::Component* target) override;

    juce::Component* GetContent() const { return content.get(); }

private:
    std::unique_ptr<juce::Component> content;
    bool rememberPosition = false;
};
