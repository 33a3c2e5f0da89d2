/*
 * Turns a page size into the loudness page's rectangles. The page is cut into a top band and a
 * bottom band of a quarter of the height, and the top band into left, middle and right columns;
 * each part is inset by 5 pixels to give the four panels. The children are then placed from those
 * panels' sizes and from topH. Child rectangles go through rect, so a page too small for the fixed
 * offsets gives empty boxes rather than negative sizes.
 */
#include "editor/pages/LoudnessTabLayout.h"
#include "editor/pages/PageGeometry.h"

namespace
{
using page_geometry::rect;
using page_geometry::scaled;

constexpr int controlWidth = 117;
} // namespace

LoudnessTabLayout computeLoudnessTabLayout (int w, int h)
{
    LoudnessTabLayout out;

    // At 1000 by 685, bottomH is 171 (171.25 truncated) and topH is 514.
    const auto bottomH = juce::jmin (h, scaled (0.25f, h));
    const auto topH = h - bottomH;
    auto top = juce::Rectangle<int> (0, 0, w, topH);
    const auto bottom = juce::Rectangle<int> (0, topH, w, bottomH);

    // The right column is whatever top keeps after both cuts: at width 1000, 220 and 500 go to
    // left and middle, which leaves 280.
    const auto leftW = juce::jmin (w, scaled (0.22f, w));
    const auto midW = juce::jmin (w - leftW, scaled (0.5f, w));
    const auto left = top.removeFromLeft (leftW);
    const auto middle = top.removeFromLeft (midW);

    const auto L = left.reduced (5);
    const auto M = middle.reduced (5);
    const auto R = top.reduced (5);
    const auto B = bottom.reduced (5);
    out.leftPanel = L;
    out.middlePanel = M;
    out.rightPanel = R;
    out.bottomPanel = B;
    const auto mw = M.getWidth();
    const auto mh = M.getHeight();
    const auto rw = R.getWidth();
    const auto bw = B.getWidth();
    const auto bh = B.getHeight();

    const auto t = juce::jmin (25, L.getHeight());
    out.levels = rect (L.getX(), L.getY() + t, L.getWidth(), L.getHeight() - t);

    // removeFromLeft never gives more than remains, so columnWidths holds the real widths. At mw
    // 490 each third is 163. At mh 504, y0 is 247 - 189 = 58 and meterH is 355.
    const auto third = scaled (0.333f, mw);
    const auto blockH = juce::jmin (mh, scaled (0.75f, mh));
    const auto centreY = mh / 2 - 5;
    const auto y0 = centreY - blockH / 2;
    const auto meterH = juce::jmin (blockH, scaled (0.94f, blockH));
    auto columns = M;
    std::array<int, 3> columnWidths {};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto column = columns.removeFromLeft (third);
        columnWidths[i] = column.getWidth();
        out.loudnessMeters[i] = rect (column.getX(), y0, column.getWidth(), meterH);
    }

    // Under the Short Term meter, at a fixed distance below the level meters' top.
    out.resetButton = rect (M.getX() + columnWidths[0], L.getY() + t + 351, columnWidths[1], 55);

    // Both meters take a quarter of the middle width (122 at w 1000). They are centred at 28.5%
    // and 71.4% of R's width and inset 7 pixels on each side.
    const auto quarter = scaled (0.25f, mw);
    const auto gw0 = juce::jmin (rw, quarter);
    const auto cx0 = (int) ((float) R.getX() + 0.285f * (float) rw);
    const auto x0 = cx0 - gw0 / 2;
    const auto gw1 = juce::jmin (rw - gw0, quarter);
    const auto cx1 = (int) ((float) R.getX() + 0.714f * (float) rw);
    const auto x1 = cx1 - gw1 / 2;
    const auto grH = juce::jmax (0, juce::jmin (blockH, scaled (0.9f, blockH)));
    out.grMeters[0] = rect (x0 + 7, y0, gw0 - 14, grH);
    out.grMeters[1] = rect (x1 + 7, y0, gw1 - 14, grH);

    // The readings span from the first meter's left edge to the second one's right edge, in two
    // 40-pixel rows under the meters.
    const auto readingW = x1 + gw1 - x0;
    out.readings[0] = rect (x0, y0 + grH, readingW, 40);
    out.readings[1] = rect (x0, y0 + grH + 40, readingW, 40);

    // rowX places a row eight quarters wide about the bottom panel's centre: at bw 990 it is 500 -
    // 488 = 12. The six cells share what lies right of the logo (856 / 6 = 142), and each 117-wide
    // box is centred in its cell.
    const auto rowX = (int) ((float) (bw / 2 + 5) - 0.5f * (float) (8 * quarter));
    out.logo = rect (rowX + 5, topH + 2, quarter, bh);
    const auto a = bw - (rowX + 5) - quarter + 5;
    const auto cell = a / 6;
    auto strip = juce::Rectangle<int> (rowX + 5 + quarter, topH, juce::jmax (0, a), bh);
    for (auto& box : out.controlBoxes)
    {
        const auto c = strip.removeFromLeft (cell);
        box = rect (c.getX() + (c.getWidth() - controlWidth) / 2, topH + 31, controlWidth, bh - 26);
    }

    return out;
}
