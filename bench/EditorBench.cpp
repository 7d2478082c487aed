#include "gui/panels/ControlPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Opening the editor and painting the main panel at its design size with the software renderer. The first open
// in a process also decodes the artwork; read later opens and the repaint as ratios to the fill floor.
// Registered in this order so the first-open case really is the process's first.

namespace
{
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (SorrelinAudioProcessor& processor)
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    }

    juce::Image makeCanvas()
    {
        return juce::Image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());
    }
}

namespace
{
    void openAndClose (benchmark::State& state, SorrelinAudioProcessor& processor)
    {
        for (auto _ : state)
        {
            auto editor = openEditor (processor);
            benchmark::DoNotOptimize (editor.get());
            state.PauseTiming();
            editor = nullptr;
            state.ResumeTiming();
        }
    }
}

static void BM_EditorFirstOpen (benchmark::State& state)
{
    SorrelinAudioProcessor processor;
    openAndClose (state, processor);
}
BENCHMARK (BM_EditorFirstOpen)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_EditorLaterOpen (benchmark::State& state)
{
    SorrelinAudioProcessor processor;
    openEditor (processor);
    openAndClose (state, processor);
}
BENCHMARK (BM_EditorLaterOpen)->Unit (benchmark::kMillisecond);

static void BM_EditorFillFloor (benchmark::State& state)
{
    auto canvas = makeCanvas();
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff1c1c30));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorFillFloor)->Unit (benchmark::kMicrosecond);

static void BM_EditorFullRepaint (benchmark::State& state)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    panel.setVisible (true);
    auto canvas = makeCanvas();

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        panel.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorFullRepaint)->Unit (benchmark::kMicrosecond);

static void BM_EditorIdleTick (benchmark::State& state)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    processor.mInputLevelDb = -12.0f;
    processor.mOutputLevelDb = -9.0f;
    panel.timerCallback();

    for (auto _ : state)
    {
        processor.mBlockCounter += 1;
        panel.timerCallback();
    }
}
BENCHMARK (BM_EditorIdleTick)->Unit (benchmark::kMicrosecond);
