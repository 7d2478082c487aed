// Loads the built VST3 module with nothing but the SDK's interfaces and replays, call for call, how Ardour 7
// sets the plug-in up on a track with strict I/O. Ardour reads each bus's channel count once, from getBusInfo at
// load, and keeps handing process() buffers of that width after it has agreed on a narrower arrangement for the
// track. JUCE's own hosting sizes its buffers to the arrangement, so the host tests built on it never see this.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Steinberg
{
namespace Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IHostApplication)
} // namespace Vst
} // namespace Steinberg

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 48; // half a second: past every latency and gain ramp at the defaults

/** The host context the component is initialised with; lives as long as the test program. */
class ReplayHost final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "Sorrelin replay host";
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** The module, opened and entered the way a Linux VST3 host does; closed when it goes. */
class Module
{
public:
    explicit Module (const std::string& bundle)
    {
        const auto library = bundle + "/Contents/x86_64-linux/Sorrelin.so";
        handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        {
            error = "the module does not enter";
            return;
        }
        entered = true;
        factory = getFactory();
        if (factory == nullptr)
            error = "the module has no factory";
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exitModule();
        if (handle != nullptr)
            dlclose (handle);
    }

    /** The first audio effect class's component, or nullptr. */
    Vst::IComponent* createComponent() const
    {
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* component = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent::iid, &component) == kResultOk)
                return static_cast<Vst::IComponent*> (component);
        }
        return nullptr;
    }

    std::string error;

private:
    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

/** Channel buffers for one bus, at the width the host read at load, with the pointer array process() takes. */
struct HostBus
{
    explicit HostBus (int numChannels)
        : samples ((size_t) numChannels, std::vector<float> (blockSize)), pointers ((size_t) numChannels)
    {
        for (size_t c = 0; c < samples.size(); ++c)
            pointers[c] = samples[c].data();
        buffers.numChannels = numChannels;
        buffers.channelBuffers32 = pointers.data();
    }

    void fill (float value)
    {
        for (auto& channel : samples)
            std::fill (channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    Vst::AudioBusBuffers buffers {};
};

Vst::SpeakerArrangement arrangementForTrack (int width, Vst::SpeakerArrangement loadTimeArrangement)
{
    switch (width)
    {
        case 1: return Vst::SpeakerArr::kMono;
        case 2: return Vst::SpeakerArr::kStereo;
        default: return loadTimeArrangement;
    }
}

float rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return (float) std::sqrt (sum / (double) x.size());
}

class Vst3HostReplay : public ::testing::TestWithParam<int>
{
};

TEST_P (Vst3HostReplay, aTrackNarrowerThanTheLoadTimeBusesStillHearsThePlugin)
{
    const int width = GetParam();
    static ReplayHost host;

    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    Vst::IComponent* component = module.createComponent();
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (&host), kResultOk);

    void* processorInterface = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, &processorInterface), kResultOk);
    auto* processor = static_cast<Vst::IAudioProcessor*> (processorInterface);

    // At load: every bus's channel count, read once and never again.
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 2);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    int loadTimeChannels[2][2] {}; // [direction][bus]
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
        {
            Vst::BusInfo info {};
            ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, bus, info), kResultOk);
            loadTimeChannels[direction][bus] = info.channelCount;
        }
    }
    Vst::BusInfo eventInfo {};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, eventInfo), kResultOk);
    Vst::SpeakerArrangement loadTimeArrangement = Vst::SpeakerArr::kEmpty;
    ASSERT_EQ (processor->getBusArrangement (Vst::kInput, 0, loadTimeArrangement), kResultOk);
    ASSERT_EQ (Vst::SpeakerArr::getChannelCount (loadTimeArrangement), loadTimeChannels[Vst::kInput][0]);

    // Ardour's set-up at load: all buses on at their full width, one activation cycle.
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kInput, 1, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    {
        Vst::SpeakerArrangement inputs[] = { loadTimeArrangement, loadTimeArrangement };
        Vst::SpeakerArrangement outputs[] = { loadTimeArrangement };
        processor->setBusArrangements (inputs, 2, outputs, 1);
    }
    component->setActive (true);
    processor->setProcessing (true);
    processor->setProcessing (false);
    component->setActive (false);

    // The track: main buses at its width, the side chain off.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kInput, 1, false);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    {
        const auto track = arrangementForTrack (width, loadTimeArrangement);
        Vst::SpeakerArrangement inputs[] = { track, Vst::SpeakerArr::kEmpty };
        Vst::SpeakerArrangement outputs[] = { track };
        ASSERT_EQ (processor->setBusArrangements (inputs, 2, outputs, 1), kResultTrue) << "width " << width;
    }
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    HostBus mainIn (loadTimeChannels[Vst::kInput][0]);
    HostBus sideChainIn (loadTimeChannels[Vst::kInput][1]);
    HostBus mainOut (loadTimeChannels[Vst::kOutput][0]);
    Vst::AudioBusBuffers inputs[] = { mainIn.buffers, sideChainIn.buffers };

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &mainOut.buffers;

    // A -20 dBFS sine on the track's channels; what the host leaves in the output must be overwritten.
    constexpr double twoPi = 6.283185307179586;
    long position = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
        mainIn.fill (0.0f);
        for (int i = 0; i < blockSize; ++i, ++position)
            for (int c = 0; c < width; ++c)
                mainIn.samples[(size_t) c][(size_t) i] = 0.1f * (float) std::sin (twoPi * 440.0 * (double) position / sampleRate);
        mainOut.fill (std::nanf (""));
        ASSERT_EQ (processor->process (data), kResultOk);
    }

    for (size_t c = 0; c < mainOut.samples.size(); ++c)
    {
        SCOPED_TRACE ("output channel " + std::to_string (c) + " of a " + std::to_string (width) + "-channel track");
        const auto& channel = mainOut.samples[c];
        ASSERT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }));
        if ((int) c < width)
            EXPECT_GT (rms (channel), 1.0e-3f) << "silent";
        else
            EXPECT_EQ (rms (channel), 0.0f) << "a channel beyond the track carries signal";
    }

    processor->setProcessing (false);
    component->setActive (false);
    processor->release();
    component->terminate();
    component->release();
}

INSTANTIATE_TEST_SUITE_P (TrackWidths, Vst3HostReplay, ::testing::Values (1, 2, 16),
                          [] (const auto& info) { return std::to_string (info.param) + "channels"; });
} // namespace
