// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "state/ControlLabels.h"
#include "state/ParameterTable.h"
#include "ui/PanelStyle.h"
#include "ui/ZoomLevels.h"

namespace
{
using Colour = juce::Colour;
using Rect = juce::Rectangle<int>;
// Where the parts lie on the panel at 100 %, top to bottom: the bar of presets, the name plate and the
// frames, the channels' row, the response view across the panel, and the lines under it.
constexpr int stripTop = 18, framesBottom = 276, rowTop = 280, viewTop = 374;
constexpr int linesTop = viewTop + AmberslopeAudioProcessorEditor::viewHeight + 4, lineHeight = 22,
              lineLeft = 86;
} // namespace

AmberslopeAudioProcessorEditor::AmberslopeAudioProcessorEditor(AmberslopeAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor),
      dataFolder(hesko::presets::PresetLibrary::userDataFolder()),
      presetLibrary(hesko::presets::PresetLibrary::presetFolder(dataFolder), hesko::state::parameterRanges()),
      userDefaults(dataFolder)
{
    // The project's size, read before the first layout reports one of its own.
    const int saved = connection.editorZoom();
    setLookAndFeel(&lookAndFeel);
    // The frames' part spans the name plate and lies under the bar of presets: it takes no clicks of
    // its own, so that the bar's and the panel's get theirs.
    for (auto* part : std::initializer_list<juce::Component*>{&frames, &strip, &row, &responseView})
        addAndMakeVisible(*part);
    frames.setInterceptsMouseClicks(false, true);
    int position = 1; // the keyboard's order of the parts, top to bottom; each part orders its own controls
    for (auto* part : std::initializer_list<juce::Component*>{&strip, &frames, &row, &responseView})
        part->setExplicitFocusOrder(position++);
    addChildComponent(readout);
    addChildComponent(notices);
    addChildComponent(statusLine);
    responseView.setComponentID("responseView");
    responseView.setBackdrop(&analyser);
    responseView.setSurroundings(panel_style::panelColourAt(viewTop + 2.0f, panelHeight),
                                 panel_style::panelColourAt(viewTop + viewHeight - 2.0f, panelHeight));

    auto& settingSelector = row.settingSelector;
    settingSelector.onShownSettingChange = [this](bool second) { showSecondSetting(second); };
    row.recordIn(undoHistory);

    undoHistory.watch(processorRef.getParameters());
    undoHistory.onChange = [this] { refreshPresetControls(); };
    controls.onUndo = [this] { undoHistory.undo(); };
    controls.onRedo = [this] { undoHistory.redo(); };
    controls.asStep = [this](const juce::String& name, const std::function<void()>& move)
    { undoHistory.perform(name, move); };
    controls.onSelectorChange = [this](juce::ComboBox& box)
    {
        if (&box == &row.stereoModeBox)
            row.updateSettingSelector();
    };
    // The host's items for a parameter, from the context the wrapper gave the editor (VST3 hosts
    // through JUCE, CLAP hosts through the CLAP entry), asked when the menu opens.
    controls.hostItems = [this](const char* id)
    {
        auto* context = getHostContext();
        auto* parameter = processorRef.parameters.getParameter(id);
        if (context == nullptr || parameter == nullptr)
            return juce::PopupMenu();
        const auto menu = context->getContextMenuForParameter(parameter);
        return menu != nullptr ? menu->getEquivalentPopupMenu() : juce::PopupMenu();
    };
    strip.zoomButton.onClick = [this]
    { zoomMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&strip.zoomButton)); };
    strip.setAnalyser(analyser);
    strip.onAnalyserModeChange = [this] { responseView.backdropScaleChanged(); };
    responseView.backdropScaleChanged();

    auto order = strip.keyboardOrder();
    for (auto* control : frames.keyboardOrder())
        order.push_back(control);
    for (auto* control : row.keyboardOrder())
        order.push_back(control);
    order.push_back(&responseView.getRangeButton());
    controls.setPanel(*this, order,
                      {&strip.presetBar.previousButton, &strip.presetBar.presetButton,
                       &strip.presetBar.nextButton, &strip.compareButtons.compareButton,
                       &strip.compareButtons.copyButton, &settingSelector.firstButton,
                       &settingSelector.secondButton, &settingSelector.linkButton});
    showSecondSetting(false);
    // The selectors' text takes its font from their items, which the attachments have just added.
    for (auto* box : {&frames.lowFrequencyBox, &frames.highBoostFrequencyBox, &frames.highAttenFrequencyBox,
                      &strip.qualityBox, &row.stereoModeBox})
        box->sendLookAndFeelChange();
    row.updateSettingSelector();

    // Resizable in proportion, from 75 % up to the largest that fits the screen.
    setResizable(true, true);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(panelWidth) / panelHeight);
    const int largest = fittingPercent(100000);
    setResizeLimits(panelWidth * 3 / 4, panelHeight * 3 / 4, panelWidth * largest / 100,
                    panelHeight * largest / 100);
    setZoom(fittingPercent(saved != 0 ? saved : userDefaults.readZoom()));
    laidOut = true;
    startTimer(200);
    meterTimer.tick = [this] { refreshMeters(); };
    meterTimer.startTimerHz(30);
    refreshMeters();
}

AmberslopeAudioProcessorEditor::~AmberslopeAudioProcessorEditor()
{
    stopTimer();
    // Nothing may point at the look and feel once it goes, after every child.
    setLookAndFeel(nullptr);
}

void AmberslopeAudioProcessorEditor::showSecondSetting(bool second)
{
    if (row.settingSelector.showsSecond() != second)
        return row.settingSelector.showSecond(second); // comes back here through its callback
    frames.attachSetting(second, [this] { return connection.areSettingsLinked(); });
    auto bound = frames.boundControls();
    for (const auto& b : row.boundControls())
        bound.push_back(b);
    for (const auto& b : strip.boundControls())
        bound.push_back(b);
    controls.setBound(bound, [this](const char* id) { return row.letterFor(id, frames.attachedToSecond()); });
}

void AmberslopeAudioProcessorEditor::putBack(const UndoHistory::State& state)
{
    connection.restore(state.setting);
    row.settingSelector.setLinked(state.setting.session.linked);
    showSecondSetting(state.showsSecond);
    refreshPresetControls();
}

void AmberslopeAudioProcessorEditor::refreshMeters()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const double elapsed = lastMeterTime > 0.0 ? now - lastMeterTime : 0.0;
    lastMeterTime = now;
    row.showMeters(connection.takeMeters(), elapsed);
    // What Auto Gain corrects (or would), from the settings as the view computed them, at the rate the
    // chosen Quality runs its circuits at, as the audio path does; per setting when two are heard.
    responseView.setLoudnessRate(connection.processingRate());
    responseView.refresh();
    using hesko::control_profile::StereoMode;
    const auto mode = row.settingSelector.getMode();
    const bool two = mode != StereoMode::stereo;
    row.showCorrection(-responseView.loudnessChangeDb(0),
                       two ? std::optional(-responseView.loudnessChangeDb(1)) : std::nullopt);
    responseView.setCurveNames(mode == StereoMode::midSide ? "M" : "L",
                               mode == StereoMode::midSide ? "S" : "R");
    showModulation();
    if (analyser.getMode() == SpectrumAnalyser::Mode::off)
        return; // nothing behind the curves: the view repaints only when they change
    analyser.setSampleRate(connection.hostRate());
    analyser.update();
    responseView.backdropChanged();
}

void AmberslopeAudioProcessorEditor::showModulation()
{
    // Where a host's modulator takes each knob's parameter now, for the look and feel to mark; nothing
    // to look through at each frame while no parameter is modulated and no knob is marked.
    const bool modulated = processorRef.isModulated();
    if (!modulated && !modulationShown)
        return;
    modulationShown = modulated;
    auto bound = frames.boundControls();
    for (const auto& b : row.boundControls())
        bound.push_back(b);
    for (const auto& b : bound)
    {
        auto* knob = dynamic_cast<juce::Slider*>(b.control);
        const char* id = knob != nullptr ? controls.parameterOf(knob) : nullptr;
        if (id == nullptr)
            continue;
        const auto index = hesko::parameters::indexOf(id);
        std::optional<double> at;
        if (processorRef.modulationOf(index) != 0.0f)
            at = knob->valueToProportionOfLength(static_cast<double>(processorRef.modulatedValueOf(index)));
        if (VintageLookAndFeel::modulatedProportion(*knob) != at)
        {
            VintageLookAndFeel::setModulatedProportion(*knob, at);
            knob->repaint();
        }
    }
}

juce::PopupMenu AmberslopeAudioProcessorEditor::zoomMenu()
{
    const int largest = fittingPercent(100000);
    const Rect room(0, 0, panelWidth * largest / 100, panelHeight * largest / 100);
    const auto safe = juce::Component::SafePointer(this);
    // The size that fits a known screen best, as the window's corner would give it: the project keeps
    // it, but it is no default for other screens.
    const bool screenKnown = !zoom_levels::screenOf(*this).isEmpty();
    return zoom_levels::menu(
        zoom_levels::fitting(room, panelWidth, panelHeight), getZoom(),
        [safe](int percent)
        {
            if (safe == nullptr)
                return;
            safe->setZoom(percent);
            // The menu's choice is also the user's default for new instances; a folder that cannot be
            // written only costs that.
            if (const auto written = safe->userDefaults.writeZoom(percent); written.failed())
                safe->notices.show(written, {});
        },
        screenKnown ? std::optional(largest) : std::nullopt,
        [safe](int percent)
        {
            if (safe != nullptr)
                safe->setZoom(percent);
        });
}

int AmberslopeAudioProcessorEditor::fittingPercent(int percent) const
{
    return std::clamp(percent, hesko::state::smallestZoom,
                      zoom_levels::largestPercent(zoom_levels::screenOf(*this), panelWidth, panelHeight));
}

void AmberslopeAudioProcessorEditor::setZoom(int percent)
{
    if (percent < hesko::state::smallestZoom || percent > fittingPercent(percent))
        return;
    // The host hears of the new size through the editor's own resize.
    setSize(juce::roundToInt(panelWidth * percent / 100.0), juce::roundToInt(panelHeight * percent / 100.0));
    resized();
    // The standalone's window grows from its top-left corner: kept on the screen it is on, as the
    // sizes offered fit it. (A host places its own windows.)
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* window = getTopLevelComponent(); window != this && window->isOnDesktop())
            if (const auto screen = zoom_levels::screenOf(*window); !screen.isEmpty())
                window->setBounds(window->getBounds().constrainedWithin(screen));
}

void AmberslopeAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == this && event.mods.isPopupMenu())
        // At the pointer, drawn at the panel's zoom (a menu takes the scale of its target).
        zoomMenu().showMenuAsync(juce::PopupMenu::Options()
                                     .withTargetComponent(&frames.titleLabel)
                                     .withTargetScreenArea({event.getScreenX(), event.getScreenY(), 1, 1}));
}

void AmberslopeAudioProcessorEditor::resized()
{
    // Laid out at 100 %, drawn through the zoom: the size the host or the corner gives, in proportion.
    scale = std::max(static_cast<double>(getWidth()) / panelWidth, 0.01);
    const int W = panelWidth,
              H = getWidth() > 0 ? std::max(juce::roundToInt(getHeight() / scale), 0) : panelHeight;
    strip.setBounds(0, stripTop, W, ControlStrip::height);
    frames.setBounds(0, 0, W, std::min(framesBottom, H));
    row.setBounds(0, rowTop, W, ChannelsRow::height);
    responseView.setBounds(34, viewTop, viewWidth, viewHeight);
    // The read-out and the notices share the line under the view; the status line lies over both.
    const int lineWidth = std::max(W - 2 * lineLeft, 0);
    readout.setBounds(lineLeft, linesTop, lineWidth * 4 / 9, lineHeight);
    notices.setBounds(readout.getRight() + 6, linesTop, std::max(lineWidth - readout.getWidth() - 6, 0),
                      lineHeight);
    statusLine.setBounds(lineLeft, linesTop, lineWidth, lineHeight);
    // The parts through the zoom; the window's own corner resizer stays where the editor puts it.
    const auto transform = juce::AffineTransform::scale(static_cast<float>(scale));
    for (auto* part : std::initializer_list<juce::Component*>{&frames, &row, &responseView, &strip, &readout,
                                                              &notices, &statusLine})
        part->setTransform(transform);
    if (laidOut) // the project keeps the size the user gave, not the ones passed through on opening
        connection.setEditorZoom(getZoom());
    refreshPresetControls();
}

void AmberslopeAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The response view paints every pixel of its own, but JUCE counts no child drawn through a zoom
    // as covering its parent: left out here, the plate is not drawn again under the plot at each of
    // the analyser's frames (a pixel inside its edges, for the zoom's rounding).
    g.excludeClipRegion(responseView.getBounds()
                            .toFloat()
                            .reduced(2.0f)
                            .transformedBy(responseView.getTransform())
                            .getSmallestIntegerContainer());
    g.fillAll(Colour(0xff111315));
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
    panel_style::paintPanel(g, panelWidth, static_cast<float>(getHeight() / scale));
}

void AmberslopeAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    controls.paintFocusRing(g, static_cast<float>(scale));
}

void AmberslopeAudioProcessorEditor::timerCallback()
{
    // The standalone's window is the panel's own: it takes the keyboard once it shows, so that Tab
    // reaches the controls before any click. In a host's window the host keeps its keys.
    if (!keyboardOffered && isShowing() &&
        processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        keyboardOffered = true;
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused == nullptr || !isParentOf(focused))
            grabKeyboardFocus();
    }
    // Presets and compare change from the host and from automation too.
    if (strip.presetBar.presetButton.getButtonText() != strip.presetBar.displayText())
        refreshPresetControls();
    notices.tick();
    // A restored state or another editor may have changed the link, the mode or the track.
    row.settingSelector.setLinked(connection.areSettingsLinked());
    row.updateSettingSelector();
    statusLine.update(connection.status(statusLog));
}
