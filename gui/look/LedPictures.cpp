/*
 * Fetches the LED pictures from the artwork store as tables in colour-index order, green first and
 * sky blue last, which the LED widgets copy and read with pick.
 */
#include "gui/look/LedPictures.h"

#include "gui/look/Artwork.h"

namespace ledPictures
{
    std::array<juce::Image, numColors> on()
    {
        return { artwork::get ("led_green_on_png"),  artwork::get ("led_red_on_png"),
                 artwork::get ("led_amber_on_png"),  artwork::get ("led_blue_on_png"),
                 artwork::get ("led_cyan_on_png"),   artwork::get ("led_purple_on_png"),
                 artwork::get ("led_magenta_on_png"), artwork::get ("led_skyblue_on_png") };
    }

    std::array<juce::Image, numColors> dim()
    {
        const auto cyan = artwork::get ("led_cyan_dim_png");
        // Green and red have no dim picture, so their entries are invalid images.
        return { juce::Image(), juce::Image(), artwork::get ("led_amber_dim_png"), cyan, cyan, cyan, cyan, cyan };
    }

    std::array<juce::Image, numColors> off()
    {
        const auto teal = artwork::get ("led_teal_off_png");
        return { artwork::get ("led_green_off_png"), artwork::get ("led_red_off_png"),
                 artwork::get ("led_amber_off_png"), teal, teal, teal, teal, teal };
    }

    juce::Image grey()
    {
        return artwork::get ("led_grey_png");
    }
}
