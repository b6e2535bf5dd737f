/*
 * Keeps two replaceable function pointers as atomics, so that a reader can be installed while
 * other threads read; a read loads its pointer once, so the null test and the call use the same
 * reader.
 */
#include "interp/ProgramFigures.h"

#include <atomic>

namespace Interpreter
{
namespace
{
std::atomic<PreviewFiguresReader> gPreviewFigures{nullptr};
std::atomic<PanelSelectionReader> gPanelSelection{nullptr};
} // namespace

void SetPreviewFiguresReader(PreviewFiguresReader reader)
{
    gPreviewFigures.store(reader);
}

void SetPanelSelectionReader(PanelSelectionReader reader)
{
    gPanelSelection.store(reader);
}

bool ReadPreviewFigures(PreviewFigures& out)
{
    const PreviewFiguresReader reader = gPreviewFigures.load();
    return reader != nullptr && reader(out);
}

bool ReadPanelSelection(PanelSelection& out)
{
    const PanelSelectionReader reader = gPanelSelection.load();
    return reader != nullptr && reader(out);
}

} // namespace Interpreter
