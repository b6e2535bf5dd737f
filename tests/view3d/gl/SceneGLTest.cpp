/*
 * Draws the scene objects through a real OpenGL context and checks the grabbed pixels against the
 * camera's matrices, buffer drawing against display-list drawing, and the GL names left once the
 * context closes. A test hands jobs to the render thread through OnRender, which waits for them; a
 * job builds a Scene and installs view->scene, the callback each frame runs, and the test thread
 * then grabs the window. The fixture's scene is used from both threads, so it is built, replaced
 * and reset inside such jobs or in the closing callback. view->scene has to be cleared before the
 * objects it draws are deleted.
 */
#include "GLTestView.h"
#include "SceneTestSupport.h"

#include "ui/view3d/DottedGeometry.h"
#include "ui/view3d/SceneObjects.h"
#include "ui/view3d/StrokeFont.h"
#include "ui/toolkit/UIColours.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using SceneTest::GLTestView;
using SceneTest::PixelOf;
using SceneTest::SaveShot;

// Every object of the fixed scene, built and deleted on the render thread.
struct Scene
{
    GLMeshList axes, grid, limits, extents, text;
    GLLitMeshList facets, solid, revolved;
    std::unique_ptr<SceneMarker> marker, simMarker;
    std::unique_ptr<AxisTripod> tripod;
    std::unique_ptr<PositionHistory> history;
    juce::Colour background;

    // Needs the GL context current. The table decides how meshes are stored: with glBindBuffer
    // null, the meshes checked below hold display lists instead of buffers. Colours are read from
    // gSettings and background here, so both have to be set beforehand.
    void Build(const GLExtensionTable* table)
    {
        BuildAxisLines(axes, table, true, true, true);
        BuildGrid(grid, table, 0);
        BuildLimitsBox(limits, table, 0);
        BuildDottedBox(extents, table, juce::Colour(gSettings.color3DExtents), 2.0f, 20, 120, 30, 90, -5, 0);
        text.DrawStrokeText(table, "XYZ 0123456789", 100, 250, 0, 12, GetContrastColour(background));
        MeshFacetList off;
        EXPECT_TRUE(ReadOffFile(SceneTest::Fixture("tetra.off"), off).wasOk());
        const float offset[3] = {0, 0, 0}, turn[3] = {0, 0, 0.3f}, move[3] = {140, 140, 0};
        facets.AddFacets(table, off, offset, 4, turn, move, juce::Colour(0xff4080c0));
        SolidMesh box;
        MakeBoxMesh(box, 0, 30, 0, 20, 0, 10);
        solid.AddSolidMesh(table, box, juce::Colour(0xff808080));
        const float centre[3] = {60, 150, 0};
        MakeRevolvedSolid(revolved, table, 24, centre, 2, 30, 15, 5, true, true, true, juce::Colour(0xffc08040));
        const float noTurn[3] = {0, 0, 0};
        marker = std::make_unique<SceneMarker>(table, juce::Colour(gSettings.color3DPositionPos), "", noTurn, true);
        marker->SetLabelNumber(table, 12, 6);
        marker->position[0] = 100;
        marker->position[1] = 40;
        simMarker = std::make_unique<SceneMarker>(table, juce::Colour(gSettings.color3DPositionSim), "", noTurn, false);
        simMarker->SetLabelText(table, "SIM", 0);
        simMarker->position[0] = 40;
        simMarker->position[1] = 200;
        const float origin[3] = {0, 0, 0};
        tripod = std::make_unique<AxisTripod>(table, "X", "Y", origin, "Z", true, true, true);
        history = std::make_unique<PositionHistory>(juce::Colours::cyan);
        // The angle runs from 0 to 90 * 0.07 = 6.3 radians, just over a full turn of 6.283, so the
        // 91 points close a circle of radius 40 about (150, 280).
        for (int i = 0; i <= 90; ++i)
        {
            Position9 p;
            p.SetZero();
            p.AxisRef(0) = 150 + 40 * std::cos(i * 0.07);
            p.AxisRef(1) = 280 + 40 * std::sin(i * 0.07);
            history->Add(p);
        }
    }

    void Draw() const
    {
        using namespace juce::gl;
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        // The fourth value, 0, makes this a direction rather than a place. GL transforms it by the
        // modelview matrix current at the glLightfv call, which the view has just loaded from the
        // camera, so the light stays fixed to the model when the camera moves.
        const float lightAt[4] = {0.3f, 0.5f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, lightAt);
        glEnable(GL_DEPTH_TEST);
        facets.Draw();
        solid.Draw();
        revolved.DrawPushed();
        // The solids needed the depth test to hide their far sides. With it off, what is drawn
        // later covers what is drawn earlier whatever its depth, so the order of these calls
        // matters.
        glDisable(GL_DEPTH_TEST);
        grid.DrawPoints();
        limits.DrawPoints();
        axes.DrawPoints();
        extents.DrawPoints();
        text.DrawLines();
        tripod->Draw(0, 0, 0, 0);
        history->Draw();
        marker->Draw();
        simMarker->Draw();
    }
};

class SceneGL : public SceneTest::SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        window = std::make_unique<GuiTest::TestWindow>(640, 480);
        view = std::make_unique<GLTestView>();
        view->setBounds(window->getLocalBounds());
        window->addAndMakeVisible(*view);
        // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still calls
        // TearDown, which therefore cannot count on a view with a working context.
        ASSERT_TRUE(view->WaitReady()) << "no OpenGL context";
        ASSERT_TRUE(view->OnRender([this] { view->camera.Init(); }));
    }
    void TearDown() override
    {
        // GL objects must be deleted with their context current, so the scene goes in a render job
        // while the context is attached. A test that detached the context has had its scene
        // deleted by the closing callback instead. The view is destroyed before the window that
        // holds it.
        if (view != nullptr && view->context.isAttached())
            view->OnRender([this] {
                view->scene = nullptr;
                scene.reset();
            });
        view.reset();
        window.reset();
        SettingsFixture::TearDown();
    }

    // Builds the scene with the table, shows it and grabs the view.
    juce::Image Show(const GLExtensionTable* table)
    {
        // Jobs run at the start of a frame, before its drawing, so the new scene already appears
        // in that frame. Assigning scene also deletes the previous one there, with the context
        // current. EXPECT is used because ASSERT cannot return from a function with a result; if
        // no frames arrive the image is invalid, which callers check.
        EXPECT_TRUE(view->OnRender([this, table] {
            scene = std::make_unique<Scene>();
            scene->background = view->background;
            scene->Build(table);
            view->scene = [this] { scene->Draw(); };
        }));
        return view->Grab();
    }

    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<GLTestView> view;
    std::unique_ptr<Scene> scene;
};

// Compares channel by channel, the tolerance included, and ignores alpha: against black, (8, 8, 8)
// is near and (9, 0, 0) is not.
bool Near(juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// True when the colour appears within `radius` pixels of the point.
bool ColourNear(const juce::Image& image, juce::Point<float> at, juce::Colour colour, int radius = 1)
{
    // A point at (12.7, 5.2) lies in pixel (12, 5), so radius 1 searches x 11 to 13 and y 4 to 6.
    // Pixels outside the image are skipped.
    const int cx = (int) std::floor(at.x), cy = (int) std::floor(at.y);
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight() && Near(image.getPixelAt(x, y), colour))
                return true;
    return false;
}

TEST_F(SceneGL, AxisDotsLandOnThePixelsTheCameraPredicts)
{
    // Zoomed in so that the dots, one unit apart, lie pixels apart.
    ASSERT_TRUE(view->OnRender([this] {
        view->camera.fieldOfView = 0.02f;
        view->camera.panX = 40;
        view->camera.panY = 10;
        scene = std::make_unique<Scene>();
        BuildAxisLines(scene->axes, &view->table, true, true, true);
        view->scene = [this] { scene->axes.DrawPoints(); };
    }));
    const juce::Image shot = view->Grab();
    ASSERT_TRUE(shot.isValid());
    SaveShot(shot, "axis-dots");
    EXPECT_TRUE(scene->axes.Get(0)->UsesBuffers());
    const juce::Colour axes(gSettings.color3DAxes);
    int checked = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i <= 500; i += 5)
        {
            float p[3] = {0, 0, 0};
            p[axis] = (float) i;
            const auto at = PixelOf(view->Camera(), p[0], p[1], p[2]);
            // Dots out of view are no failure. The margin of one pixel keeps the 3 by 3 block that
            // ColourNear searches inside the image.
            if (at.x < 1 || at.y < 1 || at.x > shot.getWidth() - 2 || at.y > shot.getHeight() - 2)
                continue;
            ++checked;
            EXPECT_TRUE(ColourNear(shot, at, axes)) << "axis " << axis << " dot " << i << " at " << at.x << "," << at.y;
        }
    // The loop proposes 101 dots an axis, 303 in all. Without this minimum the test would pass
    // even if the camera showed none of them.
    EXPECT_GT(checked, 60);
    // Between the axes: background only.
    const auto between = PixelOf(view->Camera(), 30, 30, 0);
    EXPECT_TRUE(Near(shot.getPixelAt((int) between.x, (int) between.y), juce::Colours::black));
    int lit = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            lit += Near(shot.getPixelAt(x, y), juce::Colours::black) ? 0 : 1;
    // Three lines of dots, nothing else.
    EXPECT_GT(lit, 150);
    // Dots 0 to 500 on three axes, at one pixel each, come to at most 1503, and the origin is
    // shared. Wider dots or stray drawing would push the count up to this bound.
    EXPECT_LT(lit, 3 * 501);
}

TEST_F(SceneGL, BuffersAndDisplayListsGiveTheSamePicture)
{
    // The text takes its colour from the background, so each background needs its scenes built
    // anew.
    for (juce::Colour back : {juce::Colour(0xff000000), juce::Colour(0xffe8e8e8)})
    {
        ASSERT_TRUE(view->OnRender([this, back] {
            view->background = back;
            view->camera.fieldOfView = 0.045f;
            view->camera.panX = 110;
            view->camera.panY = 90;
        }));
        const juce::Image buffers = Show(&view->table);
        ASSERT_TRUE(buffers.isValid());
        EXPECT_TRUE(scene->grid.Get(0)->UsesBuffers());
        const bool light = back.getBrightness() > 0.5f;
        SaveShot(buffers, light ? "scene-buffers-light" : "scene-buffers-dark");

        // Clearing this one entry in a copy is enough to move the meshes to display lists, as the
        // UsesBuffers and DisplayList checks below confirm. view->table stays whole for the next
        // background.
        GLExtensionTable noBuffers = view->table;
        noBuffers.glBindBuffer = nullptr;
        const juce::Image lists = Show(&noBuffers);
        ASSERT_TRUE(lists.isValid());
        SaveShot(lists, light ? "scene-lists-light" : "scene-lists-dark");
        ASSERT_EQ(scene->grid.Size(), 42);
        EXPECT_FALSE(scene->grid.Get(0)->UsesBuffers());
        EXPECT_NE(scene->grid.Get(0)->DisplayList(), 0u);
        EXPECT_NE(scene->facets.Get(0)->DisplayList(), 0u);

        int differing = 0, drawn = 0;
        for (int y = 0; y < buffers.getHeight(); ++y)
            for (int x = 0; x < buffers.getWidth(); ++x)
            {
                // Compared exactly, without the tolerance of Near: the two ways of drawing must
                // agree to the pixel.
                differing += buffers.getPixelAt(x, y) != lists.getPixelAt(x, y) ? 1 : 0;
                drawn += buffers.getPixelAt(x, y) != back ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        // Two blank grabs would also differ nowhere, so a minimum of drawn pixels is required.
        EXPECT_GT(drawn, 5000);
        // Deleted on the render thread before the next build.
        ASSERT_TRUE(view->OnRender([this] {
            view->scene = nullptr;
            scene.reset();
        }));
    }
}

TEST_F(SceneGL, MarkerAndTripodCloseUp)
{
    for (double handle : {1.0, 3.0})
    {
        // Set before Show, so that the markers are both built and drawn with this size.
        gSettings.displayHandleSize = handle;
        ASSERT_TRUE(view->OnRender([this] {
            view->camera.fieldOfView = 0.008f;
            view->camera.panX = 70;
            view->camera.panY = 20;
        }));
        const juce::Image shot = Show(&view->table);
        ASSERT_TRUE(shot.isValid());
        SaveShot(shot, handle == 1.0 ? "markers-handle-1" : "markers-handle-3");
        // The red pointer just above the marker's tip.
        const auto tip = PixelOf(view->Camera(), 100, 40, 1.0f);
        EXPECT_TRUE(ColourNear(shot, tip, juce::Colour(0xffff0000), 3) ||
                    ColourNear(shot, tip, juce::Colour(0xffff0000).darker(0.5f), 3) ||
                    !Near(shot.getPixelAt((int) tip.x, (int) tip.y), juce::Colours::black))
            << "no pointer at " << tip.x << "," << tip.y;
        ASSERT_TRUE(view->OnRender([this] {
            view->scene = nullptr;
            scene.reset();
        }));
    }
}

TEST_F(SceneGL, SampleModelDrawsOnlyFromBuffers)
{
    std::unique_ptr<SampleModel> model;
    juce::Image shots[2];
    GLExtensionTable noBuffers;
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE(view->OnRender([&, pass] {
            noBuffers = view->table;
            noBuffers.glBindBuffer = nullptr;
            model = std::make_unique<SampleModel>(pass == 0 ? &view->table : &noBuffers, juce::Colour(0xffd0a020), 60);
            view->camera.fieldOfView = 0.03f;
            view->scene = [&] {
                using namespace juce::gl;
                glEnable(GL_LIGHT0);
                glEnable(GL_COLOR_MATERIAL);
                glEnable(GL_DEPTH_TEST);
                model->Draw();
            };
        }));
        shots[pass] = view->Grab();
        ASSERT_TRUE(shots[pass].isValid());
        // The callback holds a reference to the local model, so it is cleared first, and the model
        // is deleted while the context is current.
        ASSERT_TRUE(view->OnRender([&] {
            view->scene = nullptr;
            model.reset();
        }));
    }
    SaveShot(shots[0], "sample-model");
    const auto centre = PixelOf(view->Camera(), 0, 0, 0);
    EXPECT_FALSE(Near(shots[0].getPixelAt((int) centre.x, (int) centre.y), juce::Colours::black));
    // Both passes use the same camera, so one predicted pixel serves both shots. The first shot
    // shows that the model covers it; black in the second shows that nothing is drawn without
    // buffers.
    EXPECT_TRUE(Near(shots[1].getPixelAt((int) centre.x, (int) centre.y), juce::Colours::black));
}

TEST_F(SceneGL, ClosingTheContextDeletesEveryGLName)
{
    std::vector<GLuint> buffers, lists;
    // Stays -1 until the closing callback has counted, so the final check for 0 also fails if that
    // callback never ran.
    std::atomic<int> alive{-1};
    GLExtensionTable noBuffers;
    std::unique_ptr<Scene> withLists;
    std::unique_ptr<SampleModel> model;
    ASSERT_TRUE(view->OnRender([&] {
        noBuffers = view->table;
        noBuffers.glBindBuffer = nullptr;
        scene = std::make_unique<Scene>();
        scene->Build(&view->table);
        withLists = std::make_unique<Scene>();
        withLists->Build(&noBuffers);
        model = std::make_unique<SampleModel>(&view->table, juce::Colours::white, 10);
        view->scene = [&] {
            scene->Draw();
            withLists->Draw();
        };
    }));
    ASSERT_TRUE(view->Frame());
    ASSERT_TRUE(view->OnRender([&] {
        // GL never hands out 0 as a name, so 0 means that the mesh has no such buffer or list.
        auto collect = [&](auto& list) {
            for (int i = 0; i < list.Size(); ++i)
            {
                const GLMesh* m = list.Get(i);
                for (GLuint n : {m->VertexBuffer(), m->IndexBuffer()})
                    if (n != 0)
                        buffers.push_back(n);
                if (m->DisplayList() != 0)
                    lists.push_back(m->DisplayList());
            }
        };
        for (Scene* s : {scene.get(), withLists.get()})
        {
            collect(s->axes);
            collect(s->grid);
            collect(s->text);
            collect(s->facets);
            collect(s->revolved);
            collect(s->marker->Body());
            collect(s->tripod->letter[2]);
        }
        for (const auto& r : model->records)
            buffers.insert(buffers.end(), {r.vertexBuffer, r.indexBuffer});
        // Runs on the render thread while the context is still current, the last moment at which
        // GL objects can be deleted and names queried. The owners go first, then the names noted
        // earlier are counted: a deleted name is no longer a buffer or list, so 0 means that none
        // survived.
        view->closing = [&] {
            using namespace juce::gl;
            view->scene = nullptr;
            scene.reset();
            withLists.reset();
            model.reset();
            int left = 0;
            for (GLuint n : buffers)
                left += glIsBuffer(n) ? 1 : 0;
            for (GLuint n : lists)
                left += glIsList(n) ? 1 : 0;
            alive = left;
        };
    }));
    // With few or no names collected, a count of 0 left over would prove little.
    EXPECT_GT(buffers.size(), 20u);
    EXPECT_GT(lists.size(), 20u);
    // Returns only after the closing callback has run, so alive can be read next and the locals
    // that the callback refers to still exist while it runs.
    view->context.detach();
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(scene, nullptr);
}

} // namespace
