// The fixed scene of the 3D view: axis lines, tripods, soft-limit boxes,
// grids, markers, history, the machine model from "3dObj.txt", the fixed GL
// state and the lights.

#include "core/CodePage.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "ui/view3d/ViewSettings.h"
#include "ui/view3d/OpenGL_Context.h"

using namespace juce::gl;

// Collects hex digits and skips other characters, so "ff aa-aa 00" reads as 0xffaaaa00. Of nine
// digits, as in "1ffaaaa00", the first is shifted out. Only a text without a single hex digit
// gives the fallback; zero is a valid value.
uint32_t ParseModelColour(const juce::String& text, uint32_t fallback)
{
    juce::String t = text.trim();
    if (t.startsWithIgnoreCase("0x"))
        t = t.substring(2);
    uint32_t value = 0;
    bool any = false;
    for (const juce::juce_wchar c : t)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(c);
        if (digit < 0)
            continue;
        value = (value << 4) | (uint32_t) digit;   // the last eight digits stay
        any = true;
    }
    return any ? value : fallback;
}

// Reads the model's shared values first, then one part for each number below the count. A part
// that is unnamed, misplaced, absent or unreadable is left out and the rest still load, so the
// result can hold fewer parts than the count, or none.
std::vector<std::unique_ptr<MachineModelPart>> ReadMachineModel(const juce::File& profileFolder)
{
    std::vector<std::unique_ptr<MachineModelPart>> parts;
    if (profileFolder == juce::File())
        return parts;   // no profile
    const juce::File file = profileFolder.getChildFile("3dObj.txt");
    if (!file.existsAsFile())
        return parts;
    const juce::File meshFolder = profileFolder.getChildFile("3dObj");
    MySettings store(file, "Obj3D");
    store.readOnly = true;
    store.saveDelayMs = 0;

    const auto f = [&store](const juce::String& key, double def) { return (float) store.ReadDouble(key, def); };
    // Kept as text as well as parsed, because the text is the default for each part's own colour
    // key below.
    const juce::String colourText = store.ReadText("color", "0xffaaaa00");
    const uint32_t colour = ParseModelColour(colourText, 0xffaaaa00u);
    const float offset[3] = {f("offsetx", 0), f("offsety", 0), f("offsetz", 0)};
    const float rotation[3] = {f("rotatex", 0), f("rotatey", 0), f("rotatez", 0)};
    const float scale = f("scale", 1);
    const float translation[3] = {f("translatex", 0), f("translatey", 0), f("translatez", 0)};
    // A model of a machine has a few parts; a huge count would only stall
    // the render thread on missing files.
    const int count = juce::jlimit(0, kMaxModelParts, store.ReadInt("count", 0));
    const char* const axes[3] = {"x", "y", "z"};
    // The number is the end of each key: part 0 has "file0", "color0", "offsetx0". A gap in the
    // numbers skips that part and does not end the loop.
    for (int k = 0; k < count; ++k)
    {
        const juce::String n(k);
        const juce::String name = store.ReadText("file" + n, {});
        if (name.isEmpty() || juce::File::isAbsolutePath(name))
            continue;
        const juce::File mesh = meshFolder.getChildFile(name);
        // Only files below "3dObj": a name climbing out ("..") is refused.
        if (!mesh.isAChildOf(meshFolder) || !mesh.existsAsFile())
            continue;
        auto part = std::make_unique<MachineModelPart>();
        // Falls back in steps: the part's own colour, then the shared text if the key is absent,
        // then the shared parsed colour if the text has no hex digit.
        part->colour = juce::Colour(ParseModelColour(store.ReadText("color" + n, colourText), colour));
        // A part's values are relative to the model's: offset, rotation and translation add up,
        // while scale multiplies. With offsetx = 10 and offsetx0 = 2.5 the part gets 12.5; with
        // scale = 2 and scale0 = 0.5 it gets 1.
        for (int a = 0; a < 3; ++a)
        {
            part->offset[a] = offset[a] + f(juce::String("offset") + axes[a] + n, 0);
            part->rotation[a] = rotation[a] + f(juce::String("rotate") + axes[a] + n, 0);
            part->translation[a] = translation[a] + f(juce::String("translate") + axes[a] + n, 0);
        }
        part->scale = scale * f("scale" + n, 1);
        // The reader is chosen by the file extension alone; whatever is not ".off" is read as STL.
        const juce::Result read = mesh.getFileExtension() == ".off" ? ReadOffFile(mesh, part->facets)
                                                                    : ReadStlFile(mesh, part->facets);
        if (read.wasOk())
            parts.push_back(std::move(part));
    }
    return parts;
}

// Turns each part that was read into a mesh list of its own. It only appends to machineModel, so
// the caller has to empty that first.
void OpenGL_Context::LoadMachineModel()
{
    for (const auto& part : ReadMachineModel(frameProfileFolder))
    {
        auto list = std::make_unique<GLLitMeshList>();
        list->AddFacets(&table, part->facets, part->offset, part->scale, part->rotation, part->translation,
                        part->colour);
        machineModel.push_back(std::move(list));
    }
}

namespace
{
// A white light with its ambient part, position and attenuation.
void SetLight(GLenum light, const float ambient[4], const float position[4], float constant, float linear,
              float quadratic)
{
    const float white[4] = {1, 1, 1, 1};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, white);
    glLightfv(light, GL_SPECULAR, white);
    // OpenGL transforms the position by the modelview matrix in force at this call, so the matrix
    // set beforehand decides where the light stands.
    glLightfv(light, GL_POSITION, position);
    glLightf(light, GL_CONSTANT_ATTENUATION, constant);
    glLightf(light, GL_LINEAR_ATTENUATION, linear);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
    glEnable(light);
}
} // namespace

void OpenGL_Context::SetUpLights()
{
    // A directional light from the viewer's upper right, and a spot light
    // from behind the lower left.
    const float l0Ambient[4] = {0, 0, 0, 1}, l0Position[4] = {1, 1.1f, 0.5f, 0};
    // The fourth position value is 0, which makes the light directional; OpenGL then leaves the
    // three attenuation factors out of account.
    SetLight(GL_LIGHT0, l0Ambient, l0Position, 2, 1, 0.5f);
    const float l1Ambient[4] = {0.1f, 0.1f, 0.1f, 1}, l1Position[4] = {-2, -1.8f, -2.8f, 1},
                l1Direction[3] = {2, 1.8f, 2.8f};
    // Here the fourth value is 1, a real place in space, and the direction is the position
    // negated, so the beam points at the origin. Attenuation applies: at distance 2 the factor is
    // 1 / (1.5 + 0.5 * 2 + 0.2 * 4) = 1 / 3.3, about 0.30.
    SetLight(GL_LIGHT1, l1Ambient, l1Position, 1.5f, 0.5f, 0.2f);
    // The angle is measured from the beam's axis, so the whole cone is 60 degrees wide.
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 30);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, l1Direction);
    glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 2);

    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const float white[4] = {1, 1, 1, 1}, matAmbient[4] = {0, 0, 0, 1}, matSpecular[4] = {0.8f, 0.8f, 0.8f, 0.3f};
    // BuildScene has switched colour tracking on before it calls this, so diffuse and ambient
    // follow the current drawing colour there; the specular colour and the shininess are what last
    // from these calls.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, matAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, matSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100);
}

// Rebuilds the scene from the current view settings and can run again after they change. It needs
// the OpenGL context to be current on the calling thread. With setUpLights false the lights are
// left as they are.
void OpenGL_Context::BuildScene(bool setUpLights)
{
    const ViewSettings& vs = CurrentViewSettings();
    const int* shown = vs.displayAxisEnabled;
    const auto on = [shown](int i) { return shown[i] != 0; };
    axisLines = std::make_unique<GLMeshList>();
    // The nine flags are three groups of three (XYZ, ABC, UVW), and a line is drawn when any group
    // wants its direction. With only flag 4 set, the second line is drawn and the second tripod
    // gets only its "B" axis.
    BuildAxisLines(*axisLines, &table, on(0) || on(3) || on(6), on(1) || on(4) || on(7), on(2) || on(5) || on(8));
    const char* const letters[3][3] = {{"X", "Y", "Z"}, {"A", "B", "C"}, {"U", "V", "W"}};
    for (int g = 0; g < 3; ++g)
    {
        const float origin[3] = {(float) vs.displayAxisOrigin[3 * g], (float) vs.displayAxisOrigin[3 * g + 1],
                                 (float) vs.displayAxisOrigin[3 * g + 2]};
        axisTripods[g] = std::make_unique<AxisTripod>(&table, letters[g][0], letters[g][1], origin, letters[g][2],
                                                      on(3 * g), on(3 * g + 1), on(3 * g + 2));
    }
    for (int g = 0; g < 3; ++g)
    {
        limitBoxes[g] = std::make_unique<GLMeshList>();
        BuildLimitsBox(*limitBoxes[g], &table, g);
    }
    for (int g = 0; g < 3; ++g)
    {
        grids[g] = std::make_unique<GLMeshList>();
        BuildGrid(*grids[g], &table, g);
    }
    // The extents boxes follow the new settings: rebuilt at the next frame
    // (none while no program is loaded).
    for (auto& p : extentsBoxes)
        p.reset();
    for (auto& p : feedExtentsBoxes)
        p.reset();
    reloadExtents = true;
    for (int g = 0; g < 3; ++g)
    {
        const float turn[3] = {(float) vs.displayAxisOrientation[3 * g],
                               (float) vs.displayAxisOrientation[3 * g + 1],
                               (float) vs.displayAxisOrientation[3 * g + 2]};
        positionMarkers[g] =
            std::make_unique<SceneMarker>(&table, juce::Colour(vs.color3DPositionPos), juce::String(), turn, true);
        simMarkers[g] =
            std::make_unique<SceneMarker>(&table, juce::Colour(vs.color3DPositionSim), juce::String(), turn, true);
    }
    {
        // The rebuilt simulation markers take the last simulated position.
        std::lock_guard<std::mutex> hold(inputLock);
        // The braces around this end the lock at once, so it is not held during the model file
        // reading and the OpenGL calls below.
        simPending = true;
    }
    lastTool = -1;   // the new markers get the tool label again
    wiresReady = true;
    // A new context (the view shown again) draws the ring the last one drew.
    if (history == nullptr)
        history = std::make_unique<PositionHistory>(juce::Colour(vs.color3DToolpathHistory));
    else
        history->SetColour(juce::Colour(vs.color3DToolpathHistory));

    // One buffer swap per display refresh at most.
    setSwapInterval(1);
    glEnable(GL_DEPTH_TEST);
    // A fragment at the same depth as one already drawn loses, so of surfaces that coincide the
    // one drawn first stays.
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);

    // LoadMachineModel appends, so without this a second build would show each part twice.
    machineModel.clear();
    machineModel.shrink_to_fit();
    LoadMachineModel();

    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // Faces count as front when their corners run counter-clockwise as seen by the viewer; the
    // others are not drawn, so a mesh wound the other way shows its inside.
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    // Weights the new colour by its alpha and the old by the rest: alpha 0.25 gives a quarter new
    // and three quarters old. The result depends on the drawing order, so see-through things
    // belong after what lies behind them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    // Smoothing by primitive is off and edges are left to multisampling, which takes effect only
    // if the context has a multisample buffer.
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glEnable(GL_MULTISAMPLE);

    if (setUpLights)
    {
        SetUpLights();
        lightsConfigured = true;
    }

    const auto text = [](GLenum name) {
        // glGetString gives null on an error, which becomes an empty text. Longer strings are cut
        // at 255 bytes, which a list of extensions easily exceeds.
        const char* s = reinterpret_cast<const char*>(glGetString(name));
        if (s == nullptr)
            return juce::String();
        return BytesToString(s, (int) strnlen(s, 255));
    };
    {
        // The four texts change under one lock, so a reader that holds it never sees a mixture of
        // two contexts.
        std::lock_guard<std::mutex> hold(textLock);
        glVendor = text(GL_VENDOR);
        glRenderer = text(GL_RENDERER);
        glVersion = text(GL_VERSION);
        glExtensions = text(GL_EXTENSIONS);
    }

    // Set last, once the lists, markers, model and OpenGL state above are in place.
    sceneReady = true;
    triggerRepaint();
}
