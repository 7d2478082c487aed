#include "gui/look/FerroLNF_Blue.h"

#include "gui/look/Artwork.h"

FerroLNF_Blue::FerroLNF_Blue()
{
    // The blue lamps are FerroLNF's own; the cache hands back the pictures already decoded.
    toggleOnImage = artwork::get ("toggle_on_png");
    ringDotOn = artwork::get ("ring_dot_on_png");
}

FerroLNF_Blue::~FerroLNF_Blue() = default;
