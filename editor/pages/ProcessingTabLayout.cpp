/*
 * Turns a page size into the processing page's rectangles. The page has a bottom band of 30% of
 * the height, and its top band is split into left and right columns of 22% of the width, with the
 * middle taking the rest; each part is inset by 5 pixels to give the panels. The middle panel
 * holds the lamps along its lower edge, four band meters, and a strip on its right for the limiter
 * meter. The bottom band holds the logo, five knob cells, and a column with the codec and detail
 * buttons.
 */
#include "editor/pages/ProcessingTabLayout.h"
#include "editor/pages/PageGeometry.h"

namespace
{
using page_geometry::rect;
using page_geometry::scaled;
} // namespace

ProcessingTabLayout computeProcessingTabLayout (int w, int h)
{
    ProcessingTabLayout out;

    const auto bottomH = juce::jmin (h, scaled (0.3f, h));
    const auto topH = h - bottomH;
    auto top = juce::Rectangle<int> (0, 0, w, topH);
    const auto bottom = juce::Rectangle<int> (0, topH, w, bottomH);

    const auto leftW = juce::jmin (w, scaled (0.22f, w));
    const auto rightW = juce::jmin (w - leftW, scaled (0.22f, w));
    const auto left = top.removeFromLeft (leftW);
    const auto right = top.removeFromRight (rightW);

    const auto L = left.reduced (5);
    const auto M = top.reduced (5);
    const auto R = right.reduced (5);
    const auto B = bottom.reduced (5);
    out.leftPanel = L;
    out.middlePanel = M;
    out.rightPanel = R;
    out.bottomPanel = B;
    const auto mw = M.getWidth();
    const auto mh = M.getHeight();

    const auto t = juce::jmin (25, L.getHeight());
    out.levels = rect (L.getX(), L.getY() + t, L.getWidth(), L.getHeight() - t);

    // At 1000 by 685, P is 140 wide, which leaves mPrime 410 wide; q is then 102 and qFull 137.
    auto mPrime = M;
    const auto P = mPrime.removeFromRight (juce::jmin (mw, scaled (0.14f, w)));
    const auto pw = P.getWidth();
    const auto q = scaled (0.25f, mPrime.getWidth());
    const auto qFull = scaled (0.25f, mw);

    const auto blockH = juce::jmin (mh, scaled (0.95f, mh));
    const auto centreY = mh / 2 - 5;
    const auto blockTop = centreY - blockH / 2;
    const auto u = 0.1f * (float) blockH;

    // With blockH 446 and blockTop 7, lampH is 66 and lampY is 387. The lamps flank the middle of
    // M: pause ends 10 pixels left of it and freeze starts 10 pixels right of it.
    const auto lampH = juce::jmin (blockH, (int) (1.5f * u));
    const auto lampY = blockTop + blockH - lampH;
    const auto half = juce::jmin (mw, scaled (0.5f, mw));
    const auto lampW = juce::jmin (half, scaled (0.4f, mw));
    out.pauseLamp = rect (M.getX() - 10 + half - lampW, lampY, lampW, lampH);
    out.freezeLamp = rect (M.getX() + 10 + half, lampY, juce::jmin (mw - half, scaled (0.4f, mw)), lampH);

    // The band meters fill the space between a tenth of the block and the lamps: meterY is 51 and
    // meterH is min(336, 356) = 336. The four q-wide columns are inset 7 pixels on each side.
    const auto rest = blockH - lampH;
    const auto gap = juce::jmin (rest, (int) u);
    const auto meterY = blockTop + gap;
    const auto meterH = juce::jmax (0, juce::jmin (rest - gap, scaled (0.8f, blockH)));
    auto columns = mPrime;
    for (size_t i = 0; i < 4; ++i)
    {
        const auto column = columns.removeFromLeft (q);
        out.grMeters[i] = rect (column.getX() + 7, meterY, column.getWidth() - 14, meterH);
    }

    const auto lw = juce::jmin (pw, qFull);
    const auto lh = juce::jmin (juce::jmin (mh, scaled (0.75f, mh)), scaled (0.8f, blockH));
    const auto cx = (int) ((float) P.getX() + 0.5f * (float) pw);
    // The limiter meter is centred in P and vertically about centreY; at this size it is 123 by
    // 352 at 644, 54.
    out.grMeters[4] = rect (cx - lw / 2 + 7, centreY - lh / 2, lw - 14, lh);

    out.multiMeter = rect (R.getX(), R.getY() + t + 9, R.getWidth(), R.getHeight() - t - 9);

    const auto bh = B.getHeight();
    // u2 is 1.12 q (114.24), the unit of the bottom row; rowX centres eight units on B: 500 -
    // 456.96 truncates to 43.
    const auto u2 = 1.12f * (float) q;
    const auto uw = (int) u2;
    const auto rowX = (int) ((float) (B.getWidth() / 2 + 5) - 4.0f * u2);
    out.logo = rect (rowX + 5, topH + 2, uw, bh);
    const auto codecX = (int) (7.0f * u2 + 5.0f + (float) rowX);

    // a subtracts two 15-pixel gaps, one after the logo and one before the codec column: 847 - 114
    // - 48 - 30 = 655, which gives five cells of 131.
    const auto a = codecX - uw - (rowX + 5) - 30;
    const auto cell = a / 5;
    auto strip = rect (rowX + 5 + uw + 15, topH + 35, a, bh - 30);
    for (auto& knobCell : out.knobCells)
    {
        const auto c = strip.removeFromLeft (cell);
        knobCell = rect (c.getX(), topH + 35, c.getWidth(), bh - 30);
    }

    // The codec and detail buttons share the column's height in two halves of 82 pixels each, and
    // each is inset 12 pixels.
    auto codecColumn = rect (codecX, topH + 15, uw, bh - 30);
    const auto halfH = scaled (0.5f, bh - 30);
    out.codecButton = codecColumn.removeFromTop (juce::jmin (bh - 30, halfH)).reduced (12);
    out.detailButton = codecColumn.removeFromTop (halfH).reduced (12);

    return out;
}
