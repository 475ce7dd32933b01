// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The standalone application in a real window on a virtual X display: its screenshot holds the same
// editor, pixel for pixel within a small tolerance, as the headless snapshot of the editor; and the
// preset commands, used as a user does with the pointer and the keyboard (xdotool), ask in windows of
// their own that take the keys at once.
#include "ChildProgram.h"
#include "VirtualDisplay.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <vector>

namespace
{
struct Match
{
    int x = 0, y = 0;
    double meanDifference = 1e9; // per channel, 0..255
};

int difference(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

double meanDifferenceAt(const juce::Image& screen, const juce::Image& editor, int x, int y, int step)
{
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j < editor.getHeight(); j += step)
        for (int i = 0; i < editor.getWidth(); i += step)
        {
            sum += difference(screen.getPixelAt(x + i, y + j), editor.getPixelAt(i, j));
            ++count;
        }
    return sum / count;
}

// Where in `area` of the screen the editor sits: a coarse search on a sparse grid of pixels, then a
// fine one around the best place.
Match findEditor(const juce::Image& screen, const juce::Image& editor, juce::Rectangle<int> area)
{
    Match best;
    const int right = std::min(area.getRight(), screen.getWidth()) - editor.getWidth();
    const int bottom = std::min(area.getBottom(), screen.getHeight()) - editor.getHeight();
    for (int y = std::max(area.getY(), 0); y <= bottom; y += 2)
        for (int x = std::max(area.getX(), 0); x <= right; x += 2)
            if (const double d = meanDifferenceAt(screen, editor, x, y, 16); d < best.meanDifference)
                best = {x, y, d};
    Match fine;
    for (int y = best.y - 2; y <= best.y + 2; ++y)
        for (int x = best.x - 2; x <= best.x + 2; ++x)
            if (x >= 0 && y >= 0 && x <= right && y <= bottom)
                if (const double d = meanDifferenceAt(screen, editor, x, y, 1); d < fine.meanDifference)
                    fine = {x, y, d};
    return fine;
}

juce::String run(const juce::StringArray& command)
{
    juce::ChildProcess tool;
    if (!tool.start(command))
        return {};
    auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(10000);
    return output;
}

TEST(StandaloneWindow, TheRealWindowShowsTheSameEditorAsTheHeadlessSnapshot)
{
    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("standalone");
    out.createDirectory();
    const auto home = out.getChildFile("home");
    home.deleteRecursively();
    home.createDirectory(); // a fresh user: no saved window position, devices or state

    hesko::test::VirtualDisplay xvfb(50, out, "1280x800x24");
    ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
    const auto& display = xvfb.name();

    hesko::test::ChildProgram app({AMBERSLOPE_STANDALONE_APP},
                                  out.getChildFile("app.log").getFullPathName().toStdString(),
                                  {"DISPLAY=" + display, "HOME=" + home.getFullPathName().toStdString()});
    ASSERT_TRUE(app.started());

    // Wait for the window, then give it a moment to paint.
    const std::regex geometry(
        R"re("Amberslope": \([^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
    std::smatch m;
    std::string tree;
    for (int i = 0; i < 100; ++i)
    {
        tree = run({"xwininfo", "-display", display, "-root", "-tree"}).toStdString();
        if (std::regex_search(tree, m, geometry) &&
            std::stoi(m[1]) >= AmberslopeAudioProcessorEditor::panelWidth)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(m.empty()) << "no Amberslope window appeared:\n" << tree;
    const juce::Rectangle<int> window(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2]));
    // The pointer off the window: a control under it would show its read-out, which no snapshot has.
    run({"env", "DISPLAY=" + juce::String(display), "xdotool", "mousemove", "0", "0"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(app.running()) << "the application stayed up";

    const auto screenshot = out.getChildFile("window.png");
    screenshot.deleteFile();
    run({"import", "-display", display, "-window", "root", screenshot.getFullPathName()});
    app.stop();
    xvfb.stop();
    const auto screen = juce::ImageFileFormat::loadFrom(screenshot);
    ASSERT_TRUE(screen.isValid()) << "no screenshot at " << screenshot.getFullPathName();

    AmberslopeAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    const auto match = findEditor(screen, snapshot, window);

    // The editor's region of the window, kept beside the screenshot for people to look at.
    const auto region = screen.getClippedImage({match.x, match.y, snapshot.getWidth(), snapshot.getHeight()});
    {
        const auto file = out.getChildFile("window-editor.png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(region, stream);
    }
    int different = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            different += difference(region.getPixelAt(x, y), snapshot.getPixelAt(x, y)) > 24;
    const double share = static_cast<double>(different) / (snapshot.getWidth() * snapshot.getHeight());
    EXPECT_LT(match.meanDifference, 2.0)
        << "at " << match.x << "," << match.y << " in window " << window.toString();
    EXPECT_LT(share, 0.005) << "pixels that differ visibly";
}

// --- the preset commands in the real window ------------------------------------------------------

// Polls `condition` every 25 ms until it holds or `milliseconds` have passed; whether it held.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// A window of the display, found by its exact title, while it is mapped.
std::optional<juce::Rectangle<int>> viewableWindow(const std::string& display, const juce::String& title)
{
    const auto info = run({"env", "DISPLAY=" + juce::String(display), "xdotool", "search", "--onlyvisible",
                           "--name", "^" + title + "$", "getwindowgeometry"})
                          .toStdString();
    std::smatch m;
    if (!std::regex_search(info, m,
                           std::regex(R"(Position: (-?\d+),(-?\d+)[^\n]*\n\s*Geometry: (\d+)x(\d+))")))
        return std::nullopt;
    return juce::Rectangle<int>(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]));
}

// The pointer and the keyboard of a virtual display, as a user has them.
class Input
{
public:
    explicit Input(std::string displayName) : display(std::move(displayName)) {}

    void click(juce::Point<int> at, int button = 1) const
    {
        xdotool({"mousemove", juce::String(at.x), juce::String(at.y), "click", juce::String(button)});
    }
    void moveTo(juce::Point<int> at) const { xdotool({"mousemove", juce::String(at.x), juce::String(at.y)}); }
    // The pointer over no window of the application: the keys then go only where it puts the focus.
    void pointerAway() const { xdotool({"mousemove", "0", "0"}); }
    void keys(const juce::StringArray& names) const
    {
        juce::StringArray command{"key"};
        command.addArray(names);
        xdotool(command);
    }
    void type(const juce::String& text) const { xdotool({"type", "--delay", "20", text}); }

private:
    void xdotool(const juce::StringArray& arguments) const
    {
        juce::StringArray command{"env", "DISPLAY=" + juce::String(display), "xdotool"};
        command.addArray(arguments);
        run(command);
    }

    std::string display;
};

std::map<juce::String, juce::String> presetFiles(const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
        files[file.getFileName()] = file.loadFileAsString();
    return files;
}

// The standalone application on a display of its own, with a home and a presets folder of its own, and
// where its panel is on the screen.
class StandaloneSession : public testing::Test
{
protected:
    void SetUp() override
    {
        out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR)
                  .getChildFile(testing::UnitTest::GetInstance()->current_test_info()->name());
        out.deleteRecursively();
        const auto home = out.getChildFile("home");
        const auto data = out.getChildFile("data");
        ASSERT_TRUE(home.createDirectory() && data.createDirectory());
        presets = data.getChildFile("Presets");

        // A display number of our own, clear of the other test's.
        int number = 450 + static_cast<int>(getpid() % 400);
        while (juce::File("/tmp/.X11-unix/X" + juce::String(number)).exists() ||
               juce::File("/tmp/.X" + juce::String(number) + "-lock").exists())
            ++number;
        display = juce::String(":" + juce::String(number)).toStdString();
        xvfb = std::make_unique<hesko::test::ChildProgram>(
            std::vector<std::string>{"Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            out.getChildFile("xvfb.log").getFullPathName().toStdString());
        ASSERT_TRUE(xvfb->started());
        ASSERT_TRUE(
            waitFor([number] { return juce::File("/tmp/.X11-unix/X" + juce::String(number)).exists(); }))
            << "Xvfb did not start";

        app = std::make_unique<hesko::test::ChildProgram>(
            std::vector<std::string>{AMBERSLOPE_STANDALONE_APP},
            out.getChildFile("app.log").getFullPathName().toStdString(),
            std::vector<std::string>{"DISPLAY=" + display, "HOME=" + home.getFullPathName().toStdString(),
                                     "AMBERSLOPE_DATA_DIR=" + data.getFullPathName().toStdString()});
        ASSERT_TRUE(app->started());
        ASSERT_TRUE(waitFor(
            [&]
            {
                window = viewableWindow(display, "Amberslope");
                return window && window->getWidth() >= AmberslopeAudioProcessorEditor::panelWidth;
            }))
            << "no Amberslope window appeared";

        // The panel in the window: where the screen shows the editor as it is drawn headless, once painted
        // (the pointer off it, so that no control shows its read-out).
        run({"env", "DISPLAY=" + juce::String(display), "xdotool", "mousemove", "0", "0"});
        AmberslopeAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const std::function<void(juce::Component&)> visit = [&](juce::Component& within)
        {
            for (auto* part : within.getChildren())
            {
                if (part->getComponentID().isNotEmpty())
                    centres[part->getComponentID()] =
                        editor->getLocalArea(part->getParentComponent(), part->getBounds()).getCentre();
                visit(*part);
            }
        };
        visit(*editor);
        editor.reset();
        ASSERT_TRUE(waitFor(
            [&]
            {
                const auto screen = screenshot("window");
                panel = screen.isValid() ? findEditor(screen, snapshot, *window) : Match();
                return panel.meanDifference < 2.0;
            },
            20000))
            << "the panel was not found in window " << window->toString();
    }

    // The screen as a picture, kept as `name`.png in the test's folder.
    juce::Image screenshot(const juce::String& name) const
    {
        const auto file = out.getChildFile(name + ".png");
        file.deleteFile();
        run({"import", "-display", display, "-window", "root", file.getFullPathName()});
        return juce::ImageFileFormat::loadFrom(file);
    }
    // The centre of the panel's part `id` on the screen.
    juce::Point<int> at(const char* id) const
    {
        const auto found = centres.find(id);
        EXPECT_NE(found, centres.end()) << id;
        return found != centres.end() ? found->second.translated(panel.x, panel.y) : juce::Point<int>();
    }

    juce::File out, presets;
    std::string display;
    std::unique_ptr<hesko::test::ChildProgram> xvfb, app;
    std::optional<juce::Rectangle<int>> window;
    Match panel;
    std::map<juce::String, juce::Point<int>> centres; // of the panel's parts, at 100 %
};

// The keyboard works from the moment the window opens, with no click first: the first control has it,
// Tab goes on to the preset menu's button, and Return opens the menu.
TEST_F(StandaloneSession, TheKeyboardReachesThePanelBeforeAnyClick)
{
    const Input input(display);
    input.pointerAway();
    // As a window manager gives a new window the keyboard (this display has none).
    run({"env", "DISPLAY=" + juce::String(display), "xdotool", "search", "--onlyvisible", "--name",
         "^Amberslope$", "windowfocus"});
    juce::Thread::sleep(500); // the panel takes the keyboard at its next turn
    input.keys({"Tab", "Return"});
    EXPECT_TRUE(waitFor([&] { return viewableWindow(display, "menu").has_value(); }))
        << "Tab and Return opened no preset menu";
    input.keys({"Escape"});
}

TEST_F(StandaloneSession, SaveAsTakesTheTypedNameAndAsksBeforeReplacingAPresetOfAnotherCase)
{
    const auto presetButton = at("presetButton");
    const auto previousButton = at("previousPresetButton");
    const Input input(display);
    // "Save as..." from the preset menu: the last command that can be chosen while a factory preset is
    // current (Rename and Delete are for user presets), reached from the keyboard.
    const auto openMenu = [&]
    {
        input.click(presetButton);
        return waitFor([&] { return viewableWindow(display, "menu").has_value(); });
    };
    const auto chooseSaveAs = [&]
    {
        // The menu opens under the pointer: out of its way, so the keys start from the menu's foot.
        input.pointerAway();
        juce::Thread::sleep(400); // the menu looks at the pointer on its own timer
        input.keys({"Up", "Return"});
        return waitFor([&] { return viewableWindow(display, "Save preset").has_value(); });
    };
    const auto openSaveAs = [&] { return openMenu() && chooseSaveAs(); };
    // Typed the moment the window is there, without a click into its field.
    const auto typeName = [&](const juce::String& name)
    {
        input.pointerAway();
        input.type(name);
        input.keys({"Return"});
    };

    ASSERT_TRUE(openSaveAs()) << "no Save preset window";
    typeName("mine");
    ASSERT_TRUE(waitFor([&] { return presets.getChildFile("mine.xml").existsAsFile(); }))
        << "the typed name did not name the preset; presets: " << presets.getFullPathName();
    EXPECT_TRUE(waitFor([&] { return !viewableWindow(display, "Save preset"); }));
    const auto saved = presets.getChildFile("mine.xml").loadFileAsString();
    ASSERT_TRUE(saved.contains("<PARAM"));

    // Another setting (the last factory preset), saved under the same name in another case.
    input.click(previousButton);
    ASSERT_TRUE(openSaveAs());
    typeName("Mine");
    // The question's two buttons, the action and Cancel, sit side by side across the middle of its
    // bottom row: the action left of the middle, Cancel right of it.
    std::optional<juce::Rectangle<int>> question;
    const auto askedToReplace = [&]
    { return waitFor([&] { return (question = viewableWindow(display, "Replace preset")).has_value(); }); };
    const auto answer = [&](int side)
    { input.click(question->getCentre().withY(question->getBottom() - 28).translated(45 * side, 0)); };
    ASSERT_TRUE(askedToReplace()) << "no question before replacing \"mine\"";
    screenshot("replace-question");
    const std::map<juce::String, juce::String> before{{"mine.xml", saved}};
    EXPECT_EQ(presetFiles(presets), before) << "replaced before the answer";

    answer(+1); // Cancel
    ASSERT_TRUE(waitFor([&] { return !viewableWindow(display, "Replace preset"); }))
        << "Cancel did not close it";
    // The menu opening next shows that the panel is past the answer.
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(presetFiles(presets), before) << "Cancel replaced the preset";
    ASSERT_TRUE(chooseSaveAs());

    typeName("Mine");
    ASSERT_TRUE(askedToReplace()) << "no question the second time";
    answer(-1); // Replace
    // The preset is then "Mine", in one file.
    std::map<juce::String, juce::String> after;
    ASSERT_TRUE(waitFor(
        [&]
        {
            after = presetFiles(presets);
            return after.size() == 1 && after.count("Mine.xml") == 1;
        }))
        << "Replace did not leave \"Mine\" alone; files: " << after.size();
    EXPECT_TRUE(after.at("Mine.xml").contains("<PARAM"));
    EXPECT_NE(after.at("Mine.xml"), saved) << "the new setting was not saved";

    // "Delete" asks, and Return cancels the question wherever the keyboard focus is in it (the window
    // manager's choice, or Tab's); only the Delete button deletes.
    const auto chooseDelete = [&]
    {
        input.pointerAway();
        juce::Thread::sleep(400);
        input.keys({"Up", "Return"}); // the menu's last command
        return waitFor([&] { return (question = viewableWindow(display, "Delete preset")).has_value(); });
    };
    for (const auto& first : std::vector<juce::StringArray>{{}, {"Tab"}, {"Tab", "Tab"}, {"shift+Tab"}})
    {
        SCOPED_TRACE(first.joinIntoString(" "));
        ASSERT_TRUE(openMenu());
        EXPECT_EQ(presetFiles(presets), after);
        ASSERT_TRUE(chooseDelete()) << "no question before deleting";
        input.pointerAway();
        if (!first.isEmpty())
            input.keys(first);
        input.keys({"Return"});
        ASSERT_TRUE(waitFor([&] { return !viewableWindow(display, "Delete preset"); }))
            << "Return did not close the question";
    }
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(presetFiles(presets), after) << "Return deleted the preset";
    ASSERT_TRUE(chooseDelete());
    answer(-1); // Delete
    EXPECT_TRUE(waitFor([&] { return presetFiles(presets).empty(); })) << "the Delete button did not delete";
    EXPECT_TRUE(app->running()) << "the application stayed up";
}

// The field a control's pop-up menu opens ("Type a value…") has the keys at once, whether the item was
// clicked or chosen from the keyboard: what is typed is the value, as the preset saved next shows.
TEST_F(StandaloneSession, TheTypedValueFieldHasTheKeysAfterItsMenuCloses)
{
    const Input input(display);
    const auto valueIn = [this](const juce::String& preset, const char* id)
    {
        const auto xml = juce::XmlDocument::parse(presets.getChildFile(preset + ".xml"));
        if (xml != nullptr)
            for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
                if (param->getStringAttribute("id") == id)
                    return param->getDoubleAttribute("value");
        return -1000.0;
    };
    const struct
    {
        const char* how;
        juce::Point<int> knob; // on the screen
        bool byMouse;
        const char* typed;
        const char* id;
    } ways[] = {{"the item clicked", at("lowAttenKnob"), true, "7", "lowAtten"},
                {"the item chosen from the keyboard", at("highAttenKnob"), false, "3", "highAtten"}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.how);
        input.click(way.knob, 3);
        std::optional<juce::Rectangle<int>> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = viewableWindow(display, "menu")).has_value(); }));
        if (way.byMouse)
        {
            // Onto the item first, as a hand moves: a menu takes no click in its first moments.
            input.moveTo(menu->getCentre());
            juce::Thread::sleep(400);
            input.click(menu->getCentre());
        }
        else
        {
            input.pointerAway();
            juce::Thread::sleep(400); // the menu looks at the pointer on its own timer
            input.keys({"Down", "Return"});
        }
        ASSERT_TRUE(waitFor([&] { return !viewableWindow(display, "menu"); }));
        input.type(way.typed);
        input.keys({"Return"});
    }

    // Saved as a preset, to read what the panel holds.
    input.click(at("presetButton"));
    ASSERT_TRUE(waitFor([&] { return viewableWindow(display, "menu").has_value(); }));
    input.pointerAway();
    juce::Thread::sleep(400);
    input.keys({"Up", "Return"});
    ASSERT_TRUE(waitFor([&] { return viewableWindow(display, "Save preset").has_value(); }));
    input.type("typed");
    input.keys({"Return"});
    ASSERT_TRUE(waitFor([&] { return presets.getChildFile("typed.xml").existsAsFile(); }));
    screenshot("typed");
    for (const auto& way : ways)
        EXPECT_DOUBLE_EQ(valueIn("typed", way.id), juce::String(way.typed).getDoubleValue()) << way.how;
    EXPECT_TRUE(app->running());
}
} // namespace
