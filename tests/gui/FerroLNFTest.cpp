#include "gui/look/FerroLNF_Blue.h"

#include <gtest/gtest.h>

TEST (FerroLNF, LoadsEveryPictureAtItsSizeAndSharesOneTypeface)
{
    FerroLNF first;
    FerroLNF_Blue second;

    for (const FerroLNF* lnf : std::initializer_list<const FerroLNF*> { &first, &second })
    {
        ASSERT_EQ (lnf->knobFramesLarge.size(), 55u);
        ASSERT_EQ (lnf->knobFramesSmall.size(), 55u);
        for (const auto& frame : lnf->knobFramesLarge)
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (168, 168));
        for (const auto& frame : lnf->knobFramesSmall)
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (136, 136));
        for (const auto* dot : { &lnf->ringDotOn, &lnf->ringDotCentre, &lnf->ringDotOff })
            EXPECT_EQ (dot->getBounds(), juce::Rectangle<int> (22, 36));
        EXPECT_EQ (lnf->toggleOnImage.getBounds(), juce::Rectangle<int> (108, 108));
        EXPECT_EQ (lnf->toggleOffImage.getBounds(), juce::Rectangle<int> (108, 108));

        EXPECT_EQ (lnf->mainFont.getHeight(), 17.0f);
        EXPECT_EQ (lnf->sliderTextFont.getHeight(), 14.0f);
        EXPECT_EQ (lnf->mainFont.getTypefaceName(), "Roboto");
        EXPECT_EQ (lnf->mainFont.getTypefaceStyle(), "Medium");
    }

    // One typeface for the process, one decoded copy of each picture.
    EXPECT_EQ (first.mainFont.getTypefacePtr().get(), second.mainFont.getTypefacePtr().get());
    EXPECT_EQ (first.sliderTextFont.getTypefacePtr().get(), FerroLNF::getRobotoMediumTypeface().get());
    EXPECT_TRUE (first.knobFramesLarge[7] == second.knobFramesLarge[7]);
    EXPECT_TRUE (first.toggleOnImage == second.toggleOnImage);
}
