/*
 * Keeps one atomic pointer that is both flag and identity; it is only compared, never
 * dereferenced, so no form is touched.
 */
#include "ui/mainwindow/MainWindowState.h"

#include <atomic>

namespace
{
std::atomic<const MainForm*> gReadyForm{nullptr};
} // namespace

namespace MainWindowState
{
void SetReady(const MainForm* form)
{
    gReadyForm.store(form);
}

bool IsAnyReady()
{
    return gReadyForm.load() != nullptr;
}

bool IsReady(const MainForm* form)
{
    return form != nullptr && gReadyForm.load() == form;
}
} // namespace MainWindowState
