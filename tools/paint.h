// Drawing with Cairo for the asset makers: a transparent layer to paint on,
// the path shapes every picture is built from (circles, ellipses, smooth
// outlines, brush strokes stamped along a curve), a few per-pixel touches
// (rim light, grain), and the flattening of a layer into a keyed picture.
//
// Every shape is a filled path: many overlapping stamps of one orientation
// filled once with the non-zero rule make one clean union, so a stroke's
// edge is smoothed once, never darkened where stamps overlap.
#pragma once

#include <cairo.h>

#include <vector>

#include "tools/picture.h"

struct Point {
    double x;
    double y;
};

// A point of a brush stroke's centre line and the brush's radius there.
struct Node {
    double x;
    double y;
    double radius;
};

// A transparent ARGB surface with its drawing context.
class Layer {
public:
    Layer(int width, int height);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    cairo_t* Context() const { return cr_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Fills the current path (non-zero rule) with a solid colour and clears it.
    void Fill(Rgb colour, double opacity = 1.0);

    // Premultiplied pixel, 0xAARRGGBB; coordinates inside the layer.
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    uint8_t Alpha(int x, int y) const;

    // Draws another layer of the same size over this one.
    void Composite(const Layer& above);

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Path pieces, added to the current path of cr. Circles and ellipses all turn
// the same way, so overlapping ones unite under the non-zero rule.
void AddCircle(cairo_t* cr, double cx, double cy, double radius);
void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle);
void AddPolygon(cairo_t* cr, const std::vector<Point>& points);
// A closed smooth outline through the points (Catmull-Rom curves).
void AddSmoothOutline(cairo_t* cr, const std::vector<Point>& points);

// Points along a Catmull-Rom curve through the nodes, every `step` pixels of
// arc or closer; radius follows the same curve. The ends are the first and
// last node.
std::vector<Node> SampleCurve(const std::vector<Node>& nodes, double step);

// A round brush stamped along the curve through the nodes.
void AddRoundStroke(cairo_t* cr, const std::vector<Node>& nodes);
// A flat brush: an ellipse of the given aspect (minor / major) held at a
// fixed angle, stamped along the curve; radius is the ellipse's major radius.
void AddNibStroke(cairo_t* cr, const std::vector<Node>& nodes, double aspect, double nibAngle);

// Light along the edges of what is painted that face the direction (dx, dy):
// a pixel whose neighbour `reach` pixels that way is uncovered takes on the
// rim colour, by `strength` at the very edge, less inward.
void AddRimLight(Layer* layer, double dx, double dy, int reach, Rgb rim, double strength);

// Keyed picture from a layer: a pixel less covered than alphaThreshold (of
// 255) becomes the key; any other is the layer's colour over what lies under
// it on the screen (`under`, the same size) or over a dark ink. Specks of key
// enclosed by the drawing (chinks between blossoms, between a sleeve and an
// arm) are filled with what would show through them.
Picture FlattenOver(const Layer& layer, const Picture& under, int alphaThreshold);
Picture FlattenOnInk(const Layer& layer, Rgb ink, int alphaThreshold);

// Opaque picture from a layer painted over a base colour; never the key.
Picture FlattenOpaque(const Layer& layer, Rgb base);

// Paints a layer of the picture's size over an opaque picture.
void CompositeOnto(Picture* picture, const Layer& layer);

// A colour raised to kDarkestInk when it is darker than kDarkestInkLevel in
// every channel, so that nothing drawn is mistaken for the key.
Rgb KeepOffKey(Rgb colour);

// 0-255 channel mix of two colours, t = 0 gives a.
Rgb Mix(Rgb a, Rgb b, double t);
