/*
 * Paints the plug-in's interface artwork in software, from code alone: the toggle, knob
 * filmstrips, LED ring dots, LEDs, the tube layers, the logo, the panel background and the LFO
 * waveform icons. paintAll calls each painter in a fixed order and collects the named pictures.
 * encode turns one picture into PNG bytes, and contactSheet lays a selection of them on one
 * labelled sheet for inspection. The painters share a few helpers: a separable Gaussian blur
 * applied through full-frame layers for glows and shadows, gradient shortcuts, and hashed value
 * noise that depends only on coordinates and a seed, so the noise textures repeat exactly from run
 * to run.
 */
#include "ArtworkPainter.h"

#include <cmath>

using namespace juce;

namespace artwork_painter
{
namespace
{
    constexpr float pi = MathConstants<float>::pi;

    // Cleared to transparent by the true argument, and kept as a software image so the per-pixel
    // loops in blur and background work on memory the code can address directly.
    Image blank (int w, int h, Image::PixelFormat format = Image::ARGB)
    {
        return Image (format, w, h, true, SoftwareImageType());
    }

    //==============================================================================================================
    // Soft shadows and glows: a separable Gaussian blur over premultiplied pixels, so edges fade without fringes.
    void blur (Image& image, float sigma)
    {
        // A zero or negative sigma leaves the image untouched, which also keeps the kernel from
        // dividing by zero.
        if (sigma <= 0.0f)
            return;

        // Three sigmas each way hold nearly all of the Gaussian's weight. For example, sigma 2.2
        // gives a radius of 7 and a 15-tap kernel.
        const int radius = (int) std::ceil (3.0f * sigma);
        std::vector<float> kernel ((size_t) (2 * radius + 1));
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i)
            sum += kernel[(size_t) (i + radius)] = std::exp (-0.5f * (float) (i * i) / (sigma * sigma));
        // Normalised so the taps sum to 1, which keeps flat areas at their level wherever the
        // whole kernel falls inside the image.
        for (auto& k : kernel)
            k /= sum;

        const int w = image.getWidth(), h = image.getHeight();
        // Two float planes of w * h * 4 values. The passes ping-pong between them, so nothing is
        // rounded to bytes between the horizontal and vertical steps.
        std::vector<float> a ((size_t) (w * h * 4)), b (a.size());
        Image::BitmapData data (image, Image::BitmapData::readWrite);

        // Copies the four bytes of each pixel. Their channel order does not matter, because every
        // channel is blurred the same way.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    a[(size_t) ((y * w + x) * 4 + c)] = data.getPixelPointer (x, y)[c];

        // One 1-D convolution along (dx, dy). Taps that fall outside the image are skipped, not
        // renormalised, so content fades towards the borders as if the image continued as
        // transparent.
        auto pass = [&] (const std::vector<float>& src, std::vector<float>& dst, int dx, int dy)
        {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        float acc = 0.0f;
                        for (int i = -radius; i <= radius; ++i)
                        {
                            const int sx = x + i * dx, sy = y + i * dy;
                            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                                acc += kernel[(size_t) (i + radius)] * src[(size_t) ((sy * w + sx) * 4 + c)];
                        }
                        dst[(size_t) ((y * w + x) * 4 + c)] = acc;
                    }
        };

        // Horizontal from a into b, then vertical from b back into a, so a ends up holding the
        // full 2-D blur.
        pass (a, b, 1, 0);
        pass (b, a, 0, 1);

        // Rounded and clamped to 0..255 before being written back into the same image.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    data.getPixelPointer (x, y)[c] = (uint8) jlimit (0, 255, roundToInt (a[(size_t) ((y * w + x) * 4 + c)]));
    }

    /** A filled shape, blurred: the light a lamp throws around itself, or the shadow an object casts. */
    void drawBlurred (Graphics& g, int w, int h, const Path& shape, Colour colour, float sigma,
                      AffineTransform offset = {})
    {
        // Each call blurs a whole w x h layer, so its cost grows with the frame size, not with the
        // shape. The offset moves the shape before the blur, which lets shadows be shifted.
        auto layer = blank (w, h);
        {
            Graphics lg (layer);
            lg.setColour (colour);
            lg.fillPath (shape, offset);
        }
        blur (layer, sigma);
        g.drawImageAt (layer, 0, 0);
    }

    void strokeBlurred (Graphics& g, int w, int h, const Path& shape, float thickness, Colour colour, float sigma)
    {
        // Turns the stroke into a filled outline, so drawBlurred can fill and blur it like any
        // other shape.
        Path outline;
        PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (outline, shape);
        drawBlurred (g, w, h, outline, colour, sigma);
    }

    Path circle (float cx, float cy, float r)
    {
        Path p;
        p.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        return p;
    }

    void fillCircle (Graphics& g, float cx, float cy, float r)
    {
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    ColourGradient vertical (Colour top, float y0, Colour bottom, float y1)
    {
        return ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
    }

    // Radial gradient whose outer colour is reached at distance r from the centre.
    ColourGradient radial (Colour inner, float cx, float cy, Colour outer, float r)
    {
        return ColourGradient (inner, cx, cy, outer, cx + r, cy, true);
    }

    /** A thin rim light: bright where the surface faces the light above, fading to nothing at the sides. */
    void rimLight (Graphics& g, float cx, float cy, float r, float thickness, float alpha)
    {
        // The gradient runs from alpha at the top of the circle to nothing at its centre line, so
        // the lower half of the ring stays invisible.
        ColourGradient grad = vertical (Colours::white.withAlpha (alpha), cy - r, Colours::white.withAlpha (0.0f), cy);
        g.setGradientFill (grad);
        Path ring = circle (cx, cy, r);
        g.strokePath (ring, PathStrokeType (thickness));
    }

    /** Fine concentric grain on a knob's face, like machined metal under paint. */
    void machinedFace (Graphics& g, float cx, float cy, float r, uint32 seed)
    {
        // Seeded, so the grain is the same on every run. Each ring is 0.9 px further out than the
        // last and gets a random light or dark tint at a very low alpha.
        Random rng ((int64) seed);
        for (float ri = 1.5f; ri < r - 0.5f; ri += 0.9f)
        {
            const bool light = rng.nextBool();
            g.setColour ((light ? Colours::white : Colours::black).withAlpha (0.012f + 0.02f * rng.nextFloat()));
            g.drawEllipse (cx - ri, cy - ri, 2.0f * ri, 2.0f * ri, 0.6f);
        }
    }

    //==============================================================================================================
    // Hashed value noise: textures and smoke that depend on coordinates and a seed only.
    float hashToUnit (int x, int y, uint32 seed)
    {
        // Mixes the coordinates and the seed with multiplies, xors and shifts in 32-bit unsigned
        // arithmetic, where overflow wraps by definition. The low 24 bits divided by their maximum
        // give a value in [0, 1].
        uint32 h = (uint32) x * 374761393u + (uint32) y * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (float) (h & 0xffffffu) / (float) 0xffffff;
    }

    float valueNoise (float x, float y, uint32 seed)
    {
        // The lattice corners around the point hold hashed values. The fractional parts are
        // smoothed with 3f^2 - 2f^3, so the blend has zero slope at cell borders and shows no
        // creases there.
        const int xi = (int) std::floor (x), yi = (int) std::floor (y);
        const float fx = x - (float) xi, fy = y - (float) yi;
        const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
        const float a = hashToUnit (xi, yi, seed), b = hashToUnit (xi + 1, yi, seed);
        const float c = hashToUnit (xi, yi + 1, seed), d = hashToUnit (xi + 1, yi + 1, seed);
        // Bilinear blend: across x on the lower and upper rows, then across y between the two
        // results.
        return jmap (sy, jmap (sx, a, b), jmap (sx, c, d));
    }

    float fractalNoise (float x, float y, uint32 seed, int octaves)
    {
        // Each octave scales the coordinates by 2.03, halves its amplitude and offsets the seed.
        // Dividing by the summed amplitudes keeps the result in [0, 1]; for example, 3 octaves
        // divide by 0.5 + 0.25 + 0.125 = 0.875.
        float sum = 0.0f, amp = 0.5f, norm = 0.0f;
        for (int o = 0; o < octaves; ++o)
        {
            sum += amp * valueNoise (x, y, seed + (uint32) o * 101u);
            norm += amp;
            x *= 2.03f;
            y *= 2.03f;
            amp *= 0.5f;
        }
        return sum / norm;
    }

    //==============================================================================================================
    // Knobs. Light comes from above: top edges catch it, the knob casts a soft shadow downwards, and everything that
    // turns (grip ridges, the pointer dot) is drawn per frame over the parts that do not.
    constexpr float knobStartDegrees = -136.0f;
    // Frames sweep 272 degrees from -136 to +136, where zero points straight up.
    constexpr float knobRangeDegrees = 272.0f;

    // Frame 0 gives -136 degrees and the last frame gives +136. With the 55 frames that
    // addKnobStrip uses, frame 27 sits at exactly 0, with the pointer straight up.
    float knobAngle (int frame, int frames)
    {
        return degreesToRadians (knobStartDegrees + knobRangeDegrees * (float) frame / (float) (frames - 1));
    }

    // Geometry of one knob. A capRadius of 0 selects the plain knob in the layer and frame
    // painters.
    struct KnobDesign
    {
        int size;          // the square frame
        float bodyRadius;  // the outermost radius: the wide base, or the whole plain knob
        float capRadius;   // the raised cap; 0 for a plain knob
        float dotDistance; // from the centre to the pointer dot
        float dotRadius;
        int ridges;
    };

    // Each ridge is a dark line from rIn to rOut at its angle, plus a light line half a ridge
    // spacing further round (b). Angles run clockwise from straight up, so sin gives x and -cos
    // gives y. The light line is brightest on ridges that face up, where the cosine of the angle
    // is near 1.
    void paintGripRidges (Graphics& g, float c, float rIn, float rOut, int count, float angle)
    {
        for (int i = 0; i < count; ++i)
        {
            const float a = angle + 2.0f * pi * (float) i / (float) count;
            const float facing = std::cos (a); // 1 where the ridge faces the light above
            const float sa = std::sin (a), ca = std::cos (a);
            Line<float> ridge (c + rIn * sa, c - rIn * ca, c + rOut * sa, c - rOut * ca);

            g.setColour (Colours::black.withAlpha (0.28f));
            g.drawLine (ridge, 1.3f);

            const float b = degreesToRadians (180.0f / (float) count);
            const float sb = std::sin (a + b), cb = std::cos (a + b);
            g.setColour (Colours::white.withAlpha (0.035f + 0.07f * jmax (0.0f, facing)));
            g.drawLine (Line<float> (c + rIn * sb, c - rIn * cb, c + rOut * sb, c - rOut * cb), 1.0f);
        }
    }

    /** The shadow and the base under the grip ridges. */
    Image knobUnderLayer (const KnobDesign& d)
    {
        // The parts that do not turn, painted once for each strip.
        const float c = (float) d.size * 0.5f;
        const float r = d.bodyRadius;
        auto layer = blank (d.size, d.size);
        Graphics g (layer);

        // Two shadows: a wide soft one below the knob and a tight contact shadow just under it.
        // For the large knob (r 68), the wide one is offset about 4.8 px down with a sigma of
        // about 5.1.
        drawBlurred (g, d.size, d.size, circle (c, c + r * 0.07f, r), Colours::black.withAlpha (0.8f), r * 0.075f);
        drawBlurred (g, d.size, d.size, circle (c, c + 1.5f, r), Colours::black.withAlpha (0.55f), 1.6f);

        // Side wall of a cylinder lit from above.
        g.setGradientFill (vertical (Colour (0xFF56565B), c - r, Colour (0xFF1C1C1F), c + r));
        fillCircle (g, c, c, r);

        if (d.capRadius > 0.0f)
        {
            // The wide base is a shallow cone: darker towards its outer edge.
            ColourGradient cone = radial (Colour (0xFF3A3A3E), c, c, Colour (0xFF2A2A2D), r);
            // The extra stop sits at the cap's radius as a fraction of the body's radius, 40/68 or
            // about 0.59 for the large knob.
            cone.addColour ((double) (d.capRadius / r), Colour (0xFF3C3C40));
            g.setGradientFill (cone);
            fillCircle (g, c, c, r - 2.0f);
            // A second fill over the same circle shades the cone light at the top and dark at the
            // bottom.
            g.setGradientFill (vertical (Colours::white.withAlpha (0.10f), c - r, Colours::black.withAlpha (0.30f), c + r));
            fillCircle (g, c, c, r - 2.0f);
        }
        return layer;
    }

    /** What sits over the ridges: the cap with its shadow (large knob) or the face (plain knob). */
    Image knobOverLayer (const KnobDesign& d, uint32 seed)
    {
        const float c = (float) d.size * 0.5f;
        auto layer = blank (d.size, d.size);
        Graphics g (layer);

        // Without a cap, the face sits inside the body itself. With one, it sits inside the cap,
        // whose shadow falls on the base below. The face radius is 35.5 px for the large knob and
        // 36 px for the small one.
        const bool hasCap = d.capRadius > 0.0f;
        const float wall = hasCap ? d.capRadius : d.bodyRadius;
        const float face = wall - (hasCap ? 4.5f : 4.0f);

        if (hasCap)
        {
            drawBlurred (g, d.size, d.size, circle (c, c + 3.0f, wall + 0.5f), Colours::black.withAlpha (0.7f), 3.5f);
            g.setGradientFill (vertical (Colour (0xFF5C5C62), c - wall, Colour (0xFF19191B), c + wall));
            fillCircle (g, c, c, wall);
        }

        // The face: flat, charcoal, lit a little more at the top, with a bevel that catches light at its lower edge.
        g.setGradientFill (vertical (Colour (0xFF3E3E42), c - face, Colour (0xFF2C2C2F), c + face));
        fillCircle (g, c, c, face);
        machinedFace (g, c, c, face, seed);

        // A sheen centred up and to the left of the face centre.
        ColourGradient sheen = radial (Colours::white.withAlpha (0.09f), c - face * 0.25f, c - face * 0.45f,
                                       Colours::white.withAlpha (0.0f), face * 0.8f);
        g.setGradientFill (sheen);
        fillCircle (g, c, c, face);

        g.setColour (Colours::black.withAlpha (0.55f));
        g.drawEllipse (c - face, c - face, 2.0f * face, 2.0f * face, 1.0f);
        // The bevel highlight grows from nothing at the centre line to its brightest at the bottom
        // of the face.
        g.setGradientFill (vertical (Colours::white.withAlpha (0.0f), c, Colours::white.withAlpha (0.16f), c + face));
        g.drawEllipse (c - face + 0.8f, c - face + 0.8f, 2.0f * face - 1.6f, 2.0f * face - 1.6f, 1.0f);

        g.setColour (Colours::black.withAlpha (0.85f));
        g.drawEllipse (c - wall, c - wall, 2.0f * wall, 2.0f * wall, 1.0f);
        rimLight (g, c, c, wall - 0.8f, 1.1f, 0.32f);
        return layer;
    }

    // Copies the shared under layer and then adds what turns with the angle. The over layer is
    // drawn after the ridges, so their inner ends are covered by the cap or the face.
    Image knobFrame (const KnobDesign& d, const Image& under, const Image& over, float angle)
    {
        const float c = (float) d.size * 0.5f;
        auto frame = under.createCopy();
        Graphics g (frame);

        const float ridgeOuter = d.bodyRadius - 2.5f;
        // Large knob: ridges from 44 to 65.5 px, outside the cap. Plain knob: a thin band from
        // 35.5 to 37.5 px at the rim.
        const float ridgeInner = d.capRadius > 0.0f ? d.capRadius + 4.0f : d.bodyRadius - 4.5f;
        {
            Graphics::ScopedSaveState save (g);
            // The clip keeps the ridge ends inside the knob's outline, and the saved state removes
            // the clip again before the over layer is drawn.
            g.reduceClipRegion (circle (c, c, d.bodyRadius - 1.0f));
            paintGripRidges (g, c, ridgeInner, ridgeOuter, d.ridges, angle);
        }
        g.drawImageAt (over, 0, 0);

        // The pointer: a white dot set into the face, with a hairline shadow below it and a little bloom.
        const float dx = c + d.dotDistance * std::sin (angle);
        // Same angle convention as the ridges: an angle of 0 puts the dot straight above the
        // centre.
        const float dy = c - d.dotDistance * std::cos (angle);
        drawBlurred (g, d.size, d.size, circle (dx, dy + 0.9f, d.dotRadius + 0.4f), Colours::black.withAlpha (0.8f), 0.9f);
        drawBlurred (g, d.size, d.size, circle (dx, dy, d.dotRadius + 1.2f), Colours::white.withAlpha (0.22f), 1.6f);
        g.setGradientFill (radial (Colours::white, dx, dy - d.dotRadius * 0.3f, Colour (0xFFD4D6DA), d.dotRadius));
        fillCircle (g, dx, dy, d.dotRadius);
        return frame;
    }

    // The two shared layers are painted once, and all 55 frames are built from them. Files are
    // named prefix_00.png up to prefix_54.png, padded to two digits so they sort in frame order.
    void addKnobStrip (std::vector<Picture>& out, const char* prefix, const KnobDesign& d, uint32 seed)
    {
        const auto under = knobUnderLayer (d);
        const auto over = knobOverLayer (d, seed);
        constexpr int frames = 55;
        for (int k = 0; k < frames; ++k)
            out.push_back ({ String (prefix) + "_" + String (k).paddedLeft ('0', 2) + ".png",
                             knobFrame (d, under, over, knobAngle (k, frames)) });
    }

    //==============================================================================================================
    // The LED ring's dots: upright bars, lit ones glowing into the panel around them.
    Image ringDot (Colour colour, bool lit)
    {
        // A 22 x 36 canvas around a 4 x 18 bar, leaving 9 px on each side for the glow.
        auto image = blank (22, 36);
        Graphics g (image);
        const Rectangle<float> bar (9.0f, 9.0f, 4.0f, 18.0f);

        if (lit)
        {
            // Two halos of the same shape, one wide and one tight, stacked so the glow is bright
            // near the bar and fades slowly.
            Path halo;
            halo.addRoundedRectangle (bar.expanded (1.0f), 2.5f);
            drawBlurred (g, 22, 36, halo, colour.withAlpha (0.95f), 3.2f);
            drawBlurred (g, 22, 36, halo, colour.withAlpha (0.6f), 1.4f);

            // A horizontal gradient with the plain colour at both sides and a whitened middle, so
            // the bar looks rounded.
            ColourGradient core (colour, bar.getX(), 0.0f, colour, bar.getRight(), 0.0f, false);
            core.addColour (0.5, colour.interpolatedWith (Colours::white, 0.55f));
            g.setGradientFill (core);
            g.fillRoundedRectangle (bar, 1.6f);
        }
        else
        {
            g.setColour (Colour (0xFF0F0F0F));
            g.fillRoundedRectangle (bar, 1.6f);
            g.setColour (Colours::white.withAlpha (0.05f));
            g.drawRoundedRectangle (bar.reduced (0.5f), 1.4f, 0.8f);
        }
        return image;
    }

    //==============================================================================================================
    // LEDs: a glossy lens in a black bezel. Lit lenses are hot in the middle and throw their colour around them.
    enum class LedLook { on, dim, off, grey };

    // A 48 px square with a 14.5 px lens at the centre. The on and dim looks are lit and glow; off
    // and grey are dark and cast a shadow below instead.
    Image led (Colour colour, LedLook look)
    {
        constexpr int size = 48;
        constexpr float c = 24.0f, lens = 14.5f;
        auto image = blank (size, size);
        Graphics g (image);

        if (look == LedLook::on)
        {
            drawBlurred (g, size, size, circle (c, c, 17.5f), colour.withAlpha (0.8f), 5.0f);
            drawBlurred (g, size, size, circle (c, c, 15.5f), colour.withAlpha (0.9f), 2.0f);
        }
        else if (look == LedLook::dim)
        {
            drawBlurred (g, size, size, circle (c, c, 16.0f), colour.withAlpha (0.45f), 3.8f);
        }
        else
        {
            drawBlurred (g, size, size, circle (c, c + 1.6f, lens + 1.2f), Colours::black.withAlpha (0.75f), 1.8f);
        }

        const bool lit = look == LedLook::on || look == LedLook::dim;
        // Bezel under the lens. Lit looks get a deep shade of their own colour, 0.4 px narrower
        // than the near-black bezel of the unlit looks.
        g.setColour (lit ? colour.darker (3.0f).withAlpha (0.95f) : Colour (0xF2060607));
        fillCircle (g, c, c, lens + (lit ? 0.8f : 1.2f));

        ColourGradient body;
        // Each look sets body. The gradient centre sits below the lens centre (1.5 px for lit
        // looks, 3 px for unlit ones), so the bright core is slightly low.
        switch (look)
        {
            case LedLook::on:
                body = radial (colour.interpolatedWith (Colours::white, 0.62f), c, c + 1.5f, colour.darker (0.7f), lens);
                body.addColour (0.55, colour);
                break;
            case LedLook::dim:
                body = radial (colour.interpolatedWith (Colours::white, 0.22f), c, c + 1.5f, colour.darker (1.1f), lens);
                body.addColour (0.5, colour.darker (0.25f));
                break;
            case LedLook::off:
                body = radial (colour.brighter (0.5f), c, c + 3.0f, Colour (0xFF020202), lens);
                body.addColour (0.6, colour);
                break;
            case LedLook::grey:
                body = radial (Colour (0xFF1A1A1B), c, c + 3.0f, Colour (0xFF000000), lens);
                break;
        }
        g.setGradientFill (body);
        fillCircle (g, c, c, lens);

        // Gloss: a soft reflection of the room at the top, and light bouncing inside the lens at the bottom.
        const float glossAlpha = look == LedLook::on ? 0.75f : look == LedLook::dim ? 0.5f : 0.28f;
        g.setGradientFill (vertical (Colours::white.withAlpha (glossAlpha), c - lens + 1.0f,
                                     Colours::white.withAlpha (0.0f), c - 1.0f));
        g.fillEllipse (c - 9.0f, c - lens + 1.2f, 18.0f, 11.0f);

        Path bounce;
        // The arc from 125 to 235 degrees, measured clockwise from up, is the lower part of the
        // lens, where light bounces inside the glass.
        bounce.addCentredArc (c, c, lens - 2.2f, lens - 2.2f, 0.0f, degreesToRadians (125.0f), degreesToRadians (235.0f), true);
        g.setColour ((lit ? colour.interpolatedWith (Colours::white, 0.6f) : Colours::white).withAlpha (lit ? 0.45f : 0.07f));
        g.strokePath (bounce, PathStrokeType (1.4f, PathStrokeType::curved, PathStrokeType::rounded));

        g.setColour (Colours::black.withAlpha (lit ? 0.3f : 0.6f));
        g.drawEllipse (c - lens, c - lens, 2.0f * lens, 2.0f * lens, 0.8f);
        return image;
    }

    //==============================================================================================================
    // The round toggle: a dark push button with a glass lamp in a recess, blue and glowing when on.
    Image toggle (bool on)
    {
        // A 108 px square with a body radius of 38 and a lamp radius of 13.
        constexpr int size = 108;
        constexpr float c = 54.0f, r = 38.0f, lampR = 13.0f;
        const Colour lamp (0xFF3E8EFB);
        const Colour body = on ? Colour (0xFF2E2C30) : Colour (0xFF343337);
        auto image = blank (size, size);
        Graphics g (image);

        // A drop shadow in both states, and the blue ring glow only when on.
        drawBlurred (g, size, size, circle (c, c + 3.5f, r), Colours::black.withAlpha (0.85f), 3.8f);
        if (on)
            strokeBlurred (g, size, size, circle (c, c, r + 0.5f), 2.5f, lamp.withAlpha (0.95f), 2.6f);

        g.setGradientFill (vertical (body.brighter (0.45f), c - r, body.darker (0.55f), c + r));
        fillCircle (g, c, c, r);
        g.setGradientFill (vertical (body.brighter (0.12f), c - r + 4.0f, body.darker (0.2f), c + r - 4.0f));
        fillCircle (g, c, c, r - 4.0f);
        // The two states use different seeds, so their grain differs.
        machinedFace (g, c, c, r - 4.0f, on ? 11u : 12u);

        g.setColour (Colours::black.withAlpha (0.8f));
        g.drawEllipse (c - r, c - r, 2.0f * r, 2.0f * r, 1.0f);
        rimLight (g, c, c, r - 0.8f, 1.1f, 0.3f);
        if (on)
        {
            g.setColour (lamp.withAlpha (0.55f));
            g.drawEllipse (c - r, c - r, 2.0f * r, 2.0f * r, 1.2f);
        }

        // The recess the lamp sits in: shaded the other way round, lit at its lower edge.
        const float recess = lampR + 6.0f;
        g.setGradientFill (vertical (Colour (0xFF141316), c - recess, body.brighter (0.25f), c + recess));
        fillCircle (g, c, c, recess);
        g.setColour (Colour (0xFF0A0A0B));
        fillCircle (g, c, c, lampR + 2.2f);

        // The lamp glow goes in before the glass, so the glass covers its centre and only the
        // spill shows around it.
        if (on)
            drawBlurred (g, size, size, circle (c, c, lampR + 2.0f), lamp.withAlpha (1.0f), 3.5f);

        // The two states use different glass gradients, each with a middle stop at 0.55 that is
        // added below.
        ColourGradient glass = on ? radial (Colour (0xFFE2F0FF), c, c + 1.0f, Colour (0xFF1B4FB4), lampR)
                                  : radial (Colour (0xFF3A1416), c, c + 2.0f, Colour (0xFF0C0404), lampR);
        glass.addColour (0.55, on ? lamp : Colour (0xFF220A0C));
        g.setGradientFill (glass);
        fillCircle (g, c, c, lampR);

        g.setGradientFill (vertical (Colours::white.withAlpha (on ? 0.7f : 0.22f), c - lampR + 1.0f,
                                     Colours::white.withAlpha (0.0f), c - 1.0f));
        g.fillEllipse (c - 8.0f, c - lampR + 1.2f, 16.0f, 9.5f);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.drawEllipse (c - lampR, c - lampR, 2.0f * lampR, 2.0f * lampR, 0.8f);
        return image;
    }

    //==============================================================================================================
    // The tube. All four layers share one frame so they line up when stacked.
    constexpr int tubeW = 154, tubeH = 258;
    // Every tube layer uses the tubeW x tubeH frame. The envelope spans x 39 to 115 and y 22 to
    // 190, and the coil values are shared by coilSegments, paintCoil and filament.
    const Rectangle<float> envelope (39.0f, 22.0f, 76.0f, 168.0f);
    constexpr float coilCentreX = 77.0f, coilTop = 55.0f, coilHeight = 86.0f, coilWidth = 25.0f;

    // A pill with a corner radius of 70, just under half the 154 px width, so its ends are almost
    // fully round.
    Path tubeGround()
    {
        Path p;
        p.addRoundedRectangle (0.0f, 0.0f, (float) tubeW, (float) tubeH, 70.0f);
        return p;
    }

    Path envelopePath()
    {
        Path p;
        // Only the top corners are rounded, with a radius of half the width (38 px), which forms a
        // dome. The square bottom lies under the socket that tube draws later at y 186.
        p.addRoundedRectangle (envelope.getX(), envelope.getY(), envelope.getWidth(), envelope.getHeight(),
                               envelope.getWidth() * 0.5f, envelope.getWidth() * 0.5f, true, true, false, false);
        return p;
    }

    // The metal parts inside the envelope: two support rods, two ribbed plates, two mica spacers,
    // the getter flash and the stem. tube calls it inside its glass clip.
    void paintTubeInnards (Graphics& g, bool lit)
    {
        // Against lit glass the metal shows as silhouettes; in the dark it catches a little light.
        const float a = lit ? 0.85f : 1.0f;
        const Colour metalTop = lit ? Colour (0xFF2A3038) : Colour (0xFF3D4046);
        const Colour metalBottom = lit ? Colour (0xFF1A1E24) : Colour (0xFF202226);

        g.setColour (Colour (0xFF5E6168).withAlpha (a));
        // Support rods at x 56 and x 98, running from y 44 to y 188.
        for (float x : { 56.0f, 98.0f })
            g.fillRect (x - 0.7f, 44.0f, 1.4f, 144.0f);

        for (float x : { 48.0f, 93.0f })
        {
            g.setGradientFill (vertical (metalTop.withAlpha (a), 58.0f, metalBottom.withAlpha (a), 148.0f));
            g.fillRoundedRectangle (x, 58.0f, 13.0f, 90.0f, 1.5f);
            g.setColour (Colours::white.withAlpha (lit ? 0.05f : 0.08f));
            for (float y = 64.0f; y < 146.0f; y += 8.0f)
                g.fillRect (x + 1.0f, y, 11.0f, 1.0f);
            g.setColour (Colours::black.withAlpha (0.5f));
            g.drawRoundedRectangle (x, 58.0f, 13.0f, 90.0f, 1.5f, 0.8f);
        }

        // Mica spacers, slightly translucent.
        for (float y : { 50.0f, 150.0f })
        {
            g.setColour ((lit ? Colour (0xFF8C8A80) : Colour (0xFF4B4A45)).withAlpha (0.9f));
            g.fillRoundedRectangle (45.0f, y, 64.0f, 4.0f, 1.5f);
            g.setColour (Colours::white.withAlpha (0.12f));
            g.fillRect (46.0f, y, 62.0f, 1.0f);
        }

        // The mirror-like getter flash at the top of the dome.
        Path dome;
        // A pie wedge with no inner hole, cut from the 70 px circle at the envelope's top and
        // spanning 1.25 radians either side of straight up. The gradient fades it out 26 px below
        // the top.
        dome.addPieSegment (envelope.getX() + 3.0f, envelope.getY() + 3.0f, envelope.getWidth() - 6.0f,
                            envelope.getWidth() - 6.0f, -1.25f, 1.25f, 0.0f);
        g.setGradientFill (vertical (Colour (lit ? 0xFF56606Cu : 0xFF30343Au), envelope.getY(),
                                     Colour (0x00000000), envelope.getY() + 26.0f));
        g.fillPath (dome);

        // The stem the leads pass through.
        Path stem;
        stem.startNewSubPath (60.0f, 190.0f);
        stem.lineTo (64.0f, 164.0f);
        stem.lineTo (90.0f, 164.0f);
        stem.lineTo (94.0f, 190.0f);
        stem.closeSubPath();
        g.setGradientFill (vertical (Colour (lit ? 0x55FFFFFFu : 0x33FFFFFFu), 164.0f, Colour (0x11FFFFFF), 190.0f));
        g.fillPath (stem);
    }

    // Paints the tube without its filament; lit selects the glowing glass. The order is ground,
    // optional glow, envelope shadow, glass with innards and edge darkening, reflections, outline,
    // socket and pins.
    Image tube (bool lit)
    {
        auto image = blank (tubeW, tubeH);
        Graphics g (image);
        const auto ground = tubeGround();

        // The ground: a dark pill, lit from above, with a thin rim.
        g.setGradientFill (vertical (Colour (0xFF34353A), 0.0f, Colour (0xFF18191C), (float) tubeH));
        g.fillPath (ground);
        {
            Graphics::ScopedSaveState save (g);
            // Clipping to the ground keeps only the inner half of each stroke, so the rim lies
            // inside the pill.
            g.reduceClipRegion (ground);
            g.setColour (Colours::black.withAlpha (0.5f));
            g.strokePath (ground, PathStrokeType (5.0f));
            g.setGradientFill (vertical (Colours::white.withAlpha (0.16f), 0.0f, Colours::white.withAlpha (0.0f), 60.0f));
            g.strokePath (ground, PathStrokeType (2.0f));
        }

        const auto glass = envelopePath();
        const Colour glow (0xFFB4C8E0);
        if (lit)
        {
            // The glow is clipped to the ground so it does not spill past the pill's outline.
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (ground);
            drawBlurred (g, tubeW, tubeH, glass, glow.withAlpha (0.55f), 9.0f);
        }

        // The shadow of the glass is moved 3 px down before it is blurred.
        drawBlurred (g, tubeW, tubeH, glass, Colours::black.withAlpha (0.6f), 2.5f, AffineTransform::translation (0.0f, 3.0f));

        // The glass: smoky and dark when cold, a pale greyish blue when lit.
        {
            Graphics::ScopedSaveState save (g);
            // Everything up to the end of this block stays inside the glass outline.
            g.reduceClipRegion (glass);
            if (lit)
            {
                ColourGradient inside = radial (Colour (0xFFDCE7F3), 77.0f, 96.0f, Colour (0xFF7890AA), 70.0f);
                inside.addColour (0.5, Colour (0xFFAEC1D6));
                g.setGradientFill (inside);
            }
            else
            {
                g.setGradientFill (radial (Colour (0xFF1F252C), 77.0f, 96.0f, Colour (0xFF0D1014), 70.0f));
            }
            g.fillPath (glass);
            paintTubeInnards (g, lit);

            // Curved glass darkens at its edges.
            ColourGradient edges (Colours::black.withAlpha (lit ? 0.35f : 0.55f), envelope.getX(), 0.0f,
                                  Colours::black.withAlpha (lit ? 0.35f : 0.55f), envelope.getRight(), 0.0f, false);
            // Transparent between 22% and 78% of the width, so on the 76 px envelope only about 17
            // px at each side darkens.
            edges.addColour (0.22, Colours::transparentBlack);
            edges.addColour (0.78, Colours::transparentBlack);
            g.setGradientFill (edges);
            g.fillPath (glass);
        }

        // Reflections of the room in the glass: a tall streak on the left, a faint one on the right, and the dome.
        ColourGradient streak = vertical (Colours::white.withAlpha (0.0f), 40.0f, Colours::white.withAlpha (0.0f), 180.0f);
        streak.addColour (0.25, Colours::white.withAlpha (lit ? 0.55f : 0.32f));
        streak.addColour (0.7, Colours::white.withAlpha (lit ? 0.3f : 0.14f));
        g.setGradientFill (streak);
        g.fillRoundedRectangle (45.0f, 48.0f, 5.5f, 128.0f, 2.7f);
        // The same gradient object, made fainter, serves the narrower right-hand streak.
        streak.multiplyOpacity (0.45f);
        g.setGradientFill (streak);
        g.fillRoundedRectangle (106.0f, 62.0f, 2.5f, 100.0f, 1.2f);

        Path arc;
        // A short arc of radius 31 near the dome's top, from -1.15 to -0.15 radians, just left of
        // straight up.
        arc.addCentredArc (77.0f, envelope.getY() + 38.0f, 31.0f, 31.0f, 0.0f, -1.15f, -0.15f, true);
        g.setColour (Colours::white.withAlpha (lit ? 0.6f : 0.35f));
        g.strokePath (arc, PathStrokeType (2.2f, PathStrokeType::curved, PathStrokeType::rounded));

        g.setColour (Colour (0xFFA8B8CC).withAlpha (lit ? 0.8f : 0.45f));
        g.strokePath (glass, PathStrokeType (1.2f));

        // The socket: a bakelite band with a metal collar, and the pins below it.
        const Rectangle<float> socket (31.0f, 186.0f, 92.0f, 30.0f);
        // The socket's shadow, 2.5 px lower. Its path is built in place by a lambda.
        drawBlurred (g, tubeW, tubeH, [&] { Path p; p.addRoundedRectangle (socket, 6.0f); return p; }(),
                     Colours::black.withAlpha (0.7f), 2.5f, AffineTransform::translation (0.0f, 2.5f));
        g.setGradientFill (vertical (Colour (0xFF2A2A2D), socket.getY(), Colour (0xFF0C0C0D), socket.getBottom()));
        g.fillRoundedRectangle (socket, 6.0f);
        g.setColour (Colours::white.withAlpha (0.05f));
        for (float y = socket.getY() + 9.0f; y < socket.getBottom() - 3.0f; y += 4.0f)
            g.fillRect (socket.getX() + 4.0f, y, socket.getWidth() - 8.0f, 1.0f);
        g.setGradientFill (vertical (Colour (0xFF9A9CA2), 185.0f, Colour (0xFF3A3B3F), 192.0f));
        g.fillRoundedRectangle (35.0f, 185.0f, 84.0f, 7.0f, 2.5f);

        // Five pins 14 px apart, centred on x 77 like the tube.
        for (float x : { 49.0f, 63.0f, 77.0f, 91.0f, 105.0f })
        {
            ColourGradient metal (Colour (0xFF505257), x - 1.8f, 0.0f, Colour (0xFF303135), x + 1.8f, 0.0f, false);
            metal.addColour (0.4, Colour (0xFFC9CBD0));
            g.setGradientFill (metal);
            g.fillRoundedRectangle (x - 1.8f, 216.0f, 3.6f, 22.0f, 1.6f);
        }
        return image;
    }

    // One short piece of the coil together with its depth, so front and back strands can be drawn
    // in separate passes.
    struct CoilSegment
    {
        Line<float> line;
        float depth; // -1 at the back of the helix, 1 at the front
    };

    std::vector<CoilSegment> coilSegments()
    {
        // 11 turns in 440 steps, or 40 segments per turn. The helix reaches 11 px either side of
        // the centre and runs from y 58 to y 138, 3 px inside the coil's ends.
        constexpr int turns = 11, steps = 440;
        const float amp = coilWidth * 0.5f - 1.5f;
        const float y0 = coilTop + 3.0f, y1 = coilTop + coilHeight - 3.0f;
        std::vector<CoilSegment> segments;

        // Returns a point and the cosine of the phase. That cosine is the depth, and it also moves
        // y by up to 1.6 px, so front strands sit lower than back ones.
        auto at = [&] (float t)
        {
            const float phase = 2.0f * pi * (float) turns * t;
            // A helix seen slightly from above: each turn is an ellipse, so front and back strands cross.
            return std::pair<Point<float>, float> { { coilCentreX + amp * std::sin (phase),
                                                      jmap (t, y0, y1) + 1.6f * std::cos (phase) },
                                                    std::cos (phase) };
        };

        for (int i = 0; i < steps; ++i)
        {
            const auto [p0, d0] = at ((float) i / steps);
            const auto [p1, d1] = at ((float) (i + 1) / steps);
            // A segment's depth is the mean of the depths at its two ends.
            segments.push_back ({ { p0, p1 }, 0.5f * (d0 + d1) });
        }
        return segments;
    }

    // Back strands are drawn first and thinner, so front strands pass over them. Front strands
    // blend from the back colour to the front colour as depth goes from 0 to 1. The core is drawn
    // only on the most forward segments, those with a depth of 0.3 or more.
    void paintCoil (Graphics& g, Colour back, Colour front, Colour core, float width)
    {
        const auto segments = coilSegments();
        g.setColour (back);
        // Short straight leads above and below the helix, from coilTop to coilTop + 4 and the same
        // at the bottom.
        g.drawLine (coilCentreX, coilTop, coilCentreX, coilTop + 4.0f, width);
        g.drawLine (coilCentreX, coilTop + coilHeight - 4.0f, coilCentreX, coilTop + coilHeight, width);

        for (const auto& s : segments)
            if (s.depth < 0.0f)
            {
                g.setColour (back);
                g.drawLine (s.line, width * 0.8f);
            }
        for (const auto& s : segments)
            if (s.depth >= 0.0f)
            {
                g.setColour (front.interpolatedWith (back, 1.0f - s.depth));
                g.drawLine (s.line, width);
            }
        // A transparent core colour skips the core pass, as the cold coil and the halo both do.
        if (! core.isTransparent())
            for (const auto& s : segments)
                if (s.depth >= 0.3f)
                {
                    g.setColour (core);
                    g.drawLine (s.line, width * 0.4f);
                }
    }

    // Cold: only the coil on a transparent frame. Glowing: two blurred heat pills centred on the
    // coil at y 98, a blurred thick copy of the coil as a halo, then the crisp coil with a bright
    // core.
    Image filament (bool glowing)
    {
        auto image = blank (tubeW, tubeH);
        Graphics g (image);

        if (! glowing)
        {
            paintCoil (g, Colour (0xFF2C2D30), Colour (0xFF5E6066), Colours::transparentBlack, 2.0f);
            return image;
        }

        // Heat: a soft orange pill around the coil, hotter towards it.
        const float glowW = 73.0f, glowH = 135.0f, cy = coilTop + coilHeight * 0.5f;
        Path outer, inner;
        outer.addRoundedRectangle (coilCentreX - glowW * 0.5f, cy - glowH * 0.5f, glowW, glowH, glowW * 0.5f);
        inner.addRoundedRectangle (coilCentreX - 17.0f, cy - 50.0f, 34.0f, 100.0f, 17.0f);
        drawBlurred (g, tubeW, tubeH, outer, Colour (0xFFFF7A18).withAlpha (0.5f), 9.0f);
        drawBlurred (g, tubeW, tubeH, inner, Colour (0xFFFFA235).withAlpha (0.75f), 6.0f);

        auto halo = blank (tubeW, tubeH);
        {
            Graphics hg (halo);
            paintCoil (hg, Colour (0xFFFF8A1E), Colour (0xFFFFB347), Colours::transparentBlack, 4.5f);
        }
        // paintCoil draws many separate lines rather than one path, so the halo is painted on its
        // own layer and blurred as a whole.
        blur (halo, 2.2f);
        g.drawImageAt (halo, 0, 0);

        paintCoil (g, Colour (0xFFE0661A), Colour (0xFFFFD27A), Colour (0xFFFFF6D8), 2.0f);
        return image;
    }

    //==============================================================================================================
    Image logo (Typeface::Ptr typeface)
    {
        auto image = blank (430, 100);
        Graphics g (image);

        // The typeface at 74 px, with 16% extra kerning.
        Font font (typeface);
        font.setHeight (74.0f);
        font.setExtraKerningFactor (0.16f);

        GlyphArrangement glyphs;
        // The text is laid out with its baseline at y 0, so the path's raw coordinates do not
        // match the picture. fitted maps them into it.
        glyphs.addLineOfText (font, "SORRELIN", 0.0f, 0.0f);
        Path letters;
        glyphs.createPath (letters);

        // Fit the name into the picture with a small margin, keeping its proportions.
        const auto fitted = letters.getTransformToScaleToFit (Rectangle<float> (10.0f, 18.0f, 410.0f, 64.0f), true,
                                                              Justification::centred);
        // The bloom and the fill use the same transform, so the glow lines up with the letters.
        drawBlurred (g, 430, 100, letters, Colours::white.withAlpha (0.35f), 4.0f, fitted);
        g.setColour (Colours::white);
        g.fillPath (letters, fitted);
        return image;
    }

    //==============================================================================================================
    // The main panel's background: full-width bands on the 800 x 600 design grid.
    constexpr int bgW = 800, bgH = 600;
    // Band rows: top strip down to y 79, deep blue down to the curved edge (about y 192 to 202),
    // brushed metal down to 262, the lighter field from 262 to 429, and brushed metal below.
    constexpr int topStripEnd = 79, texturedStart = 262, lighterEnd = 429;

    // u is -1 at x 0, 0 at x 400 and 1 at x 800, so the edge lies at y 192 at both sides and y 202
    // in the middle.
    float upperStripEnd (float x)
    {
        const float u = (x - 400.0f) / 400.0f;
        return 192.0f + 10.0f * (1.0f - u * u); // sags a little in the middle
    }

    Colour mix (Colour a, Colour b, float t)
    {
        // t is clamped, so callers may pass ramps that run past 0 or 1.
        return a.interpolatedWith (b, jlimit (0.0f, 1.0f, t));
    }

    /** Lighter towards white for a positive amount, darker towards black for a negative one. */
    Colour shade (Colour c, float amount)
    {
        return amount >= 0.0f ? mix (c, Colours::white, amount) : mix (c, Colours::black, -amount);
    }

    // Colour of one background pixel before anything is drawn over it. The bands are tested from
    // top to bottom, so each test only needs that band's lower edge. grain is a hashed value in
    // [-0.5, 0.5] for each pixel.
    Colour backgroundPixel (int x, int y)
    {
        const float fx = (float) x, fy = (float) y;
        const float grain = hashToUnit (x, y, 7u) - 0.5f;

        if (y < topStripEnd)
            return shade (mix (Colour (0xFF343A92), Colour (0xFF262B70), fy / (float) topStripEnd), 0.04f * grain);

        if (fy < upperStripEnd (fx))
        {
            // Deep blue with faint swirls: bands of warped noise, like light on brushed lacquer.
            const float warp = fractalNoise (fx * 0.006f, fy * 0.012f, 21u, 3) * 9.0f;
            // Raising the 0..1 sine to the 6th power leaves narrow bright ridges and wide dark
            // gaps, and warp bends those lines.
            const float swirl = std::pow (0.5f + 0.5f * std::sin (fx * 0.018f + fy * 0.01f + warp), 6.0f);
            // fade is 0 at the strip's lower edge and reaches 1 at 40 px above it.
            const float fade = jlimit (0.0f, 1.0f, (upperStripEnd (fx) - fy) / 40.0f);
            // Darkens over 120 px below the top strip and then stays flat, since mix clamps its
            // ramp.
            const auto base = mix (Colour (0xFF181E48), Colour (0xFF10153A), (fy - topStripEnd) / 120.0f);
            return mix (base, Colour (0xFF4A5AB0), 0.10f * swirl * fade + 0.02f * grain);
        }

        if (y < texturedStart || y >= lighterEnd)
        {
            // Dark brushed metal: long, soft horizontal streaks, a fine grain and a faint mottling.
            const float streaks = fractalNoise (fx * 0.0025f, fy * 0.55f, 33u, 4) - 0.5f;
            const float mottle = fractalNoise (fx * 0.01f, fy * 0.01f, 34u, 3) - 0.5f;
            const auto base = y < texturedStart ? Colour (0xFF141826) : Colour (0xFF121521);
            return shade (base, 0.10f * streaks + 0.05f * mottle + 0.035f * grain);
        }

        // The lighter blue field with smoke drifting through it.
        const float smoke = fractalNoise (fx * 0.008f, fy * 0.014f, 55u, 5);
        // Smoke below 0.28125 gives no wisp and smoke above 0.90625 gives a full one. Squaring
        // softens the onset between them.
        const float wisps = std::pow (jlimit (0.0f, 1.0f, smoke * 1.6f - 0.45f), 2.0f);
        // The base darkens evenly from the top of the lighter field to its bottom.
        const auto base = mix (Colour (0xFF2B3680), Colour (0xFF1D2660), (fy - texturedStart) / (float) (lighterEnd - texturedStart));
        return mix (base, Colour (0xFF8A9AD8), 0.16f * wisps + 0.015f * grain);
    }

    // A dark line with a lighter copy offset down and to the right, which reads as an engraved
    // groove.
    void embossedOutline (Graphics& g, Rectangle<float> r, float corner)
    {
        g.setColour (Colours::black.withAlpha (0.45f));
        g.drawRoundedRectangle (r, corner, 1.4f);
        g.setColour (Colours::white.withAlpha (0.13f));
        g.drawRoundedRectangle (r.translated (1.0f, 1.2f), corner, 1.2f);
    }

    void recessedSlot (Graphics& g, Rectangle<float> r)
    {
        g.setColour (Colour (0xFF07080C));
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
        g.setGradientFill (vertical (Colours::black.withAlpha (0.6f), r.getY(), Colours::transparentBlack, r.getY() + 5.0f));
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
        g.setColour (Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (r.translated (0.0f, 1.0f), r.getHeight() * 0.5f, 1.0f);
    }

    Image background()
    {
        // RGB with no alpha channel, since every pixel is set below.
        auto image = blank (bgW, bgH, Image::RGB);
        {
            // The BitmapData is released at the end of this block, before a Graphics draws on the
            // same image.
            Image::BitmapData data (image, Image::BitmapData::writeOnly);
            for (int y = 0; y < bgH; ++y)
                for (int x = 0; x < bgW; ++x)
                    data.setPixelColour (x, y, backgroundPixel (x, y));
        }

        Graphics g (image);

        // Edges between the bands: a dark shadow line over a light one where a band stands proud.
        Path curve;
        curve.startNewSubPath (0.0f, upperStripEnd (0.0f));
        // Samples every 10 px from 0 to 800 along the same curve that backgroundPixel uses.
        for (float x = 10.0f; x <= (float) bgW; x += 10.0f)
            curve.lineTo (x, upperStripEnd (x));
        g.setColour (Colour (0xFF5A6AC8).withAlpha (0.45f));
        g.strokePath (curve, PathStrokeType (1.2f), AffineTransform::translation (0.0f, -1.0f));
        g.setColour (Colours::black.withAlpha (0.7f));
        g.strokePath (curve, PathStrokeType (1.5f), AffineTransform::translation (0.0f, 1.0f));

        // The lighter field is a raised plate: lit top edge, shadowed bottom edge, a soft shadow under it.
        g.setGradientFill (vertical (Colours::black.withAlpha (0.55f), (float) lighterEnd, Colours::transparentBlack, (float) lighterEnd + 12.0f));
        // A shadow 12 px tall below the plate and one 8 px tall above it on the metal, then two
        // highlight rows at the plate's top and two dark rows at its bottom.
        g.fillRect (0, lighterEnd, bgW, 12);
        g.setGradientFill (vertical (Colours::black.withAlpha (0.45f), (float) texturedStart - 8.0f, Colours::transparentBlack, (float) texturedStart));
        g.fillRect (0, texturedStart - 8, bgW, 8);
        g.setColour (Colour (0xFF8C9CE0).withAlpha (0.55f));
        g.fillRect (0, texturedStart, bgW, 1);
        g.setColour (Colour (0xFF8C9CE0).withAlpha (0.2f));
        g.fillRect (0, texturedStart + 1, bgW, 1);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillRect (0, lighterEnd - 2, bgW, 2);

        // Two embossed outlines group the tube stages and the output section on the plate.
        embossedOutline (g, { 136.0f, 276.0f, 480.0f, 144.0f }, 16.0f);
        embossedOutline (g, { 621.0f, 276.0f, 172.0f, 144.0f }, 16.0f);

        // Dark slots behind the level meters and the harmonics row, so lit LEDs glow against black.
        recessedSlot (g, { 118.0f, 437.0f, 410.0f, 24.0f });
        recessedSlot (g, { 118.0f, 538.0f, 410.0f, 24.0f });
        recessedSlot (g, { 112.0f, 485.0f, 420.0f, 27.0f });

        // Screws in the corners of the lower plate.
        for (auto p : { Point<float> (12.0f, 442.0f), Point<float> (788.0f, 442.0f),
                        Point<float> (12.0f, 588.0f), Point<float> (788.0f, 588.0f) })
        {
            // Each screw is a 4 px head lit from above, with a diagonal slot.
            g.setGradientFill (vertical (Colour (0xFF6A6E7A), p.y - 4.0f, Colour (0xFF1E2028), p.y + 4.0f));
            fillCircle (g, p.x, p.y, 4.0f);
            g.setColour (Colours::black.withAlpha (0.7f));
            g.drawLine (p.x - 2.6f, p.y + 1.2f, p.x + 2.6f, p.y - 1.2f, 1.2f);
        }
        return image;
    }

    //==============================================================================================================
    // LFO waveforms: white strokes on a transparent ground, drawn with a hint of bloom.
    Image waveform (int w, int h, float stroke, const Path& shape)
    {
        // Strokes the shape once into an outline path, blurs a faint copy of it with a sigma of
        // 0.8 times the stroke width, then fills the crisp outline over it.
        auto image = blank (w, h);
        Graphics g (image);
        const PathStrokeType type (stroke, PathStrokeType::curved, PathStrokeType::rounded);
        Path outline;
        type.createStrokedPath (outline, shape);
        drawBlurred (g, w, h, outline, Colours::white.withAlpha (0.35f), stroke * 0.8f);
        g.setColour (Colours::white);
        g.fillPath (outline);
        return image;
    }

    Image lfoSine()
    {
        Path p;
        const float m = 6.0f, w = 124.0f, top = 8.0f, bottom = 60.0f;
        // 101 points. y follows 0.5 + 0.5 cos, mapped so that t = 0 and t = 1 fall at the bottom
        // (y 60) and t = 0.5 at the top (y 8): one cycle with its peak in the middle.
        for (int i = 0; i <= 100; ++i)
        {
            const float t = (float) i / 100.0f;
            const float y = jmap (0.5f + 0.5f * std::cos (2.0f * pi * t), top, bottom);
            const float x = jmap (t, m, w - m);
            i == 0 ? p.startNewSubPath (x, y) : p.lineTo (x, y);
        }
        return waveform (124, 68, 3.0f, p);
    }

    // Straight segments through the points in order. It needs at least one point, because the
    // first point is read without a check.
    Path polyline (std::initializer_list<Point<float>> points)
    {
        Path p;
        p.startNewSubPath (*points.begin());
        for (auto point = points.begin() + 1; point != points.end(); ++point)
            p.lineTo (*point);
        return p;
    }

    Image lfoSquare()
    {
        // Low, then high from x 34 to x 90, then low again.
        return waveform (124, 68, 3.0f, polyline ({ { 6, 58 }, { 34, 58 }, { 34, 10 }, { 90, 10 }, { 90, 58 }, { 118, 58 } }));
    }

    Image lfoSaw (bool falling)
    {
        constexpr float x0 = 8.0f, x1 = 62.0f, x2 = 116.0f, top = 10.0f, bottom = 58.0f;
        // Falling: each tooth jumps up and then ramps down. Otherwise each tooth ramps up and then
        // drops. Both draw two teeth split at x 62.
        return waveform (124, 68, 3.0f, falling ? polyline ({ { x0, bottom }, { x0, top }, { x1, bottom }, { x1, top }, { x2, bottom } })
                                                : polyline ({ { x0, bottom }, { x1, top }, { x1, bottom }, { x2, top }, { x2, bottom } }));
    }

    Image lfoTriangle()
    {
        // A larger canvas and a thicker stroke than the other waveforms.
        return waveform (259, 194, 6.5f, polyline ({ { 14.0f, 178.0f }, { 129.5f, 16.0f }, { 245.0f, 178.0f } }));
    }

    Image lfoNoise()
    {
        Path p;
        // The fixed seed gives the same zigzag on every run. The first point sits on the centre
        // line at y 86.5. After it, points alternate above and below that line by a random amount
        // of up to 70 px, clamped to 12..161.
        Random rng (20241214);
        constexpr int points = 42;
        for (int i = 0; i <= points; ++i)
        {
            const float x = jmap ((float) i, 0.0f, (float) points, 12.0f, 279.0f);
            const float spike = rng.nextFloat();
            const float y = 86.5f + (i % 2 == 0 ? -1.0f : 1.0f) * spike * 70.0f;
            i == 0 ? p.startNewSubPath (x, 86.5f) : p.lineTo (x, jlimit (12.0f, 161.0f, y));
        }
        return waveform (291, 173, 4.5f, p);
    }

    Image lfoPulse()
    {
        Path p;
        const float base = 58.0f, top = 10.0f;
        p.startNewSubPath (6.0f, base);
        // Three pulses, each 14 px wide, starting at x 26, 68 and 110.
        for (float x : { 26.0f, 68.0f, 110.0f })
        {
            p.lineTo (x, base);
            p.lineTo (x, top);
            p.lineTo (x + 14.0f, top);
            p.lineTo (x + 14.0f, base);
        }
        p.lineTo (145.0f, base);
        return waveform (151, 69, 3.0f, p);
    }
}

//==================================================================================================================
std::vector<Picture> paintAll (Typeface::Ptr logoTypeface)
{
    // Each picture pairs a file name with its image. There are 143 pictures in all, 110 of them
    // knob frames.
    std::vector<Picture> pictures;

    pictures.push_back ({ "toggle_on.png", toggle (true) });
    pictures.push_back ({ "toggle_off.png", toggle (false) });

    // Large knob: 168 px frame, body 68, cap 40, dot 28 px from the centre with radius 4, and 60
    // ridges. Small knob: 136 px frame, body 40, no cap, dot at 27 with radius 3.8, and 48 ridges.
    addKnobStrip (pictures, "knob_large", { 168, 68.0f, 40.0f, 28.0f, 4.0f, 60 }, 3u);
    addKnobStrip (pictures, "knob_small", { 136, 40.0f, 0.0f, 27.0f, 3.8f, 48 }, 5u);

    pictures.push_back ({ "ring_dot_on.png", ringDot (Colour (0xFF71ADFC), true) });
    pictures.push_back ({ "ring_dot_centre.png", ringDot (Colour (0xFF71F7FC), true) });
    pictures.push_back ({ "ring_dot_off.png", ringDot (Colour (0xFF0F0F0F), false) });

    // Eight colours for lit LEDs, each saved as led_<name>_on.png.
    const std::pair<const char*, uint32> onColours[] = {
        { "green", 0xFF76FB3E }, { "red", 0xFFFC4E46 }, { "amber", 0xFFFBB742 }, { "blue", 0xFF3EA7FB },
        { "cyan", 0xFF3EF3FB }, { "purple", 0xFFB13EFB }, { "magenta", 0xFFF63EFB }, { "skyblue", 0xFF3ED2FB },
    };
    for (const auto& [name, argb] : onColours)
        pictures.push_back ({ String ("led_") + name + "_on.png", led (Colour (argb), LedLook::on) });

    // The dim and off variants pass their own darker colours rather than reusing the colours of
    // the on table.
    pictures.push_back ({ "led_amber_dim.png", led (Colour (0xFFF6A23A), LedLook::dim) });
    pictures.push_back ({ "led_cyan_dim.png", led (Colour (0xFF20AED2), LedLook::dim) });
    pictures.push_back ({ "led_green_off.png", led (Colour (0xFF123A10), LedLook::off) });
    pictures.push_back ({ "led_red_off.png", led (Colour (0xFF3E1110), LedLook::off) });
    pictures.push_back ({ "led_amber_off.png", led (Colour (0xFF3A260C), LedLook::off) });
    pictures.push_back ({ "led_teal_off.png", led (Colour (0xFF0C3236), LedLook::off) });
    pictures.push_back ({ "led_grey.png", led (Colours::black, LedLook::grey) });

    pictures.push_back ({ "tube_base.png", tube (false) });
    pictures.push_back ({ "tube_glass.png", tube (true) });
    pictures.push_back ({ "tube_filament_off.png", filament (false) });
    pictures.push_back ({ "tube_filament_on.png", filament (true) });

    pictures.push_back ({ "logo.png", logo (logoTypeface) });
    pictures.push_back ({ "background.png", background() });

    pictures.push_back ({ "lfo_sine.png", lfoSine() });
    pictures.push_back ({ "lfo_square.png", lfoSquare() });
    pictures.push_back ({ "lfo_saw_down.png", lfoSaw (true) });
    pictures.push_back ({ "lfo_saw_up.png", lfoSaw (false) });
    pictures.push_back ({ "lfo_triangle.png", lfoTriangle() });
    pictures.push_back ({ "lfo_noise.png", lfoNoise() });
    pictures.push_back ({ "lfo_pulse.png", lfoPulse() });

    return pictures;
}

MemoryBlock encode (const Image& image)
{
    MemoryOutputStream out;
    // Writes the image as PNG into memory and returns the bytes.
    PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

Image contactSheet (const std::vector<Picture>& pictures, Typeface::Ptr labelTypeface)
{
    // A 1400 px wide sheet. Pictures flow left to right in rows, with 14 px gaps and a 16 px label
    // strip under each row.
    constexpr int sheetW = 1400, pad = 14, labelH = 16;
    const Font labelFont = Font (labelTypeface).withHeight (12.0f);

    // Knob strips show every ninth frame; everything else is shown whole.
    std::vector<const Picture*> shown;
    for (const auto& p : pictures)
    {
        const bool strip = p.fileName.startsWith ("knob_");
        // The frame number is the integer at the end of the name once the extension is removed;
        // for example, knob_large_09 gives 9. Frames 0, 9, 18, 27, 36, 45 and 54 pass, seven per
        // strip.
        if (! strip || p.fileName.upToLastOccurrenceOf (".", false, false).getTrailingIntValue() % 9 == 0)
            shown.push_back (&p);
    }

    // Lay out in rows first to know the height.
    struct Placed { const Picture* p; int x, y; };
    std::vector<Placed> placed;
    int x = pad, y = pad, rowH = 0;
    for (auto* p : shown)
    {
        // Each cell is at least 60 px wide, so short labels have room.
        const int w = jmax (p->image.getWidth(), 60);
        // Wraps before a picture that would cross the right margin. The next row starts below the
        // tallest picture of the current row plus its label.
        if (x + w + pad > sheetW)
        {
            x = pad;
            y += rowH + labelH + pad;
            rowH = 0;
        }
        placed.push_back ({ p, x, y });
        x += w + pad;
        rowH = jmax (rowH, p->image.getHeight());
    }
    // The height follows from the last row, so the layout must be finished before the sheet is
    // made.
    const int sheetH = y + rowH + labelH + pad;

    auto sheet = blank (sheetW, sheetH, Image::RGB);
    Graphics g (sheet);
    g.fillAll (Colour (0xFF1C1E2A));
    g.setFont (labelFont);
    for (const auto& pl : placed)
    {
        const auto& img = pl.p->image;
        g.setColour (Colour (0xFF262938));
        // A slightly lighter box behind each picture makes its transparent areas visible against
        // the sheet.
        g.fillRect (pl.x, pl.y, img.getWidth(), img.getHeight());
        g.drawImageAt (img, pl.x, pl.y);
        g.setColour (Colours::white.withAlpha (0.7f));
        // The label is the file name without its extension, placed under the picture in a box as
        // wide as the cell plus the gap.
        g.drawText (pl.p->fileName.upToLastOccurrenceOf (".", false, false), pl.x, pl.y + img.getHeight() + 2,
                    jmax (img.getWidth(), 60) + pad, labelH - 2, Justification::topLeft);
    }
    return sheet;
}
}
