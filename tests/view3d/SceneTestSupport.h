#pragma once
// Shared by the 3D scene suites: the settings record at its defaults for
// every test (and put back afterwards), fixture files, and scratch checks.

#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/GLMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace SceneTest
{

// gSettings at the defaults of every key.
inline void LoadDefaultSettings()
{
    auto store = std::make_unique<MySettings>(juce::File(), "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    LoadSettings();
    gMySettings = nullptr;
}

inline juce::File Fixture(const char* name)
{
    return juce::File(TestSupport::FixturePath("view3d", name).string());
}

// Each test starts from the default settings and leaves them as it found them.
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        LoadDefaultSettings();
    }
    void TearDown() override { gSettings = *saved; }

private:
    std::unique_ptr<SettingsStruct> saved;
};

inline juce::Colour ColourOf(const ColourVertex& v)
{
    return juce::Colour(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
}

inline size_t DotCount(const std::vector<MeshScratch<ColourVertex>>& lines)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += l.vertices.size();
    return n;
}

} // namespace SceneTest
