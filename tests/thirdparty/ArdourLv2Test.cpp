// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 bundle in Ardour, driven through Ardour's headless Lua session tool on its dummy audio
// backend. What each of Ardour's controls for the plug-in reads is what Ardour's generic editor and
// automation lanes show and what they write from, so it has to be the plug-in's own value: after the
// plug-in is inserted on a track, after a factory preset is loaded, and after the session is saved,
// closed and opened again by a fresh Ardour process.
#include "../AudioTestSupport.h"
#include "ArdourLua.h"
#include "state/ParameterIds.h"

#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace ids = hesko::parameter_ids;
using hesko::test::ardour::failures;
using hesko::test::ardour::LuaRun;
using hesko::test::ardour::luaString;
using hesko::test::ardour::luaTool;
using hesko::test::ardour::reached;
using hesko::test::ardour::runLua;
using Values = std::map<std::string, double>; // by parameter ID

const juce::String uri = AMBERSLOPE_LV2_URI;
constexpr const char* presetName = "Vocal: air";
// Written from Ardour's side between the preset and the save, as a user turning the knob in Ardour's
// generic editor would: the reopened session has to come back with it too.
constexpr const char* editedId = ids::outputGain;
constexpr float editedValue = -3.5f;
// How long one Ardour process may take, start to exit, and how long the script waits for the
// controls to read what they should before it reports what they read.
constexpr auto processLimit = std::chrono::seconds(120);
constexpr double settleSeconds = 8.0;

// Every parameter as the LV2 wrapper reports it: in its own units, switches by position.
Values lv2Values(AmberslopeAudioProcessor& processor)
{
    Values values;
    for (const auto* id : ids::all)
    {
        auto* parameter = processor.parameters.getParameter(id);
        values[id] = parameter->convertFrom0to1(parameter->getValue());
    }
    return values;
}

// The name each parameter goes by in the bundle's Turtle, which is the label Ardour gives its control.
std::map<std::string, std::string> labels(AmberslopeAudioProcessor& processor)
{
    std::map<std::string, std::string> result;
    for (const auto* id : ids::all)
        result[id] = processor.parameters.getParameter(id)->getName(1024).toStdString();
    return result;
}

int programNamed(AmberslopeAudioProcessor& processor, const juce::String& name)
{
    for (int program = 0; program < processor.getNumPrograms(); ++program)
        if (processor.getProgramName(program) == name)
            return program;
    return -1;
}

// A Lua table from control label to the value that control should read.
std::string luaTable(const Values& values, const std::map<std::string, std::string>& labelOf)
{
    std::string table = "{";
    for (const auto& [id, value] : values)
        table += " [" + luaString(labelOf.at(id)) + "] = " + juce::String(value, 9).toStdString() + ",";
    return table + " }";
}

// What the scripts share: the plug-in's controls, and the reading of them.
const char* luaCommon = R"lua(
local function controls(insert)
  local automatable = insert:to_automatable()
  local found = {}
  for parameter in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(parameter, false)
    if not control:isnil() then found[#found + 1] = control end
  end
  return found
end

local function reads_as_wanted(insert, want)
  for _, control in ipairs(controls(insert)) do
    local wanted = want[control:desc().label]
    if wanted ~= nil and math.abs(control:get_value() - wanted) > 1e-3 then return false end
  end
  return true
end

-- Gives the plug-in's messages time to arrive: polls until every control reads what it should, or
-- the time is up; then reports what every control reads.
local function settle_and_read(phase, insert, want)
  local waited = 0
  while not reads_as_wanted(insert, want) and waited < SETTLE do
    sleep(0.05)
    waited = waited + 0.05
  end
  for _, control in ipairs(controls(insert)) do
    note("READ", phase, control:desc().label, string.format("%.9g", control:get_value()))
  end
end
)lua";

const char* luaCreate = R"lua(
note("STEP", "started")
if create_session(SESSION_DIR, SESSION_NAME, 48000) == nil then note("FAIL", "create_session") return end
note("STEP", "session created")
local track = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
local insert = ARDOUR.LuaAPI.new_plugin(Session, URI, ARDOUR.PluginType.LV2, "")
if insert:isnil() then note("FAIL", "no LV2 plug-in " .. URI) close_session() return end
if track:add_processor_by_index(insert, 0, nil, true) ~= 0 then
  note("FAIL", "add_processor_by_index") close_session() return
end
note("STEP", "inserted")
settle_and_read("insert", insert, DEFAULTS)

local plugin = insert:to_insert():plugin(0)
local preset = plugin:preset_by_label(PRESET)
if preset == nil then note("FAIL", "no preset " .. PRESET) close_session() return end
if not plugin:load_preset(preset) then note("FAIL", "load_preset " .. PRESET) close_session() return end
note("STEP", "preset loaded")
settle_and_read("preset", insert, PRESET_VALUES)

local edited = nil
for _, control in ipairs(controls(insert)) do
  if control:desc().label == EDITED_LABEL then edited = control end
end
if edited == nil then note("FAIL", "no control " .. EDITED_LABEL) close_session() return end
edited:set_value(EDITED_VALUE, PBD.GroupControlDisposition.NoGroup)
-- Ardour hands the value to the plug-in at the start of its next cycle: let a few cycles pass before
-- the plug-in's state is saved.
local from = AudioEngine:processed_samples()
local waited = 0
while AudioEngine:processed_samples() - from < 16384 and waited < SETTLE do
  sleep(0.02)
  waited = waited + 0.02
end
note("STEP", "edited", tostring(AudioEngine:processed_samples() - from))

if Session:save_state("", false, false, false, false, false) ~= 0 then
  note("FAIL", "save_state") close_session() return
end
note("STEP", "saved")
edited = nil preset = nil plugin = nil insert = nil track = nil
collectgarbage()
close_session()
note("STEP", "done")
results:close()
)lua";

const char* luaReopen = R"lua(
note("STEP", "started")
if load_session(SESSION_DIR, SESSION_NAME) == nil then note("FAIL", "load_session") return end
note("STEP", "session loaded")
local route = Session:route_by_name("EQ")
if route:isnil() then note("FAIL", "no track EQ") close_session() return end
local insert = route:nth_plugin(0)
if insert:isnil() then note("FAIL", "no plug-in on EQ") close_session() return end
settle_and_read("reopen", insert, SAVED_VALUES)
insert = nil route = nil
collectgarbage()
close_session()
note("STEP", "done")
results:close()
)lua";

// An older session's making: the plug-in inserted, a factory preset loaded, saved.
const char* luaCreateWithPreset = R"lua(
note("STEP", "started")
if create_session(SESSION_DIR, SESSION_NAME, 48000) == nil then note("FAIL", "create_session") return end
local track = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
local insert = ARDOUR.LuaAPI.new_plugin(Session, URI, ARDOUR.PluginType.LV2, "")
if insert:isnil() then note("FAIL", "no LV2 plug-in " .. URI) close_session() return end
if track:add_processor_by_index(insert, 0, nil, true) ~= 0 then
  note("FAIL", "add_processor_by_index") close_session() return
end
local plugin = insert:to_insert():plugin(0)
local preset = plugin:preset_by_label(PRESET)
if preset == nil or not plugin:load_preset(preset) then note("FAIL", "load_preset " .. PRESET) close_session() return end
settle_and_read("preset", insert, PRESET_VALUES)
if Session:save_state("", false, false, false, false, false) ~= 0 then
  note("FAIL", "save_state") close_session() return
end
note("STEP", "saved")
preset = nil plugin = nil insert = nil track = nil
collectgarbage()
close_session()
note("STEP", "done")
results:close()
)lua";

// The session opened again, one control turned in Ardour, saved.
const char* luaReopenAndEdit = R"lua(
note("STEP", "started")
if load_session(SESSION_DIR, SESSION_NAME) == nil then note("FAIL", "load_session") return end
local route = Session:route_by_name("EQ")
if route:isnil() then note("FAIL", "no track EQ") close_session() return end
local insert = route:nth_plugin(0)
if insert:isnil() then note("FAIL", "no plug-in on EQ") close_session() return end
note("STEP", "session loaded")
local edited = nil
for _, control in ipairs(controls(insert)) do
  if control:desc().label == EDITED_LABEL then edited = control end
end
if edited == nil then note("FAIL", "no control " .. EDITED_LABEL) close_session() return end
edited:set_value(EDITED_VALUE, PBD.GroupControlDisposition.NoGroup)
local from = AudioEngine:processed_samples()
local waited = 0
while AudioEngine:processed_samples() - from < 16384 and waited < SETTLE do
  sleep(0.02)
  waited = waited + 0.02
end
if Session:save_state("", false, false, false, false, false) ~= 0 then
  note("FAIL", "save_state") close_session() return
end
note("STEP", "saved")
edited = nil insert = nil route = nil
collectgarbage()
close_session()
note("STEP", "done")
results:close()
)lua";

// Each control the script read in one phase, by label (a label can come up more than once).
std::map<std::string, std::vector<double>> readings(const LuaRun& run, const std::string& phase)
{
    std::map<std::string, std::vector<double>> byLabel;
    for (const auto& line : run.lines)
    {
        const auto fields = juce::StringArray::fromTokens(line, "\t", "");
        if (fields.size() == 4 && fields[0] == "READ" && fields[1] == juce::String(phase))
            byLabel[fields[2].toStdString()].push_back(fields[3].getDoubleValue());
    }
    return byLabel;
}

void expectEachControlReads(const LuaRun& run, const std::string& phase, const Values& expected,
                            const std::map<std::string, std::string>& labelOf)
{
    SCOPED_TRACE("after " + phase);
    const auto read = readings(run, phase);
    for (const auto* id : ids::all)
    {
        const auto& label = labelOf.at(id);
        const auto found = read.find(label);
        // A parameter hosts must not automate (Quality) has no automation control in Ardour.
        if (!hesko::parameters::find(id)->automatable)
        {
            EXPECT_EQ(found, read.end()) << "Ardour offers \"" << label << "\" (" << id << ") for automation";
            continue;
        }
        if (found == read.end() || found->second.size() != 1)
        {
            ADD_FAILURE() << "Ardour has " << (found == read.end() ? 0 : found->second.size())
                          << " controls named \"" << label << "\" (" << id << "); one expected";
            continue;
        }
        EXPECT_NEAR(found->second.front(), expected.at(id), 1e-3)
            << "Ardour's control \"" << label << "\" (" << id << ") reads " << found->second.front()
            << ", the plug-in's value is " << expected.at(id);
    }
}

// The plug-in's state as the saved session holds it (the newest one Ardour wrote for it), decoded.
juce::MemoryBlock savedPluginState(const juce::File& sessionDirectory)
{
    juce::File newest;
    int newestNumber = -1;
    for (const auto& file :
         sessionDirectory.getChildFile("plugins").findChildFiles(juce::File::findFiles, true, "state.ttl"))
    {
        const auto number =
            file.getParentDirectory().getFileName().fromFirstOccurrenceOf("state", false, false);
        if (number.containsOnly("0123456789") && number.getIntValue() > newestNumber)
        {
            newestNumber = number.getIntValue();
            newest = file;
        }
    }
    juce::MemoryBlock state;
    if (newestNumber < 0)
        return state;
    const auto turtle = newest.loadFileAsString().toStdString();
    const std::regex stateString(("<" + uri + ":StateString>\\s+\"([^\"]*)\"").toStdString());
    std::smatch m;
    if (std::regex_search(turtle, m, stateString))
        state.fromBase64Encoding(juce::String(m[1].str()));
    return state;
}

TEST(ArdourLv2, EachControlReadsThePluginsValueAfterInsertAfterAPresetAndAfterReopening)
{
    const auto tool = luaTool();
    ASSERT_FALSE(tool.empty()) << "Ardour's Lua session tool (ardour7-lua, Debian package ardour) is not "
                                  "installed: scripts/install-deps.sh installs it";
    ASSERT_TRUE(juce::File(AMBERSLOPE_LV2_BUNDLE).getChildFile("manifest.ttl").existsAsFile());

    // What the plug-in holds at each step, from the plug-in itself.
    AmberslopeAudioProcessor reference;
    const auto labelOf = labels(reference);
    const auto defaults = lv2Values(reference);
    const int program = programNamed(reference, presetName);
    ASSERT_GE(program, 0) << "no factory preset \"" << presetName << "\"";
    reference.setCurrentProgram(program);
    const auto preset = lv2Values(reference);
    auto* edited = reference.parameters.getParameter(editedId);
    edited->setValueNotifyingHost(edited->convertTo0to1(editedValue));
    const auto saved = lv2Values(reference);

    // Each step has to tell a control that reads the plug-in from one that does not.
    int nonZeroDefaults = 0, presetChanges = 0;
    for (const auto* id : ids::all)
    {
        nonZeroDefaults += std::abs(defaults.at(id)) > 0.5;
        presetChanges += std::abs(preset.at(id) - defaults.at(id)) > 0.5;
    }
    ASSERT_GE(nonZeroDefaults, 3);
    ASSERT_GE(presetChanges, 3);
    ASSERT_NEAR(saved.at(editedId), editedValue, 1e-3);
    ASSERT_GT(std::abs(saved.at(editedId) - preset.at(editedId)), 0.5);

    const auto scratch = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("ardour-lv2");
    scratch.deleteRecursively();
    ASSERT_TRUE(scratch.createDirectory().wasOk());
    const auto sessionDirectory = scratch.getChildFile("session");
    const std::string settings =
        "local SESSION_DIR = " + luaString(sessionDirectory.getFullPathName().toStdString()) +
        "\nlocal SESSION_NAME = \"amberslope\"\nlocal URI = " + luaString(uri.toStdString()) +
        "\nlocal SETTLE = " + juce::String(settleSeconds).toStdString() + "\n";

    // Insert, preset, an edit from Ardour's side, save; then the session opened by a second process.
    const auto created = runLua(tool, scratch, "create",
                                settings + "local DEFAULTS = " + luaTable(defaults, labelOf) +
                                    "\nlocal PRESET = " + luaString(presetName) +
                                    "\nlocal PRESET_VALUES = " + luaTable(preset, labelOf) +
                                    "\nlocal EDITED_LABEL = " + luaString(labelOf.at(editedId)) +
                                    "\nlocal EDITED_VALUE = " + juce::String(editedValue).toStdString() +
                                    "\n" + luaCommon + luaCreate,
                                processLimit);
    ASSERT_TRUE(created.exited) << "Ardour did not finish within " << processLimit.count() << " s\n"
                                << created.log;
    ASSERT_TRUE(reached(created, "inserted")) << failures(created) << "\n" << created.log;
    expectEachControlReads(created, "insert", defaults, labelOf);
    ASSERT_TRUE(reached(created, "preset loaded")) << failures(created) << "\n" << created.log;
    expectEachControlReads(created, "preset", preset, labelOf);
    ASSERT_TRUE(reached(created, "done")) << failures(created) << "\n" << created.log;

    // The plug-in's own state in the saved session holds the preset and Ardour's edit: what the reopened
    // session will sound like, and so what its controls have to read.
    {
        const auto state = savedPluginState(sessionDirectory);
        ASSERT_GT(state.getSize(), 0u) << "no plug-in state in the saved session";
        AmberslopeAudioProcessor restored;
        restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const auto held = lv2Values(restored);
        for (const auto* id : ids::all)
            EXPECT_NEAR(held.at(id), saved.at(id), 1e-3) << "the saved plug-in state's " << id;
    }

    const auto reopened =
        runLua(tool, scratch, "reopen",
               settings + "local SAVED_VALUES = " + luaTable(saved, labelOf) + "\n" + luaCommon + luaReopen,
               processLimit);
    ASSERT_TRUE(reopened.exited) << "Ardour did not finish within " << processLimit.count() << " s\n"
                                 << reopened.log;
    ASSERT_TRUE(reached(reopened, "session loaded")) << failures(reopened) << "\n" << reopened.log;
    expectEachControlReads(reopened, "reopen", saved, labelOf);
    EXPECT_TRUE(reached(reopened, "done")) << failures(reopened) << "\n" << reopened.log;
}

// A session saved by a build whose parameters were not ports has no values for the ports: opened now,
// they keep their defaults, and the plug-in's restored state must stay as it was (not become the
// defaults); a control turned afterwards still reaches the plug-in. The older session is made here from
// a new one, its port values and port controls taken out.
TEST(ArdourLv2, AnOlderSessionWithoutPortValuesKeepsThePluginsState)
{
    const auto tool = luaTool();
    ASSERT_FALSE(tool.empty()) << "Ardour's Lua session tool (ardour7-lua, Debian package ardour) is not "
                                  "installed: scripts/install-deps.sh installs it";

    AmberslopeAudioProcessor reference;
    const auto labelOf = labels(reference);
    const auto defaults = lv2Values(reference);
    const int program = programNamed(reference, presetName);
    ASSERT_GE(program, 0) << "no factory preset \"" << presetName << "\"";
    reference.setCurrentProgram(program);
    const auto preset = lv2Values(reference);
    // A control the preset leaves alone, turned in Ardour after the session is open.
    const char* turnedId = ids::inputGain;
    constexpr float turnedValue = -6.0f;
    ASSERT_NEAR(preset.at(turnedId), defaults.at(turnedId), 1e-6);
    auto expected = preset;
    expected[turnedId] = turnedValue;
    int differFromDefaults = 0;
    for (const auto* id : ids::all)
        differFromDefaults += std::abs(expected.at(id) - defaults.at(id)) > 0.5;
    ASSERT_GE(differFromDefaults, 4) << "the defaults would show";

    const auto scratch = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("ardour-lv2-older");
    scratch.deleteRecursively();
    ASSERT_TRUE(scratch.createDirectory().wasOk());
    const auto sessionDirectory = scratch.getChildFile("session");
    const std::string settings =
        "local SESSION_DIR = " + luaString(sessionDirectory.getFullPathName().toStdString()) +
        "\nlocal SESSION_NAME = \"amberslope\"\nlocal URI = " + luaString(uri.toStdString()) +
        "\nlocal SETTLE = " + juce::String(settleSeconds).toStdString() + "\n";

    const auto created = runLua(tool, scratch, "create",
                                settings + "local PRESET = " + luaString(presetName) +
                                    "\nlocal PRESET_VALUES = " + luaTable(preset, labelOf) + "\n" +
                                    luaCommon + luaCreateWithPreset,
                                processLimit);
    ASSERT_TRUE(created.exited) << created.log;
    ASSERT_TRUE(reached(created, "done")) << failures(created) << "\n" << created.log;

    // What a build without the ports saved: no port values, no port controls.
    const auto sessionFile = sessionDirectory.getChildFile("amberslope.ardour");
    auto session = sessionFile.loadFileAsString().toStdString();
    std::size_t removed = 0;
    for (const auto* id : ids::all)
    {
        const std::regex portValue(std::string(R"re(\n[ \t]*<Port symbol=")re") + id +
                                   R"re(" value="[^"]*"/>)re");
        const std::regex portControl(std::string(R"re(\n[ \t]*<Controllable [^>]*symbol=")re") + id +
                                     R"re("/>)re");
        for (const auto* pattern : {&portValue, &portControl})
        {
            const auto before = session.size();
            session = std::regex_replace(session, *pattern, "");
            removed += before != session.size();
        }
    }
    ASSERT_EQ(removed, 2 * ids::all.size())
        << "each parameter's port value and control, as Ardour saves them";
    ASSERT_TRUE(sessionFile.replaceWithText(session));

    const auto reopened = runLua(tool, scratch, "reopen",
                                 settings + "local EDITED_LABEL = " + luaString(labelOf.at(turnedId)) +
                                     "\nlocal EDITED_VALUE = " + juce::String(turnedValue).toStdString() +
                                     "\n" + luaCommon + luaReopenAndEdit,
                                 processLimit);
    ASSERT_TRUE(reopened.exited) << reopened.log;
    ASSERT_TRUE(reached(reopened, "done")) << failures(reopened) << "\n" << reopened.log;

    const auto state = savedPluginState(sessionDirectory);
    ASSERT_GT(state.getSize(), 0u) << "no plug-in state in the saved session";
    AmberslopeAudioProcessor restored;
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto held = lv2Values(restored);
    for (const auto* id : ids::all)
        EXPECT_NEAR(held.at(id), expected.at(id), 1e-3)
            << id
            << (std::string(id) == turnedId ? ": the control turned in Ardour" : ": the older session's");
}
} // namespace
