// Paints the editor's artwork and writes it as PNG files. Usage:
//   sorrelin_artwork <output folder> [--sheet <contact sheet.png>]
// A file whose bytes are unchanged is left untouched, so a rerun does not make the build recompile the data.
#include "ArtworkPainter.h"

#include <iostream>

namespace
{
    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: sorrelin_artwork <output folder> [--sheet <file.png>]\n";
        return 2;
    }

    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::File sheetFile;
    for (int i = 2; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--sheet")
            sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);

    // The logo is set in the light cut of the family the editor uses; the label font only marks the sheet.
    const juce::File fontDir ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");
    auto logoFace = loadTypeface (fontDir.getChildFile ("Roboto-Light.ttf"));
    auto labelFace = loadTypeface (fontDir.getChildFile ("Roboto-Medium.ttf"));
    if (logoFace == nullptr || labelFace == nullptr)
    {
        std::cerr << "sorrelin_artwork: Roboto not found in " << fontDir.getFullPathName()
                  << " (install fonts-roboto-unhinted)\n";
        return 1;
    }

    if (! outDir.createDirectory())
    {
        std::cerr << "sorrelin_artwork: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    const auto pictures = artwork_painter::paintAll (logoFace);
    int written = 0;
    for (const auto& picture : pictures)
    {
        const auto bytes = artwork_painter::encode (picture.image);
        const auto file = outDir.getChildFile (picture.fileName);

        juce::MemoryBlock existing;
        if (file.loadFileAsData (existing) && existing == bytes)
            continue;

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "sorrelin_artwork: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        ++written;
    }

    std::cout << pictures.size() << " pictures, " << written << " written to " << outDir.getFullPathName() << "\n";

    if (sheetFile != juce::File())
    {
        const auto bytes = artwork_painter::encode (artwork_painter::contactSheet (pictures, labelFace));
        if (! sheetFile.replaceWithData (bytes.getData(), bytes.getSize()))
            return 1;
        std::cout << "contact sheet: " << sheetFile.getFullPathName() << "\n";
    }

    return 0;
}
