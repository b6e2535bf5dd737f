// The Help menu's handlers and the update check.

#include "app/CommandHelp.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/Command.h"
#include "app/OpenExternal.h"
#include "core/SafeFile.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"

#ifndef BREV_UPDATE_RELEASE_URL
// Only the fallback: a build that defines the macro beforehand sets its own address, which
// On_Help_CheckForUpdates passes on.
#define BREV_UPDATE_RELEASE_URL ""
#endif
#ifndef BREV_UPDATE_DOWNLOAD_URL
#define BREV_UPDATE_DOWNLOAD_URL ""
#endif

namespace
{
// Serves two ends: GetReleaseText builds the running release text on it, and CheckForUpdates takes
// only an answer that begins with it. A change here alters both.
constexpr const char* kReleasePrefix = "Brevantic Vyr 20";
constexpr int kMaxReplyBytes = 4096;

std::atomic<bool> gCheckRunning{false};
std::mutex gHelpLock;
HelpWindowHandlers gHelpHandlers;

void OpenManual(const juce::String& relativeName)
{
    const juce::File file = GetManualFile(relativeName);
    // A missing manual gives a warning instead of handing a dead path to the desktop.
    if (file.existsAsFile())
        OpenExternal(("file:" + file.getFullPathName()).toStdString());
    else
        MotionEngine::ShowAlertWindowAsync(MotionEngine::AlertIcon::Warning, Translate("Warning").toStdString(),
                                           Translate("Help file does not exist!").toStdString());
}
} // namespace

juce::String GetReleaseText()
{
    // The prefix ends in 20, so the pieces 18, 4 and 24 make a text ending in 2018.4.24.
    return juce::String(kReleasePrefix) + "18" + "." + "4" + "." + "24";
}

juce::String GetUpdateCheckHeaders()
{
    const SettingsStruct& s = gSettings;
    juce::String h;
    h << "Bv-Ver: " << GetReleaseText() << "\n";
    h << "Bv-Ser: " << s.serial << "\n";
    h << "Bv-Cnt: " << s.cnt << "\n";
    h << "Bv-Tim: " << s.tim << "\n";
    h << "Bv-Os: " << WideToString(s.os, 32) << "\n";
    h << "Bv-Mem: " << s.mem << "\n";
    return h;
}

UpdateCheckResult CheckForUpdates(const juce::String& releaseUrl)
{
    if (releaseUrl.isEmpty())
        return UpdateCheckResult::Unable;
    const juce::URL url = juce::URL(releaseUrl).withPOSTData(juce::MemoryBlock());
    int status = 0;
    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders(GetUpdateCheckHeaders())
                             .withNumRedirectsToFollow(5)
                             .withConnectionTimeoutMs(10000)
                             .withStatusCode(&status);
    std::unique_ptr<juce::InputStream> in = url.createInputStream(options);
    // Only a final status of 200 counts; a 404 page, for example, ends here before its body is
    // read.
    if (in == nullptr || status != 200)
        return UpdateCheckResult::Unable;
    // At most kMaxReplyBytes; a longer answer is no release text.
    juce::MemoryBlock body;
    char buf[1024];
    // The loop goes on at exactly 4096 bytes, because only one more read shows whether the answer
    // ends there. With reads of up to 1024 bytes the body can reach 5120 bytes before it is
    // refused below.
    while (body.getSize() <= static_cast<size_t>(kMaxReplyBytes))
    {
        // Zero or a negative count ends the loop, so the cast to size_t below sees only positive
        // counts.
        const int n = in->read(buf, sizeof buf);
        if (n <= 0)
            break;
        body.append(buf, static_cast<size_t>(n));
    }
    if (body.getSize() > static_cast<size_t>(kMaxReplyBytes))
        return UpdateCheckResult::Unable;
    // Bytes from the network: read as a file's text is (strict UTF-8, else
    // code page 1252), never handed to JUCE's lenient UTF-8 reader.
    const juce::String reply = TextFromFileBytes(body.getData(), body.getSize());
    if (!reply.startsWith(kReleasePrefix))
        return UpdateCheckResult::Unable;
    // The texts are compared for equality, not by order: any other text after the prefix counts as
    // a new version, an older release too.
    return reply == GetReleaseText() ? UpdateCheckResult::Latest : UpdateCheckResult::NewVersion;
}

bool StartUpdateCheck(const juce::String& releaseUrl, const juce::String& downloadUrl)
{
    // Sets the flag and reads its old value in one step, so two callers at the same moment cannot
    // both start a thread.
    if (gCheckRunning.exchange(true))
        return false;
    // Both addresses are captured by value, since the detached thread outlives this call and its
    // reference parameters.
    std::thread([releaseUrl, downloadUrl] {
        const UpdateCheckResult r = CheckForUpdates(releaseUrl);
        PostToMessageThread([r, downloadUrl] {
            using Icon = MotionEngine::AlertIcon;
            if (r == UpdateCheckResult::Unable)
                MotionEngine::ShowAlertWindowAsync(Icon::Warning, "", "Unable to check for updates!");
            else if (r == UpdateCheckResult::Latest)
                MotionEngine::ShowAlertWindowAsync(Icon::Info, "", "You have latest version!");
            else
            {
                MotionEngine::ShowAlertWindowAsync(Icon::Info, "", "New version is available!");
                const juce::URL page(downloadUrl);
                // OpenExternal also takes file: addresses, as OpenManual shows, so only the two
                // web schemes may pass here.
                if (downloadUrl.isNotEmpty() && page.isWellFormed()
                    && (downloadUrl.startsWith("http://") || downloadUrl.startsWith("https://")))
                    OpenExternal(downloadUrl.toStdString());
            }
        });
        // Without this reset every later StartUpdateCheck would return false.
        gCheckRunning.store(false);
    }).detach();
    return true;
}

bool IsUpdateCheckRunning()
{
    return gCheckRunning.load();
}

juce::File GetManualFile(const juce::String& relativeName)
{
    // On Linux this link names the running executable, so the manuals are found whatever the
    // working directory is.
    const juce::File exe = juce::File("/proc/self/exe").getLinkedTarget();
    return exe.getParentDirectory().getChildFile(relativeName);
}

void SetHelpWindowHandlers(const HelpWindowHandlers& handlers)
{
    std::lock_guard<std::mutex> guard(gHelpLock);
    gHelpHandlers = handlers;
}

void Command::On_Help_UserManual()
{
    OpenManual("Doc/Brevantic_Vyr.pdf");
}

void Command::On_Help_GCodeManual()
{
    OpenManual("Doc/Brevantic_Vyr_GCode.pdf");
}

void Command::On_Help_CheckForUpdates()
{
    // The result is dropped: choosing the menu item again during a check does nothing.
    StartUpdateCheck(BREV_UPDATE_RELEASE_URL, BREV_UPDATE_DOWNLOAD_URL);
}

void Command::On_Help_ShowLog()
{
    HelpWindowHandlers h;
    {
        std::lock_guard<std::mutex> guard(gHelpLock);
        // Copied under the lock but called after it is released, so a handler may itself call
        // SetHelpWindowHandlers without a deadlock on this non-recursive mutex.
        h = gHelpHandlers;
    }
    if (h.showLog != nullptr)
        h.showLog();
}

void Command::On_Help_About()
{
    HelpWindowHandlers h;
    {
        std::lock_guard<std::mutex> guard(gHelpLock);
        h = gHelpHandlers;
    }
    // 60000 milliseconds keep the about screen up for one minute unless a click ends it.
    if (h.showAbout != nullptr)
        h.showAbout(60000);
}
