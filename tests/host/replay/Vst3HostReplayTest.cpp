// Loads the built VST3 module with nothing but the SDK's interfaces and replays, call for call, what Ardour 7
// does with it. On a track with strict I/O, Ardour reads each bus's channel count once, from getBusInfo at load,
// and keeps handing process() buffers of that width after it has agreed on a narrower arrangement for the track.
// With the editor open, Ardour's GUI thread runs the plug-in's message loop, and a pick from Ardour's own preset
// menu reaches the plug-in as setParamNormalized on the program parameter from that thread; all plug-in views,
// of whichever instance, share that one run loop. JUCE's own hosting sizes its buffers to the arrangement and
// runs a message thread of its own, so the host tests built on it see none of this.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <dlfcn.h>
#include <poll.h>

#include "tests/support/CapturedStream.h"
#include "tests/support/Watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Steinberg
{
namespace Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IHostApplication)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IComponentHandler)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IParameterChanges)
DEF_CLASS_IID (IParamValueQueue)
DEF_CLASS_IID (IEventList)
} // namespace Vst
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 48; // half a second: past every latency and gain ramp at the defaults

/** queryInterface of a host object that offers FUnknown and one interface; the test owns every such object. */
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

/** The host context the component is initialised with, under the host's name (Ardour's is "Ardour"); lives as
    long as the test program. */
class ReplayHost final : public Vst::IHostApplication
{
public:
    explicit ReplayHost (std::string nameIn = "Sorrelin replay host") : hostName (std::move (nameIn)) {}

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const auto length = std::min<size_t> (hostName.size(), 127);
        for (size_t i = 0; i < length; ++i)
            name[i] = (Vst::TChar) hostName[i];
        name[length] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IHostApplication> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::string hostName;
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

    /** The controller of `component`, made from its class id the way Ardour does, or nullptr. */
    Vst::IEditController* createController (Vst::IComponent& component) const
    {
        TUID cid {};
        void* controller = nullptr;
        if (factory == nullptr || component.getControllerClassId (cid) != kResultOk
            || factory->createInstance (cid, Vst::IEditController::iid, &controller) != kResultOk)
            return nullptr;
        return static_cast<Vst::IEditController*> (controller);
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

/** What process() is handed for one block: 32-bit samples in real time, the main input and side chain, the output. */
int audioBusChannels (Vst::IComponent& component, Vst::BusDirection direction, int index)
{
    Vst::BusInfo info {};
    EXPECT_EQ (component.getBusInfo (Vst::kAudio, direction, index, info), kResultOk);
    return info.channelCount;
}

/** A block's buses for an instance as it describes them: main input, side chain and main output. */
struct InstanceBuses
{
    explicit InstanceBuses (Vst::IComponent& component)
        : mainIn (audioBusChannels (component, Vst::kInput, 0)),
          sideChainIn (audioBusChannels (component, Vst::kInput, 1)),
          mainOut (audioBusChannels (component, Vst::kOutput, 0))
    {
    }

    HostBus mainIn, sideChainIn, mainOut;
    Vst::AudioBusBuffers inputs[2] { mainIn.buffers, sideChainIn.buffers };
};

Vst::ProcessData blockData (Vst::AudioBusBuffers (&inputs)[2], Vst::AudioBusBuffers& output)
{
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &output;
    return data;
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

    auto data = blockData (inputs, mainOut.buffers);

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

/** The host's side of an open editor: the frame it sits in and the GUI thread's run loop, which serves the
    plug-in's file descriptors and timers whenever the test pumps it. */
class ReplayFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (std::max<Linux::TimerInterval> (ms, 1)), Clock::now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** Runs the loop until `done` holds or `timeoutMs` is over; true when it holds. */
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! done())
        {
            if (Clock::now() > end)
                return false;
            pumpOnce();
        }
        return true;
    }

    void pumpFor (int ms)
    {
        pumpUntil ([] { return false; }, ms);
    }

    struct Handler { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };

    /** The descriptors the loop serves now, as a loop that collects the ready ones before it calls out sees them. */
    std::vector<Handler> registered() const { return handlers; }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer { Linux::ITimerHandler* handler; Clock::duration interval; Clock::time_point last; };

    void pumpOnce()
    {
        // A callback may register or unregister handlers: work on a copy and check each is still there.
        const auto snapshot = handlers;
        std::vector<pollfd> fds;
        for (const auto& h : snapshot)
            fds.push_back ({ h.fd, POLLIN, 0 });
        poll (fds.data(), (nfds_t) fds.size(), 5);
        for (size_t i = 0; i < fds.size(); ++i)
        {
            const auto& h = snapshot[i];
            const bool registered = std::any_of (handlers.begin(), handlers.end(),
                                                 [&] (const auto& r) { return r.handler == h.handler && r.fd == h.fd; });
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && registered)
                h.handler->onFDIsSet (h.fd);
        }

        const auto now = Clock::now();
        for (auto& t : std::vector<Timer> (timers))
        {
            const bool registered = std::any_of (timers.begin(), timers.end(), [&] (const auto& r) { return r.handler == t.handler; });
            if (registered && now - t.last >= t.interval)
            {
                for (auto& r : timers)
                    if (r.handler == t.handler)
                        r.last = now;
                t.handler->onTimer();
            }
        }
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

/** How the tests name the host's setParamNormalized on the program parameter (a preset pick from its menu): the
    one call of the host's from inside which the plug-in calls back, to tell it to read every value again, as the
    SDK's own program-changing examples do. */
constexpr const char* programPick = "setParamNormalized on the program parameter";

/** A component handler of a host that marks its own calls into the plug-in, so that a call back from inside one
    can be told; the handlers live as long as the test that owns them, so they count no references. */
class MarkingComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IComponentHandler> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** Runs one of the host's calls into the plug-in, marked as such. */
    template <typename Call>
    tresult hostCall (const char* name, Call&& call)
    {
        insideCall = name;
        const tresult result = call();
        insideCall = nullptr;
        return result;
    }

protected:
    /** The host's call that runs now, or null. */
    const char* callUnderWay() const { return insideCall.load(); }

    /** Whether a restart with `flags` may come from inside the host's `call`: only the values restart of a pick,
        and never in Ardour. */
    static bool restartBelongsInside (const char* call, int32 flags, bool inArdour)
    {
        return ! inArdour && call != nullptr && std::strcmp (call, programPick) == 0 && flags == Vst::kParamValuesChanged;
    }

private:
    std::atomic<const char*> insideCall { nullptr };
};

/** Ardour's component handler, strict: a restartComponent that comes while one of the host's own calls into the
    plug-in is running fails the test, whatever its flags, the others are kept. Ardour 7.3 holds its VST3 process
    lock across a preset pick (load_preset around setParamNormalized on the program parameter) and takes the same
    lock in restartComponent off its audio threads: a restart from inside the pick waits there for good. It goes
    with a host named "Ardour". */
class StrictComponentHandler final : public MarkingComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (const char* call = callUnderWay(); call != nullptr && ! restartBelongsInside (call, flags, true))
            ADD_FAILURE() << "restartComponent (0x" << std::hex << flags << ") from inside the host's " << call;
        restarts.push_back (flags);
        return kResultOk;
    }

    bool sawLatencyChange() const
    {
        return std::any_of (restarts.begin(), restarts.end(), [] (int32 f) { return (f & Vst::kLatencyChanged) != 0; });
    }

    std::vector<int32> restarts;
};

/** A growable in-memory stream for getState and setState. */
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<int64> (numBytes, (int64) data.size() - position);
        std::memcpy (buffer, data.data() + position, (size_t) std::max (n, 0));
        position += std::max (n, 0);
        if (numBytesRead != nullptr)
            *numBytesRead = std::max (n, 0);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if ((size_t) (position + numBytes) > data.size())
            data.resize ((size_t) (position + numBytes));
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        if (base + pos < 0 || base + pos > (int64) data.size())
            return kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<char> data;
    int64 position = 0;
};

std::string toAscii (const Vst::String128 text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 128 ? (char) text[i] : '?';
    return result;
}

template <typename Interface>
Interface* queryAs (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result)
                                                                                               : nullptr;
}

/** One instance as a host holds it: component and controller made, initialised and connected, `Handler` installed
    as the component handler, set up and active. `error` says which step failed, empty when all went well. */
template <typename Handler>
class ReplayInstance
{
public:
    ReplayInstance (const Module& module, Vst::IHostApplication& host)
    {
        component = module.createComponent();
        if (component == nullptr)
        {
            error = "the module makes no component";
            return;
        }
        if (component->initialize (&host) != kResultOk)
        {
            error = "the component does not initialise";
            return;
        }
        controller = module.createController (*component);
        if (controller == nullptr)
        {
            error = "the module makes no controller for the component";
            return;
        }
        if (controller->initialize (&host) != kResultOk)
        {
            error = "the controller does not initialise";
            return;
        }
        controller->setComponentHandler (&handler);
        componentPoint = queryAs<Vst::IConnectionPoint> (component);
        controllerPoint = queryAs<Vst::IConnectionPoint> (controller);
        processor = queryAs<Vst::IAudioProcessor> (component);
        if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
        {
            error = "the component or the controller lacks IConnectionPoint or IAudioProcessor";
            return;
        }
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (processor->setupProcessing (setup) != kResultOk)
            error = "setupProcessing fails";
        else if (component->setActive (true) != kResultOk)
            error = "setActive (true) fails";
    }

    ~ReplayInstance()
    {
        if (processor != nullptr)
        {
            if (processing)
                processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    void startProcessing()
    {
        processor->setProcessing (true);
        processing = true;
    }

    Vst::ParamID parameterTitled (const std::string& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && toAscii (info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter titled " << title;
        return Vst::kNoParamId;
    }

    /** The parameter a host's preset menu drives; no id and no steps when there is none. */
    struct ProgramParameter
    {
        Vst::ParamID id = Vst::kNoParamId;
        int32 steps = 0;
    };

    ProgramParameter programParameter() const
    {
        ProgramParameter program;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                program = { info.id, info.stepCount };
        }
        return program;
    }

    /** What Ardour sends for the program called `name`: it numbers the programs 0 to steps and sends program / steps. */
    double programValue (const std::string& name) const
    {
        const auto program = programParameter();
        for (int32 p = 0; program.steps > 0 && p <= program.steps; ++p)
        {
            Vst::String128 text {};
            const double value = (double) p / (double) program.steps;
            if (controller->getParamStringByValue (program.id, value, text) == kResultOk
                && toAscii (text).find (name) != std::string::npos)
                return value;
        }
        ADD_FAILURE() << "no program named " << name;
        return -1.0;
    }

    /** Moves the oversampling between its ends, which changes the latency; the report is left to the plug-in. */
    void flipOversampling()
    {
        const auto id = parameterTitled ("OverSampleFactor");
        controller->setParamNormalized (id, controller->getParamNormalized (id) < 0.5 ? 1.0 : 0.0);
    }

    Handler handler; // outlives the controller it is installed in
    std::string error;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    ReplayInstance (const ReplayInstance&) = delete;
    ReplayInstance& operator= (const ReplayInstance&) = delete;

private:
    bool processing = false;
};

/** A host runs under a window manager, which makes the atoms the plug-in's windowing looks up and does not make. */
void internWindowManagerAtoms (Display* display)
{
    for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                              "_MOTIF_WM_HINTS" })
        XInternAtom (display, atom, False);
}

TEST (Vst3HostReplayEditorOpen, hostPresetPicksAndStateLoadsReportLatencyAfterTheHostsCallReturns)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display: the editor needs one (run under xvfb-run)";
    internWindowManagerAtoms (display);
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 700, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    static ReplayHost host ("Ardour");
    ReplayFrame frame;

    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    ReplayInstance<StrictComponentHandler> instance (module, host);
    ASSERT_TRUE (instance.error.empty()) << instance.error;
    auto& handler = instance.handler;
    auto* component = instance.component;
    auto* controller = instance.controller;
    auto* processor = instance.processor;

    const auto program = instance.programParameter();
    ASSERT_NE (program.id, Vst::kNoParamId);
    ASSERT_GT (program.steps, 0);
    const auto programId = program.id;
    instance.startProcessing();

    // The editor opens in the host's window: from here on the test's thread is the plug-in's message thread.
    IPlugView* view = controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->setFrame (&frame), kResultOk);
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.pumpFor (300);
    handler.restarts.clear();

    // Each step changes the latency; the host must hear of it, but only once its own call has returned.
    struct Step { const char* what; std::function<tresult()> call; };
    const double punchyKit = instance.programValue ("Punchy Kit");
    const double syncedWahDrive = instance.programValue ("Synced Wah Drive");
    MemoryStream punchyState;
    const Step steps[] = {
        { "preset pick \"Punchy Kit\" (setParamNormalized)",
          [&] { return handler.hostCall (programPick, [&] { return controller->setParamNormalized (programId, punchyKit); }); } },
        { "state save at \"Punchy Kit\", then preset pick \"Synced Wah Drive\" (setParamNormalized)",
          [&] {
              EXPECT_EQ (component->getState (&punchyState), kResultOk);
              return handler.hostCall (programPick, [&] { return controller->setParamNormalized (programId, syncedWahDrive); });
          } },
        { "session state load (setState, then setComponentState)",
          [&] {
              punchyState.seek (0, IBStream::kIBSeekSet, nullptr);
              const auto result = handler.hostCall ("setState", [&] { return component->setState (&punchyState); });
              punchyState.seek (0, IBStream::kIBSeekSet, nullptr);
              handler.hostCall ("setComponentState", [&] { return controller->setComponentState (&punchyState); });
              return result;
          } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto before = processor->getLatencySamples();
        handler.restarts.clear();
        EXPECT_EQ (step.call(), kResultOk);
        EXPECT_TRUE (frame.pumpUntil ([&] { return handler.sawLatencyChange(); }))
            << "the host never heard of the new latency";
        EXPECT_NE (processor->getLatencySamples(), before) << "the step does not change the latency";
    }

    EXPECT_EQ (view->removed(), kResultOk);
    view->release();
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

/** The component handler of one instance, as the views' test needs it: it only counts latency reports, which
    come from whichever thread runs the plug-in's message loop (the host's, or the plug-in's own). */
class LatencyReportCounter final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kLatencyChanged) != 0)
        {
            reportedOn = std::this_thread::get_id();
            ++reports;
        }
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IComponentHandler> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::atomic<std::thread::id> reportedOn {};
    std::atomic<int> reports { 0 };
};

/** What the host does with the first of two views. */
enum class FirstViewGoes { removedButKept, removedAndReleased, removedWithItsInstance };

struct RunLoopCase
{
    const char* name;
    FirstViewGoes firstViewGoes;
    bool loopPerView; // else one loop for all views, as Ardour's GUI thread has
};

class Vst3HostReplayRunLoops : public ::testing::TestWithParam<RunLoopCase>
{
};

/*  A host removes one of two instances' editors: the other instance's message loop must keep running on the
    host's loop that remains, descriptors registered afterwards included. Once the last view is gone, the
    plug-in's own message thread takes over at once, even while the host keeps the view. */
TEST_P (Vst3HostReplayRunLoops, removingOneViewLeavesTheOthersMessageLoopRunning)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display: the editors need one (run under xvfb-run)";
    internWindowManagerAtoms (display);

    // The second editor is the one looked at. Tests run side by side on one display, and a window of another
    // client lying over it would keep its paints off the screen and show its own pixels to XGetImage: it draws
    // off screen instead, where only its own pixels are read.
    int compositeEvents = 0, compositeErrors = 0;
    ASSERT_TRUE (XCompositeQueryExtension (display, &compositeEvents, &compositeErrors))
        << "the display has no Composite extension: the editor's own pixels cannot be read";
    Window parents[2] {};
    for (auto& parent : parents)
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 700, 0, 0, 0);
    XCompositeRedirectWindow (display, parents[1], CompositeRedirectAutomatic);
    for (auto& parent : parents)
        XMapWindow (display, parent);
    XFlush (display);

    const Watchdog watchdog ("the run loop test", std::chrono::seconds (60));
    static ReplayHost host;
    // The plug-in serves its descriptors on the lowest-addressed of the loops it knows, frames[0] here: with a
    // loop per view, removing the first view moves them to the second view's loop.
    ReplayFrame frames[2];
    auto& frame = GetParam().loopPerView ? frames[1] : frames[0]; // the loop of the view that stays

    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    using Instance = ReplayInstance<LatencyReportCounter>;
    auto first = std::make_unique<Instance> (module, host);
    Instance second (module, host);
    ASSERT_TRUE (first->error.empty()) << "first instance: " << first->error;
    ASSERT_TRUE (second.error.empty()) << "second instance: " << second.error;

    IPlugView* views[2] = { first->controller->createView (Vst::ViewType::kEditor),
                            second.controller->createView (Vst::ViewType::kEditor) };
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (views[i], nullptr);
        ASSERT_EQ (views[i]->setFrame (GetParam().loopPerView ? &frames[i] : &frames[0]), kResultOk);
        ASSERT_EQ (views[i]->attached (reinterpret_cast<void*> (parents[i]), kPlatformTypeX11EmbedWindowID), kResultOk);
    }
    frames[0].pumpFor (300);

    // While a view is attached the test's thread is the host's GUI thread and pumps its loop, which serves the
    // plug-in's message loop; with no view left, the plug-in's own thread serves it and the test only waits.
    enum class ServedBy { hostsLoop, pluginsOwnThread };
    auto serve = [&frame] (ServedBy servedBy, int ms)
    {
        if (servedBy == ServedBy::hostsLoop)
            frame.pumpFor (ms);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    };

    // A change on the thread that pumps is reported through the message queue; one from another of the host's
    // threads wakes the message loop through a descriptor of the plug-in's. Empty when the report came as due.
    enum class ChangedOn { thisThread, anotherThread };
    auto latencyFollows = [&] (Instance& instance, ChangedOn changedOn, ServedBy servedBy) -> std::string
    {
        const auto before = instance.handler.reports.load();
        const auto latency = instance.processor->getLatencySamples();
        if (changedOn == ChangedOn::anotherThread)
            std::thread ([&instance] { instance.flipOversampling(); }).join();
        else
            instance.flipOversampling();

        for (int waited = 0; waited < 5000 && instance.handler.reports.load() == before; waited += 20)
            serve (servedBy, 20);

        if (instance.handler.reports.load() == before)
            return "no latency report within 5 s";
        if (instance.processor->getLatencySamples() == latency)
            return "the latency did not change";
        if ((instance.handler.reportedOn.load() == std::this_thread::get_id()) != (servedBy == ServedBy::hostsLoop))
            return servedBy == ServedBy::hostsLoop ? "reported on a thread other than the host's GUI thread"
                                                   : "reported on the host's GUI thread, which no longer runs a loop";
        return {};
    };

    views[0]->removed();
    XDestroyWindow (display, parents[0]);
    XFlush (display);
    switch (GetParam().firstViewGoes)
    {
        case FirstViewGoes::removedButKept:
            break;
        case FirstViewGoes::removedAndReleased:
            views[0]->release();
            views[0] = nullptr;
            break;
        case FirstViewGoes::removedWithItsInstance: // its descriptors go: the rest are registered with the loop anew
            views[0]->release();
            views[0] = nullptr;
            first.reset();
            break;
    }

    EXPECT_EQ (latencyFollows (second, ChangedOn::thisThread, ServedBy::hostsLoop), "") << "change on the GUI thread";
    EXPECT_EQ (latencyFollows (second, ChangedOn::anotherThread, ServedBy::hostsLoop), "") << "change on another thread";

    // An instance made now brings a descriptor of its own, which the host's loop has to serve.
    Instance third (module, host);
    ASSERT_TRUE (third.error.empty()) << "third instance: " << third.error;
    EXPECT_EQ (latencyFollows (third, ChangedOn::anotherThread, ServedBy::hostsLoop), "") << "instance made after the removal";

    // The remaining editor still follows its parameters: its timers and repaints run.
    Window root = 0, editorParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    ASSERT_TRUE (XQueryTree (display, parents[1], &root, &editorParent, &children, &numChildren) != 0);
    ASSERT_GT (numChildren, 0u) << "the editor has no window";
    const Window editorWindow = children[0];
    XFree (children);
    auto snapshot = [&]
    {
        std::vector<char> pixels;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, editorWindow, &attributes);
        if (XImage* image = XGetImage (display, editorWindow, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                       AllPlanes, ZPixmap))
        {
            pixels.assign (image->data, image->data + image->bytes_per_line * image->height);
            XDestroyImage (image);
        }
        return pixels;
    };
    auto shown = snapshot();
    for (int look = 0; look < 25; ++look)
    {
        frame.pumpFor (200);
        if (std::exchange (shown, snapshot()) == shown)
            break;
    }
    const auto outGain = second.parameterTitled ("Out Gain");
    second.controller->setParamNormalized (outGain, second.controller->getParamNormalized (outGain) < 0.5 ? 1.0 : 0.0);
    EXPECT_TRUE (frame.pumpUntil ([&] { return snapshot() != shown; })) << "the remaining editor does not repaint";

    // The last view goes while the host keeps it: nothing pumps the host's loop any more, but a loop may still
    // deliver the descriptors it had collected before, and that must not take the message loop back.
    const auto collected = frame.registered();
    views[1]->removed();
    for (const auto& h : collected)
        h.handler->onFDIsSet (h.fd);
    EXPECT_EQ (latencyFollows (second, ChangedOn::thisThread, ServedBy::pluginsOwnThread), "") << "no view left";
    EXPECT_EQ (latencyFollows (third, ChangedOn::anotherThread, ServedBy::pluginsOwnThread), "") << "no view left";

    for (auto* view : views)
        if (view != nullptr)
            view->release();
    XDestroyWindow (display, parents[1]);
    XCloseDisplay (display);
}

INSTANTIATE_TEST_SUITE_P (FirstViewRemoved, Vst3HostReplayRunLoops,
                          ::testing::Values (RunLoopCase { "keptOnASharedLoop", FirstViewGoes::removedButKept, false },
                                             RunLoopCase { "releasedOnASharedLoop", FirstViewGoes::removedAndReleased, false },
                                             RunLoopCase { "withItsInstanceOnASharedLoop", FirstViewGoes::removedWithItsInstance, false },
                                             RunLoopCase { "releasedOnItsOwnLoop", FirstViewGoes::removedAndReleased, true },
                                             RunLoopCase { "withItsInstanceOnItsOwnLoop", FirstViewGoes::removedWithItsInstance, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
/** One parameter's points in a block, either way across process(). */
class ParamValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Vst::ParamID idIn) : id (idIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IParamValueQueue> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::pair<int32, Vst::ParamValue>> points;

private:
    Vst::ParamID id;
};

/** The parameter changes of one block. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        index = getParameterCount();
        queues.push_back (std::make_unique<ParamValueQueue> (id));
        return queues.back().get();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IParameterChanges> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

/** A component handler that keeps every performEdit and the thread it came from. A JUCE host takes an edit
    from a thread not its own into a queue that its timer applies later, after whatever the host did meanwhile. */
class RecordingComponentHandler final : public Vst::IComponentHandler
{
public:
    struct Edit { Vst::ParamID id; Vst::ParamValue value; bool fromHostThread; };

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return noteGesture(); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return noteGesture(); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // A host reads the latency when told it changed; a load may move it in steps, each told apart.
        if ((flags & Vst::kLatencyChanged) != 0)
        {
            if (auto* p = processor.load())
                latencyRead = (int) p->getLatencySamples();
            ++latencyRestarts;
        }
        if ((flags & Vst::kParamValuesChanged) != 0 && std::this_thread::get_id() == hostThread)
            ++valueRestartsOnHostThread;
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        edits.push_back ({ id, value, std::this_thread::get_id() == hostThread });
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IComponentHandler> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Edit> takeEdits()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (edits, {});
    }

    std::atomic<int> latencyRestarts { 0 }, latencyRead { -1 };
    std::atomic<int> valueRestartsOnHostThread { 0 };
    std::atomic<int> gesturesOffHostThread { 0 };
    std::atomic<Vst::IAudioProcessor*> processor { nullptr };

private:
    tresult noteGesture()
    {
        if (std::this_thread::get_id() != hostThread)
            ++gesturesOffHostThread;
        return kResultOk;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<Edit> edits;
};

/** The number stored under `key` in a state the component wrote (its text leads the block). */
double stateNumber (const MemoryStream& state, const std::string& key)
{
    const std::string text (state.data.begin(), state.data.end());
    const auto at = text.find ("\"" + key + "\": ");
    return at == std::string::npos ? std::nan ("") : std::atof (text.c_str() + at + key.size() + 4);
}

TEST (Vst3HostReplayStateCheck, aProgramFlushedJustBeforeARestoreNeverOutlivesTheRestore)
{
    // pluginval's state check on the host's own thread, without an editor: a program is written, the host's
    // setState flushes it to the controller first, then restores the saved state. The plug-in's message
    // thread runs on its own and may get in between the two calls (on one CPU it often does).
    static ReplayHost host;

    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    ReplayInstance<RecordingComponentHandler> instance (module, host);
    ASSERT_TRUE (instance.error.empty()) << instance.error;
    auto& handler = instance.handler;
    auto* component = instance.component;
    auto* controller = instance.controller;
    auto* processor = instance.processor;

    const auto program = instance.programParameter();
    const auto programId = program.id;
    const auto outGainId = instance.parameterTitled ("Out Gain");
    ASSERT_NE (programId, Vst::kNoParamId);
    ASSERT_NE (outGainId, Vst::kNoParamId);
    ASSERT_GT (program.steps, 0);

    const double tremoloFuzz = instance.programValue ("Tremolo Fuzz");
    ASSERT_GE (tremoloFuzz, 0.0) << "no program named Tremolo Fuzz";
    instance.startProcessing();

    InstanceBuses buses (*component);
    auto& mainIn = buses.mainIn;
    auto& mainOut = buses.mainOut;
    auto& inputs = buses.inputs;

    // Every value the plug-in reports for Out Gain from its blocks.
    std::vector<Vst::ParamValue> outGainReports;
    auto processBlocks = [&] (int count)
    {
        for (int block = 0; block < count; ++block)
        {
            ParameterChanges in, out;
            auto data = blockData (inputs, mainOut.buffers);
            data.inputParameterChanges = &in;
            data.outputParameterChanges = &out;
            mainIn.fill (0.0f);
            ASSERT_EQ (processor->process (data), kResultOk);
            for (const auto& queue : out.queues)
                if (queue->getParameterId() == outGainId)
                    for (const auto& point : queue->points)
                        outGainReports.push_back (point.second);
        }
    };

    processBlocks (4);
    MemoryStream session;
    ASSERT_EQ (component->getState (&session), kResultOk);
    const double sessionOutGain = stateNumber (session, "Out Gain");
    const double sessionOutGainNormalised = controller->getParamNormalized (outGainId);
    ASSERT_NE (sessionOutGain, -8.0) << "the session must differ from Tremolo Fuzz's Out Gain";

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        handler.takeEdits();
        outGainReports.clear();

        ASSERT_EQ (controller->setParamNormalized (programId, tremoloFuzz), kResultOk);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        session.seek (0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ (component->setState (&session), kResultOk);
        session.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&session); // JUCE answers kNotImplemented from the SDK base, having synced

        processBlocks (8);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        processBlocks (8);

        for (const auto& edit : handler.takeEdits())
            EXPECT_TRUE (edit.fromHostThread) << "performEdit of parameter " << edit.id << " (" << edit.value
                                              << ") from a thread not the host's: it lands after the restore";
        for (const auto value : outGainReports)
            EXPECT_NEAR (value, sessionOutGainNormalised, 1.0e-6) << "a block reports an Out Gain the restore replaced";

        MemoryStream after;
        ASSERT_EQ (component->getState (&after), kResultOk);
        EXPECT_EQ (stateNumber (after, "Out Gain"), sessionOutGain);
        EXPECT_NEAR (controller->getParamNormalized (outGainId), sessionOutGainNormalised, 1.0e-6);

        // Back to a program other than the one picked, so the next round's pick is a change again.
        session.seek (0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ (controller->setParamNormalized (programId, 0.0), kResultOk);
    }
}
} // namespace

// Without an editor, a Linux host gives the plug-in no run loop: the plug-in's message thread is its own, one the
// host does not know. Presets picked through the program parameter, as Ardour's preset menu and Lua do it, move the
// latency up (Crushed Room, 107 samples) and down (Round Warmth, 0) while the host's audio thread processes; then
// tempo changes make the plug-in's message thread show a synced LFO rate. The host hears of every latency change,
// and of parameter values only on its own threads: a pick's from inside its call on the thread it calls the
// controller from, the plug-in's own changes as output parameter changes of process().
TEST (Vst3HostReplayNoEditor, presetPicksThatMoveTheLatencyReachTheHostOnlyOnItsOwnThreads)
{
    static ReplayHost host;
    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    ReplayInstance<RecordingComponentHandler> instance (module, host);
    ASSERT_TRUE (instance.error.empty()) << instance.error;
    const auto program = instance.programParameter();
    ASSERT_NE (program.id, Vst::kNoParamId);
    instance.startProcessing();

    // Ardour's buffers: every bus at the width it read at load.
    int channels[2][2] {};
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (int32 bus = 0; bus < instance.component->getBusCount (Vst::kAudio, direction) && bus < 2; ++bus)
        {
            Vst::BusInfo info {};
            ASSERT_EQ (instance.component->getBusInfo (Vst::kAudio, direction, bus, info), kResultOk);
            channels[direction][bus] = info.channelCount;
        }
    }
    HostBus mainIn (channels[Vst::kInput][0]);
    HostBus sideChainIn (channels[Vst::kInput][1]);
    HostBus mainOut (channels[Vst::kOutput][0]);
    Vst::AudioBusBuffers inputs[] = { mainIn.buffers, sideChainIn.buffers };
    mainIn.fill (0.1f);

    // The host's audio thread processes without pause and hands in the picks as changes of the program parameter.
    std::mutex pendingLock;
    std::vector<std::pair<Vst::ParamID, double>> pending; // what the host hands in with the next block
    const auto handIn = [&] (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        pending.emplace_back (id, value);
    };
    std::atomic<double> tempo { 120.0 };
    std::atomic<int> lfoRateChanges { 0 };
    const auto lfoRateId = instance.parameterTitled ("LFO1 Freq");
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        auto data = blockData (inputs, mainOut.buffers);
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kPlaying;
        context.sampleRate = sampleRate;
        data.processContext = &context;
        while (! stop.load())
        {
            context.tempo = tempo.load();
            ParameterChanges in, out;
            {
                const std::lock_guard<std::mutex> guard (pendingLock);
                for (const auto& [id, value] : std::exchange (pending, {}))
                {
                    int32 index = 0, point = 0;
                    in.addParameterData (id, index)->addPoint (0, value, point);
                }
            }
            data.inputParameterChanges = &in;
            data.outputParameterChanges = &out;
            instance.processor->process (data);
            for (const auto& queue : out.queues)
                lfoRateChanges += queue->getParameterId() == lfoRateId ? 1 : 0;
            context.projectTimeSamples += blockSize;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    auto& handler = instance.handler;
    handler.processor = instance.processor;
    const double crushedRoom = instance.programValue ("Crushed Room");
    const double roundWarmth = instance.programValue ("Round Warmth");
    for (int pick = 0; pick < 6; ++pick)
    {
        const bool up = pick % 2 == 0;
        SCOPED_TRACE (up ? "pick \"Crushed Room\"" : "pick \"Round Warmth\"");
        const int restartsBefore = handler.latencyRestarts.load();
        const int valueRestartsBefore = handler.valueRestartsOnHostThread.load();
        const double value = up ? crushedRoom : roundWarmth;
        instance.controller->setParamNormalized (program.id, value);
        EXPECT_GT (handler.valueRestartsOnHostThread.load(), valueRestartsBefore)
            << "the host's call returned before it was told to read the preset's values";
        handIn (program.id, value);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while ((handler.latencyRestarts.load() == restartsBefore || (handler.latencyRead.load() > 0) != up)
               && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_GT (handler.latencyRestarts.load(), restartsBefore) << "the host never heard of the new latency";
        EXPECT_EQ (handler.latencyRead.load() > 0, up) << "the latency the host read when told of it";
        EXPECT_EQ (instance.processor->getLatencySamples() > 0, up);
    }

    // A synced LFO: the message thread writes LFO1 Freq for each new tempo.
    const auto fractionId = instance.parameterTitled ("LFO1 Frac");
    instance.controller->setParamNormalized (fractionId, 0.08); // one beat
    handIn (fractionId, 0.08);
    for (const double bpm : { 90.0, 140.0, 97.0 })
    {
        SCOPED_TRACE ("tempo " + std::to_string (bpm));
        const int changesBefore = lfoRateChanges.load();
        tempo = bpm;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (lfoRateChanges.load() == changesBefore && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_GT (lfoRateChanges.load(), changesBefore) << "the synced rate never reached process()";
    }

    stop = true;
    audio.join();
    handler.processor = nullptr;
    int editsOffHostThread = 0;
    for (const auto& edit : handler.takeEdits())
        editsOffHostThread += edit.fromHostThread ? 0 : 1;
    EXPECT_EQ (editsOffHostThread, 0) << "performEdit from a thread the host does not know";
    EXPECT_EQ (handler.gesturesOffHostThread.load(), 0) << "beginEdit or endEdit from a thread the host does not know";
}

// The wrapper drops its last reference to the processor holding the MessageManagerLock, so the plug-in's message
// thread (its own here, as in a plug-in scan) stays parked until the processor has gone: anything the teardown
// posted and waited for could only time out, which the plug-in logs.
TEST (Vst3HostReplayTeardown, releasingAnInstanceNeverWaitsForTheMessageThread)
{
    static ReplayHost host;
    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("instance " + std::to_string (round));
        auto instance = std::make_unique<ReplayInstance<RecordingComponentHandler>> (module, host);
        ASSERT_TRUE (instance->error.empty()) << instance->error;
        instance->startProcessing();

        InstanceBuses buses (*instance->component);
        auto& mainIn = buses.mainIn;
        auto& mainOut = buses.mainOut;
        auto& inputs = buses.inputs;
        auto data = blockData (inputs, mainOut.buffers);
        mainIn.fill (0.1f);

        // Work for the message thread (a latency change, the value-tree state's copies), then blocks while it runs.
        instance->flipOversampling();
        for (int block = 0; block < 8; ++block)
        {
            ASSERT_EQ (instance->processor->process (data), kResultOk);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        CapturedStream log (STDERR_FILENO, stderr);
        instance.reset();
        const auto text = log.text();
        EXPECT_EQ (text.find ("did not answer"), std::string::npos) << text;
    }
}

namespace
{
/** The host's copy: every parameter's value as the controller answers it, by id. */
std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> readAllValues (Vst::IEditController& controller)
{
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> values;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
            values.emplace_back (info.id, controller.getParamNormalized (info.id));
    }
    return values;
}

/** The component handler of a host that keeps its own copy of every value and reads them all again on
    kParamValuesChanged, as Qtractor and Ardour do (Qtractor ignores the output parameter changes of process()). It
    keeps every values restart, with the thread it came on and the host's call it came inside, and every edit, the
    same way. Calls from the plug-in on the host's thread while one of the host's own calls runs fail the test, the
    values restart of a preset pick excepted, and so does any edit of the program parameter: the host made that
    change, it must not hear of it back. Acting as Ardour, any restart from inside one of its calls fails the test
    (Ardour waits there for good), and a pick's values may come as performEdit from inside the pick instead. */
class ValueCopyHandler final : public MarkingComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return noteEdit ("beginEdit", id, 0.0); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override { return noteEdit ("performEdit", id, value); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return noteEdit ("endEdit", id, 0.0); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const char* call = std::this_thread::get_id() == hostThread ? callUnderWay() : nullptr;
        if (call != nullptr && ! restartBelongsInside (call, flags, actsAsArdour.load()))
            ADD_FAILURE() << "restartComponent (0x" << std::hex << flags << ") from inside the host's " << call;
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            Reading reading { {}, std::this_thread::get_id(), call };
            if (auto* controller = readsOnTheSpot.load())
                reading.values = readAllValues (*controller);
            const std::lock_guard<std::mutex> lock (readingsLock);
            readings.push_back (std::move (reading));
            readingArrived.notify_all();
        }
        return kResultOk;
    }

    using Values = std::vector<std::pair<Vst::ParamID, Vst::ParamValue>>;

    /** One values restart: the copy read then (empty unless reading on the spot), where and inside what it came. */
    struct Reading
    {
        Values values;
        std::thread::id thread;
        const char* insideCall; // the host's call under way on the host's thread, or null
    };

    /** One beginEdit, performEdit or endEdit: the value (performEdit's), what the controller answered for the
        parameter just then (when reading on the spot), where and inside what it came. */
    struct Edit
    {
        std::string what;
        Vst::ParamID id;
        Vst::ParamValue value;
        std::optional<Vst::ParamValue> controllerAnswered;
        std::thread::id thread;
        const char* insideCall;
    };

    size_t readingCount()
    {
        const std::lock_guard<std::mutex> lock (readingsLock);
        return readings.size();
    }

    std::vector<Reading> readingsSince (size_t from) { return since (readings, from); }

    size_t editCount()
    {
        const std::lock_guard<std::mutex> lock (readingsLock);
        return edits.size();
    }

    std::vector<Edit> editsSince (size_t from) { return since (edits, from); }

    template <typename Entry>
    std::vector<Entry> since (const std::vector<Entry>& entries, size_t from)
    {
        const std::lock_guard<std::mutex> lock (readingsLock);
        return { entries.begin() + (std::ptrdiff_t) std::min (from, entries.size()), entries.end() };
    }

    /** The first copy read from the `from`th on that `wanted` takes, waiting up to 5 s for it; failing that the
        last one read, or none. */
    std::optional<Values> waitForReading (size_t from, const std::function<bool (const Values&)>& wanted)
    {
        std::unique_lock<std::mutex> lock (readingsLock);
        size_t looked = from;
        const auto found = [&]
        {
            for (; looked < readings.size(); ++looked)
                if (wanted (readings[looked].values))
                    return true;
            return false;
        };
        if (readingArrived.wait_for (lock, std::chrono::seconds (5), found))
            return readings[looked].values;
        return readings.size() > from ? std::optional<Values> (readings.back().values) : std::nullopt;
    }

    std::atomic<Vst::ParamID> programId { Vst::kNoParamId };

    /** Set, the host is Ardour: no restart from inside its calls, a pick's values as edits from inside the pick. */
    std::atomic<bool> actsAsArdour { false };

    /** Set, the copy is read again from inside restartComponent, on whatever thread it comes: Qtractor's way. */
    std::atomic<Vst::IEditController*> readsOnTheSpot { nullptr };

    const std::thread::id hostThread = std::this_thread::get_id();

private:
    tresult noteEdit (const char* what, Vst::ParamID id, Vst::ParamValue value)
    {
        const char* call = std::this_thread::get_id() == hostThread ? callUnderWay() : nullptr;
        const bool aPicksValue = actsAsArdour.load() && call != nullptr && std::strcmp (call, programPick) == 0
                                 && std::strcmp (what, "performEdit") == 0;
        if (call != nullptr && ! aPicksValue)
            ADD_FAILURE() << what << " from inside the host's " << call;
        if (id == programId.load())
            ADD_FAILURE() << what << " of the program parameter: the host's own program change reported back";
        Edit edit { what, id, value, std::nullopt, std::this_thread::get_id(), call };
        if (auto* controller = readsOnTheSpot.load())
            edit.controllerAnswered = controller->getParamNormalized (id);
        const std::lock_guard<std::mutex> lock (readingsLock);
        edits.push_back (std::move (edit));
        return kResultOk;
    }

    std::mutex readingsLock;
    std::condition_variable readingArrived;
    std::vector<Reading> readings;
    std::vector<Edit> edits;
};

/** The text of a state the component wrote, up to the framework's own data behind it. */
std::string stateText (const MemoryStream& state)
{
    const std::string text (state.data.begin(), state.data.end());
    return text.substr (0, text.find ('\0'));
}

std::string titleOf (Vst::IEditController& controller, Vst::ParamID id)
{
    Vst::ParameterInfo info {};
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
        if (controller.getParameterInfo (i, info) == kResultOk && info.id == id)
            return toAscii (info.title);
    return "parameter " + std::to_string (id);
}

/** Runs what it is given when it goes, however the test ends. */
template <typename Function>
class AtExit
{
public:
    explicit AtExit (Function functionIn) : function (std::move (functionIn)) {}
    ~AtExit() { function(); }

    AtExit (const AtExit&) = delete;
    AtExit& operator= (const AtExit&) = delete;

private:
    Function function;
};

struct ProgramPickCase
{
    const char* name;
    bool editorOpen;
    bool pickedOnAnotherThread; // else on the host's own thread, the one it installed its component handler on
    bool inArdour;              // the host names itself "Ardour" and waits for good on a restart inside its calls
};

class Vst3HostReplayProgramChange : public ::testing::TestWithParam<ProgramPickCase>
{
};

// A host picks a program through the program parameter; the plug-in loads the preset in that call. Picked on the
// host's own thread, the host is told from inside that call, there, after the plug-in's copies hold the preset:
// to read every value again, as the SDK's own program-changing examples do, or in Ardour, which waits for good on
// a restart from there, with one performEdit for each value the preset changed and none other. Nothing more of the
// pick reaches it afterwards: no values restart, no edit, no output parameter change of process() (Ardour takes
// any of these for a change the plug-in made, marks the preset it has just loaded as modified, and may save old
// values). Picked on another thread, the host is told after the call has returned, from the plug-in's own message
// thread. Either way the controller answers the preset's values once the call returns, and a session the host
// saves (the state, beside its own copy of the values) reopens as that preset, name and all, once the host sets
// its copy again. With the editor closed the plug-in's message thread is its own; with it open, the host's.
TEST_P (Vst3HostReplayProgramChange, theHostReadsTheNewProgramsValuesAndReopensItWhole)
{
    const auto& c = GetParam();
    Display* display = nullptr;
    Window parent = 0;
    if (c.editorOpen)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display: the editor needs one (run under xvfb-run)";
        internWindowManagerAtoms (display);
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 700, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);
    }
    const AtExit closeDisplay ([&]
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    });

    const Watchdog watchdog ("the host's program change and reopening", std::chrono::seconds (60));
    static ReplayHost replayHost, ardour ("Ardour");
    auto& host = c.inArdour ? ardour : replayHost;
    ReplayFrame frame;
    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    ReplayInstance<ValueCopyHandler> instance (module, host);
    ASSERT_TRUE (instance.error.empty()) << instance.error;
    auto& handler = instance.handler;
    auto* controller = instance.controller;
    const auto program = instance.programParameter();
    ASSERT_NE (program.id, Vst::kNoParamId);
    handler.programId = program.id;
    handler.actsAsArdour = c.inArdour;
    instance.startProcessing();

    // A view left attached to this test's loop would keep the plug-in's message loop on a loop that nothing pumps,
    // for the tests after this one: it goes before the instance, however the test ends, and the host's window and
    // display with it, while the plug-in is still loaded.
    IPlugView* view = nullptr;
    const AtExit removeView ([&]
    {
        if (view != nullptr)
        {
            EXPECT_EQ (view->removed(), kResultOk);
            view->release();
        }
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
            display = nullptr;
        }
    });
    if (c.editorOpen)
    {
        view = controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (&frame), kResultOk);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    }
    // The host's thread meanwhile: it pumps its loop when the editor is open, else the plug-in's thread serves.
    const auto serveFor = [&] (int ms)
    {
        if (c.editorOpen)
            frame.pumpFor (ms);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    };
    serveFor (300); // whatever the start-up posted has been delivered

    // One block on the host's thread, as its audio thread would run it next: the parameter changes it reports.
    InstanceBuses buses (*instance.component);
    auto& mainIn = buses.mainIn;
    auto& mainOut = buses.mainOut;
    auto& inputs = buses.inputs;
    const auto reportedByABlock = [&]
    {
        ParameterChanges in, out;
        auto data = blockData (inputs, mainOut.buffers);
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &out;
        EXPECT_EQ (instance.processor->process (data), kResultOk);
        std::vector<std::string> reported;
        for (const auto& queue : out.queues)
            reported.push_back (titleOf (*controller, queue->getParameterId()));
        return reported;
    };
    EXPECT_EQ (reportedByABlock(), std::vector<std::string> {}) << "the block before the pick";

    const auto before = readAllValues (*controller);
    const double silkyPresence = instance.programValue ("Silky Presence");
    handler.readsOnTheSpot = controller;
    const auto readingsBefore = handler.readingCount();
    const auto editsBefore = handler.editCount();
    std::thread::id pickingThread = std::this_thread::get_id();
    ASSERT_EQ (handler.hostCall (programPick,
                                 [&]
                                 {
                                     if (! c.pickedOnAnotherThread)
                                         return controller->setParamNormalized (program.id, silkyPresence);
                                     tresult result = kResultFalse;
                                     std::thread picker ([&] { result = controller->setParamNormalized (program.id, silkyPresence); });
                                     pickingThread = picker.get_id();
                                     picker.join();
                                     return result;
                                 }),
               kResultOk);
    const auto controllerAnswers = readAllValues (*controller);
    const auto duringTheCall = handler.readingsSince (readingsBefore);

    std::optional<ValueCopyHandler::Values> hostCopy;
    if (c.pickedOnAnotherThread)
    {
        for (const auto& reading : duringTheCall)
            EXPECT_NE (reading.thread, pickingThread) << "told from inside a pick made on a thread not the host's";
        hostCopy = handler.waitForReading (readingsBefore, [&] (const auto& copy) { return copy != before; });
        ASSERT_TRUE (hostCopy.has_value()) << "the host was never told to read the values again";
        for (const auto& reading : handler.readingsSince (readingsBefore))
            EXPECT_NE (reading.thread, handler.hostThread) << "told on the host's thread, from which nothing was picked";
    }
    else
    {
        const auto editsDuringTheCall = handler.editsSince (editsBefore);
        if (! c.inArdour)
        {
            ASSERT_EQ (duringTheCall.size(), 1u) << "the host's call returned without the host told once to read the values";
            EXPECT_EQ (duringTheCall[0].thread, handler.hostThread) << "told on a thread not the host's";
            EXPECT_TRUE (duringTheCall[0].insideCall != nullptr && std::strcmp (duringTheCall[0].insideCall, programPick) == 0)
                << "told outside the host's call";
            EXPECT_TRUE (editsDuringTheCall.empty()) << "the pick's values reported as edits";
            hostCopy = duringTheCall[0].values;
        }
        else
        {
            // Ardour's copy: the old values and the program it set, with each edit the pick reported taken in.
            EXPECT_TRUE (duringTheCall.empty()) << "a values restart in Ardour";
            hostCopy = before;
            for (auto& [id, value] : *hostCopy)
                if (id == program.id)
                    value = silkyPresence;
            std::vector<Vst::ParamID> edited;
            for (const auto& edit : editsDuringTheCall)
            {
                SCOPED_TRACE (edit.what + " of " + titleOf (*controller, edit.id));
                EXPECT_EQ (edit.what, "performEdit");
                EXPECT_EQ (edit.thread, handler.hostThread) << "told on a thread not the host's";
                EXPECT_TRUE (edit.insideCall != nullptr && std::strcmp (edit.insideCall, programPick) == 0)
                    << "told outside the host's call";
                ASSERT_TRUE (edit.controllerAnswered.has_value());
                EXPECT_EQ (*edit.controllerAnswered, edit.value) << "the controller answered another value when told";
                for (auto& [id, value] : *hostCopy)
                    if (id == edit.id)
                        value = edit.value;
                edited.push_back (edit.id);
            }
            std::vector<Vst::ParamID> changed;
            for (size_t i = 0; i < before.size() && i < controllerAnswers.size(); ++i)
                if (before[i].first != program.id && before[i].second != controllerAnswers[i].second)
                    changed.push_back (before[i].first);
            std::sort (edited.begin(), edited.end());
            std::sort (changed.begin(), changed.end());
            EXPECT_EQ (edited, changed) << "the edits are not one for each value the pick changed";
        }

        // Whatever the pick leaves behind has been delivered: the latency change's restart among it.
        serveFor (500);
        const auto later = handler.readingsSince (readingsBefore + duringTheCall.size());
        EXPECT_TRUE (later.empty()) << later.size() << " values restart(s) after the host's call had returned";
        const auto editsLater = handler.editsSince (editsBefore + editsDuringTheCall.size());
        EXPECT_TRUE (editsLater.empty()) << editsLater.size() << " edit(s) after the host's call had returned";
        EXPECT_EQ (reportedByABlock(), std::vector<std::string> {}) << "the pick's values reported by the next block";
    }
    handler.readsOnTheSpot = nullptr;
    EXPECT_EQ (controllerAnswers, *hostCopy) << "the controller answers other values than it told the host to read";

    MemoryStream session;
    ASSERT_EQ (instance.component->getState (&session), kResultOk);
    ASSERT_NE (stateText (session).find ("\"currentUserPreset\": \"/"), std::string::npos) << stateText (session);
    ASSERT_NE (stateText (session).find ("Silky Presence\""), std::string::npos) << "the program did not load";

    // Reopened: the state, then the host's own copy of the values set again, program included.
    ReplayInstance<ValueCopyHandler> reopened (module, host);
    ASSERT_TRUE (reopened.error.empty()) << reopened.error;
    session.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (reopened.component->setState (&session), kResultOk);
    session.seek (0, IBStream::kIBSeekSet, nullptr);
    reopened.controller->setComponentState (&session);
    const auto preset = readAllValues (*reopened.controller);
    ASSERT_EQ (preset.size(), hostCopy->size());

    int changedByTheProgram = 0;
    for (size_t i = 0; i < preset.size(); ++i)
    {
        const auto name = titleOf (*controller, preset[i].first);
        changedByTheProgram += std::abs (before[i].second - preset[i].second) > 1.0e-6 ? 1 : 0;
        EXPECT_NEAR ((*hostCopy)[i].second, preset[i].second, 1.0e-6) << name << " as the host read it when told to";
    }
    EXPECT_GE (changedByTheProgram, 5) << "the program changes too little to show anything";

    for (const auto& [id, value] : *hostCopy)
        reopened.controller->setParamNormalized (id, value);
    MemoryStream reopenedState;
    ASSERT_EQ (reopened.component->getState (&reopenedState), kResultOk);
    EXPECT_EQ (stateText (reopenedState), stateText (session)) << "the reopened session is not the program it saved";
}

INSTANTIATE_TEST_SUITE_P (Picks, Vst3HostReplayProgramChange,
                          ::testing::Values (ProgramPickCase { "editorClosed", false, false, false },
                                             ProgramPickCase { "editorOpen", true, false, false },
                                             ProgramPickCase { "editorClosedPickedOnAnotherThread", false, true, false },
                                             ProgramPickCase { "ardourEditorClosed", false, false, true },
                                             ProgramPickCase { "ardourEditorOpen", true, false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The events of one block, as the host hands them in. */
class EventList final : public Vst::IEventList
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IEventList> (this, iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Vst::Event> events;
};

/** A user preset folder of the test's own, through XDG_DATA_HOME, for the instances made while it lives; the
    variable is put back and the folder removed when it goes. */
class ReplayUserPresets
{
public:
    ReplayUserPresets()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "sorrelin-replay-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        base = pattern;
        if (const char* value = std::getenv ("XDG_DATA_HOME"))
            previous = value;
        setenv ("XDG_DATA_HOME", base.c_str(), 1);
        std::filesystem::create_directories (folder());
    }

    ~ReplayUserPresets()
    {
        if (previous.has_value())
            setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        if (! base.empty())
            std::filesystem::remove_all (base);
    }

    std::filesystem::path folder() const { return base / "Sorrelin" / "userPresets"; }

    /** A user preset named `name`, holding the factory preset at `factoryPath` inside the bundle's factory folder. */
    void addCopyOf (const std::string& factoryPath, const std::string& name) const
    {
        const auto factory = std::filesystem::path (SORRELIN_VST3_PATH) / "Contents" / "Resources" / "factory";
        std::error_code error;
        std::filesystem::copy_file (factory / factoryPath, folder() / (name + ".json"), error);
        EXPECT_FALSE (error) << factoryPath << ": " << error.message();
    }

    ReplayUserPresets (const ReplayUserPresets&) = delete;
    ReplayUserPresets& operator= (const ReplayUserPresets&) = delete;

private:
    std::filesystem::path base;
    std::optional<std::string> previous;
};

// A load the plug-in makes of its own accord: a MIDI program change in the host's event list, taken while no
// editor is open, so on the plug-in's own message thread, a thread the host does not know. The host hears of it
// only through kParamValuesChanged and, like Qtractor, reads its copy from the controller then and there: the
// copy must already be the new preset's, its program included, or the host saves a session that reopens with the
// preset's values under another program's name.
TEST (Vst3HostReplayOwnProgramChange, theHostReadsThePresetAMidiProgramChangeLoadedWhenToldTo)
{
    const Watchdog watchdog ("the plug-in's own program change", std::chrono::seconds (60));
    const ReplayUserPresets userPresets;
    userPresets.addCopyOf ("Mix Bus/Gentle Glue.json", "Desk A"); // user preset 0, the program an instance starts at
    userPresets.addCopyOf ("Drums/Punchy Kit.json", "Drum Bus");  // user preset 1

    static ReplayHost host;
    Module module (SORRELIN_VST3_PATH);
    ASSERT_TRUE (module.error.empty()) << module.error;
    ReplayInstance<ValueCopyHandler> instance (module, host);
    ASSERT_TRUE (instance.error.empty()) << instance.error;
    auto& handler = instance.handler;
    auto* controller = instance.controller;
    const auto program = instance.programParameter();
    ASSERT_NE (program.id, Vst::kNoParamId);
    handler.programId = program.id;
    const double drumBus = instance.programValue ("Drum Bus");
    ASSERT_GT (drumBus, 0.0) << "the program the MIDI program change picks must not be the one the instance starts at";

    // The session: program changes from the host's MIDI, on any channel, picking user presets by position.
    MemoryStream settings;
    const std::string text = R"({"version": 66049, "midi_receive_from_DAW": 1, "midi_progr_change_mode": 1, )"
                             R"("midi_progr_change_channel": -1})";
    settings.write (const_cast<char*> (text.data()), (int32) text.size(), nullptr);
    settings.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (handler.hostCall ("setState", [&] { return instance.component->setState (&settings); }), kResultOk);
    settings.seek (0, IBStream::kIBSeekSet, nullptr);
    handler.hostCall ("setComponentState", [&] { return controller->setComponentState (&settings); });
    instance.startProcessing();

    const auto before = readAllValues (*controller);
    const auto from = handler.readingCount();
    handler.readsOnTheSpot = controller;

    InstanceBuses buses (*instance.component);
    auto& mainIn = buses.mainIn;
    auto& mainOut = buses.mainOut;
    auto& inputs = buses.inputs;
    auto data = blockData (inputs, mainOut.buffers);
    ParameterChanges in, out;
    EventList events;
    Vst::Event programChange {};
    programChange.type = Vst::Event::kLegacyMIDICCOutEvent;
    programChange.midiCCOut.controlNumber = Vst::kCtrlProgramChange;
    programChange.midiCCOut.value = 1;
    events.addEvent (programChange);
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    data.inputEvents = &events;
    ASSERT_EQ (handler.hostCall ("process", [&] { return instance.processor->process (data); }), kResultOk);

    const auto hostCopy = handler.waitForReading (from, [&] (const auto& copy) { return copy != before; });
    handler.readsOnTheSpot = nullptr;
    ASSERT_TRUE (hostCopy.has_value()) << "the host was never told to read the values again";

    MemoryStream session;
    ASSERT_EQ (instance.component->getState (&session), kResultOk);
    ASSERT_NE (stateText (session).find ("\"currentUserPreset\": \"Drum Bus\""), std::string::npos)
        << "the MIDI program change did not load the preset: " << stateText (session);

    // What the host should hold: the controller of an instance that opens the saved state.
    ReplayInstance<ValueCopyHandler> reopened (module, host);
    ASSERT_TRUE (reopened.error.empty()) << reopened.error;
    session.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (reopened.component->setState (&session), kResultOk);
    session.seek (0, IBStream::kIBSeekSet, nullptr);
    reopened.controller->setComponentState (&session);
    const auto preset = readAllValues (*reopened.controller);
    ASSERT_EQ (preset.size(), hostCopy->size());
    ASSERT_EQ (before.size(), hostCopy->size());

    int changedByTheProgram = 0;
    for (size_t i = 0; i < preset.size(); ++i)
    {
        ASSERT_EQ ((*hostCopy)[i].first, preset[i].first);
        changedByTheProgram += std::abs (before[i].second - preset[i].second) > 1.0e-6 ? 1 : 0;
        EXPECT_NEAR ((*hostCopy)[i].second, preset[i].second, 1.0e-6)
            << titleOf (*controller, preset[i].first) << " as the host read it when told to";
    }
    EXPECT_GE (changedByTheProgram, 5) << "the preset changes too little to show anything";
    EXPECT_NEAR (controller->getParamNormalized (program.id), drumBus, 1.0e-6) << "the program the host reads later";
}
} // namespace
