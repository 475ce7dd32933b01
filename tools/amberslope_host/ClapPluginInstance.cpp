// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ClapPluginInstance.h"

#include "ClapHost.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace hesko::hosting
{
namespace
{
// One of the plug-in's parameters as JUCE's hosting shows it: normalised over the parameter's range,
// its texts the plug-in's own.
class ClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    using Queue = std::function<void(clap_id, double)>;
    // Each parameter gets a queue that hands a plain value on to the instance's pending list
    // rather than straight to the plug-in, so a value set between blocks reaches the plug-in with
    // the next block.
    ClapParameter(ClapHost& hostIn, const clap_param_info_t& infoIn, Queue queueIn)
        : host(hostIn), info(infoIn), queue(std::move(queueIn))
    {
        // Read at once so that the first getValue shows what the plug-in holds rather than zero.
        refresh();
    }

    // What the plug-in holds now (after a state was loaded, say).
    void refresh()
    {
        // When the host reports no value for the id, the normalised value is left as it was (zero
        // for a new parameter).
        if (const auto plain = host.value(info.id))
            normalised = toNormalised(*plain);
    }

    float getValue() const override { return normalised; }
    void setValue(float value) override
    {
        // Clamped before conversion, so a float past 0..1 from the host cannot yield a plain value
        // outside the parameter's range; the plain value is queued, and getValue answers from the
        // local copy until the next refresh.
        normalised = std::clamp(value, 0.0f, 1.0f);
        queue(info.id, toPlain(normalised));
    }
    // The default, too, is normalised over the range, so it compares directly with getValue's
    // answers.
    float getDefaultValue() const override { return toNormalised(info.default_value); }
    juce::String getName(int maximumLength) const override
    {
        return juce::String::fromUTF8(info.name).substring(0, maximumLength);
    }
    juce::String getLabel() const override { return {}; }
    juce::String getText(float value, int maximumLength) const override
    {
        // The plug-in formats the plain value for the asked position; when it gives no text, the
        // text is empty.
        const auto text = host.text(info.id, toPlain(value));
        return juce::String::fromUTF8(text ? text->c_str() : "").substring(0, maximumLength);
    }
    // The plug-in reads the text as any host's value field would hand it over.
    float getValueForText(const juce::String& text) const override
    {
        // The plug-in parses the trimmed text in its own units; text it does not take leaves the
        // current value, so a bad entry keeps the control where it was.
        if (const auto plain = host.valueOf(info.id, text.trim().toStdString()))
            return toNormalised(*plain);
        return normalised;
    }
    bool isDiscrete() const override { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
    int getNumSteps() const override
    {
        // Both ends of the range count as steps: a stepped range from 0 to 3 gives lround(3) + 1 =
        // 4 steps.
        return isDiscrete() ? static_cast<int>(std::lround(info.max_value - info.min_value)) + 1
                            : AudioProcessorParameter::getNumSteps();
    }
    bool isAutomatable() const override { return (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }
    juce::String getParameterID() const override { return juce::String(info.id); }

private:
    float toNormalised(double plain) const
    {
        // A range of zero width maps every value to 0, with no division. Example: range 20 to
        // 20000, plain 10010 gives (10010 - 20) / 19980 = 0.5.
        const double span = info.max_value - info.min_value;
        return span > 0.0 ? static_cast<float>(std::clamp((plain - info.min_value) / span, 0.0, 1.0)) : 0.0f;
    }
    double toPlain(float value) const
    {
        // Stepped parameters round to a whole position: on 0..3, the value 0.6 gives 1.8, sent as
        // 2.
        const double plain = info.min_value + static_cast<double>(value) * (info.max_value - info.min_value);
        return isDiscrete() ? std::round(plain) : plain;
    }

    // The host whose value and text calls answer for this parameter; it belongs to the instance's
    // Impl.
    ClapHost& host;
    clap_param_info_t info;
    Queue queue;
    // The last value set or read back, in 0..1, and the only value getValue reports.
    float normalised = 0.0f;
};
} // namespace

// The instance's state: the loaded plug-in, its parameters, the values waiting for the next block,
// and the scratch audio handed to ClapHost::process.
struct ClapPluginInstance::Impl
{
    juce::File file;
    std::unique_ptr<ClapHost> host;
    // Plain pointers to parameters owned by the processor (through addHostedParameter), kept so
    // that a loaded state can refresh each one.
    std::vector<ClapParameter*> parameters;
    // Guards pending between the parameters' queues, which push, and processBlock, which swaps the
    // list out.
    std::mutex pendingLock;
    std::vector<ClapHost::Event> pending; // values set since the last block
    // Whether activate succeeded; releaseResources deactivates only when this is set, and
    // processBlock outputs silence while it is clear.
    bool active = false;
    // One buffer per input channel, sized at prepareToPlay and resized to each block's length.
    std::vector<std::vector<float>> audio;
};

std::unique_ptr<ClapPluginInstance> ClapPluginInstance::load(const juce::File& path, juce::String& error)
{
    auto impl = std::make_unique<Impl>();
    impl->file = path;
    // Constructing the host loads the file, creates its first plug-in and initialises it; any
    // failure leaves its error text non-empty.
    impl->host = std::make_unique<ClapHost>(path.getFullPathName().toStdString());
    if (!impl->host->error().empty())
    {
        error = juce::String::fromUTF8(impl->host->error().c_str());
        return nullptr;
    }
    // The private constructor is reached only after the host reported no error.
    return std::unique_ptr<ClapPluginInstance>(new ClapPluginInstance(std::move(impl)));
}

// The buses start as stereo in and out; isBusesLayoutSupported decides whether another layout is
// taken.
ClapPluginInstance::ClapPluginInstance(std::unique_ptr<Impl> implIn)
    : AudioPluginInstance(BusesProperties()
                              .withInput("Input", juce::AudioChannelSet::stereo())
                              .withOutput("Output", juce::AudioChannelSet::stereo())),
      impl(std::move(implIn))
{
    auto& host = *impl->host;
    // An index whose info the host cannot give is skipped, so the list can hold fewer parameters
    // than parameterCount reports.
    for (std::uint32_t i = 0; i < host.parameterCount(); ++i)
        if (const auto info = host.parameterInfo(i))
        {
            auto parameter = std::make_unique<ClapParameter>(
                host, *info,
                [this](clap_id id, double value)
                {
                    const std::lock_guard one(impl->pendingLock);
                    // Time 0 places each queued value at the very start of the next block.
                    impl->pending.push_back({CLAP_EVENT_PARAM_VALUE, 0, id, value});
                });
            impl->parameters.push_back(parameter.get());
            addHostedParameter(std::move(parameter));
        }
}

ClapPluginInstance::~ClapPluginInstance()
{
    // Deactivates the plug-in when it is active.
    releaseResources();
}

void ClapPluginInstance::fillInPluginDescription(juce::PluginDescription& description) const
{
    const auto* described = impl->host->descriptor();
    description.name = juce::String::fromUTF8(described->name);
    description.descriptiveName = description.name;
    description.pluginFormatName = "CLAP";
    description.category = "Fx";
    description.manufacturerName = juce::String::fromUTF8(described->vendor);
    description.version = juce::String::fromUTF8(described->version);
    description.fileOrIdentifier = impl->file.getFullPathName();
    // uniqueId and deprecatedUid both take the hash of the CLAP id string, so the same plug-in id
    // gives the same number on every load.
    description.uniqueId = description.deprecatedUid = juce::String(described->id).hashCode();
    description.isInstrument = false;
    // The channel counts come from the current bus layout, not from the plug-in's ports.
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
}

const juce::String ClapPluginInstance::getName() const
{
    return juce::String::fromUTF8(impl->host->descriptor()->name);
}

bool ClapPluginInstance::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // Only layouts with as many input channels as output channels are taken.
    const auto in = layout.getMainInputChannels(), out = layout.getMainOutputChannels();
    if (in != out)
        return false;
    // A layout is accepted when some port configuration matches it both ways: mono 1 in, 1 out
    // passes only if the plug-in lists a (1, 1) configuration.
    for (const auto& [inputs, outputs] : impl->host->portConfigurations())
        if (static_cast<int>(inputs) == in && static_cast<int>(outputs) == out)
            return true;
    // A plug-in listing no configurations is taken as stereo only.
    return in == 2 && impl->host->portConfigurations().empty();
}

void ClapPluginInstance::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // Deactivating first lets the port configuration and render mode below be chosen while the
    // plug-in is inactive.
    releaseResources();
    auto& host = *impl->host;
    // The port configuration of the channels asked for, chosen while inactive.
    const auto configurations = host.portConfigurations();
    // Matches by input channels and passes the configuration's index as its id; since the loop
    // does not stop, the last match is the one selected.
    for (std::size_t c = 0; c < configurations.size(); ++c)
        if (static_cast<int>(configurations[c].first) == getTotalNumInputChannels())
            host.selectPortConfiguration(static_cast<clap_id>(c));
    host.setRenderMode(isNonRealtime() ? clap::renderOffline : clap::renderRealtime);
    // max(1, …) keeps a zero or negative block size from reaching activate; activate also starts
    // processing, its thenProcess defaulting to true.
    impl->active = host.activate(sampleRate, static_cast<std::uint32_t>(std::max(1, maximumBlockSize)));
    // Read after activation so the reported latency belongs to the chosen sample rate and
    // configuration.
    setLatencySamples(static_cast<int>(host.latency()));
    impl->audio.assign(static_cast<std::size_t>(getTotalNumInputChannels()),
                       std::vector<float>(static_cast<std::size_t>(std::max(1, maximumBlockSize))));
}

void ClapPluginInstance::releaseResources()
{
    if (!impl->active)
        return;
    impl->host->deactivate();
    impl->active = false;
}

void ClapPluginInstance::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    std::vector<ClapHost::Event> events;
    {
        const std::lock_guard one(impl->pendingLock);
        // Swapping under the lock takes everything queued so far and leaves the list empty for
        // values set during this block.
        events.swap(impl->pending);
    }
    if (!impl->active)
    {
        // An inactive instance clears the buffer, so the host gets silence rather than its own
        // input.
        buffer.clear();
        return;
    }
    // Only channels present both in the scratch audio and in the buffer are copied; any others in
    // the buffer are left as they are.
    const auto channels =
        std::min<std::size_t>(impl->audio.size(), static_cast<std::size_t>(buffer.getNumChannels()));
    const auto frames = static_cast<std::size_t>(buffer.getNumSamples());
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        // Resized to this block's length, so ClapHost::process sees exactly the block's frames
        // even for a block shorter than the prepared maximum.
        impl->audio[ch].resize(frames);
        std::copy_n(buffer.getReadPointer(static_cast<int>(ch)), frames, impl->audio[ch].begin());
    }
    // Processes from separate input buffers (inPlace defaults to false), with the swapped events
    // as the block's input; the result comes back in the same vectors.
    impl->host->process(impl->audio, events);
    for (std::size_t ch = 0; ch < channels; ++ch)
        std::copy_n(impl->audio[ch].begin(), frames, buffer.getWritePointer(static_cast<int>(ch)));
    // The main thread's turn, as a host's idle gives it between blocks.
    impl->host->runMainThread();
}

void ClapPluginInstance::getStateInformation(juce::MemoryBlock& data)
{
    // When the plug-in saves nothing, data is left unchanged.
    if (const auto bytes = impl->host->save())
        data.replaceAll(bytes->data(), bytes->size());
}

void ClapPluginInstance::setStateInformation(const void* data, int size)
{
    const auto* bytes = static_cast<const char*>(data);
    // A negative size is read as empty.
    impl->host->load(std::vector<char>(bytes, bytes + std::max(0, size)));
    // Gives the plug-in its main-thread turn, so any callback it asked for while loading runs
    // before the parameters are read back.
    impl->host->runMainThread();
    for (auto* parameter : impl->parameters)
        parameter->refresh();
}
} // namespace hesko::hosting
