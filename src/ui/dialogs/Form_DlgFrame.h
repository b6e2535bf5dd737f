#pragma once
// The common frame of the main form's dialogs: a heading, the component name
// that follows the product name in the window title, and the two buttons
// "OK" (closes the enclosing MyDocumentWindow with 2) and "Cancel" (with 1).
// Outside a MyDocumentWindow the buttons do nothing. The frame holds no
// values of its own: a dialog that edits something builds its rows on it.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class Form_DlgFrame : public juce::Component, private juce::Button::Listener
{
public:
    // name: the component name; width: the dialog's width; columnX: the x of
    // the heading; buttonX: the x of OK (Cancel follows 80 to the right);
    // headingKey: the translated heading. The height is the bottom of the
    // button row plus 11 plus the dialog title-bar height.
    Form_DlgFrame(const juce::String& name, int width, int columnX, int buttonX, const juce::String& headingKey);
    ~Form_DlgFrame() override;

    juce::TextButton& GetOkButton() { return ok; }
    juce::TextButton& GetCancelButton() { return cancel; }
    const juce::Label& GetHeading() const { return heading; }

    void paint(juce::Graphics& g) override;

    // True when the first button reads "Apply" and keeps the dialog open.
    bool IsApplyMode() const { return applyMode; }

protected:
    // Runs before OK closes the window; false keeps it open.
    virtual bool OnOk() { return true; }

    // The transformation dialogs' captions: with displayDialogOptionApply set
    // the buttons read "Apply" (which then keeps the dialog open) and "Close",
    // else "OK" and "Cancel". Read once, when the dialog is built.
    void UseApplyMode();
    // Places the button row with its top at y, the first button at x and the
    // second 80 further, and makes the dialog's height the row's bottom plus
    // 11 plus the dialog title-bar height.
    void PlaceButtonRow(int y, int x);
    // The bottom of the heading row; a dialog's first separator lies 11 below.
    int GetHeadingBottom() const { return heading.getBottom(); }

private:
    void buttonClicked(juce::Button* button) override;
    bool applyMode = false;

    juce::Label heading;
    juce::TextButton ok;
    juce::TextButton cancel;
};
