#pragma once
// The layout pass: once a frame, after the components ran, sizes of stretched nodes, layout groups,
// scroll views and the line breaks of every text label are brought up to date, top down. What the
// pass leaves is what is drawn and what the pointer hits.
namespace Platform::UI {

class Node;
class ITextMetrics;

class LayoutPass {
public:
    static void Run(Node& root, const ITextMetrics& metrics);
    // The height `node` asks for at `width` inside a vertical group.
    static float PreferredHeight(Node& node, float width, const ITextMetrics& metrics);
    // The width it asks for inside a horizontal group.
    static float PreferredWidth(Node& node, float height, const ITextMetrics& metrics);
};

} // namespace Platform::UI
