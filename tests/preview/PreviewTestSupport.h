#pragma once
// Shared set-up of the preview tests: the machine interpreter on a temporary
// profile with default settings (restored afterwards), a program put into
// gProgram, and the loader's results read back as text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tools/ToolProfile.h"
#include "JuceTestEnvironment.h"
#include "TestSupport.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gSettings;
        ToolProfile::SetUp(juce::File(juce::String(profile.path.string())));
    }

    void TearDown() override
    {
        loader.reset();
        gProgram.Clear();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = saved;
    }

    // Puts the text into gProgram and runs one pass on this thread.
    GCode_Loader& Pass(const std::string& text)
    {
        gProgram.Clear();
        if (!text.empty())
            gProgram.LoadFromMemory(text.data(), (int)text.size());
        loader = std::make_unique<GCode_Loader>();
        loader->RunPass();
        return *loader;
    }

    // The runs of every line that has any: "line: first,count first,count; ...".
    static std::string Runs()
    {
        std::string text;
        for (int i = 0; i < gProgram.GetLineCount(); ++i) {
            const Interpreter::LineRecord* r = gProgram.GetLineRecord(i);
            if (r == nullptr || r->attachments == nullptr)
                continue;
            if (!text.empty())
                text += "; ";
            text += std::to_string(i) + ":";
            for (const ToolpathLineRun* run = r->attachments; run != nullptr; run = run->next)
                text += " " + std::to_string(run->first) + "," + std::to_string(run->count);
        }
        return text;
    }

    // A copy of every vertex.
    std::vector<ToolpathVertex> Vertices() const
    {
        std::vector<ToolpathVertex> out;
        const juce::ScopedReadLock hold(loader->GetToolpathLock());
        for (int i = 0; i < loader->GetVertexCount(); ++i)
            out.push_back(*loader->GetVertex(i));
        return out;
    }

    TestSupport::TempDir profile{"brev-preview"};
    SettingsStruct saved;
    std::unique_ptr<GCode_Loader> loader;
};
