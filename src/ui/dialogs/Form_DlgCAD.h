#pragma once
// The option forms of the drawing imports: each is built on the options
// record of its importer, edits the record in place and closes its window
// (a MyDocumentWindow) with 2 for OK and 1 for Cancel.
//
// The forms show the file and the buttons; the option rows come with the
// import dialogs themselves.

#include <juce_gui_basics/juce_gui_basics.h>

struct ImportCADOptions;

// What the three option forms share: a line naming the drawing, "OK" and
// "Cancel".
class ImportOptionsForm : public juce::Component
{
public:
    ImportOptionsForm(const juce::String& kind, const juce::String& fileName);

    // Closes the window that holds the form with the result: 2 OK, 1 Cancel.
    // Without such a window nothing happens. The form is deleted with it.
    void CloseWithResult(int result);

    juce::TextButton& GetOkButton() { return okButton; }
    juce::TextButton& GetCancelButton() { return cancelButton; }

    void resized() override;

private:
    juce::Label title;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};

// The DXF and HP-GL options.
class Form_DlgCAD : public ImportOptionsForm
{
public:
    explicit Form_DlgCAD(ImportCADOptions* options);
    ImportCADOptions* GetOptions() const { return options; }

private:
    ImportCADOptions* options;
};
