#include "ui/dialogs/Form_DlgCAD.h"

#include "import/ImportOptions.h"
#include "ui/toolkit/MyDocumentWindow.h"

ImportOptionsForm::ImportOptionsForm(const juce::String& kind, const juce::String& fileName)
    : okButton(juce::translate("OK")), cancelButton(juce::translate("Cancel"))
{
    setName(kind);
    title.setText(kind + ": " + juce::File(fileName).getFileName(), juce::dontSendNotification);
    title.setTooltip(fileName);
    addAndMakeVisible(title);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    okButton.onClick = [this] { CloseWithResult(MyDocumentWindow::kOk); };
    cancelButton.onClick = [this] { CloseWithResult(MyDocumentWindow::kCancel); };
    setSize(360, 100);
}

void ImportOptionsForm::CloseWithResult(int result)
{
    if (auto* window = findParentComponentOfClass<MyDocumentWindow>())
        window->CloseWithResult(result);
}

void ImportOptionsForm::resized()
{
    auto area = getLocalBounds().reduced(10);
    auto buttons = area.removeFromBottom(26);
    cancelButton.setBounds(buttons.removeFromRight(70));
    buttons.removeFromRight(10);
    okButton.setBounds(buttons.removeFromRight(70));
    title.setBounds(area.removeFromTop(26));
}

Form_DlgCAD::Form_DlgCAD(ImportCADOptions* record)
    : ImportOptionsForm(record != nullptr ? record->Kind : juce::String(),
                        record != nullptr ? record->FileName : juce::String()),
      options(record)
{
}
