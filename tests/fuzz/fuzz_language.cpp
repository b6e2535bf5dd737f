// A language file: any bytes as a file of the "Lang" folder, listed by the
// language scan and loaded; a few texts are then translated.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "settings/Profile.h"
#include "settings/Translations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File lang = [] {
        const juce::File app = FuzzSupport::ScratchFolder().getChildFile("app");
        app.getChildFile("Lang").createDirectory();
        SetApplicationFolder(app, "brevantic");
        return app.getChildFile("Lang");
    }();
    if (size > 256 * 1024)
        return 0;
    FuzzSupport::WriteBytes(lang.getChildFile("Fuzz.txt"), data, size);
    Translations t;
    t.ScanLanguages();
    for (int i = 0; i < t.GetLanguageCount(); ++i)
        (void) t.GetLanguage(i)->name.toStdString();
    t.LoadLanguage("Fuzz.txt");
    for (const char* key : {"OK", "DlgShift/Zero", "Machine is running!", "", "/"})
        (void) t.Translate(key).toStdString();
    (void) t.GetCurrentName().length();
    return 0;
}
